// Camera model of the row homographies: rotation plus OIS shift to a 3x3 homography, the ORC and lens
// translation matrix, and the OIS movement of the output window.
#ifndef RUVOV3_CORE_EIS_EISHOMOGRAPHY_H
#define RUVOV3_CORE_EIS_EISHOMOGRAPHY_H

#include <Eigen/Core>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/STBHeader.h"

#ifdef __cplusplus
extern "C" {
#endif

// out (9 floats, row-major) = f K_out R K_in^-1 in float: R the Rodrigues rotation of (-ry, -rx, -rz) (gyro x
// and y swapped into image axes, inverted), K_in centred on the image, K_out shifted by (ox, oy). The result is
// not normalised (last entry about f). A focal length that is not positive and finite gives the identity.
void RotMatOIS(float* out, float rx, float ry, float rz, float ox, float oy, float width, float height, float focal);

// The same with K_in centred at (w/2 - inShiftX, h/2 - inShiftY) and K_out at (w/2 - outShiftX, h/2 - outShiftY).
void RotMatFrameOis(float* out, float rx, float ry, float rz, float inShiftX, float inShiftY, float outShiftX,
                    float outShiftY, float width, float height, float focal);

// ORC rotation by theta (radians) about the integer image centre, then translation by (-ox, -oy); in double,
// stored as floats.
void OIS_OROT(unsigned height, unsigned width, float* out, float ox, float oy, float theta);

#ifdef __cplusplus
}
#endif

// Rodrigues rotation of (rx, ry, rz) itself (no swap, no inversion), row-major; identity and 0 for a rotation
// shorter than 2.220446e-16, else 1.
int RodriguesTransformation(float rx, float ry, float rz, float* out, int unused);

// The camera of a run of RotMatOIS calls sharing the shift, the image size and the focal length: f K_out and
// K_in^-1 formed once for the run, with the operations of a single call.
struct RotMatCamera {
    float ox;
    float oy;
    float width;
    float height;
    float focal;
    bool usable;                     // focal positive and finite; otherwise every matrix of the run is the identity
    alignas(16) float outK[9][4];    // f K_out, row-major, each entry four times (one per lane)
    alignas(16) float inKInv[9][4];  // K_in^-1, the same way
};
RotMatCamera MakeRotMatCamera(float ox, float oy, float width, float height, float focal);
// Four matrices of one camera: h[e][l] is entry e (row-major) of RotMatOIS(rx[l], ry[l], rz[l]) with the camera's
// shift, size and focal length, the same bits.
void RotMatOISLanes(const RotMatCamera& camera, const float* rx, const float* ry, const float* rz, float (*h)[4]);
#if defined(__SSE2__)
// The same of rotations held in lanes: h[e] holds entry e of the four matrices.
void RotMatOISLanes(const RotMatCamera& camera, __m128 rx, __m128 ry, __m128 rz, __m128* h);
#endif

// Row matrices of one shift, size and focal length: out[r] (9 floats, the rows' matrices distinct) gets the bits
// RotMatOIS(out[r], rx[r], ry[r], rz[r], ox, oy, width, height, focal) gives, for r < n. A call asked before (the
// same count and the bits of every input) takes copies of the matrices kept from it; otherwise a row whose rotation
// has the bits of the row before takes a copy of that row's matrix, and the others are formed four at a time in
// lanes.
void RotMatOISRows(int n, const float* rx, const float* ry, const float* rz, float ox, float oy, float width,
                   float height, float focal, float* const* out);

// OIS_OROT along a caller's rows, in the rows' order: a row whose inputs have the bits of the row before takes a
// copy of that row's matrix (and writes OIS_OROT's debug line); the others call OIS_OROT.
class OisOrotRows {
  public:
    void Form(unsigned height, unsigned width, float* out, float ox, float oy, float theta) {
        const uint32_t key[5] = {height, width, Bits(ox), Bits(oy), Bits(theta)};
        uint32_t differ = held_ ? 0u : 1u;
        for (int i = 0; i < 5; ++i) differ |= key[i] ^ key_[i];
        if (differ == 0) {
            std::memcpy(out, matrix_, sizeof(matrix_));
            WriteLine(ox, oy, theta);
        } else {
            FormAndHold(key, out, ox, oy, theta);
        }
    }

  private:
    static uint32_t Bits(float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof(b));
        return b;
    }
    static void WriteLine(float ox, float oy, float theta);
    void FormAndHold(const uint32_t* key, float* out, float ox, float oy, float theta);
    bool held_ = false;
    uint32_t key_[5] = {};
    float matrix_[9] = {};
};

// [[a, b, (1 - a) cx - b cy], [-b, a, b cx + (1 - a) cy]], a = scale cos(angle), b = scale sin(angle).
Eigen::Matrix<double, 2, 3> GetRotationMatrix2DByEigen(double cx, double cy, double angleDeg, double scale);
Eigen::Matrix<double, 2, 3> GetRotationMatrix(double cx, double cy, double angleDeg, double scale);

// (u, v) after the ORC rotation by angle (radians) about the integer image centre.
void GetNewUvAfterOrc(double angle, int width, int height, double u, double v, double& outU, double& outV);

// Grid rows of the output window's top and bottom edge for the OIS window movement, clamped to the grid.
void OisWindowRows(int32_t cellExpV, int32_t rows, int32_t srcHeight, int32_t outHeight, int32_t dstHeight,
                   int32_t dstDiffY, int32_t* rowTop, int32_t* rowBot);

// OIS movement of the output window: its corners through the affine part of the top and bottom rows'
// matrices (no division, truncated), minus the window's origin (pw, ph).
void OisWindowMove(const float* topRow, const float* botRow, int32_t pw, int32_t ph, int32_t outWidth,
                   int32_t outHeight, int32_t* moveX, int32_t* moveY);

// Focal-length entry of the frame handed in as frameNumber: img_num - frameNumber - oisDelayNum (+1 when
// img_num is 0), kept inside the look-ahead window.
int FocalIndexOfFrame(const _stb_header_t* stb, int frameNumber);
// OR_OT of the frame framesBack + oisDelayNum back: ORC rotation with or without the lens translation.
void CalibDistorsionOIS(_stb_header_t* stb, int framesBack);
// oisMoveX, oisMoveY of frame from the current OR_OT.
void CalcOisCompensationPad(_stb_header_t* stb, StbFrameInfo* frame);
// T2b of the frame frameNumber + oisLag back towards the smoothed row rotations (3 floats per row).
extern "C" void GetHomographyOfGridModOis(_stb_header_t* stb, int frameNumber, const float* smoothRot, int oisLag,
                                          int code);
// t2bRS of the frame frameNumber + oisLag back: rolling-shutter rows pulled to the centre row.
extern "C" void GetHomographyOfGridRst(_stb_header_t* stb, int frameNumber, int oisLag);
// out[j] = RotMatOIS of row j's rotation minus the centre rotation.
void GetHomographyRotCenter(const StbFrameInfo* frame, const std::vector<double>& rowRots,
                            const std::vector<double>& centre, float focal, float* const* out);
extern "C" void EstimationOISHomography(_stb_header_t* stb, StbFrameInfo* frame);

#endif
