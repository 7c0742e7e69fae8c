// The soak: many start/stop cycles and a long stream on one handle, with a counting host allocator. The bytes the
// engine holds from the host return to their value after creation at every stop and to 0 at destroy, and the
// per-frame CPU time (tenth percentile) of the long stream's last thousand frames stays within 10 % of a fresh
// stream's first thousand, run on a second handle alternately with them so that both see the same load (nothing
// grows per frame). CI runs a short form; scripts/soak sets RUVOV3_SOAK_CYCLES and RUVOV3_SOAK_FRAMES for the
// full one (10,000 cycles, 100,000 frames).
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/hilog/log.h"
#include "support/CountingHostAllocator.h"
#include "tools/replay/Host.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using ruvov3test::CountingHostAllocator;

constexpr int kFramesPerCycle = 5;
constexpr int kTimedBlock = 1000;           // frames compared: the long stream's last, a fresh stream's first
constexpr double kGrowthLimit = 0.10;       // the long stream's block may be at most 10 % slower than the fresh one
constexpr int64_t kFrameStepNs = 16666667;  // the built-in trace's 60 frames per second
constexpr const char kAlgo[] = "config/algo_config.xml";
constexpr const char kPq[] = "config/param_pq.xml";

void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

long EnvOr(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// CPU time of the calling thread: the frame step runs on it, and unlike the wall clock it does not count the time
// other processes of a loaded machine take from it.
double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The tenth percentile of a block of frame times: what a frame costs when nothing else takes the core from it.
// A per-frame growth moves every frame of the later block, this figure with them; a loaded machine's bursts
// slow only some frames and leave it where it was.
double Quick(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 10];
}

// Frame i of an endless stream: the built-in trace repeated, each repetition later in time and index.
replay::TraceFrame EndlessFrame(const replay::Trace& trace, long i) {
    const long n = static_cast<long>(trace.frames.size());
    const int64_t span = trace.frames.back().timeNs - trace.frames.front().timeNs + kFrameStepNs;
    replay::TraceFrame f = trace.frames[static_cast<size_t>(i % n)];
    const int64_t shift = span * (i / n);
    f.index = static_cast<int32_t>(i);
    f.timeNs += shift;
    for (replay::GyroSample& g : f.gyro) g.timeNs += shift;
    for (replay::OisSample& o : f.ois) o.timeNs += shift;
    return f;
}

// One CalculateWarpInfo call for frame i of the endless stream on a started host, timed by the thread's CPU time.
struct TimedFrame {
    ResultCode code = RC_OK;
    bool delivered = false;
    double micros = 0.0;
};

TimedFrame RunTimedFrame(const replay::Host& host, const replay::Trace& trace, long i) {
    const replay::TraceFrame f = EndlessFrame(trace, i);
    replay::HostFrame hostFrame = replay::MakeHostFrame(f);
    CalculateWarpInfoParam param;
    replay::FillWarpParam(f, &hostFrame, host.SensorConfig(), &param);
    CalculateWarpInfoResult result;
    HMatrixBetweenFrameBuffer homography;
    uint8_t tripod[64];
    std::memset(&result, 0, sizeof(result));
    result.hMatrixBuffer = &homography;
    result.hMatrixBufferSize = sizeof(homography);
    result.hMatrixArrayLen = 1;
    result.tripodEisOutInfo = tripod;
    TimedFrame timed;
    const double before = ThreadCpuMicros();
    timed.code = CalculateWarpInfo(host.Handle(), &param, sizeof(param), &result, sizeof(result));
    timed.micros = ThreadCpuMicros() - before;
    timed.delivered = timed.code == RC_OK && result.gridCalculateResult == 0;
    return timed;
}

class SoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OH_LOG_SetSink(&DropLine, nullptr);
        CountingHostAllocator::Reset();
    }
    void TearDown() override { OH_LOG_SetSink(nullptr, nullptr); }
};

TEST_F(SoakTest, CyclesAndALongStreamGiveEveryHostByteBackWithoutSlowingDown) {
    const long cycles = EnvOr("RUVOV3_SOAK_CYCLES", 100);
    const long frames = EnvOr("RUVOV3_SOAK_FRAMES", 2500);
    const long longFrames = frames - cycles * kFramesPerCycle;
    ASSERT_GE(longFrames, 2L * kTimedBlock) << "too few frames left for the long stream";
    const replay::Trace trace = replay::BuiltInTrace();

    replay::Host host;
    ASSERT_EQ(host.Create(CountingHostAllocator::Record()), RC_OK);
    const int64_t afterCreate = CountingHostAllocator::BytesInUse();

    // Short streams: start, a few frames, stop.
    for (long c = 0; c < cycles; ++c) {
        ASSERT_EQ(host.Start(trace, kAlgo, kPq), RC_OK) << "cycle " << c;
        for (int i = 0; i < kFramesPerCycle; ++i) {
            replay::FrameOutcome outcome;
            host.RunFrame(static_cast<size_t>(i), &outcome);
            ASSERT_EQ(outcome.code, RC_OK) << "cycle " << c << ", frame " << i;
        }
        ASSERT_EQ(StopAlgo(host.Handle()), RC_OK);
        ASSERT_EQ(CountingHostAllocator::BytesInUse(), afterCreate) << "after the stop of cycle " << c;
    }

    // One long stream, its first block timed on its own.
    ASSERT_EQ(host.Start(trace, kAlgo, kPq), RC_OK);
    std::vector<double> first(kTimedBlock);
    std::vector<double> last(kTimedBlock);
    std::vector<double> fresh(kTimedBlock);
    long notOk = 0;
    long delivered = 0;
    const long lastStart = longFrames - kTimedBlock;
    for (long i = 0; i < lastStart; ++i) {
        const TimedFrame t = RunTimedFrame(host, trace, i);
        if (i < kTimedBlock) first[static_cast<size_t>(i)] = t.micros;
        notOk += t.code != RC_OK ? 1 : 0;
        delivered += t.delivered ? 1 : 0;
    }

    // Its last block, each frame next to the same frame of the first block on a fresh stream of a second handle:
    // the load of a shared machine changes over seconds and moves thread CPU time too (shared caches, the sibling
    // hyperthread), so the reference is taken under the same load. Which of the two runs first alternates.
    const int64_t beforeFresh = CountingHostAllocator::BytesInUse();
    long freshDelivered = 0;
    {
        replay::Host second;
        ASSERT_EQ(second.Create(CountingHostAllocator::Record()), RC_OK);
        ASSERT_EQ(second.Start(trace, kAlgo, kPq), RC_OK);
        for (long j = 0; j < kTimedBlock; ++j) {
            TimedFrame longOne;
            TimedFrame freshOne;
            if (j % 2 == 0) {
                longOne = RunTimedFrame(host, trace, lastStart + j);
                freshOne = RunTimedFrame(second, trace, j);
            } else {
                freshOne = RunTimedFrame(second, trace, j);
                longOne = RunTimedFrame(host, trace, lastStart + j);
            }
            last[static_cast<size_t>(j)] = longOne.micros;
            fresh[static_cast<size_t>(j)] = freshOne.micros;
            notOk += (longOne.code != RC_OK ? 1 : 0) + (freshOne.code != RC_OK ? 1 : 0);
            delivered += longOne.delivered ? 1 : 0;
            freshDelivered += freshOne.delivered ? 1 : 0;
        }
        second.Shutdown();
    }
    EXPECT_EQ(CountingHostAllocator::BytesInUse(), beforeFresh) << "after the second handle's destroy";
    ASSERT_EQ(StopAlgo(host.Handle()), RC_OK);
    EXPECT_EQ(CountingHostAllocator::BytesInUse(), afterCreate) << "after the long stream's stop";
    host.Shutdown();
    EXPECT_EQ(CountingHostAllocator::BytesInUse(), 0);
    EXPECT_EQ(CountingHostAllocator::BlocksInUse(), 0);
    EXPECT_EQ(notOk, 0);
    EXPECT_GT(delivered, longFrames - 10);
    EXPECT_GT(freshDelivered, kTimedBlock - 10);

    const double firstQuick = Quick(first);
    const double lastQuick = Quick(last);
    const double freshQuick = Quick(fresh);
    std::cout << "soak: " << cycles << " cycles of " << kFramesPerCycle << " frames, then " << longFrames
              << " frames on one stream; host bytes peak " << CountingHostAllocator::PeakBytes()
              << ", in use after destroy " << CountingHostAllocator::BytesInUse()
              << "; per-frame tenth percentile first " << kTimedBlock << " " << firstQuick << " us alone, last "
              << kTimedBlock << " " << lastQuick << " us against a fresh stream's first " << kTimedBlock
              << " alongside them " << freshQuick << " us (" << (lastQuick / freshQuick - 1.0) * 100.0 << " %)\n";
    EXPECT_LE(lastQuick, freshQuick * (1.0 + kGrowthLimit)) << "the long stream's frames slow down";
}

}  // namespace
