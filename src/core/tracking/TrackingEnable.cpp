// The tracking enable test.
#include "core/tracking/TrackingEnable.h"

#include <cstdint>

#include "common/mthread.h"
#include "core/tracking/TrackingParam.h"
#include "logging/EisLog.h"
#include "ruvov3.h"

namespace {

// Decides whether tracking may run by passing through a chain of gates, each of which logs its
// reason and ends the test. The stream's own flags come first, then the tracker's state, then zoom
// and sensor, and last the host record that ProceedDataForTracking stores. The tracker gates may
// block, since they wait for a worker job before reading what that job writes. The sensor gate
// compares against an id looked up by product.
constexpr int32_t kTeleProductFirst = 19;
constexpr int32_t kTeleSensorByProduct[] = {16, 8, 8, 16, 16};  // productId 19 .. 23
constexpr int32_t kTeleSensorDefault = 8;

int32_t TeleSensorId(int32_t productId) {
    // The subtraction is done in 64 bits because a very small productId minus 19 would overflow 32
    // bits. Product 20 gives index 1 and sensor 8; product 24 gives index 5, past the table, and
    // takes the default.
    const int64_t i = static_cast<int64_t>(productId) - kTeleProductFirst;
    constexpr int64_t n = sizeof(kTeleSensorByProduct) / sizeof(kTeleSensorByProduct[0]);
    return i >= 0 && i < n ? kTeleSensorByProduct[i] : kTeleSensorDefault;
}

}  // namespace

// Success is 0 here, so a caller must compare with the constants and not use the result as a
// boolean.
int isTrackingEnable(_stb_header_t* stb) {
    const TrackingParam* tp = stb->trackingParam;
    if (tp == nullptr) {
        EIS_LOGE("Tracking NOT Enabled: stb->trackingParam is nullptr");
        return kTrackingNotEnabled;
    }
    if (stb->trackingEnable == 0) {
        EIS_LOGD(SWITCH_GENERAL, "Tracking NOT Enabled: trackingEnable from XML:%d", tp->trackingEnable);
        return kTrackingNotEnabled;
    }
    // With this flag at 0 the tracker gates and the wait are skipped, and only the remaining gates
    // decide.
    if (stb->trackerCheckEnable != 0) {
        if (tp->loadSmartTrackSoHanle == nullptr) {
            EIS_LOGE("Tracking NOT Enabled: stb->trackingParam->loadSmartTrackSoHanle is nullptr");
            return kTrackingNotEnabled;
        }
        // The tracker handle and the creation flag are worker 2's until its job has ended.
        (void)MThread_Clean(static_cast<MThreadPool*>(tp->subThreadPool), SUB_THREAD_TRACKER_CREATE);
        // This handle and the creation flag below may be read only after the wait above; moved
        // before it, they could be read while the job is still writing them.
        if (tp->objectDetectHanle == nullptr) {
            EIS_LOGE("Tracking NOT Enabled: stb->trackingParam->objectDetectHanle is nullptr");
            return kTrackingNotEnabled;
        }
        if (stb->trackingCreateParam.isCreateSuccess == 0) {
            EIS_LOGE("Tracking NOT Enabled: stb->trackingCreateParam.isCreateSuccess:%d",
                     int{stb->trackingCreateParam.isCreateSuccess});
            return kTrackingNotEnabled;
        }
        if (tp->odInfoLoadSuccess != 1) {
            EIS_LOGE("Tracking NOT Enabled: stb->trackingParam->odInfoLoadSuccess = %d", int{tp->odInfoLoadSuccess});
            return kTrackingNotEnabled;
        }
    }
    const int32_t teleTag = TeleSensorId(stb->productID);
    // A zoom equal to the threshold passes; only a smaller one is refused. The sensor must match
    // exactly.
    if (stb->zoomRatioCur < tp->startZoomRatio || stb->sensorId != teleTag) {
        EIS_LOGD(SWITCH_GENERAL, "Tracking NOT Enabled: zoomRatio:%f, threshold(%f), stb->sensorId:%d, teleTag: (%d)",
                 static_cast<double>(stb->zoomRatioCur), static_cast<double>(tp->startZoomRatio), stb->sensorId,
                 teleTag);
        return kTrackingNotEnabled;
    }
    // This is the host's own record, reached through a stored pointer, so it must still be alive
    // whenever this test runs.
    const auto* host = static_cast<const ObjectDetectionProcessPara*>(tp->smartTrackingProcessPara);
    if (host == nullptr) {
        EIS_LOGE("Tracking NOT Enabled: stb->trackingParam->smartTrackingProcessPara is nullptr.");
        return kTrackingNotEnabled;
    }
    if (host->inputParam == nullptr) {
        EIS_LOGE("Tracking NOT Enabled: stb->trackingParam->->inputParam is nullptr.");
        return kTrackingNotEnabled;
    }
    if (host->inputParam->pushPullMode == 0) {
        EIS_LOGD(SWITCH_GENERAL, "Tracking NOT Enabled: pushPullMode:%d != 1", host->inputParam->pushPullMode);
        return kTrackingNotEnabled;
    }
    EIS_LOGD(SWITCH_GENERAL, "Tracking Enabled: zoomRatio:%f, stb->sensorId:%d, == %d",
             static_cast<double>(stb->zoomRatioCur), stb->sensorId, teleTag);
    return kTrackingEnabled;
}
