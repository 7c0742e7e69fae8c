// Per-frame camera-path step: per-row work, the 3-D, 2-D and 5-D steps, the match intake and the crop output.
#ifndef RUVOV3_CORE_CAMERAPATHPROCESS_H
#define RUVOV3_CORE_CAMERAPATHPROCESS_H

#include <cstdint>
#include <vector>

#include "core/eis/OrbResult.h"
#include "ruvov3.h"

struct _stb_header_t;
struct EisPathHandleInfoTag;
struct EisCameraPathProcessParamTag;

constexpr int32_t kPointLackMatches = 51;  // fewer kept pairs mark the frame short of points
constexpr int32_t kDeltaMinMatches = 5;    // fewer pairs give no mean motion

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
// The host's matches of the newest frame into its OrbResult, filtered; 0 pairs without a usable pack.
void ReceiveImgMatchDataPack(_stb_header_t* stb);
// Converts the host's matches into source pixels; raw receives them unconverted. At most 1,200 are taken.
void ConvertReceivedMatchResult(_stb_header_t* stb, const ImgMatchInfo& info, OrbResult* raw, OrbResult* out);
// Where the gyro motion alone carries each reference point: dst pairs (reference, predicted current point);
// flags[i] = 1 where the prediction placed no point (the pair keeps its current point).
void GetGyroWarpResult(_stb_header_t* stb, const OrbResult& src, OrbResult& dst, std::vector<int32_t>& flags);
// Mean motion of the newest frame's pairs into deltaX, deltaY (0 with fewer than 5 pairs).
void GetDeltaDiff(_stb_header_t* stb);
// 2-D results of the handle into the stream; 0, or the code of the failed copy.
int32_t CopyResultToStb(_stb_header_t* stb, const EisPathHandleInfoTag* handle);

// Match count taken from a pack: 0 when the count is below 1 or the matches are missing, at most 1,200.
int32_t MatchCountTaken(const ImgMatchInfo& info);

#endif
