// Host entries of subject tracking.
#include "core/tracking/TrackingHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/STBHeader.h"
#include "core/debug/TrackingDump.h"
#include "core/eis/EisFinalGrid.h"
#include "core/eis/EisUtils.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingCandidates.h"
#include "core/tracking/TrackingParam.h"
#include "logging/EisLog.h"

namespace {

// Passes touch and orientation input from the host into the stream's records and hands crop window
// and subject box back. The check entries normalise the host's input in place, the proceed entries
// turn it into touch flags, and the return entries read the frame img_num back and fill the host's
// output. The return type given out is also kept in the stream's tracking state, where the next
// proceed call uses it to judge a touch. The moon variants follow the same path with a fixed box
// and leave the touch-select status alone.
constexpr int32_t kRawSensorWidth = 4608;  // full sensor size the crop log relates to
constexpr int32_t kRawSensorHeight = 3456;
constexpr int32_t kUxStatusTouchSelect = 3;  // a touch selects a subject
constexpr int32_t kUxStatusTouchExit = 0;
constexpr float kMoonStaticShift = 2.0f;  // raw shift below which the moon scene reads static (log only)
// These two values are used both for the logged static reading and for comparison with the
// trackingStage of the delivered frame.
constexpr int32_t kMoonStageOutValue = 5;
constexpr int32_t kMoonStageStaticValue = 6;
// The moon box is a constant 2 by 2 square at the origin, not a measured subject.
constexpr int32_t kMoonBoxSide = 2;

bool IsQuarterTurn(int32_t rotation) { return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270; }

// value held to [0, limit]; NaN gives 0.
float ClampCrop(float value, int32_t limit) {
    const float hi = static_cast<float>(std::max(limit, 0));
    // The negated comparison also catches NaN. The caller converts the result to uint32_t, which
    // is undefined for NaN and for values of -1 or below.
    if (!(value > 0.0f)) return 0.0f;
    return value > hi ? hi : value;
}

// Raising a negative limit to 0 keeps the bounds ordered, since std::clamp is undefined when the
// upper bound is below the lower one.
int32_t ClampInt(int32_t value, int32_t limit) { return std::clamp(value, 0, std::max(limit, 0)); }

// The process record of an envelope with its input (and output when asked), or null after the check entry's
// message for the first missing one.
ObjectDetectionProcessPara* UsableProcess(const ObjectDetectionInfoTag& info, bool needOutput, const char* func) {
    // The output record is demanded only when needOutput is set, so an entry that just takes input
    // still works without one. func carries the name of the calling entry into the log.
    ObjectDetectionProcessPara* process = info.objectDetectionProcessPara;
    if (process == nullptr) {
        EIS_LOGE_IN(func, "objDetectionInfo.objectDetectionProcessPara is nullptr.");
        return nullptr;
    }
    if (process->inputParam == nullptr) {
        EIS_LOGE_IN(func, "objDetectionInfo.objectDetectionProcessPara->inputParam is nullptr.");
        return nullptr;
    }
    if (needOutput && process->outputParam == nullptr) {
        EIS_LOGE_IN(func, "objDetectionInfo.objectDetectionProcessPara->outputParam is nullptr.");
        return nullptr;
    }
    return process;
}

// Stream and tracking state present, and the host's records admitted.
bool ProceedAdmitted(_stb_header_t* stb, const char* func) {
    if (stb == nullptr) {
        EIS_LOGE_IN(func, "stb is nullptr.");
        return false;
    }
    if (stb->trackingParam == nullptr) {
        EIS_LOGE_IN(func, "stb->trackingParam is nullptr, early returned.");
        return false;
    }
    if (stb->trackingParam->odInfoLoadSuccess != 1) {
        EIS_LOGE_IN(func, "odInfoLoadSuccess is false, early returned.");
        return false;
    }
    return true;
}

// Touch request of the host input: a touch at (0, 0) is an exit, any other touch selects.
void TouchDecision(const ObjectDetectionInputParam& in, int32_t* touchIn, int32_t* touchExit) {
    *touchIn = 0;
    *touchExit = 0;
    // Without a touch both flags stay 0, and this function never sets both. The check entries
    // clamp negative coordinates to 0 beforehand, so a touch at (-5, -3) arrives as (0, 0) and
    // counts as an exit.
    if (in.isTouch == 0) return;
    if (in.touchPoint.x != 0 || in.touchPoint.y != 0) {
        *touchIn = 1;
    } else {
        *touchExit = 1;
    }
}

// Top-left corner of a box from its reference point, by rotation (the inverse of the detection's rule).
void CornerFromReference(int32_t rotation, double cx, double cy, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    // fx and fy say how far into the box, as a fraction of its size, the reference point lies. For
    // a reference of (1000, 800) and a box of 100 by 200, rotation 0 gives the corner (950, 720),
    // since 0.4 * 200 is 80, and rotation 90 gives (960, 700). The factors must stay in step with
    // the rule that produced the reference point, or the drawn box shifts by a tenth of its size.
    double fx = 0.5;
    double fy = 0.5;
    switch (rotation) {
        case 0:
            fy = 0.4;
            break;
        case 90:
            fx = 0.4;
            break;
        case 180:
            fy = 0.6;
            break;
        case 270:
            fx = 0.6;
            break;
        // Any other rotation takes the reference point as the middle of the box.
        default:
            break;
    }
    *x = SaturatingTruncInt32(cx - fx * w);
    *y = SaturatingTruncInt32(cy - fy * h);
}

}  // namespace

int CheckObjectDetectionInfoValid(_stb_header_t* stb, ObjectDetectionInfoTag& info) {
    (void)stb;
    // The size is tested before any pointer of the envelope is followed, so an envelope with
    // another layout is turned away first.
    if (info.size != kObjectDetectionInfoSize) {
        EIS_LOGE("ObjectDetectionInfo size(%d) error != %lu.", info.size,
                 static_cast<unsigned long>(sizeof(ObjectDetectionInfoTag)));
        return 0;
    }
    ObjectDetectionProcessPara* process = UsableProcess(info, true, __func__);
    if (process == nullptr) return 0;
    ObjectDetectionInputParam* in = process->inputParam;
    EIS_LOGD(SWITCH_GENERAL, "pushPullMode origin:%d", in->pushPullMode);
    int32_t pushPullMode = in->pushPullMode;
    // The unsigned cast covers negative values in the same comparison: -1 becomes 4294967295 and
    // is reset to 0 like 2 or more.
    if (static_cast<uint32_t>(pushPullMode) >= 2u) {
        pushPullMode = 0;
        EIS_LOGD(SWITCH_GENERAL, "ori pushpullmode is not 0/1, reset to 0.");
    }
    int32_t rotation = in->rotation;
    if (!IsQuarterTurn(rotation)) {
        rotation = 90;
        EIS_LOGD(SWITCH_GENERAL, "ori rotation is not 0/90/180/270, reset to 90.");
    }
    // The corrected values go back into the host's own record, which the later entries read
    // through the same pointer. A refused envelope is left unchanged.
    in->pushPullMode = pushPullMode;
    in->rotation = rotation;
    in->touchPoint.x = std::clamp(in->touchPoint.x, 0, kTouchScaleMax);
    in->touchPoint.y = std::clamp(in->touchPoint.y, 0, kTouchScaleMax);
    return 1;
}

int CheckObjectDetectionInfoValidMoon(_stb_header_t* stb, TrackingInputPara* inTrackInfo) {
    if (inTrackInfo == nullptr) {
        EIS_LOGE("inTrackInfo is nullptr.");
        return 0;
    }
    if (inTrackInfo->inputParam == nullptr) {
        EIS_LOGE("inTrackInfo->inputParam is nullptr.");
        return 0;
    }
    if (stb == nullptr) {
        EIS_LOGE("stb is nullptr.");
        return 0;
    }
    ObjectDetectionInputParam* in = inTrackInfo->inputParam;
    EIS_LOGD(SWITCH_GENERAL, "pushPullMode origin:%d,isTouch:%d,point(%d,%d),rotation origin:%d", in->pushPullMode,
             in->isTouch, in->touchPoint.x, in->touchPoint.y, in->rotation);
    int32_t pushPullMode = in->pushPullMode;
    if (static_cast<uint32_t>(pushPullMode) >= 2u) {
        pushPullMode = 0;
        EIS_LOGE("ori pushpullmode is not 0/1, reset to 0.");
    }
    int32_t rotation = in->rotation;
    if (!IsQuarterTurn(rotation)) {
        rotation = 90;
        EIS_LOGE("ori rotation is not 0/90/180/270, reset to 90.");
    }
    // The touch limits come from the newest frame, so its source size must be filled in before
    // this check runs.
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    in->pushPullMode = pushPullMode;
    in->rotation = rotation;
    in->touchPoint.x = ClampInt(in->touchPoint.x, newest->srcWidth);
    in->touchPoint.y = ClampInt(in->touchPoint.y, newest->srcHeight);
    return 1;
}

// info is a copy, but the records it points to are still the host's. Two frame records are
// involved: the touch is written to the newest one, while the tracked flag comes from the frame
// passed in.
void ProceedDataForTracking(_stb_header_t* stb, ObjectDetectionInfoTag info, StbFrameInfo* frame) {
    if (!ProceedAdmitted(stb, __func__)) return;
    ObjectDetectionProcessPara* process = UsableProcess(info, false, __func__);
    if (process == nullptr) return;
    if (frame == nullptr) {
        EIS_LOGE("frame is nullptr.");
        return;
    }
    TrackingParam* tp = stb->trackingParam;
    // The pointer is kept beyond this call and must be stored before isTrackingEnable is called
    // below, which reads the push-pull mode through it.
    tp->smartTrackingProcessPara = process;
    const ObjectDetectionInputParam& in = *process->inputParam;
    TrackingBodyInfoStuct& newest = StbFrameBack(stb, 0)->bboxInfo;
    newest.isTouch = in.isTouch;
    newest.pointX = in.touchPoint.x;
    newest.pointY = in.touchPoint.y;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, origin, isTouch:%d, point:(%d,%d)", stb->k, in.isTouch, in.touchPoint.x,
             in.touchPoint.y);
    int32_t touchIn = 0;
    int32_t touchExit = 0;
    TouchDecision(in, &touchIn, &touchExit);
    const int32_t isTracked = frame->bboxInfo.hero.isTracked;
    EIS_LOGD(SWITCH_GENERAL, "lastReturnUXType:%d,isTracked:%d", tp->lastReturnUXType, isTracked);
    // A touch while nothing is shown selects nothing unless the frame is tracked.
    if (tp->lastReturnUXType == TRACKING_RETURN_NONE_IDLE && isTracked != 1) {
        // Only the select request is dropped; an exit touch still goes through when nothing is
        // shown.
        touchIn = 0;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, isTouchIn is turned to false.lastReturnUXType:%d,isTracked:%d", stb->k,
                 tp->lastReturnUXType, isTracked);
    }
    // The enable test runs only while a touch selection is active, which spares other frames its
    // possible wait for the worker.
    if (tp->lastUxStatus == kUxStatusTouchSelect && isTrackingEnable(stb) == 1) {
        // This can leave both flags set. The exit then wins, because the select rule further down
        // requires a last status of 0 and here it is 3.
        touchExit = 1;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, isTouchExit is turned to true.", stb->k);
    }
    tp->isTouchIn = touchIn;
    tp->isTouchExit = touchExit;
    // The stage comes from the frame img_num back. A 0 there ends a touch selection even without
    // an exit touch.
    const int32_t lastKnownStage = StbFrameBack(stb, stb->img_num)->trackingStageNext;
    if (lastKnownStage == 0) tp->uxStatus = kUxStatusTouchExit;
    EIS_LOGD(SWITCH_GENERAL, "laestKnownTrackStage:%d", lastKnownStage);
    if (touchExit != 0) tp->uxStatus = kUxStatusTouchExit;
    // The select rule has to come after the two resets so that a new touch can start from stage 0.
    // With lastUxStatus 0, a candidate shown and a touch at (500, 300), the stage sets uxStatus to
    // 0 and this line raises it to 3. When no rule applies, uxStatus keeps its earlier value.
    if (tp->lastUxStatus == kUxStatusTouchExit && touchIn != 0) tp->uxStatus = kUxStatusTouchSelect;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,zoomRatio:%f,isTouch:%d,point:(%d,%d),touchIn:%d,touchExit:%d,uxStatus:%d,lastUxStatus:%d",
             stb->k, stb->zoomRatioCur, in.isTouch, in.touchPoint.x, in.touchPoint.y, touchIn, touchExit, tp->uxStatus,
             tp->lastUxStatus);
}

// Unlike the display entry, this one stores no process record, does not filter the touch by what
// was last shown and leaves uxStatus as it is.
void ProceedDataForTrackingMoon(_stb_header_t* stb, TrackingInputPara* inTrackInfo) {
    if (!ProceedAdmitted(stb, __func__)) return;
    if (inTrackInfo == nullptr || inTrackInfo->inputParam == nullptr) {
        EIS_LOGE("inTrackInfo->inputParam is nullptr.");
        return;
    }
    TrackingParam* tp = stb->trackingParam;
    const ObjectDetectionInputParam& in = *inTrackInfo->inputParam;
    TrackingBodyInfoStuct& newest = StbFrameBack(stb, 0)->bboxInfo;
    newest.isTouch = in.isTouch;
    newest.pointX = in.touchPoint.x;
    newest.pointY = in.touchPoint.y;
    newest.rotation = in.rotation;
    int32_t touchIn = 0;
    int32_t touchExit = 0;
    TouchDecision(in, &touchIn, &touchExit);
    tp->isTouchIn = touchIn;
    tp->isTouchExit = touchExit;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,zoomRatioCurVis:%f,isTouch:%d,point:(%d,%d),touchIn:%d,touchExit:%d", stb->k,
             stb->zoomRatioCurVis, in.isTouch, in.touchPoint.x, in.touchPoint.y, touchIn, touchExit);
}

void ReturnCropInfoForUX(_stb_header_t* stb, ObjectDetectionInfoTag* info) {
    if (stb == nullptr || info == nullptr) {
        EIS_LOGE("stb or objDetectionInfo is nullptr.");
        return;
    }
    ObjectDetectionProcessPara* process = UsableProcess(*info, true, __func__);
    if (process == nullptr) return;
    const StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    // The shift is taken from the first block alone. Without the buffer it is 0, and the window
    // stays centred.
    const float diffX = stb->gyro_block_diff != nullptr ? stb->gyro_block_diff[BlockIndex(0, 0, 0)] : 0.0f;
    const float diffY = stb->gyro_block_diff != nullptr ? stb->gyro_block_diff[BlockIndex(0, 0, 1)] : 0.0f;
    // Half the size difference is the corner of a centred window. With a source width of 4000 and
    // an output width of 3200 this is 400; a shift of 30.7 gives 430 after truncation, and a shift
    // of -450.5 would give -50.5 and is held at 0.
    const float padW = static_cast<float>(d->srcWidth - d->outWidth) * 0.5f;
    const float padH = static_cast<float>(d->srcHeight - d->outHeight) * 0.5f;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 0)]:%f, curTrackInfo->ispWarpXOffset:%d, offsetW:%f", diffX,
             d->ispWarpXOffset, padW);
    EIS_LOGD(SWITCH_GENERAL,
             "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 1)]:%f, curTrackInfo->ispWarpYOffset:%d, offsetH:%f", diffY,
             d->ispWarpYOffset, padH);
    // The corner is unsigned for the host: a window displaced past the image edge stops at it.
    const uint32_t x = static_cast<uint32_t>(ClampCrop(padW + diffX, d->srcWidth));
    const uint32_t y = static_cast<uint32_t>(ClampCrop(padH + diffY, d->srcHeight));
    ObjectDetectionOutputParam* out = process->outputParam;
    out->cropX = x;
    out->cropY = y;
    out->cropWidth = d->outWidth;
    out->cropHeight = d->outHeight;
    EIS_LOGD(SWITCH_GENERAL,
             "raw:(%d,%d),src:(%d,%d),dst:(%d,%d),baseCropPad:(%f,%f),WHPad:(%f,%f),x:%d,y:%d,w:%d,h:%d",
             kRawSensorWidth, kRawSensorHeight, d->srcWidth, d->srcHeight, d->outWidth, d->outHeight,
             static_cast<float>(kRawSensorWidth - d->srcWidth) / 2.0f,
             static_cast<float>(kRawSensorHeight - d->srcHeight) / 2.0f, padW, padH, static_cast<int>(x),
             static_cast<int>(y), d->outWidth, d->outHeight);
}

int ReturnTrackingDataForUX(_stb_header_t* stb, ObjectDetectionInfoTag* info) {
    if (stb == nullptr || info == nullptr) {
        EIS_LOGE("stb or objDetectionInfo is nullptr.");
        return 0;
    }
    ObjectDetectionProcessPara* process = UsableProcess(*info, true, __func__);
    if (process == nullptr) return 0;
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    // The stage comes from the frame just before the newest, while the box, id and rotation come
    // from the delivered frame img_num back.
    const int32_t stage = StbFrameBack(stb, 1)->trackingStage;
    ObjectDetectionOutputParam* out = process->outputParam;
    // Set only once the pointers have passed. The answer is 0 for a refused call as well, and the
    // host's output is then left untouched.
    out->valid = 1;
    // Position and size are the smoothed ones, but id and rotation below come from the unsmoothed
    // record of the same frame.
    const TrackingBodyInfoStuct& smo = d->bboxSmoInfo;
    const int32_t w = smo.hero.width;
    const int32_t h = smo.hero.height;
    const int32_t id = d->bboxInfo.hero.id;
    const int32_t rotation = d->bboxInfo.rotation;
    EIS_LOGD(SWITCH_GENERAL, "rotation:%d", rotation);
    int32_t x = 0;
    int32_t y = 0;
    CornerFromReference(rotation, smo.bboxCenterX, smo.bboxCenterY, w, h, &x, &y);
    bool allDetected = true;
    // The newest frame is left out and the delivered one is included: with img_num 3 the frames 1,
    // 2 and 3 back must all be tracked. With img_num 0 the loop does not run and allDetected stays
    // true.
    for (int back = 1; back <= stb->img_num; ++back) {
        const TrackingBodyInfoStuct& seen = StbFrameBack(stb, back)->bboxInfo;
        if (!HeroTracked(seen)) {
            allDetected = false;
            EIS_LOGD(SWITCH_GENERAL, "k:%d,isTracked:%d,isAllDetected:%d", back, seen.hero.isTracked, 0);
            break;
        }
    }
    // This value survives only when the stage is none of 0, 2, 3 and 4 and some frame was
    // untracked.
    int32_t returnType = TRACKING_RETURN_NONE_TRACKING;
    bool withBox = false;
    // In stages 0 and 4 an unbroken run shows a candidate and a gap shows nothing. In stages 2 and
    // 3 the tracked box stays even across a gap. In another stage such as 1, an unbroken run gives
    // the tracked box and a gap gives no box.
    if (stage == 0 || stage == 4) {
        returnType = allDetected ? TRACKING_RETURN_CANDIDATE : TRACKING_RETURN_NONE_IDLE;
        withBox = allDetected;
    } else if (stage == 2 || stage == 3 || allDetected) {
        returnType = TRACKING_RETURN_TRACKED;
        withBox = true;
    }
    int32_t bx = withBox ? x : 0;
    int32_t by = withBox ? y : 0;
    int32_t bw = withBox ? w : 0;
    int32_t bh = withBox ? h : 0;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,return UXdata (Candidate) trackingStage:%d, real_isTracked:%d, id:%d,isAllDetected:%d, "
             "x,y,w,h:(%d,%d,%d,%d),finalIsTracked:%d, x,y,w,h:(%d,%d,%d,%d)",
             stb->k, stage, d->bboxInfo.hero.isTracked, id, allDetected ? 1 : 0, x, y, w, h, returnType, bx, by, bw,
             bh);
    // Each value is held on its own: a corner at -20 moves to 0 while a width of 300 stays 300.
    bx = ClampInt(bx, d->srcWidth);
    bw = ClampInt(bw, d->srcWidth);
    by = ClampInt(by, d->srcHeight);
    bh = ClampInt(bh, d->srcHeight);
    out->boxX = bx;
    out->boxY = by;
    out->boxWidth = bw;
    out->boxHeight = bh;
    // The id is handed out even when the box is empty, so the host has to go by returnType to know
    // whether there is a subject.
    out->id = id;
    out->returnType = static_cast<uint8_t>(returnType);
    // The next ProceedDataForTracking reads this value: after TRACKING_RETURN_NONE_IDLE, a touch
    // selects only if its frame is tracked. The tracking state is optional here, and without it
    // the value is simply not kept.
    if (stb->trackingParam != nullptr) stb->trackingParam->lastReturnUXType = returnType;
    saveReturnUXInfo(stb, d, stage, bx, by, bw, bh, returnType);
    return 0;
}

int ReturnTrackingDataForUXMoon(_stb_header_t* stb, BodyInfoPara* outTrackInfo) {
    if (stb == nullptr || outTrackInfo == nullptr) {
        EIS_LOGE("stb or outTrackInfo is nullptr.");
        return -1;
    }
    // Here the tracking state is required, since the return type is stored in it without a further
    // test. On refusal the caller's record stays unwritten.
    if (stb->trackingParam == nullptr) {
        EIS_LOGE("stb->trackingParam is nullptr, early returned.");
        return -1;
    }
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    outTrackInfo->valid = 1;
    const int32_t imgStatic =
        (std::fabs(newest->deltaX) < kMoonStaticShift && std::fabs(newest->deltaY) < kMoonStaticShift)
            ? kMoonStageStaticValue
            : kMoonStageOutValue;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,rawDeltaX:%f,rawDeltaY:%f,imgStatic:%d", stb->k, newest->deltaX, newest->deltaY,
             imgStatic);
    const bool power = stb->moonParam.isPowerMode != 0;
    // Stages other than the two moon stages show nothing.
    int32_t returnType = TRACKING_RETURN_NONE_IDLE;
    // The stage alone decides unless power mode is on, when both moon stages report a tracked
    // subject. Without it, stage 5 gives no subject and stage 6 a candidate.
    if (d->trackingStage == kMoonStageOutValue) {
        returnType = power ? TRACKING_RETURN_TRACKED : TRACKING_RETURN_NONE_IDLE;
    } else if (d->trackingStage == kMoonStageStaticValue) {
        returnType = power ? TRACKING_RETURN_TRACKED : TRACKING_RETURN_CANDIDATE;
    }
    // The clamps matter only for a tiny source: a width of 0 turns the box width of 2 into 0.
    const int32_t bx = ClampInt(0, d->srcWidth);
    const int32_t by = ClampInt(0, d->srcHeight);
    const int32_t bw = ClampInt(kMoonBoxSide, d->srcWidth);
    const int32_t bh = ClampInt(kMoonBoxSide, d->srcHeight);
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,return UXdata tkStage:%d, real_isTracked:%d, id:%d,x,y,w,h:(%d,%d,%d,%d),finalIsTracked:%d, "
             "x,y,w,h:(%d,%d,%d,%d)",
             stb->k, d->trackingStage, d->bboxInfo.hero.isTracked, 1, 0, 0, kMoonBoxSide, kMoonBoxSide, returnType, bx,
             by, bw, bh);
    outTrackInfo->boxX = bx;
    outTrackInfo->boxY = by;
    outTrackInfo->boxWidth = bw;
    outTrackInfo->boxHeight = bh;
    // The moon has no detected identity, so the id is the constant 1 whatever the return type.
    outTrackInfo->id = 1;
    outTrackInfo->returnType = static_cast<uint8_t>(returnType);
    stb->trackingParam->lastReturnUXType = returnType;
    saveReturnUXInfo(stb, d, d->trackingStage, bx, by, bw, bh, returnType);
    return 0;
}
