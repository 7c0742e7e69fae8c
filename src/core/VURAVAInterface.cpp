// The six C entries over VURAVAHandle, their record checks and the start's fill of the stream parameter record.
#include "core/VURAVAInterface.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/STB.h"
#include "core/STBFrameSetters.h"
#include "core/WarpInfoAdapter.h"
#include "core/StreamNames.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

// Refusal of a valid sample pack without samples; a macro so that each site keeps a literal format.
#define NULL_SAMPLES_FORMAT "%s isValid[%d] dataArrayLen[%lu] has a null sample pointer"

namespace {

constexpr const char* kBypassSwitch = "vendor.vurava.eis_bypass_open";
constexpr const char* kWorkflowSwitch = "vendor.vurava.workflow_switch_open";

// Interface record sizes the entries demand.
constexpr uint64_t kCreateParamSize = sizeof(VURAVACreateParam);
constexpr uint64_t kCreateResultSize = sizeof(VURAVACreateResult);
constexpr uint64_t kStartParamSize = sizeof(VURAVAStartParam);
constexpr uint64_t kStartResultSize = sizeof(VURAVAStartResult);
constexpr uint64_t kWarpParamSize = sizeof(CalculateWarpInfoParam);
constexpr uint64_t kWarpResultSize = sizeof(CalculateWarpInfoResult);
constexpr uint64_t kImageParamSize = sizeof(ProcessImageParam);
constexpr uint64_t kImageResultSize = sizeof(ProcessImageResult);
constexpr uint64_t kSampleSize = 96;  // gyro, OIS and accelerometer samples

// Start values of the stream parameter record and of the per-start defaults.
constexpr float kStartFocalLength = 0.5f;
constexpr float kStartGyroOffset = 0.558f;
constexpr float kStartRollingShutterTime = 13.0f;
constexpr float kStartExposureTime = 10.0f;
constexpr float kStartUnusedValue = 1.0f;
constexpr float kOisOrcRatio = -6.314e-5f;
constexpr float kTeleBaseZoomWithTele = 1.105f;
constexpr float kTeleBaseZoomDefault = 3.0f;
constexpr float kTele2BaseZoomDefault = 10.0f;
constexpr float kForceSwitchTele = 10.0f;
constexpr float kReservedRate = 8.333f;
constexpr int32_t kReservedWord88 = 20;
constexpr int32_t kNoTeleOisPeriod = 0xffff;
constexpr uint32_t kTeleCameraKey = 8;
constexpr uint32_t kTele2CameraKey = 16;
constexpr uint32_t kMainCameraKey = 2;
constexpr uint32_t kWarpPlatformInvalid = 0;
constexpr uint32_t kWarpPlatformOpenCL = 3;
constexpr uint32_t kWarpPlatformOpenGL = 4;
constexpr int32_t kAlgoTypeNoWarp = 4;
constexpr int kSampleLogStride = 30;  // every 30th gyro and OIS sample is printed

bool BypassOn() { return IsAdbSetProperty(kBypassSwitch); }

// Host array lengths are counted by their low 32 bits, signed.
int32_t Count32(uint64_t length) { return static_cast<int32_t>(static_cast<uint32_t>(length)); }

struct WallClock {
    struct timeval tv {};
    WallClock() { gettimeofday(&tv, nullptr); }
    // Milliseconds since this reading, microsecond resolution.
    float ElapsedMs() const {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        long long us = (static_cast<long long>(now.tv_sec) - tv.tv_sec) * 1000000LL + (now.tv_usec - tv.tv_usec);
        return static_cast<float>(us) / 1000.0f;
    }
};

// Keys are made on first use and stay; later frames only overwrite the value.
void SetStageTime(VURAVAHandle* handle, const char* stage, float ms) {
    auto it = handle->stageTimes.find(stage);
    if (it == handle->stageTimes.end()) {
        handle->stageTimes.emplace(stage, ms);
    } else {
        it->second = ms;
    }
}

uint32_t ChooseWarpPlatform(int32_t algoType, const VURAVACreateCopy& create) {
    if (algoType == kAlgoTypeNoWarp) {
        return kWarpPlatformInvalid;
    }
    bool allHooks = create.warpPlatformHooks[0] != nullptr && create.warpPlatformHooks[1] != nullptr &&
                    create.warpPlatformHooks[2] != nullptr;
    return allHooks ? kWarpPlatformOpenGL : kWarpPlatformOpenCL;
}

// Stops and releases the handle's stream, if one runs.
void ReleaseStream(VURAVAHandle* handle) {
    if (handle->stbHandle != nullptr) {
        stb_header_stop(handle->stbHandle);
        stb_header_destroy(handle->stbHandle);
        handle->stbHandle = nullptr;
    }
}

}  // namespace

const std::string g_previewStreamName = "preview";
const std::string g_recordStreamName = "record";

// ---- Checks -------------------------------------------------------------------------------------------------

ResultCode CheckCreateAlgoParam(const VURAVACreateParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param[%p]", static_cast<const void*>(param));
        return RC_NullPointer;
    }
    if (param->allocator == nullptr || param->callerHandle == nullptr || param->dynamicCropCallBackFunc == nullptr) {
        EIS_LOGE("allocator or callerHandle or dynamicCropCallBackFunc could be nullptr");
        return RC_NullPointer;
    }
    return RC_OK;
}

ResultCode CheckStartAlgoParam(const VURAVAStartParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    if (param->eisAlgo == nullptr || param->eisPQParameter == nullptr || param->mainCameraTNR == nullptr ||
        param->wideCameraTNR == nullptr || param->teleCameraTNR == nullptr || param->superTeleCameraTNR == nullptr) {
        EIS_LOGE(
            "eisAlgo or eisPQParameter or mainCameraTNR or wideCameraTNR or teleCameraTNR orsuperTeleCameraTNR is "
            "nulltr");
        return RC_NullPointer;
    }
    const CameraSensorConfigArray cams = param->cameraSensorConfigs;
    const OISSensorConfigArray ois = param->oisSensorConfigs;
    const GyroSensorConfigArray gyros = param->gyroSensorConfigs;
    const AccSensorConfigArray accs = param->accSensorConfigs;
    const LaserSensorConfigArray lasers = param->laserSensorConfigs;
    if (cams.camSensorConfig == nullptr || ois.oisSensorConfig == nullptr || gyros.gyroSensorConfig == nullptr ||
        lasers.laserSensorConfig == nullptr) {
        EIS_LOGE("camSensorConfig or oisSensorConfig or gyroSensorConfig or laserSensorConfig is nullptr");
        return RC_NullPointer;
    }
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
    if (cams.camSensorConfigArrayLen == 0 || ois.oisSensorConfigArrayLen == 0 || gyros.gyroSensorConfigArrayLen == 0 ||
        accs.accSensorConfigArrayLen == 0 || lasers.laserSensorConfigArrayLen == 0) {
        EIS_LOGE(
            "camSensorConfigArrayLen[%lu] oisSensorConfigArrayLen[%lu] gyroSensorConfigArrayLen[%lu] "
            "accSensorConfigArrayLen[%lu] laserSensorConfigArrayLen[%lu]",
            cams.camSensorConfigArrayLen, ois.oisSensorConfigArrayLen, gyros.gyroSensorConfigArrayLen,
            accs.accSensorConfigArrayLen, lasers.laserSensorConfigArrayLen);
        return RC_InvalidArgument;
    }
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

ResultCode CheckCalculateWarpInfoParam(const CalculateWarpInfoParam* param) {
    if (param == nullptr) {
        EIS_LOGE("param is nullptr");
        return RC_NullPointer;
    }
    if (g_switch[SWITCH_WORKFLOW] != 0) {
        const WarpInfoParam& frame = param->warpInfoParam;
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
        if (frame.isISPDynamicCroped != 0) {
            EIS_LOGD(SWITCH_WORKFLOW, "DynamicCrop: startX[%.5f] startY[%.5f] width[%.5f] height[%.5f]",
                     frame.dynamicCrop.startX, frame.dynamicCrop.startY, frame.dynamicCrop.width,
                     frame.dynamicCrop.height);
        }
    }

    const GyroDataPack gyro = param->gyroDataPack;
    if (gyro.isValid != 0) {
        if (gyro.structSize != kSampleSize) {
            EIS_LOGE("gyroDataStuctSize[%lu] sizeof(GyroData)[%lu] isValid[%d]", gyro.structSize, sizeof(GyroData),
                     gyro.isValid);
            return RC_InvalidArgument;
        }
        EIS_LOGD(SWITCH_WORKFLOW, "gyroPack isValid[%d] dataArrayLen[%lu]", gyro.isValid, gyro.dataArrayLen);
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
            EIS_LOGE(NULL_SAMPLES_FORMAT, "AccDataPack", acc.isValid, acc.dataArrayLen);
            return RC_InvalidArgument;
        }
        EIS_LOGD(SWITCH_WORKFLOW, "accPack isValid[%d] dataArrayLen[%lu]", acc.isValid, acc.dataArrayLen);
        if (g_switch[SWITCH_GENERAL] != 0) {
            for (int32_t i = 0; i < Count32(acc.dataArrayLen); ++i) {
                const AccData s = acc.accData[i];
                EIS_LOGD(SWITCH_GENERAL, "accData[%d] timeStamp[%lld] x[%f] y[%f]", i,
                         static_cast<long long>(s.timeStamp), s.x, s.y);
            }
        }
    }

    const FaceInfoPack face = param->faceInfoPack;
    const QXCtFaceInfo* faces = face.faceInfo.faces;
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
        const char* name;
        uint8_t isValid;
        const void* samples;
        uint64_t length;
    };
    const OrienDataPack orien = param->orienDataPack;
    const MagneticDataPack magnetic = param->magneticDataPack;
    const RotationVectorDataPack rotation = param->rotationVectorDataPack;
    const SamplePack samplePacks[] = {
        {"OrienDataPack", orien.isValid, orien.orienData, orien.dataArrayLen},
        {"MagneticDataPack", magnetic.isValid, magnetic.magneticData, magnetic.dataArrayLen},
        {"RotationVectorDataPack", rotation.isValid, rotation.rotationVectorData, rotation.dataArrayLen}};
    for (const SamplePack& pack : samplePacks) {
        if (pack.isValid != 0 && pack.samples == nullptr && Count32(pack.length) >= 1) {
            EIS_LOGE(NULL_SAMPLES_FORMAT, pack.name, pack.isValid, pack.length);
            return RC_InvalidArgument;
        }
    }

    const BufferInfo* src = param->srcBufferInfo;
    if (src == nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "src is nullptr");
    } else if (src->ibuf == nullptr || src->ibufSize != sizeof(zir_ibuf)) {
        EIS_LOGD(SWITCH_GENERAL, "src ibuf is nullptr, ibufSize[%lu] != sizeof(zir_ibuf)[%lu]", src->ibufSize,
                 sizeof(zir_ibuf));
    }
    return RC_OK;
}

// ---- Stream parameter record ----------------------------------------------------------------------------------

void ReceiveHeaderParam(const VURAVAStartParam* param, const VURAVAHandle* handle, const CameraSensorParam& startCamera,
                        STBHeaderNewParamTag& header) {
    const ImageInOutSize size = param->imageInOutSize;
    header.img_num = 0;
    header.frameWidth = size.srcWidth;
    header.frameHeight = size.srcHeight;
    header.outWidth = size.dstWidth;
    header.outHeight = size.dstHeight;
    header.focal_length = kStartFocalLength;
    header.minLensPos = startCamera.minLensPos;
    header.maxLensPos = startCamera.maxLensPos;
    header.minLensPosCode = startCamera.minLensPosCode;
    header.maxLensPosCode = startCamera.maxLensPosCode;
    header.tnrFlag = handle->tnrFlag;
    header.isStrideFixed = 1;
    header.cameraId = param->curCamPos;
    header.sensorId = param->curCamIndex;
    header.warpInMainThread = param->eisAlgoConfig.isWarpInSubThread == 0 ? 1 : 0;
    header.reserved88 = kReservedWord88;
    header.warpPlatform = ChooseWarpPlatform(param->algoType, handle->createCopy);
    header.callerHandle = handle->createCopy.callerHandle;
    header.reservedParamA = handle->createCopy.reservedParamA;
    header.forceSwitchTele = kForceSwitchTele;
    header.cameraScene = param->cameraScene;
    header.frameFormat = param->imageColorSpace;
    header.streamType = static_cast<int32_t>(handle->streamType);
    header.resType = handle->resolutionType;
    header.reservedParamB = handle->createCopy.reservedParamB;
    header.reserved244 = kReservedRate;
}

void RecieveSensorCamKey(STBHeaderNewParamTag& header, std::map<uint32_t, CameraSensorParam>& cameras,
                         const std::map<uint32_t, OISSensorParam>& oisModules) {
    auto tele = cameras.find(kTeleCameraKey);
    if (tele != cameras.end()) {
        EIS_LOGD(SWITCH_WORKFLOW, "camSensorTemp.config.baseZoomRate:%f", tele->second.config.baseZoomRate);
        header.teleBaseZoomRatio = kTeleBaseZoomWithTele;
    } else {
        header.teleBaseZoomRatio = kTeleBaseZoomDefault;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "headerParam.teleBaseZoomRatio:%f", header.teleBaseZoomRatio);
    auto tele2 = cameras.find(kTele2CameraKey);
    header.tele2BaseZoomRatio = tele2 != cameras.end() ? tele2->second.config.baseZoomRate : kTele2BaseZoomDefault;
    auto mainCamera = cameras.find(kMainCameraKey);
    header.mainLensType = mainCamera != cameras.end() ? mainCamera->second.config.lensType : 0;
    auto teleOis = oisModules.find(kTeleCameraKey);
    header.teleOisIndexMaxPeriod =
        teleOis != oisModules.end()
            ? static_cast<int32_t>(static_cast<uint32_t>(teleOis->second.config.oisIndexMaxPeriod))
            : kNoTeleOisPeriod;
}

void ReceiveAlgoXmlConfig(STBHeaderNewParamTag& header, ISPWarpRestrict& warpRestrict, Config::AlgorithmConfig config) {
    header.productID = config.productIdCap.second;
    header.orbImageMaxWidthCap = config.orbImageMaxWidthCap.second;
    header.orbImageMaxHeightCap = config.orbImageMaxHeightCap.second;
    header.enableRansac = config.enableRansac.second;
    header.enableORC = config.enableORC.second;
    header.enableFrontFilter = config.enableFrontFilter.second;
    header.enableITS = config.enableITS.second;
    header.warpRestrictEnable = config.isWarpRestrictEnableCap.second != 0 ? 1 : 0;
    header.widthRestrictMax = config.widthRestrictMaxCap.second;
    header.heightRestrictMax = config.heightRestrictMaxCap.second;
    header.enableOis2Gyro = config.enableOis2Gyro.second;
    header.zoomRatioSmoRegion[0] = config.zoomRatioSmoStart.second;
    header.zoomRatioSmoRegion[1] = config.zoomRatioSmoEnd.second;
    header.enable2dZoomRatio = config.zoomRatioVis2dEnable.second;
    header.eisNormalEnable = config.eisNormalEnable.second != 0 ? 1 : 0;
    header.eisMacroEnable = config.eisMacroEnable.second;
    header.usingRealOisData = config.usingRealOisData.second;
    header.enableRSC = config.enableRSC.second;
    warpRestrict.enable = config.isWarpRestrictEnableCap.second != 0;
    warpRestrict.widthRestrictMax = config.widthRestrictMaxCap.second;
    warpRestrict.heightRestrictMax = config.heightRestrictMaxCap.second;
}

void AppendStabIntensityParam(STBHeaderNewParamTag& header, Config::StabIntensityParams params) {
    header.enableControlStabIntensity = params.enableControlStabIntensity.second;
    header.intensityMaxX = params.intensityMaxX.second;
    header.intensityMaxY = params.intensityMaxY.second;
    header.intensityMinX = params.intensityMinX.second;
    header.intensityMinY = params.intensityMinY.second;
    header.linearFirstStep = params.linearFirstStep.second;
    header.linearSecondStep = params.linearSecondStep.second;
}

void AppendQptParam(STBHeaderNewParamTag& header, Config::QptParams params) {
    header.qptPadding = params.qptPadding.second;
    header.qptWqrX = params.qptWqrX.second;
    header.qptWqrY = params.qptWqrY.second;
    header.baseWqr = params.qptWqrX.second;
    header.qptWq1 = params.qptWq1.second;
    header.qptWq2 = params.qptWq2.second;
    header.qptWq3 = params.qptWq3.second;
}

// The file's float truncated toward zero, clamped into the int32 range (a cast of a value outside it is undefined);
// NaN gives the record's default.
int32_t FeatureThreshold(float value) {
    if (std::isnan(value)) {
        return static_cast<int32_t>(Config::OrbParams().meanFeatrueThresh.second);
    }
    // 2^31 is exact as a float; every float below it and above -2^31 - 1 truncates into range.
    constexpr float kLimit = 2147483648.0f;
    if (value >= kLimit) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

void AppendOrbParam(STBHeaderNewParamTag& header, Config::OrbParams params) {
    header.meanFeatrueThresh = FeatureThreshold(params.meanFeatrueThresh.second);
    header.stdFactor = params.stdFactor.second;
}

void AppendEISCapTrackingParam(STBHeaderNewParamTag& header, Config::TrackingParams params) {
    header.trackingEnable = params.trackingEnable.second;
    header.startZoomRatio = params.startZoomRatio.second;
    header.ux_show_scence = params.ux_show_scence.second;
    header.window_size = params.window_size.second;
    header.track_ok_size = params.track_ok_size.second;
    header.smo_ok_size = params.smo_ok_size.second;
    header.in_ok_size = params.in_ok_size.second;
    header.out_ok_size = params.out_ok_size.second;
    header.in_step = params.in_step.second;
    header.out_step = params.out_step.second;
}

// ---- Per-frame steps -------------------------------------------------------------------------------------------

ResultCode UpdateCameraSensorCfg(VURAVAHandle* handle, const SensorCfgInfo* info) {
    if (handle == nullptr || info == nullptr || info->cameraSensorConfig == nullptr) {
        return RC_Error;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], isSensorCfgUpdated[%d]", __func__, info->isSensorCfgUpdated);
    if (info->isSensorCfgUpdated == 0) {
        return RC_OK;
    }
    for (int32_t i = 0; i < info->sensorCfgNum; ++i) {
        const CameraSensorConfig entry = info->cameraSensorConfig[i];
        CameraSensorParam& camera = handle->cameraSensorParams[CameraKey(entry.cameraPosition, entry.cameraIndex)];
        camera.config = entry;
        camera.fovcEnable = false;
        EIS_LOGD(SWITCH_WORKFLOW, "camPos[%d] camIndex[%d] baseZoomRate[%f]", entry.cameraPosition, entry.cameraIndex,
                 entry.baseZoomRate);
    }
    StbUpdateSensorZoomRate(handle->stbHandle, info);
    return RC_OK;
}

ResultCode ReceiveFrameInfo(VURAVAHandle* handle, const WarpInfoParam& frame, EisFrameInfo& info, int cameraPosition,
                            int cameraIndex, int resolution, int lensType) {
    FillEisFrameInfo(frame, info);
    EIS_LOGD(SWITCH_GENERAL, "sensorMode:%d,ori ispCrop:(%d,%d,%d,%d),isMoonMode:%d", info.sensorMode,
             info.ispCropWH[0], info.ispCropWH[1], info.ispCropWH[2], info.ispCropWH[3], info.isMoonScene);
    EIS_LOGD(SWITCH_GENERAL,
             "recieved eisFrameInfo.frameID:%d,sensorId:%d,cameraId:%d,scalingMode:%d,srcWH:(%d,%d),dstWH:(%d,%d),"
             "dstXY:(%d,%d),tripodTouchMode:%d",
             info.frameID, info.sensorId, info.cameraId, info.scalingMode, info.srcWidth, info.srcHeight, info.dstWidth,
             info.dstHeight, info.dstDiffXY[0], info.dstDiffXY[1], info.tripodTouchMode);

    WallClock zoomClock;
    Config::ZoomStabilizationParams& zoom = handle->frameZoomParams;
    ResultCode ret =
        handle->pqConfig.UpdateZoomStabilizationParams(cameraPosition, cameraIndex, lensType, resolution, zoom);
    SetStageTime(handle, "UpdateZoomStabilizationParams", zoomClock.ElapsedMs());
    if (ret != RC_OK) {
        EIS_LOGE("UpdateZoomStabilizationParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    info.minRatio = zoom.minRatio.second;
    info.inflectionPoint = zoom.inflectionPoint.second;

    WallClock modeClock;
    Config::SensorModeSwitchParams& mode = handle->frameModeParams;
    ret = handle->pqConfig.UpdateSensorModeSwitchParams(cameraPosition, cameraIndex, resolution, mode);
    SetStageTime(handle, "UpdateSensorModeSwitchParams", modeClock.ElapsedMs());
    if (ret != RC_OK) {
        EIS_LOGE("UpdateSensorModeSwitchParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    info.remosaicModeCoeff = mode.remosaicModeCoeff.second;
    return RC_OK;
}

// ---- C entries -------------------------------------------------------------------------------------------------

extern "C" ResultCode CreateAlgo(VURAVAHandle** handle, const VURAVACreateParam* param, uint64_t paramSize,
                                 VURAVACreateResult* result, uint64_t resultSize) try {
    EIS_LOGE("Enable all loglevels for ohos.");
    ZEZ::Logger::SetLevel(ZEZ::Logger::All);
    EIS_LOGI("EIS_rorizari version 3.9.5 - 231207:Tel CalibAngleZ Rot Tripod issue fix");
    g_switch[SWITCH_WORKFLOW] = IsAdbSetProperty(kWorkflowSwitch) ? 1 : 0;

    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kCreateParamSize ||
        resultSize != kCreateResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(VURAVACreateParam)[%lu]resultSize[%lu] "
            "sizeof(VURAVACreateResult)[%lu]",
            paramSize, kCreateParamSize, resultSize, kCreateResultSize);
        return RC_InvalidArgument;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, param->streamType);
    ResultCode ret = CheckCreateAlgoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckCreateAlgoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    VURAVAHandle* created = nullptr;
    try {
        created = new (std::nothrow) VURAVAHandle();
    } catch (const std::bad_alloc&) {
        created = nullptr;  // a member's own allocation failed: the same as no handle
    }
    if (created == nullptr) {
        EIS_LOGE("VURAVAHandle new failed!");
        *handle = nullptr;
        return RC_NullPointer;
    }
    created->streamType = param->streamType;
    std::memcpy(&created->allocator, param->allocator, sizeof(created->allocator));
    std::memcpy(&created->createCopy,
                reinterpret_cast<const uint8_t*>(param) + offsetof(VURAVACreateParam, callerHandle),
                sizeof(created->createCopy));
    *handle = created;
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s] , streamType[%d]", __func__, created->streamType);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode StartAlgo(VURAVAHandle* handle, const VURAVAStartParam* param, uint64_t paramSize,
                                VURAVAStartResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kStartParamSize ||
        resultSize != kStartResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr,paramSize[%lu] sizeof(VURAVAStartParam)[%lu]resultSize[%lu]  "
            "sizeof(VURAVAStartResult)[%lu]",
            paramSize, kStartParamSize, resultSize, kStartResultSize);
        return RC_InvalidArgument;
    }
    WallClock entryClock;
    WallClock timeLineClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    ResultCode ret = CheckStartAlgoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckStartAlgoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    // A handle holds one stream: a stream left running by the host is stopped and released, never leaked.
    if (handle->stbHandle != nullptr) {
        EIS_LOGW("stream still running, stopped before the new start");
        ReleaseStream(handle);
    }

    handle->algoType = param->algoType;
    handle->tnrFlag = (param->algoType & ~1) == 2 ? 1 : 0;
    std::memcpy(&handle->startCopy, reinterpret_cast<const uint8_t*>(param) + offsetof(VURAVAStartParam, eisAlgoConfig),
                sizeof(handle->startCopy));
    handle->cameraScene = param->cameraScene;
    handle->resolutionType = param->resolutionType;
    const GyroSensorConfigArray gyros = param->gyroSensorConfigs;
    const AccSensorConfigArray accs = param->accSensorConfigs;
    const LaserSensorConfigArray lasers = param->laserSensorConfigs;
    if (gyros.gyroSensorConfigArrayLen != 0 && gyros.gyroSensorConfig != nullptr) {
        handle->gyroSensorConfig = gyros.gyroSensorConfig[0];
    }
    if (accs.accSensorConfigArrayLen != 0 && accs.accSensorConfig != nullptr) {
        handle->accSensorConfig = accs.accSensorConfig[0];
    }
    if (lasers.laserSensorConfigArrayLen != 0 && lasers.laserSensorConfig != nullptr) {
        handle->laserSensorConfig = lasers.laserSensorConfig[0];
    }

    {
        Config::AlgorithmConfigParse algoConfigParse(param->eisAlgo, &handle->allocator);
        ret = algoConfigParse.Parse(handle->algorithmConfig);
    }
    if (ret != RC_OK) {
        EIS_LOGE("algoConfigParse.Parse failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    EIS_LOGD(SWITCH_GENERAL, "algoConfigParse.Parse passed");
    {
        Config::PQConfigParse pqConfigParse(param->eisPQParameter, &handle->allocator);
        ret = pqConfigParse.Parse(handle->pqConfig);
    }
    if (ret != RC_OK) {
        EIS_LOGE("pqConfigParse.Parse failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    EIS_LOGD(SWITCH_GENERAL, "pqConfigParse.Parse passed");

    const CameraSensorConfigArray cams = param->cameraSensorConfigs;
    for (int32_t i = 0; i < Count32(cams.camSensorConfigArrayLen); ++i) {
        const CameraSensorConfig element = cams.camSensorConfig[i];
        Config::AFParams af;
        ret = handle->pqConfig.UpdateAFParams(element.cameraPosition, element.cameraIndex, af);
        if (ret != RC_OK) {
            EIS_LOGE("UpdateAFParams failed, ret[%s]", ResultCodeName(ret));
            return ret;
        }
        const uint32_t key = CameraKey(element.cameraPosition, element.cameraIndex);
        CameraSensorParam& camera = handle->cameraSensorParams[key];
        camera.config = element;
        camera.fovcEnable = af.fovcEnable.second > 0;
        camera.minLensPosCode = af.minLensPosCode.second;
        camera.maxLensPosCode = af.maxLensPosCode.second;
        camera.minLensPos = af.minLensPos.second;
        camera.maxLensPos = af.maxLensPos.second;
        EIS_LOGD(SWITCH_WORKFLOW,
                 "CameraSensorParam: camKey[%d] cameraid[%d] sensorId[%d] minLensPosCode[%f] maxLensPosCode[%f] "
                 "minLensPos[%f] maxLensPos[%f]",
                 key, element.cameraPosition, element.cameraIndex, camera.minLensPosCode, camera.maxLensPosCode,
                 camera.minLensPos, camera.maxLensPos);
    }
    const OISSensorConfigArray oisArray = param->oisSensorConfigs;
    for (int32_t i = 0; i < Count32(oisArray.oisSensorConfigArrayLen); ++i) {
        const OISSensorConfig element = oisArray.oisSensorConfig[i];
        OISSensorParam& module = handle->oisSensorParams[CameraKey(element.cameraPosition, element.cameraIndex)];
        module = OISSensorParam{};
        module.config = element;
        module.ORC_ratio = kOisOrcRatio;
    }
    const uint32_t startKey = CameraKey(param->curCamPos, param->curCamIndex);
    const CameraSensorParam startCamera = handle->cameraSensorParams[startKey];
    const OISSensorParam startOis = handle->oisSensorParams[startKey];

    STBHeaderNewParamTag header;
    std::memset(&header, 0, sizeof(header));
    header.focal_length = kStartFocalLength;
    header.oisAxisAngle = startOis.oisAxisAngle;
    header.gyroFrequency = handle->gyroSensorConfig.frequency;
    header.allocator = &handle->allocator;
    ReceiveHeaderParam(param, handle, startCamera, header);
    RecieveSensorCamKey(header, handle->cameraSensorParams, handle->oisSensorParams);
    ReceiveAlgoXmlConfig(header, handle->ispWarpRestrict, handle->algorithmConfig);

    Config::StabIntensityParams intensity;
    ret = handle->pqConfig.UpdateStabIntensityXmlParams(intensity);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateStabIntensity failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendStabIntensityParam(header, intensity);
    header.trackingEnable = 0;
    Config::QptParams qpt;
    ret = handle->pqConfig.UpdateQptXmlParams(qpt);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateQptXmlParams failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendQptParam(header, qpt);
    Config::OrbParams orb;
    ret = handle->pqConfig.UpdateOrbXmlParams(orb);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateOrbXmlParams failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendOrbParam(header, orb);

    handle->stbHandle = stb_header_new(&header, sizeof(header));
    if (handle->stbHandle == nullptr) {
        EIS_LOGE("handleTemp->stbHandle is nullptr");
        return RC_InitFailed;
    }
    EIS_LOGD(SWITCH_WORKFLOW,
             "before stb_header_initialize img_num:%d,imageDelayCount:%lu,resType:%d,streamFormat:%d,"
             "rollingShutterTime:%f",
             header.img_num, 0UL, handle->resolutionType, handle->streamType, kStartRollingShutterTime);
    stb_header_initialize(handle->stbHandle, 0, handle->resolutionType, kStartGyroOffset, kStartRollingShutterTime,
                          kStartFocalLength, kStartExposureTime, kStartUnusedValue, startCamera.minLensPos,
                          startCamera.maxLensPos, startCamera.minLensPosCode, startCamera.maxLensPosCode);
    result->result = static_cast<int32_t>(RC_OK);
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s], streamType[%d] ret[%s]", __func__, handle->streamType, ResultCodeName(RC_OK));
    EIS_LOGD(SWITCH_GENERAL, "[ALGOTIME] StartAlgo cost: %8.2f ms", entryClock.ElapsedMs());
    if (g_switch[SWITCH_TIME] != 0) {
        const float ms = timeLineClock.ElapsedMs();
        EIS_LOGI("[ALGOTIME] %36s cost: %8.2f ms", __func__, ms);
        std::printf("[ALGOTIME] %36s cost: %8.2f ms\n", __func__, ms);
    }
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode CalculateWarpInfo(VURAVAHandle* handle, const CalculateWarpInfoParam* param, uint64_t paramSize,
                                        CalculateWarpInfoResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kWarpParamSize ||
        resultSize != kWarpResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(CalculateWarpInfoParam)[%lu]"
            "resultSize[%lu] sizeof(CalculateWarpInfoResult)[%lu]",
            paramSize, kWarpParamSize, resultSize, kWarpResultSize);
        return RC_InvalidArgument;
    }
    StageClock entryClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    handle->lastResult = RC_Error;
    ResultCode ret = CheckCalculateWarpInfoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckCalculateWarpInfoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    handle->frameCounter++;
    const ImgMatchDataPack* match = param->imgMatchDataPack;
    if (match != nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "Get ImgMatchDataPack->isValid:%d,matchNum:%d", match->isValid,
                 match->matchInfo.matchNum);
    }
    UpdateCameraSensorCfg(handle, param->sensorCfgInfo);
    if (handle->stbHandle != nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW, "initOk:%d, zoomRate:%f", handle->stbHandle->initOK, param->warpInfoParam.zoomRate);
    }

    const WarpInfoParam& frame = param->warpInfoParam;
    const uint32_t key = CameraKey(frame.cameraPosition, frame.cameraIndex);
    auto entry = handle->cameraSensorParams.find(key);
    if (entry == handle->cameraSensorParams.end()) {
        EIS_LOGE("cameraPos[%d] sensorId[%d] camKey[%d] not find cameraSensorParam", frame.cameraPosition,
                 frame.cameraIndex, key);
        return RC_Error;
    }
    const CameraSensorParam& camera = entry->second;
    EIS_LOGD(SWITCH_WORKFLOW,
             "CameraSensorParam: cameraid[%d] sensorId[%d] minLensPosCode[%f] maxLensPosCode[%f] minLensPos[%f] "
             "maxLensPos[%f] lensType[%d]",
             camera.config.cameraPosition, camera.config.cameraIndex, camera.minLensPosCode, camera.maxLensPosCode,
             camera.minLensPos, camera.maxLensPos, camera.config.lensType);
    const int srcWidth = frame.srcWidth;
    const int srcHeight = frame.srcHeight;
    const int resolution = Config::PQConfig::GetResolutionType(handle->resolutionType, srcWidth, srcHeight);

    StageClock frameInfoClock;
    EisFrameInfo info{};
    ret = ReceiveFrameInfo(handle, frame, info, frame.cameraPosition, frame.cameraIndex, resolution,
                           camera.config.lensType);
    if (ret != RC_OK) {
        EIS_LOGE("ReceiveFrameInfo failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    return RunFrameSteps(handle, param, result, info, camera, key, resolution, entryClock, frameInfoClock);
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode ProcessImage(VURAVAHandle* handle, const ProcessImageParam* param, uint64_t paramSize,
                                   ProcessImageResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kImageParamSize ||
        resultSize != kImageResultSize) {
        // The message hosts know: the parameter's expected size is printed as the result's.
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(ProcessImageResult)[%lu]"
            "resultSize[%lu] sizeof(ProcessImageResult)[%lu]",
            paramSize, kImageResultSize, resultSize, kImageResultSize);
        return RC_InvalidArgument;
    }
    WallClock entryClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    if (g_switch[SWITCH_TIME] != 0) {
        const float ms = entryClock.ElapsedMs();
        EIS_LOGI("[ALGOTIME] %36s cost: %8.2f ms", __func__, ms);
        std::printf("[ALGOTIME] %36s cost: %8.2f ms\n", __func__, ms);
    }
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode StopAlgo(VURAVAHandle* handle) try {
    if (handle == nullptr) {
        EIS_LOGE("handle is nullptr");
        return RC_NullPointer;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    ReleaseStream(handle);
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s], streamType[%d]", __func__, handle->streamType);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode DestroyAlgo(VURAVAHandle* handle) try {
    if (BypassOn()) {
        EIS_LOGE("debug vendor.vurava.eis_bypass_open=1, vurava algorithm process pass by!\n");
        return RC_Error;
    }
    if (handle == nullptr) {
        EIS_LOGE("handle is nullptr");
        return RC_NullPointer;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    // A stream the host left running is stopped and released with its handle, never leaked.
    if (handle->stbHandle != nullptr) {
        EIS_LOGW("stream still running, stopped before destroy");
        ReleaseStream(handle);
    }
    delete handle;
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s]", __func__);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}
