// Per-frame cost of CalculateWarpInfo on a telephoto stream (4000 x 3000, 1,200 matches, dumps off), and the cost
// of each stage of the per-frame entry measured with the entry's own stage clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/TeleStream.h"
#include "core/FrameRoad.h"
#include "core/STBFrameSetters.h"
#include "core/STBHeader.h"
#include "core/STBProcess.h"
#include "core/VURAVAHandle.h"
#include "core/VURAVAInterface.h"
#include "core/WarpInfoAdapter.h"
#include "platform/hilog/log.h"
#include "ruvov3.h"

namespace {

using ruvov3bench::kTeleIndex;
using ruvov3bench::TeleStream;

// The per-frame steps of other stages log error lines; the figure is the engine's, not the system log's.
void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

void BM_CalculateWarpInfoTelephoto(benchmark::State& state) {
    OH_LOG_SetSink(&DropLine, nullptr);
    TeleStream stream(RUVOV3_SOURCE_DIR);
    if (!stream.ok) {
        state.SkipWithError("the stream did not start");
        return;
    }
    for (int warm = 0; warm < 30; ++warm) {
        stream.NextFrame();
        CalculateWarpInfo(stream.handle, &stream.param, sizeof(stream.param), &stream.result, sizeof(stream.result));
    }
    // Each frame's own wall time as well, for the median and the 99th percentile of the frames.
    std::vector<double> frameUs;
    frameUs.reserve(1 << 20);
    for (auto _ : state) {
        stream.NextFrame();
        const auto t0 = std::chrono::steady_clock::now();
        const ResultCode rc = CalculateWarpInfo(stream.handle, &stream.param, sizeof(stream.param), &stream.result,
                                                sizeof(stream.result));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(stream.result.warpInfo.grid[0]);
        if (frameUs.size() < frameUs.capacity()) {
            frameUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (!frameUs.empty()) {
        std::sort(frameUs.begin(), frameUs.end());
        const auto at = [&frameUs](double q) { return frameUs[static_cast<size_t>(q * (frameUs.size() - 1))]; };
        state.counters["frame_p50_us"] = at(0.5);
        state.counters["frame_p99_us"] = at(0.99);
    }
    OH_LOG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_CalculateWarpInfoTelephoto)->Unit(benchmark::kMicrosecond);

// The entry's stage times, as its own stage clock measures them (a wall clock with a 1 us step, unbiased once
// averaged over many frames), read back before the entry's report clears them; counters are mean us per frame.
void BM_CalculateWarpInfoStages(benchmark::State& state) {
    OH_LOG_SetSink(&DropLine, nullptr);
    TeleStream stream(RUVOV3_SOURCE_DIR);
    if (!stream.ok) {
        state.SkipWithError("the stream did not start");
        return;
    }
    VURAVAHandle* h = stream.handle;
    std::map<std::string, double> sums;
    for (auto _ : state) {
        stream.NextFrame();
        StbClock entry;
        RunFrameRoad(h, &stream.param, &stream.result, entry);
        benchmark::DoNotOptimize(stream.result.warpInfo.grid[0]);
        for (auto& stage : h->stageTimes) {
            sums[stage.first] += stage.second;
            stage.second = 0.0f;
        }
    }
    const double n = static_cast<double>(state.iterations());
    for (const auto& s : sums) {
        state.counters[s.first] = 1000.0 * s.second / n;  // us
    }
    OH_LOG_SetSink(nullptr, nullptr);
}
BENCHMARK(BM_CalculateWarpInfoStages)->Unit(benchmark::kMicrosecond);

}  // namespace
