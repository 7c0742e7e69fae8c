// The 2-D translation path of a stream: its sliding windows, the per-frame bounds and the two per-axis bounded
// programs, and what the step hands to the warp.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPTTRANSLATION_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPTTRANSLATION_H

#include "core/STBHeader.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"

namespace qpt {

// boundX / boundY of every window frame: (raw + pad[0], raw - pad[1]) and (raw + pad[2], raw - pad[3]), each
// formed in double and rounded to float. A negative or NaN pad counts as 0, so no bound pair is inverted.
void GetQptRealBound(_stb_header_t* stb, QptParam* qpt, HandheldCurveQptParam* curve);

// Solves the window's u and v programs, applies the zoom and tripod hold and updates smoAccumTransAll and
// smoAccumTrans. An axis whose solve fails takes its raw path. The solve storage is the camera-path handle's
// (made on the first call); without a handle it lives for the call.
void Smooth2dRawAccumTransByQpt(_stb_header_t* stb, QptParam* qpt);

// Brings rawAccumTrans and its two 33-frame histories up to date with rawDeltaTrans.
void ReAccumulate2dRawAccumTrans(QptParam* qpt);

// The per-frame translation smoothing: scene stage, curve parameters, solve, image-move judgement, output queue.
void QptRun(_stb_header_t* stb, QptParam* qpt);

// Queues the new output frames' smoothed values and fixed flags.
void FetchNfSmoothedTransOlds(QptParam* qpt);

// Hands out new frame idx's raw (transCur) and smoothed (transOld) translation and consumes its queue entries.
void GetPerSmoothedTransCurAndOld(FrameFeatureInfo& info, double (&transCur)[2], double (&transOld)[2],
                                  double& deltaTheta, double& accumTheta, double& smoothTheta, int idx);

// Slides a window of (u, v) pairs by one frame in place: the first entry goes, (u, v) is appended.
void SlidePairWindow(std::vector<std::vector<double>>& window, double u, double v);

}  // namespace qpt

#endif
