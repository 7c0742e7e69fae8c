// The 2-D translation path: window updates, bounds, the two bounded programs and the output queue.
#include "core/eis/camera_path/source/QptTranslation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/SlideWindow.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/camera_path/source/MoonQptParam.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"
#include "core/eis/camera_path/source/SceneStrategy.h"
#include "core/eis/SinglePrecision.h"
#include "logging/EisLog.h"

namespace qpt {

namespace {

// Visible zoom from which the telephoto camera keeps smoothing while zooming.
constexpr float kTeleZoomHoldOff = 4.0f;
constexpr int kTeleSensorId = 8;

// An entry or axis that does not exist reads as 0.0, so callers may pass an index past the end of
// a window; they cannot tell that result from a stored zero.
double Pair(const std::vector<std::vector<double>>& w, size_t i, int axis) {
    return i < w.size() && w[i].size() > static_cast<size_t>(axis) ? w[i][static_cast<size_t>(axis)] : 0.0;
}

// The solver meets its bounds only within its tolerance, which grows with the accumulated path: each solved value
// is put back between its frame's (upper, lower) bound, unchanged when it already lies there.
void ClampIntoBounds(std::vector<double>& smo, const std::vector<std::vector<double>>& bounds, size_t n) {
    // Entries past the shortest of the three lengths keep their solved value. With a bound pair of
    // (12, 8), 12.3 becomes 12, 7.9 becomes 8 and 10 stays. A NaN fails both comparisons and
    // passes through.
    for (size_t j = 0; j < std::min(n, std::min(smo.size(), bounds.size())); ++j) {
        const double upper = Pair(bounds, j, 0);
        const double lower = Pair(bounds, j, 1);
        if (smo[j] > upper) {
            smo[j] = upper;
        } else if (smo[j] < lower) {
            smo[j] = lower;
        }
    }
}

// A write past the end is dropped, and an entry shorter than two values is grown first, so windows
// need not be pre-shaped per entry.
void SetPair(std::vector<std::vector<double>>& w, size_t i, double u, double v) {
    if (i >= w.size()) return;
    if (w[i].size() < 2) w[i].resize(2);
    w[i][0] = u;
    w[i][1] = v;
}

StbFrameInfo* NewestFrame(_stb_header_t* stb) { return StbFrameBack(stb, 0); }

// The tracking raw curve steers the program only while a tracker is live.
bool IsTrackingLive(const _stb_header_t* stb) { return stb->trackingParam != nullptr && stb->trackingEnable == 1; }

// The comparison is written so that NaN fails it and falls to 0 along with negative pads; testing
// for pad < 0 instead would let NaN through into the bounds.
float NonNegativePad(float pad) { return pad > 0.0f ? pad : 0.0f; }

// Fills the bound rows and the equality rows of both programs; answers the rows written.
int BuildRows(const _stb_header_t* stb, const QptParam* qpt, const HandheldCurveQptParam& h, QptTranslationWork& w) {
    (void)stb;
    const int len = w.len;
    const size_t n = static_cast<size_t>(len);
    // The storage is reused from frame to frame and the code below writes only the nonzero
    // entries, so coefficients of the previous frame's equality rows would otherwise remain.
    std::fill(w.a.begin(), w.a.end(), 0.0);
    for (int j = 0; j < len; ++j) {
        // Each frame owns two one-sided rows, x <= upper and -x <= -lower. Frame 3 with bounds
        // (12, 8) fills rows 6 and 7 with x <= 12 and -x <= -8, the latter meaning x >= 8. Both
        // limits therefore sit in the upper vectors, and the lower vectors get one shared
        // constant.
        const size_t r0 = static_cast<size_t>(2 * j);
        w.a[r0 * n + static_cast<size_t>(j)] = 1.0;
        w.a[(r0 + 1) * n + static_cast<size_t>(j)] = -1.0;
        w.upperU[r0] = Pair(qpt->boundX, static_cast<size_t>(j), 0);
        w.upperU[r0 + 1] = -Pair(qpt->boundX, static_cast<size_t>(j), 1);
        w.upperV[r0] = Pair(qpt->boundY, static_cast<size_t>(j), 0);
        w.upperV[r0 + 1] = -Pair(qpt->boundY, static_cast<size_t>(j), 1);
        w.lowerU[r0] = w.lowerU[r0 + 1] = kQptLowerBound;
        w.lowerV[r0] = w.lowerV[r0 + 1] = kQptLowerBound;
    }
    int rows = 2 * len;
    // Appends a row whose lower and upper limits are equal, which forces the column to that value.
    // The coefficient goes into the one matrix shared by both axes; only the limits differ between
    // u and v. A frame outside the window, or a row beyond the storage, is logged and skipped.
    auto addEquality = [&](int col, double u, double v) {
        if (col < 0 || col >= len || rows >= w.MaxRows()) {
            EIS_LOGE("equality row on frame %d outside the window of %d", col, len);
            return;
        }
        const size_t r = static_cast<size_t>(rows);
        w.a[r * n + static_cast<size_t>(col)] = 1.0;
        w.lowerU[r] = w.upperU[r] = u;
        w.lowerV[r] = w.upperV[r] = v;
        ++rows;
    };
    if (qpt->is1stQptSeg == 0) {
        // The n_j frames before the output frame keep the values they were output with.
        for (int j = 0; j < qpt->n_j; ++j) {
            // The newest n_j outputs are found by counting back from len, so smoAccumTrans has to
            // hold len entries for them to be its last ones. With len 30, n_j 3 and h.nB 10,
            // entries 27, 28 and 29 pin columns 7, 8 and 9, which joins the new solution to what
            // was already output.
            const size_t s = static_cast<size_t>(len - qpt->n_j + j);
            addEquality(h.nB - qpt->n_j + j, Pair(qpt->smoAccumTrans, s, 0), Pair(qpt->smoAccumTrans, s, 1));
        }
    }
    // Frames flagged 1 are pinned to their raw values; other flag values pin nothing.
    const size_t flags = std::min(qpt->isTransFixeds.size(), n);
    for (size_t j = 0; j < flags; ++j) {
        // The pin uses the path the solve was loaded with, so while a tracker is live the frame is
        // held to the guide line value.
        if (qpt->isTransFixeds[j] == 1) addEquality(static_cast<int>(j), w.rawU[j], w.rawV[j]);
    }
    return rows;
}

}  // namespace

void SlidePairWindow(std::vector<std::vector<double>>& window, double u, double v) {
    if (window.empty()) return;
    // Rotating moves the oldest entry to the back, where it is overwritten, so the inner vectors
    // are reused instead of being reallocated on each frame.
    std::rotate(window.begin(), window.begin() + 1, window.end());
    SetPair(window, window.size() - 1, u, v);
}

void GetQptRealBound(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam* curve) {
    // Only frames present in all four windows get bounds. A frame with fewer than four pads is
    // skipped below and keeps the bounds it had.
    const size_t count =
        std::min({qpt->rawAccumTrans.size(), curve->handheldFixPadding.size(), qpt->boundX.size(), qpt->boundY.size()});
    for (size_t j = 0; j < count; ++j) {
        const std::vector<float>& pad = curve->handheldFixPadding[j];
        if (pad.size() < 4) continue;
        const double u = Pair(qpt->rawAccumTrans, j, 0);
        const double v = Pair(qpt->rawAccumTrans, j, 1);
        const float p0 = NonNegativePad(pad[0]);
        const float p1 = NonNegativePad(pad[1]);
        const float p2 = NonNegativePad(pad[2]);
        const float p3 = NonNegativePad(pad[3]);
        // The first pad opens the upper side and the second the lower: a raw value of 100 with
        // pads 8 and 5 gives (108, 95). The centre is rawAccumTrans even when the data term
        // follows the tracking guide line.
        SetPair(qpt->boundX, j, ToSingle(u + p0), ToSingle(u - p1));
        SetPair(qpt->boundY, j, ToSingle(v + p2), ToSingle(v - p3));
        if (static_cast<int>(j) == qpt->nB) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,boundX:(%f,%f),boundY:(%f,%f),2dpad:(%f,%f,%f,%f)", stb->k,
                     qpt->boundX[j][0], qpt->boundX[j][1], qpt->boundY[j][0], qpt->boundY[j][1], pad[0], pad[1], pad[2],
                     pad[3]);
        }
    }
}

void Smooth2dRawAccumTransByQpt(_stb_header_t* stb, QptParam* qpt) {
    const int len = qpt->lenSeg;
    HandheldCurveQptParam& h = qpt->handheldQptParam;
    std::unique_ptr<QptTranslationWork> local;
    QptTranslationWork* w = StreamOrOwnWork(stb->pathHandle != nullptr ? &stb->pathHandle->qptWork : nullptr, local);
    // Returning here leaves smoAccumTrans and smoAccumTransAll as the previous call left them; no
    // new output is appended.
    if (w == nullptr || !w->Prepare(len, qpt->n_j)) {
        EIS_LOGW("osqp run lub failed");
        return;
    }
    const size_t n = static_cast<size_t>(len);
    const std::vector<std::vector<double>>& path = IsTrackingLive(stb) ? qpt->trackingGuideLine : qpt->rawAccumTrans;
    // Frames beyond the end of rawAccumTrans stay 0 instead of keeping values from an earlier
    // call, since the loop below stops at the shorter length.
    std::fill(w->rawU.begin(), w->rawU.end(), 0.0);
    std::fill(w->rawV.begin(), w->rawV.end(), 0.0);
    for (size_t i = 0; i < std::min(n, qpt->rawAccumTrans.size()); ++i) {
        w->rawU[i] = Pair(path, i, 0);
        w->rawV[i] = Pair(path, i, 1);
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, nB:%d, n_f:%d, n_r:%d, lenSeg:%d", stb->k, h.nB, qpt->n_f, qpt->n_r, len);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, qr_uv:(%f,%f), q1_uv:(%f,%f), q2:%f, q3:%f", stb->k, h.qrU, h.qrV, h.q1U,
             h.q1V, h.q2, h.q3);

    w->AssembleP(w->pU, h.qrU, h.q1U, h.q2, h.q3);
    w->AssembleP(w->pV, h.qrV, h.q1V, h.q2, h.q3);
    // Expanding the data term qr * (x - raw)^2 gives -2 * qr * raw as the coefficient of x. With
    // qr 0.5 and raw 10 that is -10. The constant part does not affect the minimum and is left
    // out.
    const double factorU = static_cast<double>(-2.0f * h.qrU);
    const double factorV = static_cast<double>(-2.0f * h.qrV);
    for (size_t i = 0; i < n; ++i) {
        w->qU[i] = w->rawU[i] * factorU;
        w->qV[i] = w->rawV[i] * factorV;
    }
    // The bounds must be refreshed before BuildRows, which copies boundX and boundY into the
    // constraint limits. The clamps after the solves and the hold below read the same bounds.
    GetQptRealBound(stb, qpt, &h);
    const int rows = BuildRows(stb, qpt, h, *w);

    if (!SolveDenseProgram(__func__, w->pU.data(), w->qU.data(), w->a.data(), rows, len, w->lowerU.data(),
                           w->upperU.data(), w->buffers, w->smoU.data())) {
        EIS_LOGW("osqp run lub failed");
        // The fallback is the path loaded above, which is the guide line while a tracker is live.
        // It is not clamped; only a solved result is.
        w->smoU = w->rawU;
    } else {
        ClampIntoBounds(w->smoU, qpt->boundX, n);
    }
    // Both axes share the constraint rows: the second solve takes their compressed columns from the first.
    if (!SolveDenseProgramSameRows(__func__, w->pV.data(), w->qV.data(), w->a.data(), rows, len, w->lowerV.data(),
                                   w->upperV.data(), w->buffers, w->smoV.data())) {
        EIS_LOGW("osqp run lub failed");
        w->smoV = w->rawV;
    } else {
        ClampIntoBounds(w->smoV, qpt->boundY, n);
    }

    // Zoom and tripod hold: the output frame keeps the previous output's offset from the raw path, inside its
    // bounds.
    const StbFrameInfo* newest = NewestFrame(stb);
    // Any sensor other than kTeleSensorId always qualifies for the zoom hold; that sensor
    // qualifies only below kTeleZoomHoldOff. At a visible zoom of 5 it keeps its solved value
    // while zooming, whereas another sensor is held.
    const bool isZoomStopScene = stb->sensorId != kTeleSensorId || stb->zoomRatioCurVis < kTeleZoomHoldOff;
    const bool isZooming = newest->frameChanged != 0;
    const bool isTripodStopScene = newest->isSuperMarco != 0;
    const bool deviceOnTripod = newest->deviceOnTripod != 0;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isZoomStopScene:%d,isZooming:%d,isTripodStopScene:%d,deviceOnTripod:%d", stb->k,
             isZoomStopScene, isZooming, isTripodStopScene, deviceOnTripod);
    const int nb = h.nB;
    // nb has to be at least 1 because the offset is measured against the raw value of frame nb -
    // 1.
    if (((isZoomStopScene && isZooming) || (isTripodStopScene && deviceOnTripod)) && nb >= 1 && nb < len &&
        !qpt->smoAccumTrans.empty()) {
        // This has to be read before the new outputs are appended below, while the last entry is
        // still the previous output. If that is 52 and the raw value at nb - 1 is 50, the offset
        // is 2; a raw value of 57 at nb then gives 59, which bounds of (58, 54) cut to 58. Only
        // entry nb is changed, the rest of the window stays as solved.
        const size_t last = qpt->smoAccumTrans.size() - 1;
        const float diffU =
            ToSingle(Pair(qpt->smoAccumTrans, last, 0) - Pair(qpt->rawAccumTrans, static_cast<size_t>(nb - 1), 0));
        const float diffV =
            ToSingle(Pair(qpt->smoAccumTrans, last, 1) - Pair(qpt->rawAccumTrans, static_cast<size_t>(nb - 1), 1));
        const size_t b = static_cast<size_t>(nb);
        const double heldU = Pair(qpt->rawAccumTrans, b, 0) + diffU;
        const double heldV = Pair(qpt->rawAccumTrans, b, 1) + diffV;
        w->smoU[b] = std::min(std::max(heldU, Pair(qpt->boundX, b, 1)), Pair(qpt->boundX, b, 0));
        w->smoV[b] = std::min(std::max(heldV, Pair(qpt->boundY, b, 1)), Pair(qpt->boundY, b, 0));
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isZoom:%d,zoomRatio cur:%f,pre:%f,lastDiff:(%f,%f),maintain last smo diff.",
                 stb->k, isZooming, stb->zoomRatioCur, stb->zoomRatioPre, diffU, diffV);
    }

    // Stored after the hold, so the full-window copy and the output queue agree on frame nb.
    for (size_t j = 0; j < std::min(n, qpt->smoAccumTransAll.size()); ++j) {
        SetPair(qpt->smoAccumTransAll, j, w->smoU[j], w->smoV[j]);
    }
    // The n_f new outputs start at nb and are appended oldest first, so the newest ends up last,
    // where the next call's hold and equality rows look for it.
    for (int j = 0; j < qpt->n_f; ++j) {
        const size_t s = static_cast<size_t>(nb + j);
        if (s >= n) break;
        SlidePairWindow(qpt->smoAccumTrans, w->smoU[s], w->smoV[s]);
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, emplace_back smo_v[%d]:(%f,%f),qptParam->smoAccumTrans.back()=(%f,%f)",
                 stb->k, nb + j, w->smoU[s], w->smoV[s], qpt->smoAccumTrans.back()[0], qpt->smoAccumTrans.back()[1]);
    }
    const size_t b = static_cast<size_t>(std::max(nb, 0));
    save_doc_curve(stb, qpt, static_cast<float>(Pair(qpt->rawAccumTrans, b, 0)),
                   static_cast<float>(Pair(qpt->rawAccumTrans, b, 1)), static_cast<float>(Pair(qpt->boundX, b, 0)),
                   static_cast<float>(Pair(qpt->boundX, b, 1)), static_cast<float>(Pair(qpt->boundY, b, 0)),
                   static_cast<float>(Pair(qpt->boundY, b, 1)));
}

void ReAccumulate2dRawAccumTrans(QptParam* qpt) {
    const size_t len = qpt->rawAccumTrans.size();
    const size_t nb = static_cast<size_t>(qpt->nB);
    // A negative nB turns into a huge unsigned value in the cast and is rejected here as well.
    if (len == 0 || nb >= len || qpt->rawDeltaTrans.size() < len) {
        EIS_LOGE("translation windows of %zu and %zu frames do not hold frame %zu", len, qpt->rawDeltaTrans.size(), nb);
        return;
    }
    // In the first segment entry 0 is kept as the origin and everything after it is summed from
    // the deltas.
    size_t from = 1;
    if (qpt->is1stQptSeg == 0) {
        // Later segments slide the window by n_f and rebuild only from nb on, starting from the
        // kept value at nb - 1. With 5 frames, nB 2 and n_f 1, entries 2 to 4 are recomputed and 0
        // and 1 are carried over. rawDeltaTrans is not slid here, so it must already be aligned
        // with the new frames.
        for (int i = 0; i < qpt->n_f; ++i) SlidePairWindow(qpt->rawAccumTrans, 0.0, 0.0);
        from = std::max<size_t>(nb, 1);
    }
    for (size_t i = from; i < len; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            const double pre = Pair(qpt->rawAccumTrans, i - 1, axis);
            const double delta = Pair(qpt->rawDeltaTrans, i, axis);
            qpt->rawAccumTrans[i][static_cast<size_t>(axis)] = pre + delta;
            EIS_LOGD(SWITCH_GENERAL, "i:%zu, j:%d, rawAccumTransCur(%f), rawAccumTransPre(%f), rawDeltaTrans(%f)", i,
                     axis, qpt->rawAccumTrans[i][static_cast<size_t>(axis)], pre, delta);
        }
    }
    // Each history gains one entry per call, that of frame nb, whatever n_f is.
    SlidePairWindow(qpt->rawAccumTransVec, Pair(qpt->rawAccumTrans, nb, 0), Pair(qpt->rawAccumTrans, nb, 1));
    SlidePairWindow(qpt->rawDeltaTransVec, Pair(qpt->rawDeltaTrans, nb, 0), Pair(qpt->rawDeltaTrans, nb, 1));
    if (g_switch[SWITCH_GENERAL] != 0) {
        for (size_t i = 0; i < len; ++i) {
            EIS_LOGD(SWITCH_GENERAL, "idx:%zu, rawAccumTrans(%f,%f)", i, Pair(qpt->rawAccumTrans, i, 0),
                     Pair(qpt->rawAccumTrans, i, 1));
        }
        for (size_t i = 0; i < qpt->rawDeltaTransVec.size(); ++i) {
            EIS_LOGD(SWITCH_GENERAL, "idx:%zu,rawDeltaTransVec(%f,%f)", i, Pair(qpt->rawDeltaTransVec, i, 0),
                     Pair(qpt->rawDeltaTransVec, i, 1));
        }
    }
}

void QptRun(_stb_header_t* stb, QptParam* qpt) {
    MoonStageTrans(stb, qpt);
    int cur = NewestFrame(stb)->moonStage;
    int pre = StbFrameBack(stb, 1)->moonStage;
    // On this frame both stages passed to the judgement are forced to MOON_OUT. Only the local
    // copies change; the moonStage stored in the frames is left alone.
    if (stb->k == stb->img_num) {
        cur = MOON_OUT;
        pre = MOON_OUT;
    }
    // The weights and pads must be set before the solve, which reads them from handheldQptParam.
    GetQptParamMoon(stb, qpt);
    Smooth2dRawAccumTransByQpt(stb, qpt);
    if (NewestFrame(stb)->isSuperMarco != 0) {
        JudgeMacroImgMove(stb, qpt, pre, cur, stb->moonParam.isRawImgMove);
    } else {
        JudgeImgMove(stb, qpt, &stb->moonParam, pre, cur);
    }
    // Queued last, so that the values and flags taken are those in place after the judgement has
    // run.
    FetchNfSmoothedTransOlds(qpt);
}

void FetchNfSmoothedTransOlds(QptParam* qpt) {
    const size_t len = qpt->smoAccumTrans.size();
    for (int i = 0; i < qpt->n_f; ++i) {
        // Takes the last n_f outputs, oldest first: with 30 entries and n_f 2, entries 28 and then
        // 29. Positions before the start of a short window are skipped.
        const long long s = static_cast<long long>(len) - qpt->n_f + i;
        if (s < 0) continue;
        SlidePairWindow(qpt->transOlds, Pair(qpt->smoAccumTrans, static_cast<size_t>(s), 0),
                        Pair(qpt->smoAccumTrans, static_cast<size_t>(s), 1));
    }
    for (int i = 0; i < qpt->n_f; ++i) {
        if (qpt->isTransFixedOlds.empty()) break;
        // Flags are indexed from nB in the solve window, unlike the values above, which are
        // counted from the end of the output window. A missing flag is queued as 0.
        const size_t s = static_cast<size_t>(qpt->nB + i);
        SlideWindow(qpt->isTransFixedOlds, s < qpt->isTransFixeds.size() ? qpt->isTransFixeds[s] : 0);
    }
}

// The raw values are looked up by idx, but the smoothed ones come from the front of a queue that
// each call advances. Calls therefore have to run once per new frame with idx rising from 0;
// calling idx 1 first would pair its raw value with the smoothed value of frame 0.
void GetPerSmoothedTransCurAndOld(FrameFeatureInfo& info, double (&transCur)[2], double (&transOld)[2],
                                  double& deltaTheta, double& accumTheta, double& smoothTheta, int idx) {
    QptParam* qpt = info.qptParam;
    const size_t j = static_cast<size_t>(qpt->nB + idx);
    transCur[0] = Pair(qpt->rawAccumTrans, j, 0);
    transCur[1] = Pair(qpt->rawAccumTrans, j, 1);
    info.frameTransCur[0] = transCur[0];
    info.frameTransCur[1] = transCur[1];
    transOld[0] = Pair(qpt->transOlds, 0, 0);
    transOld[1] = Pair(qpt->transOlds, 0, 1);
    info.frameTransOld[0] = transOld[0];
    info.frameTransOld[1] = transOld[1];
    deltaTheta = j < qpt->imgDeltaTheta.size() ? qpt->imgDeltaTheta[j] : 0.0;
    accumTheta = j < qpt->accumImgTheta.size() ? qpt->accumImgTheta[j] : 0.0;
    // The smoothed angle is counted back from lenSeg, while the raw angles use nB + idx. With
    // lenSeg 30 and n_f 2, idx 0 reads entry 28 and idx 1 entry 29.
    const long long st = static_cast<long long>(qpt->lenSeg) + idx - qpt->n_f;
    smoothTheta = st >= 0 && static_cast<size_t>(st) < qpt->imgSmoothTheta.size()
                      ? qpt->imgSmoothTheta[static_cast<size_t>(st)]
                      : 0.0;
    EIS_LOGD(SWITCH_GENERAL, "transcur_0:%f, transcur_1:%f", transCur[0], transCur[1]);
    EIS_LOGD(SWITCH_GENERAL, "transold_0:%f, transold_1:%f", transOld[0], transOld[1]);
    // Consumes the front entry; the zero pair only keeps the window's length constant.
    SlidePairWindow(qpt->transOlds, 0.0, 0.0);
    // With an empty flag queue transFixedOut keeps the value the caller had in it.
    if (!qpt->isTransFixedOlds.empty()) {
        info.transFixedOut = qpt->isTransFixedOlds.front();
        SlideWindow(qpt->isTransFixedOlds, 0);
    }
}

}  // namespace qpt
