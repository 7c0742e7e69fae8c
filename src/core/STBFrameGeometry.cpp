// Warp-grid geometry of a frame: grid search, window offset, pads, zoom factor and the bilinear grid reading.
#include "core/STBFrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

namespace {
constexpr int kFirstCellExp = 6;  // 64-pixel cells
constexpr int kLastCellExp = 9;   // 512-pixel cells
// Grid pixels beyond the source on each axis. Half of it, 128 pixels, is the least overhang per
// side after a successful search, since the headers centre the grid on the source with (gridW -
// srcW) / 2.
constexpr int64_t kGridMargin = 256;
constexpr int32_t kMacroOffsetResetAbove = 650;  // pixels; a larger offset is taken as garbage
// Serves two cases in ComputeZoomFactor: the fixed answer of scaling modes 4 and 5, and the
// fallback when the destination leaves no crop to derive a factor from.
constexpr float kFixedCropZoomFactor = 0.8f;
// Zoom below which scaling modes 1 and 2 keep the whole source; above it the window shrinks as
// limit / zoom.
constexpr float kScalingByZoomLimit = 8.3f;
constexpr float kMinZoomFactor = 0.001f;
constexpr float kMinZoomRatio = 0.001f;

// Least grid extent, cell exponent and point count of one axis; extents in 64 bits so no host size overflows.
struct AxisGrid {
    int64_t extent;
    // Stays 0 when no exponent from 6 to 9 fits; cells and cellSize then stay 0 as well.
    int32_t exponent;
    int32_t cells;
    int32_t points;
    float cellSize;
};

// Tries cell sizes from fine to coarse until one axis fits the point limit. Example: src 1920 and
// dst 1536 need max(2176, 2304) = 2304 pixels; 64-pixel cells would take 36, 128-pixel cells take
// 18, so the answer is exponent 7, 18 cells and 19 points.
AxisGrid SearchAxis(int src, int dst) {
    AxisGrid axis{};
    // The second term is src + (src - dst), so it wins once the crop exceeds the 256-pixel margin.
    // Both operands are widened before the arithmetic; widening the result would come too late.
    axis.extent = std::max(static_cast<int64_t>(src) + kGridMargin, 2 * static_cast<int64_t>(src) - dst);
    for (int e = kFirstCellExp; e <= kLastCellExp; ++e) {
        const double cells = std::ceil(static_cast<double>(axis.extent) / static_cast<double>(1 << e));
        // Strictly less, because an axis has one point more than it has cells: 31 cells already
        // fill the 32 points of a grid row.
        if (cells < kMaxGridPoints) {
            axis.exponent = e;
            axis.cells = static_cast<int32_t>(cells);
            axis.cellSize = static_cast<float>(1 << e);
            // The first fit is the finest grid. Without the break a later, coarser exponent would
            // overwrite it.
            break;
        }
    }
    // A failed search ends with one point and no cells, hence a grid extent of 0, which the
    // coverage test in ComputeFrameGridGeometry turns into answer 1. The largest extent that fits
    // is 31 x 512 = 15872 pixels, so a source axis above 15616 fails.
    axis.points = axis.cells + 1;
    return axis;
}

// Round to nearest, halves away from zero, into an int; values beyond the int range saturate.
int32_t RoundToInt(double v) {
    // True for a NaN alone, the one value that differs from itself; converting it to an integer is
    // undefined.
    if (!(v == v)) return 0;
    const double r = std::round(v);
    // Range tests come before the cast, because casting a double outside the int range is
    // undefined.
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

// Rounds down to a multiple of four, 1083 to 1080. Negative values move away from zero, -1 to -4.
int32_t ClearLowBits(int32_t v) { return v & ~3; }
}  // namespace

// Searches each axis on its own, so cells need not be square. Mind the suffixes: in the exponents
// h and v mean horizontal and vertical, while in the sizes w and h mean width and height, so
// cgsize_exp_h belongs to cgsize_w and cgsize_exp_v to cgsize_h.
int GetAiPictureGrid(int srcW, int srcH, int dstW, int dstH, _AI_EIS_init_param* grid) {
    const AxisGrid w = SearchAxis(srcW, dstW);
    const AxisGrid h = SearchAxis(srcH, dstH);
    grid->gyro_grid_wnum = w.points;
    grid->cgsize_exp_h = w.exponent;
    grid->cgsize_w = w.cellSize;
    grid->gyro_grid_hnum = h.points;
    grid->cgsize_exp_v = h.exponent;
    grid->cgsize_h = h.cellSize;
    EIS_LOGD(SWITCH_GENERAL,
             "srcWH:(%d,%d),dstWH:(%d,%d),warpMinGrid:(%d,%d),cgridWH:(%d,%d),cgridExp:(%d,%d),cgridSize:(%f,%f),"
             "cgridNum:(%d,%d)",
             srcW, srcH, dstW, dstH, static_cast<int>(w.extent), static_cast<int>(h.extent),
             static_cast<int>(w.cells * w.cellSize), static_cast<int>(h.cells * h.cellSize), w.exponent, h.exponent,
             w.cellSize, h.cellSize, w.points, h.points);
    return 0;
}

// The half-pad test comes first, so a large offset that fits its pad is kept even above 650. With
// a half-pad of 200: 150 stays, 300 becomes 200, -300 becomes -200 and 700 becomes 0.
int32_t LimitSuperMacroOffset(int32_t diff, int32_t halfPad) {
    // Widened first, because the magnitude of the smallest 32-bit value does not fit in 32 bits.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(diff));
    if (magnitude <= halfPad) return diff;
    if (magnitude > kMacroOffsetResetAbove) return 0;
    return diff < 1 ? -halfPad : halfPad;
}

// Order matters: the clamped destination feeds the offset limit and the grid search, the limited
// offset feeds the pads, and the coverage test precedes the divisions. Example: 1920x1080 to
// 1536x864 without super macro gives crop (192,108), a grid of 19 x 22 points with exponents 7 and
// 6, and a grid extent of 2304 x 1344.
int ComputeFrameGridGeometry(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, bool superMacro, int32_t dstDiffX,
                             int32_t dstDiffY, FrameGridGeometry* out) {
    FrameGridGeometry g{};
    // A destination beyond the source would give negative half-pads: the window is the source at most.
    const int32_t clampedW = std::min(std::max(dstW, 0), srcW);
    // The inner max lifts a negative destination to 0 before the outer min bounds it by the
    // source.
    const int32_t clampedH = std::min(std::max(dstH, 0), srcH);
    if (clampedW != dstW || clampedH != dstH) {
        EIS_LOGE("destination (%d,%d) outside the source (%d,%d), clamped to (%d,%d)", dstW, dstH, srcW, srcH, clampedW,
                 clampedH);
        // A clamp is reported through this flag and the log, not through the return value; the
        // geometry goes on with the clamped size.
        g.dstClamped = true;
    }
    g.dstWidth = clampedW;
    g.dstHeight = clampedH;

    // Other frames ignore the offsets passed in: dstDiffX and dstDiffY keep the 0 of the
    // value-initialised struct and the window stays centred.
    if (superMacro) {
        const int32_t hX = (srcW - clampedW) / 2;
        const int32_t hY = (srcH - clampedH) / 2;
        g.dstDiffX = LimitSuperMacroOffset(dstDiffX, hX);
        if (g.dstDiffX != dstDiffX) EIS_LOGE("unvalid dstX(%d),exceed thres(%d),fixed to %d", dstDiffX, hX, g.dstDiffX);
        g.dstDiffY = LimitSuperMacroOffset(dstDiffY, hY);
        if (g.dstDiffY != dstDiffY) EIS_LOGE("unvalid dstY(%d),exceed thres(%d),fixed to %d", dstDiffY, hY, g.dstDiffY);
    }

    GetAiPictureGrid(srcW, srcH, clampedW, clampedH, &g.grid);
    EIS_LOGD(SWITCH_WORKFLOW,
             "gyro_grid_hnum %d, gyro_grid_wnum %d, cgsize_exp_h %d, cgsize_exp_w %d,oriDstXY:(%d,%d),dstXY:(%d,%d)",
             g.grid.gyro_grid_hnum, g.grid.gyro_grid_wnum, g.grid.cgsize_exp_v, g.grid.cgsize_exp_h, dstDiffX, dstDiffY,
             g.dstDiffX, g.dstDiffY);

    // The centred corner plus the offset. As the offset is limited to the half-pad, the window
    // cannot leave the source: with a half-pad of 192 the corner lies between 0 and 384.
    g.dstCropX = (srcW - clampedW) / 2 + g.dstDiffX;
    g.dstCropY = (srcH - clampedH) / 2 + g.dstDiffY;
    g.padLeft = static_cast<int32_t>(ClipValue(static_cast<float>(g.dstCropX), 0.0f, static_cast<float>(srcW)));
    // The right pad is what the left pad and the window leave over, so an odd pixel lands here:
    // 1921 to 1536 gives 192 on the left and 193 on the right. A super-macro offset of 50 moves
    // that to 242 and 143.
    g.padRight = static_cast<int32_t>(
        ClipValue(static_cast<float>(srcW - clampedW - g.dstCropX), 0.0f, static_cast<float>(srcW)));
    g.padTop = static_cast<int32_t>(ClipValue(static_cast<float>(g.dstCropY), 0.0f, static_cast<float>(srcH)));
    g.padBottom = static_cast<int32_t>(
        ClipValue(static_cast<float>(srcH - clampedH - g.dstCropY), 0.0f, static_cast<float>(srcH)));

    // Built from the exponent and the cell count, not from the searched extent, so it is the
    // extent rounded up to whole cells. A failed search gives 0.
    g.gridWidth = (int64_t{1} << g.grid.cgsize_exp_h) * (g.grid.gyro_grid_wnum - 1);
    g.gridHeight = (int64_t{1} << g.grid.cgsize_exp_v) * (g.grid.gyro_grid_hnum - 1);
    *out = g;
    // The grid must cover the source before anything divides by its cell counts.
    if (g.gridWidth < srcW) {
        // By now out already holds the whole geometry with both grid steps at 0, so a caller that
        // gets 1 can still read the sizes and pads.
        EIS_LOGE("error, gird width:%d < input video width:%d, set initOk to 0.", static_cast<int>(g.gridWidth), srcW);
        return 1;
    }
    if (g.gridHeight < srcH) {
        EIS_LOGE("error, gird height:%d < input video height:%d, set initOk to 0.", static_cast<int>(g.gridHeight),
                 srcH);
        return 1;
    }
    // Divides the source, not the grid, by the cell count: 1920 / 18 gives about 106.7 source
    // pixels per cell although the cell itself is 128 wide.
    out->gridStepH = static_cast<float>(srcH) / static_cast<float>(g.grid.gyro_grid_hnum - 1);
    out->gridStepW = static_cast<float>(srcW) / static_cast<float>(g.grid.gyro_grid_wnum - 1);
    return 0;
}

// Each grid offset is the distance from the grid's edge to the window's edge: the window's place
// in the source plus half of what the grid has beyond the source. For source 1920, window 1536 and
// grid 2304 that is 192 + 192 = 384.
WarpHeaderGeometry CentredWarpHeader(int32_t srcW, int32_t srcH, int32_t outW, int32_t outH, int64_t gridW,
                                     int64_t gridH, int32_t wnum, int32_t hnum) {
    WarpHeaderGeometry h{};
    h.outOffsetX = (srcW - outW) / 2;
    h.outOffsetY = (srcH - outH) / 2;
    h.cgrid_offset_h = static_cast<int32_t>(h.outOffsetX + (gridW - srcW) / 2);
    h.cgrid_offset_v = static_cast<int32_t>(h.outOffsetY + (gridH - srcH) / 2);
    // Sectors count cells, one fewer than the points on the axis.
    h.cgrid_sector_h = wnum - 1;
    h.cgrid_sector_v = hnum - 1;
    return h;
}

// Differs from the centred header in taking the pads as the window's corner, so a super-macro
// offset reaches the grid offset: a left pad of 242 with the same sizes gives 242 + 192 = 434.
// With centred pads both headers agree.
WarpHeaderGeometry PaddedWarpHeader(int32_t srcW, int32_t srcH, int32_t padLeft, int32_t padTop, int64_t gridW,
                                    int64_t gridH, int32_t wnum, int32_t hnum) {
    WarpHeaderGeometry h{};
    h.outOffsetX = padLeft;
    h.outOffsetY = padTop;
    h.cgrid_offset_h = static_cast<int32_t>(padLeft + (gridW - srcW) / 2);
    h.cgrid_offset_v = static_cast<int32_t>(padTop + (gridH - srcH) / 2);
    h.cgrid_sector_h = wnum - 1;
    h.cgrid_sector_v = hnum - 1;
    return h;
}

// Picks the first rule that applies: a positive postZoomRate overrides the scaling mode, then come
// modes 1 and 2, then 4 and 5, and the remaining modes use the ratio of the widths. The result
// stays between 0.001 and 1.
float ComputeZoomFactor(float zoomRatio, float postZoomRate, int32_t scalingMode, float zoomRatioCurVis, int32_t srcW,
                        int32_t srcH, int32_t dstW, int32_t dstH) {
    float factor = 1.0f;
    // A ratio that is not finite is as unusable as one at most 0.001.
    if (!(zoomRatio > kMinZoomRatio) || !std::isfinite(zoomRatio)) {
        EIS_LOGD(SWITCH_WORKFLOW, "zoomRatio error! zoomFactor: %f", factor);
        return factor;
    }
    if (postZoomRate > 0.0f) {
        // A post zoom below 1 counts as 1, so it cannot enlarge the window: rate 2 gives 0.5, rate
        // 0.5 gives 1.
        factor = 1.0f / std::max(postZoomRate, 1.0f);
        EIS_LOGD(SWITCH_GENERAL,
                 "zoomRatio:%f,postZoom mode, custom zoomFator to %f,postZoomRate:%f,postZoomRate(ori):%f", zoomRatio,
                 factor, std::max(postZoomRate, 1.0f), postZoomRate);
    } else if (scalingMode == 1 || scalingMode == 2) {
        // Continuous at the limit: 8.3 still gives 1, and a zoom of 10 gives 0.83.
        factor = zoomRatioCurVis < kScalingByZoomLimit ? 1.0f : kScalingByZoomLimit / zoomRatioCurVis;
        EIS_LOGD(SWITCH_GENERAL, "scalingByZoom mode, custom zoomFactor to %f, minRatio %f,zoomRatio:%f", factor,
                 kScalingByZoomLimit, zoomRatio);
    } else if (scalingMode == 4 || scalingMode == 5) {
        EIS_LOGD(SWITCH_GENERAL, "scalingByCrop mode, fix zoomFactor to %f, defaultCropRatio %f", kFixedCropZoomFactor,
                 kFixedCropZoomFactor);
        return kFixedCropZoomFactor;
    } else {
        // A destination equal to the source on either axis leaves no room to stabilise in, so the
        // fixed crop is used; srcW < 1 is caught here to keep the division below defined.
        if (dstW == srcW || dstH == srcH || srcW < 1) {
            factor = kFixedCropZoomFactor;
        } else {
            factor = static_cast<float>(dstW) / static_cast<float>(srcW);
        }
        EIS_LOGD(SWITCH_GENERAL, "fix resolution mode, fix zoomFactor to %f", factor);
    }
    // Reached when the destination is wider than the source.
    if (factor > 1.0f) {
        factor = 1.0f;
        EIS_LOGD(SWITCH_GENERAL, "zoomFactor upper limit to %f", factor);
    } else if (!(factor >= kMinZoomFactor)) {  // a NaN takes the lower limit too
        factor = kMinZoomFactor;
        EIS_LOGD(SWITCH_GENERAL, "zoomFactor lower limit to %f", factor);
    }
    return factor;
}

// Example for the zoomed modes: 1920x1080 with factor 0.83 is 1593.6 x 896.4, rounded to 1594 x
// 896 and cut to 1592 x 896. Rounding comes before the bits are cleared, since a product of
// 1535.9999 would otherwise drop to 1532.
void ComputeFrameDestination(int32_t scalingMode, int32_t descDstW, int32_t descDstH, int32_t srcW, int32_t srcH,
                             float zoomFactor, int32_t* dstW, int32_t* dstH) {
    const float zoomedW = static_cast<float>(srcW) * zoomFactor;
    const float zoomedH = static_cast<float>(srcH) * zoomFactor;
    if (scalingMode == 0 || scalingMode == 3) {
        *dstW = ClearLowBits(descDstW);
        *dstH = ClearLowBits(descDstH);
        EIS_LOGD(SWITCH_WORKFLOW, "in scalingMode:%d, using eisFrameInfo.dstWH", scalingMode);
    } else {
        *dstW = ClearLowBits(RoundToInt(zoomedW));
        *dstH = ClearLowBits(RoundToInt(zoomedH));
    }
    EIS_LOGD(SWITCH_GENERAL,
             "scalingMode:%d,eisFrameInfo.src(%d,%d),eisFrameInfo.dst(%d,%d),dstZoom(%d,%d),dstReal(%d,%d)",
             scalingMode, srcW, srcH, descDstW, descDstH, RoundToInt(zoomedW), RoundToInt(zoomedH), *dstW, *dstH);
}

// Example: 1920 at zoom 7 is about 274.3, or 34.3 eighths, which rounds to 34 and gives 272.
int CalcOutputResolutionByZoomRatio(int w, int h, int* outW, int* outH, float zoom) {
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) {
        *outW = w;
        *outH = h;
        return 0;
    }
    // A tiny zoom gives sizes beyond the int range: they saturate at the largest multiples of 8 that fit.
    auto eighths = [zoom](int size) {
        // The product is formed in 64 bits because RoundToInt may return the largest int, and
        // eight times that overflows 32 bits.
        const int64_t v = int64_t{8} * RoundToInt(static_cast<double>(size) / zoom * 0.125);
        return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX & ~7));
    };
    *outW = eighths(w);
    *outH = eighths(h);
    return 0;
}

// Turns the output point into grid pixels, finds its cell and blends the cell's four corner
// points. Example: source 1920, output 1536, 19 points of 128 pixels and pixel distance 1 put dstX
// 100 at 100 + 192 + 192 = 484, which is column 3 with 100 pixels inside the cell.
int HomographyWarpDstCoord(const DstGridDesc* grid, int srcW, int srcH, float* x, float* y, float dstX, float dstY) {
    const int32_t blockW = 1 << grid->cgsize_exp_h;
    const int32_t blockH = 1 << grid->cgsize_exp_v;
    const int32_t xCrop = (srcW - grid->outWidth) / 2;
    const int32_t yCrop = (srcH - grid->outHeight) / 2;
    const int32_t widthOffset = ((grid->gyro_grid_wnum - 1) * blockW - srcW) / 2;
    const int32_t heightOffset = ((grid->gyro_grid_hnum - 1) * blockH - srcH) / 2;
    EIS_LOGD(SWITCH_WORKFLOW,
             "pixelDist = %f; gyroBlockDiff[0] = %f; gridBlockWidth = %d; gridBlockHeight = %d;gridBlockWNum = %d; "
             "gridBlockHNum = %d,gridWholeWidth = %d; gridWholeHeight = %d; gridWidthOffset = %d;gridHeightOffset = "
             "%d; srcWidth = %d; srcHeight = %d; xCrop = %d;  yCrop = %d",
             grid->dstPixelDist, grid->blocks[0], blockW, blockH, grid->gyro_grid_wnum, grid->gyro_grid_hnum,
             (grid->gyro_grid_wnum - 1) * blockW, (grid->gyro_grid_hnum - 1) * blockH, widthOffset, heightOffset, srcW,
             srcH, xCrop, yCrop);
    // The pixel distance scales the output coordinate alone; crop and overhang are already in grid
    // pixels.
    const float gridCol = grid->dstPixelDist * dstX + static_cast<float>(xCrop + widthOffset);
    const float gridRow = grid->dstPixelDist * dstY + static_cast<float>(yCrop + heightOffset);
    // Signed cell indexes; a cell needs its far corner inside the grid, so the last grid line belongs to the
    // cell before it.
    const int32_t lastCol = std::min(grid->gyro_grid_wnum, kMaxGridPoints) - 2;
    // Index of the last cell: 19 points make 18 cells, numbered 0 to 17. The cap at kMaxGridPoints
    // keeps the reads inside the fixed-size block array whatever the description says.
    const int32_t lastRow = std::min(grid->gyro_grid_hnum, kMaxGridPoints) - 2;
    const float colLimit = static_cast<float>((lastCol + 1) * blockW);
    const float rowLimit = static_cast<float>((lastRow + 1) * blockH);
    // The comparisons with 0 are negated so that a NaN coordinate fails them and leaves here,
    // before it is converted to an index.
    if (lastCol < 0 || lastRow < 0 || !(gridCol >= 0.0f) || !(gridRow >= 0.0f) || gridCol > colLimit ||
        gridRow > rowLimit) {
        // These ids serve the log alone. A value that is not finite shows as -1, and the clip
        // keeps the casts defined.
        const float colId = std::isfinite(gridCol) ? std::floor(gridCol / static_cast<float>(blockW)) : -1.0f;
        const float rowId = std::isfinite(gridRow) ? std::floor(gridRow / static_cast<float>(blockH)) : -1.0f;
        EIS_LOGE("grid col ID %d, grid row ID %d", static_cast<int>(ClipValue(colId, -1e6f, 1e6f)),
                 static_cast<int>(ClipValue(rowId, -1e6f, 1e6f)));
        EIS_LOGE("dst x %f, y %f, pixel distance %f", dstX, dstY, grid->dstPixelDist);
        EIS_LOGE("xCrop %d, yCrop %d", xCrop, yCrop);
        EIS_LOGE("gridWidthOffset %d, gridHeightOffset %d", widthOffset, heightOffset);
        *x = 0.0f;
        *y = 0.0f;
        return 1;
    }
    const float colF = std::floor(gridCol / static_cast<float>(blockW));
    const float rowF = std::floor(gridRow / static_cast<float>(blockH));
    // A point exactly on the last grid line floors to one past the last cell. Here it moves back
    // into that cell with an inner distance of a full cell, so the far corner gets the whole
    // weight.
    const int32_t column = std::min(static_cast<int32_t>(colF), lastCol);
    const int32_t row = std::min(static_cast<int32_t>(rowF), lastRow);
    EIS_LOGD(SWITCH_WORKFLOW,
             "dstZoomRow =%f,dstZoomCol =%f,srcCol =%f,srcRow=%f,gridCol=%f,gridRow =%f,gridColID=%d,gridRowID=%d",
             grid->dstPixelDist * dstY, grid->dstPixelDist * dstX, gridCol - static_cast<float>(widthOffset),
             gridRow - static_cast<float>(heightOffset), gridCol, gridRow, column, row);
    const float inRow = gridRow - static_cast<float>(row * blockH);
    const float inRowOpp = static_cast<float>(blockH) - inRow;
    const float inCol = gridCol - static_cast<float>(column * blockW);
    const float inColOpp = static_cast<float>(blockW) - inCol;
    EIS_LOGD(SWITCH_WORKFLOW, "inGridRow %f, inGridCol %f,inGridRowOpp %f, inGridRowOpp %f", inRow, inCol, inRowOpp,
             inColOpp);
    // The row stride is fixed at kGridRowFloats however many points the grid uses; within a row
    // each point takes two floats.
    const float* p00 = grid->blocks + row * kGridRowFloats + 2 * column;
    const float* p01 = p00 + 2;
    const float* p10 = p00 + kGridRowFloats;
    const float* p11 = p10 + 2;
    // Each corner is weighted by the rectangle opposite to it. The four weights add up to the cell
    // area, so this division makes them sum to 1.
    const float area = static_cast<float>(blockH) * static_cast<float>(blockW);
    *x = (p11[0] * inCol * inRow + p10[0] * inColOpp * inRow + p01[0] * inCol * inRowOpp +
          p00[0] * inColOpp * inRowOpp) /
         area;
    *y = (p11[1] * inCol * inRow + p10[1] * inColOpp * inRow + p01[1] * inCol * inRowOpp +
          p00[1] * inColOpp * inRowOpp) /
         area;
    return 0;
}
