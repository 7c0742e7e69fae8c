// Tracking stage machine and crop offset.
#include "core/tracking/TrackingStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/debug/TrackingDump.h"
#include "core/eis/EisUtils.h"
#include "core/tracking/TrackingEnable.h"
#include "logging/EisLog.h"

namespace {

constexpr float kMinMaxRange = 70.0f;      // doc-jump limit for narrow outputs, pixels
constexpr float kSteadyCentreStd = 40.0f;  // centres steadier than this excuse a doc jump, pixels
constexpr int kSteadyFrames = 5;           // frames before the newest whose centres are looked at
constexpr float kShortApproach = 90.0f;    // distances up to this approach in steps of 10 pixels
constexpr float kLongApproach = 180.0f;    // distances from this on approach in steps of 15 pixels
constexpr int kShortStepLen = 10;
constexpr int kLongStepLen = 15;

// A frame counter that stops at the top of its range instead of overflowing.
void CountUp(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

// The doc memories and pairs hold (x, y); a shorter vector is given its two entries.
void EnsurePair(std::vector<double>& v) {
    // Only missing entries become 0; a vector that already holds two keeps its values, so this can
    // run every frame on the doc memories without disturbing them.
    if (v.size() < 2) v.resize(2, 0.0);
}
double At(const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; }
void SetPair(std::vector<double>& v, double x, double y) {
    EnsurePair(v);
    v[0] = x;
    v[1] = y;
}
// A raw doc that is not a number (or infinite) gives no position: the doc keeps to the last one.
bool FinitePair(const std::vector<double>& v) { return std::isfinite(At(v, 0)) && std::isfinite(At(v, 1)); }

// Rounds to single precision and widens back. UpdateApproach and TrackingCalculateDoc both put
// their target through this, so the step length and the step itself are worked out against the
// same value.
double Single(double value) { return static_cast<double>(static_cast<float>(value)); }

// The box centre less the image centre: the half sizes are single-precision products, the difference is double.
double RawDocX(const TrackingBodyInfoStuct& body) {
    // Positive when the box centre has a larger x than the image centre: with srcWidth 1921 the
    // half is 960.5, and a centre at 1000.5 gives 40.
    return body.bboxCenterX - static_cast<double>(static_cast<float>(body.srcWidth) * 0.5f);
}
double RawDocY(const TrackingBodyInfoStuct& body) {
    return body.bboxCenterY - static_cast<double>(static_cast<float>(body.srcHeight) * 0.5f);
}

// +1 from 0 on, -1 below, unchanged when not a number.
void SignOf(float diff, int& direct) {
    // A NaN fails both comparisons, which is how the caller's previous direction survives.
    if (diff >= 0.0f) {
        direct = 1;
    } else if (diff < 0.0f) {
        direct = -1;
    }
}

// Step length and step count of an approach over distance d (pixels); a distance that is not a finite number counts
// as none.
void ApproachSteps(float d, int32_t& stepLen, int32_t& steps) {
    // Has to come before the conversions below: NaN would slip past both range tests into the
    // interpolation and its integer cast.
    if (!std::isfinite(d)) d = 0.0f;
    if (d <= kShortApproach) {
        stepLen = kShortStepLen;
    } else if (d >= kLongApproach) {
        stepLen = kLongStepLen;
    } else {
        // Between the two limits the length grows linearly and is cut to a whole number: d = 135
        // gives 45 * 5 / 90 + 10 = 12.5, so 12 pixels.
        stepLen = static_cast<int32_t>((d - kShortApproach) * 5.0f / kShortApproach + 10.0f);
    }
    // Rounded up so that a leftover part of a step counts as one more step: 135 / 12 = 11.25
    // becomes 12. A distance of 0 gives 0 steps, which the caller must handle before dividing.
    steps = SaturatingTruncInt32(std::ceil(static_cast<double>(d / static_cast<float>(stepLen))));
}

// The step rule of stage 2: distance to the target, step length, steps left and the per-axis step.
void UpdateApproach(TrackingParam* tp, const std::vector<double>& rawDoc) {
    // Reads the isValid that TrackingStagePrepross stores for this frame, so it has to run after
    // it. Without a usable box the approach goes on toward lastDoc, the last accepted raw
    // position.
    const bool valid = tp->isValid == 1 && FinitePair(rawDoc);
    const double targetX = Single(valid ? At(rawDoc, 0) : At(tp->lastDoc, 0));
    const double targetY = Single(valid ? At(rawDoc, 1) : At(tp->lastDoc, 1));
    // lastSmoDoc is still the doc of the frame before here; TrackingCalculateDoc overwrites it
    // later in the same frame.
    tp->remainDoc[0] = std::fabs(static_cast<float>(targetX - At(tp->lastSmoDoc, 0)));
    tp->remainDoc[1] = std::fabs(static_cast<float>(targetY - At(tp->lastSmoDoc, 1)));
    // The longer axis sets the step count and both axes share it, so they arrive together. For
    // remainDoc (120, 45): d = 120, length 11, 11 steps, and per-axis steps of about 10.9 and 4.1
    // pixels.
    float d = tp->remainDoc[0];
    if (tp->remainDoc[0] < tp->remainDoc[1]) d = tp->remainDoc[1];
    ApproachSteps(d, tp->inStepLen, tp->remainStep);
    // Already at the target; the steps are set to 0 because the division below would be by zero.
    if (tp->remainStep == 0) {
        tp->inStepLenX = 0.0f;
        tp->inStepLenY = 0.0f;
    } else {
        tp->inStepLenX = tp->remainDoc[0] / static_cast<float>(tp->remainStep);
        tp->inStepLenY = tp->remainDoc[1] / static_cast<float>(tp->remainStep);
    }
    EIS_LOGD(SWITCH_GENERAL, "isValid:%d,target:(%f,%f),lastPos:(%f,%f),remainDoc(%f,%f),remainStep:%d,stepLen:%d",
             tp->isValid, targetX, targetY, At(tp->lastSmoDoc, 0), At(tp->lastSmoDoc, 1), tp->remainDoc[0],
             tp->remainDoc[1], tp->remainStep, tp->inStepLen);
}

// Population standard deviation of n floats (n >= 1), in float: root of the mean squared deviation from the mean.
float PopulationStd(const float* v, size_t n) {
    // Needs n of at least 1, since both the mean and the mean square divide by it; CalcRMSE
    // catches the empty case itself.
    const float count = static_cast<float>(n);
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    const float mean = sum / count;
    float squares = 0.0f;
    for (size_t i = 0; i < n; ++i) squares += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(squares / count);
}

// One axis of the stage-2 step: from last toward target by step, never past it.
double StepToward(double last, double target, float step) {
    // The step is a length without sign; the direction comes from comparing last with target. When
    // they are equal the direction is +1 and the clamp below brings the result back to target.
    const int dir = last > target ? -1 : 1;
    double next = static_cast<double>(static_cast<float>(last + static_cast<double>(step * static_cast<float>(dir))));
    // Stops an overshoot: from 10 toward 4 with a step of 8 the sum is 2, which lies past the
    // target, so 4 is returned.
    if ((dir == -1 && next < target) || (dir == 1 && next > target)) next = target;
    return next;
}

}  // namespace

void TrackingGetRawDoc(const TrackingBodyInfoStuct& body, std::vector<double>& rawDoc,
                       std::vector<double>& rawDocCopy) {
    // Any nonzero isTracked yields a position here, while the validity test and useRaw in
    // TrackingCalculateDoc ask for exactly 1.
    if (body.hero.isTracked != 0) {
        SetPair(rawDoc, RawDocX(body), RawDocY(body));
        SetPair(rawDocCopy, RawDocX(body), RawDocY(body));
    } else {
        SetPair(rawDoc, 0.0, 0.0);
        SetPair(rawDocCopy, 0.0, 0.0);
    }
}

// Can turn validFlag to false and back to true, but leaves it untouched when the jump is within
// maxRange. Only tp->lastDoc is read from the state, so a rejected box does not move the reference
// for the next test.
void SetMoveDiffUnValid(_stb_header_t* stb, const TrackingBodyInfoStuct& body, const TrackingParam* tp, bool& validFlag,
                        float maxRange) {
    const float docX = static_cast<float>(RawDocX(body));
    const float docY = static_cast<float>(RawDocY(body));
    const float diffX = std::fabs(static_cast<float>(static_cast<double>(docX) - At(tp->lastDoc, 0)));
    const float diffY = std::fabs(static_cast<float>(static_cast<double>(docY) - At(tp->lastDoc, 1)));
    // The larger of the two axis differences is the jump, not the diagonal: (60, 60) counts as 60
    // and passes a limit of 70.
    float m = diffX;
    if (diffX < diffY) m = diffY;
    if (m > maxRange) {
        validFlag = false;
        // A jump with a steady subject: the centres of this box and of the five frames before it stay together.
        const int64_t base = static_cast<int64_t>(stb->oisDelayNum);
        bool allPass = true;
        float cx[kSteadyFrames + 1] = {static_cast<float>(body.bboxCenterX)};
        float cy[kSteadyFrames + 1] = {static_cast<float>(body.bboxCenterY)};
        for (int i = 1; i <= kSteadyFrames; ++i) {
            const StbFrameInfo* f = StbFrameBack(stb, base + i);
            // One record that reads as tracked yet has a width below 1 ends the test, and the jump
            // stays invalid.
            if (f->bboxInfo.hero.isTracked == 1 && f->bboxInfo.hero.width < 1) {
                allPass = false;
                break;
            }
            cx[i] = static_cast<float>(f->bboxSmoInfo.bboxCenterX);
            cy[i] = static_cast<float>(f->bboxSmoInfo.bboxCenterY);
        }
        if (allPass) {
            const float stdX = PopulationStd(cx, kSteadyFrames + 1);
            const float stdY = PopulationStd(cy, kSteadyFrames + 1);
            // Both axes must be below the limit. With five centres at x = 500 and the new one at
            // 560 the deviation is about 22.4 and the jump is excused; with the new one at 620 it
            // is about 44.7 and the box stays invalid.
            if (stdX < kSteadyCentreStd && stdY < kSteadyCentreStd) validFlag = true;
            EIS_LOGD(SWITCH_GENERAL, "validFlag is %d, allValid:%d, diff:(%f,%f), bboxDiffStd:(%f,%f)",
                     validFlag ? 1 : 0, 1, diffX, diffY, stdX, stdY);
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "curDoc:(%f,%f), lastDoc:(%f,%f), diff:(%f,%f), maxRange:%f, dst:(%d,%d), validFlag:%d",
             docX, docY, At(tp->lastDoc, 0), At(tp->lastDoc, 1), diffX, diffY, maxRange, body.dstWidth, body.dstHeight,
             validFlag ? 1 : 0);
}

bool JudgeIsValidBboxInfo(_stb_header_t* stb, const TrackingBodyInfoStuct& body, int stage, TrackingParam* tp) {
    // The limit scales with the output width but has a floor: a maxRangeRatio of 0.05 and a
    // dstWidth of 1000 give 50, which is raised to 70.
    const float range = tp->maxRangeRatio * static_cast<float>(body.dstWidth);
    tp->maxRange = range > kMinMaxRange ? range : kMinMaxRange;  // not a number: the minimum
    bool valid = false;
    if (body.hero.isTracked == 1) {
        valid = true;
        // Stages 0 and 1 do not use the raw position for the doc, so being tracked is enough
        // there. From stage 2 on a jump would move the crop, so it is tested.
        if (stage != kTrackStageNone && stage != kTrackStageLocking) {
            SetMoveDiffUnValid(stb, body, tp, valid, tp->maxRange);
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "final validFlag:%d", valid ? 1 : 0);
    return valid;
}

int TrackingStagePrepross(_stb_header_t* stb, StbFrameInfo* frame, TrackingParam* tp, const TrackingBodyInfoStuct& body,
                          int stage, int& okTimes, int okSize, bool countValid) {
    // The result goes into tp->isValid before any early return, because UpdateApproach and
    // TrackingCalculateDoc read it even while the window is still filling.
    const bool valid = JudgeIsValidBboxInfo(stb, body, stage, tp);
    tp->isValid = valid ? 1 : 0;
    frame->bboxInfo.isValid = valid ? 1 : 0;
    std::vector<int32_t>& window = tp->step_group;
    window.push_back(valid ? 1 : 0);
    EIS_LOGD(SWITCH_GENERAL, "curTrackingStage:%d, step_group size:%lu, okTimes:%d", stage,
             static_cast<unsigned long>(window.size()), okTimes);
    // Evaluated once it has filled; a window size below 1 counts as 1, so the window never grows without end.
    const size_t full = static_cast<size_t>(std::max(tp->windowSize, 1));
    // okTimes stays as it is until the window is full. With windowSize 5 and an empty window the
    // first verdict comes on the fifth frame, and then one comes with each call.
    if (window.size() < full) return 0;
    // Only the newest entries count; older ones can be left over when windowSize has become
    // smaller, and the erase below drops them as well.
    const size_t first = window.size() - full;
    int n = 0;
    for (size_t i = first; i < window.size(); ++i) {
        EIS_LOGD(SWITCH_GENERAL, "trackingParam->step_group[%d]:%d", static_cast<int>(i - first), window[i]);
        // countValid picks what is counted: stages 1 and 2 count valid boxes, stage 3 counts
        // invalid ones.
        if (window[i] == (countValid ? 1 : 0)) ++n;
    }
    // The counter moves by one per verdict in either direction, so a single bad window costs one
    // credit instead of all of them. With windowSize 5 and okSize 4 the window 1 1 0 1 1 has n = 4
    // and adds one.
    if (n >= okSize) {
        CountUp(okTimes);
    } else if (okTimes >= 1) {
        --okTimes;
    }
    // Between frames the window holds the newest full - 1 entries.
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(first + 1));
    return 1;
}

// Moves at most one stage per frame and changes only nextStage; the current frame is still
// computed with curStage. Validity is judged from the smoothed box in body, while the approach
// distance comes from rawDoc. The counters it updates are read afterwards by
// TrackingPrepareDocParas and TrackingCalculateDoc, so it must run before them.
void TrackingStageTrans(_stb_header_t* stb, StbFrameInfo* frame, TrackingParam* tp, int curStage, int& nextStage,
                        const TrackingBodyInfoStuct& body, const std::vector<double>& rawDoc) {
    const int s = curStage;
    nextStage = s;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, new in tracking stage:%d, isTouchIn:%d, isTouchExit:%d", stb->k, s,
             tp->isTouchIn, tp->isTouchExit);
    if (s == kTrackStageNone) {
        // isTouchExit is not looked at in this stage; only a touch-in leaves it.
        if (tp->isTouchIn != 0) {
            nextStage = kTrackStageLocking;
            tp->sleepTimeCounter = 0;
            tp->inOkTimes = 0;
            tp->tmpInOkTimes = 0;
            // Validity entries from an earlier touch must not count toward the new lock. The
            // window is not cleared at other transitions, so a stage entered with a filled window
            // gets a verdict on its first frame.
            tp->step_group.clear();
        }
    } else if (tp->isTouchExit != 0) {
        // Takes precedence over the stage rules below, so no validity entry is added to the window
        // on this frame.
        nextStage = kTrackStageMovingOut;
        EIS_LOGD(SWITCH_GENERAL, "isTouchStop is true, force to trans NO_TRACKING");
    } else if (s == kTrackStageLocking) {
        CountUp(tp->sleepTimeCounter);
        const int evaluated = TrackingStagePrepross(stb, frame, tp, body, s, tp->trackOkTimes, tp->trackOkSize, true);
        if (evaluated != 0) {
            // Success is tested before the timeout, so a lock completed on the very frame where
            // sleepStep is reached still wins. Both need a verdict; while the window is filling,
            // the timeout waits too.
            if (tp->trackOkTimes >= tp->transToTrackStep) {
                nextStage = kTrackStageMovingIn;
            } else if (tp->sleepTimeCounter >= tp->sleepStep) {
                nextStage = kTrackStageMovingOut;
            }
        }
        EIS_LOGD(SWITCH_GENERAL, "trackOkTimes:%d, transToTrackStep:%d, sleepStep:%d", tp->trackOkTimes,
                 tp->transToTrackStep, tp->sleepStep);
    } else if (s == kTrackStageMovingIn) {
        CountUp(tp->inOkTimes);
        const int evaluated = TrackingStagePrepross(stb, frame, tp, body, s, tp->tmpInOkTimes, tp->inOkSize, true);
        // Placed after the validity call, whose isValid it reads, and before the remainStep test.
        // It runs without a verdict too, since TrackingCalculateDoc needs the step lengths every
        // frame.
        UpdateApproach(tp, rawDoc);
        if (evaluated != 0) {
            // The credit is set to 0 on leaving stage 1, so the first verdict here must already
            // reach inOkSize, or the machine goes back to locking.
            if (tp->tmpInOkTimes == 0) {
                nextStage = kTrackStageLocking;
            } else if (tp->remainStep <= 1) {
                // With one step left the per-axis step is the whole remaining distance, so this
                // frame's doc lands on the target and stage 3 can take the target directly without
                // a visible jump.
                nextStage = kTrackStageFollowing;
            }
        }
        // The longest step count of this approach, used as the denominator of the progress ratio.
        // It starts from -1, set on leaving stage 1, and grows if the subject moves further away.
        tp->fullInStep = std::max(tp->fullInStep, tp->remainStep);
        EIS_LOGD(SWITCH_GENERAL, "tmpInOkTimes:%d, inOkTimes:%d, fullInStep:%d", tp->tmpInOkTimes, tp->inOkTimes,
                 tp->fullInStep);
    } else if (s == kTrackStageFollowing) {
        const int evaluated = TrackingStagePrepross(stb, frame, tp, body, s, tp->smoOkTimes, tp->smoOkSize, false);
        if (evaluated != 0 && tp->smoOkTimes >= tp->transToSmoStep) {
            nextStage = kTrackStageLocking;
            // Makes TrackingCalculateDoc use lastDoc instead of this frame's raw position, so the
            // doc frozen for stage 1 is the last accepted one.
            tp->isValid = 0;
            EIS_LOGD(SWITCH_GENERAL, "trans to %d", nextStage);
        }
        EIS_LOGD(SWITCH_GENERAL, "smoOkTimes:%d,transToSmoStep:%d", tp->smoOkTimes, tp->transToSmoStep);
    } else if (s == kTrackStageMovingOut) {
        // Saturates: with outStep 0 (or below) the stage never ends.
        CountUp(tp->outOkTimes);
        // Counting starts at 1 on the first fade frame, because outOkTimes is zeroed on leaving
        // stage 1 and stages 2 and 3 are reached only through it. The frame that reaches outStep
        // has ratio 1 and doc (0, 0), so stage 0 follows without a jump.
        if (tp->outOkTimes == tp->outStep) nextStage = kTrackStageNone;
        EIS_LOGD(SWITCH_GENERAL, "outOkTimes:%d", tp->outOkTimes);
    }
    if (nextStage != s) {
        // Counters are reset by the stage being left, so that whichever stage comes next starts
        // with its own at 0.
        if (s == kTrackStageLocking) {
            tp->tmpInOkTimes = 0;
            tp->outOkTimes = 0;
            tp->inOkTimes = 0;
            tp->fullInStep = -1;
        } else if (s == kTrackStageMovingIn) {
            tp->smoOkTimes = 0;
            tp->trackOkTimes = 0;
            tp->sleepTimeCounter = 0;
        } else if (s == kTrackStageFollowing) {
            tp->trackOkTimes = 0;
            tp->sleepTimeCounter = 0;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "in tracking stage:%d, next tracking stage:%d, trackingParam->sleepTimeCounter:%d", s,
             nextStage, tp->sleepTimeCounter);
}

void TrackingPrepareDocParas(int stage, TrackingParam* tp, float& stepRatio) {
    if (stage == kTrackStageNone || stage == kTrackStageLocking || stage == kTrackStageFollowing) {
        stepRatio = 1.0f;
        // Clears the high-water mark so that the next approach, which always starts from stage 1,
        // begins at 0.
        tp->largeStepRatio = 0.0f;
    } else if (stage == kTrackStageMovingIn) {
        // With fullInStep 12 and remainStep 9 the ratio is 3 / 12 = 0.25. If the target then moves
        // off and both become 14, this gives 0, but largeStepRatio holds the result at 0.25.
        const int64_t done = static_cast<int64_t>(tp->fullInStep) - tp->remainStep;
        const float r =
            ClipValue(static_cast<float>(done) / static_cast<float>(std::max(tp->fullInStep, 1)), 0.0f, 1.0f);
        stepRatio = tp->largeStepRatio < r ? r : tp->largeStepRatio;  // the approach's ratio never falls back
        EIS_LOGD(SWITCH_GENERAL, "stepRatio:%f, fullInStep:%d, remainStep:%d, trackingParam->largeStepRatio:%f",
                 stepRatio, tp->fullInStep, tp->remainStep, tp->largeStepRatio);
        if (stepRatio > tp->largeStepRatio) tp->largeStepRatio = stepRatio;
    } else if (stage == kTrackStageMovingOut) {
        // Linear in the frames already spent in the fade: outOkTimes 3 with outStep 12 gives 0.25.
        const float r = static_cast<float>(tp->outOkTimes) / static_cast<float>(tp->outStep);
        stepRatio = r < 1.0f ? r : 1.0f;  // outStep 0: the whole fade
    }
    stepRatio = ClipValue(stepRatio, 0.0f, 1.0f);
    EIS_LOGD(SWITCH_GENERAL, "curTrackingStage:%d,stepRatio:%f", stage, stepRatio);
}

void TrackingCalculateDoc(int curStage, int nextStage, float stepRatio, const TrackingBodyInfoStuct& body,
                          TrackingParam* tp, const std::vector<double>& rawDoc, std::vector<double>& finalDoc) {
    EnsurePair(tp->lastDoc);
    EnsurePair(tp->startDoc);
    EnsurePair(tp->targetDoc);
    EnsurePair(tp->lastSmoDoc);
    // The tracked flag comes from the smoothed box, the position from the raw doc, and isValid
    // from the transition step just run. If one of them fails, lastDoc stands in as the target.
    const bool useRaw = body.hero.isTracked == 1 && tp->isValid == 1 && FinitePair(rawDoc);
    double docX = 0.0;
    double docY = 0.0;
    if (curStage == kTrackStageMovingOut) {
        SetPair(tp->targetDoc, 0.0, 0.0);
        const double ratio = static_cast<double>(stepRatio);
        // Interpolates from the frozen start to the centre: startDoc (40, -20) at ratio 0.25 gives
        // (30, -15).
        docX = tp->startDoc[0] + ratio * (0.0 - tp->startDoc[0]);
        docY = tp->startDoc[1] + ratio * (0.0 - tp->startDoc[1]);
    } else if (curStage == kTrackStageLocking) {
        docX = tp->startDoc[0];
        docY = tp->startDoc[1];
        SetPair(tp->targetDoc, docX, docY);
    } else if (curStage != kTrackStageNone) {
        const double targetX = Single(useRaw ? At(rawDoc, 0) : tp->lastDoc[0]);
        const double targetY = Single(useRaw ? At(rawDoc, 1) : tp->lastDoc[1]);
        if (curStage == kTrackStageMovingIn) {
            // Starts from the doc actually used last frame, so a target that moves between frames
            // bends the path but does not make it jump.
            docX = StepToward(tp->lastSmoDoc[0], targetX, tp->inStepLenX);
            docY = StepToward(tp->lastSmoDoc[1], targetY, tp->inStepLenY);
            // Measured from startDoc, where the approach began, and not from the current doc: +1
            // means the target is at or below the start on that axis, -1 that it is above.
            SignOf(static_cast<float>(tp->startDoc[0] - targetX), tp->trackDirect[0]);
            SignOf(static_cast<float>(tp->startDoc[1] - targetY), tp->trackDirect[1]);
            EIS_LOGD(SWITCH_GENERAL, "pathX1:%f,pathX2:%f,directX:%d,directY:%d", tp->startDoc[0], targetX,
                     tp->trackDirect[0], tp->trackDirect[1]);
            EIS_LOGD(SWITCH_GENERAL,
                     "targetBboxDoc:(%f,%f),lastSmoDoc:(%f,%f),cursmoDoc:(%f,%f),direct:(%d,%d),trackDirect:(%d,%d)",
                     targetX, targetY, tp->lastSmoDoc[0], tp->lastSmoDoc[1], docX, docY,
                     tp->lastSmoDoc[0] > targetX ? -1 : 1, tp->lastSmoDoc[1] > targetY ? -1 : 1, tp->trackDirect[0],
                     tp->trackDirect[1]);
        } else {
            docX = targetX;
            docY = targetY;
        }
        SetPair(tp->targetDoc, targetX, targetY);
    }
    if ((curStage != kTrackStageMovingOut && nextStage == kTrackStageMovingOut) ||
        (curStage != kTrackStageLocking && nextStage == kTrackStageLocking)) {
        // Freezes the doc of this frame as the start for the hold or the fade that begins next
        // frame. Leaving stage 2 at (33, 10) on a touch exit makes the fade start from exactly
        // (33, 10).
        SetPair(tp->startDoc, docX, docY);
    }
    // Written only after lastDoc has served as this frame's fallback, and only from an accepted
    // position, so it remains the reference for later jump tests.
    if (useRaw) SetPair(tp->lastDoc, At(rawDoc, 0), At(rawDoc, 1));
    // Keeps the doc that was really output, in every stage; the next approach step starts from it.
    SetPair(tp->lastSmoDoc, docX, docY);
    SetPair(finalDoc, docX, docY);
}

void CalcAndUpdateDocToBack(_stb_header_t* stb, TrackingParam* tp, StbFrameInfo* frame, std::vector<double>& rawDoc,
                            std::vector<double>& rawDocCopy, std::vector<double>& finalDoc, float& stepRatio) {
    const bool live = isTrackingEnable(stb) == kTrackingEnabled;
    if (!live || static_cast<int64_t>(stb->k) <= static_cast<int64_t>(stb->img_num) + tp->trackingVecSize) {
        EIS_LOGE("stb->k:%d, tracking doc not updated.", stb->k);
    }
    // The position comes from bbox3dInfo, whereas the stage rules below judge validity on
    // bboxSmoInfo.
    TrackingGetRawDoc(frame->bbox3dInfo, rawDoc, rawDocCopy);
    // The stage of this frame is the one the frame before decided; a record never visited reads 0.
    const int curStage = StbFrameBack(stb, 1)->trackingStageNext;
    int nextStage = curStage;
    const TrackingBodyInfoStuct& smoothed = frame->bboxSmoInfo;
    // These three calls depend on their order: the transition updates isValid, the counters and
    // the step lengths, the ratio is built from those counters, and the doc uses both.
    TrackingStageTrans(stb, frame, tp, curStage, nextStage, smoothed, rawDocCopy);
    TrackingPrepareDocParas(curStage, tp, stepRatio);
    TrackingCalculateDoc(curStage, nextStage, stepRatio, smoothed, tp, rawDocCopy, finalDoc);
    frame->trackingStage = curStage;
    // This is how the stage reaches the next frame, which reads it one record back; tp holds no
    // stage of its own.
    frame->trackingStageNext = nextStage;
    frame->stepRatio = stepRatio;
}

void GetTrackingDocAfter3dSmoothFrame(_stb_header_t* stb, QptParam* qpt) {
    // Returns before the doc window is slid, so without a tracking state qpt keeps its window
    // unchanged.
    if (stb == nullptr || qpt == nullptr || stb->trackingParam == nullptr || stb->frameRing == nullptr) return;
    TrackingParam* tp = stb->trackingParam;
    StbFrameInfo* frame = StbFrameBack(stb, 0);
    // The frame's pairs live with the thread, so that a frame allocates nothing once the first has run.
    struct DocScratch {
        std::vector<double> rawDoc = std::vector<double>(2, 0.0);
        std::vector<double> rawDocCopy = std::vector<double>(2, 0.0);
        std::vector<double> finalDoc = std::vector<double>(2, 0.0);
        std::vector<double> pads = std::vector<double>(4, 0.0);
    };
    thread_local DocScratch scratch;
    // The raw and final pairs are written whole by the step below; the pads only where the row holds them.
    std::fill(scratch.pads.begin(), scratch.pads.end(), 0.0);
    // The window's storage is taken once, not on the first frames of a touch (no-op once it holds the window).
    tp->step_group.reserve(static_cast<size_t>(std::max(tp->windowSize, 1)));
    // nB selects the pad row and may be out of range, in which case the pads stay 0. They serve
    // only the dump at the end.
    if (qpt->nB >= 0 && static_cast<size_t>(qpt->nB) < qpt->qptPads.size()) {
        const std::vector<float>& row = qpt->qptPads[static_cast<size_t>(qpt->nB)];
        // Copies at most four values; a row with two entries leaves the last two pads at 0.
        for (size_t i = 0; i < std::min(row.size(), scratch.pads.size()); ++i) {
            scratch.pads[i] = static_cast<double>(row[i]);
        }
    }
    float stepRatio = 1.0f;
    CalcAndUpdateDocToBack(stb, tp, frame, scratch.rawDoc, scratch.rawDocCopy, scratch.finalDoc, stepRatio);
    qpt->UpdateTrackingDoc(scratch.finalDoc);
    save_doc_latest(stb, frame, stepRatio, scratch.rawDoc, scratch.finalDoc, scratch.pads);
}

void GetPathDirection(double a1, double a2, double b1, double b2, float& diffA, float& diffB, int& directA,
                      int& directB) {
    // Subtracted in double and narrowed afterwards, so a small difference between two large path
    // values is not lost to rounding first.
    diffA = static_cast<float>(a1 - a2);
    diffB = static_cast<float>(b1 - b2);
    SignOf(diffA, directA);
    SignOf(diffB, directB);
    EIS_LOGD(SWITCH_GENERAL, "pathX1:%f,pathX2:%f,directX:%d,directY:%d", a1, a2, directA, directB);
}

bool IsSameDirection(int directA, int directB, float magnitude, float threshold) {
    // A direction of 0 gives product 0 and counts as different unless the magnitude is small. The
    // widened product cannot overflow.
    return magnitude < threshold || static_cast<int64_t>(directA) * directB > 0;
}

void CalcRMSE(const std::vector<float>& values, float& result) {
    result = values.empty() ? 0.0f : PopulationStd(values.data(), values.size());
}

void DetermineStrength(QptParam* qpt, double x, double& strength) {
    // The base is the strength at g = 0, and g = 1 gives full strength. With strengthBase 0.4,
    // mode 5 and x = 0.5, g is 0.25 and the result 0.4 + 0.6 * 0.25 = 0.55.
    const double w = static_cast<double>(qpt->strengthBase);
    double g = 0.0;
    switch (qpt->strengthMode) {
        case 2:
            g = x;
            break;
        case 3:
            g = x * 0.5;
            break;
        case 4:
            // Reaches full strength at x = 0.5 and stays there. The other curves do not limit x,
            // so they stay between the base and 1 only for x within 0 to 1 and a base of at most
            // 1.
            g = std::fmin(2.0 * x, 1.0);
            break;
        case 5:
            g = x * x;
            break;
        case 6:
            g = x * x * x;
            break;
        default:
            strength = 1.0;
            return;
    }
    strength = w + (1.0 - w) * g;
}

void TrackingStrengthRatio(int stage, const TrackingBodyInfoStuct& body, const TrackingParam* tp) {
    // The rest only feeds a log line and changes no state, so it is skipped when the switch is
    // off.
    if (stage != kTrackStageFollowing || g_switch[SWITCH_GENERAL] == 0) return;
    const double halfW = 0.5 * body.srcWidth;
    const double halfH = 0.5 * body.srcHeight;
    const bool tracked = body.hero.isTracked == 1;
    const double docX = tracked ? RawDocX(body) : At(tp->lastDoc, 0);
    const double docY = tracked ? RawDocY(body) : At(tp->lastDoc, 1);
    // A ratio of 1 puts the subject's centre on the image edge: docX 480 with srcWidth 1920 gives
    // 0.5. The logged length combines both axes, so (0.3, 0.4) reads 0.5.
    const double ratioX = docX / halfW;
    const double ratioY = docY / halfH;
    EIS_LOGD(SWITCH_GENERAL, "docRatioX:%f, docRatioY:%f, rawRatio:%f", ratioX, ratioY,
             static_cast<float>(std::sqrt(ratioX * ratioX + ratioY * ratioY)));
}
