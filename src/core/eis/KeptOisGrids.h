// OIS grid builds through the grids of the thread's last builds: a build from inputs bit-equal to a kept build's
// copies that build's grids instead of forming them again (the match intake builds one grid from the same rows
// for both frames of a pair; a window frame's grid is most often the grid the frame before it had).
#ifndef RUVOV3_CORE_EIS_KEPTOISGRIDS_H
#define RUVOV3_CORE_EIS_KEPTOISGRIDS_H

#include <vector>

#include "core/eis/EisWarp.h"

// WarpPointsGridsOis, with the same arrays, written marks and messages: where the frame's geometry and every
// grid row's first six values are bit-equal to a kept build's (a row missing from both), the kept grids are
// copied over the rows the build writes. Arrays smaller than a grid, or missing ones, take the build itself.
void WarpPointsGridsOisKept(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp);
void WarpPointsGridsOisKept(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows, WarpParam& warp);

#endif
