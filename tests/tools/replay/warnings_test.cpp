// Sanity warnings on traces with a wrong unit or an impossible frame: one line naming the first frame, every
// such frame counted.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "support/RowPrinter.h"
#include "tools/replay/TraceGenerator.h"
#include "tools/replay/Warnings.h"

namespace {

using replay::TraceFrame;

// A short built-in trace is spoiled in one chosen way, its frames go in order through one checker,
// and both the printed text and the counts per kind are compared. The checker keeps state between
// frames: the first bad frame of a kind prints a line and later ones only raise the count, so one
// checker has to see the whole trace. Two more tests take values exactly at the limits and time
// stamps whose difference does not fit 64 bits.
constexpr double kDegPerRad = 57.29577951308232;

// The lowest frame number that spoil changes has to agree with the frame named in line, and the
// number of changed frames with frames.
struct WrongUnitCase {
    std::string name;
    std::function<void(int n, TraceFrame*)> spoil;  // applied to each frame n of a six-frame built-in trace
    replay::WarningKind kind;
    int frames;        // frames counted
    std::string line;  // the one line told, whole
};
RUVOV3_PRINT_ROW_BY_NAME(WrongUnitCase)

class WrongUnitTraceTest : public ::testing::TestWithParam<WrongUnitCase> {};

TEST_P(WrongUnitTraceTest, OneLineNamingTheFirstFrameAndACount) {
    const WrongUnitCase& c = GetParam();
    replay::Trace trace = replay::BuiltInTrace(6);
    for (size_t n = 0; n < trace.frames.size(); ++n) c.spoil(static_cast<int>(n), &trace.frames[n]);
    std::ostringstream out;
    replay::SanityCheck check(&out);
    for (const TraceFrame& f : trace.frames) check.Check(f);
    EXPECT_EQ(out.str(), c.line);
    // The other kinds must stay at zero, so a row also fails when its fault sets off a second
    // warning.
    for (int k = 0; k < replay::kWarningKinds; ++k) {
        EXPECT_EQ(check.Counts().frames[k], k == c.kind ? c.frames : 0) << replay::WarningKey(replay::WarningKind(k));
    }
}

// A char array cannot be added to a string literal, which is why the rows wrap their first part in
// std::string before the plus.
const char kTail[] = " (frames like it are counted in the summary)\n";

// The crop row exceeds its limit by one: top 1501 plus height 1500 is 3001, against 3000 input
// rows.
INSTANTIATE_TEST_SUITE_P(
    Traces, WrongUnitTraceTest,
    ::testing::Values(
        WrongUnitCase{"GyroInDegreesPerSecond",
                      [](int, TraceFrame* f) {
                          // 0.09 x 57.2958 = 5.15662, just above the limit of 5, so even a slow
                          // turn in the wrong unit is noticed. One axis is enough.
                          for (replay::GyroSample& g : f->gyro) g.z = 0.09 * kDegPerRad;  // 0.09 rad/s as deg/s
                      },
                      replay::kWarnGyroRate, 6,
                      std::string("replay: warning: frame 0: gyro rate 5.15662 is above 5 rad/s: the rates look like "
                                  "deg/s") + kTail},
        WrongUnitCase{"GyroStampsInMicroseconds",
                      [](int n, TraceFrame* f) {
                          // Frames 0 and 1 stay good, so frame 2 is named and 6 - 2 = 4 are
                          // counted. A stamp near 5 s shrinks to about 0.005 s, which leaves
                          // nearly the whole frame time as distance.
                          if (n < 2) return;
                          for (replay::GyroSample& g : f->gyro) g.timeNs /= 1000;
                      },
                      replay::kWarnSampleClock, 4,
                      std::string("replay: warning: frame 2: gyro time stamp 5.02829 s from the frame's time_ns: the "
                                  "samples are on another clock or in another unit than ns") + kTail},
        WrongUnitCase{"OisStampsInMilliseconds",
                      [](int n, TraceFrame* f) {
                          if (n != 4) return;
                          // Near 5 s, dividing by a million leaves about 5 microseconds, so the
                          // distance shown is almost exactly the frame's own time.
                          for (replay::OisSample& o : f->ois) o.timeNs /= 1000000;
                      },
                      replay::kWarnSampleClock, 1,
                      std::string("replay: warning: frame 4: ois time stamp 5.06666 s from the frame's time_ns: the "
                                  "samples are on another clock or in another unit than ns") + kTail},
        WrongUnitCase{"FrameWithoutGyro",
                      [](int n, TraceFrame* f) {
                          // The two frames are not neighbours: the good frame 4 between them
                          // neither resets the count nor brings a second line.
                          if (n == 3 || n == 5) f->gyro.clear();
                      },
                      replay::kWarnNoGyro, 2, std::string("replay: warning: frame 3: no gyro samples") + kTail},
        WrongUnitCase{"IspCropOutsideTheInput", [](int, TraceFrame* f) { f->ispCrop[1] = 1501; },
                      replay::kWarnIspCrop, 6,
                      std::string("replay: warning: frame 0: ISP crop 1000,1501 2000 x 1500 leaves the ISP input "
                                  "4000 x 3000") + kTail},
        WrongUnitCase{"OutputLargerThanSource",
                      [](int n, TraceFrame* f) {
                          // The width stays at 3600, below 4000, so one dimension over the source
                          // is enough.
                          if (n == 1) f->dstHeight = 3001;
                      },
                      replay::kWarnOutputSize, 1,
                      std::string("replay: warning: frame 1: output 3600 x 3001 is larger than the source 4000 x "
                                  "3000") + kTail},
        WrongUnitCase{"ExposureInMicroseconds", [](int, TraceFrame* f) { f->exposureMs = 8000.0f; },
                      replay::kWarnExposure, 6,
                      std::string("replay: warning: frame 0: exposure_ms 8000 or rolling_shutter_ms 13 is above 1000 "
                                  "ms: the times look like us") + kTail}),
    [](const ::testing::TestParamInfo<WrongUnitCase>& p) { return p.param.name; });

// The limits themselves: a value just inside each is quiet.
TEST(SanityCheck, ValuesAtTheLimitsAreQuiet) {
    replay::Trace trace = replay::BuiltInTrace(2);
    TraceFrame& f = trace.frames[1];
    f.gyro.front().x = replay::kMaxGyroRate;
    // The distance equals the limit exactly, so the checker's comparison must be strict. The same
    // holds for the other values set here.
    f.gyro.back().timeNs = f.timeNs + replay::kMaxSampleDistanceNs;
    // Left edge plus width now equals the input width, the last position that still fits.
    f.ispCrop[0] = f.ispInWidth - f.ispCrop[2];
    f.ispCrop[1] = f.ispInHeight - f.ispCrop[3];
    f.dstWidth = f.srcWidth;
    f.dstHeight = f.srcHeight;
    // The limit is 1000 ms, which a float holds exactly, so the cast cannot push it over.
    f.exposureMs = static_cast<float>(replay::kMaxFrameTimeMs);
    std::ostringstream out;
    replay::SanityCheck check(&out);
    for (const TraceFrame& frame : trace.frames) check.Check(frame);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(check.Counts().Total(), 0);
}

// The difference is 18e18, beyond the int64 maximum of about 9.22e18, and signed overflow is
// undefined, so the distance cannot be a plain subtraction. The count is per frame: it stays 1
// although moving the frame's time puts its other samples far away too.
TEST(SanityCheck, StampAtTheEndOfTheClockDoesNotOverflow) {
    replay::Trace trace = replay::BuiltInTrace(1);
    trace.frames[0].timeNs = -9'000'000'000'000'000'000;
    trace.frames[0].gyro.front().timeNs = 9'000'000'000'000'000'000;
    std::ostringstream out;
    replay::SanityCheck check(&out);
    check.Check(trace.frames[0]);
    EXPECT_EQ(check.Counts().frames[replay::kWarnSampleClock], 1);
}

}  // namespace
