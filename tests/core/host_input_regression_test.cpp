// Host inputs the fuzz harnesses found faults with, replayed through the C entries on a stream of the built-in
// trace: each must be answered without undefined behaviour (the sanitizer build traps on it) and with finite grids.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/hilog/log.h"
#include "tools/replay/Host.h"
#include "tools/replay/TraceGenerator.h"

namespace {

constexpr int kFrames = 90;

struct HostInputCase {
    const char* name;
    void (*edit)(replay::Trace* trace);
};

void PrintTo(const HostInputCase& c, std::ostream* os) { *os << c.name; }

void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

// One frame 9e18 ns into the clock, then the trace's own times again: each later frame is placed at the last time
// plus an interval grown huge by the jump, which ran past the end of the 64-bit clock.
void FrameNearTheClocksEnd(replay::Trace* t) { t->frames[20].timeNs = 9000000000000000000LL; }

// As above from the other end: a frame at the clock's most negative time before the trace's own.
void FrameAtTheClocksStart(replay::Trace* t) { t->frames[20].timeNs = INT64_MIN; }

// One main-camera frame at a zoom rate no lens has: its window move and crop sizes must not overflow.
void MainFrameAtZoom1e30(replay::Trace* t) {
    t->frames[20].cameraIndex = 2;
    t->frames[20].zoom = 1e30f;
}
void MainFrameAtZoomFltMax(replay::Trace* t) {
    t->frames[20].cameraIndex = 2;
    t->frames[20].zoom = FLT_MAX;
}
void FrameAtZoom1e30(replay::Trace* t) { t->frames[20].zoom = 1e30f; }

// Match-image heights near the ends of the int range.
void MatchImageHeightNearIntMin(replay::Trace* t) {
    for (size_t i = 20; i < 25; ++i) t->frames[i].matchImage.height = INT32_MIN + static_cast<int32_t>(i - 20);
}
void MatchImageWidthNearIntMax(replay::Trace* t) {
    for (size_t i = 20; i < 25; ++i) t->frames[i].matchImage.width = INT32_MAX - static_cast<int32_t>(i - 20);
}

const HostInputCase kCases[] = {
    {"FrameNearTheClocksEnd", FrameNearTheClocksEnd},
    {"FrameAtTheClocksStart", FrameAtTheClocksStart},
    {"MainFrameAtZoom1e30", MainFrameAtZoom1e30},
    {"MainFrameAtZoomFltMax", MainFrameAtZoomFltMax},
    {"FrameAtZoom1e30", FrameAtZoom1e30},
    {"MatchImageHeightNearIntMin", MatchImageHeightNearIntMin},
    {"MatchImageWidthNearIntMax", MatchImageWidthNearIntMax},
};

class HostInputRegressionTest : public ::testing::TestWithParam<HostInputCase> {
  protected:
    void SetUp() override { OH_LOG_SetSink(&DropLine, nullptr); }
    void TearDown() override { OH_LOG_SetSink(nullptr, nullptr); }
};

TEST_P(HostInputRegressionTest, AnsweredWithoutUndefinedBehaviourAndWithFiniteGrids) {
    replay::Trace trace = replay::BuiltInTrace(kFrames);
    GetParam().edit(&trace);
    replay::Host host;
    ASSERT_EQ(host.Create(), RC_OK);
    ASSERT_EQ(host.Start(trace, "config/algo_config.xml", "config/param_pq.xml"), RC_OK);
    int delivered = 0;
    for (size_t i = 0; i < trace.frames.size(); ++i) {
        replay::FrameOutcome o;
        host.RunFrame(i, &o);
        if (!o.Delivered()) continue;
        ++delivered;
        for (const kel_grid_point& p : o.grid.grid) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "frame " << i;
        }
    }
    host.Shutdown();
    EXPECT_GT(delivered, kFrames / 2);
}

INSTANTIATE_TEST_SUITE_P(FuzzFound, HostInputRegressionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostInputCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
