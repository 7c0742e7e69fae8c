// Curve parameters of the 2-D translation programs while subject tracking steers the crop: the guide line (raw
// path minus the crop offset, clipped near the bounds), the per-frame pads and the data and difference weights by
// tracking stage, with the handheld weights from the camera motion that the stage rules start from. Nothing in the
// per-frame step selects this builder.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGQPTWEIGHTS_H
#define RUVOV3_CORE_TRACKING_TRACKINGQPTWEIGHTS_H

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"

// Interpolation ends of JudgeQptParamByPannStage.
struct QrQ1ThresParam {
    float qrLow;
    float qrHigh;
    float q1Low;
    float q1High;
};

// From the frame oisDelayNum back: the guide line (only with tracking enabled), then the parameters of its stage.
void Prepare2dQptParam(_stb_header_t* stb, QptParam* qpt);
// trackingGuideLine: raw minus doc over the window, clipped with margins on an axis that nears a bound; flat at the
// locked position the moment the approach ends.
void PrepareTrackingRawCurve(QptParam* qpt, int curStage, int nextStage);
// Builds this frame's handheldQptParam and lastHandheldQptParam for the stage.
void GetQptParamByTrackingStage(_stb_header_t* stb, QptParam* qpt, int stage, float stepRatio);
// Pads of cur: the room of qptPads (at most qpt_pad), narrowed while the doc moves in or out.
void Prepare2dBoundary(QptParam* qpt, HandheldCurveQptParam& cur, float stepRatio, int stage);
// baseQrU, baseQrV, baseQ1U, baseQ1V from the pan stages of the motion, data weights within [qrLow, qrHigh]; also
// the four direction fields and the two pan stages.
void GetBaseHandheldQptParamByMotion(_stb_header_t* stb, QptParam* qpt, int& pannStageX, int& pannStageY,
                                     const HandheldCurveQptParam& last, double qrLow, double qrHigh);
// A data weight above 0.1 smoothed against the motion falls back to fallback.
void AdjustQptParamByDirectConsistance(float& qr, const float& unusedRef, float unused, float fallback,
                                       bool isSameDirect, int& transFlag, double qrLow, int pannStage, bool& fastLow,
                                       bool& fastUp);
// Limits the change of every weight of cur against last: up by 1.5 (2 with fastUp), down to 0.7 (0.4 with
// fastLow) of the previous value, beyond a tolerance of 0.03 for qr and 3 for q1.
void AdjustQptParamByLastTimes(_stb_header_t* unusedStb, QptParam* unusedQpt, HandheldCurveQptParam& cur,
                               const HandheldCurveQptParam& last, bool fastUp, bool fastLow);
// qr and q1 interpolated between the ends of thres by the pan stage. No caller.
void JudgeQptParamByPannStage(int pannStage, float ratio, QrQ1ThresParam thres, float& qr, float& q1);
// Moving in: an axis whose guide line lies against the tracking direction keeps last's data weight; then the
// bound rule with qrTrack.
void UpdateTrackingParamByDirectAndBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur,
                                            HandheldCurveQptParam& last, float qrTrack);
// Following: data weights from the steadiness of the smoothed subject box, then the bound rule.
void UpdateTrackingParamByStdAndBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, bool isPanX,
                                         bool isPanY);
// Feedback coefficients from how far the smoothed path lies from the raw path, against a pad set by the zoom.
void Update2dQptParamByPathDiff(_stb_header_t* stb, QptParam* qpt, float& feedbackX, float& feedbackY);

#endif
