// Display smoothing of the subject box and the box-centre outlier filter.
#include "core/tracking/BboxDisplaySmooth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/SlideWindow.h"
#include "core/debug/TrackingDump.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/EisUtils.h"
#include "core/eis/SinglePrecision.h"
#include "core/tracking/BboxSmooth.h"
#include "core/tracking/TrackingCandidates.h"
#include "logging/EisLog.h"

namespace {

// CalcOutliersRange sets its bounds this many sample deviations either side of the mean.
constexpr float kOutlierSigmas = 1.5f;
constexpr size_t kMaxOutliersReplaced = 3;
constexpr int64_t kSegNewest = 6;     // window position of the newest of the seven frames
constexpr int64_t kMaxSegRange = 70;  // pixels per axis
// The same limit as a float, for the %f of the log line.
constexpr float kMaxSegRangeLog = 70.0f;
// Weights of SegGauseSmooth: a record at distance d from the centre gets (5 - d) steps. For seven
// records and a delay of 2 the distances are 4, 3, 2, 1, 0, 1, 2, which makes 17 steps, about 0.7,
// and 1 in all with the centre weight.
constexpr float kGaussCentreWeight = 0.3f;
constexpr float kGaussStepWeight = 0.041176468f;
constexpr int64_t kGaussSpan = 5;
constexpr float kAdjustUp = 1.1f;
constexpr float kAdjustDown = 0.9f;
// Smallest change AdjustValue allows per call; it outweighs the 10 percent rule while the last
// value is below 120.
constexpr float kAdjustStep = 12.0f;

}  // namespace

void SmoothBboxCurveForUX(_stb_header_t* stb, QptParam* qpt) {
    std::vector<BboxUXInfo>& raw = qpt->bboxCenterRawpath;
    // The steps below copy raw.back(), which needs at least one box.
    if (raw.empty()) return;
    const TrackingBodyInfoStuct& det = StbFrameBack(stb, 1)->bboxInfo;
    const int isTracked = det.hero.isTracked;
    // Must come before raw.back() is copied: on a first detection it rewrites the whole curve, and
    // the copy has to start from the rewritten box.
    const int unTrackedToTrack = ResetBboxCurvesOnFirstTracked(stb, qpt, det);
    // A detection without a size repeats the last box, whatever its tracked flag says.
    BboxUXInfo next = raw.back();
    if (det.hero.width != 0 && det.hero.height != 0) SetBboxFromDetection(next, det);
    next.isTracked = isTracked;
    EIS_LOGD(SWITCH_GENERAL,
             "outBodyInfo.isTracked:%d, outbodyInfo.isTracked:%d, outbodyInfo.cetxywh:(%f,%f,%d,%d),"
             "curBbox.xywh:(%f,%f,%f,%f)",
             isTracked, isTracked, det.bboxCenterX, det.bboxCenterY, det.hero.width, det.hero.height, next.centerX,
             next.centerY, next.width, next.height);
    // The new box enters before the weights are computed, because UpdateBboxCurveQptParam measures
    // the raw widths and heights.
    SlideWindow(raw, next);

    UpdateBboxCurveQptParam(stb, qpt);
    // The storage of the stream's box-curve job, free while no job runs (the caller's promise).
    if (stb->pathHandle != nullptr) {
        // The result is not tested. When the window does not fit, the smoothed curve stays as it
        // was, and its last box is written out again below.
        SmoothBboxCurveByQpt(qpt, stb->pathHandle->bboxWork, qpt->is1stQptSeg != 0);
    } else {
        SmoothBboxCurveByQpt(qpt);
    }
    if (!qpt->bboxCenterSmopath.empty()) {
        const BboxUXInfo& smo = qpt->bboxCenterSmopath.back();
        // The detection came from one frame back but the result belongs img_num frames back, the
        // same frame whose pan stages and rotation chose the weights.
        TrackingBodyInfoStuct& out = StbFrameBack(stb, stb->img_num)->bboxSmoInfo;
        out.bboxCenterX = static_cast<double>(smo.centerX);
        out.bboxCenterY = static_cast<double>(smo.centerY);
        // Sizes are cut to whole pixels while the centre keeps its fraction.
        out.hero.width = SaturatingTruncInt32(static_cast<double>(smo.width));
        out.hero.height = SaturatingTruncInt32(static_cast<double>(smo.height));
    }
    save_bbox_smooth(stb, qpt, unTrackedToTrack != 0, next.width, next.height);
}

void SmoTrackedBboxInfo(_stb_header_t* stb, StbFrameInfo* frame) {
    std::vector<TrackingBodyInfoStuct> seg;
    std::vector<TrackingBodyInfoStuct> selected;
    float sumX = 0.0f;
    float sumY = 0.0f;
    const int notAllTracked = JudgeDetectedLength(stb, seg, selected, sumX, sumY);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, segBboxInfo.size():%lu", stb->k, static_cast<unsigned long>(seg.size()));
    // Positions found in seg are applied to selected, so both lists must have the same length.
    // Each early return of this method leaves frame untouched.
    if (notAllTracked != 0 || seg.empty() || selected.size() != seg.size()) return;
    float meanX = 0.0f;
    float meanY = 0.0f;
    float outMinX = 0.0f;
    float outMaxX = 0.0f;
    float outMinY = 0.0f;
    float outMaxY = 0.0f;
    // Bounds come from the detected centres, strays included. Six centres at x = 100 and one at
    // 170 give mean 110, deviation about 26.5 and bounds of about 70.3 and 149.7, so the last one
    // is picked.
    CalcOutliersRange(seg, sumX, sumY, meanX, meanY, outMinX, outMaxX, outMinY, outMaxY);
    std::vector<int32_t> outliers;
    PickOutliersIndex(seg, outMinX, outMaxX, outMinY, outMaxY, outliers);
    // A few stray centres take the window mean; with more the window is left as detected.
    if (!outliers.empty() && outliers.size() <= kMaxOutliersReplaced) {
        // The mean still contains the strays it replaces: in the example above 170 becomes 110,
        // not 100.
        SmoOutliers(outliers, seg, selected, meanX, meanY);
    }
    // The minima start at the frame size and the maxima at -1, so the first centre inside the
    // frame moves all four.
    int minX = seg.front().srcWidth;
    int minY = seg.front().srcHeight;
    int maxX = -1;
    int maxY = -1;
    // Measured on the corrected list, so a replaced stray does not count as movement.
    findSegMinMaxValue(selected, minX, maxX, minY, maxY);
    const int64_t rangeX = static_cast<int64_t>(maxX) - minX;
    const int64_t rangeY = static_cast<int64_t>(maxY) - minY;
    EIS_LOGD(SWITCH_GENERAL, "X[min:%d,max:%d], rangeX:%d; Y[min:%d,max:%d], rangeY:%d, maxRange:%f", minX, maxX,
             SaturatingTruncInt32(static_cast<double>(rangeX)), minY, maxY,
             SaturatingTruncInt32(static_cast<double>(rangeY)), kMaxSegRangeLog);
    // The subject moved too far within the window.
    if (rangeX > kMaxSegRange || rangeY > kMaxSegRange) return;
    // The frame oisDelayNum back; a lag beyond the window has no record to take.
    const int64_t at = kSegNewest - static_cast<int64_t>(stb->oisDelayNum);
    // A delay of 2 takes position 4; a delay of 7 gives -1 and a negative delay runs past the end,
    // and both return.
    if (at < 0 || at >= static_cast<int64_t>(selected.size())) return;
    const size_t idx = static_cast<size_t>(at);
    // The centre alone is replaced; size and tracking flag of the frame's own box stay.
    frame->bboxInfo.bboxCenterX = selected[idx].bboxCenterX;
    frame->bboxInfo.bboxCenterY = selected[idx].bboxCenterY;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d, smooth delay:%d, rawCenter:(%f,%f), rawSegCenter:(%f,%f),outlierCenter(%f,%f), "
             "smoCenter:(%f,%f)",
             stb->k, stb->oisDelayNum, frame->bboxInfo.bboxCenterX, frame->bboxInfo.bboxCenterY, seg[idx].bboxCenterX,
             seg[idx].bboxCenterY, selected[idx].bboxCenterX, selected[idx].bboxCenterY, frame->bboxInfo.bboxCenterX,
             frame->bboxInfo.bboxCenterY);
}

void CalcOutliersRange(const std::vector<TrackingBodyInfoStuct>& records, float sumX, float sumY, float& meanX,
                       float& meanY, float& outMinX, float& outMaxX, float& outMinY, float& outMaxY) {
    const size_t n = records.size();
    if (n == 0) {
        meanX = meanY = outMinX = outMaxX = outMinY = outMaxY = 0.0f;
        return;
    }
    const float count = static_cast<float>(n);
    // The sums are trusted to cover exactly these records; they are not formed again here.
    meanX = sumX / count;
    meanY = sumY / count;
    if (n < 2) {
        // No spread to measure: nothing lies outside.
        constexpr float inf = std::numeric_limits<float>::infinity();
        outMinX = outMinY = -inf;
        outMaxX = outMaxY = inf;
        EIS_LOGD(SWITCH_GENERAL, "meanX:%f,sigmaX:%f,meanY:%f,sigmaY:%f", meanX, inf, meanY, inf);
        return;
    }
    float sqX = 0.0f;
    float sqY = 0.0f;
    for (const TrackingBodyInfoStuct& r : records) {
        const double dx = r.bboxCenterX - static_cast<double>(meanX);
        const double dy = r.bboxCenterY - static_cast<double>(meanY);
        // Each square is added in double and narrowed to float before the next record, so the
        // order of the records can affect the last bits.
        sqX = qpt::ToSingle(static_cast<double>(sqX) + dx * dx);
        sqY = qpt::ToSingle(static_cast<double>(sqY) + dy * dy);
    }
    // Divides by n - 1, which is why a single record was handled above. Centres 100, 104 and 108
    // give squares of 32 in all, 32 / 2 = 16, deviation 4 and bounds 98 and 110.
    const float sigmaX = std::sqrt(sqX / (count - 1.0f));
    const float sigmaY = std::sqrt(sqY / (count - 1.0f));
    // The fused form rounds once. Separate multiply and add could shift a bound by its last bit
    // and change the verdict on a centre lying right at it.
    outMinX = std::fmaf(-kOutlierSigmas, sigmaX, meanX);
    outMaxX = std::fmaf(kOutlierSigmas, sigmaX, meanX);
    outMinY = std::fmaf(-kOutlierSigmas, sigmaY, meanY);
    outMaxY = std::fmaf(kOutlierSigmas, sigmaY, meanY);
    EIS_LOGD(SWITCH_GENERAL, "meanX:%f,sigmaX:%f,meanY:%f,sigmaY:%f", meanX, sigmaX, meanY, sigmaY);
}

void PickOutliersIndex(const std::vector<TrackingBodyInfoStuct>& records, float outMinX, float outMaxX, float outMinY,
                       float outMaxY, std::vector<int32_t>& outliers) {
    for (size_t j = 0; j < records.size(); ++j) {
        const int32_t k = static_cast<int32_t>(j);
        const double cx = records[j].bboxCenterX;
        const double cy = records[j].bboxCenterY;
        EIS_LOGD(SWITCH_GENERAL, "k:%d, segBboxInfo.centerX:%f, outX:(%f,%f), centerY:%f, outY:(%f,%f)", k, cx, outMinX,
                 outMaxX, cy, outMinY, outMaxY);
        // Strict comparisons: a centre on a bound stays, and NaN bounds keep every record.
        bool outlier = true;
        // The chain stops at the first bound broken, so a record outside on both axes is still
        // listed once, and the list comes out in ascending order.
        if (cx > static_cast<double>(outMaxX)) {
            EIS_LOGD(SWITCH_GENERAL, "k:%d, error: centerX > outMaxX", k);
        } else if (cx < static_cast<double>(outMinX)) {
            EIS_LOGD(SWITCH_GENERAL, "k:%d, error: centerX < outMinX", k);
        } else if (cy > static_cast<double>(outMaxY)) {
            EIS_LOGD(SWITCH_GENERAL, "k:%d, error: centerY > outMaxY", k);
        } else if (cy < static_cast<double>(outMinY)) {
            EIS_LOGD(SWITCH_GENERAL, "k:%d, error: centerY < outMinY", k);
        } else {
            outlier = false;
        }
        if (outlier) outliers.push_back(k);
    }
}

void SmoOutliers(const std::vector<int32_t>& outliers, const std::vector<TrackingBodyInfoStuct>& records,
                 std::vector<TrackingBodyInfoStuct>& selected, float meanX, float meanY) {
    for (size_t i = 0; i < outliers.size(); ++i) {
        const int32_t j = outliers[i];
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        if (j < 0 || static_cast<size_t>(j) >= selected.size()) continue;
        const size_t at = static_cast<size_t>(j);
        // Both axes take the mean, even when the centre was out on one of them.
        selected[at].bboxCenterX = static_cast<double>(meanX);
        selected[at].bboxCenterY = static_cast<double>(meanY);
        // The detected list serves the log line alone; a position beyond it is printed as 0.
        const double rawX = at < records.size() ? records[at].bboxCenterX : 0.0;
        const double rawY = at < records.size() ? records[at].bboxCenterY : 0.0;
        EIS_LOGD(SWITCH_GENERAL, "outliers[%d]: segBboxInfo[%d]=(%f,%f),segBboxInfoSelected[%d]=(%f,%f)",
                 static_cast<int>(i), j, rawX, rawY, j, selected[at].bboxCenterX, selected[at].bboxCenterY);
    }
}

void findSegMinMaxValue(const std::vector<TrackingBodyInfoStuct>& records, int& minX, int& maxX, int& minY, int& maxY) {
    for (const TrackingBodyInfoStuct& r : records) {
        const double cx = r.bboxCenterX;
        const double cy = r.bboxCenterY;
        // The test uses the full centre against a truncated limit: with maxX at 100, a centre of
        // 100.7 passes and stores 100 again. Maximum and minimum are tested independently because
        // the first record has to set both. A NaN centre fails all four tests and is skipped.
        if (cx > static_cast<double>(maxX)) maxX = SaturatingTruncInt32(cx);
        if (cy > static_cast<double>(maxY)) maxY = SaturatingTruncInt32(cy);
        if (cx < static_cast<double>(minX)) minX = SaturatingTruncInt32(cx);
        if (cy < static_cast<double>(minY)) minY = SaturatingTruncInt32(cy);
    }
}

void SegGauseSmooth(_stb_header_t* stb, const std::vector<TrackingBodyInfoStuct>& records, float& smoX, float& smoY) {
    const int64_t n = static_cast<int64_t>(records.size());
    // Seven records and a delay of 2 centre the weights on position 4. A delay that puts the
    // centre outside the list is accepted, and no record then gets the centre weight.
    const int64_t centre = n - 1 - static_cast<int64_t>(stb->oisDelayNum);
    float sumW = 0.0f;
    float accX = 0.0f;
    float accY = 0.0f;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t dist = j > centre ? j - centre : centre - j;
        // Weights fall to 0 at distance 5 and turn negative beyond it, which is how the sum can
        // cancel.
        const float w = j == centre ? kGaussCentreWeight : static_cast<float>(kGaussSpan - dist) * kGaussStepWeight;
        sumW += w;
        const TrackingBodyInfoStuct& r = records[static_cast<size_t>(j)];
        accX = qpt::ToSingle(std::fma(static_cast<double>(w), r.bboxCenterX, static_cast<double>(accX)));
        accY = qpt::ToSingle(std::fma(static_cast<double>(w), r.bboxCenterY, static_cast<double>(accY)));
    }
    // No record, or weights that cancel: no mean to take.
    if (n == 0 || sumW == 0.0f) {
        smoX = smoY = 0.0f;
        return;
    }
    // Dividing by the weights actually used keeps the result a mean when the window is cut off on
    // one side.
    smoX = accX / sumW;
    smoY = accY / sumW;
}

float AdjustValue(float curVal, float lastVal) {
    float res = curVal;
    if (curVal > lastVal) {
        // The step is the larger of 10 percent and 12, then held between the two values so it
        // cannot overshoot. From 200 toward 300 it gives 220, from 50 toward 100 it gives 62, and
        // from 200 toward 205 it gives 205.
        res = ClipValue(std::max(kAdjustUp * lastVal, lastVal + kAdjustStep), lastVal, curVal);
    } else if (curVal < lastVal) {
        // The mirror case: from 200 toward 100 the candidates are 188 and 180, and the lower one
        // is taken. A NaN in either value skips both branches and returns curVal.
        res = ClipValue(std::min(lastVal - kAdjustStep, kAdjustDown * lastVal), curVal, lastVal);
    }
    EIS_LOGD(SWITCH_GENERAL, "curVal:%f,lastVal:%f,resVal:%f", curVal, lastVal, res);
    return res;
}

void PreMeanSmooth(const std::vector<BboxUXInfo>& boxes, float& meanWidth, float& meanHeight) {
    float sumW = 0.0f;
    float sumH = 0.0f;
    for (size_t i = 0; i < boxes.size(); ++i) {
        EIS_LOGD(SWITCH_GENERAL, "k:%d,bboxWidth:%f,bboxHeight:%f", static_cast<int>(i), boxes[i].width,
                 boxes[i].height);
        sumW += boxes[i].width;
        sumH += boxes[i].height;
    }
    const int n = static_cast<int>(boxes.size());
    // Tested here because dividing by zero boxes would give NaN.
    if (n == 0) {
        meanWidth = meanHeight = 0.0f;
    } else {
        meanWidth = sumW / static_cast<float>(n);
        meanHeight = sumH / static_cast<float>(n);
    }
    EIS_LOGD(SWITCH_GENERAL, "sumRawWidth:%f,sumRawHeight:%f,meanSmoothNum:%d,meanSmoothWidth:%f,meanSmoothHeight:%f",
             sumW, sumH, n, meanWidth, meanHeight);
}
