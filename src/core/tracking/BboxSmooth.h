// Subject-box curves smoothed by four small bounded programs (centre x U, centre y V, width W, height H) over the
// translation path's window, as a job on worker 3: the host thread appends the detected box and sets the curve
// weights and bounds, the job solves and hands back the smoothed box of its frame.
#ifndef RUVOV3_CORE_TRACKING_BBOXSMOOTH_H
#define RUVOV3_CORE_TRACKING_BBOXSMOOTH_H

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"

namespace qpt {
struct QptTranslationWork;
}

// Shape of a data weight over a steadiness value s: c0, c1, c2 the first profile's weights (s <= 0.5, s = c6,
// s >= c7), c3, c4, c5 the second profile's (s <= 0.2, s = c6, s >= c7); c6 and c7 the knees.
struct QrChoices {
    float c0;
    float c1;
    float c2;
    float c3;
    float c4;
    float c5;
    float c6;
    float c7;
};

constexpr QrChoices kBboxCenterChoices = {1.1f, 1.5f, 2.0f, 1.4f, 1.7f, 2.5f, 1.0f, 2.0f};
constexpr QrChoices kBboxSizeChoices = {0.2f, 0.1f, 0.05f, 0.2f, 0.1f, 0.05f, 1.0f, 2.0f};
constexpr int kBboxOutputPos = 5;  // window position the job outputs

// Once per frame before the translation path step: waits for worker 3's job, moves its box into its frame's
// bboxSmoInfo, then BboxSmoothProcess. Answers that code (logged when not 0).
int BboxSmoothSchedule(_stb_header_t* stb, QptParam* qpt);
// RC_Error while tracking is not live; otherwise BboxSmoothStartJob's answer.
int BboxSmoothProcess(_stb_header_t* stb, QptParam* qpt);
// Fills the job record, appends the previous frame's detection to the raw curve, sets this frame's curve weights
// and starts the job on worker 3 (run here without a pool). 0; RC_Error without a job when the window cannot hold
// the job's positions or the job cannot be handed over.
int BboxSmoothStartJob(_stb_header_t* stb, QptParam* qpt);
// The job body: the four programs, the smoothed box into the job record, the dump row.
void BboxSmoothSubthreadProc(BboxSmoothThreadParam* job);

// Width, height and centre of box from the detection's hero box.
void SetBboxFromDetection(BboxUXInfo& box, const TrackingBodyInfoStuct& det);
// The first tracked detection after none on the raw curve sets every box of both curves to it; answers 1 then,
// else 0.
int ResetBboxCurvesOnFirstTracked(const _stb_header_t* stb, QptParam* qpt, const TrackingBodyInfoStuct& det);
// Appends the frame's detected box to bboxCenterRawpath; the first tracked box after none resets both curves to it.
void PrepareBboxCenterRawpath(_stb_header_t* stb, QptParam* qpt, const StbFrameInfo* frame);
// This frame's trackingCurveQptParam: starting weights, the steadiness rule and the bounds from the 2-D pads.
void UpdateBboxCurveQptParam(_stb_header_t* stb, QptParam* qpt);
// Population std / 10 of the last n smoothed centres (frames img_num .. img_num + n - 1 back); unchanged while the
// stream is too young (k < n + img_num + 1).
void CalcBboxSmoDiff(_stb_header_t* stb, int n, float& stdX, float& stdY);
// Population std / 10 of the widths and of the heights of the first 7 raw boxes.
void CalcBboxWHDiff(const QptParam* qpt, float& stdW, float& stdH);
// The steadiness rule on the data weights of one curve pair; a panning axis keeps its weight, a rotation other
// than 0, 90, 180, 270 both.
void AdjustQptParamByBboxStd(float stdX, float stdY, float& qrX, float& qrY, int rotation, bool isPanX, bool isPanY,
                             QrChoices choices);
// Piecewise-linear in x: valueLow up to lowKnee, valueMid at midKnee, valueHigh from highKnee on. Answers &result.
float* AdjustValByInterval(float x, float lowKnee, float midKnee, float highKnee, float& result, float valueLow,
                           float valueMid, float valueHigh);

// The window's nB, n_j and n_f fit the curves: n_j <= nB and nB + n_f <= lenSeg, each curve and bound list holding
// lenSeg entries. Logs the reason when not.
bool BboxCurvePositionsFit(const QptParam* qpt, int nB);
// The four programs with storage made for the call and the stream's is1stQptSeg; appends n_f boxes to
// bboxCenterSmopath.
void SmoothBboxCurveByQpt(QptParam* qpt);
// The same in the given storage, with the first-period flag given; false (curve unchanged) when the positions do
// not fit. A curve whose solve fails follows its raw curve.
bool SmoothBboxCurveByQpt(QptParam* qpt, qpt::QptTranslationWork& work, bool is1stQptSeg);

#endif
