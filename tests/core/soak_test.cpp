// The soak: many start/stop cycles and a long stream on one handle, with a counting host allocator. The bytes the
// engine holds from the host return to their value after creation at every stop and to 0 at destroy, and the
// per-frame CPU time (tenth percentile) of the long stream's last thousand frames stays within 10 % of its first
// thousand (nothing grows per frame). CI runs a short form; scripts/soak sets RUVOV3_SOAK_CYCLES and RUVOV3_SOAK_FRAMES for the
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
constexpr int kTimedBlock = 1000;           // frames compared at either end of the long stream
constexpr double kGrowthLimit = 0.10;       // the last block may be at most 10 % slower than the first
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

    std::vector<double> micros(static_cast<size_t>(longFrames));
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

    // One long stream, each call timed.
    ASSERT_EQ(host.Start(trace, kAlgo, kPq), RC_OK);
    CalculateWarpInfoResult result;
    HMatrixBetweenFrameBuffer homography;
    uint8_t tripod[64];
    long notOk = 0;
    long delivered = 0;
    for (long i = 0; i < longFrames; ++i) {
        const replay::TraceFrame f = EndlessFrame(trace, i);
        replay::HostFrame hostFrame = replay::MakeHostFrame(f);
        CalculateWarpInfoParam param;
        replay::FillWarpParam(f, &hostFrame, host.SensorConfig(), &param);
        std::memset(&result, 0, sizeof(result));
        result.hMatrixBuffer = &homography;
        result.hMatrixBufferSize = sizeof(homography);
        result.hMatrixArrayLen = 1;
        result.tripodEisOutInfo = tripod;
        const double before = ThreadCpuMicros();
        const ResultCode rc = CalculateWarpInfo(host.Handle(), &param, sizeof(param), &result, sizeof(result));
        micros[static_cast<size_t>(i)] = ThreadCpuMicros() - before;
        notOk += rc != RC_OK ? 1 : 0;
        delivered += rc == RC_OK && result.gridCalculateResult == 0 ? 1 : 0;
    }
    ASSERT_EQ(StopAlgo(host.Handle()), RC_OK);
    EXPECT_EQ(CountingHostAllocator::BytesInUse(), afterCreate) << "after the long stream's stop";
    host.Shutdown();
    EXPECT_EQ(CountingHostAllocator::BytesInUse(), 0);
    EXPECT_EQ(CountingHostAllocator::BlocksInUse(), 0);
    EXPECT_EQ(notOk, 0);
    EXPECT_GT(delivered, longFrames - 10);

    const double first = Quick(std::vector<double>(micros.begin(), micros.begin() + kTimedBlock));
    const double last = Quick(std::vector<double>(micros.end() - kTimedBlock, micros.end()));
    std::cout << "soak: " << cycles << " cycles of " << kFramesPerCycle << " frames, then " << longFrames
              << " frames on one stream; host bytes peak " << CountingHostAllocator::PeakBytes()
              << ", in use after destroy " << CountingHostAllocator::BytesInUse() << "; per-frame tenth percentile first "
              << kTimedBlock << " " << first << " us, last " << kTimedBlock << " " << last << " us ("
              << (last / first - 1.0) * 100.0 << " %)\n";
    EXPECT_LE(last, first * (1.0 + kGrowthLimit)) << "the long stream's frames slow down";
}

}  // namespace
