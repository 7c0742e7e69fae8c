// Per-frame warp-grid configuration of the stream and the output corners.
#include "core/STBFrameConfig.h"

#include <algorithm>
#include <cmath>

#include "core/debug/EisDebugDump.h"
#include "logging/EisLog.h"

namespace {

// Turns the sizes and zoom of each incoming frame into a destination size, a warp grid and the
// headers that describe that grid. InitialFrameInfo drives this: ConfigWarpParam stores the
// geometry in the newest ring entry, and once enough frames have arrived ConfigWarpInfo rebuilds
// the headers from the entry img_num frames back. The grid must cover the whole source; if it does
// not, initOK of the stream is cleared and nothing here raises it again. GetWarpCorners later
// reads a stored entry to project the output corners, and AdjustAbnormalResolution corrects an
// output larger than its source.
void ZeroGridPoints(kel_warp_info* header, int32_t hnum, int32_t wnum) {
    const int32_t n = std::min(std::max(hnum, 0) * std::max(wnum, 0), kStbGridRows * kStbGridPoints);
    for (int32_t i = 0; i < n; ++i) {
        header->grid[i].x = 0.0f;
        header->grid[i].y = 0.0f;
    }
}

// Grid extent of a frame, 64 bits.
int64_t GridExtent(int32_t exp, int32_t points) {
    // The points are the nodes of the grid, so there is one cell fewer: exponent 5 and 61 points
    // give 32 * 60 = 1920 pixels. Exponents are held to 0..30, and the 64-bit type is needed
    // because 2^30 with only 3 points already exceeds 32 bits.
    return (int64_t{1} << std::min(std::max(exp, 0), 30)) * (points - 1);
}

// Checks that the grid reaches at least the source size in both directions. An equal size passes:
// a grid of 1920 covers a width of 1920 but not 1921. In both log lines widthMessage is the
// beginning and heightMessage the end.
bool GridTooSmall(const StbFrameInfo* frame, const char* widthMessage, const char* heightMessage) {
    const int64_t gridW = GridExtent(frame->cgsize_exp_h, frame->gyro_grid_wnum);
    const int64_t gridH = GridExtent(frame->cgsize_exp_v, frame->gyro_grid_hnum);
    if (gridW < frame->srcWidth) {
        EIS_LOGE("%s gird width:%d < input video width:%d%s", widthMessage, static_cast<int>(gridW), frame->srcWidth,
                 heightMessage);
        return true;
    }
    if (gridH < frame->srcHeight) {
        EIS_LOGE("%s gird height:%d < input video height:%d%s", widthMessage, static_cast<int>(gridH), frame->srcHeight,
                 heightMessage);
        return true;
    }
    return false;
}

// Writes everything in a header except its grid points; callers that need those cleared use
// ZeroGridPoints as well. The cell exponents and sizes come from the frame, the offsets and
// sectors from the computed geometry.
void FillHeader(kel_warp_info* header, const StbFrameInfo* frame, const WarpHeaderGeometry& g) {
    header->grid_info_float.cgrid_offset_h = g.cgrid_offset_h;
    header->grid_info_float.cgrid_offset_v = g.cgrid_offset_v;
    header->grid_info_float.cgrid_size_exp_h = frame->cgsize_exp_h;
    header->grid_info_float.cgrid_size_exp_v = frame->cgsize_exp_v;
    header->grid_info_float.cgrid_sector_h = g.cgrid_sector_h;
    header->grid_info_float.cgrid_sector_v = g.cgrid_sector_v;
    header->image_info.inputwidth = frame->srcWidth;
    header->image_info.inputheight = frame->srcHeight;
    header->image_info.outputwidth = frame->outWidth;
    header->image_info.outputheight = frame->outHeight;
    header->outOffsetX = g.outOffsetX;
    header->outOffsetY = g.outOffsetY;
}

// Rounds to the nearest integer, halves away from zero. The eighths come from the caller, which
// scales by 0.125 before and by 8 after. The limit of 2e8 keeps that product at 1.6e9, within 32
// bits.
int32_t RoundEighth(double v) {
    // Tested first because converting a NaN or an infinity to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::round(std::min(std::max(v, -2.0e8), 2.0e8)));
}
}  // namespace

// Copies the frame's sizes and the computed geometry into the ring entry, then refreshes the warp
// header of the stream. Returns 0, or 1 with initOK cleared when the grid does not fit.
int ConfigWarpParam(_stb_header_t* stb, StbFrameInfo* frame, int dstW, int dstH, float dstPixelDist,
                    const EisFrameInfo& info) {
    frame->dstPixelDist = dstPixelDist;
    frame->ispInWH[0] = info.ispInWH[0];
    frame->ispInWH[1] = info.ispInWH[1];
    frame->srcHeight = info.srcHeight;
    frame->srcWidth = info.srcWidth;
    EIS_LOGD(SWITCH_GENERAL, "dstPixelDist:%f", dstPixelDist);
    FrameGridGeometry g{};
    // The isSuperMarco flag is read from the ring entry and not from info, so it must have been
    // set on that entry before this call.
    const int tooSmall = ComputeFrameGridGeometry(info.srcWidth, info.srcHeight, dstW, dstH, frame->isSuperMarco != 0,
                                                  info.dstDiffXY[0], info.dstDiffXY[1], &g);
    frame->dstHeight = g.dstHeight;
    frame->outHeight = g.dstHeight;
    frame->dstWidth = g.dstWidth;
    frame->outWidth = g.dstWidth;
    frame->dstDiffXY[0] = g.dstDiffX;
    frame->dstDiffXY[1] = g.dstDiffY;
    frame->dstCropXY[0] = g.dstCropX;
    frame->dstCropXY[1] = g.dstCropY;
    frame->padLeft = g.padLeft;
    frame->padRight = g.padRight;
    frame->padTop = g.padTop;
    frame->padBottom = g.padBottom;
    frame->cgsize_exp_v = g.grid.cgsize_exp_v;
    frame->cgsize_exp_h = g.grid.cgsize_exp_h;
    frame->gyro_grid_hnum = g.grid.gyro_grid_hnum;
    frame->gyro_grid_wnum = g.grid.gyro_grid_wnum;
    frame->gridStepH = g.gridStepH;
    frame->gridStepW = g.gridStepW;
    frame->sensorMode = info.sensorMode;
    for (int i = 0; i < 4; ++i) frame->ispCropWH[i] = info.ispCropWH[i];
    // Judged only after the geometry was stored, so the entry describes the refused frame too,
    // while the warp header keeps its former content.
    if (tooSmall != 0) {
        stb->initOK = 0;
        return 1;
    }
    if (UpdateWarpInfoStruct(frame, &stb->warp_info) == 1) {
        EIS_LOGE("update warp info struct failed, ret[%d], set initOk to 0.", 1);
        stb->initOK = 0;
        return 1;
    }
    return 0;
}

// Fills the header for an image centred in its grid and zeroes the grid points. The size test
// comes before the first write, so a result of 1 leaves the header as it was.
int UpdateWarpInfoStruct(const StbFrameInfo* frame, kel_warp_info* header) {
    if (GridTooSmall(frame, "error,", "\n")) return 1;
    const int64_t gridW = GridExtent(frame->cgsize_exp_h, frame->gyro_grid_wnum);
    const int64_t gridH = GridExtent(frame->cgsize_exp_v, frame->gyro_grid_hnum);
    const WarpHeaderGeometry g = CentredWarpHeader(frame->srcWidth, frame->srcHeight, frame->outWidth, frame->outHeight,
                                                   gridW, gridH, frame->gyro_grid_wnum, frame->gyro_grid_hnum);
    FillHeader(header, frame, g);
    EIS_LOGD(SWITCH_WORKFLOW,
             "cfgFrame->cgsize_exp_h:%d,gyro_grid_wnum:%d,gridSizeW:%d,gridSizeH:%d,cgrid_offset:(%d,%d)",
             frame->cgsize_exp_h, frame->gyro_grid_wnum, static_cast<int>(gridW), static_cast<int>(gridH),
             g.cgrid_offset_h, g.cgrid_offset_v);
    ZeroGridPoints(header, frame->gyro_grid_hnum, frame->gyro_grid_wnum);
    return 0;
}

// Does the same job for a frame that is about to be put out, but places the image by the frame's
// left and top pads instead of centring it. On a grid that is too small it clears initOK and
// changes no header.
int ConfigWarpInfo(_stb_header_t* stb, const StbFrameInfo* frame) {
    if (GridTooSmall(frame, "error,", ", set initOk to 0.")) {
        stb->initOK = 0;
        return 1;
    }
    const int64_t gridW = GridExtent(frame->cgsize_exp_h, frame->gyro_grid_wnum);
    const int64_t gridH = GridExtent(frame->cgsize_exp_v, frame->gyro_grid_hnum);
    const WarpHeaderGeometry g = PaddedWarpHeader(frame->srcWidth, frame->srcHeight, frame->padLeft, frame->padTop,
                                                  gridW, gridH, frame->gyro_grid_wnum, frame->gyro_grid_hnum);
    // The loop stops one short, so the last entry of warpHeaders is not written here. The entries
    // that are written keep their grid points; only those of warp_info are zeroed.
    for (int i = 0; i < kStbWarpHeaders - 1; ++i) FillHeader(&stb->warpHeaders[i], frame, g);
    // Replaces the header that ConfigWarpParam has just written for the newest frame, so from here
    // on warp_info describes the delayed frame.
    FillHeader(&stb->warp_info, frame, g);
    ZeroGridPoints(&stb->warp_info, frame->gyro_grid_hnum, frame->gyro_grid_wnum);
    return 0;
}

int InitialFrameInfo(_stb_header_t* stb, const EisFrameInfo& info, float zoomFactor) {
    EIS_LOGD(SWITCH_GENERAL, "zoomFactor:%f,originDstWidth:%d,originDstHeight:%d", zoomFactor,
             RoundEighth(static_cast<double>(static_cast<float>(info.srcWidth) * zoomFactor)),
             RoundEighth(static_cast<double>(static_cast<float>(info.srcHeight) * zoomFactor)));
    int32_t dstW = 0;
    int32_t dstH = 0;
    ComputeFrameDestination(info.scalingMode, info.dstWidth, info.dstHeight, info.srcWidth, info.srcHeight, zoomFactor,
                            &dstW, &dstH);
    // This is the ring entry of the frame now arriving, and the code below fills it in place.
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    int ret = ConfigWarpParam(stb, newest, dstW, dstH, 1.0f, info);
    // The delayed entry exists only once k has reached img_num: with img_num 5, the first call
    // with k at 5 configures the entry five frames back. From then on the result is that of
    // ConfigWarpInfo, while a failure of ConfigWarpParam still shows in initOK.
    if (stb->k >= stb->img_num) ret = ConfigWarpInfo(stb, StbFrameBack(stb, stb->img_num));
    // The 3-D pads are those the ring entry still holds; a destination below 1 pixel gives ratio 0.
    newest->cropRatioW =
        info.dstWidth >= 1
            ? static_cast<double>(static_cast<float>(newest->pad3d[0]) / static_cast<float>(info.dstWidth))
            : 0.0;
    newest->cropRatioH =
        info.dstHeight >= 1
            ? static_cast<double>(static_cast<float>(newest->pad3d[2]) / static_cast<float>(info.dstHeight))
            : 0.0;
    return ret;
}

// Returns 0 and changes nothing when the output fits inside the source. Otherwise it replaces both
// output sizes and returns -1, which tells the caller that they were changed.
int AdjustAbnormalResolution(_stb_header_t* stb, int srcW, int srcH, int* dstW, int* dstH) {
    if (*dstW <= srcW && *dstH <= srcH) return 0;
    const float teleProduct = stb->teleBaseZoomRatio * stb->forceSwitchTele;
    // With zoomRatioCurVis 6 and forceSwitchTele 3 the ratio is 2. A 1920x1080 source then gives
    // 960 wide and, as 67.5 rounds to 68, 544 high, both multiples of 8. A forceSwitchTele of 0
    // makes the product 0 and is caught by the test below. That test is written with negations so
    // that a NaN fails it too.
    const double r = static_cast<double>(stb->zoomRatioCurVis) / static_cast<double>(stb->forceSwitchTele);
    // A product or ratio that is not a finite positive number takes the source size as well.
    if (stb->zoomRatioCur < 1.0f || !(std::fabs(teleProduct) >= 1.0f) || !std::isfinite(teleProduct) || !(r > 0.0) ||
        !std::isfinite(r)) {
        *dstW = srcW;
        *dstH = srcH;
        EIS_LOGE(
            "resolution output error. in width %d, out width %d, in height %d, out height %d,stb->zoomRatioCur %f, "
            "teleBaseZoomRatio %f, forceSwitchTele %f",
            srcW, *dstW, srcH, *dstH, stb->zoomRatioCur, stb->teleBaseZoomRatio, stb->forceSwitchTele);
        return -1;
    }
    *dstW = 8 * RoundEighth(static_cast<double>(srcW) / r * 0.125);
    *dstH = 8 * RoundEighth(static_cast<double>(srcH) / r * 0.125);
    EIS_LOGE("resolution output error. in width %d, out width %d, in height %d, out height %d", srcW, *dstW, srcH,
             *dstH);
    return -1;
}

// Writes four corners as eight doubles, x before y. Returns 0 on success, 3 for a wrong point
// count, 4 for a missing buffer and 1 when a corner cannot be projected.
int GetWarpCorners(_stb_header_t* stb, double* corners, int pointNum, int framesBack) {
    if (pointNum != 4) {
        EIS_LOGE("point num is not 4");
        return 3;
    }
    // Until img_num frames have arrived there is no delayed frame to measure, so the corners are
    // zero and the call succeeds. Only in this phase may corners be null.
    if (stb->k < stb->img_num) {
        if (corners != nullptr) std::fill(corners, corners + 8, 0.0);
        return 0;
    }
    if (corners == nullptr) {
        EIS_LOGE("cournerPoint == nullptr !!");
        return 4;
    }
    if (stb->frameRing == nullptr || stb->gyro_block_diff == nullptr) {
        EIS_LOGE("curFrame == nullptr !!");
        return 4;
    }
    const StbFrameInfo* frame = StbFrameBack(stb, framesBack);
    // The fields are filled by position, so this list must follow the order in DstGridDesc.
    // Several neighbours have the same type, and a swap would still compile.
    DstGridDesc grid{frame->dstPixelDist,   frame->dstWidth,     frame->dstHeight,    frame->outWidth,
                     frame->outHeight,      frame->cgsize_exp_v, frame->cgsize_exp_h, frame->gyro_grid_hnum,
                     frame->gyro_grid_wnum, stb->gyro_block_diff};
    // The corners run from the top left to the top right, bottom right and bottom left. The last
    // pixel is size minus one, so a 1920x1080 output has its third corner at (1919, 1079).
    const float px[4] = {0.0f, static_cast<float>(frame->dstWidth - 1), static_cast<float>(frame->dstWidth - 1), 0.0f};
    const float py[4] = {0.0f, 0.0f, static_cast<float>(frame->dstHeight - 1),
                         static_cast<float>(frame->dstHeight - 1)};
    for (int i = 0; i < 4; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        // One failed corner clears all eight values, so the caller does not get a mix of new and
        // old corners.
        if (HomographyWarpDstCoord(&grid, frame->srcWidth, frame->srcHeight, &x, &y, px[i], py[i]) != 0) {
            std::fill(corners, corners + 8, 0.0);
            return 1;
        }
        // The sign is reversed for output, so a projected point (12, 5) is stored as (-12, -5).
        corners[2 * i] = -static_cast<double>(x);
        corners[2 * i + 1] = -static_cast<double>(y);
    }
    EIS_LOGD(SWITCH_GENERAL, "cournerPoint %0.6lf, %0.6lf, %0.6lf, %0.6lf, %0.6lf, %0.6lf, %0.6lf, %0.6lf", corners[0],
             corners[1], corners[2], corners[3], corners[4], corners[5], corners[6], corners[7]);
    // Receives the values with the sign already reversed, and is reached only when all four
    // corners were projected.
    SaveCornerPointsDiff(stb, corners);
    return 0;
}
