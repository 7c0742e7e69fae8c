// Tail of the per-frame entry: the frame's result record, the result and homography queues, stage times.
#include "core/WarpInfoAdapter.h"

#include <cstdio>
#include <cstring>

#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr uint64_t kHMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
constexpr uint64_t kHMatrixArrayLen = 1;
constexpr unsigned kDebugInfoSize = sizeof(RuvoAlgoDebugInfo);
constexpr int kCornerCount = 4;
constexpr float kStageReportFloor = 0.1f;  // ms; shorter stages are left out of the list
constexpr size_t kStageTextCapacity = 1024;

// Fills the host's homography buffer from a handed-over tag.
ResultCode FillHMatrixBuffer(HMatrixBetweenFrameBuffer* buffer, const HMatrixBetweenFrameTag& tag) {
    buffer->isValid = tag.valid != 0 ? 1 : 0;
    std::memcpy(&buffer->value, &tag.value, sizeof(buffer->value));
    std::memcpy(buffer->extra, tag.extra, sizeof(buffer->extra));
    const errno_t rc = memcpy_s(buffer->matrix, sizeof(buffer->matrix), tag.matrix, sizeof(tag.matrix));
    if (rc != EOK) {
        EIS_LOGE("memcpy_s error[%d]", rc);
        return RC_Error;
    }
    return RC_OK;
}

}  // namespace

void RecordStageTime(VURAVAHandle* handle, const char* stage, float ms) {
    auto it = handle->stageTimes.find(stage);
    if (it == handle->stageTimes.end()) {
        handle->stageTimes.emplace(stage, ms);
    } else {
        it->second = ms;
    }
}

int ResultDelay(const VURAVAHandle* handle) {
    return static_cast<int>(handle->startCopy.eisAlgoConfig.isWarpInSubThread) + static_cast<int>(handle->tnrFlag);
}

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
    handle->resultQueue.push_back(*result);
    handle->hMatrixQueue.push_back(tag);
    EIS_LOGD(SWITCH_WORKFLOW, "isWarpInSubThread:%d", handle->startCopy.eisAlgoConfig.isWarpInSubThread);
    const size_t delay = static_cast<size_t>(ResultDelay(handle));
    if (handle->resultQueue.size() > delay) {
        // The whole record, the host's pointer and size fields included: the buffer filled is the one the host
        // supplied with that older frame.
        std::memcpy(result, &handle->resultQueue.front(), sizeof(*result));
        handle->resultQueue.pop_front();
        const HMatrixBetweenFrameTag handed = handle->hMatrixQueue.front();
        handle->hMatrixQueue.pop_front();
        if (result->hMatrixBuffer != nullptr && result->hMatrixBufferSize == kHMatrixBufferSize &&
            result->hMatrixArrayLen == kHMatrixArrayLen) {
            if (FillHMatrixBuffer(result->hMatrixBuffer, handed) != RC_OK) {
                return RC_Error;
            }
        } else {
            EIS_LOGD(SWITCH_WORKFLOW, "input size %zu vs struct size %zu, array len %zu",
                     static_cast<size_t>(result->hMatrixBufferSize), static_cast<size_t>(kHMatrixBufferSize),
                     static_cast<size_t>(result->hMatrixArrayLen));
        }
    }
    handle->lastResult = static_cast<ResultCode>(result->gridCalculateResult);
    return RC_OK;
}

ResultCode UpdateWarpResult(VURAVAHandle* handle, int64_t warpTime, const kel_warp_info& grid,
                            const WarpInfoParam& frame, CalculateWarpInfoResult* result) {
    result->index = frame.index;
    result->warpTime = warpTime;
    std::memcpy(&result->warpInfo, &grid, sizeof(result->warpInfo));

    double corners[kCornerCount * 2] = {};
    StageClock cornersClock;
    const int cornersAnswer = stb_get_warp_corners(handle->stbHandle, corners, kCornerCount);
    RecordStageTime(handle, "stb_get_warp_corners", cornersClock.ElapsedMs());
    result->warpCornersResult = cornersAnswer;
    if (cornersAnswer != 0) {
        EIS_LOGE("stb_get_warp_corners error[%d]", cornersAnswer);
        return RC_Error;
    }
    Point2D points[kCornerCount];
    for (int i = 0; i < kCornerCount; ++i) {
        result->corners[i][0] = corners[2 * i];
        result->corners[i][1] = corners[2 * i + 1];
        points[i] = Point2D{corners[2 * i], corners[2 * i + 1]};
    }
    result->roiCalculateResult = 0;
    StbGetOutCropRegion(handle->stbHandle, result->outCropRegion);
    result->tnrWarpInfoResult = 0;

    HMatrixBetweenFrameTag tag;
    std::memset(&tag, 0, sizeof(tag));
    tag.valid = 1;

    RuvoAlgoDebugInfo debugInfo;
    std::memset(&debugInfo, 0, sizeof(debugInfo));
    StageClock debugClock;
    stb_get_debug_info(handle->stbHandle, &debugInfo, kDebugInfoSize);
    RecordStageTime(handle, "stb_get_debug_info", debugClock.ElapsedMs());
    result->debugInfoResult = 0;
    SetResultDebugInfo(result->debugInfo, debugInfo, points);

    return QueueAndHandOver(handle, result, tag);
}

void ReportStageTimes(VURAVAHandle* handle) {
    const bool detail = g_switch[SWITCH_DETAIL_TIME] != 0;
    const bool general = g_switch[SWITCH_GENERAL] != 0;
    // The text is only printed under the general switch; without it the values are just cleared.
    char text[kStageTextCapacity] = "calculateWarpInfoDetailTimes:";
    size_t used = std::strlen(text);
    for (auto& stage : handle->stageTimes) {
        if (general) {
            if (detail) {
                EIS_LOGD(SWITCH_GENERAL, "[ALGOTIME] %36s cost: %8.2f ms", stage.first.c_str(), stage.second);
            } else if (stage.second > kStageReportFloor && used < sizeof(text)) {
                const int n = std::snprintf(text + used, sizeof(text) - used, "%s:%f,", stage.first.c_str(),
                                            static_cast<double>(stage.second));
                used = n > 0 ? used + static_cast<size_t>(n) : used;
                used = used < sizeof(text) ? used : sizeof(text) - 1;
            }
        }
        stage.second = 0.0f;
    }
    EIS_LOGD(SWITCH_GENERAL, "%s", text);
}
