// Subject-box curves: raw curve intake, curve weights and bounds, the four bounded programs and the worker-3 job.
#include "core/tracking/BboxSmooth.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "common/SlideWindow.h"
#include "common/mthread.h"
#include "core/debug/TrackingDump.h"
#include "core/eis/QptParam.h"
#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"
#include "core/tracking/TrackingBridge.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"
#include "ruvov3.h"

namespace {

constexpr int kSteadinessFrames = 7;  // smoothed centres and raw sizes the steadiness is taken over
// Divides the pixel deviations before they meet the profile knees: a deviation of 25 pixels is
// looked up as 2.5.
constexpr float kSteadinessScale = 10.0f;
constexpr float kCentreLowKnee = 0.5f;  // first profile
constexpr float kSizeLowKnee = 0.2f;    // second profile
constexpr int kPadSides = 4;

// Starting weights of every frame's curve parameters.
constexpr float kStartQrCentre = 2.0f;
constexpr float kStartQrSize = 0.2f;
// The q1, q2 and q3 weights go to the solver as they stand. The qr weights above are starting
// values that AdjustQptParamByBboxStd replaces, except on a panning axis or at a rotation it does
// not list.
constexpr float kStartQ1Centre = 5.0f;
constexpr float kStartQ1Size = 12.0f;
constexpr float kStartQ2 = 10.0f;
constexpr float kStartQ3 = 5.0f;

// Decides two things per axis: whether qr keeps its starting value and whether the room around the
// raw box is half the default pad.
bool IsPanning(int32_t stage) { return stage == 2 || stage == 3; }

// The smaller of a 2-D pad and the default pad; a NaN pad counts as the default.
float PadOrDefault(float pad, float def) {
    if (std::isnan(pad)) return def;
    // With a default of 50, a pad of 30 stays 30 and a pad of 80 becomes 50. Negative pads pass
    // through.
    return pad < def ? pad : def;
}

// Population standard deviation of n floats, in float: mean = sum / n, root of the mean squared deviation.
template <typename Get>
float PopulationStd(int n, Get get) {
    // get is called twice for each index and must answer the same both times. n must be at least
    // 1, which both callers check first.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += get(i);
    const float mean = sum / static_cast<float>(n);
    float squares = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = get(i) - mean;
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<float>(n));
}

// g(s) of one profile: AdjustValByInterval with the table's knees.
float Profile(float s, float lowKnee, float y0, float y1, float y2, const QrChoices& c) {
    float result = 0.0f;
    // The two upper knees are shared by both profiles; they differ in the low knee and the three
    // values.
    AdjustValByInterval(s, lowKnee, c.c6, c.c7, result, y0, y1, y2);
    return result;
}

// Writes this frame's curve parameters straight into the stream's record, as QptParam::UpdateTrackingCurveQptParam
// does with a fresh copy (scalars and rows, the flags left), without the two copies that would cost per frame.
void WriteCurveParams(QptParam* qpt, const TrackingCurveQptParam& scalars, bool isPanX, bool isPanY) {
    // Written in place, so a reader on another thread would see a half-updated record.
    // BboxSmoothStartJob therefore calls this before it boots the job.
    TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    t.qrU = scalars.qrU;
    t.qrV = scalars.qrV;
    t.qrW = scalars.qrW;
    t.qrH = scalars.qrH;
    t.q1U = scalars.q1U;
    t.q1V = scalars.q1V;
    t.q1W = scalars.q1W;
    t.q1H = scalars.q1H;
    t.q2 = scalars.q2;
    t.q3 = scalars.q3;
    t.nB = scalars.nB;
    t.lenSeg = scalars.lenSeg;
    t.pad = scalars.pad;
    // The record holds lenSeg rows of four from construction; a shorter list is given its rows once.
    const size_t len = static_cast<size_t>(std::max(qpt->lenSeg, 0));
    // The list grows but is not cut, so BboxCurvePositionsFit accepts more rows than the window
    // has.
    if (t.trackingFixPadding.size() < len) t.trackingFixPadding.resize(len);
    const float p = qpt->qpt_pad;
    const float half = p / 2.0f;
    for (size_t i = 0; i < len; ++i) {
        std::vector<float>& row = t.trackingFixPadding[i];
        if (row.size() < static_cast<size_t>(kPadSides)) row.resize(kPadSides, 0.0f);
        // Positions without a raw box get zero room, so values of an earlier frame do not linger
        // there.
        if (i >= qpt->bboxCenterRawpath.size()) {
            std::fill(row.begin(), row.end(), 0.0f);
            continue;
        }
        // qptPads rows are (left, right, top, bottom).
        row[0] = isPanX ? half : PadOrDefault(PadRowAt(qpt->qptPads, i, 1), p);
        // The sides cross over: entry 0, the room below the raw value, comes from pad column 1,
        // and entry 1, the room above, from column 0. The y axis does the same with columns 3 and
        // 2. A panning axis ignores the pads: a default of 80 gives 40 on both sides.
        row[1] = isPanX ? half : PadOrDefault(PadRowAt(qpt->qptPads, i, 0), p);
        row[2] = isPanY ? half : PadOrDefault(PadRowAt(qpt->qptPads, i, 3), p);
        row[3] = isPanY ? half : PadOrDefault(PadRowAt(qpt->qptPads, i, 2), p);
    }
}

float CurveValue(const BboxUXInfo& b, int curve) {
    // The curve numbers 0 to 3 mean U, V, W, H, in the same order as the weight and value arrays
    // of SmoothBboxCurveByQpt. Changing the order here means changing it there and in LowSide.
    switch (curve) {
        case 0:
            return b.centerX;
        case 1:
            return b.centerY;
        case 2:
            return b.width;
        default:
            return b.height;
    }
}

// Room below and above of a curve: entries 0, 1 for U and W, 2, 3 for V and H.
int LowSide(int curve) { return curve == 0 || curve == 2 ? 0 : 2; }

// Equality rows below the 2 lenSeg bound rows of a: continuity (outside the first period), then one per position
// flagged 1. Answers the rows in all.
int BuildEqualityRows(const QptParam* qpt, const TrackingCurveQptParam& t, bool is1stQptSeg,
                      qpt::QptTranslationWork& w) {
    const int len = w.len;
    const size_t n = static_cast<size_t>(len);
    int rows = 2 * len;
    auto addRow = [&](int col) {
        // A row beyond the capacity is dropped. FillLimits stops at the same capacity, so matrix
        // rows and limits stay paired.
        if (rows >= w.MaxRows()) return false;
        // A single 1 makes the row pick out one frame's value; the matrix is stored row by row
        // with n columns.
        w.a[static_cast<size_t>(rows) * n + static_cast<size_t>(col)] = 1.0;
        ++rows;
        return true;
    };
    if (!is1stQptSeg) {
        // Pins the n_j positions just before the output position: with nB 20 and n_j 3 these are
        // columns 17, 18 and 19.
        for (int j = 0; j < qpt->n_j; ++j) addRow(t.nB - qpt->n_j + j);
    }
    uint32_t nFixed = 0;
    // The sum merely tells whether some flag is set; the row count comes from the loop below,
    // which takes flags equal to 1.
    for (uint32_t f : t.isTransFixeds) nFixed += f;
    if (nFixed != 0) {
        if (is1stQptSeg) {
            EIS_LOGD(SWITCH_GENERAL, "qptParam->is1stQptSeg=0, yet nFixed not 0 ");
            EIS_LOGD(SWITCH_GENERAL, "nFixed !=0; qptParam->lenSeg:%d", qpt->lenSeg);
        } else {
            EIS_LOGD(SWITCH_GENERAL, "not 1st seg; nFixed != 0");
        }
        // The flag list may be shorter than the window; positions beyond it count as free.
        for (size_t i = 0; i < std::min(n, t.isTransFixeds.size()); ++i) {
            if (is1stQptSeg) EIS_LOGD(SWITCH_GENERAL, "isTransFixeds:%u", t.isTransFixeds[i]);
            if (t.isTransFixeds[i] == 1u) addRow(static_cast<int>(i));
        }
    }
    return rows;
}

// Limits of one curve's rows: bounds around its raw values, the continuity and fixed values on the equality rows.
void FillLimits(const QptParam* qpt, const TrackingCurveQptParam& t, bool is1stQptSeg, int curve,
                const std::vector<double>& raw, qpt::QptTranslationWork& w) {
    const int len = w.len;
    const int low = LowSide(curve);
    for (int i = 0; i < len; ++i) {
        // Frame i owns rows 2i and 2i + 1, matching the +1 and -1 entries that
        // SmoothBboxCurveByQpt puts into the matrix.
        const size_t r0 = static_cast<size_t>(2 * i);
        double above = 0.0;
        double below = 0.0;
        // In super mode the default pad replaces the per-side room, for positions and sizes alike.
        if (qpt->isSuperMode != 0) {
            above = static_cast<double>(qpt->qpt_pad);
            below = static_cast<double>(qpt->qpt_pad);
        } else {
            below = static_cast<double>(PadRowAt(t.trackingFixPadding, static_cast<size_t>(i), low));
            above = static_cast<double>(PadRowAt(t.trackingFixPadding, static_cast<size_t>(i), low + 1));
        }
        w.upperU[r0] = raw[static_cast<size_t>(i)] + above;
        // This row limits -x, so it is the lower bound turned round. For raw 500 with 30 below and
        // 40 above, the pair reads x <= 540 and -x <= -470, which keeps x between 470 and 540.
        w.upperU[r0 + 1] = below - raw[static_cast<size_t>(i)];
        w.lowerU[r0] = w.lowerU[r0 + 1] = qpt::kQptLowerBound;
    }
    // The equality limits follow in the order in which BuildEqualityRows added its rows:
    // continuity first, then fixed positions. Another order would pin values to the wrong frames.
    size_t r = static_cast<size_t>(2 * len);
    auto setRow = [&](double value) {
        if (r >= static_cast<size_t>(w.MaxRows())) return;
        // Equal lower and upper limits turn the row into an equation.
        w.lowerU[r] = w.upperU[r] = value;
        ++r;
    };
    if (!is1stQptSeg) {
        for (int j = 0; j < qpt->n_j; ++j) {
            // The last n_j smoothed boxes are the values the new solution must pass through, so
            // consecutive windows join without a jump. A window of 30 with n_j 3 takes entries 27
            // to 29.
            const size_t s = static_cast<size_t>(qpt->lenSeg - qpt->n_j + j);
            setRow(static_cast<double>(CurveValue(qpt->bboxCenterSmopath[s], curve)));
        }
    }
    for (size_t i = 0; i < std::min(static_cast<size_t>(len), t.isTransFixeds.size()); ++i) {
        // A fixed position is held at its raw value, so raw must not yet have been overwritten by
        // the solution.
        if (t.isTransFixeds[i] == 1u) setRow(raw[i]);
    }
}

void CollectBboxSmoothResult(_stb_header_t* stb) {
    BboxSmoothThreadParam& job = stb->bboxSmoothThreadParam;
    // The caller has waited for the worker before this point, so the job's fields can be read
    // without a lock.
    if (job.running == 0) return;
    // Cleared even when the job produced nothing; the target frame then keeps the box it had.
    job.running = 0;
    if (job.hasResult == 0 || job.frame == nullptr) return;
    TrackingBodyInfoStuct& smo = job.frame->bboxSmoInfo;
    smo.hero.width = job.smoWidth;
    smo.hero.height = job.smoHeight;
    smo.bboxCenterX = job.smoCenterX;
    smo.bboxCenterY = job.smoCenterY;
    // Marks the result as delivered, so it cannot be written to a frame twice.
    job.hasResult = 0;
}

void BboxSmoothJob(void* userData, int /*index*/) {
    BboxSmoothSubthreadProc(static_cast<BboxSmoothThreadParam*>(userData));
}

}  // namespace

float* AdjustValByInterval(float x, float lowKnee, float midKnee, float highKnee, float& result, float valueLow,
                           float valueMid, float valueHigh) {
    // Two straight pieces joined at the middle knee, flat outside the outer knees. With knees 1,
    // 2, 4 and values 10, 20, 40, x = 3 gives 30, x = 1.5 gives 15, x = 9 gives 40 and x = 0 gives
    // 10. The knees must rise strictly, or a divisor becomes zero.
    if (x > midKnee) {
        const float s = x < highKnee ? x : highKnee;
        result = valueMid + (valueHigh - valueMid) * (s - midKnee) / (highKnee - midKnee);
    } else {
        // A NaN x lands here and is replaced by the low knee, which yields valueLow.
        const float s = x > lowKnee ? x : lowKnee;
        result = valueLow + (valueMid - valueLow) * (s - lowKnee) / (midKnee - lowKnee);
    }
    return &result;
}

void AdjustQptParamByBboxStd(float stdX, float stdY, float& qrX, float& qrY, int rotation, bool isPanX, bool isPanY,
                             QrChoices choices) {
    const QrChoices& c = choices;
    // At 0 and 180 degrees x uses the second profile and y the first; at 90 and 270 they change
    // places, since the rotation swaps the image axes. Any other angle leaves both weights at
    // their starting values.
    if (rotation == 0 || rotation == 180) {
        if (!isPanX) qrX = Profile(stdX, kSizeLowKnee, c.c3, c.c4, c.c5, c);
        if (!isPanY) qrY = Profile(stdY, kCentreLowKnee, c.c0, c.c1, c.c2, c);
    } else if (rotation == 90 || rotation == 270) {
        if (!isPanX) qrX = Profile(stdX, kCentreLowKnee, c.c0, c.c1, c.c2, c);
        if (!isPanY) qrY = Profile(stdY, kSizeLowKnee, c.c3, c.c4, c.c5, c);
    }
    EIS_LOGD(SWITCH_GENERAL, "isPanX:%d,isPanY:%d,stdX:%f,stdY:%f,rotation:%d,qrX:%f,qrY:%f", isPanX, isPanY, stdX,
             stdY, rotation, qrX, qrY);
}

void CalcBboxSmoDiff(_stb_header_t* stb, int n, float& stdX, float& stdY) {
    // The oldest record read lies img_num + n - 1 frames back. With n 7 and img_num 20, k must
    // reach 28. Before that the outputs are left alone, so the caller keeps its previous
    // deviations.
    if (stb->k < n + stb->img_num + 1 || n < 1) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d too small for calculate std of bboxCetSmo.", stb->k);
        return;
    }
    auto centre = [stb](int s, bool x) {
        // Offset 0 is the frame img_num back and larger offsets go further into the past, where
        // smoothed boxes have already been stored.
        const StbFrameInfo* f = StbFrameBack(stb, static_cast<int64_t>(stb->img_num) + s);
        return static_cast<float>(x ? f->bboxSmoInfo.bboxCenterX : f->bboxSmoInfo.bboxCenterY);
    };
    // The switch is part of the loop condition, so the records are not walked just for logging
    // when it is off.
    for (int s = 0; g_switch[SWITCH_GENERAL] != 0 && s < n; ++s) {
        EIS_LOGD(SWITCH_GENERAL, "i:%d,bboxCetX:%f,bboxCetY:%f", s, centre(s, true), centre(s, false));
    }
    stdX = PopulationStd(n, [&](int s) { return centre(s, true); }) / kSteadinessScale;
    stdY = PopulationStd(n, [&](int s) { return centre(s, false); }) / kSteadinessScale;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stdCetSmoX:%f, stdCetSmoY:%f", stb->k, stdX, stdY);
}

void CalcBboxWHDiff(const QptParam* qpt, float& stdW, float& stdH) {
    // Takes up to seven boxes from the front of the raw curve, not from its newest end, and makes
    // do with fewer when the curve is short.
    const int n = static_cast<int>(std::min<size_t>(kSteadinessFrames, qpt->bboxCenterRawpath.size()));
    if (n < 1) {
        // Unlike CalcBboxSmoDiff, an empty input sets the outputs to zero.
        stdW = stdH = 0.0f;
        return;
    }
    const std::vector<BboxUXInfo>& raw = qpt->bboxCenterRawpath;
    stdW = PopulationStd(n, [&](int i) { return raw[static_cast<size_t>(i)].width; }) / kSteadinessScale;
    stdH = PopulationStd(n, [&](int i) { return raw[static_cast<size_t>(i)].height; }) / kSteadinessScale;
}

void SetBboxFromDetection(BboxUXInfo& box, const TrackingBodyInfoStuct& det) {
    // isTracked is not copied; callers that append a box set it themselves, and the reset below
    // leaves the old flags in place.
    box.width = static_cast<float>(det.hero.width);
    box.height = static_cast<float>(det.hero.height);
    box.centerX = static_cast<float>(det.bboxCenterX);
    box.centerY = static_cast<float>(det.bboxCenterY);
}

int ResetBboxCurvesOnFirstTracked(const _stb_header_t* stb, QptParam* qpt, const TrackingBodyInfoStuct& det) {
    const std::vector<BboxUXInfo>& raw = qpt->bboxCenterRawpath;
    const int isTracked = det.hero.isTracked;
    int unTrackedToTrack = 0;
    // One tracked box anywhere in the window is enough to prevent the reset, so a short loss of
    // the subject keeps its history.
    const bool anyTracked = std::any_of(raw.begin(), raw.end(), [](const BboxUXInfo& b) { return b.isTracked == 1; });
    if (isTracked == 1 && !anyTracked) {
        // The subject has just been found: both curves start from its box, so no smoothing runs across the gap.
        for (std::vector<BboxUXInfo>* curve : {&qpt->bboxCenterRawpath, &qpt->bboxCenterSmopath}) {
            // The old boxes take the new position but not the flag. The reset ends once the caller
            // appends a box with isTracked 1, which the next call then finds.
            for (BboxUXInfo& b : *curve) SetBboxFromDetection(b, det);
        }
        unTrackedToTrack = 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, curBbox.isTracked:%d, unTrackedToTrack:%d", stb->k, isTracked,
             unTrackedToTrack);
    return unTrackedToTrack;
}

void PrepareBboxCenterRawpath(_stb_header_t* stb, QptParam* qpt, const StbFrameInfo* frame) {
    std::vector<BboxUXInfo>& raw = qpt->bboxCenterRawpath;
    if (raw.empty()) return;
    const TrackingBodyInfoStuct& cur = frame->bboxInfo;
    const int isTracked = cur.hero.isTracked;
    // Comes before raw.back() is copied, because it may rewrite that very box.
    ResetBboxCurvesOnFirstTracked(stb, qpt, cur);
    BboxUXInfo next = raw.back();
    // An untracked frame repeats the last box, so the curve stays continuous, yet it is recorded
    // below with its own flag.
    if (isTracked == 1) SetBboxFromDetection(next, cur);
    next.isTracked = isTracked;
    EIS_LOGD(SWITCH_GENERAL,
             "outBodyInfo.isTracked:%d, outbodyInfo.isTracked:%d,outbodyInfo.cetxywh:(%f,%f,%d,%d), "
             "curBbox.xywh:(%f,%f,%f,%f)",
             next.isTracked, isTracked, cur.bboxCenterX, cur.bboxCenterY, cur.hero.width, cur.hero.height,
             static_cast<double>(next.centerX), static_cast<double>(next.centerY), static_cast<double>(next.width),
             static_cast<double>(next.height));
    SlideWindow(raw, next);
}

void UpdateBboxCurveQptParam(_stb_header_t* stb, QptParam* qpt) {
    // Both deviations are measured first, since the weights below are looked up from them.
    CalcBboxSmoDiff(stb, kSteadinessFrames, qpt->stdBboxCetSmoX, qpt->stdBboxCetSmoY);
    CalcBboxWHDiff(qpt, qpt->stdBboxW, qpt->stdBboxH);
    // The scalars of a fresh record; its lists are never read here, so they stay empty.
    TrackingCurveQptParam t;
    // Restarting from the same values on each call keeps a weight from one frame from carrying
    // over when the next frame pans.
    t.qrU = t.qrV = kStartQrCentre;
    t.qrW = t.qrH = kStartQrSize;
    t.q1U = t.q1V = kStartQ1Centre;
    t.q1W = t.q1H = kStartQ1Size;
    t.q2 = kStartQ2;
    t.q3 = kStartQ3;
    t.nB = kBboxOutputPos;
    t.lenSeg = qpt->lenSeg;
    t.pad = qpt->qpt_pad;
    // Pan stages and rotation come from the frame img_num back, where the centre deviation also
    // starts, not from the newest frame.
    const StbFrameInfo* f = StbFrameBack(stb, stb->img_num);
    const bool isPanX = IsPanning(f->pannStageX);
    const bool isPanY = IsPanning(f->pannStageY);
    const int rotation = f->bboxInfo.rotation;
    AdjustQptParamByBboxStd(qpt->stdBboxCetSmoX, qpt->stdBboxCetSmoY, t.qrU, t.qrV, rotation, isPanX, isPanY,
                            kBboxCenterChoices);
    // Width follows the x axis and height the y axis, so a horizontal pan also holds the width
    // weight at its start value.
    AdjustQptParamByBboxStd(qpt->stdBboxW, qpt->stdBboxH, t.qrW, t.qrH, rotation, isPanX, isPanY, kBboxSizeChoices);
    // Comes last because it copies the scalars: a weight changed after it would not reach the
    // solver.
    WriteCurveParams(qpt, t, isPanX, isPanY);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stdBboxW:%f,stdBboxH:%f,qrU:%f,qrV:%f,qrW:%f,qrH:%f", stb->k, qpt->stdBboxW,
             qpt->stdBboxH, t.qrU, t.qrV, t.qrW, t.qrH);
}

bool BboxCurvePositionsFit(const QptParam* qpt, int nB) {
    const int len = qpt->lenSeg;
    const size_t n = static_cast<size_t>(std::max(len, 0));
    // Covers the indices used later: n_j <= nB keeps the continuity columns from going negative,
    // and nB + n_f <= len keeps the output positions inside the window. For a window of 30 with nB
    // 20, n_f may be at most 10. Both curves must match the window exactly, because they are
    // indexed up to lenSeg - 1.
    const bool fits = len >= 1 && nB >= 0 && qpt->n_j >= 0 && qpt->n_f >= 0 && qpt->n_j <= nB && nB + qpt->n_f <= len &&
                      qpt->bboxCenterRawpath.size() == n && qpt->bboxCenterSmopath.size() == n &&
                      qpt->trackingCurveQptParam.trackingFixPadding.size() >= n;
    if (!fits) {
        EIS_LOGE("box curves skipped: window of %d with nB %d, n_j %d, n_f %d, curves of %zu and %zu, %zu bound rows",
                 len, nB, qpt->n_j, qpt->n_f, qpt->bboxCenterRawpath.size(), qpt->bboxCenterSmopath.size(),
                 qpt->trackingCurveQptParam.trackingFixPadding.size());
    }
    return fits;
}

bool SmoothBboxCurveByQpt(QptParam* qpt, qpt::QptTranslationWork& w, bool is1stQptSeg) {
    const TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    // The sole case that answers false, with nothing changed. A failed solve still answers true,
    // since the raw values then stand in for the solution.
    if (!BboxCurvePositionsFit(qpt, t.nB)) return false;
    const int len = qpt->lenSeg;
    const size_t n = static_cast<size_t>(len);
    const std::vector<BboxUXInfo>& rawCurve = qpt->bboxCenterRawpath;
    EIS_LOGD(SWITCH_GENERAL, "nB:%d, lenSeg:%d", t.nB, len);
    EIS_LOGD(SWITCH_GENERAL, "qr:(%f,%f), q1U:%f, q2:%f, q3:%f", t.qrU, t.qrV, t.q1U, t.q2, t.q3);
    // Each curve's values: raw going in, the solution coming out; a failed solve leaves them raw.
    std::vector<double>* values[4] = {&w.rawU, &w.rawV, &w.smoU, &w.smoV};
    const bool ready = w.Prepare(len, qpt->n_j);
    if (ready) {
        // The work buffers are reused between calls and the code below writes nonzero entries
        // alone, so old rows have to be wiped.
        std::fill(w.a.begin(), w.a.end(), 0.0);
        for (int i = 0; i < len; ++i) {
            w.a[static_cast<size_t>(2 * i) * n + static_cast<size_t>(i)] = 1.0;
            w.a[static_cast<size_t>(2 * i + 1) * n + static_cast<size_t>(i)] = -1.0;
        }
        // The rows depend on the window and not on the curve, so one matrix serves all four
        // solves; cost and limits are refilled for each.
        const int rows = BuildEqualityRows(qpt, t, is1stQptSeg, w);
        const float qr[4] = {t.qrU, t.qrV, t.qrW, t.qrH};
        const float q1[4] = {t.q1U, t.q1V, t.q1W, t.q1H};
        for (int c = 0; c < 4; ++c) {
            std::vector<double>& x = *values[c];
            for (size_t i = 0; i < n; ++i) x[i] = static_cast<double>(CurveValue(rawCurve[i], c));
            w.AssembleP(w.pU, qr[c], q1[c], t.q2, t.q3);
            // The linear part of qr (x - raw)^2 is -2 qr raw, so a larger qr pulls the curve
            // closer to the raw box. With qr 2 and raw 100 the entry is -400.
            const double factor = static_cast<double>(-2.0f * qr[c]);
            for (size_t i = 0; i < n; ++i) w.qU[i] = x[i] * factor;
            // Must run before the solve, which writes its solution over the raw values in x.
            FillLimits(qpt, t, is1stQptSeg, c, x, w);
            // A failure on one curve does not stop the others.
            if (!qpt::SolveDenseProgram(__func__, w.pU.data(), w.qU.data(), w.a.data(), rows, len, w.lowerU.data(),
                                        w.upperU.data(), w.buffers, x.data())) {
                EIS_LOGW("osqp run lub failed");
            }
        }
    } else {
        EIS_LOGW("osqp run lub failed");
    }
    // Publishes n_f positions starting at nB. The boxes after them took part in the solve as
    // look-ahead and are solved again in later windows.
    for (int j = 0; j < qpt->n_f; ++j) {
        const size_t i = static_cast<size_t>(t.nB + j);
        float out[4];
        for (int c = 0; c < 4; ++c) {
            const double raw = static_cast<double>(CurveValue(rawCurve[i], c));
            const double solved = ready ? (*values[c])[i] : raw;
            const int low = LowSide(c);
            const double below = static_cast<double>(PadRowAt(t.trackingFixPadding, i, low));
            const double above = static_cast<double>(PadRowAt(t.trackingFixPadding, i, low + 1));
            // Clips once more because an iterative solver meets its limits within a tolerance. In
            // super mode this clip is also the tighter rule when the stored room is smaller than
            // the default pad used in the solve.
            out[c] =
                ClipValue(static_cast<float>(solved), static_cast<float>(raw - below), static_cast<float>(raw + above));
        }
        std::vector<BboxUXInfo>& smo = qpt->bboxCenterSmopath;
        // The box lists width and height before the centre, hence curves 2 and 3 first. The
        // tracking flag is carried over from the last smoothed box.
        BboxUXInfo box{out[2], out[3], out[0], out[1], smo.back().isTracked};
        // Later passes read the raw curve and the solution, neither of which moves here, so the
        // index i stays valid.
        SlideWindow(smo, box);
    }
    return true;
}

void SmoothBboxCurveByQpt(QptParam* qpt) {
    std::unique_ptr<qpt::QptTranslationWork> local(new (std::nothrow) qpt::QptTranslationWork());
    // The allocation does not throw; on failure the smoothed curve simply keeps its old boxes.
    if (local == nullptr) {
        EIS_LOGE("malloc failed");
        return;
    }
    SmoothBboxCurveByQpt(qpt, *local, qpt->is1stQptSeg != 0);
}

void BboxSmoothSubthreadProc(BboxSmoothThreadParam* job) {
    QptParam* qpt = job->qptParam;
    if (qpt == nullptr) return;
    std::unique_ptr<qpt::QptTranslationWork> local;
    // Uses the stream's own buffers when the job has a handle; otherwise local holds a work object
    // that lives until this method returns.
    qpt::QptTranslationWork* w = qpt::StreamOrOwnWork(job->handle != nullptr ? &job->handle->bboxWork : nullptr, local);
    if (w == nullptr) {
        EIS_LOGE("malloc failed");
        return;
    }
    // Each early return leaves hasResult at the 0 set before the start, so the collecting step
    // writes nothing.
    if (!SmoothBboxCurveByQpt(qpt, *w, job->is1stQptSeg != 0)) return;
    const BboxUXInfo& last = qpt->bboxCenterSmopath.back();
    job->smoWidth = SaturatingTruncInt32(static_cast<double>(last.width));
    job->smoHeight = SaturatingTruncInt32(static_cast<double>(last.height));
    job->smoCenterX = static_cast<double>(last.centerX);
    job->smoCenterY = static_cast<double>(last.centerY);
    // Set after the four values, so a set flag means a complete box.
    job->hasResult = 1;
    EIS_LOGD(SWITCH_GENERAL, "bbox smooth for stb->k:%d is done. Smo centerX:%f,centerY:%f,width:%d,height:%d", job->k,
             job->smoCenterX, job->smoCenterY, job->smoWidth, job->smoHeight);
    SaveBboxSmooththread(job);
}

int BboxSmoothStartJob(_stb_header_t* stb, QptParam* qpt) {
    if (qpt == nullptr) {
        EIS_LOGE("box curves without a translation state");
        return RC_Error;
    }
    // Checked before the raw curve moves, so a refused call leaves the curves alone. It uses the
    // constant position because UpdateBboxCurveQptParam has not yet written nB into the record.
    if (!BboxCurvePositionsFit(qpt, kBboxOutputPos)) return RC_Error;
    BboxSmoothThreadParam& job = stb->bboxSmoothThreadParam;
    job.img_num = stb->img_num;
    job.k = stb->k;
    job.oisDelayNum = stb->oisDelayNum;
    job.qptParam = qpt;
    // The target is fixed now as a pointer: by the time the result is collected, the same distance
    // back would name another frame.
    job.frame = StbFrameBack(stb, stb->oisDelayNum);
    const errno_t ret = memcpy_s(job.eisDebugSaveName, sizeof(job.eisDebugSaveName), stb->eisDebugSaveName,
                                 sizeof(stb->eisDebugSaveName));
    // The name is for debug output, so a failed copy does not stop the job.
    if (ret != EOK) EIS_LOGE("eisDebugSaveName memcpy failed");
    job.handle = stb->pathHandle;
    // The worker reads this copy, so a later change of the flag in qpt does not affect a job under
    // way.
    job.is1stQptSeg = qpt->is1stQptSeg;
    const TrackingBodyInfoStuct& body = job.frame->bboxInfo;
    job.frameIsTracked = body.hero.isTracked;
    job.frameBodyNum = body.bodyNum;
    job.frameId = body.hero.id;
    // Curve and weights are finished here on the calling thread; once booted, the worker uses both
    // and must have them to itself.
    PrepareBboxCenterRawpath(stb, qpt, StbFrameBack(stb, 1));
    UpdateBboxCurveQptParam(stb, qpt);
    // Both flags are set before the boot. Cleared afterwards, hasResult could wipe the answer of a
    // worker that had already finished.
    job.hasResult = 0;
    job.running = 1;
    if (MThread_Boot(stb->threadPool, SUB_THREAD_BBOX_SMOOTH, BboxSmoothJob, &job) != 0) {
        EIS_LOGE("bbox smooth job could not start");
        // Without this the next collection would treat the unstarted job as one to finish. The raw
        // curve has already taken this frame's box and keeps it.
        job.running = 0;
        return RC_Error;
    }
    return 0;
}

int BboxSmoothProcess(_stb_header_t* stb, QptParam* qpt) {
    // A nonzero answer means tracking is off for this stream, as the log line shows.
    if (isTrackingEnable(stb) != 0) {
        EIS_LOGD(SWITCH_GENERAL, "Early returned: isTrackingEnable return no.");
        return RC_Error;
    }
    return BboxSmoothStartJob(stb, qpt);
}

int BboxSmoothSchedule(_stb_header_t* stb, QptParam* qpt) {
    // The detection job started by the tracking step before this frame writes the records of the frame before
    // the newest, which the collection below writes and the next job's box curve reads: it ends first.
    MThread_Clean(stb->threadPool, SUB_THREAD_BBOX_DETECT);
    // The smoothing job must have ended as well: it works on the curves that BboxSmoothProcess is
    // about to move, and its result is read next.
    MThread_Clean(stb->threadPool, SUB_THREAD_BBOX_SMOOTH);
    // The previous job's box reaches its frame only now, so no step reads a record the job is writing.
    CollectBboxSmoothResult(stb);
    // Runs after the collection because starting a job clears hasResult and points the shared job
    // record at a new frame, which would lose the previous box.
    const int code = BboxSmoothProcess(stb, qpt);
    if (code != 0) EIS_LOGD(SWITCH_GENERAL, "Bbox smooth for UX failed, code %d", code);
    return code;
}
