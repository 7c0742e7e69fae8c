// Crop-corner constraints of the rotation-path program: 22 linear rows per window frame over its three
// rotation angles, and the frame's output-crop corners after the ORC rotation and OIS shift.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CROPCORNERS_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_CROPCORNERS_H

#include <cstdint>

#include <Eigen/Core>

#include "core/eis/camera_path/numerical/nd_array.h"
#include "core/eis/camera_path/source/EisCameraPath.h"

// One frame's image geometry (pixels), filled from the handle's windows.
struct ImgInfoTag {
    double focalLength;
    int32_t inW;
    int32_t inH;
    int32_t outW;  // output crop
    int32_t outH;
    int32_t outX;  // output crop's left-top corner in the input image
    int32_t outY;
    int32_t padCutW;  // taken off the corner pads (absolute value used)
    int32_t padCutH;
    int32_t isTwiceCropOn;  // not read here
    int32_t roiX;           // not read here
    int32_t roiY;
    int32_t roiW;
    int32_t roiH;
    int32_t padLeft3d;
    int32_t padRight3d;
    int32_t padTop3d;
    int32_t padBottom3d;
    int32_t extraPadW;  // further pad allowance per axis
    int32_t extraPadH;
};

// One OIS record: shift in pixels, rotation in radians.
struct OISDataSt {
    double ox;
    double oy;
    double theta;
};

// Corner selector of the simplified variants.
enum CornerModeNameTag : int32_t {
    CORNER_LEFT_TOP = 1,
    CORNER_RIGHT_TOP = 2,
    CORNER_RIGHT_BOTTOM = 3,
    CORNER_LEFT_BOTTOM = 4,
};

constexpr int32_t kCornerRowsPerFrame = 22;  // 4 per corner, then 6 box rows
constexpr int32_t kCornerBoxRows = 6;

// A (22 x 3) and b (22 x 1): row r is A[r] . (x, y, z) <= b[r] over the frame's rotation angles. Rows 0-3
// left-top, 4-7 right-top, 8-11 right-bottom, 12-15 left-bottom, 16-21 the box rows. corners receives the
// four corners (truncated). The two crop ratios are not read. A focal length that is 0 or not finite gives
// zero rows with an error line.
void GetBoundaryCoeffsForCorners(ImgInfoTag info, OISDataSt first, OISDataSt second, double cropRatioH,
                                 double cropRatioW, ConnerParamTag& corners, zuvi::NdimArray<double>& A,
                                 zuvi::NdimArray<double>& b, int32_t boxMode, int32_t isOrcEnable);
// The corners of GetBoundaryCoeffsForCorners alone, with its lines: the rows are not formed. False when it wrote an
// error line (an unusable focal length, a corner not finite after ORC).
bool GetCornersAfterOrc(const ImgInfoTag& info, const OISDataSt& first, ConnerParamTag& corners, int32_t isOrcEnable);
// The 4 rows of one corner (u, v) with pads (pw, ph) into a zero-filled 4 x 3 A and 4 x 1 b.
void BoundaryForOneCornerOIS(double f, int32_t cx, int32_t cy, double pw, double ph, double u, double v, double ex,
                             double ey, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b);
// The 6 box rows |angle| <= B: B 0.05 for mode 1, 1.0 for mode 2, else 0.07.
void BoundaryForOpenZAxisTilt(zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b, int32_t mode);
// The corner after the ORC rotation about the image centre and the OIS shift, clamped into the image, and
// its distance to the nearer border per axis. A non-finite result keeps the corner with pads of 0.
void GetNewUvAfterORC(OISDataSt first, OISDataSt second, int32_t w, int32_t h, double u, double v, double& uNew,
                      double& vNew, double& padW, double& padH, bool useFirst);

// 2 x 3 rotation by angleDeg about (cx, cy), scaled.
Eigen::Matrix<double, 2, 3> GetRotationMatrix2DByEigen2(double cx, double cy, double angleDeg, double scale);
// Two of the four corner rows, chosen by mode, as 2 x 3 A and 2 x 1 b.
void BoundaryForOneCornerOISSimplified(double f, int32_t cx, int32_t cy, double p, double q, double u, double v,
                                       double ex, double ey, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b,
                                       CornerModeNameTag mode);
void BoundaryForOneCornerTwiceCropSimplified(double f, int32_t cx, int32_t cy, double p, double q, double u, double v,
                                             double ex, double ey, zuvi::NdimArray<double>& A,
                                             zuvi::NdimArray<double>& b, CornerModeNameTag mode);
// 8 x 3 A and 8 x 1 b: two rows per corner, no box rows, no ORC.
void GetBoundaryCoeffsForCornersSimplified(ImgInfoTag info, OISDataSt first, OISDataSt second,
                                           zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b);

#endif
