// What the tracking stream tests check of a frame's delivered grid: every point finite, no displacement beyond the
// frame's pads, and a hash of the whole warp record for run-to-run comparison.
#ifndef RUVOV3_TESTS_CORE_TRACKING_DELIVEREDGRID_H
#define RUVOV3_TESTS_CORE_TRACKING_DELIVEREDGRID_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/STBHeader.h"
#include "ruvov3.h"

namespace trackingtest {

inline uint64_t Fnv1a(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

struct DeliveredGrid {
    bool finite = false;
    float overPadX = 0.0f;  // largest displacement beyond the frame's pads (0 inside)
    float overPadY = 0.0f;
    uint64_t hash = 0;
};

inline DeliveredGrid CheckDeliveredGrid(const kel_warp_info& w, const StbFrameInfo& f) {
    DeliveredGrid g;
    const int points = w.grid_info_float.cgrid_sector_h + 1;
    const int rows = w.grid_info_float.cgrid_sector_v + 1;
    const float padX = static_cast<float>(std::max(f.padLeft, f.padRight));
    const float padY = static_cast<float>(std::max(f.padTop, f.padBottom));
    g.finite = points > 1 && rows > 1 && points * rows <= KEL_WARP_GRID_CAPACITY;
    for (int i = 0; g.finite && i < points * rows; ++i) {
        const kel_grid_point& p = w.grid[i];
        g.finite = std::isfinite(p.x) && std::isfinite(p.y);
        g.overPadX = std::max(g.overPadX, std::fabs(p.x) - padX);
        g.overPadY = std::max(g.overPadY, std::fabs(p.y) - padY);
    }
    g.hash = Fnv1a(&w, sizeof(w));
    return g;
}

}  // namespace trackingtest

#endif  // RUVOV3_TESTS_CORE_TRACKING_DELIVEREDGRID_H
