// EIS 2.0 block smoother: sigmoid-gain recursive smoothing, drift offset, look-ahead filter, boundary keeping.
#include "core/eis/camera_path/source/Eis20Smoother.h"

#include <cmath>

#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/BoundaryKeep.h"
#include "core/eis/EisHomography.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "logging/EisLog.h"

namespace {

// Smooths the camera rotation once per call, keeping all lasting state (windows, histories,
// offset, ramps) on the stb handle while a BlockSmootherStep carries one call's values between
// stages. RunBlockSmoother fixes the order: read the frames, adapt the gain, run the sigmoid-gain
// passes, add the drift offset, then keep the result inside the boundary and push it into the
// rotation window. Once img_num calls have passed, the window is also filtered around the delayed
// frame, kept again and fed back as the next call's starting point. The stages depend on each
// other's step fields and window positions, so they cannot be reordered.
constexpr float kStrengthUnit = 0.015f;  // radians of deviation per unit of motion strength
constexpr int kProductNoLeak = 13;
constexpr int kMoonStatic = 6;
constexpr int kMoonLocked = 7;

struct Rot3 {
    float v[3];
};

Rot3 ToFloat(const double* d) {
    return {{static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])}};
}

void StoreDouble(double* dst, const float* src) {
    for (int a = 0; a < 3; ++a) dst[a] = static_cast<double>(src[a]);
}

// Divides by n, not n - 1, so n must be above 0. For {0, 0.02} the mean is 0.01, the squared
// deviations sum to 0.0002 and the result is 0.01.
float PopulationStd(const float* v, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += v[i];
    float mean = sum / n;
    float dev = 0.0f;
    for (int i = 0; i < n; ++i) dev += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(dev / n);
}

// Index 0 holds the oldest value and is dropped; the newest sits at N - 1.
template <int N>
void ShiftIn(float (&window)[N], float value) {
    for (int i = 0; i + 1 < N; ++i) window[i] = window[i + 1];
    window[N - 1] = value;
}

// Zero and NaN both mean no pull. An infinite ratio passes and is capped by CornerPull.
bool Hits(float ratio) { return ratio != 0.0f && !std::isnan(ratio); }

// Counted in rotations, each three floats: img_num 10 gives 21 entries, img_num 0 gives one.
int WindowEntries(const _stb_header_t* stb) { return 2 * stb->img_num + 1; }

// The motion windows, their deviations and the fast-motion state.
void UpdateMotionStrength(_stb_header_t* stb, const StbFrameInfo* cur) {
    // The current rotation enters the windows before GetMotionState, so the deviations already
    // include it.
    ShiftIn(stb->recentRotX, static_cast<float>(cur->cetRot[0]));
    ShiftIn(stb->recentRotY, static_cast<float>(cur->cetRot[1]));
    GetMotionState(stb);
    EIS_LOGD(SWITCH_GENERAL, "stb->k: %d, xStd: %f, yStd: %f", stb->k, stb->xStd, stb->yStd);
    float strongest = stb->xStd > stb->yStd ? stb->xStd : stb->yStd;
    // The stronger axis decides: a deviation of 0.03 gives a strength of 2.
    ShiftIn(stb->strengthHist, strongest / kStrengthUnit);
    float s = 0.0f;
    for (float v : stb->strengthHist) s += v;
    if (s > kEis20StrongSum) {
        // The first strong call only counts; the second switches fast motion on. Calm calls in
        // between do not clear the count, only the end of the hold below does.
        int before = stb->fastMotionCnt++;
        if (before >= 1) {
            stb->isSlowRecover = 0;
            stb->isFastMotion = 1;
            stb->isFastHold = 1;
        } else if (stb->isFastMotion != 0) {
            stb->isFastHold = 1;
        }
        // A strong call pauses the hold countdown but does not refill it.
        return;
    }
    if (stb->isFastHold != 0) {
        --stb->fastHoldCnt;
    }
    // The hold has run out: fast motion ends, slow recovery starts (BlockLookAheadFilter then
    // widens its filter again), and both counters are made ready for the next burst.
    if (stb->fastHoldCnt == 0) {
        stb->isFastMotion = 0;
        stb->isFastHold = 0;
        stb->isSlowRecover = 1;
        stb->fastMotionCnt = 0;
        stb->fastHoldCnt = kEis20FastHoldFrames;
    }
}

// Pulls the smoothed rotation s toward the input q by the trial homographies' corner overshoot of the frame
// oisDelayNum back.
void CornerPull(_stb_header_t* stb, const float* q, float* s) {
    GetHomographyOfGridModOisBound(stb, 0, s, stb->oisDelayNum);
    (void)Calc4cornerInv(stb, 0);
    // The cap of 5 makes 0.2 * h at most 1, so s[0] can reach q[0] but not pass it, and s[2]
    // closes at most half its gap. A ratio of 2 closes 0.4 of the first gap and 0.2 of the roll
    // gap.
    if (Hits(stb->hitRatioX)) {
        float h = std::fabs(stb->hitRatioX) < 5.0f ? std::fabs(stb->hitRatioX) : 5.0f;
        s[0] += 0.2f * h * (q[0] - s[0]);
        s[2] += 0.1f * h * (q[2] - s[2]);
    }
    // The roll moves again from where the x pull left it: with both ratios at the cap, a quarter
    // of its gap remains.
    if (Hits(stb->hitRatioY)) {
        float h = std::fabs(stb->hitRatioY) < 5.0f ? std::fabs(stb->hitRatioY) : 5.0f;
        s[1] += 0.2f * h * (q[1] - s[1]);
        s[2] += 0.1f * h * (q[2] - s[2]);
    }
}

// No range check: e must stay below WindowEntries. Entry 0 is the oldest rotation.
float* WindowEntry(_stb_header_t* stb, int e) { return stb->smoothRotWindow + 3 * e; }

}  // namespace

// The sign of d does not matter. At |d| = x0 the gain is half of scaleSig (0.1 gives 0.05), and
// with a positive steepness it climbs toward scaleSig as d grows. The cap of 1 keeps a gain step
// from overshooting its target; a NaN compares false and so also gives 1.
float Eis20SigmoidGain(float scaleSig, float steepness, float x0, float d) {
    float g = scaleSig / (std::exp(steepness * (x0 - std::fabs(d))) + 1.0f);
    return g < 1.0f ? g : 1.0f;
}

int IsSportOptimize(_stb_header_t* stb) {
    return stb != nullptr && stb->productID == 16 && stb->cameraId == 0 && stb->sensorId == 4 ? 1 : 0;
}

void GetMotionState(_stb_header_t* stb) {
    if (stb == nullptr) return;
    stb->xStd = PopulationStd(stb->recentRotX, kStbRecentRotLen);
    stb->yStd = PopulationStd(stb->recentRotY, kStbRecentRotLen);
}

// Weights are symmetric for odd n; for even n the peak lies left of the middle (n = 4 peaks at
// index 1). sigma must not be 0, or the centre weight becomes 0/0. With n = 3 and sigma 1 the raw
// weights 0.607, 1, 0.607 become about 0.274, 0.452, 0.274.
void GaussianFilterKernel(_stb_header_t* stb, int n, double sigma) {
    if (stb == nullptr || n < 1) return;
    if (stb->Gaussian_filter_matrix == nullptr || n > kStbGaussianLen) {
        EIS_LOGE("Gaussian kernel of %d weights does not fit the buffer of %d", n, kStbGaussianLen);
        return;
    }
    const int h = (n - 1) / 2;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        stb->Gaussian_filter_matrix[i] = static_cast<float>(std::exp(-(i - h) * (i - h) / (2.0 * sigma * sigma)));
        sum += stb->Gaussian_filter_matrix[i];
    }
    for (int i = 0; i < n; ++i) stb->Gaussian_filter_matrix[i] /= sum;
}

// Picks a target for the sigmoid scale from zoom, moon state and motion, then moves the stored
// scale toward it in small steps. A smaller scale holds the path closer to its previous rotation,
// a larger one follows the input faster.
void AdjustSigmoidParamByMotion(_stb_header_t* stb, Eis20Param* param) {
    if (stb == nullptr || param == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb, param or frame ring is nullptr");
        return;
    }
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    const StbFrameInfo* before = StbFrameBack(stb, 1);
    // The stage comes from the frame before the newest, while the scene flags below come from the
    // newest one.
    const int st = before->moonStage;
    const int stLog = st > 5 ? st : 5;
    const float a0 = param->scaleSig[0];
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,cur3dStage:%d,lastParam:%f", stb->k, stLog, a0);
    // Without a path handle or its parameters both flags stay false, which selects the slower
    // gains.
    bool isStatic = false;
    bool isMoveFast = false;
    if (stb->pathHandle != nullptr && stb->pathHandle->qptParam != nullptr) {
        isStatic = stb->pathHandle->qptParam->isInstantStatic != 0;
        isMoveFast = stb->pathHandle->qptParam->isMoveFast != 0;
        EIS_LOGD(SWITCH_GENERAL, "in eis2.0,isStatic:%d,isMoveFast:%d", isStatic, isMoveFast);
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stb->exposure:%f,luxIdx:%d,isPointLack:%d,enable2dZoomRatio:%f", stb->k,
             stb->exposure, before->luxIdx, before->isPointLack, stb->enable2dZoomRatio);
    float a = a0;
    const float base = newest->zoomRatioVis > 30.0f ? 0.05f : 0.1f;
    // The order of the cases is the priority: super macro or a zoom at or below the 2-D limit
    // overrides every moon stage.
    if (newest->isSuperMarco != 0 || stb->zoomRatioCurVis <= stb->enable2dZoomRatio) {
        a = isMoveFast ? 0.3f : 0.1f;
    } else if (st == kMoonLocked) {
        a = 0.01f;
    } else if (st == kMoonStatic) {
        a = (stb->moonParam.isPowerMode != 0 || newest->isMoonScene != 0) ? 0.01f : 0.1f;
    } else if (st > 5) {
        // Other stages above 5 leave the scale where it is.
        a = a0;
    } else if (newest->isMoonScene != 0) {
        a = base;
    } else {
        a = isMoveFast ? base * 3.0f : base;
    }
    // The scale rises by at most 0.01 and falls by at most 0.02 per call, so a change of case
    // causes no jump: 0.1 to 0.3 takes about 20 calls, the way back about 10.
    if (a - a0 > 0.01f) {
        a = a0 + 0.01f;
    } else if (a0 - a > 0.02f) {
        a = a0 - 0.02f;
    }
    // The first axis' scale is the reference; the other two are overwritten with it.
    param->scaleSig[0] = param->scaleSig[1] = param->scaleSig[2] = a;
    SaveSmo20Config(stb, stLog, isStatic, isMoveFast, newest->isMoonScene != 0, param->x0, param->k, a);
}

BlockSmootherStep BeginBlockSmoother(_stb_header_t* stb) {
    BlockSmootherStep step{};
    // Smoothing reads the frame oisDelayNum back, while the results are stored in the frame
    // img_num back.
    step.cur = StbFrameBack(stb, stb->oisDelayNum);
    step.del = StbFrameBack(stb, stb->img_num);
    step.sports = IsSportOptimize(stb) != 0;
    step.noLeak = stb->productID == kProductNoLeak;
    // The delayed frame's raw rotation is what a frame without the 3-D step keeps.
    for (int a = 0; a < 3; ++a) stb->rot_cur[a] = static_cast<float>(step.del->cetRot[a]);
    save_rot_cur(stb, stb->rot_cur[0], stb->rot_cur[1], stb->rot_cur[2]);
    UpdateMotionStrength(stb, step.cur);
    const Rot3 raw = ToFloat(step.cur->cetRot);
    // Seeding makes the first deviation zero, so the path starts at the camera's own rotation and
    // not with a swing from old values.
    if (stb->k == 0) {
        // The first call seeds every window with the current rotation.
        StoreDouble(stb->rot_old, raw.v);
        for (int a = 0; a < 3; ++a) stb->prevSmoothRot[a] = raw.v[a];
        for (int e = 0; e < WindowEntries(stb); ++e) {
            for (int a = 0; a < 3; ++a) WindowEntry(stb, e)[a] = raw.v[a];
        }
        for (auto& entry : stb->smoothRotHist) {
            for (int a = 0; a < 3; ++a) entry[a] = raw.v[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        // prevSmoothRot is advanced only by BlockSecondBoundaryKeep, so until the look-ahead has
        // filled each call starts from the seed again.
        step.prev[a] = stb->prevSmoothRot[a];
        step.input[a] = raw.v[a];
    }
    // A front camera with a long look-ahead smooths the mean of the last four rotations.
    if (stb->img_num >= 4 && stb->cameraId == 1) {
        // Only the rotation the passes move toward is averaged; their deviations still use the
        // unaveraged rotations of the ring.
        for (int a = 0; a < 3; ++a) {
            float* w = stb->avgRotWindow[a];
            w[0] = w[1];
            w[1] = w[2];
            w[2] = w[3];
            w[3] = step.input[a];
            step.input[a] = (w[0] + w[1] + w[2] + w[3]) / 4.0f;
        }
    }
    return step;
}

// Runs up to four chained steps toward the same input. The passes differ in their gain, which
// comes from frames progressively nearer to the current one, so older motion acts first.
void BlockSigmoidPasses(_stb_header_t* stb, BlockSmootherStep& step) {
    const int imgNum = stb->img_num;
    const Eis20Param& sig = stb->eis20Param;
    // Passes from the frame `passes` back to the current one; each difference is a mean over `span` frames once
    // the stream has them.
    const int passes = imgNum < 3 ? imgNum : 3;
    const int span = imgNum == 0 ? 1 : (imgNum < 4 ? 2 * imgNum : 6);
    const bool unitGain = stb->k == 0 && imgNum == 0;
    float* p = step.prev;
    const float* q = step.input;
    float* s = step.smoothed;
    for (int a = 0; a < 3; ++a) s[a] = p[a];
    step.lastGainX = 0.0f;
    for (int j = passes; j >= 0; --j) {
        float d[3];
        for (int a = 0; a < 3; ++a) {
            // Too early in the stream the single frame j back stands in for the mean. With span 6,
            // pass j = 3 averages from k = 10 and pass j = 0 from k = 7.
            if (stb->k > span + j) {
                float sum = 0.0f;
                // The loop includes t = span, so the mean takes span + 1 frames: img_num 10 gives
                // seven, img_num 2 gives five.
                for (int t = 0; t <= span; ++t) {
                    const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum + j + t);
                    sum += static_cast<float>(f->cetRot[a]) - p[a];
                }
                d[a] = sum / static_cast<float>(span + 1);
            } else {
                d[a] = static_cast<float>(StbFrameBack(stb, stb->oisDelayNum + j)->cetRot[a]) - p[a];
            }
        }
        float g[3];
        for (int a = 0; a < 3; ++a) g[a] = unitGain ? 1.0f : Eis20SigmoidGain(sig.scaleSig[a], sig.k, sig.x0, d[a]);
        float scaleXY = 1.0f;
        if (imgNum >= 4) {
            // The roll follows the mean of the two other gains, less of it where the product leaks no offset.
            if (step.noLeak) {
                scaleXY = 0.8f;
                // With both gains at 0.1 the roll gain is 0.06 here and 0.1 in the branch below;
                // the sports case keeps its own roll gain.
                g[2] = 0.3f * (g[0] + g[1]);
            } else if (!step.sports) {
                g[2] = 0.5f * (g[0] + g[1]);
            }
        }
        for (int a = 0; a < 2; ++a) s[a] = p[a] + scaleXY * g[a] * (q[a] - p[a]);
        s[2] = p[2] + g[2] * (q[2] - p[2]);
        // After the loop this is the gain of the pass j = 0, which BlockFirstBoundaryKeep hands to
        // save_rot_old.
        step.lastGainX = g[0];
        CornerPull(stb, q, s);
        // The next pass continues from the corner-pulled rotation. Only the step's copy changes,
        // not prevSmoothRot.
        for (int a = 0; a < 3; ++a) p[a] = s[a];
    }
}

// Plain recursive smoothing trails a steady pan; this step estimates the trail and adds a slowly
// changing offset on x and y that takes part of it back.
void BlockDriftOffset(_stb_header_t* stb, BlockSmootherStep& step) {
    const int imgNum = stb->img_num;
    const float* q = step.input;
    const float* s = step.smoothed;
    // Mean distance of the last m raw rotations from their smoothed ones: the drift the offset takes back.
    const int m = imgNum == 0 ? 1 : (imgNum < 4 ? imgNum : 30);
    float r[2] = {0.0f, 0.0f};
    for (int a = 0; a < 2; ++a) {
        float sum = 0.0f;
        for (int t = 0; t < m; ++t) {
            // The history does not hold this call's result yet, so the current rotation (t = 0) is
            // paired with the last delivered one.
            sum += static_cast<float>(StbFrameBack(stb, stb->oisDelayNum + t)->cetRot[a]) -
                   stb->smoothRotHist[kStbSmoothHistLen - 1 - t][a];
        }
        r[a] = sum / static_cast<float>(m);
    }
    const float ex = std::fabs(s[0] - q[0]);
    const float ey = std::fabs(s[1] - q[1]);
    const float rampSum = stb->offsetRamp + 0.01f;
    // Grows by 0.01 per call up to 1. It also scales the feedback in BlockSecondBoundaryKeep, so
    // corrections fade in.
    stb->offsetRamp = rampSum < 1.0f ? rampSum : 1.0f;
    float blend = 0.25f;
    if (imgNum >= 4) {
        float gx = 0.04f, gy = 0.03f, leak = -0.2f;
        if (step.sports) {
            gx = gy = 0.01f;
            leak = -0.1f;
        } else if (step.noLeak) {
            gx = gy = 0.02f;
            leak = -0.4f;
        }
        // The leak of -0.2 keeps 0.8 of the old offset. An offset of 0.01 with a drift of 0.02
        // becomes 0.01 + 0.0008 - 0.002 = 0.0088.
        stb->rotOffset[0] = stb->rotOffset[0] + gx * r[0] + leak * stb->rotOffset[0];
        stb->rotOffset[1] = stb->rotOffset[1] + gy * r[1] + leak * stb->rotOffset[1];
        // Close to the input there is little to take back, so the offset is cut hard: 0.0088
        // becomes 0.00352.
        if (ex < 0.02f) stb->rotOffset[0] *= 0.4f;
        if (ey < 0.03f) stb->rotOffset[1] *= 0.4f;
        blend = 0.06f;
    } else {
        // 100 float additions of 0.01 stay just below 1: the gain starts at the 101st call.
        const float gain = rampSum < 1.0f ? 0.0f : 0.02f;
        // Until the ramp is full the drift is ignored and the offset only decays.
        for (int a = 0; a < 2; ++a) stb->rotOffset[a] = 0.6f * stb->rotOffset[a] + gain * r[a];
        if (ex < 0.02f) stb->rotOffset[0] *= 0.4f;
        if (ey < 0.02f) stb->rotOffset[1] *= 0.4f;
    }
    // Kept apart from rotOffset because BlockSecondBoundaryKeep subtracts it from the target to
    // get the smoothed rotation back.
    step.offsetUsed[0] = stb->rotOffset[0];
    step.offsetUsed[1] = stb->rotOffset[1];
    step.target[0] = s[0] + step.offsetUsed[0];
    step.target[1] = s[1] + step.offsetUsed[1];
    // The roll moves toward the input by as much as the offsets moved x and y.
    float fx = q[0] == s[0] ? 1.0f : std::fabs(step.offsetUsed[0] / (q[0] - s[0]));
    // The share of the gap that the offset covered. Equal values count as a full share, which also
    // avoids a division by zero.
    float fy = q[1] == s[1] ? 1.0f : std::fabs(step.offsetUsed[1] / (q[1] - s[1]));
    // Shares are capped at 1, so beta is at most 0.12 for img_num of 4 or more and 0.5 below.
    // Shares of 0.5 and 1 with blend 0.06 give 0.09.
    const float beta = blend * ((fx < 1.0f ? fx : 1.0f) + (fy < 1.0f ? fy : 1.0f));
    step.target[2] = (1.0f - beta) * s[2] + beta * q[2];
}

// Works on a copy, so step.target stays as it was for the offset update at the end of the call.
// Without a keep function the target passes through unchanged.
void BlockFirstBoundaryKeep(_stb_header_t* stb, BlockSmootherStep& step) {
    float* t1 = step.kept;
    for (int a = 0; a < 3; ++a) t1[a] = step.target[a];
    if (stb->boundaryKeep != nullptr) stb->boundaryKeep(stb, t1, 0);
    // Provisional: it stands while the look-ahead fills, and later BlockSecondBoundaryKeep
    // overwrites it.
    StoreDouble(step.del->smo20CetRot, t1);
    StoreDouble(stb->rot_old, t1);
    const int hnum = step.del->gyro_grid_hnum;
    // Clamped to 0..kStbGridRows, so a bad row count cannot index outside the range of rows.
    const int rows = hnum < 0 ? 0 : (hnum > kStbGridRows ? kStbGridRows : hnum);
    for (int i = 0; i < rows; ++i) {
        for (int a = 0; a < 3; ++a) stb->smoothTraj[i][a] = t1[a];
    }
    const Eis20Param& sig = stb->eis20Param;
    save_rot_old(stb, sig.x0, sig.k, sig.scaleSig[0], step.lastGainX);
    // The window slides by one; the kept rotation becomes its newest entry.
    const int entries = WindowEntries(stb);
    // Moving from the oldest entry upward reads each entry before it is overwritten.
    for (int e = 0; e + 1 < entries; ++e) {
        for (int a = 0; a < 3; ++a) WindowEntry(stb, e)[a] = WindowEntry(stb, e + 1)[a];
    }
    for (int a = 0; a < 3; ++a) WindowEntry(stb, entries - 1)[a] = t1[a];
}

void BlockLookAheadFilter(_stb_header_t* stb, BlockSmootherStep& step) {
    const int imgNum = stb->img_num;
    // The filter's width follows the motion: narrower while it is fast, back to 12 frames once calm.
    if (stb->isFastMotion != 0) {
        // From 12 it takes 11 fast calls to reach the floor of 5; recovery at 2 percent per call
        // takes about 45, so the filter tightens quickly and relaxes slowly.
        stb->average_num *= 0.92f;
        if (stb->average_num < 5.0f) stb->average_num = 5.0f;
    } else if (stb->isSlowRecover != 0) {
        stb->average_num *= 1.02f;
        if (stb->average_num > 12.0f) stb->average_num = 12.0f;
    } else {
        stb->average_num = 12.0f;
    }
    // Sports mode ignores the adaptive width.
    if (step.sports) stb->average_num = 8.0f;
    int lookAhead = imgNum - stb->oisDelayNum;
    lookAhead = lookAhead < 0 ? 0 : (lookAhead > 139 ? 139 : lookAhead);
    step.lookAhead = lookAhead;
    // The run is centred on outPos and ends at the newest entry. With img_num 10 and oisDelayNum
    // 2, lookAhead is 8, the run covers entries 4 to 20 of 21, and outPos is 12.
    step.first = 2 * stb->oisDelayNum;
    step.runLen = 2 * lookAhead + 1;
    step.outPos = stb->oisDelayNum + imgNum;
    const int entries = WindowEntries(stb);
    // False when oisDelayNum exceeds img_num, for example; the window is then neither filtered nor
    // corrected.
    step.fits = step.first + step.runLen <= entries && step.outPos < entries;
    // Otherwise the run gets a plain mean. The length test keeps the kernel inside its buffer.
    step.gaussian = imgNum > 3 && !step.noLeak && step.runLen <= kStbGaussianLen;
    if (!step.fits) {
        EIS_LOGE("look-ahead run %d..%d outside the window of %d entries", step.first, step.first + step.runLen - 1,
                 entries);
    }
    float* u = step.filtered;
    // The kept rotation is the fallback result when the run does not fit.
    for (int a = 0; a < 3; ++a) u[a] = step.kept[a];
    if (!step.fits) return;
    if (imgNum > 3) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k: %d,stb->average_num: %f", stb->k, stb->average_num);
    }
    if (step.gaussian) {
        float sum = 0.0f;
        for (int i = 0; i < step.runLen; ++i) {
            double di = i - lookAhead;
            double sg = stb->average_num;
            // average_num acts as the sigma here, not as a number of frames.
            stb->Gaussian_filter_matrix[i] = static_cast<float>(std::exp(-di * di / (2.0 * sg * sg)));
            sum += stb->Gaussian_filter_matrix[i];
        }
        for (int i = 0; i < step.runLen; ++i) stb->Gaussian_filter_matrix[i] /= sum;
    }
    for (int a = 0; a < 3; ++a) {
        float acc = 0.0f;
        for (int e = 0; e < step.runLen; ++e) {
            float v = WindowEntry(stb, step.first + e)[a];
            if (step.gaussian) {
                EIS_LOGD(SWITCH_GENERAL, "stb->k: %d, judgeNum %d, val %f, stb->Gaussian_filter_matrix[%d]: %f", stb->k,
                         2 * lookAhead, v, e, stb->Gaussian_filter_matrix[e]);
            }
            acc += step.gaussian ? stb->Gaussian_filter_matrix[e] * v : v;
        }
        // The Gaussian weights already sum to 1; only the plain sum needs dividing.
        u[a] = step.gaussian ? acc : acc / static_cast<float>(step.runLen);
    }
    // The filtered value replaces the entry, so after the next slide the past side of the run
    // holds already smoothed rotations.
    for (int a = 0; a < 3; ++a) WindowEntry(stb, step.outPos)[a] = u[a];
}

void BlockSecondBoundaryKeep(_stb_header_t* stb, BlockSmootherStep& step) {
    const int imgNum = stb->img_num;
    const float* u = step.filtered;
    float* t2 = step.delivered;
    for (int a = 0; a < 3; ++a) t2[a] = u[a];
    if (stb->boundaryKeep != nullptr) stb->boundaryKeep(stb, t2, imgNum - stb->oisDelayNum);
    // What the keeping moved goes back into the run of the window it was filtered from.
    const float delta[3] = {t2[0] - u[0], t2[1] - u[1], t2[2] - u[2]};
    if (step.fits) {
        if (imgNum < 4) {
            for (int e = 0; e < step.runLen; ++e) {
                // With a short look-ahead the whole correction shifts every entry of the run, so
                // the next filter starts from a path already inside the boundary.
                for (int a = 0; a < 3; ++a) WindowEntry(stb, step.first + e)[a] += delta[a];
            }
        } else {
            // The correction is low-pass filtered: from rest, a delta of 0.01 contributes 0.004 on
            // the first call, which spreads a sudden boundary hit over several frames.
            for (int a = 0; a < 3; ++a) stb->keepDiffFilt[a] = 0.6f * stb->keepDiffFilt[a] + (1.0f - 0.6f) * delta[a];
            for (int e = 0; e < step.runLen; ++e) {
                for (int a = 0; a < 3; ++a) {
                    // Multiplying by runLen gives the weights a mean of 1, so the run moves by
                    // offsetRamp * keepDiffFilt on average, most at its centre.
                    WindowEntry(stb, step.first + e)[a] +=
                        step.gaussian
                            ? stb->offsetRamp * stb->keepDiffFilt[a] * stb->Gaussian_filter_matrix[e] * step.runLen
                            : delta[a];
                }
            }
        }
    }
    // The offset becomes what the filter and keeping left of it; the delivered rotation enters the histories.
    stb->rotOffset[0] = t2[0] - (step.target[0] - step.offsetUsed[0]);
    // Target minus used offset is the smoothed rotation, so the new offset is delivered minus
    // smoothed: 0.12 against 0.10 carries 0.02 into the next drift step.
    stb->rotOffset[1] = t2[1] - (step.target[1] - step.offsetUsed[1]);
    for (int e = 0; e + 1 < kStbSmoothHistLen; ++e) {
        for (int a = 0; a < 3; ++a) stb->smoothRotHist[e][a] = stb->smoothRotHist[e + 1][a];
    }
    for (int a = 0; a < 3; ++a) {
        stb->smoothRotHist[kStbSmoothHistLen - 1][a] = t2[a];
        stb->prevSmoothRot[a] = t2[a];
    }
    if (step.fits) {
        // Sets the delivered rotation outright, replacing the correction just added to this entry.
        for (int a = 0; a < 3; ++a) WindowEntry(stb, step.outPos)[a] = t2[a];
    }
    StoreDouble(stb->rot_old, t2);
    StbFrameInfo* del = step.del;
    if (del->eis3dEnable != 0) {
        StoreDouble(del->smo20CetRot, t2);
        StoreDouble(del->cetRotFor2d, t2);
    } else {
        // A frame without the 3-D step gets its raw rotation, yet the histories above took the
        // smoothed one, so the path continues unbroken when 3-D returns.
        StoreDouble(del->smo20CetRot, stb->rot_cur);
        StoreDouble(del->cetRotFor2d, stb->rot_cur);
    }
}

namespace {

// rewritesRows tells that the caller replaces the row homographies afterwards, so the last step
// may be skipped.
void RunBlockSmoother(_stb_header_t* stb, bool rewritesRows) {
    if (stb == nullptr || stb->frameRing == nullptr || stb->smoothRotWindow == nullptr || stb->T2b == nullptr ||
        stb->gridRotHist == nullptr) {
        EIS_LOGE("stb or its smoother buffers are nullptr");
        return;
    }
    BlockSmootherStep step = BeginBlockSmoother(stb);
    // The delayed frame's row homographies below rewrite its rows of T2b: the trial homographies of the passes
    // and keepings need of those rows only the corner test's two.
    const int hnum = step.del->gyro_grid_hnum;
    // Must be set before the passes and keepings that form trial homographies, and the count is
    // clamped like the rows of smoothTraj.
    stb->t2bRowsRewritten = hnum < 0 ? 0 : (hnum > kStbGridRows ? kStbGridRows : hnum);
    // Runs before the passes so that they use this call's scale.
    AdjustSigmoidParamByMotion(stb, &stb->eis20Param);
    BlockSigmoidPasses(stb, step);
    BlockDriftOffset(stb, step);
    BlockFirstBoundaryKeep(stb, step);
    // The filter and the second keeping wait for the look-ahead to fill.
    if (stb->k >= stb->img_num) {
        // The filter must come first: the second keeping reads its run position, weights and
        // filtered rotation from the step.
        BlockLookAheadFilter(stb, step);
        BlockSecondBoundaryKeep(stb, step);
    }
    // Row homographies of the delayed frame from the per-row smoothed rotations.
    EIS_LOGD(SWITCH_GENERAL, "stb->k: %d,stb->rot_old: %f, %f, %f", stb->k, stb->rot_old[0], stb->rot_old[1],
             stb->rot_old[2]);
    // Cleared before the final homographies, which need every row and not the reduced trial set.
    stb->t2bRowsRewritten = 0;
    // With the general log switch on, the rows are formed even if the caller will replace them.
    if (!rewritesRows || g_switch[SWITCH_GENERAL] != 0) {
        GetHomographyOfGridModOis(stb, stb->img_num - stb->oisDelayNum, &stb->smoothTraj[0][0], stb->oisDelayNum, 0);
    }
}

}  // namespace

void CameraPathEstimationBlock(_stb_header_t* stb) { RunBlockSmoother(stb, false); }

void CameraPathEstimationBlockBeforeRowRewrite(_stb_header_t* stb) { RunBlockSmoother(stb, true); }
