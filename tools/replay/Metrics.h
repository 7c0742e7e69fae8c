// Figures of a replay run: percentiles of call times, the steadiness of the delivered path, the pad check.
#ifndef RUVOV3_TOOLS_REPLAY_METRICS_H
#define RUVOV3_TOOLS_REPLAY_METRICS_H

#include <vector>

#include "ruvov3.h"
#include "tools/replay/Trace.h"

namespace replay {

// p-th percentile (0..100) by linear interpolation between the closest ranks of the sorted values
// (rank p / 100 * (n - 1)); NaN for no values.
double Percentile(std::vector<double> values, double p);

// Mean content motion of a frame's matches from the previous frame to this one, in source pixels: the host's
// match-image coordinates mapped to the source as the engine maps them (match crop centred in the ISP crop,
// scaled to the source size). False when the frame has no usable match.
bool MeanMatchStep(const TraceFrame& frame, double* stepX, double* stepY);

// One frame of the path, in trace order.
struct PathSample {
    bool hasStep = false;  // stepX, stepY hold the raw frame-to-frame motion
    double stepX = 0.0;
    double stepY = 0.0;
    bool delivered = false;  // corrX, corrY hold the correction of the grid delivered for this frame
    double corrX = 0.0;
    double corrY = 0.0;
};

// High-frequency energy of the frame-to-frame motion: the sum over frames n of (v(n) - v(n-1))^2, with
// v the raw step and, for the delivered path, v(n) = step(n) - (corr(n) - corr(n-1)). A term needs steps of
// n and n-1 and delivered grids for n, n-1 and n-2; raw and delivered sums run over the same terms.
struct Steadiness {
    double rawX = 0.0;
    double rawY = 0.0;
    double deliveredX = 0.0;
    double deliveredY = 0.0;
    int terms = 0;
    double RatioX() const;  // delivered over raw; NaN when the raw energy is 0
    double RatioY() const;
    double Ratio() const;  // both axes together
};
Steadiness MeasureSteadiness(const std::vector<PathSample>& path);

// Correction of a delivered grid at the image centre, source pixels: the centre grid point's displacement plus
// the output window's move from the plain centred offset. False when the grid header is not a usable grid.
bool GridCorrection(const kel_warp_info& grid, double* corrX, double* corrY);

// Centre grid point's displacement; false when the grid header is not a usable grid.
bool CentreDisplacement(const kel_warp_info& grid, float* dx, float* dy);

// True when the output window stays inside the source: the window offset lies within the pads and every
// used grid point, moved by its displacement plus the window's move, stays within the pads as well.
bool WindowInsidePads(const kel_warp_info& grid);

}  // namespace replay

#endif
