// Steadying of the subject box for display: the box curves smoothed in one synchronous call, an outlier filter over
// the detected centres of the last seven frames, and three small rules over box values. Nothing calls these in the
// per-frame step; they work on any stream whose tracking records are filled.
#ifndef RUVOV3_CORE_TRACKING_BBOXDISPLAYSMOOTH_H
#define RUVOV3_CORE_TRACKING_BBOXDISPLAYSMOOTH_H

#include <cstdint>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
#include "core/eis/TrackingBody.h"

// Appends the detection of the frame before the newest to the raw box curve, smooths the four box curves on the
// calling thread and writes the newest smoothed box into the bboxSmoInfo of the frame img_num back. Must not run
// while a box-curve job of the stream is on its worker.
void SmoothBboxCurveForUX(_stb_header_t* stb, QptParam* qpt);

// Replaces the centre of frame's bboxInfo by the outlier-corrected centre of the frame oisDelayNum back, when all
// of the last seven frames are tracked and their corrected centres stay within 70 pixels per axis.
void SmoTrackedBboxInfo(_stb_header_t* stb, StbFrameInfo* frame);

// Window means of the centres (from the given sums) and the outlier bounds mean -/+ 1.5 sample deviations. One
// record gives bounds that hold every centre; no record gives zeros.
void CalcOutliersRange(const std::vector<TrackingBodyInfoStuct>& records, float sumX, float sumY, float& meanX,
                       float& meanY, float& outMinX, float& outMaxX, float& outMinY, float& outMaxY);

// Appends, in order, the position of every record whose centre lies strictly outside a bound.
void PickOutliersIndex(const std::vector<TrackingBodyInfoStuct>& records, float outMinX, float outMaxX, float outMinY,
                       float outMaxY, std::vector<int32_t>& outliers);

// Gives each listed record of selected the centre (meanX, meanY).
void SmoOutliers(const std::vector<int32_t>& outliers, const std::vector<TrackingBodyInfoStuct>& records,
                 std::vector<TrackingBodyInfoStuct>& selected, float meanX, float meanY);

// Widens the four values to the records' centres, each truncated toward zero.
void findSegMinMaxValue(const std::vector<TrackingBodyInfoStuct>& records, int& minX, int& maxX, int& minY, int& maxY);

// Triangular-weight mean of the centres around the frame oisDelayNum back from the last record. No record, or
// weights summing to 0, gives zeros.
void SegGauseSmooth(_stb_header_t* stb, const std::vector<TrackingBodyInfoStuct>& records, float& smoX, float& smoY);

// curVal, moved from lastVal by at most max(12, 10 % of lastVal).
float AdjustValue(float curVal, float lastVal);

// Mean width and height of the boxes; an empty list gives zeros.
void PreMeanSmooth(const std::vector<BboxUXInfo>& boxes, float& meanWidth, float& meanHeight);

#endif
