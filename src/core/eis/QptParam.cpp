// QptParam: window sizes and weights by scene, curve-record copies and window updates.
#include "core/eis/QptParam.h"

#include <algorithm>

#include "common/SlideWindow.h"
#include "logging/EisLog.h"

namespace {

// The starting first-difference weight of every curve record and of qptWq1, the same in both
// modes; only the data, q2 and q3 weights depend on isSuperMode.
constexpr float kQ1Start = 5.0f;
constexpr float kPadStart = 120.0f;
// The angle curve has a pad of its own because kPadStart is in pixels.
constexpr float kThetaPadStart = 0.13955556f;

// A count of zero or less gives 0, so a negative value cannot turn into a huge size_t when it
// sizes a window.
size_t Len(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

std::vector<std::vector<double>> Pairs(size_t n) { return std::vector<std::vector<double>>(n, {0.0, 0.0}); }

// The rows are separate vectors of kPadRowLen zeros, so one frame's pads can be replaced without
// touching another's.
std::vector<std::vector<float>> PadRows(size_t n) {
    return std::vector<std::vector<float>>(n, std::vector<float>(QptParam::kPadRowLen, 0.0f));
}

// Copies rows of src into the rows of dst of the same index: as many floats as src's row 0 holds, clipped to
// both rows; rows beyond dst's are not copied.
void CopyRows(const std::vector<std::vector<float>>& src, std::vector<std::vector<float>>& dst) {
    // Row 0 decides the width for all rows: if it is empty nothing is copied, even when later rows
    // hold values.
    if (src.empty() || src[0].empty()) return;
    const size_t width = src[0].size();
    // With 3 source rows and 5 in dst, rows 0 to 2 are overwritten and rows 3 and 4 keep their old
    // pads.
    const size_t rows = std::min(src.size(), dst.size());
    for (size_t i = 0; i < rows; ++i) {
        const size_t n = std::min({width, src[i].size(), dst[i].size()});
        std::copy(src[i].begin(), src[i].begin() + static_cast<std::ptrdiff_t>(n), dst[i].begin());
    }
}

// Takes nB and lenSeg over as plain numbers; dst's row list is not resized to them, and its
// isTransFixeds list stays as it was.
void CopyTheta(const ImageThetaCurveQptParam& p, ImageThetaCurveQptParam& dst) {
    dst.qr = p.qr;
    dst.q1 = p.q1;
    dst.q2 = p.q2;
    dst.q3 = p.q3;
    dst.nB = p.nB;
    dst.lenSeg = p.lenSeg;
    dst.pad = p.pad;
    CopyRows(p.thetaFixPadding, dst.thetaFixPadding);
}

// firstTransToPann comes from the argument, not from src, so the value held in src has no effect.
void CopyMotion(const MotionParam& src, int32_t firstTransToPann, MotionParam& dst) {
    dst.gTStdCur = src.gTStdCur;
    dst.pannStage = src.pannStage;
    dst.panningInCounter = src.panningInCounter;
    dst.panningExitCounter = src.panningExitCounter;
    dst.ratio2 = src.ratio2;
    dst.stepRatio = src.stepRatio;
    dst.inStepRatio = src.inStepRatio;
    dst.direction = src.direction;
    dst.firstTransToPann = firstTransToPann;
}

}  // namespace

// Pads already stored survive the reshape: new rows and missing entries become 0, while surplus
// rows and entries past the fourth are cut.
void ShapePadRows(std::vector<std::vector<float>>& rows, size_t len) {
    rows.resize(len);
    for (std::vector<float>& r : rows) r.resize(QptParam::kPadRowLen, 0.0f);
}

// isTransFixeds is left out on purpose of the contract: dst keeps its own flags, and a caller that
// needs new ones must set them separately.
void CopyHandheldCurve(const HandheldCurveQptParam& p, HandheldCurveQptParam& dst) {
    dst.qrU = p.qrU;
    dst.qrV = p.qrV;
    dst.q1U = p.q1U;
    dst.q1V = p.q1V;
    dst.q2 = p.q2;
    dst.q3 = p.q3;
    dst.nB = p.nB;
    dst.lenSeg = p.lenSeg;
    dst.pad = p.pad;
    CopyRows(p.handheldFixPadding, dst.handheldFixPadding);
}

// By-value arguments such as the one of UpdateTrackingCurveQptParam are built here. A field added
// to the struct must be added to this list too, or copies would carry its default value.
TrackingCurveQptParam::TrackingCurveQptParam(const TrackingCurveQptParam& other)
    : qrU(other.qrU),
      qrV(other.qrV),
      qrW(other.qrW),
      qrH(other.qrH),
      q1U(other.q1U),
      q1V(other.q1V),
      q1W(other.q1W),
      q1H(other.q1H),
      q2(other.q2),
      q3(other.q3),
      nB(other.nB),
      lenSeg(other.lenSeg),
      pad(other.pad),
      isTransFixeds(other.isTransFixeds),
      trackingFixPadding(other.trackingFixPadding) {}

// Sizes are derived from the arguments, not from other members, so the result does not depend on
// member order. With nBIn 10, nFIn 5 and osqpInputIn 20, n_r is 15 and lenSeg is 30. Every window
// is then filled to its full length, which the update methods need because they write by index or
// slide without growing the lists.
QptParam::QptParam(int32_t nBIn, int32_t nFIn, int32_t osqpInputIn, int32_t osqpStepIn, int32_t nJIn,
                   bool isSuperModeIn)
    : osqpStep(osqpStepIn),
      osqpInput(osqpInputIn),
      isSuperMode(isSuperModeIn ? 1 : 0),
      nB(nBIn),
      n_f(nFIn),
      n_r(osqpInputIn - nFIn),
      n_j(nJIn),
      lenSeg(nBIn + osqpInputIn) {
    // Super mode raises the data weight from 0.8 to 1.0, q2 from 28 to 50 and q3 from 48 to 100.
    // These three values feed the members and all curve records below, so they start out in
    // agreement.
    const float w0 = isSuperModeIn ? 1.0f : 0.8f;
    const float q2d = isSuperModeIn ? 50.0f : 28.0f;
    const float q3d = isSuperModeIn ? 100.0f : 48.0f;
    qptWqr[0] = w0;
    qptWqr[1] = w0;
    qptWqrX = w0;
    qptWqrY = w0;
    qptWq1 = kQ1Start;
    qptWq2 = q2d;
    qptWq3 = q3d;
    baseQrU = w0;
    baseQrV = w0;
    const size_t len = Len(lenSeg);

    // Each record holds its own copy of the weights and window sizes, so a later update of one
    // curve leaves the others alone.
    TrackingCurveQptParam& t = trackingCurveQptParam;
    t.qrU = t.qrV = t.qrW = t.qrH = w0;
    t.q1U = t.q1V = t.q1W = t.q1H = kQ1Start;
    t.q2 = q2d;
    t.q3 = q3d;
    t.nB = nB;
    t.lenSeg = lenSeg;
    t.pad = kPadStart;
    t.isTransFixeds.assign(len, 0);
    t.trackingFixPadding = PadRows(len);

    HandheldCurveQptParam h;
    h.qrU = h.qrV = w0;
    h.q1U = h.q1V = kQ1Start;
    h.q2 = q2d;
    h.q3 = q3d;
    h.nB = nB;
    h.lenSeg = lenSeg;
    h.pad = kPadStart;
    h.handheldFixPadding = PadRows(len);
    // Copied before the flags are sized, so lastHandheldQptParam starts with an empty
    // isTransFixeds list. CopyHandheldCurve never fills it either; only handheldQptParam gets
    // lenSeg flags here.
    lastHandheldQptParam = h;
    h.isTransFixeds.assign(len, 0);
    handheldQptParam = h;

    ImageThetaCurveQptParam th;
    th.qr = w0;
    th.q1 = kQ1Start;
    th.q2 = q2d;
    th.q3 = q3d;
    th.nB = nB;
    th.lenSeg = lenSeg;
    th.pad = kThetaPadStart;
    th.isTransFixeds.assign(len, 0);
    th.thetaFixPadding = PadRows(len);
    thetaQptParam = th;
    // Unlike the handheld pair, both angle records start with lenSeg flags.
    lastThetaQptParam = th;

    // One entry per axis; UpdateMotionParam does nothing if there are fewer than two.
    motionParams.assign(2, MotionParam{});
    qptPads = PadRows(len);
    rawDeltaTrans = Pairs(len);
    rawAccumTrans = Pairs(len);
    smoAccumTrans = Pairs(len);
    smoAccumTransAll = Pairs(len);
    trackingDoc = Pairs(len);
    bboxCenterRawpath.assign(len, BboxUXInfo{});
    bboxCenterSmopath.assign(len, BboxUXInfo{});
    trackingGuideLine = Pairs(len);
    trackingAuxPath = Pairs(len);
    trackingAuxFloat.assign(len, std::vector<float>(2, 0.0f));
    // These histories and the two scene queues have fixed lengths that do not follow lenSeg, so a
    // window index must not be used on them.
    rawAccumTransVec = Pairs(kAccumHistLen);
    rawDeltaTransVec = Pairs(kAccumHistLen);
    isStaticQueue.assign(kSceneQueueLen, 0);
    isPannQueue.assign(kSceneQueueLen, 0);
    boundX = Pairs(len);
    boundY = Pairs(len);
    boundAuxX = Pairs(len);
    boundAuxY = Pairs(len);
    accumImgTheta.assign(len, 0.0);
    imgDeltaTheta.assign(len, 0.0);
    imgSmoothTheta.assign(len, 0.0);
    isTransFixeds.assign(len, 0);
    // Sized by n_f rather than lenSeg; an n_f of zero or less leaves both output lists empty.
    transOlds = Pairs(Len(n_f));
    isTransFixedOlds.assign(Len(n_f), 0);
    EIS_LOGD(SWITCH_GENERAL, "osqpInput:%d,nB:%d,n_f:%d,n_r:%d,n_j:%d,lenSeg:%d", osqpInput, nB, n_f, n_r, n_j, lenSeg);
}

// Changes only the members of this object. The curve records keep their weights until their own
// update methods are called, and a null param changes nothing.
void QptParam::UpdateQptConfigParam(const STBHeaderNewParamTag* param) {
    if (param == nullptr) return;
    qpt_pad = param->qptPadding;
    qptWqrX = param->qptWqrX;
    qptWqrY = param->qptWqrY;
    qptWq1 = param->qptWq1;
    qptWq2 = param->qptWq2;
    qptWq3 = param->qptWq3;
    EIS_LOGD(SWITCH_GENERAL, "qpt_pad :%f, qptWqr :%f, qptWq1 :%f, qptWq2 :%f, qptWq3 :%f!", qpt_pad, qptWqr[0], qptWq1,
             qptWq2, qptWq3);
}

void QptParam::UpdateMotionParam(int32_t firstTransToPannX, int32_t firstTransToPannY, MotionParam mx, MotionParam my) {
    EIS_LOGD(SWITCH_GENERAL, "get firstTransToPannX:%d,firstTransToPannY:%d", firstTransToPannX, firstTransToPannY);
    // motionParams is public and can be resized from outside; the test keeps the two writes below
    // within the list.
    if (motionParams.size() < 2) return;
    CopyMotion(mx, firstTransToPannX, motionParams[0]);
    CopyMotion(my, firstTransToPannY, motionParams[1]);
}

void QptParam::UpdateHandheldCurveQptParam(HandheldCurveQptParam p) { CopyHandheldCurve(p, handheldQptParam); }

// The argument is a copy, so passing handheldQptParam itself is fine, for instance to keep the
// current values as those of the previous step.
void QptParam::UpdateLastHandheldQptParam(HandheldCurveQptParam p) { CopyHandheldCurve(p, lastHandheldQptParam); }

// Assigned field by field instead of with operator=, which would also replace isTransFixeds and
// give the pad rows the shape of p's.
void QptParam::UpdateTrackingCurveQptParam(TrackingCurveQptParam p) {
    TrackingCurveQptParam& t = trackingCurveQptParam;
    t.qrU = p.qrU;
    t.qrV = p.qrV;
    t.qrW = p.qrW;
    t.qrH = p.qrH;
    t.q1U = p.q1U;
    t.q1V = p.q1V;
    t.q1W = p.q1W;
    t.q1H = p.q1H;
    t.q2 = p.q2;
    t.q3 = p.q3;
    t.nB = p.nB;
    t.lenSeg = p.lenSeg;
    t.pad = p.pad;
    CopyRows(p.trackingFixPadding, t.trackingFixPadding);
}

void QptParam::UpdateQpthetaParam(ImageThetaCurveQptParam p) { CopyTheta(p, thetaQptParam); }

void QptParam::UpdateLastQpThetaParam(ImageThetaCurveQptParam p) { CopyTheta(p, lastThetaQptParam); }

// Puts one frame's translation, fixed flag and pads into three parallel windows, either in place
// or by sliding all of them. The same entry index must mean the same frame in all three.
void QptParam::UpdateRawDeltaTrans(const std::vector<double>& delta, int32_t idx, int32_t isFixed,
                                   const std::vector<float>& pads) {
    // Tested before the negative case, so during the first segment any idx, even a negative one,
    // slides the window. Afterwards only idx from 0 to n_r - 1 is written in place.
    if (is1stQptSeg != 0 || idx >= n_r) {
        UpdateRawDeltaTransLastInFirstOut(delta, isFixed, pads);
    } else if (idx < 0) {
        EIS_LOGE("idx %d is outside the window", idx);
        return;
    } else {
        // With nB 10, n_f 5 and n_r 15, idx 0 lands on entry 15 and idx 14 on entry 29, the last
        // of 30. A larger idx would run past the end, which is why it slides instead.
        const size_t j = static_cast<size_t>(nB + idx + n_f);
        rawDeltaTrans[j] = delta;
        isTransFixeds[j] = isFixed;
        qptPads[j] = pads;
    }
    // Leaves before the loop, so the whole window is not walked when this log switch is off.
    if (g_switch[SWITCH_GENERAL] == 0) return;
    for (size_t i = 0; i < rawDeltaTrans.size(); ++i) {
        const std::vector<double>& entry = rawDeltaTrans[i];
        EIS_LOGD(SWITCH_GENERAL, "i:%d/%lu,newTrans(%f,%f),rawDeltaTrans(%f, %f)", static_cast<int>(i),
                 static_cast<unsigned long>(rawDeltaTrans.size()), delta.size() > 0 ? delta[0] : 0.0,
                 delta.size() > 1 ? delta[1] : 0.0, entry.size() > 0 ? entry[0] : 0.0,
                 entry.size() > 1 ? entry[1] : 0.0);
    }
}

void QptParam::UpdateRawDeltaTransLastInFirstOut(const std::vector<double>& delta, int32_t isFixed,
                                                 const std::vector<float>& pads) {
    SlideWindow(rawDeltaTrans, delta);
    SlideWindow(isTransFixeds, isFixed);
    // After the slide, a flag that was on the oldest step frame sits in the history part. Clearing
    // the first nB entries limits fixed flags to the frames of the step: with nB 10, a flag moving
    // from entry 10 to 9 is reset to 0. The minimum keeps the fill inside a shorter list.
    const size_t history = std::min(Len(nB), isTransFixeds.size());
    std::fill(isTransFixeds.begin(), isTransFixeds.begin() + static_cast<std::ptrdiff_t>(history), 0);
    SlideWindow(qptPads, pads);
}

// In the first segment the whole window takes doc; later calls slide it in as one new entry.
void QptParam::UpdateTrackingDoc(const std::vector<double>& doc) {
    if (is1stQptSeg != 0) {
        UpdateTrackingDocFirstTime(doc);
    } else {
        SlideWindow(trackingDoc, doc);
    }
    for (size_t i = 0; g_switch[SWITCH_GENERAL] != 0 && i < trackingDoc.size(); ++i) {
        const std::vector<double>& entry = trackingDoc[i];
        EIS_LOGD(SWITCH_GENERAL, "i:%d, trackingDoc: XY=(%f, %f)", static_cast<int>(i),
                 entry.size() > 0 ? entry[0] : 0.0, entry.size() > 1 ? entry[1] : 0.0);
    }
}

// Slides once per entry, so none of the zero pairs from construction remain and the whole window
// holds doc.
void QptParam::UpdateTrackingDocFirstTime(const std::vector<double>& doc) {
    for (size_t i = 0; i < trackingDoc.size(); ++i) SlideWindow(trackingDoc, doc);
}

// Follows the placement rule of UpdateRawDeltaTrans, but for accumImgTheta alone: no flags or pads
// go with an angle.
void QptParam::UpdateAccumImgTheta(double value, int32_t curIdx) {
    EIS_LOGD(SWITCH_GENERAL, "curIdx:%d,imgDeltaThea:%f", curIdx, value);
    for (size_t i = 0; g_switch[SWITCH_GENERAL] != 0 && i < accumImgTheta.size(); ++i) {
        EIS_LOGD(SWITCH_GENERAL, "before imgDeltaTheta[%d]=%f", static_cast<int>(i), accumImgTheta[i]);
    }
    if (is1stQptSeg != 0 || curIdx >= n_r) {
        UpdateAccumImgThetaLastInFirstOut(value);
    } else if (curIdx < 0) {
        EIS_LOGE("curIdx %d is outside the window", curIdx);
        return;
    } else {
        // curIdx lies between 0 and n_r - 1 here, so the entry is at most lenSeg - 1.
        accumImgTheta[static_cast<size_t>(curIdx + nB + n_f)] = value;
    }
    for (size_t i = 0; g_switch[SWITCH_GENERAL] != 0 && i < accumImgTheta.size(); ++i) {
        EIS_LOGD(SWITCH_GENERAL, "after imgDeltaTheta[%d]=%f", static_cast<int>(i), accumImgTheta[i]);
    }
}

void QptParam::UpdateAccumImgThetaLastInFirstOut(double value) { SlideWindow(accumImgTheta, value); }
