// Display-facing tripod and mode value of the newest frame.
#include "core/tracking/TripodEisMode.h"

#include "core/STBHeader.h"
#include "logging/EisLog.h"

namespace {
constexpr int32_t kTeleSensorId = 8;
}

// Later rules override earlier ones: moon stage and show delay choose the word, power mode
// replaces it, and low zoom or disabled EIS finally forces none. The countdown is kept in stb
// between calls.
void ReturnTripodEisModeForUXMoon(_stb_header_t* stb, int32_t* tripodEisMode) {
    const StbFrameInfo* cur = StbFrameBack(stb, 0);
    const StbFrameInfo* prev = StbFrameBack(stb, 1);
    if (cur->moonStage != kMoonStageOut && stb->sensorId == kTeleSensorId && cur->eis2dEnable != 0) {
        if (cur->moonStage == kMoonStageStatic) {
            stb->showDelayTime = 0;
            *tripodEisMode = TRIPOD_EIS_MODE_TRIPOD;
        }
    } else {
        // On the first delivered frame the record before it belongs to no delivered frame.
        if (stb->k > stb->img_num && prev->moonStage == kMoonStageStatic) {
            // Armed only when static is the stage directly before this frame; passing through
            // another telephoto stage first leaves the delay at 0.
            stb->showDelayTime = cur->isMoonScene != 0 ? kTripodShowDelayMoon : 0;
        }
        // Armed at 15, the counter drops to 14 in the same call; unless re-armed, calls 1 to 15
        // give tripod and the 16th none.
        if (stb->showDelayTime >= 1) {
            *tripodEisMode = TRIPOD_EIS_MODE_TRIPOD;
            stb->showDelayTime -= 1;
        } else {
            *tripodEisMode = TRIPOD_EIS_MODE_NONE;
        }
    }
    if (stb->moonParam.isPowerMode != 0) {
        *tripodEisMode = stb->moonParam.isPowerLeaking != 0 ? TRIPOD_EIS_MODE_LEAKING : TRIPOD_EIS_MODE_POWER;
    }
    // The countdown has already advanced here, so calls overridden to none still use up the delay.
    if (stb->zoomRatioCurVis < stb->enable2dZoomRatio) {
        *tripodEisMode = TRIPOD_EIS_MODE_NONE;
    }
    if (stb->eisDisable != 0) {
        *tripodEisMode = TRIPOD_EIS_MODE_NONE;
    }
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,zoomRatio:%f,sensorId:%d,isSuperMarco:%d,showDelayTime:%d,tripodEisMode:%d,touchmode:%d,"
             "isPowerMode:%d,isPowerLeaking:%d",
             stb->k, stb->zoomRatioCurVis, stb->sensorId, cur->isSuperMarco, stb->showDelayTime, *tripodEisMode,
             cur->tripodTouchMode, stb->moonParam.isPowerMode, stb->moonParam.isPowerLeaking);
}
