// Per-frame camera-path step: per-row work, the 3-D, 2-D and 5-D steps and the crop output; the match intake
// it calls is in MatchIntake.h.
#ifndef RUVOV3_CORE_CAMERAPATHPROCESS_H
#define RUVOV3_CORE_CAMERAPATHPROCESS_H

#include <cstdint>

#include "core/MatchIntake.h"
#include "core/eis/OrbResult.h"
#include "ruvov3.h"

struct _stb_header_t;
struct EisPathHandleInfoTag;
struct EisCameraPathProcessParamTag;

extern "C" {
// The camera-path step of the newest frame; the frame step calls it once k >= oisDelayNum.
void CameraPathEstimationProcess(_stb_header_t* stb);
// The newest frame's 3-D and 2-D enables and the 2-D pause.
void GetEis5DStrategy(_stb_header_t* stb);
// Crop part of the host's display record: the output window moved by the grid's middle displacement. out may be
// null.
void ReturnCropInfoForUXMoon(_stb_header_t* stb, void* out);
}

// Block smoother, window filler and rotation-path step; 0, or the code of the failed copy.
int32_t CameraPathEstimation3D(_stb_header_t* stb, EisCameraPathProcessParamTag* param);
// Match intake and 2-D translation path of the delivered frame.
void CameraPathEstimation2D(_stb_header_t* stb, EisPathHandleInfoTag* handle, const double* smoothedAllFrameRot);
// Smoothed rotation of the delivered frame and its per-row homographies.
void CameraPathEstimation5DHomoggraphy(_stb_header_t* stb);
void PrepareEis2DFeatureInfo(_stb_header_t* stb, EisPathHandleInfoTag* handle, int32_t luxIdx, const OrbResult& orb,
                             const double* smoothedAllFrameRot);
// 2-D results of the handle into the stream; 0, or the code of the failed copy.
int32_t CopyResultToStb(_stb_header_t* stb, const EisPathHandleInfoTag* handle);

#endif
