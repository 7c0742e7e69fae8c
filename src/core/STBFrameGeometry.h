// Warp-grid geometry of a frame as plain values: grid counts and cell exponents, window offset and pads.
#ifndef RUVOV3_CORE_STBFRAMEGEOMETRY_H
#define RUVOV3_CORE_STBFRAMEGEOMETRY_H

#include <cstdint>

#include "core/EngineFacts.h"

// The grid answer of GetAiPictureGrid.
struct _AI_EIS_init_param {
    int32_t gyro_grid_hnum;  // grid points per column
    int32_t gyro_grid_wnum;  // grid points per row
    float cgsize_h;          // cell height, pixels (2^cgsize_exp_v)
    float cgsize_w;          // cell width, pixels (2^cgsize_exp_h)
    int32_t cgsize_exp_v;
    int32_t cgsize_exp_h;
};

// The geometry ConfigWarpParam stores in a frame, computed from the sizes alone.
struct FrameGridGeometry {
    int32_t dstWidth;  // destination after the clamp to the source
    int32_t dstHeight;
    int32_t dstDiffX;  // super-macro window offset after its limit rule; 0 for other frames
    int32_t dstDiffY;
    int32_t dstCropX;  // top-left corner of the output window in the source
    int32_t dstCropY;
    int32_t padLeft;
    int32_t padRight;
    int32_t padTop;
    int32_t padBottom;
    _AI_EIS_init_param grid;
    int64_t gridWidth;  // 2^cgsize_exp_h x (gyro_grid_wnum - 1), pixels
    int64_t gridHeight;
    float gridStepW;  // source pixels per grid cell; 0 when the grid is too small
    float gridStepH;
    bool dstClamped;  // the destination was larger than the source
};

// The grid header fields UpdateWarpInfoStruct writes, from a frame's geometry.
struct WarpHeaderGeometry {
    int32_t cgrid_offset_h;
    int32_t cgrid_offset_v;
    int32_t cgrid_sector_h;
    int32_t cgrid_sector_v;
    int32_t outOffsetX;
    int32_t outOffsetY;
};

// Grid description handed to HomographyWarpDstCoord.
struct DstGridDesc {
    float dstPixelDist;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t outWidth;
    int32_t outHeight;
    int32_t cgsize_exp_v;
    int32_t cgsize_exp_h;
    int32_t gyro_grid_hnum;
    int32_t gyro_grid_wnum;
    const float* blocks;  // 32 x 32 points of (x, y), 64 floats per grid row
};

constexpr int32_t kMaxGridPoints = kGridCols;  // per axis

// Width and height even and both at least 64; otherwise one error line (defined with the stream lifecycle).
bool CheckResolutionValid(int width, int height);

// Per axis the smallest cell exponent 6..9 whose cell count covers max(src + 256, 2 src - dst) with fewer than
// 32 cells; a failed search leaves exponent, cell size and cells 0 (one grid point). Always 0.
int GetAiPictureGrid(int srcW, int srcH, int dstW, int dstH, _AI_EIS_init_param* grid);

// Super-macro window offset limit: an offset beyond the half-pad h becomes 0 beyond 650 pixels, else -h or h.
int32_t LimitSuperMacroOffset(int32_t diff, int32_t halfPad);

// Grid, window and pads of a frame. A destination larger than the source is clamped to it. Answers 0, or 1
// when the grid cannot cover the source (checked before any division by the grid counts).
int ComputeFrameGridGeometry(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, bool superMacro, int32_t dstDiffX,
                             int32_t dstDiffY, FrameGridGeometry* out);

// Header of the frame's grid with the window centred (UpdateWarpInfoStruct) or at the frame's pads
// (ConfigWarpInfo).
WarpHeaderGeometry CentredWarpHeader(int32_t srcW, int32_t srcH, int32_t outW, int32_t outH, int64_t gridW,
                                     int64_t gridH, int32_t wnum, int32_t hnum);
WarpHeaderGeometry PaddedWarpHeader(int32_t srcW, int32_t srcH, int32_t padLeft, int32_t padTop, int64_t gridW,
                                    int64_t gridH, int32_t wnum, int32_t hnum);

// Zoom factor of a new frame (the description's destination, scaling mode and zooms).
float ComputeZoomFactor(float zoomRatio, float postZoomRate, int32_t scalingMode, float zoomRatioCurVis, int32_t srcW,
                        int32_t srcH, int32_t dstW, int32_t dstH);

// Destination of a new frame: the description's (scaling modes 0 and 3) or the zoomed source, lowest two bits
// cleared.
void ComputeFrameDestination(int32_t scalingMode, int32_t descDstW, int32_t descDstH, int32_t srcW, int32_t srcH,
                             float zoomFactor, int32_t* dstW, int32_t* dstH);

// 8 x round(size / zoom / 8) per axis; a zoom that is not positive and finite leaves the sizes. Answers 0.
int CalcOutputResolutionByZoomRatio(int w, int h, int* outW, int* outH, float zoom);

// Bilinear reading of the grid's block array at an output point. Answers 0, or 1 (x = y = 0) when the point
// lies outside the grid's cells.
int HomographyWarpDstCoord(const DstGridDesc* grid, int srcW, int srcH, float* x, float* y, float dstX, float dstY);

#endif
