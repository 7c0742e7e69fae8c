// Figures of a replay run on known inputs: percentiles, steadiness, match steps, the pad check; and the built-in
// trace's stream settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/replay/Metrics.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using replay::PathSample;

constexpr double kTol = 1e-9;  // the figures below are exact in binary or short decimal sums

// ---- Percentile ---------------------------------------------------------------------------------------------

struct PercentileCase {
    std::string name;
    std::vector<double> values;
    double p;
    double expected;  // by hand: rank p / 100 * (n - 1), linear between neighbours
};

void PrintTo(const PercentileCase& row, std::ostream* os) { *os << row.name; }

class PercentileTest : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, InterpolatesBetweenRanks) {
    const double got = replay::Percentile(GetParam().values, GetParam().p);
    EXPECT_NEAR(got, GetParam().expected, kTol);
}

std::vector<double> OneToHundred() {
    std::vector<double> v;
    for (int i = 100; i >= 1; --i) v.push_back(i);  // unsorted on purpose
    return v;
}

INSTANTIATE_TEST_SUITE_P(Values, PercentileTest,
                         ::testing::Values(PercentileCase{"MedianOfEven", OneToHundred(), 50.0, 50.5},
                                           PercentileCase{"P99", OneToHundred(), 99.0, 99.01},
                                           PercentileCase{"P0", OneToHundred(), 0.0, 1.0},
                                           PercentileCase{"P100", OneToHundred(), 100.0, 100.0},
                                           PercentileCase{"MedianOfOddUnsorted", {5.0, 1.0, 3.0}, 50.0, 3.0},
                                           PercentileCase{"Single", {7.0}, 99.0, 7.0}),
                         [](const ::testing::TestParamInfo<PercentileCase>& p) { return p.param.name; });

TEST(Percentile, NoValuesIsNaN) { EXPECT_TRUE(std::isnan(replay::Percentile({}, 50.0))); }

// ---- Steadiness ---------------------------------------------------------------------------------------------

// Path from raw positions r and delivered positions d: steps r(n) - r(n-1), corrections r(n) - d(n).
std::vector<PathSample> PathFrom(const std::vector<double>& rx, const std::vector<double>& ry,
                                 const std::vector<double>& dx, const std::vector<double>& dy) {
    std::vector<PathSample> path(rx.size());
    for (size_t n = 0; n < rx.size(); ++n) {
        PathSample& s = path[n];
        s.hasStep = n > 0;
        if (n > 0) {
            s.stepX = rx[n] - rx[n - 1];
            s.stepY = ry[n] - ry[n - 1];
        }
        s.delivered = true;
        s.corrX = rx[n] - dx[n];
        s.corrY = ry[n] - dy[n];
    }
    return path;
}

// x: raw n^2 (second difference 2), delivered n^2 / 2 (1); y: raw (-1)^n (second difference +-4),
// delivered (-1)^n / 4 (+-1). Per term the energies are 4 and 1 on x, 16 and 1 on y.
std::vector<PathSample> KnownPath(int frames) {
    std::vector<double> rx, ry, dx, dy;
    for (int n = 0; n < frames; ++n) {
        const double sign = n % 2 == 0 ? 1.0 : -1.0;
        rx.push_back(n * n);
        dx.push_back(n * n / 2.0);
        ry.push_back(sign);
        dy.push_back(sign / 4.0);
    }
    return PathFrom(rx, ry, dx, dy);
}

TEST(Steadiness, RatiosOfKnownPaths) {
    const replay::Steadiness s = replay::MeasureSteadiness(KnownPath(10));
    EXPECT_EQ(s.terms, 8);
    EXPECT_NEAR(s.rawX, 8 * 4.0, kTol);
    EXPECT_NEAR(s.deliveredX, 8 * 1.0, kTol);
    EXPECT_NEAR(s.rawY, 8 * 16.0, kTol);
    EXPECT_NEAR(s.deliveredY, 8 * 1.0, kTol);
    EXPECT_NEAR(s.RatioX(), 0.25, kTol);
    EXPECT_NEAR(s.RatioY(), 1.0 / 16.0, kTol);
    EXPECT_NEAR(s.Ratio(), 16.0 / 160.0, kTol);
}

TEST(Steadiness, SkipsTermsAroundAFrameWithoutGridOrStep) {
    std::vector<PathSample> path = KnownPath(10);
    path[5].delivered = false;  // ends terms 5, 6 and 7
    path[8].hasStep = false;    // ends terms 8 and 9
    const replay::Steadiness s = replay::MeasureSteadiness(path);
    EXPECT_EQ(s.terms, 3);  // n = 2, 3, 4
    EXPECT_NEAR(s.RatioX(), 0.25, kTol);
}

TEST(Steadiness, NoRawJitterGivesNoRatio) {
    std::vector<double> line, zero;
    for (int n = 0; n < 6; ++n) {
        line.push_back(3.0 * n);
        zero.push_back(0.0);
    }
    const replay::Steadiness s = replay::MeasureSteadiness(PathFrom(line, line, line, zero));
    EXPECT_EQ(s.terms, 4);
    EXPECT_TRUE(std::isnan(s.RatioX()));
    EXPECT_TRUE(std::isnan(s.Ratio()));
}

// ---- Match steps ---------------------------------------------------------------------------------------------

TEST(MeanMatchStep, MapsMatchImagePixelsToSourcePixels) {
    replay::TraceFrame f;
    f.srcWidth = 4000;
    f.srcHeight = 3000;
    f.ispCrop[2] = 2000;
    f.ispCrop[3] = 1500;
    f.hasMatches = true;
    f.matchImage = replay::MatchImage{0, 0, 1000, 750, 640, 480};  // 1000 / 640 * 4000 / 2000 = 3.125 per pixel
    f.matches = {{11.0f, 8.0f, 10.0f, 10.0f, 1}, {23.0f, 20.0f, 20.0f, 20.0f, 1}, {99.0f, 99.0f, 0.0f, 0.0f, 0}};
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(replay::MeanMatchStep(f, &x, &y));
    EXPECT_NEAR(x, 2.0 * 3.125, kTol);
    EXPECT_NEAR(y, -1.0 * 3.125, kTol);
    f.matches.resize(0);
    EXPECT_FALSE(replay::MeanMatchStep(f, &x, &y));
}

// ---- Window inside the pads ----------------------------------------------------------------------------------

struct PadCase {
    std::string name;
    int32_t offX, offY;  // output window offset; the plain one is (10, 10)
    float dx, dy;        // displacement of grid point 4 (the centre)
    int32_t sectors;     // sectors per axis
    bool inside;
};

void PrintTo(const PadCase& row, std::ostream* os) { *os << row.name; }

class WindowInsidePadsTest : public ::testing::TestWithParam<PadCase> {};

// Input 100 x 80, output 80 x 60: the window may move 10 pixels each way.
kel_warp_info Grid(const PadCase& c) {
    kel_warp_info g;
    std::memset(&g, 0, sizeof(g));
    g.grid_info_float.cgrid_sector_h = c.sectors;
    g.grid_info_float.cgrid_sector_v = c.sectors;
    g.image_info = kel_image_info{100, 80, 80, 60};
    g.outOffsetX = c.offX;
    g.outOffsetY = c.offY;
    g.grid[4].x = c.dx;
    g.grid[4].y = c.dy;
    return g;
}

TEST_P(WindowInsidePadsTest, ChecksEveryGridPoint) {
    EXPECT_EQ(replay::WindowInsidePads(Grid(GetParam())), GetParam().inside);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Grids, WindowInsidePadsTest,
                         ::testing::Values(PadCase{"Centred", 10, 10, 0.0f, 0.0f, 2, true},
                                           PadCase{"DisplacementAtThePad", 10, 10, 10.0f, -10.0f, 2, true},
                                           PadCase{"DisplacementPastThePad", 10, 10, 10.0625f, 0.0f, 2, false},
                                           PadCase{"MovedWindowTakesThePadAway", 16, 10, 4.0625f, 0.0f, 2, false},
                                           PadCase{"MovedWindowWithinPad", 16, 10, -6.0f, 0.0f, 2, true},
                                           PadCase{"OffsetOutsideSource", -2, 10, 2.0f, 0.0f, 2, false},
                                           PadCase{"NaNDisplacement", 10, 10, kNaN, 0.0f, 2, false},
                                           PadCase{"NoSectors", 10, 10, 0.0f, 0.0f, 0, false},
                                           PadCase{"MoreSectorsThanAGridHolds", 10, 10, 0.0f, 0.0f, 32, false}),
                         [](const ::testing::TestParamInfo<PadCase>& p) { return p.param.name; });

TEST(GridCorrection, CentreDisplacementPlusWindowMove) {
    kel_warp_info g = Grid(PadCase{"", 16, 8, -2.5f, 1.0f, 2, true});
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(replay::GridCorrection(g, &x, &y));
    EXPECT_NEAR(x, 6.0 - 2.5, kTol);
    EXPECT_NEAR(y, -2.0 + 1.0, kTol);
}

// ---- Built-in trace ------------------------------------------------------------------------------------------

TEST(BuiltInTrace, TelephotoStreamWithSamplesAndMatches) {
    const replay::Trace t = replay::BuiltInTrace();
    ASSERT_EQ(t.frames.size(), static_cast<size_t>(replay::kBuiltInFrames));
    for (size_t n = 0; n < t.frames.size(); ++n) {
        const replay::TraceFrame& f = t.frames[n];
        ASSERT_EQ(f.cameraIndex, 8) << n;
        ASSERT_GE(f.zoom / 1.105, 15.0) << n;  // visible zoom where the 2-D path shares the pads
        ASSERT_EQ(f.frameRate, 60);
        ASSERT_FALSE(f.gyro.empty()) << n;
        ASSERT_FALSE(f.ois.empty()) << n;
        for (size_t i = 1; i < f.gyro.size(); ++i) ASSERT_EQ(f.gyro[i].timeNs - f.gyro[i - 1].timeNs, 5'000'000);
        // Every frame but the first carries more matches than the engine's point-lack threshold of 51.
        if (n == 0) {
            EXPECT_FALSE(f.hasMatches);
        } else {
            ASSERT_TRUE(f.hasMatches) << n;
            ASSERT_GT(f.matches.size(), 51u) << n;
        }
    }
}

// Integrated gyro angle or OIS value at a stamp, linear between the trace's samples (the test's own reading of
// the trace, independent of the generator's formulas).
struct Series {
    std::vector<double> t, v;
    double At(double stamp) const {
        size_t i = 1;
        while (i + 1 < t.size() && t[i] < stamp) ++i;
        const double w = (stamp - t[i - 1]) / (t[i] - t[i - 1]);
        return v[i - 1] + w * (v[i] - v[i - 1]);
    }
};

TEST(BuiltInTrace, MatchesMoveAsTheGyroAndOisSay) {
    // The model the README states: focal 4000 pixels; the image moves by +focal * angle x and -focal * angle y,
    // and by minus the OIS shift (value * gain / crop factor 0.5, gains -0.76 and -0.71). Gyro stamps lead the
    // frame clock by 5.58 ms, OIS stamps by 5.04 ms. The centre row is exposed 13 * 0.5 - 8 / 2 = 2.5 ms after
    // the frame time. Tolerance: the mean of 108 matches carries 0.05 pixel of noise (standard deviation), the
    // rows' spread in time about 0.03 pixel; steps are 0.5 to 5 pixels.
    constexpr double kFocal = 4000.0, kGainX = -1.52, kGainY = -1.42, kTolPx = 0.25;
    const replay::Trace trace = replay::BuiltInTrace();
    Series angleX, angleY, oisX, oisY;
    double ax = 0.0, ay = 0.0;
    const replay::GyroSample* prev = nullptr;
    for (const replay::TraceFrame& f : trace.frames) {
        for (const replay::GyroSample& g : f.gyro) {
            if (prev != nullptr) {
                const double h = (g.timeNs - prev->timeNs) * 1e-9;
                ax += 0.5 * h * (g.x + prev->x);
                ay += 0.5 * h * (g.y + prev->y);
            }
            prev = &g;
            angleX.t.push_back(g.timeNs * 1e-9);
            angleX.v.push_back(ax);
            angleY.t.push_back(g.timeNs * 1e-9);
            angleY.v.push_back(ay);
        }
        for (const replay::OisSample& o : f.ois) {
            oisX.t.push_back(o.timeNs * 1e-9);
            oisX.v.push_back(o.x * kGainX);
            oisY.t.push_back(o.timeNs * 1e-9);
            oisY.v.push_back(o.y * kGainY);
        }
    }
    auto imageX = [&](double t) { return kFocal * angleX.At(t + 5.58e-3) - oisX.At(t + 5.04e-3); };
    auto imageY = [&](double t) { return -kFocal * angleY.At(t + 5.58e-3) - oisY.At(t + 5.04e-3); };
    for (size_t n = 1; n < trace.frames.size(); ++n) {
        const double t0 = trace.frames[n - 1].timeNs * 1e-9 + 2.5e-3;
        const double t1 = trace.frames[n].timeNs * 1e-9 + 2.5e-3;
        double stepX = 0.0, stepY = 0.0;
        ASSERT_TRUE(replay::MeanMatchStep(trace.frames[n], &stepX, &stepY)) << n;
        ASSERT_NEAR(stepX, imageX(t1) - imageX(t0), kTolPx) << "frame " << n;
        ASSERT_NEAR(stepY, imageY(t1) - imageY(t0), kTolPx) << "frame " << n;
    }
}

TEST(BuiltInTrace, ShorterTraceIsTheHeadOfALongerOne) {
    const replay::Trace a = replay::BuiltInTrace(12);
    const replay::Trace b = replay::BuiltInTrace(24);
    ASSERT_EQ(a.frames.size(), 12u);
    for (size_t n = 0; n < a.frames.size(); ++n) EXPECT_TRUE(a.frames[n] == b.frames[n]) << n;
}

}  // namespace

// ---- Gyro-based motion ---------------------------------------------------------------------------------------

namespace gyro {

constexpr int64_t kFrameNs = 33'333'333;
constexpr int64_t kStartNs = 1'000'000'000;

struct GyroCase {
    std::string name;
    double rateX, rateY;      // rad/s, constant
    double lensPerFrame[2];   // OIS value added per frame, driver units
    double rollingMs, exposureMs;
    int64_t leadNs;           // gyro and OIS lead of the model
    double expectX, expectY;  // frame-to-frame motion, pixels, by hand
};
void PrintTo(const GyroCase& row, std::ostream* os) { *os << row.name; }

// Frames of a camera with focal length 1000 px (source 2000 wide, ISP crop factor 1, focal scale 0.5) and OIS
// gains -0.5: gyro at 200 Hz and OIS at 500 Hz, each call carrying the samples up to 20 ms after its frame.
std::vector<replay::TraceFrame> Frames(const GyroCase& c, int count) {
    std::vector<replay::TraceFrame> frames(count);
    int64_t nextGyro = kStartNs - 100'000'000;
    int64_t nextOis = nextGyro;
    for (int n = 0; n < count; ++n) {
        replay::TraceFrame& f = frames[n];
        f.index = n;
        f.timeNs = kStartNs + n * kFrameNs;
        f.rollingShutterMs = static_cast<float>(c.rollingMs);
        f.exposureMs = static_cast<float>(c.exposureMs);
        f.cameraIndex = 8;
        f.srcWidth = 2000;
        f.srcHeight = 1500;
        f.ispInWidth = 2000;
        f.ispInHeight = 1500;
        f.ispCrop[2] = 2000;
        f.ispCrop[3] = 1500;
        for (; nextGyro <= f.timeNs + 20'000'000; nextGyro += 5'000'000) {
            f.gyro.push_back(replay::GyroSample{nextGyro, c.rateX, c.rateY, 0.0});
        }
        for (; nextOis <= f.timeNs + 20'000'000; nextOis += 2'000'000) {
            // The lens moves linearly with time at lensPerFrame per frame interval.
            const double k = static_cast<double>(nextOis - kStartNs) / kFrameNs;
            f.ois.push_back(replay::OisSample{nextOis, c.lensPerFrame[0] * k, c.lensPerFrame[1] * k, 0.0});
        }
    }
    return frames;
}

class GyroMotionTest : public ::testing::TestWithParam<GyroCase> {};

TEST_P(GyroMotionTest, FrameToFrameMotion) {
    const GyroCase& c = GetParam();
    replay::CameraModel model;
    model.oisGainX = -0.5;
    model.oisGainY = -0.5;
    model.gyroLeadNs = c.leadNs;
    model.oisLeadNs = c.leadNs;
    replay::GyroMotion motion(model);
    const std::vector<replay::TraceFrame> frames = Frames(c, 6);
    double x = 0.0, y = 0.0;
    EXPECT_FALSE(motion.Step(frames[0], &x, &y));  // no frame before it
    for (size_t n = 1; n < frames.size(); ++n) {
        ASSERT_TRUE(motion.Step(frames[n], &x, &y)) << n;
        EXPECT_NEAR(x, c.expectX, 1e-6) << n;
        EXPECT_NEAR(y, c.expectY, 1e-6) << n;
    }
}

// One frame interval is 1/30 s less 1/3 ns: 0.03 rad/s turns the camera by 1 mrad, 1 px at focal length 1000.
constexpr double kInterval = 33'333'333e-9;

INSTANTIATE_TEST_SUITE_P(
    Cases, GyroMotionTest,
    ::testing::Values(
        GyroCase{"TurnAboutGyroXMovesAlongPlusX", 0.03, 0.0, {0.0, 0.0}, 0.0, 0.0, 0, 1000 * 0.03 * kInterval, 0.0},
        GyroCase{"TurnAboutGyroYMovesAlongMinusY", 0.0, 0.03, {0.0, 0.0}, 0.0, 0.0, 0, 0.0, -1000 * 0.03 * kInterval},
        // Lens value +3 a frame at gain -0.5: a lens shift of -1.5 px, which moves the image by +1.5 px.
        GyroCase{"LensShiftMovesTheImageBack", 0.0, 0.0, {3.0, -2.0}, 0.0, 0.0, 0, 1.5, -1.0},
        GyroCase{"GyroAndLensTogether", 0.03, 0.0, {3.0, 0.0}, 0.0, 0.0, 0, 1000 * 0.03 * kInterval + 1.5, 0.0},
        // Constant rates: the centre row's time and the lead shift each lookup alike; the motion stays.
        GyroCase{"RowTimeAndLeadKeepAConstantMotion", 0.03, 0.0, {3.0, 0.0}, 13.0, 8.0, 5'580'000,
                 1000 * 0.03 * kInterval + 1.5, 0.0}),
    [](const ::testing::TestParamInfo<GyroCase>& p) { return p.param.name; });

// Where the lookup lands: each frame's centre row at mid-exposure (half the readout less half the exposure after
// the frame's time), moved by the lead. Rolling shutter 20 ms, exposure 4 ms, lead 5 ms: 13 ms after the frame.
TEST(GyroMotion, LookupAtTheCentreRowMovedByTheLead) {
    GyroCase c{"", 0.0, 0.0, {0.0, 0.0}, 20.0, 4.0, 5'000'000, 0.0, 0.0};
    std::vector<replay::TraceFrame> frames = Frames(c, 3);
    // Rate 1 rad/s from the sample at 1.055 s on, 0 before: frame 1 looks up at 1.046333333 s, before the last
    // zero sample (1.050 s), so it sees no turn; frame 2 at 1.079666666 s.
    const int64_t onset = 1'055'000'000;
    for (replay::TraceFrame& f : frames) {
        for (replay::GyroSample& g : f.gyro) g.x = g.timeNs >= onset ? 1.0 : 0.0;
    }
    replay::CameraModel model;
    model.gyroLeadNs = 5'000'000;
    model.oisLeadNs = 5'000'000;
    replay::GyroMotion motion(model);
    double x = 0.0, y = 0.0;
    motion.Step(frames[0], &x, &y);
    ASSERT_TRUE(motion.Step(frames[1], &x, &y));
    EXPECT_NEAR(x, 0.0, 1e-9);
    ASSERT_TRUE(motion.Step(frames[2], &x, &y));
    // The trapezoid from 0 to 1 over the 5 ms before the onset, then 1 rad/s up to the lookup.
    const double lookup2 = static_cast<double>(frames[2].timeNs + 13'000'000);
    EXPECT_NEAR(x, 1000.0 * (0.0025 + (lookup2 - onset) * 1e-9), 1e-6);
}

TEST(GyroMotion, NoMotionAcrossACameraChangeOrWithoutGyro) {
    GyroCase c{"", 0.03, 0.0, {0.0, 0.0}, 0.0, 0.0, 0, 0.0, 0.0};
    std::vector<replay::TraceFrame> frames = Frames(c, 4);
    frames[2].cameraIndex = 2;
    replay::GyroMotion motion;
    double x = 0.0, y = 0.0;
    EXPECT_FALSE(motion.Step(frames[0], &x, &y));
    EXPECT_TRUE(motion.Step(frames[1], &x, &y));
    EXPECT_FALSE(motion.Step(frames[2], &x, &y));
    EXPECT_FALSE(motion.Step(frames[3], &x, &y));  // back to camera 8, but the frame before was camera 2's

    replay::GyroMotion none;
    for (replay::TraceFrame& f : frames) f.gyro.clear();
    for (const replay::TraceFrame& f : frames) EXPECT_FALSE(none.Step(f, &x, &y));
}

}  // namespace gyro
