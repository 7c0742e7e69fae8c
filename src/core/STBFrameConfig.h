// Per-frame warp-grid configuration of the stream: the frame's grid, pads and window, the grid headers
// handed to the host, and the output corners read back from the final grid.
#ifndef RUVOV3_CORE_STBFRAMECONFIG_H
#define RUVOV3_CORE_STBFRAMECONFIG_H

#include "core/EisFrameInfo.h"
#include "core/STBFrameGeometry.h"
#include "core/STBHeader.h"

// Grid, window and pads of frame from its destination. Answers 0, or 1 (initOK 0) when the grid is too small.
int ConfigWarpParam(_stb_header_t* stb, StbFrameInfo* frame, int dstW, int dstH, float dstPixelDist,
                    const EisFrameInfo& info);
// Header of the frame's grid with the window centred; 1 when the grid is too small (header untouched).
int UpdateWarpInfoStruct(const StbFrameInfo* frame, kel_warp_info* header);
// The six grid headers of the delivered frame with the window at its pads; 1 (initOK 0) when too small.
int ConfigWarpInfo(_stb_header_t* stb, const StbFrameInfo* frame);
// Destination, grid configuration and crop ratios of the newest frame; the last configuration step's answer.
int InitialFrameInfo(_stb_header_t* stb, const EisFrameInfo& info, float zoomFactor);
// A destination larger than the source: the source size, or the telephoto size of the zoom. 0 unchanged,
// -1 adjusted.
int AdjustAbnormalResolution(_stb_header_t* stb, int srcW, int srcH, int* dstW, int* dstH);
// The output window's corners (x, y pairs: top-left, top-right, bottom-right, bottom-left) moved by the final
// grid of the frame framesBack back. 0 done or not yet delivering, 1 a corner outside the grid, 3 point count
// not 4, 4 no buffer or no frame ring.
int GetWarpCorners(_stb_header_t* stb, double* corners, int pointNum, int framesBack);

#endif
