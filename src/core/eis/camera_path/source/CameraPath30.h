// The 3.0 rotation step of the camera path: the window filler, the grid-row interpolation it uses, and the
// step that slides the handle's windows and runs the rotation-path program builder.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CAMERAPATH30_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CAMERAPATH30_H

#include <cstdint>

#include "core/eis/camera_path/source/EisCameraPath.h"

struct _stb_header_t;

// Rotation (r0..r2) and OIS triple (o0..o2) of image row `row` of the frame framesBack back, interpolated
// between its grid rows (at most 32 are read). Beyond the last grid row both rows are the last one.
void get_coeffs_for_rotation_interp_between_grid_line_preview(_stb_header_t* stb, int row, int framesBack, double& r0,
                                                              double& r1, double& r2, double& o0, double& o1,
                                                              double& o2);

// Fills the step record from the frames oisDelayNum .. img_num back (slot img_num - i for the frame i back),
// rotations in the path's axis order (x = -rotation y, y = -rotation x, z = -rotation z).
void CameraPathEstimation30PrepareData(_stb_header_t* stb, EisCameraPathProcessParamTag* record);

// Slides the handle's windows with the record and runs EisPathFit. 0, or RC_Error (the detail stays in the
// record's result). On a failure after the handle check, the record still receives this frame's
// pass-through rotation.
int32_t CameraPathEstimation30PathFit(_stb_header_t* stb, EisCameraPathProcessParamTag* record);

#endif
