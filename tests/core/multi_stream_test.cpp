// Eight instances on eight host threads at once, each repeatedly created, started, fed a few hundred frames,
// stopped and destroyed: every stream's grids must be bit-identical to those of the same trace run alone. Under
// ThreadSanitizer (scripts/test tsan) this is the check that no process-wide state is shared unsafely.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/hilog/log.h"
#include "tools/replay/Host.h"
#include "tools/replay/TraceGenerator.h"

namespace {

constexpr int kStreams = 8;
constexpr int kFrames = 240;
constexpr int kRounds = 2;
constexpr int kSliceStep = 12;  // stream k replays the built-in trace from frame k * kSliceStep on

void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

// Stream k's trace: a different stretch of the same motion for each stream, so that crossed state shows.
replay::Trace SliceFor(const replay::Trace& whole, int k) {
    replay::Trace t;
    t.frames.assign(whole.frames.begin() + k * kSliceStep, whole.frames.begin() + k * kSliceStep + kFrames);
    return t;
}

std::vector<replay::FrameOutcome> RunStream(const replay::Trace& trace) {
    std::vector<replay::FrameOutcome> out(trace.frames.size());
    replay::Host host;
    if (host.Create() != RC_OK) return {};
    if (host.Start(trace, "config/algo_config.xml", "config/param_pq.xml") != RC_OK) return {};
    for (size_t i = 0; i < trace.frames.size(); ++i) host.RunFrame(i, &out[i]);
    host.Shutdown();
    return out;
}

// First frame whose answer differs from the lone run's, bit for bit; -1 when none does.
int FirstDifference(const std::vector<replay::FrameOutcome>& got, const std::vector<replay::FrameOutcome>& want) {
    if (got.size() != want.size()) return 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const replay::FrameOutcome& a = got[i];
        const replay::FrameOutcome& b = want[i];
        const bool same = a.code == b.code && a.index == b.index && a.warpTimeNs == b.warpTimeNs &&
                          a.gridResult == b.gridResult && a.cornersResult == b.cornersResult &&
                          std::memcmp(a.corners, b.corners, sizeof(a.corners)) == 0 &&
                          std::memcmp(&a.grid, &b.grid, sizeof(a.grid)) == 0;
        if (!same) return static_cast<int>(i);
    }
    return -1;
}

class MultiStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { OH_LOG_SetSink(&DropLine, nullptr); }
    void TearDown() override { OH_LOG_SetSink(nullptr, nullptr); }
};

TEST_F(MultiStreamTest, EightStreamsOnEightThreadsDeliverTheGridsOfEachAlone) {
    const replay::Trace whole = replay::BuiltInTrace(kFrames + (kStreams - 1) * kSliceStep);
    std::vector<replay::Trace> traces;
    std::vector<std::vector<replay::FrameOutcome>> alone;
    for (int k = 0; k < kStreams; ++k) {
        traces.push_back(SliceFor(whole, k));
        alone.push_back(RunStream(traces.back()));
        ASSERT_EQ(alone.back().size(), static_cast<size_t>(kFrames)) << "stream " << k << " did not start alone";
        int delivered = 0;
        for (const replay::FrameOutcome& o : alone.back()) delivered += o.Delivered() ? 1 : 0;
        ASSERT_GT(delivered, kFrames / 2) << "stream " << k << " delivers too few grids to compare";
    }
    // The slices differ, so a stream fed another's state would show it.
    ASSERT_NE(FirstDifference(alone[0], alone[1]), -1);

    std::vector<std::vector<int>> firstDiff(kStreams, std::vector<int>(kRounds, -2));
    std::vector<std::thread> threads;
    for (int k = 0; k < kStreams; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < kRounds; ++round) {
                firstDiff[k][round] = FirstDifference(RunStream(traces[k]), alone[k]);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < kStreams; ++k) {
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(firstDiff[k][round], -1) << "stream " << k << ", round " << round << ": first differing frame";
        }
    }
}

}  // namespace
