// Record checks of the C entries: the create, start and per-frame records, with the debug print-out of each.
#include "core/VURAVAInterface.h"

#include "logging/EisLog.h"

// Refusal of a valid sample pack without samples; a macro so that each site keeps a literal format.
#define NULL_SAMPLES_FORMAT "%s isValid[%d] dataArrayLen[%lu] has a null sample pointer"

namespace {
// Each sample pack states the size of its own elements, and a valid gyro, OIS or accelerometer
// pack stating anything but 96 bytes is refused. Indexing such a pack with the engine's sample
// type would step by the wrong stride.
constexpr uint64_t kSampleSize = 96;  // gyro, OIS and accelerometer samples
// The step starts at index 0, so 65 samples give lines for 0, 30 and 60, and a pack of up to 30
// gives one line. Raising or lowering it changes only the log, not which packs are accepted.
constexpr int kSampleLogStride = 30;  // every 30th gyro and OIS sample is printed
}  // namespace

// Like the two checks below, this one reads the record without changing it, stops at the first
// failed test with one error line, and returns the code of that test. Here every refusal is
// RC_NullPointer, since only pointers are tested.
ResultCode CheckCreateAlgoParam(const VURAVACreateParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param[%p]", static_cast<const void*>(param));
        return RC_NullPointer;
    }
    // All three pointers are mandatory. They share one message, so the log tells that one of them
    // is missing but not which.
    if (param->allocator == nullptr || param->callerHandle == nullptr || param->dynamicCropCallBackFunc == nullptr) {
        EIS_LOGE("allocator or callerHandle or dynamicCropCallBackFunc could be nullptr");
        return RC_NullPointer;
    }
    return RC_OK;
}

// The tests run from the outside in: the record, its texts, the sensor tables, their element
// sizes, their lengths. The print-out comes last because it follows these pointers and relies on
// the tests before it. Missing pointers give RC_NullPointer, wrong sizes or empty tables
// RC_InvalidArgument.
ResultCode CheckStartAlgoParam(const VURAVAStartParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    // Only null is refused; the content of the six texts is not looked at. The print-out below
    // hands them to %s, which needs a real pointer.
    if (param->eisAlgo == nullptr || param->eisPQParameter == nullptr || param->mainCameraTNR == nullptr ||
        param->wideCameraTNR == nullptr || param->teleCameraTNR == nullptr || param->superTeleCameraTNR == nullptr) {
        EIS_LOGE(
            "eisAlgo or eisPQParameter or mainCameraTNR or wideCameraTNR or teleCameraTNR orsuperTeleCameraTNR is "
            "nulltr");
        return RC_NullPointer;
    }
    // These copies hold each table's pointer, element size and length, not its elements. The
    // elements stay in the caller's memory and are read only by the print-out.
    const CameraSensorConfigArray cams = param->cameraSensorConfigs;
    const OISSensorConfigArray ois = param->oisSensorConfigs;
    const GyroSensorConfigArray gyros = param->gyroSensorConfigs;
    const AccSensorConfigArray accs = param->accSensorConfigs;
    const LaserSensorConfigArray lasers = param->laserSensorConfigs;
    // The print loops index these four tables without testing the pointers again, so a table added
    // to those loops needs its test here or a guard of its own.
    if (cams.camSensorConfig == nullptr || ois.oisSensorConfig == nullptr || gyros.gyroSensorConfig == nullptr ||
        lasers.laserSensorConfig == nullptr) {
        EIS_LOGE("camSensorConfig or oisSensorConfig or gyroSensorConfig or laserSensorConfig is nullptr");
        return RC_NullPointer;
    }
    // The caller's element sizes must equal the ones compiled in here. With a different record
    // layout on the caller's side, entry 0 could still look right while entry 1 would be read from
    // the wrong offset. The accelerometer size is compared even when its pointer is null.
    if (cams.camSensorConfigStructSize != sizeof(CameraSensorConfig) ||
        ois.oisSensorConfigStructSize != sizeof(OISSensorConfig) ||
        gyros.gyrosSensorConfigStructSize != sizeof(GyroSensorConfig) ||
        accs.accSensorConfigStructSize != sizeof(AccSensorConfig) ||
        lasers.laserSensorConfigStructSize != sizeof(LaserSensorConfig)) {
        EIS_LOGE(
            "camSensorConfigStructSize[%lu] sizeof(CameraSensorConfig)[%lu]oisSensorConfigStructSize[%lu] "
            "sizeof(OISSensorConfig)[%lu] gyrosSensorConfigStructSize[%lu] sizeof(GyroSensorConfig) [%lu] "
            "accSensorConfigStructSize[%lu] sizeof(AccSensorConfig) [%lu] laserSensorConfigStructSize[%lu] "
            "sizeof(LaserSensorConfig)[%lu]",
            cams.camSensorConfigStructSize, sizeof(CameraSensorConfig), ois.oisSensorConfigStructSize,
            sizeof(OISSensorConfig), gyros.gyrosSensorConfigStructSize, sizeof(GyroSensorConfig),
            accs.accSensorConfigStructSize, sizeof(AccSensorConfig), lasers.laserSensorConfigStructSize,
            sizeof(LaserSensorConfig));
        return RC_InvalidArgument;
    }
    // Every table must announce at least one entry. This includes the accelerometer table, whose
    // length has to be nonzero even when its pointer is null.
    if (cams.camSensorConfigArrayLen == 0 || ois.oisSensorConfigArrayLen == 0 || gyros.gyroSensorConfigArrayLen == 0 ||
        accs.accSensorConfigArrayLen == 0 || lasers.laserSensorConfigArrayLen == 0) {
        EIS_LOGE(
            "camSensorConfigArrayLen[%lu] oisSensorConfigArrayLen[%lu] gyroSensorConfigArrayLen[%lu] "
            "accSensorConfigArrayLen[%lu] laserSensorConfigArrayLen[%lu]",
            cams.camSensorConfigArrayLen, ois.oisSensorConfigArrayLen, gyros.gyroSensorConfigArrayLen,
            accs.accSensorConfigArrayLen, lasers.laserSensorConfigArrayLen);
        return RC_InvalidArgument;
    }
    // No test follows this point, so the result is the same with the switch on or off. The outer
    // condition spares the copies and the loops over the tables when nothing would be printed.
    if (g_switch[SWITCH_WORKFLOW] != 0) {
        const EISAlgoConfig eis = param->eisAlgoConfig;
        const TNRAlgoConfig tnr = param->tnrAlgoConfig;
        const ImageInOutSize size = param->imageInOutSize;
        EIS_LOGD(SWITCH_WORKFLOW, "algoType[%d]", param->algoType);
        EIS_LOGD(SWITCH_WORKFLOW,
                 "EISAlgoConfig: imageDelayCount[%lu] isWarpInSubThread[%d] eisSmoothKind[%d] "
                 "isDistortionCorrectEnable[%d]",
                 eis.imageDelayCount, eis.isWarpInSubThread, eis.eisSmoothKind, eis.isDistortionCorrectEnable);
        EIS_LOGD(SWITCH_WORKFLOW, "TNRAlgoConfig: isFeatureMatchEnable[%d] filterWay[%d]", tnr.isFeatureMatchEnable,
                 tnr.filterWay);
        EIS_LOGD(SWITCH_WORKFLOW,
                 "eisAlgo[%s] eisPQParameter[%s] mainCameraTNR[%s] wideCameraTNR[%s] teleCameraTNR[%s] "
                 "superTeleCameraTNR[%s]",
                 param->eisAlgo, param->eisPQParameter, param->mainCameraTNR, param->wideCameraTNR,
                 param->teleCameraTNR, param->superTeleCameraTNR);
        EIS_LOGD(SWITCH_WORKFLOW, "curCamPos[%d] curCamIndex[%d] imageColorSpace[%d]", param->curCamPos,
                 param->curCamIndex, param->imageColorSpace);
        EIS_LOGD(SWITCH_WORKFLOW, "ImageInOutSize: srcWidth[%d] srcHeight[%d] dstWidth[%d] dstHeight[%d]",
                 size.srcWidth, size.srcHeight, size.dstWidth, size.dstHeight);
        EIS_LOGD(SWITCH_WORKFLOW, "camSensorConfigArrayLen[%lu]", cams.camSensorConfigArrayLen);
        // The index is signed and is compared with the length as converted by Count32, so a
        // converted count below 1 prints no entry. The loops over the other tables work the same
        // way.
        for (int32_t i = 0; i < Count32(cams.camSensorConfigArrayLen); ++i) {
            const CameraSensorConfig c = cams.camSensorConfig[i];
            EIS_LOGD(SWITCH_WORKFLOW,
                     "CameraSensorConfig: cameraPosition[%d] cameraIndex[%d] lensType[%d] sensorWidth[%d] "
                     "sensorHeight[%d] minZoomRate[%.5f] baseZoomRate[%.5f] maxZoomRate[%.5f]",
                     c.cameraPosition, c.cameraIndex, c.lensType, c.sensorWidth, c.sensorHeight, c.minZoomRate,
                     c.baseZoomRate, c.maxZoomRate);
        }
        EIS_LOGD(SWITCH_WORKFLOW, "oisSensorConfigArrayLen[%lu]", ois.oisSensorConfigArrayLen);
        for (int32_t i = 0; i < Count32(ois.oisSensorConfigArrayLen); ++i) {
            const OISSensorConfig o = ois.oisSensorConfig[i];
            EIS_LOGD(SWITCH_WORKFLOW,
                     "OISSensorConfig: driveric[%d] cameraPosition[%d] cameraIndex[%d] sampleInterval[%.5f] "
                     "oisIndexMaxPeriod[%lu]",
                     o.driveric, o.cameraPosition, o.cameraIndex, o.sampleInterval, o.oisIndexMaxPeriod);
        }
        EIS_LOGD(SWITCH_WORKFLOW, "gyroSensorConfigArrayLen[%lu]", gyros.gyroSensorConfigArrayLen);
        for (int32_t i = 0; i < Count32(gyros.gyroSensorConfigArrayLen); ++i) {
            const GyroSensorConfig g = gyros.gyroSensorConfig[i];
            EIS_LOGD(SWITCH_WORKFLOW, "GyroSensorConfig: gyroType[%d] sampleInterval[%.5f] frequency[%.1f]", g.gyroType,
                     g.sampleInterval, g.frequency);
        }
        // The length is printed before the pointer is tested, so a table announced without
        // elements still shows in the log as a count with no entries after it.
        EIS_LOGD(SWITCH_WORKFLOW, "accSensorConfigArrayLen[%lu]", accs.accSensorConfigArrayLen);
        // The accelerometer pointer is not checked: its elements are printed only when there are some.
        if (accs.accSensorConfig != nullptr) {
            for (int32_t i = 0; i < Count32(accs.accSensorConfigArrayLen); ++i) {
                const AccSensorConfig a = accs.accSensorConfig[i];
                EIS_LOGD(SWITCH_WORKFLOW, "AccSensorConfig: accType[%d] offsetTime[%.5f] sampleInterval[%.5f]",
                         a.accType, a.offsetTime, a.sampleInterval);
            }
        }
        EIS_LOGD(SWITCH_WORKFLOW, "laserSensorConfigArrayLen[%lu]", lasers.laserSensorConfigArrayLen);
        for (int32_t i = 0; i < Count32(lasers.laserSensorConfigArrayLen); ++i) {
            const LaserSensorConfig l = lasers.laserSensorConfig[i];
            EIS_LOGD(SWITCH_WORKFLOW, "LaserSensorConfig: laserType[%d] delayTime[%.5f]", l.laserType, l.delayTime);
        }
        EIS_LOGD(SWITCH_WORKFLOW, "cameraScene[%d]", param->cameraScene);
        EIS_LOGD(SWITCH_WORKFLOW, "resolutionType[%d]", param->resolutionType);
    }
    return RC_OK;
}

// The order is frame size, gyro, OIS, accelerometer, faces, then the three remaining sample packs;
// the first failure ends the check, so later packs are neither tested nor printed. A pack whose
// isValid is 0 is passed over whatever its other fields hold. RC_NullPointer means the record
// itself is null, and every other refusal is RC_InvalidArgument.
ResultCode CheckCalculateWarpInfoParam(const CalculateWarpInfoParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    // The print-out comes ahead of the size test on purpose of order: a frame refused for its size
    // still leaves its full record in the workflow log.
    if (g_switch[SWITCH_WORKFLOW] != 0) {
        const WarpInfoParam& frame = param->warpInfoParam;
        // The time stamp is cast because %lld needs a long long, while a 64-bit integer type may
        // be a plain long on some platforms. Fields and format specifiers pair up by position, so
        // a new field has to be added at the same place in both.
        EIS_LOGD(SWITCH_WORKFLOW,
                 "WarpInfoParam: index[%d] timeStamp[%lld] cameraPosition[%d] cameraIndex[%d] camSensorMode[%d] "
                 "isDynamicFps[%d] frameRate[%d] exposureTime[%.5f]  rollingShutterTime[%.5f] zoomRate[%.5f] "
                 "baseCropRatio[%.5f] afStartCode[%d] afEndCode[%d] afStartTime[%d] afCostTime[%d] inputOutMode[%d] "
                 "isDistortionCorrectNeeded[%d] isZoomCorrectNeeded[%d] isDynamicCropNeeded[%d] srcWidth[%d] "
                 "srcHeight[%d] dstWidth[%d] dstHeight[%d] isISPDynamicCroped[%d] isoValue[%d] ispInW[%d] ispInH[%d] "
                 "ispCropRegion[%d, %d, %d, %d]",
                 frame.index, static_cast<long long>(frame.timeStamp), frame.cameraPosition, frame.cameraIndex,
                 frame.camSensorMode, frame.isDynamicFps, frame.frameRate, frame.exposureTime, frame.rollingShutterTime,
                 frame.zoomRate, frame.baseCropRatio, frame.afStartCode, frame.afEndCode, frame.afStartTime,
                 frame.afCostTime, frame.inputOutMode, frame.isDistortionCorrectNeeded, frame.isZoomCorrectNeeded,
                 frame.isDynamicCropNeeded, frame.srcWidth, frame.srcHeight, frame.dstWidth, frame.dstHeight,
                 frame.isISPDynamicCroped, frame.isoValue, frame.ispInW, frame.ispInH, frame.ispCropRegion[0],
                 frame.ispCropRegion[1], frame.ispCropRegion[2], frame.ispCropRegion[3]);
        // The crop window is printed only for a frame flagged as already cropped; for other frames
        // its four values are left out of the log.
        if (frame.isISPDynamicCroped != 0) {
            EIS_LOGD(SWITCH_WORKFLOW, "DynamicCrop: startX[%.5f] startY[%.5f] width[%.5f] height[%.5f]",
                     frame.dynamicCrop.startX, frame.dynamicCrop.startY, frame.dynamicCrop.width,
                     frame.dynamicCrop.height);
        }
    }
    // A frame without source pixels is refused here, before it reaches the stream: the stream itself would stop
    // initialised for every later frame.
    if (param->warpInfoParam.srcWidth < 1 || param->warpInfoParam.srcHeight < 1) {
        // Both sizes are printed because either one can fail the test: 1920 by 0 is refused, as is
        // a negative width, while 1 by 1 passes.
        EIS_LOGE("src width %d height %d isn't valid", param->warpInfoParam.srcWidth, param->warpInfoParam.srcHeight);
        return RC_InvalidArgument;
    }

    const GyroDataPack gyro = param->gyroDataPack;
    // The size and pointer of the pack count only when it is marked valid, so a frame without gyro
    // data may leave them unset.
    if (gyro.isValid != 0) {
        if (gyro.structSize != kSampleSize) {
            EIS_LOGE("gyroDataStuctSize[%lu] sizeof(GyroData)[%lu] isValid[%d]", gyro.structSize, sizeof(GyroData),
                     gyro.isValid);
            return RC_InvalidArgument;
        }
        EIS_LOGD(SWITCH_WORKFLOW, "gyroPack isValid[%d] dataArrayLen[%lu]", gyro.isValid, gyro.dataArrayLen);
        // A null sample pointer is not a reason for refusal in this pack, so the print loop has to
        // test it before indexing.
        if (g_switch[SWITCH_GENERAL] != 0 && gyro.gyroData != nullptr) {
            for (int32_t i = 0; i < Count32(gyro.dataArrayLen); i += kSampleLogStride) {
                const GyroData s = gyro.gyroData[i];
                EIS_LOGD(SWITCH_GENERAL, "GyroData[%d] timeStamp[%lld] x[%f] y[%f] z[%f]", i,
                         static_cast<long long>(s.timeStamp), s.x, s.y, s.z);
            }
        }
    }

    const OISDataPack ois = param->oisDataPack;
    if (ois.isValid != 0) {
        if (ois.structSize != kSampleSize) {
            EIS_LOGE("oisDataStructSize[%lu] sizeof(OISData)[%lu]", ois.structSize, sizeof(OISData));
            return RC_InvalidArgument;
        }
        EIS_LOGD(SWITCH_WORKFLOW,
                 "oisPack isValid[%d] dataArrayLen[%lu] cameraPosition[%d] cameraIndex[%d] dummyNum[%d] "
                 "waitingTime[%ld]",
                 ois.isValid, ois.dataArrayLen, ois.cameraPosition, ois.cameraIndex, ois.dummyNum, ois.waitingTime);
        // OIS samples are printed under their own switch, while the gyro and accelerometer samples
        // follow the general one. The pointer test serves only this loop, as in the gyro pack.
        if (g_switch[SWITCH_OIS] != 0 && ois.oisData != nullptr) {
            for (int32_t i = 0; i < Count32(ois.dataArrayLen); i += kSampleLogStride) {
                const OISData s = ois.oisData[i];
                EIS_LOGD(SWITCH_OIS, "OISData[%d] timeStamp[%lld] rawX[%d] rawY[%d]", i,
                         static_cast<long long>(s.timeStamp), s.rawX, s.rawY);
            }
        }
    }

    const AccDataPack acc = param->accDataPack;
    if (acc.isValid != 0) {
        if (acc.structSize != kSampleSize) {
            EIS_LOGE("accDataStructSize[%lu] sizeof(AccData)[%lu]", acc.structSize, sizeof(AccData));
            return RC_InvalidArgument;
        }
        // The sensor intake reads the samples of a valid pack; a pack whose count is below 1 carries none.
        if (acc.accData == nullptr && Count32(acc.dataArrayLen) >= 1) {
            // A null pointer inside a pack is reported as RC_InvalidArgument, not RC_NullPointer.
            // For example, a valid pack with length 5 and no samples ends here, while one with
            // length 0 and no samples goes on.
            EIS_LOGE(NULL_SAMPLES_FORMAT, "AccDataPack", acc.isValid, acc.dataArrayLen);
            return RC_InvalidArgument;
        }
        EIS_LOGD(SWITCH_WORKFLOW, "accPack isValid[%d] dataArrayLen[%lu]", acc.isValid, acc.dataArrayLen);
        // No pointer test is needed here: a null pointer with a count of 1 or more has already
        // returned, and with a lower count the loop body does not run.
        if (g_switch[SWITCH_GENERAL] != 0) {
            // Every accelerometer sample is printed, without the stride used for gyro and OIS
            // samples.
            for (int32_t i = 0; i < Count32(acc.dataArrayLen); ++i) {
                const AccData s = acc.accData[i];
                EIS_LOGD(SWITCH_GENERAL, "accData[%d] timeStamp[%lld] x[%f] y[%f]", i,
                         static_cast<long long>(s.timeStamp), s.x, s.y);
            }
        }
    }

    const FaceInfoPack face = param->faceInfoPack;
    // The pack is copied but its faces are not: this still points at the caller's array.
    const QXCtFaceInfo* faces = face.faceInfo.faces;
    // The count is signed, so zero and negative values both mean no faces, and a valid pack may
    // then carry a null array.
    const int32_t faceCount = face.faceInfo.nFaceCount;
    if (face.isValid != 0 && faceCount >= 1 && faces == nullptr) {
        EIS_LOGE("FaceInfoPack isValid[%d] faceInfo.nFaceCount[%d]", face.isValid, faceCount);
        return RC_InvalidArgument;
    }
    if (g_switch[SWITCH_GENERAL] != 0 && face.isValid != 0 && faces != nullptr) {
        for (int32_t i = 0; i < faceCount; ++i) {
            const QXCtFaceInfo f = faces[i];
            EIS_LOGD(SWITCH_GENERAL, "QXCtFaceInfo[%d] upDown[%d] leftRight[%d] roll[%d] pointNum[%d]", i, f.upDown,
                     f.leftRight, f.roll, f.pointNum);
        }
    }

    // The per-frame sensor intake reads these samples whenever their pack is valid and counts at least one.
    struct SamplePack {
        // Goes into the refusal message, the only thing that tells the three packs apart in the
        // log.
        const char* name;
        uint8_t isValid;
        // Untyped because the three packs hold different sample types and the shared test only
        // compares the pointer with null; nothing is read through it.
        const void* samples;
        // Kept as the caller gave it, so the message shows the original value; the test converts
        // it with Count32.
        uint64_t length;
    };
    const OrienDataPack orien = param->orienDataPack;
    const MagneticDataPack magnetic = param->magneticDataPack;
    const RotationVectorDataPack rotation = param->rotationVectorDataPack;
    // The order of the rows is the order of the tests: when several packs are bad, only the first
    // one listed is reported. A further pack with the same rule needs just another row.
    const SamplePack samplePacks[] = {
        {"OrienDataPack", orien.isValid, orien.orienData, orien.dataArrayLen},
        {"MagneticDataPack", magnetic.isValid, magnetic.magneticData, magnetic.dataArrayLen},
        {"RotationVectorDataPack", rotation.isValid, rotation.rotationVectorData, rotation.dataArrayLen}};
    // The same rule as for accelerometer samples: valid, null and a count of at least 1 together
    // mean refusal, and any one of them missing lets the pack through.
    for (const SamplePack& pack : samplePacks) {
        if (pack.isValid != 0 && pack.samples == nullptr && Count32(pack.length) >= 1) {
            EIS_LOGE(NULL_SAMPLES_FORMAT, pack.name, pack.isValid, pack.length);
            return RC_InvalidArgument;
        }
    }

    // The source buffer cannot fail the check. A missing or mismatched one only leaves a general
    // debug line, and the frame is still accepted.
    const BufferInfo* src = param->srcBufferInfo;
    if (src == nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "src is nullptr");
    } else if (src->ibuf == nullptr || src->ibufSize != sizeof(zir_ibuf)) {
        // Reached only with a non-null record, so its size can be read. Either cause gives this
        // line; when the two printed sizes are equal, the buffer pointer was the null one.
        EIS_LOGD(SWITCH_GENERAL, "src ibuf is nullptr, ibufSize[%lu] != sizeof(zir_ibuf)[%lu]", src->ibufSize,
                 sizeof(zir_ibuf));
    }
    return RC_OK;
}
