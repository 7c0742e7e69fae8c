// The replay program over the built-in trace, end to end: every frame delivered, each axis of both steadiness
// figures within a margin the trace itself gives, and the per-frame CSV of a short run equal to its golden file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ProgramRun.h"
#include "tools/replay/Metrics.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using replaytest::Keys;
using replaytest::ProgramRun;
using replaytest::RunProgram;
using replaytest::TraceText;
using ruvov3test::ReadWholeFile;
using ruvov3test::TempDir;

// How far the trace's own measurements disagree, as a share of its raw jitter: the jitter energy of the
// difference between the steps its matches give and those its gyro and OIS give, over the raw jitter energy of
// the match steps, per axis. Figures closer than this cannot be told apart by the trace.
struct Margins {
    double x = 0.0;
    double y = 0.0;
};

Margins TraceMargins(const replay::Trace& trace) {
    replay::GyroMotion gyro;
    double noise[2] = {0.0, 0.0};
    double raw[2] = {0.0, 0.0};
    bool havePrevious = false;
    double previousMatch[2] = {0.0, 0.0};
    double previousDiff[2] = {0.0, 0.0};
    for (const replay::TraceFrame& f : trace.frames) {
        double mx = 0.0, my = 0.0, gx = 0.0, gy = 0.0;
        const bool match = replay::MeanMatchStep(f, &mx, &my);
        const bool fromGyro = gyro.Step(f, &gx, &gy);
        const bool both = match && fromGyro;
        if (both && havePrevious) {
            const double m[2] = {mx, my};
            const double d[2] = {mx - gx, my - gy};
            for (int a = 0; a < 2; ++a) {
                raw[a] += (m[a] - previousMatch[a]) * (m[a] - previousMatch[a]);
                noise[a] += (d[a] - previousDiff[a]) * (d[a] - previousDiff[a]);
            }
        }
        havePrevious = both;
        previousMatch[0] = mx;
        previousMatch[1] = my;
        previousDiff[0] = mx - gx;
        previousDiff[1] = my - gy;
    }
    return Margins{noise[0] / raw[0], noise[1] / raw[1]};
}

double Figure(std::map<std::string, std::string>& keys, const std::string& key) {
    double v = std::nan("");
    if (std::sscanf(keys[key].c_str(), "%lf", &v) != 1) ADD_FAILURE() << key << " is '" << keys[key] << "'";
    return v;
}

// The figures of the built-in trace as the engine gives them now: a change of the engine's outputs that moves
// one by more than the trace's margin fails here.
struct Expected {
    const char* key;
    double value;
    char axis;  // whose margin bounds it
};
const Expected kExpected[] = {
    {"steadiness_x", 0.14303601378462372, 'x'},
    {"steadiness_y", 0.05121541777812928, 'y'},
    {"gyro_steadiness_x", 0.142485444581465, 'x'},
    {"gyro_steadiness_y", 0.05196790045093335, 'y'},
};

TEST(ReplayEndToEnd, BuiltInTraceSteadinessWithinTheTracesMargin) {
    const replay::Trace trace = replay::BuiltInTrace();
    const Margins margin = TraceMargins(trace);
    // The margin is small against the figures, else the bounds below would say little.
    ASSERT_GT(margin.x, 0.0);
    ASSERT_GT(margin.y, 0.0);
    ASSERT_LT(margin.x, 0.01);
    ASSERT_LT(margin.y, 0.01);

    TempDir dir;
    const ProgramRun r = RunProgram(dir, "--summary s.txt --no-timing");
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = Keys(ReadWholeFile(dir.PathOf("s.txt")));
    const std::string frames = std::to_string(replay::kBuiltInFrames);
    EXPECT_EQ(keys["frames_replayed"], frames);
    EXPECT_EQ(keys["frames_delivered"], frames);
    EXPECT_EQ(keys["calls_failed"], "0");
    EXPECT_EQ(keys["inside_pads"], frames);
    EXPECT_EQ(keys["warnings"], "0");
    EXPECT_EQ(keys["steadiness_frames"], std::to_string(replay::kBuiltInFrames - 2));
    EXPECT_EQ(keys["gyro_steadiness_frames"], std::to_string(replay::kBuiltInFrames - 2));
    for (const Expected& e : kExpected) {
        const double m = e.axis == 'x' ? margin.x : margin.y;
        EXPECT_NEAR(Figure(keys, e.key), e.value, m) << e.key << " (margin " << m << ")";
    }
    // Both figures measure the same delivered path: they agree within the margin as well.
    EXPECT_NEAR(Figure(keys, "gyro_steadiness_x"), Figure(keys, "steadiness_x"), margin.x);
    EXPECT_NEAR(Figure(keys, "gyro_steadiness_y"), Figure(keys, "steadiness_y"), margin.y);
}

// The per-frame CSV of the built-in trace's first 30 frames, without the timing column, byte for byte.
// Regenerate only for a change of outputs on purpose:
//   RUVOV3_WRITE_GOLDEN=1 build/release/tests/tools/replay/replay_test --gtest_filter='ReplayEndToEnd.*Golden*'
TEST(ReplayEndToEnd, ShortRunCsvEqualsTheGoldenFile) {
    const std::string golden = std::string(RUVOV3_REPLAY_GOLDEN_DIR) + "/builtin_30_frames.csv";
    TempDir dir;
    dir.Write("short.csv", TraceText(30));
    const ProgramRun r = RunProgram(dir, "--no-timing -o frames.csv short.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = ReadWholeFile(dir.PathOf("frames.csv"));
    const char* write = std::getenv("RUVOV3_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << csv;
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string expected = ReadWholeFile(golden);
    ASSERT_FALSE(expected.empty()) << "no golden file " << golden;
    // Line by line, so that a failure names the first call that differs.
    std::istringstream a(csv), b(expected);
    std::string got, want;
    int line = 0;
    while (true) {
        const bool more = static_cast<bool>(std::getline(a, got));
        const bool moreWanted = static_cast<bool>(std::getline(b, want));
        ++line;
        ASSERT_EQ(more, moreWanted) << "line " << line << ": the run and the golden file differ in length";
        if (!more) break;
        ASSERT_EQ(got, want) << "line " << line;
    }
}

}  // namespace
