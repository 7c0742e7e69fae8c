// Final grid of the delivered frame: per-row homographies to 1/16-pixel displacements clipped to the pads.
#ifndef RUVOV3_CORE_EIS_EISFINALGRID_H
#define RUVOV3_CORE_EIS_EISFINALGRID_H

#include <cstdint>

#include "core/eis/EisUtils.h"  // RoundToSixteenth
#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;

// Float index of grid point (row, col) in a block array: rows of 32 points x (x, y), whatever the row length.
constexpr int BlockIndex(int row, int col, int axis) { return row * 64 + col * 2 + axis; }

// Rounds toward zero to an even number of pixels (7 -> 6, -7 -> -6).
int32_t EvenTowardZero(int32_t value);
// Half of the pad between two widths, signed (a wider destination gives a negative half, never a wrapped one).
int32_t SignedHalf(int32_t outer, int32_t inner);
// Intensity of the zoom region (r0, r1): the zoom's place between r0 and r1, clipped to 0 .. 1; with r0 = r1,
// 1 at or above r0 and 0 below.
float ZoomRegionIntensity(float zoom, float r0, float r1);
// Clip intensity of a frame: super macro fades from 1 at a crop ratio of 0.95 to 0 at 0.99 while its zoom state
// changes; the telephoto camera rises from 0.95 at zoom 10 to 1 at zoom 20.
float FrameClipIntensity(bool superMacro, bool frameChanged, bool largeCrop, double cropRatioW, int32_t sensorId,
                         float zoomVis);

// Composes a displacement map (mapRef -> mapWarp, rows x cols) into the points warp: each point is looked up in
// its map cell bilinearly; diff = (looked-up - ref) x intensity and warp = ref + diff. Needs rows, cols >= 2.
void WarpTwoinOne(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff, int rows,
                  int cols, int unusedA, int unusedB, float intensity);

// What the named steps of a delivered frame's grid hand on to each other.
struct FinalGridStep {
    StbFrameInfo* d;  // the delivered frame
    int hn;           // grid rows and points per row, clamped to the block capacity
    int wn;
    int midRow;  // the centre point
    int midCol;
    float cellW;  // cell size, source pixels
    float cellH;
    float gx0;  // point (r, c) at (gx0 + c cellW, gy0 + r cellH)
    float gy0;
    bool superMacro;
    bool nonFiniteLogged;      // one log line per frame for non-finite displacements
    float transDiff[2];        // translation of point (0, 0), for the dump
    float rotDiff[2];          // centre displacement less that translation, for the dump
    float cornerBefore[2];     // displacement of point (0, 0) before the OIS composition
    float finalDiffCetOis[2];  // what the compositions moved point (0, 0) by, for the dump
    float intensity;           // share of the pads the clip allows
    float maxDiff[2];          // largest delivered displacement while the dump is on
};

// Geometry of the frame imgNum back and the stream's stabilisation intensity.
FinalGridStep BeginFinalGrid(_stb_header_t* stb, int imgNum, const kel_warp_info* warp);
// Every point shifted by the residual translation through its row's homography, in 1/16 pixels, into the
// frame's gyro set.
void FinalGridFirstPass(_stb_header_t* stb, FinalGridStep& step);
// The OIS lens distortion composed into the gyro set unless the OIS is folded into the rotations.
void ComposeOisDistortion(_stb_header_t* stb, FinalGridStep& step);
// The telephoto camera's in-plane rotation composed into the gyro set; the centre OIS kept.
void ComposeImageRotation(_stb_header_t* stb, FinalGridStep& step);
// Frame-drop bookkeeping, the crop ratios and the share of the pads the clip allows.
void FinalGridClipIntensity(_stb_header_t* stb, FinalGridStep& step);
// Destination offset, zero rules and the pad clip into warp's grid; the output arrays keep the unclipped set.
void ClipFinalGrid(_stb_header_t* stb, FinalGridStep& step, kel_warp_info* warp, float* blockRef, float* blockWarp,
                   float* blockDiff);
// The even-pixel window offset from the centre, the header word, the window shift and the roi.
void AmendWarpWindow(_stb_header_t* stb, int imgNum, FinalGridStep& step, kel_warp_info* warp, float* blockRef,
                     float* blockWarp, float* blockDiff);

// Final grid of the frame imgNum back into warp and the three output block arrays.
void CalcOutFinalDiff(_stb_header_t* stb, int imgNum, kel_warp_info* warp, float* blockRef, float* blockWarp,
                      float* blockDiff);
// OIS lens-distortion set of the frame imgNum back, from the per-row OIS matrices.
void WarpPointCalcBlockGridPositionOisDistortion(_stb_header_t* stb, int imgNum);
// The OIS lens distortion of the frame img_num back composed into its gyro set at the stream's intensity; 1.
int OisRotationCompensation(_stb_header_t* stb);
// In-plane image-rotation set of the frame imgNum back, by the host's angle pureAngleZ.
void CalcImageRotationGrid(_stb_header_t* stb, int imgNum);
// Composes the image rotation into the gyro set of the delivered frame; 0.
int ImageOISRotationCorrect(_stb_header_t* stb);
// Moves the output window by the even-pixel ISP offsets and restricts what remains of the grid.
void WarpPointShiftStabDiff(_stb_header_t* stb, int imgNum, kel_warp_info* warp, float* unusedA, float* unusedB,
                            float* unusedC);
// Frame-drop bookkeeping between prev and cur; ratio does not enter the grid.
void GetFrameDropProcess(_stb_header_t* stb, const StbFrameInfo* prev, const StbFrameInfo* cur, int midRow, int midCol,
                         float& ratio);
// The output window of warp_info into the stream's roi when none of its values is negative.
void StbSetOutCropROI(_stb_header_t* stb);

#endif
