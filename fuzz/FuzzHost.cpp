// What the fuzz harnesses share.
#include "fuzz/FuzzHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/hilog/log.h"
#include "tools/replay/Host.h"
#include "tools/replay/TraceGenerator.h"

namespace fuzzhost {
namespace {

// The frame-record harness starts at one of frames 0 .. 16 of these 24 and runs up to 8 from
// there; with fewer than 8 frames its start modulus would be zero or wrap.
constexpr int kTraceHeadFrames = 24;
constexpr int kConfigRunFrames = 3;

void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp rewrites the X's in place and returns this same array, so it must be writable,
        // and path copies it before it goes out of scope.
        char pattern[] = "/tmp/ruvov3_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        path = made;
    }
    ~TempDir() {
        std::error_code ec;
        // With ec, a failed removal is reported there instead of thrown out of a destructor.
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

void QuietLog() {
    static const bool done = [] {
        OH_LOG_SetSink(&DropLine, nullptr);
        return true;
    }();
    (void)done;
}

std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    // Made on the first call and shared by later ones, so a repeated name overwrites the previous
    // input's file.
    static TempDir dir;
    const std::string path = dir.path + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    // An empty input skips the write and leaves a zero-length file.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

std::string SampleAlgoConfig() { return std::string(RUVOV3_FUZZ_CONFIG_DIR) + "/algo_config.xml"; }
std::string SamplePqConfig() { return std::string(RUVOV3_FUZZ_CONFIG_DIR) + "/param_pq.xml"; }

const replay::Trace& TraceHead() {
    static const replay::Trace trace = replay::BuiltInTrace(kTraceHeadFrames);
    return trace;
}

// Checks all 1050 grid points, not just those the frame's grid uses, so unused entries must be
// finite too.
void CheckDelivered(const kel_warp_info& grid, int32_t cornersResult, const double (&corners)[4][2]) {
    for (const kel_grid_point& p : grid.grid) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            std::fprintf(stderr, "non-finite grid displacement in an answered frame\n");
            std::abort();
        }
    }
    // A non-zero result means no corners were delivered, so their values are not judged.
    if (cornersResult != 0) return;
    for (const auto& c : corners) {
        if (!std::isfinite(c[0]) || !std::isfinite(c[1])) {
            std::fprintf(stderr, "non-finite corner in an answered frame\n");
            std::abort();
        }
    }
}

void CheckResult(ResultCode code, const CalculateWarpInfoResult& result) {
    // After a failure the record may still hold the fuzzer's own bytes, which say nothing about
    // the engine.
    if (code != RC_OK) return;
    // Through the record's bytes: the packed record leaves its members unaligned.
    kel_warp_info grid;
    double corners[4][2];
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    std::memcpy(&grid, bytes + offsetof(CalculateWarpInfoResult, warpInfo), sizeof(grid));
    std::memcpy(corners, bytes + offsetof(CalculateWarpInfoResult, corners), sizeof(corners));
    int32_t cornersResult = 0;
    std::memcpy(&cornersResult, bytes + offsetof(CalculateWarpInfoResult, warpCornersResult), sizeof(cornersResult));
    CheckDelivered(grid, cornersResult, corners);
}

void StartAndRun(const std::string& algoPath, const std::string& pqPath) {
    QuietLog();
    // A few frames put the parsed values to use; more would only slow each run.
    static const replay::Trace trace = replay::BuiltInTrace(kConfigRunFrames);
    // A fresh host per call keeps stream state from passing between inputs.
    replay::Host host;
    if (host.Create() != RC_OK) std::abort();
    // Fuzzed files may well be refused, so a failed start just skips the frames, while a failed
    // Create aborts.
    if (host.Start(trace, algoPath, pqPath) == RC_OK) {
        std::vector<replay::FrameOutcome> outcomes(trace.frames.size());
        for (size_t i = 0; i < trace.frames.size(); ++i) {
            host.RunFrame(i, &outcomes[i]);
            if (outcomes[i].code == RC_OK) {
                CheckDelivered(outcomes[i].grid, outcomes[i].cornersResult, outcomes[i].corners);
            }
        }
    }
    host.Shutdown();
}

}  // namespace fuzzhost
