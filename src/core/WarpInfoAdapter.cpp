// Tail of the per-frame entry: the frame's result record, the result and homography queues, stage times.
#include "core/WarpInfoAdapter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/EngineFacts.h"
#include "core/STBFrameSetters.h"
#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Moves one frame's data between the host's records and the stream behind handle->stbHandle. On
// the way in, the Receive functions and CallFOVCorrectionFunc look up parameter sets, unpack
// sensor packs and pass the values to the stream's setters. On the way out, UpdateWarpResult fills
// the host's result from the grid and the stream's getters, then ends in QueueAndHandOver, which
// may replace it with an older frame's record. The result queue and the homography queue are
// pushed and popped in step, so their fronts belong to the same frame. Stage times gather in
// handle->stageTimes until ReportStageTimes prints and zeroes them.
constexpr uint64_t kHMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
constexpr uint64_t kHMatrixArrayLen = 1;
constexpr unsigned kDebugInfoSize = sizeof(RuvoAlgoDebugInfo);
constexpr int kCornerCount = 4;
constexpr float kStageReportFloor = 0.1f;  // ms; shorter stages are left out of the list
constexpr size_t kStageTextCapacity = 1024;

// Fills the host's homography buffer from a handed-over tag.
ResultCode FillHMatrixBuffer(HMatrixBetweenFrameBuffer* buffer, const HMatrixBetweenFrameTag& tag) {
    // Any nonzero flag in the tag becomes exactly 1 for the host.
    buffer->isValid = tag.valid != 0 ? 1 : 0;
    // Both raw copies are sized by the destination, so the tag's fields must be at least as large
    // as the buffer's.
    std::memcpy(&buffer->value, &tag.value, sizeof(buffer->value));
    std::memcpy(buffer->extra, tag.extra, sizeof(buffer->extra));
    // memcpy_s refuses a source larger than the destination, so a size mismatch between the two
    // matrices ends in RC_Error instead of writing past the buffer.
    const errno_t rc = memcpy_s(buffer->matrix, sizeof(buffer->matrix), tag.matrix, sizeof(tag.matrix));
    if (rc != EOK) {
        EIS_LOGE("memcpy_s error[%d]", rc);
        return RC_Error;
    }
    return RC_OK;
}

// Host sample counts are the low 32 bits, signed.
int32_t Count32(uint64_t length) { return static_cast<int32_t>(static_cast<uint32_t>(length)); }

}  // namespace

void RecordStageTime(VURAVAHandle* handle, const char* stage, float ms) {
    // The name's length once: a search by the C string measured it again at every node compared.
    const std::string_view name(stage);
    // Searching by the view relies on a map comparator that accepts a string_view; a key is built
    // only on a stage's first use.
    auto it = handle->stageTimes.find(name);
    if (it == handle->stageTimes.end()) {
        handle->stageTimes.emplace(name, ms);
    } else {
        it->second = ms;
    }
}

// With both flags at 1 the delay is 2: the first two calls only queue, and the third hands back
// the first frame's record.
int ResultDelay(const VURAVAHandle* handle) {
    return static_cast<int>(handle->startCopy.eisAlgoConfig.isWarpInSubThread) + static_cast<int>(handle->tnrFlag);
}

// corners must point to four points, in the order the stream's corner getter gave them. The other
// values are copied from info without any check.
void SetResultDebugInfo(WarpInfoDebugInfo& out, const RuvoAlgoDebugInfo& info, const Point2D* corners) {
    out.algoVersion = info.algoVersion;
    out.algoValues[0] = info.cetOis[0];
    out.algoValues[1] = info.cetOis[1];
    out.algoValues[2] = info.rotCurZ;
    out.algoValues[3] = info.rotOld[0];
    out.algoValues[4] = info.rotOld[1];
    out.algoValues[5] = info.rotOld[2];
    out.isTripodGyro = info.tripodGyroFlag != 0 ? 1 : 0;
    out.isTripodOis = info.tripodOisFlag != 0 ? 1 : 0;
    out.ispWarpOffset[0] = info.ispWarpOffset[0];
    out.ispWarpOffset[1] = info.ispWarpOffset[1];
    // The points are flattened to x, y pairs and narrowed from double to float: corner 2 lands in
    // slots 4 and 5.
    for (int i = 0; i < kCornerCount; ++i) {
        out.corners[2 * i] = static_cast<float>(corners[i].x);
        out.corners[2 * i + 1] = static_cast<float>(corners[i].y);
    }
    out.rsTime = info.rsTime;
    out.cropRatioW = info.cropRatioW;
    out.debugFlag = info.one;
    std::memcpy(out.blockFlags, info.blockWords, sizeof(out.blockFlags));
    std::memcpy(out.gridWords, info.gridWords, sizeof(out.gridWords));
}

ResultCode QueueAndHandOver(VURAVAHandle* handle, CalculateWarpInfoResult* result, const HMatrixBetweenFrameTag& tag) {
    EIS_LOGD(SWITCH_WORKFLOW, "isWarpInSubThread:%d", handle->startCopy.eisAlgoConfig.isWarpInSubThread);
    // The delay is taken afresh on each call, so it can change between frames while older records
    // are still waiting.
    const size_t delay = static_cast<size_t>(ResultDelay(handle));
    // Without a delay and with nothing queued, the record queued is the one handed back at once: it stays in
    // result (the packed record has no padding, so the round trip through the queue would copy every byte back).
    const bool atOnce = delay == 0 && handle->resultQueue.empty() && handle->hMatrixQueue.empty();
    // If the delay drops to 0 while older records wait, the new record still joins the back of the
    // queue, which keeps the results in frame order.
    if (!atOnce) {
        handle->resultQueue.push_back(*result);
        handle->hMatrixQueue.push_back(tag);
    }
    // With a delay of 1, the first call leaves one record queued, 1 > 1 fails, and result keeps
    // the current frame's data with no homography buffer filled. The second call brings the size
    // to 2 and hands over the first record. At most one record leaves per call.
    if (atOnce || handle->resultQueue.size() > delay) {
        // A copy, not a reference: the queue's front is destroyed by the pop below, before the tag
        // is used.
        HMatrixBetweenFrameTag handed = tag;
        if (!atOnce) {
            // The whole record, the host's pointer and size fields included: the buffer filled is the one the
            // host supplied with that older frame.
            std::memcpy(result, &handle->resultQueue.front(), sizeof(*result));
            handle->resultQueue.pop_front();
            handed = handle->hMatrixQueue.front();
            handle->hMatrixQueue.pop_front();
        }
        // After a handover these fields are the older record's. A null pointer, another size or a
        // length other than 1 only skips the fill; the call still succeeds.
        if (result->hMatrixBuffer != nullptr && result->hMatrixBufferSize == kHMatrixBufferSize &&
            result->hMatrixArrayLen == kHMatrixArrayLen) {
            // Leaving here skips the update of lastResult, which then keeps the value of an
            // earlier call. The due record has already left the queues.
            if (FillHMatrixBuffer(result->hMatrixBuffer, handed) != RC_OK) {
                return RC_Error;
            }
        } else {
            EIS_LOGD(SWITCH_WORKFLOW, "input size %zu vs struct size %zu, array len %zu",
                     static_cast<size_t>(result->hMatrixBufferSize), static_cast<size_t>(kHMatrixBufferSize),
                     static_cast<size_t>(result->hMatrixArrayLen));
        }
    }
    // Read after the handover, so this is the older frame's code when a queued record was copied
    // in, and this frame's code otherwise.
    handle->lastResult = static_cast<ResultCode>(result->gridCalculateResult);
    return RC_OK;
}

// The homography buffer's pointer, size and length and gridCalculateResult are not set here, yet
// QueueAndHandOver reads them, so the caller must have them in result beforehand.
ResultCode UpdateWarpResult(VURAVAHandle* handle, int64_t warpTime, const kel_warp_info& grid,
                            const WarpInfoParam& frame, CalculateWarpInfoResult* result) {
    result->index = frame.index;
    result->warpTime = warpTime;
    std::memcpy(&result->warpInfo, &grid, sizeof(result->warpInfo));

    double corners[kCornerCount * 2] = {};
    StbClock cornersClock;
    // Writes into eight doubles laid out as x, y per corner. The array starts zeroed.
    const int cornersAnswer = stb_get_warp_corners(handle->stbHandle, corners, kCornerCount);
    RecordStageTime(handle, "stb_get_warp_corners", cornersClock.StageMs());
    result->warpCornersResult = cornersAnswer;
    // Leaves before anything is queued, so a failed frame adds neither a record nor a tag and the
    // two queues stay in step. The result is then only partly filled, with the getter's code in
    // warpCornersResult.
    if (cornersAnswer != 0) {
        EIS_LOGE("stb_get_warp_corners error[%d]", cornersAnswer);
        return RC_Error;
    }
    Point2D points[kCornerCount];
    // Corner i takes elements 2i and 2i + 1, so corner 3 reads 6 and 7. The second copy in points
    // is what SetResultDebugInfo takes further down.
    for (int i = 0; i < kCornerCount; ++i) {
        result->corners[i][0] = corners[2 * i];
        result->corners[i][1] = corners[2 * i + 1];
        points[i] = Point2D{corners[2 * i], corners[2 * i + 1]};
    }
    result->roiCalculateResult = 0;
    int32_t region[4] = {};
    StbGetOutCropRegion(handle->stbHandle, region);
    std::memcpy(result->outCropRegion, region, sizeof(region));  // the record's field may be misaligned
    result->tnrWarpInfoResult = 0;

    HMatrixBetweenFrameTag tag;
    std::memset(&tag, 0, sizeof(tag));
    tag.valid = 1;

    RuvoAlgoDebugInfo debugInfo;
    // Zeroed first, so a field the getter leaves alone reads as 0 in the host's debug record
    // instead of as stack contents.
    std::memset(&debugInfo, 0, sizeof(debugInfo));
    StbClock debugClock;
    stb_get_debug_info(handle->stbHandle, &debugInfo, kDebugInfoSize);
    RecordStageTime(handle, "stb_get_debug_info", debugClock.StageMs());
    result->debugInfoResult = 0;
    SetResultDebugInfo(result->debugInfo, debugInfo, points);

    // Must come last: the call copies result into the queue and may then overwrite it, so a field
    // set afterwards would miss its own frame's record.
    return QueueAndHandOver(handle, result, tag);
}

void ReportStageTimes(VURAVAHandle* handle) {
    const bool detail = g_switch[SWITCH_DETAIL_TIME] != 0;
    const bool general = g_switch[SWITCH_GENERAL] != 0;
    // The text is only printed under the general switch; without it the values are just cleared.
    char text[kStageTextCapacity] = "calculateWarpInfoDetailTimes:";
    // Entries are appended right after the opening label.
    size_t used = std::strlen(text);
    for (auto& stage : handle->stageTimes) {
        if (general) {
            if (detail) {
                EIS_LOGD(SWITCH_GENERAL, "[ALGOTIME] %36s cost: %8.2f ms", stage.first.c_str(), stage.second);
            } else if (stage.second > kStageReportFloor && used < sizeof(text)) {
                // The size passed is the room left from used on, so the text stays terminated even
                // when an entry is cut short.
                const int n = std::snprintf(text + used, sizeof(text) - used, "%s:%f,", stage.first.c_str(),
                                            static_cast<double>(stage.second));
                // snprintf answers the length it wanted to write, not what fitted, and a negative
                // value on an error, which leaves used as it was.
                used = n > 0 ? used + static_cast<size_t>(n) : used;
                // With 1000 characters used and an entry of 40, the sum 1040 is pulled back to
                // 1023, the place of the terminator. Later entries then have one byte of room and
                // add nothing.
                used = used < sizeof(text) ? used : sizeof(text) - 1;
            }
        }
        // Zeroed rather than erased: a stage that does not run in the next frame falls below the
        // floor and drops out of the list, though the detail switch still prints it at 0.00 ms.
        stage.second = 0.0f;
    }
    // Under the detail switch nothing was appended, so this line carries the label alone.
    EIS_LOGD(SWITCH_GENERAL, "%s", text);
}

// Finds the camera's module by camKey, looks up the matching parameter set and passes it to the
// stream. cameraPosition serves only the log line; the position given to the stream is the
// module's own.
ResultCode ReceiveOISSensorParams(VURAVAHandle* handle, uint32_t camKey, int frameIndex, int sensorMode,
                                  int cameraPosition, int cameraIndex, int /*sensorModeAgain*/, int resolution,
                                  int isSuperMarco) {
    auto entry = handle->oisSensorParams.find(camKey);
    if (entry == handle->oisSensorParams.end()) {
        EIS_LOGD(SWITCH_GENERAL, "error! cameraPos[%d] sensorId[%d] camKey[%d] not find oisSensors", cameraPosition,
                 cameraIndex, camKey);
        return RC_Error;
    }
    const OISSensorParam& module = entry->second;
    // Comes before the parameter lookup, so the stream gets the module's identity and the frame
    // index even when that lookup fails.
    saveOisConfig(handle->stbHandle, module.config.cameraPosition, module.config.cameraIndex, module.config.driveric,
                  module.config.sensorMode, frameIndex);
    Config::OISSensorParams& set = handle->frameOisParams;
    // The lookup's and the setter's times from one clock: the setter's starts at the lookup's end.
    StbClock clock;
    // The frame's super-macro flag stands in the actuator-type attribute.
    const ResultCode ret =
        handle->pqConfig.UpdateOISSensorParams(cameraIndex, module.config.driveric, handle->gyroSensorConfig.gyroType,
                                               isSuperMarco, sensorMode, resolution, set);
    // Recorded before the code is checked, so a failed lookup still shows up among the stage
    // times.
    RecordStageTime(handle, "UpdateOISSensorParams", clock.LapMs());
    if (ret != RC_OK) {
        EIS_LOGD(SWITCH_GENERAL, "error! UpdateOISSensorParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    StbSetOisXmlPara(handle->stbHandle, set.oisAxisAngle.second, static_cast<unsigned>(module.config.driveric),
                     set.offsetTime.second, set.translationGainX.second, set.translationGainY.second,
                     set.ORC_ratio.second);
    RecordStageTime(handle, "StbSetOisXmlPara", clock.StageMs());
    // The gains, angle and offset printed here are the module's own, not the looked-up values just
    // passed to the stream, so the two can differ.
    EIS_LOGD(SWITCH_GENERAL,
             "OISSensorParam: camKey[%d] cameraid[%d] sensorId[%d] gyroType[%d]actuatorType[%d] camSensorMode[%d] "
             "translationGainX[%f] translationGainY[%f]oisAxisAngle[%f] offsetTime[%f] driveric[%d]",
             camKey, module.config.cameraPosition, module.config.cameraIndex, handle->gyroSensorConfig.gyroType,
             module.config.actuatorType, sensorMode, module.translationGainX, module.translationGainY,
             module.oisAxisAngle, module.offsetTime, module.config.driveric);
    return RC_OK;
}

ResultCode CallFOVCorrectionFunc(VURAVAHandle* handle, const CameraSensorParam& camera, bool needed,
                                 const WarpInfoParam& frame) {
    // Leaves the stream as it is: this function only turns the zoom correction on and never off.
    if (!needed) {
        return RC_OK;
    }
    StbClock switchClock;
    stb_set_zoom_correction_switch(handle->stbHandle, true);
    RecordStageTime(handle, "stb_set_zoom_correction_switch", switchClock.StageMs());
    EIS_LOGD(SWITCH_WORKFLOW, "StbUpdateAfParams: minLensPos[%f] maxLensPos[%f] minLensPosCode[%f]maxLensPosCode[%f]",
             camera.minLensPos, camera.maxLensPos, camera.minLensPosCode, camera.maxLensPosCode);
    StbClock afClock;
    const int af = StbUpdateAfParams(handle->stbHandle, camera.minLensPos, camera.maxLensPos, camera.minLensPosCode,
                                     camera.maxLensPosCode);
    RecordStageTime(handle, "StbUpdateAfParams", afClock.StageMs());
    // The zoom correction is already on by now; only the frame's focus codes and times are held
    // back.
    if (af != 0) {
        EIS_LOGE("StbUpdateAfParams error[%d]", af);
        return RC_Error;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "stb_set_auto_focus_info: afStartCode[%d] afEndCode[%d] afStartTime[%d] afCostTime[%d]",
             frame.afStartCode, frame.afEndCode, frame.afStartTime, frame.afCostTime);
    StbClock infoClock;
    stb_set_auto_focus_info(handle->stbHandle, frame.afStartCode, frame.afEndCode, frame.afStartTime, frame.afCostTime);
    RecordStageTime(handle, "stb_set_auto_focus_info", infoClock.StageMs());
    return RC_OK;
}

// Hands each sample of a valid pack to stb_sensor_update as `kind`: only when the pack is flagged valid, its count
// (the low 32 bits, signed) is at least 1 and its samples exist. toValues fills the sample's values and answers
// their number.
template <typename Sample, typename ToValues>
void FeedSensorPack(_stb_header_t* stb, uint8_t isValid, uint64_t length, const Sample* samples, int kind,
                    ToValues toValues) {
    const int32_t count = Count32(length);
    if (isValid == 0 || count < 1 || samples == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        // Room for the longest sample, the four-value rotation vector. For three-axis samples v[3]
        // stays unset, so n has to go along as the number of filled values. A toValues that writes
        // more than four would overrun the array.
        double v[4];
        const int n = toValues(samples[i], v);
        stb_sensor_update(stb, v, n, samples[i].timeStamp, kind);
    }
}

// Each pack is judged by its own flag, so an invalid one does not hold back the rest. The gyro
// samples go in as a block with the frame's time, while the packs sent through FeedSensorPack go
// in sample by sample with their own time stamps.
void ReceiveSensorDataPack(const VURAVAHandle* handle, const GyroDataPack& gyro, const AccDataPack& acc,
                           const OrienDataPack& orientation, const MagneticDataPack& magnetic,
                           const RotationVectorDataPack& rotation, const LaserDataPack& laser, int64_t frameTimeNs) {
    _stb_header_t* stb = handle->stbHandle;
    EIS_LOGD(SWITCH_GENERAL,
             "gyroDataPack.isValid:%d,accDataPack(%d),orienDataPack(%d),magneticDataPack(%d),rotVecPack(%d)",
             gyro.isValid, acc.isValid, orientation.isValid, magnetic.isValid, rotation.isValid);
    // Only the samples a valid pack holds are handed on.
    StbUpdateGyroData(stb, gyro.gyroData, UsableGyroSampleCount(gyro), frameTimeNs);
    // Samples reach stb_sensor_update as bare doubles, so the kind number is what tells them
    // apart: 1 for acceleration, 3 for orientation, 4 for magnetic and 5 for rotation vector. Each
    // must stay matched to its pack.
    FeedSensorPack(stb, acc.isValid, acc.dataArrayLen, acc.accData, 1, [](const AccData& a, double* v) {
        v[0] = a.x;
        v[1] = a.y;
        v[2] = a.z;
        return 3;
    });
    EIS_LOGD(SWITCH_WORKFLOW, "orientation data valid flag %d", orientation.isValid);
    FeedSensorPack(stb, orientation.isValid, orientation.dataArrayLen, orientation.orienData, 3,
                   [](const OrienData& o, double* v) {
                       v[0] = o.x;
                       v[1] = o.y;
                       v[2] = o.z;
                       return 3;
                   });
    EIS_LOGD(SWITCH_WORKFLOW, "magnetic data valid flag %d", magnetic.isValid);
    FeedSensorPack(stb, magnetic.isValid, magnetic.dataArrayLen, magnetic.magneticData, 4,
                   [](const MagneticData& m, double* v) {
                       v[0] = m.x;
                       v[1] = m.y;
                       v[2] = m.z;
                       return 3;
                   });
    EIS_LOGD(SWITCH_WORKFLOW, "rotation vector data valid flag, %d", rotation.isValid);
    FeedSensorPack(stb, rotation.isValid, rotation.dataArrayLen, rotation.rotationVectorData, 5,
                   [](const RotationVectorData& r, double* v) {
                       for (int i = 0; i < 4; ++i) v[i] = r.values[i];
                       return 4;
                   });
    // The laser pack holds one distance, with no array or count to check.
    if (laser.isValid != 0) {
        EIS_LOGD(SWITCH_WORKFLOW, "stb_isoChanged: laserRangeMillimeter[%d]", laser.laserRangeMillimeter);
        stb_laserAFChanged(stb, laser.laserRangeMillimeter);
    }
}

// Looks up the EIS set for this frame's camera and mode, then sends it with the frame's own values
// in one calibration call. If the lookup fails, no calibration is sent for this frame.
ResultCode ReceiveEisParams(VURAVAHandle* handle, const WarpInfoParam& frame, const EisFrameInfo& info,
                            const CameraSensorParam& camera, int resolution) {
    _stb_header_t* stb = handle->stbHandle;
    Config::EISParams& eis = handle->frameEisParams;
    // The lookup's and the calibration setter's times from one clock: the setter's starts at the lookup's end.
    StbClock clock;
    // The frame's super-macro flag stands in the fps attribute.
    const ResultCode ret = handle->pqConfig.UpdateEISParams(
        frame.cameraPosition, frame.cameraIndex, handle->gyroSensorConfig.gyroType, frame.camSensorMode, resolution,
        frame.isSuperMarco, handle->cameraScene, camera.config.lensType, eis);
    RecordStageTime(handle, "UpdateEISParams", clock.LapMs());
    if (ret != RC_OK) {
        EIS_LOGE("UpdateEISParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    // The configured time wins only when the usage value is exactly 1. With 10.5 configured and
    // 12.0 from the frame, usage 1 gives 10.5 and usage 0 gives 12.0.
    const float rsTime =
        eis.rollingShutterTimeUsage.second == 1 ? eis.rollingShutterTime.second : frame.rollingShutterTime;
    EIS_LOGD(SWITCH_GENERAL, "warpInfoParam.rollingShutterTime[%f],eisParams.rollingShutterTime.second[%f]",
             frame.rollingShutterTime, eis.rollingShutterTime.second);
    // The zoom ratio comes from info, whereas the camera identity, rate, ISO and exposure come
    // from the host's frame record.
    StbSetCalibrateInfo(stb, frame.cameraPosition, frame.cameraIndex, nullptr, frame.frameRate, frame.isDynamicFps,
                        frame.isoValue, SaturatingTruncInt32(frame.exposureTime), info.zoomRatio, rsTime,
                        eis.gyroOffsetTime.second, eis.focalLength.second);
    RecordStageTime(handle, "StbSetCalibrateInfo", clock.StageMs());
    return RC_OK;
}
