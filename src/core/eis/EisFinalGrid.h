// Final grid of the delivered frame: per-row homographies to 1/16-pixel displacements clipped to the pads.
#ifndef RUVOV3_CORE_EIS_EISFINALGRID_H
#define RUVOV3_CORE_EIS_EISFINALGRID_H

#include <cstdint>

#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;

// Float index of grid point (row, col) in a block array: rows of 32 points x (x, y), whatever the row length.
constexpr int BlockIndex(int row, int col, int axis) { return row * 64 + col * 2 + axis; }

// Nearest 1/16 pixel, halves away from zero.
float RoundToSixteenth(float value);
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
