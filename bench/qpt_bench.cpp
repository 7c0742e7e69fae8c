// Time of one bounded translation solve (setup to cleanup) on the engine's 7-frame program with continuity rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/qpt.h"
#include "logging/EisLog.h"
#include "platform/hilog/log.h"

namespace {

// Times one small quadratic program that has a known shape and a feasible answer. BuildProgram
// fills the matrices once, and IterationsOf solves it a single time with logging on to learn the
// iteration count and confirm that a solution comes back. The timed loop then solves the same
// program with that logging switched off, so the count is reported without its cost entering the
// time.
constexpr int kFrames = 7;

// The 1 x 1 arrays are only initial values; BuildProgram replaces each of them.
struct Program {
    zuvi::NdimArray<double> P = zuvi::zeros(1, 1);
    zuvi::NdimArray<double> q = zuvi::zeros(1, 1);
    zuvi::NdimArray<double> A = zuvi::zeros(1, 1);
    zuvi::NdimArray<double> u = zuvi::zeros(1, 1);
    zuvi::NdimArray<double> Aeq = zuvi::zeros(1, 1);
    zuvi::NdimArray<double> beq = zuvi::zeros(1, 1);
};

// Weights 1, 10, 50, 200, pads of 2 pixels, the two frames before the output frame held by continuity rows.
Program BuildProgram() {
    const double raw[kFrames] = {0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0};
    const float qr = 1.0f;
    Program p;
    // Expanding qr * (x - raw)^2 gives the linear term -2 * qr * raw stored in q. Doubling P
    // matches the solver's form, which has one half before the quadratic term.
    p.P = qpt::BuildDisrectizedMatrixLub(kFrames, qr, 10.0f, 50.0f, 200.0f).multi(2.0);
    p.q = zuvi::zeros(1, kFrames);
    p.A = zuvi::zeros(2 * kFrames, kFrames);
    p.u = zuvi::zeros(1, 2 * kFrames);
    for (int j = 0; j < kFrames; ++j) {
        p.q.call(0, j) = raw[j] * static_cast<double>(-2.0f * qr);
        // Two rows bound each frame from both sides in the form A x <= u. For j = 3, raw is 4, so
        // row 6 says x <= 6 and row 7 says -x <= -2.
        p.A.call(2 * j, j) = 1.0;
        p.A.call(2 * j + 1, j) = -1.0;
        p.u.call(0, 2 * j) = raw[j] + 2.0;
        p.u.call(0, 2 * j + 1) = -(raw[j] - 2.0);
    }
    p.Aeq = zuvi::zeros(2, kFrames);
    p.beq = zuvi::zeros(1, 2);
    // Frames 4 and 5 are pinned to 4.75 and 5.5. Both values lie within their bounds, 2.5 to 6.5
    // and 4.75 to 8.75, so the program stays feasible.
    p.Aeq.call(0, 4) = 1.0;
    p.Aeq.call(1, 5) = 1.0;
    p.beq.call(0, 0) = 4.75;
    p.beq.call(0, 1) = 5.5;
    return p;
}

// Reads the iteration count from the solve's debug line.
void IterationSink(LogType, LogLevel, unsigned int, const char*, const char* text, void* user) {
    const char* key = "number of iterations taken: ";
    const char* at = text != nullptr ? std::strstr(text, key) : nullptr;
    if (at != nullptr) {
        std::sscanf(at + std::strlen(key), "%lld", static_cast<long long*>(user));
    }
}

long long IterationsOf(Program& p) {
    // Stays -1 when no log line carries the count, which the caller treats as a failed solve.
    long long iterations = -1;
    OH_LOG_SetSink(&IterationSink, &iterations);
    g_switch[SWITCH_GENERAL] = 1;
    zuvi::NdimArray<double> x = qpt::OsqpRunLub(p.P, p.q, p.A, p.u, &p.Aeq, &p.beq, 1);
    g_switch[SWITCH_GENERAL] = 0;
    // The sink holds the address of a local variable, so it must be removed before this function
    // returns.
    OH_LOG_SetSink(nullptr, nullptr);
    return x.mSize == kFrames ? iterations : -1;
}

void BM_OsqpRunLubSevenFrames(benchmark::State& state) {
    Program p = BuildProgram();
    long long iterations = IterationsOf(p);
    if (iterations < 0) {
        state.SkipWithError("the program did not solve");
        return;
    }
    for (auto _ : state) {
        zuvi::NdimArray<double> x = qpt::OsqpRunLub(p.P, p.q, p.A, p.u, &p.Aeq, &p.beq, 1);
        benchmark::DoNotOptimize(x.mData);
    }
    state.counters["admm_iterations"] = static_cast<double>(iterations);
    state.counters["solves_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OsqpRunLubSevenFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
