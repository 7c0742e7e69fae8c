// Curve parameters of the 2-D translation programs by scene stage: per-frame pads (how far the smoothed path may
// leave the raw path on each side) and the data and difference weights.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_MOONQPTPARAM_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_MOONQPTPARAM_H

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"

// Weight rules of one stage, passed by value.
struct QrBoundParam {
    float qrStatic;   // data weight while the window is instantly static
    float qrTrack;    // lower limit of the data weight once the last smoothed value nears a bound
    float qrDirect;   // data weight of an axis smoothed against the motion
    float diffThres;  // pixels: nearer than this to a bound counts as near
    float gap;        // pixels kept inside each bound
    float reserve;    // read by no rule
};

// Builds this frame's curve parameters into handheldQptParam and lastHandheldQptParam and mirrors rawAccumTrans
// into trackingGuideLine.
void GetQptParamMoon(_stb_header_t* stb, QptParam* qpt);
// Pads of cur from last, the stage targets and the room the 3-D warp left (qptPads); every pad is at least 0.
void PrepareQptBoundaryMoon(_stb_header_t* stb, Dynamic2dParam* moonParam, QptParam* qpt, HandheldCurveQptParam& cur,
                            HandheldCurveQptParam& last);
// padFadeRate: the step by which each side shrinks in MOON_OUT.
void CalcPadFadeRate(_stb_header_t* stb, const StbFrameInfo* newest, QptParam* qpt, HandheldCurveQptParam& cur,
                     int preStage, int curStage, int& stillFlag, bool isPowerMode);
// Weights of cur by stage, then the boundary rule.
void PrepareQpWeightsMoon(_stb_header_t* stb, Dynamic2dParam* moonParam, QptParam* qpt,
                          const HandheldCurveQptParam& last, HandheldCurveQptParam& cur, int stage, int isSuperMarco,
                          float unused);

namespace qpt {
// Raises qr near a bound (enableTrack) and sets it while instantly static (enableStatic).
void UpdateQptParamByTrackBoundary(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                                   int enableTrack, int enableStatic);
}  // namespace qpt

// qrStatic on both axes while instantly static (enable set). No caller in the per-frame step.
void UpdateQptParamByMove(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                          int enable);

// qrDirect on an axis whose smoothed path lies against the window's motion by a pixel or more (enable set). No
// caller in the per-frame step.
void UpdateQptParamByDirect(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam& cur, QrBoundParam bound,
                            int enable);

#endif
