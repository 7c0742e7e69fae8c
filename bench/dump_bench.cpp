// Cost of a dump writer while its switch is off: the per-frame price every stage pays for its writers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"

namespace {

// A writer called with every switch byte 0 returns at its first test.
void BM_GyroWriterSwitchOff(benchmark::State& state) {
    for (auto& b : g_dump) b = 0;
    auto* stb = static_cast<_stb_header_t*>(std::calloc(1, sizeof(_stb_header_t)));
    float x = 0.5f;
    long long t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stb);
        SaveGyroData(stb, t++, x, x, x);
        benchmark::ClobberMemory();
    }
    std::free(stb);
}
BENCHMARK(BM_GyroWriterSwitchOff);

// The writers of one frame on the stb layer's path (header, frame, crop, tripod, OIS extend), all off.
void BM_FrameWritersSwitchOff(benchmark::State& state) {
    for (auto& b : g_dump) b = 0;
    auto* stb = static_cast<_stb_header_t*>(std::calloc(1, sizeof(_stb_header_t)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stb);
        save_header_data(stb);
        save_eis_frame_data(stb, 1);
        SaveEisCrop(stb);
        save_tripod(stb);
        SaveOisDataExtend(stb, true, 1, 1, 0.0, 0.0, 0.0);
        benchmark::ClobberMemory();
    }
    std::free(stb);
}
BENCHMARK(BM_FrameWritersSwitchOff);

}  // namespace
