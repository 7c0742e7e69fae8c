// Motion detection as plain values: statistics, panning deciders, reversal count and motion mode.
#include "core/motion/MotionDecide.h"

#include <algorithm>
#include <cmath>

#include "logging/EisLog.h"

namespace {
constexpr float kShakeMinRate = 0.01f;   // rad/s; a frame this still counts as one reversal
constexpr float kShakeMinStart = 1.01f;  // start of the smallest-magnitude search
constexpr float kApproachSumMacro = 1.0f;
constexpr float kApproachSum = 1.5f;
constexpr float kApproachFull = 1.5f;
constexpr float kPanStdHighZoom = 0.0025f;
constexpr float kPanStd = 0.003f;
constexpr float kHighZoom = 40.0f;
constexpr float kSingleStdMacro = 1.3f;
constexpr float kSingleStd = 1.5f;
constexpr float kSingleStdMax = 1.25f;
constexpr float kLargeStd = 2.0f;
constexpr float kLargeStdRatio2 = 0.25f;
constexpr int kReversalGap = 15;  // frames between two reversals that still keep a pan
constexpr float kPanDominance = 5.0f;
// Both limits are compared with averages of gTStdCur, which counts in steps of 0.015 rad, so 10
// stands for a deviation of 0.15 rad and 4 for 0.06 rad.
constexpr float kLargeMotion = 10.0f;
constexpr float kMediumMotion = 4.0f;
constexpr float kDirectDominance = 1.5f;
}  // namespace

void WindowMeanStd(const std::array<double, 3>* entries, int n, int comp, double* mean, double* stdDev) {
    // An empty window answers zeros here, before the divisions by n below.
    if (n < 1) {
        *mean = 0.0;
        *stdDev = 0.0;
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += entries[i][comp];
    const double m = sum / n;
    double sq = 0.0;
    for (int i = 0; i < n; ++i) sq += (entries[i][comp] - m) * (entries[i][comp] - m);
    *mean = m;
    *stdDev = std::sqrt(sq / n);
}

// Multiplies neighbouring rates and counts the negative products. A zero between two signs hides
// the reversal from that test: 1, 0, -1 gives only zero products, and the smallest-magnitude rule
// then turns the count into 1. Rates 0.5, -0.2, 0.3 give 2.
int32_t CountShakes(const double* rates, int count) {
    // A single rate has no neighbour, so the answer is 0 even when that rate is below
    // kShakeMinRate.
    if (count < 2) {
        EIS_LOGD(SWITCH_GENERAL, "frameGyroVec.size is 0, not count shakeNum.");
        return 0;
    }
    int32_t shakes = 0;
    float minVal = kShakeMinStart;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rates[i - 1] * rates[i] < 0.0) ++shakes;
        minVal = std::min(minVal, static_cast<float>(std::fabs(rates[i])));
    }
    if (shakes == 0 && minVal < kShakeMinRate) {
        EIS_LOGD(SWITCH_GENERAL, "change shakeNum to 1, due to minVal:%f < minTh(%f)", minVal, kShakeMinRate);
        shakes = 1;
    }
    return shakes;
}

void DecidePanningFlagAndRatio(float gTStdCur, float gTStdDelay, float gVSum, float zoom, int modeFlag,
                               bool& flagApproach, bool& flagPanning, float& inStepRatio, float& ratio2,
                               int& direction) {
    const float okSingleStd = modeFlag != 0 ? kSingleStdMacro : kSingleStd;
    const float maxSingleStd = okSingleStd * kSingleStdMax;
    EIS_LOGD(SWITCH_GENERAL, "zoomRatio:%f,okSingleStd:%f, maxSingleStd:%f", zoom, okSingleStd, maxSingleStd);
    // With modeFlag set, a sum of 1.2 raises the approach flag with ratio 1.2 / 1.5 = 0.8. Without
    // it the threshold equals kApproachFull, so a raised flag comes with ratio 1.
    if (std::fabs(gVSum) > (modeFlag != 0 ? kApproachSumMacro : kApproachSum)) {
        flagApproach = true;
        inStepRatio = std::min(std::fabs(gVSum) / kApproachFull, 1.0f);
    }
    const float thr = zoom > kHighZoom ? kPanStdHighZoom : kPanStd;
    // Runs after the approach test so that panning overwrites its ratio when both hold. With thr
    // 0.003 the divisor is 0.00375: gTStdCur 0.003 gives 0.8, and 0.00375 or more gives 1.
    if (gTStdDelay > thr) {
        flagPanning = true;
        inStepRatio = std::min(gTStdCur / (thr * kSingleStdMax), 1.0f);
    }
    // A sum of exactly zero takes direction -1.
    direction = gVSum > 0.0f ? 1 : -1;
    const float r = gTStdCur / maxSingleStd;
    // This ratio matters when a pan has just ended: stage 2 seeds its exit counter from it in
    // DecidePanningStage.
    if (!flagApproach && !flagPanning) inStepRatio = std::min(r, 1.0f);
    // The ratio rises with the deviation, then drops to a fixed value. With modeFlag 0 the divisor
    // is 1.875, so 1.5 gives 0.8, 1.9 gives 1 and 2.1 gives 0.25.
    ratio2 = gTStdCur > kLargeStd ? kLargeStdRatio2 : std::min(r, 1.0f);
    EIS_LOGD(SWITCH_GENERAL, "gTStdCur:%f,gTStdDelay:%f,gVSum:%f,flagApproach:%d,flagPanning:%d", gTStdCur, gTStdDelay,
             gVSum, flagApproach, flagPanning);
}

// Makes at most one stage change per call. The caller passes in the previous frame's stage and
// counters and must keep the updated ones for the next frame. A stage outside 0 to 3 leaves
// everything as it was.
void DecidePanningStage(int& stage, bool flagApproach, bool flagPanning, int hand, float& stepRatio, float& inStepRatio,
                        float& panningInCounter, float& panningExitCounter) {
    const float inMax = hand != 0 ? 5.0f : 3.0f;
    const float exitMax = hand != 0 ? 8.0f : 3.0f;
    switch (stage) {
        case 0:
            if (flagApproach || flagPanning) {
                // The first flagged frame already counts. With hand 0 and a steady inStepRatio of
                // 1 under panning, the counter runs 1, 2, 3 and stepRatio 0.33, 0.67, 1, reaching
                // stage 2 on the third frame.
                panningInCounter = inStepRatio;
                stepRatio = inStepRatio / inMax;
                stage = 1;
            } else {
                panningInCounter = 0.0f;
                stepRatio = 1.0f;
            }
            EIS_LOGD(SWITCH_GENERAL, "pannStage:%d, panningInCounter:%f, inMaxNum:%d, inStepRatio:%f, tmpStepRatio:%f",
                     stage, panningInCounter, static_cast<int>(inMax), inStepRatio, stepRatio);
            break;
        case 1: {
            float& c = panningInCounter;
            if (flagPanning) {
                c = std::min(c + inStepRatio, inMax);
            } else if (flagApproach) {
                // The cap is 1.5 with hand 0 and 3.5 otherwise. It also pulls down a counter that
                // panning had raised above it, for example from 2 to 1.5.
                c = std::min(c + inStepRatio, inMax - 1.5f);  // approach alone never completes the stage
            } else {
                // A frame without flags takes off a full 1 whatever inStepRatio is, so a weak
                // start falls back to stage 0 at once.
                c = std::max(c - 1.0f, 0.0f);
            }
            stepRatio = c / inMax;
            if (c >= inMax) {
                stage = 2;
                stepRatio = 1.0f;
            } else if (c <= 0.0f) {
                stage = 0;
                stepRatio = 1.0f;
            }
            break;
        }
        case 2:
            // Only flagPanning holds this stage; approach alone starts the exit too, with its own
            // ratio as the seed.
            if (flagPanning) {
                panningExitCounter = 0.0f;
                stepRatio = 1.0f;
            } else {
                panningExitCounter = inStepRatio;
                stepRatio = inStepRatio / exitMax;
                stage = 3;
            }
            EIS_LOGD(SWITCH_GENERAL,
                     "pannStage:%d,inStepRatio:%f,panningExitCounter:%f, exitMaxNum:%d, tmpStepRatio:%f", stage,
                     inStepRatio, panningExitCounter, static_cast<int>(exitMax), stepRatio);
            break;
        case 3: {
            float& e = panningExitCounter;
            if (flagPanning) {
                e = std::max(e - inStepRatio, 0.0f);
            } else if (flagApproach) {
                // The floor of 1.5 keeps approach alone from returning to stage 2, and can even
                // lift a smaller counter to 1.5. As the counter is below exitMax on entry, the
                // stage stays 3.
                e = std::max(e - inStepRatio, 1.5f);
            } else {
                // With hand 0 and a seed of 0.4, frames without flags give 1.4, 2.4 and 3, and the
                // third ends the pan.
                e = std::min(e + 1.0f, exitMax);
            }
            stepRatio = e / exitMax;
            if (e >= exitMax) {
                stage = 0;
                stepRatio = 1.0f;
            } else if (e <= 0.0f) {
                stage = 2;
                stepRatio = 1.0f;
            }
            EIS_LOGD(SWITCH_GENERAL,
                     "hand:%d,trans to pannStage:%d,inStepRatio:%f,exitCnt:%f, maxExitNum:%d, tmpStepRatio:%f", hand,
                     stage, inStepRatio, e, static_cast<int>(exitMax), stepRatio);
            break;
        }
        default:
            break;
    }
}

// Judges by the number of shaking frames among the newest 25: none means a pan, two or more mean
// no pan, and exactly one is settled by the older frames. A frame counts once however many
// reversals it holds.
void JudgeAxisPann(const int32_t* shakeNewestFirst, int k, bool* trans, bool* isPann, int* count, int* shakePos,
                   char axis, int* reCount) {
    if (reCount != nullptr) *reCount = 0;
    *trans = false;
    *isPann = false;
    *count = 0;
    *shakePos = 0;
    const int frames = std::min(std::max(k, 0), kPannJudgeFrames);
    bool posFound = false;
    for (int i = 0; i < frames; ++i) {
        if (shakeNewestFirst[i] > 0) {
            if (i == 0) *trans = true;
            if (!posFound) {
                *shakePos = i;
                posFound = true;
            }
            ++*count;
        }
        // Two shaking frames already rule a pan out, so count never exceeds 2; shakePos keeps the
        // newer one.
        if (*count > 1) {
            EIS_LOGD(SWITCH_GENERAL, "i:%d, cross cnt%c:%d", i, axis, *count);
            break;
        }
    }
    // Stands before the length check, so a history of fewer than 25 frames without a shake also
    // answers true.
    if (*count == 0) *isPann = true;
    if (k < kPannJudgeFrames) return;
    if (*count == 1) {
        const int m = std::min(k, kPannRejudgeFrames);
        // With k equal to 25 there is no older frame to compare with, and the single shake is
        // tolerated.
        if (m < kPannJudgeFrames + 1) {
            *isPann = true;
            return;
        }
        int32_t sum = 0;
        for (int pos = kPannJudgeFrames; pos < m; ++pos) {
            sum += shakeNewestFirst[pos];
            if (sum > 0) {
                if (reCount != nullptr) *reCount = sum;
                *isPann = pos - *shakePos > kReversalGap;
                EIS_LOGD(SWITCH_GENERAL, "reCnt%c:%d,shakePos2%c:%d,shakePos%c:%d", axis, sum, axis, pos, axis,
                         *shakePos);
                return;
            }
        }
        *isPann = true;
        EIS_LOGD(SWITCH_GENERAL, "reCnt%c:%d,shakePos2%c:%d,shakePos%c:%d", axis, sum, axis, 0, axis, *shakePos);
    }
}

// First derives this frame's candidate mode, then lets it replace the last mode only after
// repeated frames. The direction skips that confirmation and is written at once.
void DecideMotionMode(const MotionModeInput& in, MotionModeState* state, int32_t* outMode, int32_t* outDirect) {
    int32_t curMode = in.lastMode;
    int32_t direct = 2;
    const bool lastWasPan = in.lastMode >= kMotionPanX && in.lastMode <= kMotionPanBoth;
    if (in.onTripod) {
        curMode = kMotionNone;
    } else if (in.isPannX || in.isPannY) {
        if (in.isPannX && in.isPannY) {
            // If both averages are zero the quotients are NaN, both comparisons fail and the mode
            // is kMotionPanBoth. A single zero gives infinity or zero, which picks the other axis.
            if (std::fabs(in.avgX / in.avgY) > kPanDominance) {
                curMode = kMotionPanX;
            } else if (std::fabs(in.avgY / in.avgX) > kPanDominance) {
                curMode = kMotionPanY;
            } else {
                curMode = kMotionPanBoth;
            }
        } else {
            curMode = in.isPannX ? kMotionPanX : kMotionPanY;
        }
        // A former pan is left only once pannOutCnt has reached 3; until then the last branch
        // keeps curMode at the pan.
        EIS_LOGD(SWITCH_GENERAL, "isPannFlagX:%d,isPannFlagY:%d,curMode:%d", in.isPannX, in.isPannY, curMode);
    } else if (!lastWasPan || state->pannOutCnt > 2) {
        curMode = kMotionNone;
        if (in.isMoveX || in.isMoveY) {
            const float h = (in.avgX + in.avgY) / 2.0f;
            // The comparisons are strict: averages 12 and 6 give h = 9 and the medium mode, and h
            // of exactly 10 is still medium.
            curMode = h > kLargeMotion ? kMotionLarge : (h > kMediumMotion ? kMotionMedium : kMotionSmall);
            direct = (in.avgX / in.avgY > kDirectDominance && in.avgX > kLargeMotion) ? 1 : 2;
        }
        EIS_LOGD(SWITCH_GENERAL, "avgXYStd:(%f,%f),curXYStd:(%f,%f)", in.avgX, in.avgY, in.avgX, in.avgY);
    } else {
        const bool reversedX = in.transX && (in.lastMode == kMotionPanX || in.lastMode == kMotionPanBoth);
        const bool reversedY = in.transY && (in.lastMode == kMotionPanY || in.lastMode == kMotionPanBoth);
        // Adds one per frame even when both axes reversed. The count need not come from
        // consecutive frames, as this function clears it only on confirming a new mode.
        if (reversedX || reversedY) state->pannOutCnt += 1;
        EIS_LOGD(SWITCH_GENERAL, "lastMode:%d,pannOutCnt:%d,curTransFlagXY:(%d,%d)", in.lastMode, state->pannOutCnt,
                 in.transX, in.transY);
    }
    *outMode = in.lastMode;
    if (curMode != in.lastMode) {
        // The frame that introduces a candidate only stores it with count 0, so a new candidate
        // below kMotionMedium is output on its fourth showing and the others on their sixth.
        // Frames that agree with the last mode leave the count alone, while a different candidate
        // restarts it.
        if (curMode == state->lastCntMode) {
            state->modeInCnt += 1;
            const int32_t needed = curMode < kMotionMedium ? 3 : 5;
            if (state->modeInCnt >= needed) {
                *outMode = curMode;
                state->pannOutCnt = 0;
                state->modeInCnt = 0;
            }
        } else {
            state->lastCntMode = curMode;
            state->modeInCnt = 0;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "lastCntMode:%d,lastMode:%d,modeInCnt:(%d,%d)", state->lastCntMode, in.lastMode,
             state->modeInCnt, curMode);
    *outDirect = direct;
}
