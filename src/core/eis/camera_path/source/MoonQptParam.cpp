// Moon-scene pads and weights of the 2-D translation programs.
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/MoonQptParam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/debug/EisPathDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"
#include "core/eis/camera_path/source/SceneStrategy.h"
#include "core/eis/SinglePrecision.h"
#include "core/tracking/TrackingStage.h"
#include "logging/EisLog.h"

namespace {

// Sides are indexed left, right, top, bottom, so 0 and 1 belong to the horizontal axis and 2 and 3
// to the vertical one. The pad rows and padFadeRate share this order.
constexpr int kPadSides = 4;
// GetQptParamMoon clips qrU and qrV to kQrMin..kQrMax after the stage choice and the boundary and
// static adjustments have been made.
constexpr float kQrMin = 0.001f;
constexpr float kQrMax = 5.0f;
constexpr float kFastFade = 20.0f;       // pixels per frame on the side away from the smoothed path
constexpr float kMacroClearFade = 5.0f;  // pixels per frame while the super-macro pads clear
constexpr int kSuperMacroTargetSensor = 4;

// Answers 0.0 for a missing row or a row too short for axis, so callers may pass index 0 for an
// empty list. A size_t index that wrapped below zero is also out of range and reads as 0.0.
double PairAt(const std::vector<std::vector<double>>& w, size_t i, int axis) {
    return i < w.size() && w[i].size() > static_cast<size_t>(axis) ? w[i][static_cast<size_t>(axis)] : 0.0;
}

}  // namespace

// Fills qpt->padFadeRate, the pixels PrepareQptBoundaryMoon takes off each side per frame while
// the pads fade. The rates are zero outside MOON_OUT, uniform while the super-macro pads clear,
// and otherwise chosen per side from where the smoothed path lies relative to the raw one.
// stillFlag is an output and is set in every case.
void CalcPadFadeRate(_stb_header_t* stb, const StbFrameInfo* newest, QptParam* qpt, HandheldCurveQptParam& /*cur*/,
                     int preStage, int curStage, int& stillFlag, bool isPowerMode) {
    const bool noPann = qpt->isPannQueue.empty() || qpt->isPannQueue.back() != 1;
    // isInstantStatic is enough by itself; without it both pan stages must be 0 and the newest pan
    // queue entry must differ from 1. An empty queue counts as no pan.
    stillFlag = (qpt->isInstantStatic != 0 || (newest->pannStageX == 0 && newest->pannStageY == 0 && noPann)) ? 1 : 0;
    float* rate = qpt->padFadeRate;
    if (curStage != MOON_OUT) {
        std::fill(rate, rate + kPadSides, 0.0f);
    } else if (stb->isMacro2dClear == 0) {
        std::fill(rate, rate + kPadSides, kMacroClearFade);
    } else {
        // The slow side follows the frame's raw motion, at least 1 pixel and at most cap. Without
        // power mode at zoom 10, a deltaX of -7 gives 3 and one of 0.2 gives 1.
        const float cap = isPowerMode ? 20.0f : (stb->zoomRatioCurVis > 40.0f ? 2.0f : 3.0f);
        float slowX = ClipValue(std::fabs(newest->deltaX), 1.0f, cap);
        float slowY = ClipValue(std::fabs(newest->deltaY), 1.0f, cap);
        // While still (or right after MOON_STATIC) the side the smoothed path lies on keeps its pad.
        if (!(preStage == MOON_OUT && stillFlag == 0)) {
            slowX = 0.0f;
            slowY = 0.0f;
        }
        // The two paths are read at different rows: the smoothed one at its last entry, the raw
        // one at row nB. An empty smoothed path reads as 0.
        const size_t last = qpt->smoAccumTrans.empty() ? 0 : qpt->smoAccumTrans.size() - 1;
        const size_t nb = static_cast<size_t>(qpt->nB);
        const float smoU = qpt::ToSingle(PairAt(qpt->smoAccumTrans, last, 0));
        const float smoV = qpt::ToSingle(PairAt(qpt->smoAccumTrans, last, 1));
        const float rawU = qpt::ToSingle(PairAt(qpt->rawAccumTrans, nb, 0));
        const float rawV = qpt::ToSingle(PairAt(qpt->rawAccumTrans, nb, 1));
        // With smoU 12 and rawU 9 the difference is 3, so left fades by slowX and right by 20.
        // Equal positions take the other branch. The vertical axis follows the same rule.
        if (smoU - rawU > 0.0f) {
            rate[0] = slowX;
            rate[1] = kFastFade;
        } else {
            rate[0] = kFastFade;
            rate[1] = slowX;
        }
        if (smoV - rawV > 0.0f) {
            rate[2] = slowY;
            rate[3] = kFastFade;
        } else {
            rate[2] = kFastFade;
            rate[3] = slowY;
        }
        EIS_LOGD(SWITCH_GENERAL, "preRaw:(%f,%f),curRaw:(%f,%f),preSmo:(%f,%f),curPad:(%f,%f,%f,%f)",
                 PairAt(qpt->rawAccumTrans, nb - static_cast<size_t>(qpt->n_f), 0),
                 PairAt(qpt->rawAccumTrans, nb - static_cast<size_t>(qpt->n_f), 1), rawU, rawV, smoU, smoV, rate[0],
                 rate[1], rate[2], rate[3]);
    }
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,curStage:%d,isMacro2dClear:%d,isInstantStatic:%d,isStaicEnough:%d,fadeRateX:(%f,%f),"
             "fadeRateY:(%f,%f),rawDelta:(%f,%f)",
             stb->k, curStage, stb->isMacro2dClear, qpt->isInstantStatic, stillFlag, rate[0], rate[1], rate[2], rate[3],
             newest->deltaX, newest->deltaY);
}

// Builds this frame's pad rows in three steps: choose the target maxQptPad and floor minQptPad,
// carry the history rows over from last, then move each newer row from its previous value towards
// the target or floor, within the room in qptPads. It also updates isMacro2dClear and may end
// power mode, so it changes stream state as well as cur and last.
void PrepareQptBoundaryMoon(_stb_header_t* stb, Dynamic2dParam* mp, QptParam* qpt, HandheldCurveQptParam& cur,
                            HandheldCurveQptParam& last) {
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    const StbFrameInfo* prev = StbFrameBack(stb, 1);
    const int curStage = newest->moonStage;
    const int preStage = prev->moonStage;
    const bool macro = newest->isSuperMarco != 0;
    const float zoom = stb->zoomRatioCurVis;
    // Leaving super macro starts the uniform fade. The flag has to be reset before CalcPadFadeRate
    // runs below, so that the fade applies from this same frame.
    if (prev->isSuperMarco != 0 && !macro) {
        stb->isMacro2dClear = 0;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,lastSuperMarco:%d,curSuperMarco:%d,isMacro2dClear:%d", stb->k,
                 prev->isSuperMarco, newest->isSuperMarco, stb->isMacro2dClear);
    }
    float maxQptPad = 5.0f;
    float step = 1.5f;
    if (macro) {
        const size_t nb = static_cast<size_t>(qpt->nB);
        // The tightest of the four sides at row nB decides the super-macro target for all sides.
        float eisPad = PadRowAt(qpt->qptPads, nb, 0);
        for (int s = 1; s < kPadSides; ++s) eisPad = std::min(eisPad, PadRowAt(qpt->qptPads, nb, s));
        // Below 50 pixels the target is 80 percent of the tightest side, held to 0..20: 20 gives
        // 16, 30 gives 24 and is cut to 20, a negative side gives 0. From 50 up the wide target
        // applies, and each side is still cut to its own limit later.
        if (eisPad < 50.0f) {
            maxQptPad = ClipValue(eisPad * 0.8f, 0.0f, 20.0f);
        } else {
            maxQptPad = (zoom < 7.0f || stb->sensorId == kSuperMacroTargetSensor) ? 100.0f : 150.0f;
        }
        EIS_LOGD(SWITCH_GENERAL, "eisPad:%f,widePad:%f", eisPad, maxQptPad);
    } else if (zoom >= stb->enable2dZoomRatio && curStage == MOON_STATIC) {
        // Power mode takes precedence over the moon scene flag. The smaller step above zoom 35
        // lowers the minimum shrink per frame for pads that are still above the target.
        maxQptPad = mp->isPowerMode != 0 ? 200.0f : (newest->isMoonScene != 0 ? 80.0f : 50.0f);
        step = zoom > 35.0f ? 0.2f : 0.5f;
    }
    float minQptPad = 0.0f;
    // With the 3-D warp on, the floor is nonzero just for super macro with 2-D on, where it equals
    // the target and keeps the pads from fading below it. With 3-D off and 2-D on it is half the
    // target: 50 gives 25.
    if (newest->eis3dEnable != 0) {
        minQptPad = (newest->eis2dEnable != 0 && macro) ? maxQptPad : 0.0f;
    } else {
        minQptPad = newest->eis2dEnable != 0 ? maxQptPad * 0.5f : 0.0f;
    }
    // Overrides each case above, so at zoom 30 a floor of 25 becomes 5, and a floor of 0 becomes 5
    // too.
    if (zoom > 25.0f) minQptPad = 5.0f;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,zoomRatio:%f,isSuperMarco:%d,eis3dEnable:%d,eis2dEnable:%d,maxQptPad:%f,minQptPad:%f", stb->k,
             zoom, newest->isSuperMarco, newest->eis3dEnable, newest->eis2dEnable, maxQptPad, minQptPad);

    int stillFlag = 0;
    // Must come before the row loop, which subtracts the rates written here.
    CalcPadFadeRate(stb, newest, qpt, cur, preStage, curStage, stillFlag, mp->isPowerMode != 0);

    const size_t len = static_cast<size_t>(std::max(cur.lenSeg, 0));
    // Both lists are shaped to len rows first because the loops below index them directly, without
    // a range check.
    ShapePadRows(last.handheldFixPadding, len);
    ShapePadRows(cur.handheldFixPadding, len);
    // At this frame the history in last is seeded with the floor, cut to each side's room, so that
    // the carry-over and the fades below start from defined pads.
    if (stb->k == stb->img_num) {
        for (size_t i = 0; i < len; ++i) {
            for (int s = 0; s < kPadSides; ++s) {
                last.handheldFixPadding[i][static_cast<size_t>(s)] = std::min(PadRowAt(qpt->qptPads, i, s), minQptPad);
            }
        }
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,handheldFixPadding initialize is done", stb->k);
    }
    // The last nB rows of the previous frame become the first nB rows of this one. With nB 6 and
    // lenSeg 11 the shift is 5, so rows 5 to 10 of last land in rows 0 to 5. A source row before
    // the start, possible when nB exceeds lenSeg, gives 0.
    const int shift = cur.lenSeg - cur.nB;
    for (int i = 0; i < cur.nB && i < cur.lenSeg; ++i) {
        const int from = i + shift;
        for (int s = 0; s < kPadSides; ++s) {
            cur.handheldFixPadding[static_cast<size_t>(i)][static_cast<size_t>(s)] =
                from >= 0 && from < cur.lenSeg
                    ? last.handheldFixPadding[static_cast<size_t>(from)][static_cast<size_t>(s)]
                    : 0.0f;
        }
    }
    for (int i = std::max(cur.nB, 0); i < cur.lenSeg; ++i) {
        const size_t row = static_cast<size_t>(i);
        float pad[kPadSides];
        for (int s = 0; s < kPadSides; ++s) {
            // The starting value is the same row of the previous frame's pads, not the preceding
            // row of cur, so each row decays over time independently of its neighbours.
            const float prevPad = last.handheldFixPadding[row][static_cast<size_t>(s)];
            const float limit = PadRowAt(qpt->qptPads, row, s);
            if (mp->isPowerMode != 0 && mp->isPowerLeaking != 0) {
                // Power mode drains by 30 percent a frame: 100 goes to 70, then 49, down to the
                // floor. The limit is applied last and wins over the floor, so a floor of 5 with 3
                // pixels of room gives 3.
                pad[s] = std::min(std::max(prevPad * 0.7f, minQptPad), limit);
            } else if (curStage == MOON_STATIC) {
                const float ori = std::min(limit, maxQptPad);
                EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,curStage:%d,ori decayPad(%f)", stb->k, curStage, ori);
                // The snap distance is a tenth of the target, at most 5 pixels: 0.5 for a target
                // of 5, and 5 for a target of 50 or more.
                const float thr = std::min(maxQptPad * 0.1f, 5.0f);
                // Shrinking is gradual, while growing takes effect at once. With target 50 and
                // step 0.5, a pad of 80 goes to 72 and then 64.8; 56 steps to 50.4 and snaps to
                // 50; a pad of 10 jumps straight to 50 if the limit allows.
                if (prevPad > maxQptPad + thr) {
                    float stepped = prevPad - std::max(prevPad * 0.1f, step);
                    // Every side snaps to the target once a step lands within thr of it.
                    if (std::fabs(stepped - maxQptPad) < thr) stepped = maxQptPad;
                    pad[s] = std::min(limit, stepped);
                } else {
                    pad[s] = ori;
                }
            } else {
                // With floor 0 and enough room, a pad of 30 on a side fading by 20 goes to 10 and
                // then to 0. Here too the limit wins over the floor.
                pad[s] = std::min(std::max(prevPad - qpt->padFadeRate[s], minQptPad), limit);
            }
            // A negative limit (no room left by the 3-D warp) gives no room, never an inverted bound.
            if (!(pad[s] > 0.0f)) pad[s] = 0.0f;
        }
        if (mp->isPowerMode != 0 && mp->isPowerLeaking != 0) {
            EIS_LOGD(SWITCH_GENERAL, "MOON_POWER_STATIC OUT MODE. stb->k:%d,padLeft:%f", stb->k, pad[0]);
        } else if (curStage == MOON_STATIC) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,after decayPad(%f,%f,%f,%f)", stb->k, pad[0], pad[1], pad[2], pad[3]);
        } else {
            EIS_LOGD(SWITCH_GENERAL, "MOON_OUT MODE. stb->k:%d,isTripodBack:%d", stb->k, 0);
        }
        const float padX = pad[0] + pad[1];
        const float padY = pad[2] + pad[3];
        // Each axis compares the sum of its two sides with twice the floor plus 5 pixels of slack.
        // A floor of 5 gives 15, so sides of 8 and 6 count as nearly clear; both axes must pass.
        const float outTh = 2.0f * minQptPad + 5.0f;
        const bool isNearlyClear2d = padX <= outTh && padY <= outTh;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,curStage:%d,padX:%f,padY:%f,minQptPad:%f,outTh:%f,isNearlyClear2d:%d",
                 stb->k, curStage, padX, padY, minQptPad, outTh, isNearlyClear2d);
        // Power mode ends once the drained pads are nearly gone. The flags change inside the row
        // loop, so any later row of this frame already takes the stage branch instead of the
        // drain.
        if (mp->isPowerMode != 0 && mp->isPowerLeaking != 0 && isNearlyClear2d) {
            mp->isPowerMode = 0;
            mp->isPowerLeaking = 0;
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,curStage:%d,isPowerOutMode:%d,isPowerMode:%d,isPowerLeaking:%d", stb->k,
                     curStage, 1, mp->isPowerMode, mp->isPowerLeaking);
        }
        // MOON_STATIC ends the super-macro clearing immediately, because it steers the pads to its
        // own target; MOON_OUT waits until they are nearly clear. From the next frame
        // CalcPadFadeRate then uses per-side rates again.
        if (!macro && stb->isMacro2dClear == 0 &&
            (curStage == MOON_STATIC || (curStage == MOON_OUT && isNearlyClear2d))) {
            stb->isMacro2dClear = 1;
        }
        for (int s = 0; s < kPadSides; ++s) cur.handheldFixPadding[row][static_cast<size_t>(s)] = pad[s];
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,preStage:%d,curStage:%d,padLeft:%f,padRight:%f,padTop:%f,padBottom:%f,isNearlyClear2d:%d",
                 stb->k, preStage, curStage, pad[0], pad[1], pad[2], pad[3], isNearlyClear2d);
    }
    // The switch is part of the loop condition, so the rows are not walked when general logging is
    // off.
    for (int i = 0; i < cur.lenSeg && g_switch[SWITCH_GENERAL] != 0; ++i) {
        const std::vector<float>& row = cur.handheldFixPadding[static_cast<size_t>(i)];
        EIS_LOGD(SWITCH_GENERAL, "i:%d, cur:(%f,%f,%f,%f)", i, row[0], row[1], row[2], row[3]);
    }
}

namespace qpt {

// Raises the data weights when the newest smoothed position comes close to its bounds, then lets
// the static weight replace them. The two enables are independent, and with both 0 cur is left
// unchanged.
void UpdateQptParamByTrackBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                                   int enableTrack, int enableStatic) {
    if (enableTrack != 0) {
        const size_t n = static_cast<size_t>(qpt->nB);
        const size_t last = qpt->smoAccumTrans.empty() ? 0 : qpt->smoAccumTrans.size() - 1;
        float diff[2];
        float boundU[2];
        float boundL[2];
        float smooth[2];
        for (int axis = 0; axis < 2; ++axis) {
            const std::vector<std::vector<double>>& b = axis == 0 ? qpt->boundX : qpt->boundY;
            boundU[axis] = qpt::ToSingle(PairAt(b, n, 0));
            boundL[axis] = qpt::ToSingle(PairAt(b, n, 1));
            // The gap narrows the allowed range at both ends. With bounds 40 and -40 and gap 5 the
            // range is 35 to -35: a position of 30 is 5 from the upper end and 65 from the lower,
            // so diff is 5. At or past an end diff is 0.
            const float upper = boundU[axis] - bound.gap;
            const float lower = boundL[axis] + bound.gap;
            const float s = qpt::ToSingle(PairAt(qpt->smoAccumTrans, last, axis));
            smooth[axis] = s;
            const float distU = s < upper ? upper - s : 0.0f;
            const float distL = s > lower ? s - lower : 0.0f;
            diff[axis] = std::min(distU, distL);
        }
        // One axis near its bound is enough to raise the weights of both. Taking the maximum means
        // tracking cannot lower a weight already chosen.
        const bool track = diff[0] < bound.diffThres || diff[1] < bound.diffThres;
        if (track) {
            cur.qrU = std::max(cur.qrU, bound.qrTrack);
            cur.qrV = std::max(cur.qrV, bound.qrTrack);
        }
        EIS_LOGD(
            SWITCH_GENERAL,
            "gap:%f,BoundX:(%f,%f),smoothX:%f,BoundY:(%f,%f),smoothY:%f,diffBound:(%f,%f),diffThres:%f,trackFlag:%d",
            bound.gap, boundU[0], boundL[0], smooth[0], boundU[1], boundL[1], smooth[1], diff[0], diff[1],
            bound.diffThres, track);
    }
    // Runs after the tracking step and assigns outright, so an instantly static frame gets
    // qrStatic even if tracking has just raised the weight.
    if (enableStatic != 0 && qpt->isInstantStatic != 0) {
        cur.qrU = bound.qrStatic;
        cur.qrV = bound.qrStatic;
        EIS_LOGD(SWITCH_GENERAL, "is slow.");
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,enableTrack:%d,enableStatic:%d,,qr:(%f,%f)", stb->k, enableTrack, enableStatic,
             cur.qrU, cur.qrV);
}

}  // namespace qpt

// Applies the static override alone, without the boundary test; when disabled or not instantly
// static, the weights stay as they were.
void UpdateQptParamByMove(_stb_header_t* /*stb*/, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                          int enable) {
    if (enable != 0 && qpt->isInstantStatic != 0) {
        cur.qrU = bound.qrStatic;
        cur.qrV = bound.qrStatic;
        EIS_LOGD(SWITCH_GENERAL, "is slow.");
    }
}

// Chooses the weights by stage first, then super macro, then power mode. enable is set for
// MOON_STATIC and for super macro; in the other two branches it stays 0, and the closing call
// leaves qrU and qrV as chosen here.
void PrepareQpWeightsMoon(_stb_header_t* stb, Dynamic2dParam* mp, QptParam* qpt, const HandheldCurveQptParam& last,
                          HandheldCurveQptParam& cur, int stage, int isSuperMarco, float /*unused*/) {
    const float zoom = stb->zoomRatioCurVis;
    const bool power = mp->isPowerMode != 0;
    QrBoundParam bound{};
    int enable = 0;
    float qr = 0.001f;
    float q1 = 10.0f;
    if (stage == MOON_STATIC) {
        enable = 1;
        if (isSuperMarco != 0) {
            qr = 0.02f;
            q1 = 40.0f;
            // These lists fill QrBoundParam by position, so reordering its fields would silently
            // change what each number controls.
            bound = {0.05f, zoom < 15.0f ? 0.25f : 0.3f, 0.05f, 20.0f, 30.0f, 6.0f};
        } else {
            // Any nonzero newest queue entry counts as panning here, while CalcPadFadeRate tests
            // for exactly 1. Power mode ignores the pan and keeps 0.001.
            const bool pann = !qpt->isPannQueue.empty() && qpt->isPannQueue.back() != 0;
            qr = power ? 0.001f : (pann ? 0.3f : 0.1f);
            bound = {0.05f, zoom > 30.0f ? 0.8f : 1.5f, 0.05f, 10.0f, 0.0f, 6.0f};
        }
        cur.qrU = cur.qrV = qr;
    } else if (isSuperMarco != 0) {
        enable = 1;
        q1 = 40.0f;
        if (zoom < 15.0f) {
            cur.qrU = cur.qrV = 0.2f;
            bound = {0.04f, 0.3f, 0.04f, 50.0f, 30.0f, 6.0f};
        } else {
            cur.qrU = cur.qrV = 0.15f;
            bound = {0.04f, 0.3f, 0.04f, 20.0f, 30.0f, 6.0f};
        }
    } else if (power) {
        cur.qrU = cur.qrV = 0.1f;
        bound = {0.12f, 0.15f, 0.12f, 20.0f, 20.0f, 5.0f};
    } else {
        // The data weight climbs back to 1 within three frames of MOON_STATIC.
        cur.qrU = ClipValue(last.qrU * 1.5f, 0.5f, 1.0f);
        // From a previous 0.1, the product 0.15 is raised to 0.5; the next frame gives 0.75, and
        // the one after gives 1.125, cut to 1.
        cur.qrV = ClipValue(last.qrV * 1.5f, 0.5f, 1.0f);
        bound = {0.12f, 1.5f * cur.qrU, 0.12f, 20.0f, 20.0f, 5.0f};
    }
    cur.q1U = cur.q1V = q1;
    cur.q2 = 20.0f;
    cur.q3 = 5.0f;
    qpt::UpdateQptParamByTrackBoundary(stb, qpt, cur, bound, enable, enable);
}

// Produces one frame's curve parameters: refreshes the guide line from the raw path, works on cur
// with a copy of the previous frame's result, then stores the result both as the current
// parameters and as the next frame's history. Pads and weights therefore depend on this being
// called in frame order.
void GetQptParamMoon(_stb_header_t* stb, QptParam* qpt) {
    const int len = qpt->lenSeg;
    // Row 0 of the guide line is left as it is. A raw path shorter than the window gives zeros for
    // the missing rows.
    for (size_t i = 1; i < static_cast<size_t>(std::max(len, 0)) && i < qpt->trackingGuideLine.size(); ++i) {
        std::vector<double>& g = qpt->trackingGuideLine[i];
        if (g.size() < 2) g.resize(2);
        g[0] = PairAt(qpt->rawAccumTrans, i, 0);
        g[1] = PairAt(qpt->rawAccumTrans, i, 1);
    }
    // Declared at function scope because w may point to a work that local owns, and cur and last
    // refer into that work until the end.
    std::unique_ptr<qpt::QptTranslationWork> local;
    qpt::QptTranslationWork* w =
        qpt::StreamOrOwnWork(stb->pathHandle != nullptr ? &stb->pathHandle->qptWork : nullptr, local);
    // Without a work the guide line is already refreshed, but the stored curve parameters keep the
    // previous frame's values.
    if (w == nullptr) return;
    HandheldCurveQptParam& cur = w->curveCur;
    HandheldCurveQptParam& last = w->curveLast;
    cur.qrU = cur.qrV = 0.001f;
    cur.q1U = cur.q1V = 10.0f;
    cur.q2 = 20.0f;
    cur.q3 = 5.0f;
    // Rows 0 to 5 are the history rows in the pad carry-over. The path and bound lists are indexed
    // with qpt->nB instead.
    cur.nB = 6;
    cur.lenSeg = len;
    cur.pad = qpt->qpt_pad;
    // The work may be the stream's own and still hold an earlier frame's pads, so the rows are
    // shaped and zeroed before use.
    ShapePadRows(cur.handheldFixPadding, static_cast<size_t>(std::max(len, 0)));
    for (std::vector<float>& row : cur.handheldFixPadding) std::fill(row.begin(), row.end(), 0.0f);
    // A copy, so the seeding done by PrepareQptBoundaryMoon does not touch the stored history
    // directly.
    last = qpt->lastHandheldQptParam;
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    // The boundary step must precede the weights: it can end power mode, and PrepareQpWeightsMoon
    // reads that flag to choose its branch.
    PrepareQptBoundaryMoon(stb, &stb->moonParam, qpt, cur, last);
    PrepareQpWeightsMoon(stb, &stb->moonParam, qpt, last, cur, newest->moonStage, newest->isSuperMarco, 0.001f);
    cur.qrU = ClipValue(cur.qrU, kQrMin, kQrMax);
    cur.qrV = ClipValue(cur.qrV, kQrMin, kQrMax);
    // A weight that is not a number falls back to the previous frame's, which also keeps it out of
    // the history stored below.
    if (std::isnan(cur.qrU)) cur.qrU = last.qrU;
    if (std::isnan(cur.qrV)) cur.qrV = last.qrV;
    // The windows of QptParam hold lenSeg pad rows from construction; a shorter list is given its rows once.
    ShapePadRows(qpt->handheldQptParam.handheldFixPadding, cur.handheldFixPadding.size());
    ShapePadRows(qpt->lastHandheldQptParam.handheldFixPadding, cur.handheldFixPadding.size());
    CopyHandheldCurve(cur, qpt->handheldQptParam);
    // This copy is what the next call loads into last, both for the pad decay and for the climb of
    // the weights.
    CopyHandheldCurve(cur, qpt->lastHandheldQptParam);
}

// Compares, per axis, the direction of raw against smoothed position with the direction of the raw
// motion across the window, and replaces the weight of an axis on which they disagree with
// qrDirect. Unlike the boundary tracking, one axis does not affect the other.
void UpdateQptParamByDirect(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                            int enable) {
    // The empty check also protects the size() - 1 below, which would wrap for an empty path.
    if (enable == 0 || qpt->rawAccumTrans.empty() || qpt->smoAccumTrans.empty()) return;
    const size_t lastRaw = qpt->rawAccumTrans.size() - 1;
    const size_t lastSmo = qpt->smoAccumTrans.size() - 1;
    float diffX = 0.0f;
    float diffY = 0.0f;
    // Raw against smoothed at the newest frame, and the raw motion across the window.
    GetPathDirection(PairAt(qpt->rawAccumTrans, lastRaw, 0), PairAt(qpt->smoAccumTrans, lastSmo, 0),
                     PairAt(qpt->rawAccumTrans, lastRaw, 1), PairAt(qpt->smoAccumTrans, lastSmo, 1), diffX, diffY,
                     qpt->smoDirectX, qpt->smoDirectY);
    float motionX = 0.0f;
    float motionY = 0.0f;
    int motionDirectX = 1;
    int motionDirectY = 1;
    GetPathDirection(PairAt(qpt->rawAccumTrans, lastRaw, 0), PairAt(qpt->rawAccumTrans, 0, 0),
                     PairAt(qpt->rawAccumTrans, lastRaw, 1), PairAt(qpt->rawAccumTrans, 0, 1), motionX, motionY,
                     motionDirectX, motionDirectY);
    // The magnitude passed along is the gap between raw and smoothed position, not the length of
    // the window's motion.
    const bool sameX = IsSameDirection(motionDirectX, qpt->smoDirectX, std::fabs(diffX), 1.0f);
    const bool sameY = IsSameDirection(motionDirectY, qpt->smoDirectY, std::fabs(diffY), 1.0f);
    if (!sameX) {
        cur.qrU = bound.qrDirect;
        EIS_LOGD(SWITCH_GENERAL, "different direction X.");
    }
    if (!sameY) {
        cur.qrV = bound.qrDirect;
        EIS_LOGD(SWITCH_GENERAL, "different direction Y.");
    }
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,motionDirectX:%d,smoDirectX:%d,motionDirectY:%d,smoDirectY:%d,isSameDirect:(%d,%d)", stb->k,
             motionDirectX, qpt->smoDirectX, motionDirectY, qpt->smoDirectY, sameX, sameY);
    SaveSmoothDirect(stb, motionDirectX, qpt->smoDirectX, motionDirectY, qpt->smoDirectY, sameX, sameY);
}
