// Guide line, pads and weights of the 2-D translation programs by tracking stage.
#include "core/tracking/TrackingQptWeights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "core/eis/QptParam.h"
#include "core/eis/EisUtils.h"
#include "core/eis/SinglePrecision.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/camera_path/source/MoonQptParam.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"
#include "core/tracking/BboxSmooth.h"
#include "core/tracking/TrackingParam.h"
#include "core/tracking/TrackingStage.h"
#include "logging/EisLog.h"

namespace {

constexpr int kPadSides = 4;
// Stages 1 to 4 take the tracking weights and 0 the weights without a subject. Any other value is
// weighted like stage 4 but gets no pad cut.
constexpr int kStageNone = 0;
constexpr int kStageLocking = 1;
constexpr int kStageMovingIn = 2;
constexpr int kStageFollowing = 3;
constexpr int kStageMovingOut = 4;

constexpr float kNearBoundGap = 50.0f;  // pixels: a guide value nearer a bound than this clips its axis
constexpr float kClipMarginRatio = 0.14999998f;
constexpr float kClipMarginMax = 50.0f;
constexpr float kTrackQ2 = 10.0f;
constexpr float kTrackQ3 = 5.0f;
constexpr float kStageQr = 1.5f;  // data weight of stages 2 to 4 before their rules
constexpr float kNoTrackQr = 0.001f;
constexpr float kQrMin = 0.0001f;
constexpr float kQrMax = 3.0f;
constexpr float kQrLowTracking = 0.006f;  // qrLow of the motion weights while tracking
constexpr float kQrLowHandheld = 0.4f;    // ... and without a subject
constexpr double kQrHigh = 2.0;
constexpr float kMotionQ1 = 10.0f;
// Upper limit of the motion data weight in pann stage 1, where the other stages may go up to
// qrHigh.
constexpr float kPannInQrCap = 0.5f;
constexpr float kTolerableDiff = 1.0f;  // pixels of guide-line difference that count as no direction
constexpr float kDirectQrFloor = 0.1f;
constexpr float kFastLowFloor = 0.06f;
constexpr float kBoundDiffThres = 50.0f;

// A missing row or a row too short for the axis reads as 0, so callers may pass windows that are
// not filled yet.
double PairAt(const std::vector<std::vector<double>>& w, size_t i, int axis) {
    return i < w.size() && w[i].size() > static_cast<size_t>(axis) ? w[i][static_cast<size_t>(axis)] : 0.0;
}

double LastAt(const std::vector<std::vector<double>>& w, int axis) {
    // The empty test comes first because size() - 1 would wrap around to a huge index.
    return w.empty() ? 0.0 : PairAt(w, w.size() - 1, axis);
}

// The rule block of the tracking stages: the bound test alone, every other field 0 (gap 0 keeps the bounds as they
// are).
QrBoundParam TrackBound(float qrStatic, float qrTrack) {
    QrBoundParam b{};
    b.qrStatic = qrStatic;
    b.qrTrack = qrTrack;
    b.diffThres = kBoundDiffThres;
    return b;
}

// dst shaped to src's pad rows, then src copied in.
void CopyCurveInto(HandheldCurveQptParam& dst, const HandheldCurveQptParam& src) {
    ShapePadRows(dst.handheldFixPadding, src.handheldFixPadding.size());
    CopyHandheldCurve(src, dst);
}

// Windows of at least len pairs (and pad rows of four) that the guide line is built from.
bool GuideWindowsHold(const QptParam* qpt, size_t len) {
    const auto pairs = [len](const std::vector<std::vector<double>>& w) {
        if (w.size() < len) return false;
        for (size_t i = 0; i < len; ++i) {
            if (w[i].size() < 2) return false;
        }
        return true;
    };
    if (!pairs(qpt->trackingGuideLine) || !pairs(qpt->rawAccumTrans) || !pairs(qpt->trackingDoc)) return false;
    if (qpt->qptPads.size() < len) return false;
    for (size_t i = 0; i < len; ++i) {
        if (qpt->qptPads[i].size() < kPadSides) return false;
    }
    return true;
}

}  // namespace

// Entry of the stage-dependent setup for one segment: it builds the guide line first and then the
// pads and weights. The order matters, since the weights read the end of the guide line and the
// is1stToTrackLocked flag that the first step leaves behind.
void Prepare2dQptParam(_stb_header_t* stb, QptParam* qpt) {
    const StbFrameInfo* frame = StbFrameBack(stb, stb->oisDelayNum);
    const int cur = frame->trackingStage;
    const int next = frame->trackingStageNext;
    const float ratio = frame->stepRatio;
    EIS_LOGD(SWITCH_GENERAL, "TrackingStage:cur=%d,next=%d", cur, next);
    // Cleared for each call because PrepareTrackingRawCurve only ever raises these flags.
    qpt->needClipU = 0;
    qpt->needClipV = 0;
    if (stb->trackingParam != nullptr && stb->trackingParam->trackingEnable == 1) {
        PrepareTrackingRawCurve(qpt, cur, next);
    }
    GetQptParamByTrackingStage(stb, qpt, cur, ratio);
}

// Builds the guide line, which is the raw path minus the tracking offset, and keeps it within the
// pads where it comes close to a bound. is1stToTrackLocked changes on two transitions only, 2 to 3
// and 3 to 4, and holds its value in between; Prepare2dBoundary reads it in stage 2.
void PrepareTrackingRawCurve(QptParam* qpt, int curStage, int nextStage) {
    const bool lockHandOver = curStage == kStageMovingIn && nextStage == kStageFollowing;
    if (lockHandOver) {
        qpt->is1stToTrackLocked = 0;
    } else if (curStage == kStageFollowing && nextStage == kStageMovingOut) {
        qpt->is1stToTrackLocked = 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "qptParam->is1stToTrackLocked:%d", qpt->is1stToTrackLocked);
    const int len = qpt->lenSeg;
    // The flag above is already updated at this point. With incomplete windows the guide line
    // simply keeps its former values.
    if (len <= 0 || !GuideWindowsHold(qpt, static_cast<size_t>(len))) return;
    const size_t L = static_cast<size_t>(len);
    std::vector<std::vector<double>>& guide = qpt->trackingGuideLine;
    // This nB is the one stored in handheldQptParam before GetQptParamByTrackingStage writes the
    // new one. Rows below it are history and rows from it on are computed anew.
    const int hnB = qpt->handheldQptParam.nB;
    const size_t first = static_cast<size_t>(std::max(hnB, 0));
    if (qpt->is1stQptSeg != 0) {
        // The first segment has no history to slide, so the whole window is computed, without
        // clipping. Row 0 is not written and keeps what it holds.
        for (size_t i = 1; i < L; ++i) {
            guide[i][0] = qpt->rawAccumTrans[i][0] - qpt->trackingDoc[i][0];
            guide[i][1] = qpt->rawAccumTrans[i][1] - qpt->trackingDoc[i][1];
        }
    } else {
        // Slide by n_f: the rows move, none is made.
        const size_t shift = std::min(static_cast<size_t>(std::max(qpt->n_f, 0)), guide.size());
        // With five rows and n_f = 1, rows 1 to 4 move to 0 to 3 and the old row 0 becomes the
        // zeroed last one. Rotating reuses the row buffers, and capping the shift at the window
        // size keeps the middle iterator valid.
        std::rotate(guide.begin(), guide.begin() + static_cast<std::ptrdiff_t>(shift), guide.end());
        for (size_t i = guide.size() - shift; i < guide.size(); ++i) std::fill(guide[i].begin(), guide[i].end(), 0.0);
        // Per new position: guide value g = raw - doc and the bounds raw + left / raw - right (x), raw + bottom /
        // raw - top (y).
        const auto at = [qpt](size_t i, int axis, float& g, float& upper, float& lower) {
            // For x with raw 100, doc 30, left pad 40 and right pad 60, g is 70, upper is 140 and
            // lower is 40.
            const double raw = qpt->rawAccumTrans[i][static_cast<size_t>(axis)];
            const std::vector<float>& p = qpt->qptPads[i];
            g = qpt::ToSingle(raw - qpt->trackingDoc[i][static_cast<size_t>(axis)]);
            upper = qpt::ToSingle(raw + static_cast<double>(axis == 0 ? p[0] : p[3]));
            lower = qpt::ToSingle(raw - static_cast<double>(axis == 0 ? p[1] : p[2]));
        };
        // The first pass only decides whether an axis needs clipping. One position near a bound is
        // enough to clip the axis over all new rows, so the decision must be complete before the
        // second pass writes any of them.
        for (size_t i = first; i < L; ++i) {
            for (int axis = 0; axis < 2; ++axis) {
                float g = 0.0f;
                float upper = 0.0f;
                float lower = 0.0f;
                at(i, axis, g, upper, lower);
                const float overUpperGap = g - upper;
                const float belowLowerGap = lower - g;
                uint8_t& clip = axis == 0 ? qpt->needClipU : qpt->needClipV;
                // Both gaps are negative while the guide lies inside the bounds. With g 70 between
                // 40 and 140 they are -70 and -30, and -30 is not below -50, so the axis is
                // clipped. The negated test also raises the flag when a gap is NaN.
                if (!(overUpperGap < -kNearBoundGap && belowLowerGap < -kNearBoundGap)) clip = 1;
                if (axis == 0) {
                    EIS_LOGD(SWITCH_GENERAL,
                             "X overUpperGap:%f,belowLowerGap:%f,needClipU:%d,glX:%f,upperBoundX:%f,lowerBoundX:%f",
                             overUpperGap, belowLowerGap, clip, g, upper, lower);
                } else {
                    EIS_LOGD(SWITCH_GENERAL,
                             "Y overUpperGap:%f,belowLowerGap:%f,needClipV:%d,glY:%f,upperBoundY:%f,lowerBoundY:%f",
                             overUpperGap, belowLowerGap, clip, g, upper, lower);
                }
            }
        }
        for (size_t i = first; i < L; ++i) {
            const std::vector<float>& p = qpt->qptPads[i];
            for (int axis = 0; axis < 2; ++axis) {
                float g = 0.0f;
                float upper = 0.0f;
                float lower = 0.0f;
                at(i, axis, g, upper, lower);
                float value = g;
                if ((axis == 0 ? qpt->needClipU : qpt->needClipV) != 0) {
                    // Margins of 15 % of a side's pad, at most 50 px, inside the bounds.
                    const float lowerGap = std::min(kClipMarginRatio * (axis == 0 ? p[1] : p[3]), kClipMarginMax);
                    const float upperGap = std::min(kClipMarginRatio * (axis == 0 ? p[0] : p[2]), kClipMarginMax);
                    // In x, a left pad of 40 and a right pad of 60 give margins of 6 and 9. Bounds
                    // of 40 and 140 then allow 49 to 134, so a guide value of 45 becomes 49 while
                    // 70 stays.
                    value = ClipValue(g, lower + lowerGap, upper - upperGap);
                    if (axis == 0) {
                        EIS_LOGD(SWITCH_GENERAL, "X clip lowerClipGap:%f, upperClipGap:%f", lowerGap, upperGap);
                    } else {
                        EIS_LOGD(SWITCH_GENERAL, "Y clip lowerClipGap:%f, upperClipGapa:%f", lowerGap, upperGap);
                    }
                }
                guide[i][static_cast<size_t>(axis)] = static_cast<double>(value);
            }
            EIS_LOGD(SWITCH_GENERAL, "i:%d,rawPath:(%f,%f),doc:(%f,%f)", static_cast<int>(i), qpt->rawAccumTrans[i][0],
                     qpt->rawAccumTrans[i][1], qpt->trackingDoc[i][0], qpt->trackingDoc[i][1]);
        }
    }
    // The moment the approach ends, the window restarts flat at the locked position.
    const bool fixedAtNb = first < qpt->isTransFixeds.size() && hnB >= 0 && qpt->isTransFixeds[first] == 1;
    // Both segment branches can reach this step. Row first has to exist because its value is
    // spread over the history before it; with first = 0 there is no history and nothing changes in
    // the guide line.
    if (hnB >= 0 && first < L && (lockHandOver || fixedAtNb)) {
        for (size_t i = 0; i < first; ++i) {
            guide[i][0] = guide[first][0];
            guide[i][1] = guide[first][1];
        }
        EIS_LOGD(SWITCH_GENERAL, "isTransFixeds[%d]=1", hnB);
        // At the hand-over from stage 2 to 3 the smoothed path is levelled at its last value as
        // well. A constant history has zero differences, so no speed from the approach is carried
        // on. If the position was already marked as fixed, the smoothed path is left alone.
        if (lockHandOver && !fixedAtNb && !qpt->smoAccumTrans.empty()) {
            std::vector<std::vector<double>>& smo = qpt->smoAccumTrans;
            const double lastX = LastAt(smo, 0);
            const double lastY = LastAt(smo, 1);
            for (std::vector<double>& e : smo) {
                if (e.size() < 2) continue;
                e[0] = lastX;
                e[1] = lastY;
            }
            EIS_LOGD(SWITCH_GENERAL, "isTransFixeds[%d]=1", qpt->nB);
        }
    }
    // The switch is part of the loop condition, so the window is not walked when logging is off.
    for (size_t i = 0; i < L && g_switch[SWITCH_GENERAL] != 0; ++i) {
        EIS_LOGD(SWITCH_GENERAL, "i:%d, smoAccumTransXY=(%f,%f), trackingGuideLineXY=(%f,%f)", static_cast<int>(i),
                 PairAt(qpt->smoAccumTrans, i, 0), PairAt(qpt->smoAccumTrans, i, 1), guide[i][0], guide[i][1]);
    }
}

// Gives every position and side the pad min(room, qpt_pad) * (1 - cutRatio). With room 120,
// qpt_pad 200 and stage 4 at step ratio 0.5 the pad is 60. Stages other than 2 and 4 cut nothing.
void Prepare2dBoundary(QptParam* qpt, HandheldCurveQptParam& cur, float stepRatio, int stage) {
    float cutRatio = 0.0f;
    if (stage == kStageMovingOut) {
        cutRatio = ClipValue(stepRatio, 0.0f, 0.9f);
    } else if (stage == kStageMovingIn) {
        // The cut stays below 1 so that some pad remains: at least a tenth after a lock was left,
        // at least a fifth otherwise.
        cutRatio = ClipValue(stepRatio, 0.0f, qpt->is1stToTrackLocked != 0 ? 0.9f : 0.8f);
    }
    EIS_LOGD(SWITCH_GENERAL, "TrackingStage:%d, cutRatio:%f", stage, cutRatio);
    const size_t len = static_cast<size_t>(std::max(cur.lenSeg, 0));
    ShapePadRows(cur.handheldFixPadding, len);
    for (size_t i = 0; i < len; ++i) {
        std::vector<float>& row = cur.handheldFixPadding[i];
        for (int s = 0; s < kPadSides; ++s) {
            float room = i < qpt->qptPads.size() ? PadRowAt(qpt->qptPads, i, s) : qpt->qpt_pad;
            // NaN has to be replaced before std::min, which would return it as its first argument.
            // A missing row falls back to qpt_pad in the same way.
            if (std::isnan(room)) room = qpt->qpt_pad;
            row[static_cast<size_t>(s)] = std::min(room, qpt->qpt_pad) * (1.0f - cutRatio);
        }
        EIS_LOGD(SWITCH_GENERAL, "i:%d, cur:(%f,%f,%f,%f)", static_cast<int>(i), row[0], row[1], row[2], row[3]);
    }
}

// Decides whether a data weight may stand, given the direction of the motion. With equal
// directions it stays and transFlag is cleared; otherwise fallback replaces it and transFlag is
// set. fastLow and fastUp are only ever raised, so the caller has to clear them beforehand.
void AdjustQptParamByDirectConsistance(float& qr, const float& /*unusedRef*/, float /*unused*/, float fallback,
                                       bool isSameDirect, int& transFlag, double qrLow, int pannStage, bool& fastLow,
                                       bool& fastUp) {
    // Weights up to 0.1 leave here unchanged, and so do transFlag and both fast flags.
    if (qr <= kDirectQrFloor) return;
    if (isSameDirect) {
        transFlag = 0;
        if (pannStage == 2) fastUp = true;
        EIS_LOGD(SWITCH_GENERAL, "same direction.");
        return;
    }
    // The fast fall is requested only if fallback lies above the larger of qrLow and 0.06. With a
    // qrLow of 0.006 the limit is 0.06, with 0.4 it is 0.4.
    if (std::max(static_cast<float>(qrLow), kFastLowFloor) < fallback) fastLow = true;
    qr = fallback;
    EIS_LOGD(SWITCH_GENERAL, "different direction.");
    transFlag = 1;
}

// Limits how far each weight may move from the previous frame's value in one call. Small
// differences, up to 0.03 for qr and 3 for q1, are taken over at once. Larger ones move by a
// factor: 1.5 or 2 upwards, 0.7 or 0.4 downwards.
void AdjustQptParamByLastTimes(_stb_header_t* /*unusedStb*/, QptParam* /*unusedQpt*/, HandheldCurveQptParam& cur,
                               const HandheldCurveQptParam& last, bool fastUp, bool fastLow) {
    const float up = fastUp ? 2.0f : 1.5f;
    const float down = fastLow ? 0.4f : 0.7f;
    EIS_LOGD(SWITCH_GENERAL, "lastQptParam.qr_uv:(%f,%f),q1_uv:(%f,%f)", last.qrU, last.qrV, last.q1U, last.q1V);
    const auto limit = [up, down](float& c, float l, float tolerance) {
        // Written as a negation so that a NaN weight is left as it is; GetQptParamByTrackingStage
        // replaces a NaN qr at its end.
        if (!(std::fabs(c - l) > tolerance)) return;
        // The clip range ends at the wanted value, so the step can't overshoot. From 0.2 towards
        // 1.0 the normal step gives 0.3 and the fast one 0.4; from 0.9 towards 1.0 the product
        // 1.35 is cut to 1.0. Since the step is a multiple of the previous value, a previous 0
        // yields 0.
        c = c > l ? ClipValue(up * l, l, c) : ClipValue(down * l, c, l);
    };
    limit(cur.qrU, last.qrU, 0.03f);
    limit(cur.qrV, last.qrV, 0.03f);
    limit(cur.q1U, last.q1U, 3.0f);
    limit(cur.q1V, last.q1V, 3.0f);
    EIS_LOGD(SWITCH_GENERAL, "adjustQptParam.qr_uv:(%f,%f),q1_uv:(%f,%f)", cur.qrU, cur.qrV, cur.q1U, cur.q1V);
}

// Blends between the low and high thresholds: stage 1 rises with ratio, stage 2 sits at the high
// end, and every other stage, 0 included, falls with ratio. With qrLow 0.4, qrHigh 2 and ratio
// 0.25, stage 1 gives 0.8 and the falling branch 1.6.
void JudgeQptParamByPannStage(int pannStage, float ratio, QrQ1ThresParam thres, float& qr, float& q1) {
    if (pannStage == 2) {
        qr = thres.qrHigh;
        q1 = thres.q1High;
    } else if (pannStage == 1) {
        qr = thres.qrLow + ratio * (thres.qrHigh - thres.qrLow);
        q1 = thres.q1Low + ratio * (thres.q1High - thres.q1Low);
    } else {
        qr = thres.qrHigh + ratio * (thres.qrLow - thres.qrHigh);
        q1 = thres.q1High + ratio * (thres.q1Low - thres.q1High);
    }
}

// Derives the base weights of both axes from the motion stage and stores them in qpt for
// GetQptParamByTrackingStage. Per axis a base value is blended towards qrHigh, checked against the
// direction of motion and clipped. Under the tracking limits the result is also rate-limited
// against last.
void GetBaseHandheldQptParamByMotion(_stb_header_t* stb, QptParam* qpt, int& pannStageX, int& pannStageY,
                                     const HandheldCurveQptParam& last, double qrLow, double qrHigh) {
    const double a = qrLow;
    const double b = qrHigh;
    // Entry 0 of motionParams serves x and entry 1 serves y, so both must exist. On this way out
    // the pann stages keep the caller's values and the path directions in qpt are not refreshed.
    if (stb->motionDetectParam == nullptr || qpt->motionParams.size() < 2) {
        qpt->baseQrU = qpt->baseQrV = static_cast<float>(a);
        qpt->baseQ1U = qpt->baseQ1V = kMotionQ1;
        EIS_LOGE("stb->motionDetectParam == nullptr, using default.");
        return;
    }
    const float zoomPart = (stb->zoomRatioCurVis - 30.0f) / 70.0f;
    // The ratio falls from 0.025 at zoom 30 and below to 0.020 at zoom 100 and above. Zoom 65 is
    // halfway and gives 0.0225.
    const float baseQrRatio = 0.025f - 0.005f * ClipValue(zoomPart, 0.0f, 1.0f);
    EIS_LOGD(SWITCH_GENERAL, "zoomRatio:%f, baseQrRatio:%f", zoomPart, baseQrRatio);

    const double rawX = LastAt(qpt->rawAccumTrans, 0);
    const double rawY = LastAt(qpt->rawAccumTrans, 1);
    const double smoX = LastAt(qpt->smoAccumTrans, 0);
    const double smoY = LastAt(qpt->smoAccumTrans, 1);
    const double glX = LastAt(qpt->trackingGuideLine, 0);
    const double glY = LastAt(qpt->trackingGuideLine, 1);
    float diffRawX = 0.0f;
    float diffRawY = 0.0f;
    GetPathDirection(rawX, smoX, rawY, smoY, diffRawX, diffRawY, qpt->smoDirectX, qpt->smoDirectY);
    float diffX = 0.0f;
    float diffY = 0.0f;
    // smoTK_directX and smoTK_directY are read again by UpdateTrackingParamByDirectAndBoundary, so
    // this function has to run before it. The differences against the guide line, not those
    // against the raw path, enter the direction test below.
    GetPathDirection(glX, smoX, glY, smoY, diffX, diffY, qpt->smoTK_directX, qpt->smoTK_directY);

    // The transition flags are written to the newest frame, while the stages of this setup come
    // from the frame oisDelayNum back.
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    float qrAxis[2] = {0.0f, 0.0f};
    float q1Axis[2] = {kMotionQ1, kMotionQ1};  // the motion rules leave q1 at its base; only the rate limit moves it
    bool fastLow = false;
    bool fastUp = false;
    for (int axis = 0; axis < 2; ++axis) {
        // The helper below never lowers these flags, so without this reset the y axis would
        // inherit those of x.
        fastLow = false;
        fastUp = false;
        const MotionParam& m = qpt->motionParams[static_cast<size_t>(axis)];
        const int smoDirect = axis == 0 ? qpt->smoDirectX : qpt->smoDirectY;
        const float diff = axis == 0 ? diffX : diffY;
        const float lastQ1 = axis == 0 ? last.q1U : last.q1V;
        int& transFlag = axis == 0 ? newest->motionParamX.firstTransToPann : newest->motionParamY.firstTransToPann;
        const int pannStage = m.pannStage;
        (axis == 0 ? pannStageX : pannStageY) = pannStage;
        // With zoom 30, ratio2 = 10 and qrLow = 0.006 the base is 0.025 * 10 + 0.006 = 0.256.
        const float base = qpt::ToSingle(baseQrRatio * m.ratio2 + a);
        if (axis == 0) {
            EIS_LOGD(SWITCH_GENERAL, "init firstTransToPannX:%d", m.firstTransToPann);
        } else {
            EIS_LOGD(SWITCH_GENERAL, "init firstTransToPannY:%d", m.firstTransToPann);
        }
        float qr = base;
        // In pann stage 0 the base value is used as it is and the transition flag is not touched.
        if (pannStage != 0) {
            const bool isSameDirect = IsSameDirection(smoDirect, m.direction, std::fabs(diff), kTolerableDiff);
            if (axis == 0) {
                EIS_LOGD(SWITCH_GENERAL, "X diff:%f, tolerableDiff:%d, isSameDirect:%d", diff, 1, isSameDirect);
            } else {
                EIS_LOGD(SWITCH_GENERAL, "Y diff:%f, tolerableDiff:%d, isSameDirect:%d", diff, 1, isSameDirect);
            }
            if (pannStage == 1) {
                // Stage 1 climbs from base to qrHigh, stage 2 stays there and the last branch
                // descends again. From base 0.256 to 2, a step ratio of 0.5 gives 1.128 in either
                // direction.
                qr = static_cast<float>(base + m.stepRatio * (b - base));
            } else if (pannStage == 2) {
                qr = static_cast<float>(b);
            } else {
                qr = static_cast<float>(b + m.stepRatio * (base - b));
            }
            const float unused = 0.0f;
            AdjustQptParamByDirectConsistance(qr, unused, unused, lastQ1, isSameDirect, transFlag, a, pannStage,
                                              fastLow, fastUp);
            if (axis == 0) {
                EIS_LOGD(SWITCH_GENERAL, "qrX:%f,lastQrX:%f", qr, last.qrU);
                EIS_LOGD(SWITCH_GENERAL, "X stage:%d,fastLow:%d,fastUp:%d", pannStage, fastLow, fastUp);
            } else {
                EIS_LOGD(SWITCH_GENERAL, "qrY:%f,lastQrY:%f", qr, last.qrV);
                EIS_LOGD(SWITCH_GENERAL, "y stage:%d,fastLow:%d,fastUp:%d", pannStage, fastLow, fastUp);
            }
        }
        // Clipping comes after the direction rule, so a fallback value is bounded too. In stage 1
        // the 1.128 of the example above ends at 0.5.
        qrAxis[axis] = ClipValue(qr, static_cast<float>(a), pannStage == 1 ? kPannInQrCap : static_cast<float>(b));
    }
    EIS_LOGD(SWITCH_GENERAL, "qrX:%f,qrY:%f,q1X:%f,q1Y:%f", qrAxis[0], qrAxis[1], q1Axis[0], q1Axis[1]);
    constexpr double kTiny = 1.1754943508222875e-38;  // 2^-126
    // This recognises the tracking call by its two limits. The tolerance is far smaller than the
    // spacing of doubles at these values, so it amounts to a test for equality: the caller must
    // pass kQrLowTracking widened from float, as a double literal 0.006 would not match. The call
    // for stage 0 passes 0.4 and skips the rate limit.
    if (std::fabs(a - static_cast<double>(kQrLowTracking)) < kTiny && std::fabs(b - kQrHigh) < kTiny) {
        // While tracking, the motion weights follow the previous frame's at a limited rate (the y axis's flags).
        HandheldCurveQptParam limited;
        limited.qrU = qrAxis[0];
        limited.qrV = qrAxis[1];
        limited.q1U = q1Axis[0];
        limited.q1V = q1Axis[1];
        AdjustQptParamByLastTimes(stb, qpt, limited, last, fastUp, fastLow);
        qrAxis[0] = limited.qrU;
        qrAxis[1] = limited.qrV;
        q1Axis[0] = limited.q1U;
        q1Axis[1] = limited.q1V;
    }
    qpt->baseQrU = qrAxis[0];
    qpt->baseQrV = qrAxis[1];
    qpt->baseQ1U = q1Axis[0];
    qpt->baseQ1V = q1Axis[1];
}

// Weights of stage 2. An axis keeps its new data weight only if the smoothed path's direction has
// the same sign as the tracking direction; the boundary rule then works on the outcome. Without a
// trackingParam the weights stay as the caller set them.
void UpdateTrackingParamByDirectAndBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur,
                                            HandheldCurveQptParam& last, float qrTrack) {
    const TrackingParam* tp = stb->trackingParam;
    if (tp == nullptr) {
        EIS_LOGE("trackingParam is nullptr, early returned.");
        return;
    }
    // Against the tracking direction (or no direction): keep the previous data weight.
    if (static_cast<int64_t>(tp->trackDirect[0]) * qpt->smoTK_directX <= 0) cur.qrU = last.qrU;
    // The product is formed in 64 bits so that it can't overflow. Directions 1 and -1 give -1 and
    // bring back the previous weight, and so does a direction of 0.
    if (static_cast<int64_t>(tp->trackDirect[1]) * qpt->smoTK_directY <= 0) cur.qrV = last.qrV;
    EIS_LOGD(SWITCH_GENERAL, "handheldQptParam_qr:(%f,%f)", cur.qrU, cur.qrV);
    qpt::UpdateQptParamByTrackBoundary(stb, qpt, cur, TrackBound(0.5f, qrTrack), 1, 0);
    EIS_LOGD(SWITCH_GENERAL, "handheldQptParam.qrU:%f,qrV:%f,q1U:%f,q1V:%f", cur.qrU, cur.qrV, cur.q1U, cur.q1V);
}

void UpdateTrackingParamByStdAndBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, bool isPanX,
                                         bool isPanY) {
    // This is the same frame from which Prepare2dQptParam takes the stage, so the body rotation
    // and the stage belong together.
    const StbFrameInfo* frame = StbFrameBack(stb, stb->oisDelayNum);
    const QrChoices choices{0.1f, 0.5f, 1.2f, 0.3f, 1.5f, 1.7f, 1.2f, 1.5f};
    AdjustQptParamByBboxStd(qpt->stdBboxCetSmoX, qpt->stdBboxCetSmoY, cur.qrU, cur.qrV, frame->bboxInfo.rotation,
                            isPanX, isPanY, choices);
    EIS_LOGD(SWITCH_GENERAL, "handheldQptParam_qr:(%f,%f)", cur.qrU, cur.qrV);
    // The boundary rule runs last, on the weights left by the spread rule, so closeness to a bound
    // has the final word within this stage.
    qpt::UpdateQptParamByTrackBoundary(stb, qpt, cur, TrackBound(0.5f, 1.5f), 1, 0);
    EIS_LOGD(SWITCH_GENERAL, "handheldQptParam.qrU:%f,qrV:%f,q1U:%f,q1V:%f", cur.qrU, cur.qrV, cur.q1U, cur.q1V);
}

// Turns the distance between raw and smoothed path into a feedback factor per axis: coef * exp(4 *
// distance / pad) * sqrt(gyro spread), held between 0.001 and 20. A distance of 90 at pad 180 with
// coef 0.03 and spread 4 gives about 0.44.
void Update2dQptParamByPathDiff(_stb_header_t* stb, QptParam* qpt, float& feedbackX, float& feedbackY) {
    const float z = stb->zoomRatioPreVis;
    float pad = 180.0f;
    float coef = 0.03f;
    if (z < 15.0f) {
        // Below zoom 15 the pad shrinks and the coefficient grows, so the same distance weighs
        // more. Zoom 12.5 gives a pad of 130 and a coefficient of about 0.082; at zoom 10 they are
        // at their limits of 80 and 0.18.
        pad = ClipValue(80.0f + 100.0f * (z - 10.0f) / 5.0f, 80.0f, 180.0f);
        coef = ClipValue(0.03f * std::exp((15.0f - z) / 2.5f), 0.03f, 0.18f);
    }
    const size_t nb = static_cast<size_t>(std::max(qpt->nB, 0));
    // The raw position at nB is compared with the last smoothed one. Missing rows count as 0.
    const double padRatioX = std::fabs(PairAt(qpt->rawAccumTrans, nb, 0) - LastAt(qpt->smoAccumTrans, 0)) / pad;
    const double padRatioY = std::fabs(PairAt(qpt->rawAccumTrans, nb, 1) - LastAt(qpt->smoAccumTrans, 1)) / pad;
    // A missing motion entry counts as spread 0, which brings the feedback down to its lower limit
    // of 0.001.
    const float stdX = qpt->motionParams.size() > 0 ? qpt->motionParams[0].gTStdCur : 0.0f;
    const float stdY = qpt->motionParams.size() > 1 ? qpt->motionParams[1].gTStdCur : 0.0f;
    const auto feedback = [coef](double padRatio, float gyroStd) {
        const float f =
            ClipValue(static_cast<float>(coef * std::exp(4.0 * padRatio) * std::sqrt(static_cast<double>(gyroStd))),
                      0.001f, 20.0f);
        // The root of a negative spread is NaN; a NaN that comes through the clip is replaced by
        // the neutral factor 1.
        return std::isnan(f) ? 1.0f : f;
    };
    feedbackX = feedback(padRatioX, stdX);
    feedbackY = feedback(padRatioY, stdY);
    EIS_LOGD(SWITCH_GENERAL, "feedbackX,feedbackY:(%lf,%lf) padRatioX, padRatioY:(%lf,%lf)qptPad %f, gyroStd(%f,%f)",
             static_cast<double>(feedbackX), static_cast<double>(feedbackY), padRatioX, padRatioY, pad, stdX, stdY);
}

// Computes the curve parameters of one segment in a work record and publishes them to qpt. Stages
// 1 to 4 start from motion or fixed weights, apply their own rules and are then limited against
// the previous frame; stage 0 uses a fixed small data weight and no limit. If no work record can
// be had, qpt keeps its former parameters.
void GetQptParamByTrackingStage(_stb_header_t* stb, QptParam* qpt, int stage, float stepRatio) {
    // Declared outside the call because w can point to the record it owns, which then has to live
    // until the function ends.
    std::unique_ptr<qpt::QptTranslationWork> local;
    qpt::QptTranslationWork* w =
        qpt::StreamOrOwnWork(stb->pathHandle != nullptr ? &stb->pathHandle->qptWork : nullptr, local);
    if (w == nullptr) return;
    HandheldCurveQptParam& cur = w->curveCur;
    HandheldCurveQptParam& last = w->curveLast;
    const int len = qpt->lenSeg;
    // The work record can be the stream's own and still hold the last segment's values, so the
    // fields are set afresh.
    cur.qrU = cur.qrV = 0.0f;
    cur.q1U = cur.q1V = 0.0f;
    cur.q2 = kTrackQ2;
    cur.q3 = kTrackQ3;
    cur.nB = qpt->nB;
    cur.lenSeg = len;
    cur.pad = qpt->qpt_pad;
    // A full copy is needed, since lastHandheldQptParam is overwritten at the end while the rules
    // still compare against the old values.
    last = qpt->lastHandheldQptParam;

    // Shapes cur's lenSeg pad rows and writes every side of each.
    Prepare2dBoundary(qpt, cur, stepRatio, stage);
    // If the motion step returns early these values remain, and 1 counts as not panning in stage
    // 3.
    int pannStageX = 1;
    int pannStageY = 1;
    if (stage != kStageNone) {
        GetBaseHandheldQptParamByMotion(stb, qpt, pannStageX, pannStageY, last, static_cast<double>(kQrLowTracking),
                                        kQrHigh);
        cur.q1U = qpt->baseQ1U;
        cur.q1V = qpt->baseQ1V;
        if (stage == kStageLocking) {
            cur.qrU = qpt->baseQrU;
            cur.qrV = qpt->baseQrV;
            qpt::UpdateQptParamByTrackBoundary(stb, qpt, cur, TrackBound(0.1f, 0.5f), 1, 0);
        } else {
            // From stage 2 on, the motion's data weights are replaced by 1.5 and only its q1
            // values are kept. Stage 1 is the one that uses both.
            cur.qrU = cur.qrV = kStageQr;
            if (stage == kStageMovingIn) {
                UpdateTrackingParamByDirectAndBoundary(stb, qpt, cur, last, kStageQr);
            } else if (stage == kStageFollowing) {
                UpdateTrackingParamByStdAndBoundary(stb, qpt, cur, pannStageX == 2 || pannStageX == 3,
                                                    pannStageY == 2 || pannStageY == 3);
            } else {
                qpt::UpdateQptParamByTrackBoundary(stb, qpt, cur, TrackBound(0.1f, 0.5f), 1, 0);
            }
        }
        EIS_LOGD(SWITCH_GENERAL, "temp handheldQptParam.qrU:%f,q1U:%f,qrV:%f,q1V:%f", cur.qrU, cur.q1U, cur.qrV,
                 cur.q1V);
        // Applied after all stage rules, with the normal factors, so that a change of stage
        // doesn't make the weights jump. If the target stays at 1.5, a weight of 0.2 goes through
        // 0.3, 0.45, 0.675 and 1.0125 before it arrives.
        AdjustQptParamByLastTimes(stb, qpt, cur, last, false, false);
        EIS_LOGD(SWITCH_GENERAL, "handheldQptParam.qrU:%f,q1U:%f,qrV:%f,q1V:%f", cur.qrU, cur.q1U, cur.qrV, cur.q1V);
    } else {
        GetBaseHandheldQptParamByMotion(stb, qpt, pannStageX, pannStageY, last, static_cast<double>(kQrLowHandheld),
                                        kQrHigh);
        Update2dQptParamByPathDiff(stb, qpt, qpt->feedbackX, qpt->feedbackY);
        // The data weight is fixed here and takes effect at once; the motion weights remain
        // available in baseQrU and baseQrV. When a tracking stage follows, the limit above lets
        // the weight climb from 0.001 by a factor of 1.5 per call, which takes about 19 calls to
        // reach 1.5.
        cur.qrU = cur.qrV = kNoTrackQr;
        cur.q1U = qpt->baseQ1U;
        cur.q1V = qpt->baseQ1V;
    }
    cur.qrU = ClipValue(cur.qrU, kQrMin, kQrMax);
    cur.qrV = ClipValue(cur.qrV, kQrMin, kQrMax);
    // A NaN must not get past this point: stored as the last value, it would return in later
    // segments through the rules that reuse the previous weight.
    if (std::isnan(cur.qrU)) cur.qrU = last.qrU;
    if (std::isnan(cur.qrV)) cur.qrV = last.qrV;
    qpt->trackStage = stage;
    // Both copies are needed: handheldQptParam carries the current parameters and nB, and
    // lastHandheldQptParam is the reference for the limits in the next call.
    CopyCurveInto(qpt->handheldQptParam, cur);
    CopyCurveInto(qpt->lastHandheldQptParam, cur);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, stb->zoomRatioCur:%f, qr_uv:(%f,%f), q1_uv:(%f,%f), q2:%f, q3:%f", stb->k,
             stb->zoomRatioCur, cur.qrU, cur.qrV, cur.q1U, cur.q1V, cur.q2, cur.q3);
}
