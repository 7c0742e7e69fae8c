// Figures of a replay run.
#include "tools/replay/Metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace replay {

// Computes the figures of a replay run: percentiles, image motion per frame from matches or from
// gyro and OIS samples, jitter energy of raw against corrected motion, and checks on a warp grid.
// MeanMatchStep and GyroMotion::Step each yield a frame-to-frame step; a PathSample pairs a step
// with the correction from GridCorrection, and SteadinessMeter sums the squared changes of both.
// GyroMotion and SteadinessMeter carry state between calls, so their input must come in trace
// order. The grid functions rely on UsableGrid for the point count they index with.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // Four values at p = 50 give rank 1.5, so low is 1, high is 2 and w is 0.5: halfway between
    // the second and third sorted values.
    double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
    size_t low = static_cast<size_t>(std::floor(rank));
    size_t high = std::min(low + 1, values.size() - 1);
    double w = rank - static_cast<double>(low);
    return values[low] + w * (values[high] - values[low]);
}

bool MeanMatchStep(const TraceFrame& frame, double* stepX, double* stepY) {
    if (!frame.hasMatches) return false;
    const MatchImage& m = frame.matchImage;
    const double cropW = frame.ispCrop[2];
    const double cropH = frame.ispCrop[3];
    if (cropW <= 0.0 || cropH <= 0.0 || m.width <= 0 || m.height <= 0) return false;
    // Differences only: the centring offset of the match crop cancels.
    const double scaleX = static_cast<double>(m.cropWidth) / m.width * frame.srcWidth / cropW;
    // The cast keeps the division from truncating. With cropHeight 1500, height 500, srcHeight
    // 3000 and an ISP crop 1500 high, one match pixel counts as 3 * 2 = 6 source pixels.
    const double scaleY = static_cast<double>(m.cropHeight) / m.height * frame.srcHeight / cropH;
    double sumX = 0.0;
    double sumY = 0.0;
    int n = 0;
    for (const MatchPoint& p : frame.matches) {
        // Points in state 0 enter neither the sums nor n. If no other point is left, the outputs
        // stay unwritten.
        if (p.state == 0) continue;
        sumX += (static_cast<double>(p.curX) - p.refX) * scaleX;
        sumY += (static_cast<double>(p.curY) - p.refY) * scaleY;
        ++n;
    }
    if (n == 0) return false;
    *stepX = sumX / n;
    *stepY = sumY / n;
    return true;
}

namespace {
double EnergyRatio(double delivered, double raw) {
    return raw > 0.0 ? delivered / raw : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double Steadiness::RatioX() const { return EnergyRatio(deliveredX, rawX); }
double Steadiness::RatioY() const { return EnergyRatio(deliveredY, rawY); }
// Energies are added before dividing, so the axis with more raw motion weighs more: 1 of 10 and 30
// of 40 give 31 / 50 = 0.62, not the mean of the two ratios.
double Steadiness::Ratio() const { return EnergyRatio(deliveredX + deliveredY, rawX + rawY); }

void SteadinessMeter::Add(const PathSample& c) {
    if (have_ == 2) {
        const PathSample& a = last_[0];
        const PathSample& b = last_[1];
        // The oldest sample needs a correction but no step, because only its corr values enter the
        // term.
        if (b.hasStep && c.hasStep && a.delivered && b.delivered && c.delivered) {
            const double rawX = c.stepX - b.stepX;
            const double rawY = c.stepY - b.stepY;
            // Raw steps 2 then 6 with corrections 0, 1, 4 become delivered steps 1 and 3. The term
            // then adds 4 * 4 = 16 to the raw energy and 2 * 2 = 4 to the delivered energy.
            const double delX = (c.stepX - (c.corrX - b.corrX)) - (b.stepX - (b.corrX - a.corrX));
            const double delY = (c.stepY - (c.corrY - b.corrY)) - (b.stepY - (b.corrY - a.corrY));
            result_.rawX += rawX * rawX;
            result_.rawY += rawY * rawY;
            result_.deliveredX += delX * delX;
            result_.deliveredY += delY * delY;
            ++result_.terms;
        }
    }
    // After Break two samples must be stored again before a term can form, while the sums so far
    // are kept.
    if (have_ < 2) {
        last_[have_++] = c;
    } else {
        last_[0] = last_[1];
        last_[1] = c;
    }
}

Steadiness MeasureSteadiness(const std::vector<PathSample>& path) {
    SteadinessMeter meter;
    for (const PathSample& s : path) meter.Add(s);
    return meter.Result();
}

namespace {

constexpr int64_t kKeepSamplesNs = 2'000'000'000;  // samples older than this behind the newest are dropped
constexpr int64_t kGyroGapNs = 1'000'000'000;      // a longer gap adds no rotation

template <typename T>
void DropOld(std::vector<T>* samples) {
    if (samples->empty()) return;
    // The last sample before keepFrom stays as the left neighbour for interpolation, and two
    // samples remain in any case. With times 1, 2.5, 3.2 and 5 s the limit is 3 s and the list
    // then starts at 2.5 s.
    const int64_t keepFrom = samples->back().timeNs - kKeepSamplesNs;
    size_t old = 0;
    while (old + 2 < samples->size() && (*samples)[old + 1].timeNs < keepFrom) ++old;
    samples->erase(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(old));
}

}  // namespace

bool GyroMotion::AngleAt(int64_t t, double* x, double* y) const {
    if (angles_.empty() || t < angles_.front().timeNs) return false;
    auto after = std::upper_bound(angles_.begin(), angles_.end(), t,
                                  [](int64_t v, const Angle& a) { return v < a.timeNs; });
    // The check on the front sample guarantees that after is past begin, so this element exists.
    const Angle& a = *(after - 1);
    if (after == angles_.end()) {  // past the newest sample: its rate held
        const double dt = static_cast<double>(t - a.timeNs) * 1e-9;
        *x = a.x + a.rx * dt;
        *y = a.y + a.ry * dt;
        return true;
    }
    const Angle& b = *after;
    // Step stores strictly rising times only, so the divisor cannot be zero.
    const double w = static_cast<double>(t - a.timeNs) / static_cast<double>(b.timeNs - a.timeNs);
    *x = a.x + w * (b.x - a.x);
    *y = a.y + w * (b.y - a.y);
    return true;
}

// Unlike AngleAt this has no failure: without OIS samples the shift is 0 and the step comes from
// gyro alone.
void GyroMotion::LensAt(int64_t t, double* x, double* y) const {
    *x = 0.0;
    *y = 0.0;
    if (lens_.empty()) return;
    auto after = std::upper_bound(lens_.begin(), lens_.end(), t,
                                  [](int64_t v, const Lens& l) { return v < l.timeNs; });
    if (after == lens_.begin() || after == lens_.end()) {  // before the first or past the newest: held
        const Lens& l = after == lens_.begin() ? lens_.front() : lens_.back();
        *x = l.x;
        *y = l.y;
        return;
    }
    const Lens& a = *(after - 1);
    const Lens& b = *after;
    const double w = static_cast<double>(t - a.timeNs) / static_cast<double>(b.timeNs - a.timeNs);
    *x = a.x + w * (b.x - a.x);
    *y = a.y + w * (b.y - a.y);
}

bool GyroMotion::Step(const TraceFrame& f, double* stepX, double* stepY) {
    // Rotation integrated by the trapezoid rule; samples out of order or repeated are skipped.
    for (const GyroSample& g : f.gyro) {
        if (angles_.empty()) {
            angles_.push_back(Angle{g.timeNs, 0.0, 0.0, g.x, g.y});
            continue;
        }
        const Angle& last = angles_.back();
        if (g.timeNs <= last.timeNs) continue;
        const int64_t gap = g.timeNs - last.timeNs;
        // After a long gap the angle is carried over unchanged, but the sample is still stored so
        // that integration resumes from its rate.
        const double dt = gap > kGyroGapNs ? 0.0 : static_cast<double>(gap) * 1e-9;
        // The new Angle is complete before push_back can move the storage that last refers to.
        // Rates 0.1 and 0.3 rad/s 5 ms apart add 0.5 * 0.4 * 0.005 = 0.001 rad.
        angles_.push_back(Angle{g.timeNs, last.x + 0.5 * (last.rx + g.x) * dt, last.y + 0.5 * (last.ry + g.y) * dt,
                                g.x, g.y});
    }
    for (const OisSample& o : f.ois) {
        if (!lens_.empty() && o.timeNs <= lens_.back().timeNs) continue;
        lens_.push_back(Lens{o.timeNs, o.x, o.y});
    }
    DropOld(&angles_);
    DropOld(&lens_);

    // Mid-exposure of the centre row: half the readout after the frame time, less half the exposure.
    const double rowMs = 0.5 * f.rollingShutterMs - 0.5 * f.exposureMs;
    // A 20 ms readout with a 10 ms exposure puts the row 5 ms after the frame time.
    const int64_t rowNs = f.timeNs + static_cast<int64_t>(std::llround(rowMs * 1e6));
    double angle[2] = {0.0, 0.0};
    double lens[2] = {0.0, 0.0};
    const bool haveAngle = AngleAt(rowNs + model_.gyroLeadNs, &angle[0], &angle[1]);
    LensAt(rowNs + model_.oisLeadNs, &lens[0], &lens[1]);
    const uint32_t camera = CameraKey(f.cameraPosition, f.cameraIndex);
    const bool follows = havePrevious_ && haveAngle && camera == previousCamera_;
    if (follows) {
        const double cropX = f.ispInWidth > 0 ? static_cast<double>(f.ispCrop[2]) / f.ispInWidth : 1.0;
        const double cropY = f.ispInHeight > 0 ? static_cast<double>(f.ispCrop[3]) / f.ispInHeight : 1.0;
        // The crop enlarges the focal length: srcWidth 4000, focalScale 0.5 and cropX 0.5 give
        // 4000 pixels per radian. Both axes use this value.
        const double focal = model_.focalScale * f.srcWidth / cropX;
        *stepX = focal * (angle[0] - previousAngle_[0]) - model_.oisGainX / cropX * (lens[0] - previousLens_[0]);
        *stepY = -focal * (angle[1] - previousAngle_[1]) - model_.oisGainY / cropY * (lens[1] - previousLens_[1]);
    }
    // The state is stored even when no step results, so that the next frame has something to
    // follow. Without an angle the zeros stored below go unused, since havePrevious_ is false.
    havePrevious_ = haveAngle;
    previousCamera_ = camera;
    previousAngle_[0] = angle[0];
    previousAngle_[1] = angle[1];
    previousLens_[0] = lens[0];
    previousLens_[1] = lens[1];
    return follows;
}

namespace {

struct GridShape {
    int rows = 0;
    int cols = 0;
};

bool UsableGrid(const kel_warp_info& grid, GridShape* shape) {
    const kel_grid_info& g = grid.grid_info_float;
    const kel_image_info& im = grid.image_info;
    if (g.cgrid_sector_h < 1 || g.cgrid_sector_h > 31 || g.cgrid_sector_v < 1 || g.cgrid_sector_v > 31) return false;
    shape->cols = g.cgrid_sector_h + 1;
    shape->rows = g.cgrid_sector_v + 1;
    if (shape->rows * shape->cols > KEL_WARP_GRID_CAPACITY) return false;
    // Output no larger than input keeps the pads from being negative.
    return im.outputwidth > 0 && im.outputheight > 0 && im.inputwidth >= im.outputwidth &&
           im.inputheight >= im.outputheight;
}

}  // namespace

bool CentreDisplacement(const kel_warp_info& grid, float* dx, float* dy) {
    GridShape shape;
    if (!UsableGrid(grid, &shape)) return false;
    // Points are stored row by row; 9 rows of 13 give index 4 * 13 + 6 = 58. With an even count
    // this is the point just past the middle.
    const kel_grid_point& p = grid.grid[(shape.rows / 2) * shape.cols + shape.cols / 2];
    *dx = p.x;
    *dy = p.y;
    return true;
}

bool GridCorrection(const kel_warp_info& grid, double* corrX, double* corrY) {
    float dx = 0.0f;
    float dy = 0.0f;
    if (!CentreDisplacement(grid, &dx, &dy)) return false;
    // Input width 4400 and output width 4000 centre the window at 200; an offset of 230 with dx =
    // -5 gives a correction of 25.
    const kel_image_info& im = grid.image_info;
    *corrX = dx + (grid.outOffsetX - (im.inputwidth - im.outputwidth) / 2);
    *corrY = dy + (grid.outOffsetY - (im.inputheight - im.outputheight) / 2);
    return true;
}

bool WindowInsidePads(const kel_warp_info& grid) {
    GridShape shape;
    if (!UsableGrid(grid, &shape)) return false;
    const kel_image_info& im = grid.image_info;
    const double spanX = im.inputwidth - im.outputwidth;
    const double spanY = im.inputheight - im.outputheight;
    const double offX = grid.outOffsetX;
    const double offY = grid.outOffsetY;
    if (!(offX >= 0.0 && offX <= spanX && offY >= 0.0 && offY <= spanY)) return false;
    for (int i = 0; i < shape.rows * shape.cols; ++i) {
        // With a span of 400, offset 230 and displacement 180 give 410, which fails.
        const double x = offX + grid.grid[i].x;
        const double y = offY + grid.grid[i].y;
        // Written so that a NaN displacement fails.
        if (!(x >= 0.0 && x <= spanX && y >= 0.0 && y <= spanY)) return false;
    }
    return true;
}

}  // namespace replay
