// Built-in trace. The camera turns by a slow pan about the gyro x axis plus hand shake on all three axes; the
// gyro reports the exact rates, the OIS lens follows half of the shake, and the matches move as the image does.
// Image motion follows the engine's camera model: a turn about gyro x moves the image along +x by focal * angle,
// one about gyro y along -y, one about z rotates it about the centre; an OIS shift o moves it by -o pixels.
#include "tools/replay/TraceGenerator.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace replay {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Stream and camera: telephoto (position 0, sensor id 8) at host zoom 20, i.e. a visible zoom of 20 / 1.105,
// above the zoom where the 2-D path shares the pads; the ISP crops the middle half of its input on each axis.
constexpr int32_t kFps = 60;
constexpr int64_t kStartNs = 5'000'000'000;  // first frame, ns on the host's clock
constexpr float kExposureMs = 8.0f;
constexpr float kRollingShutterMs = 13.0f;
constexpr float kZoom = 20.0f;
constexpr int32_t kCameraPosition = 0;
constexpr int32_t kCameraIndex = 8;
constexpr int32_t kSrcW = 4000, kSrcH = 3000, kDstW = 3600, kDstH = 2700;
constexpr int32_t kIspW = 4000, kIspH = 3000;
constexpr int32_t kCropX = 1000, kCropY = 750, kCropW = 2000, kCropH = 1500;

// Engine model for sensor id 8 with the sample configuration: focal = source width / ISP crop factor * 0.5;
// OIS pixels = value * translation gain / crop factor. Gyro and OIS clocks lead the frame clock by the sample
// EIS and OIS sets' offsets (0.558 / 100 Hz and 2.52 / 500 Hz).
constexpr double kCropFactor = static_cast<double>(kCropW) / kIspW;
constexpr double kFocalPx = kSrcW / kCropFactor * 0.5;
constexpr double kOisGainX = -0.76 / kCropFactor;
constexpr double kOisGainY = -0.71 / kCropFactor;
constexpr int64_t kGyroLeadNs = 5'580'000;
constexpr int64_t kOisLeadNs = 5'040'000;

constexpr int64_t kGyroPeriodNs = 5'000'000;      // 200 Hz
constexpr int64_t kOisPeriodNs = 2'000'000;       // 500 Hz
constexpr int64_t kSampleLeadInNs = 100'000'000;  // samples start before the first frame
constexpr int64_t kDeliveryLagNs = 20'000'000;    // a frame's call carries samples up to 20 ms after its start
constexpr double kOisFollow = 0.5;                // share of the shake the lens takes out
constexpr double kGyroNoise = 0.0004;             // rad/s, uniform
constexpr double kMatchNoise = 0.15;              // match-image pixels, uniform

// Match image: 640 x 480 over the whole ISP crop; points on a 12 x 9 lattice of the scene.
constexpr int32_t kMatchW = 640, kMatchH = 480;
constexpr int kLatticeCols = 12, kLatticeRows = 9;

struct Wave {
    double amplitude;  // rad
    double hertz;
    double phase;  // rad
};
constexpr Wave kShakeX[] = {{0.0012, 4.7, 0.3}, {0.0006, 9.3, 1.1}, {0.0003, 15.1, 2.0}};
constexpr Wave kShakeY[] = {{0.0011, 5.3, 0.9}, {0.0005, 8.1, 2.3}, {0.0003, 13.7, 0.4}};
constexpr Wave kShakeZ[] = {{0.0004, 3.9, 1.7}, {0.0002, 11.3, 0.2}};

// Pan about gyro x: the rate eases in over [0.5 s, 1 s] to 0.03 rad/s and stays.
constexpr double kPanRate = 0.03;
constexpr double kPanStart = 0.5;
constexpr double kPanRamp = 0.5;

template <size_t N>
double Shake(const Wave (&waves)[N], double t) {
    double v = 0.0;
    for (const Wave& w : waves) v += w.amplitude * std::sin(2.0 * kPi * w.hertz * t + w.phase);
    return v;
}

template <size_t N>
double ShakeRate(const Wave (&waves)[N], double t) {
    double v = 0.0;
    for (const Wave& w : waves) v += w.amplitude * 2.0 * kPi * w.hertz * std::cos(2.0 * kPi * w.hertz * t + w.phase);
    return v;
}

double PanRate(double t) {
    double u = (t - kPanStart) / kPanRamp;
    if (u <= 0.0) return 0.0;
    if (u >= 1.0) return kPanRate;
    return kPanRate * (3.0 * u * u - 2.0 * u * u * u);
}

double PanAngle(double t) {
    double u = (t - kPanStart) / kPanRamp;
    if (u <= 0.0) return 0.0;
    if (u >= 1.0) return kPanRate * (kPanRamp * 0.5 + (t - kPanStart - kPanRamp));
    return kPanRate * kPanRamp * (u * u * u - 0.5 * u * u * u * u);
}

// Uniform in [-1, 1] from (stream, index), the same on every machine.
double Noise(uint64_t stream, uint64_t index) {
    uint64_t z = (stream << 40) ^ index;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// Camera state at t seconds after the first frame.
struct Pose {
    double x, y, z;     // rad
    double oisX, oisY;  // lens shift, source pixels
};

Pose PoseAt(double t) {
    Pose p;
    const double sx = Shake(kShakeX, t);
    const double sy = Shake(kShakeY, t);
    p.x = PanAngle(t) + sx;
    p.y = sy;
    p.z = Shake(kShakeZ, t);
    // The lens cancels kOisFollow of the shake's image motion (+f * x along x, -f * y along y).
    p.oisX = kOisFollow * kFocalPx * sx;
    p.oisY = -kOisFollow * kFocalPx * sy;
    return p;
}

// Source-pixel position of scene point (px, py) (its position with the camera at rest) under a pose.
void Project(const Pose& pose, double px, double py, double* x, double* y) {
    const double cx = kSrcW / 2.0, cy = kSrcH / 2.0;
    const double c = std::cos(pose.z), s = std::sin(pose.z);
    const double rx = px - cx, ry = py - cy;
    *x = cx + c * rx - s * ry + kFocalPx * pose.x - pose.oisX;
    *y = cy + s * rx + c * ry - kFocalPx * pose.y - pose.oisY;
}

double Seconds(int64_t ns) { return static_cast<double>(ns - kStartNs) * 1e-9; }

int64_t FrameTimeNs(int n) { return kStartNs + (static_cast<int64_t>(n) * 1'000'000'000 + kFps / 2) / kFps; }

// Mid-exposure of source row y of frame n: the sensor reads its rows out over the rolling-shutter time from the
// frame time, each exposed for the exposure time before its readout, and the source shows the middle
// kCropFactor of the sensor's rows.
double RowSeconds(int n, double y) {
    const double ms = kRollingShutterMs * ((1.0 - kCropFactor) / 2.0 + kCropFactor * y / kSrcH) - kExposureMs / 2.0;
    return Seconds(FrameTimeNs(n)) + ms * 1e-3;
}

void AddMatches(int n, TraceFrame* frame) {
    frame->hasMatches = true;
    frame->matchImage = MatchImage{0, 0, kCropW, kCropH, kMatchW, kMatchH};
    // The match image spans the ISP crop, which the source shows whole.
    const double toMatchX = static_cast<double>(kMatchW) / kSrcW;
    const double toMatchY = static_cast<double>(kMatchH) / kSrcH;
    for (int r = 0; r < kLatticeRows; ++r) {
        for (int c = 0; c < kLatticeCols; ++c) {
            const uint64_t id = static_cast<uint64_t>(r * kLatticeCols + c);
            const double px = 300.0 + c * (3400.0 / (kLatticeCols - 1)) + 40.0 * Noise(1, id);
            const double py = 300.0 + r * (2400.0 / (kLatticeRows - 1)) + 40.0 * Noise(2, id);
            // Each point is seen at its own row's time (its row at rest: the motion moves it by a few rows).
            double rx = 0.0, ry = 0.0, cx = 0.0, cy = 0.0;
            Project(PoseAt(RowSeconds(n - 1, py)), px, py, &rx, &ry);
            Project(PoseAt(RowSeconds(n, py)), px, py, &cx, &cy);
            const uint64_t key = static_cast<uint64_t>(n) * 1000 + id;
            MatchPoint m;
            m.refX = static_cast<float>(rx * toMatchX);
            m.refY = static_cast<float>(ry * toMatchY);
            m.curX = static_cast<float>(cx * toMatchX + kMatchNoise * Noise(3, key));
            m.curY = static_cast<float>(cy * toMatchY + kMatchNoise * Noise(4, key));
            m.state = 1;
            // Keep what a matcher can see: inside the image and clear of its last ten rows.
            const bool inside = m.refX > 0.0f && m.curX > 0.0f && m.refX < kMatchW && m.curX < kMatchW &&
                                m.refY > 0.0f && m.curY > 0.0f && m.refY < kMatchH - 10 && m.curY < kMatchH - 10;
            if (inside) frame->matches.push_back(m);
        }
    }
}

}  // namespace

BuiltInTraceGenerator::BuiltInTraceGenerator()
    : nextGyroNs_(kStartNs - kSampleLeadInNs), nextOisNs_(kStartNs - kSampleLeadInNs) {}

void BuiltInTraceGenerator::Next(TraceFrame* out) {
    const int n = next_++;
    TraceFrame f;
    f.index = n;
    f.timeNs = FrameTimeNs(n);
    f.exposureMs = kExposureMs;
    f.rollingShutterMs = kRollingShutterMs;
    f.zoom = kZoom;
    f.cameraPosition = kCameraPosition;
    f.cameraIndex = kCameraIndex;
    f.srcWidth = kSrcW;
    f.srcHeight = kSrcH;
    f.dstWidth = kDstW;
    f.dstHeight = kDstH;
    f.ispInWidth = kIspW;
    f.ispInHeight = kIspH;
    f.ispCrop[0] = kCropX;
    f.ispCrop[1] = kCropY;
    f.ispCrop[2] = kCropW;
    f.ispCrop[3] = kCropH;
    f.frameRate = kFps;
    const int64_t cutNs = f.timeNs + kDeliveryLagNs;
    for (; nextGyroNs_ <= cutNs; nextGyroNs_ += kGyroPeriodNs, ++gyroCount_) {
        const double t = Seconds(nextGyroNs_ - kGyroLeadNs);
        GyroSample s;
        s.timeNs = nextGyroNs_;
        s.x = PanRate(t) + ShakeRate(kShakeX, t) + kGyroNoise * Noise(5, gyroCount_);
        s.y = ShakeRate(kShakeY, t) + kGyroNoise * Noise(6, gyroCount_);
        s.z = ShakeRate(kShakeZ, t) + kGyroNoise * Noise(7, gyroCount_);
        f.gyro.push_back(s);
    }
    for (; nextOisNs_ <= cutNs; nextOisNs_ += kOisPeriodNs) {
        const Pose p = PoseAt(Seconds(nextOisNs_ - kOisLeadNs));
        OisSample s;
        s.timeNs = nextOisNs_;
        s.x = p.oisX / kOisGainX;
        s.y = p.oisY / kOisGainY;
        s.z = 0.0;
        f.ois.push_back(s);
    }
    if (n > 0) AddMatches(n, &f);
    *out = std::move(f);
}

Trace BuiltInTrace(int frameCount) {
    Trace trace;
    if (frameCount < 1) return trace;
    trace.frames.reserve(static_cast<size_t>(frameCount));
    BuiltInTraceGenerator generator;
    for (int n = 0; n < frameCount; ++n) {
        trace.frames.emplace_back();
        generator.Next(&trace.frames.back());
    }
    return trace;
}

}  // namespace replay
