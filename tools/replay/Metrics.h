// Figures of a replay run: percentiles of call times, the steadiness of the delivered path, the pad check.
#ifndef RUVOV3_TOOLS_REPLAY_METRICS_H
#define RUVOV3_TOOLS_REPLAY_METRICS_H

#include <cstdint>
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

// The same figure over a stream of samples in trace order, with nothing kept but the last two.
class SteadinessMeter {
  public:
    void Add(const PathSample& sample);
    // The next sample does not follow the last one (another camera came between them).
    void Break() { have_ = 0; }
    const Steadiness& Result() const { return result_; }

  private:
    PathSample last_[2];  // the sample before the last, then the last
    int have_ = 0;
    Steadiness result_;
};

// The engine's camera model as the gyro-based figures use it. Defaults: the sample configuration's telephoto
// camera (sensor id 8): focal length 0.5 x source width / ISP crop factor, OIS lens shift in pixels = value x
// gain / crop factor, gyro and OIS clocks ahead of the frame clock by the EIS and OIS sets' offsets.
struct CameraModel {
    double focalScale = 0.5;
    double oisGainX = -0.76;
    double oisGainY = -0.71;
    int64_t gyroLeadNs = 5'580'000;
    int64_t oisLeadNs = 5'040'000;
};

// The image motion of the frame centre that gyro and OIS alone give: a turn about gyro x moves the image along
// +x by focal length x angle, one about gyro y along -y; an OIS shift o moves it by -o pixels. Frames are fed in
// order; each frame's position is taken at the mid-exposure of its centre row from the samples fed so far
// (the newest rate and lens shift held past the last sample).
class GyroMotion {
  public:
    explicit GyroMotion(const CameraModel& model = CameraModel()) : model_(model) {}
    // Takes the frame's samples; answers its frame-to-frame motion in source pixels, false when this frame or
    // the one before has no gyro sample up to its time, or the camera changed between them.
    bool Step(const TraceFrame& frame, double* stepX, double* stepY);

  private:
    struct Angle {
        int64_t timeNs;
        double x, y;     // integrated rotation since the first sample, rad
        double rx, ry;   // rate at the sample, rad/s
    };
    struct Lens {
        int64_t timeNs;
        double x, y;  // driver units
    };
    bool AngleAt(int64_t timeNs, double* x, double* y) const;
    void LensAt(int64_t timeNs, double* x, double* y) const;

    CameraModel model_;
    std::vector<Angle> angles_;  // recent samples only, oldest first
    std::vector<Lens> lens_;
    bool havePrevious_ = false;
    uint32_t previousCamera_ = 0;
    double previousAngle_[2] = {0.0, 0.0};
    double previousLens_[2] = {0.0, 0.0};
};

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
