// The 2.0 path step: the per-frame 2-D translation smoothing of the camera-path handle and the per-row
// translation it hands to the warp.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CAMERAPATH20_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CAMERAPATH20_H

#include "core/STBHeader.h"

// Re-accumulates the raw path, smooths it (QptRun), hands the output frame's raw and smoothed translation to the
// handle (TransCur, TransOld) and spreads their difference over the grid rows (deltaTransOldGridStep).
void CameraPathEstimation20PathFit(_stb_header_t* stb, EisPathHandleInfoTag* handle);

#endif
