// The outputs of two fixed streams, compared bit for bit with the golden files in tests/core/golden: per call the
// result code, frame index, grid result, warp time, window offset, corner result, the four corners and a hash of
// the whole grid record. Work that changes outputs on purpose regenerates the files with
//     RUVOV3_WRITE_GOLDEN=1 build/release/tests/core/core_golden_frames_test
// and says why in its commit; any other difference is a fault.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/TeleStream.h"
#include "platform/hilog/log.h"
#include "ruvov3.h"
#include "support/RowPrinter.h"
#include "tools/replay/Host.h"
#include "tools/replay/TraceGenerator.h"

namespace {

// Also the number of data lines in telephoto_bench.txt, so a new value fails the size check until
// that file is regenerated.
constexpr int kTeleFrames = 60;

void DropLine(LogType, LogLevel, unsigned int, const char*, const char*, void*) {}

// Each byte is XORed in before the multiply, and the product wraps modulo 2^64, which is well
// defined for unsigned types. Byte order matters, and a size of 0 returns the starting constant
// unchanged.
uint64_t Fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// Comparing bits is stricter than comparing values: 0.0 and -0.0 give different patterns, and a
// NaN can equal itself. For example, 1.0 prints as 3ff0000000000000. The memcpy reads the pattern
// without breaking the aliasing rules.
uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// One call's outputs as one line; doubles by their bits.
std::string Line(int call, ResultCode rc, int32_t index, int32_t gridResult, int64_t warpTime,
                 const kel_warp_info& grid, int32_t cornersResult, const double corners[4][2]) {
    std::ostringstream os;
    os << call << " rc " << static_cast<int>(rc);
    // A call that fails records just its number and code, so the output fields of a failed call
    // never take part in the comparison.
    if (rc == RC_OK) {
        // The longest text is " h " plus 16 digits and the terminator, 20 bytes in all.
        char hex[24];
        os << " idx " << index << " grid " << gridResult << " t " << warpTime << " off " << grid.outOffsetX << ","
           << grid.outOffsetY << " cr " << cornersResult << " c";
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 2; ++j) {
                std::snprintf(hex, sizeof(hex), " %016" PRIx64, Bits(corners[i][j]));
                os << hex;
            }
        }
        std::snprintf(hex, sizeof(hex), " h %016" PRIx64, Fnv1a(&grid, sizeof(grid)));
        os << hex;
    }
    return os.str();
}

// The built-in replay trace through the replay host.
std::vector<std::string> ReplayTraceLines() {
    const replay::Trace trace = replay::BuiltInTrace();
    replay::Host host;
    std::vector<std::string> lines;
    // An empty vector is how a failed setup reaches the test, which asserts that there is at least
    // one line.
    if (host.Create() != RC_OK) return lines;
    if (host.Start(trace, "config/algo_config.xml", "config/param_pq.xml") != RC_OK) return lines;
    for (size_t i = 0; i < trace.frames.size(); ++i) {
        replay::FrameOutcome o;
        host.RunFrame(i, &o);
        // Frames whose call fails add a line too, so line i always belongs to trace frame i.
        lines.push_back(Line(o.call, o.code, o.index, o.gridResult, o.warpTimeNs, o.grid, o.cornersResult, o.corners));
    }
    host.Shutdown();
    return lines;
}

// The benchmark's telephoto stream with 1,200 matches, its warm-up frames included.
std::vector<std::string> TeleBenchLines() {
    ruvov3bench::TeleStream stream(".");
    std::vector<std::string> lines;
    if (!stream.ok) return lines;
    for (int n = 0; n < kTeleFrames; ++n) {
        stream.NextFrame();
        const ResultCode rc = CalculateWarpInfo(stream.handle, &stream.param, sizeof(stream.param), &stream.result,
                                                sizeof(stream.result));
        const CalculateWarpInfoResult& r = stream.result;
        double corners[4][2];
        // Copying by byte offset gives Line aligned locals whatever the field's alignment inside
        // the result record. The size comes from the local, so its type has to match the field's
        // layout.
        std::memcpy(corners, reinterpret_cast<const uint8_t*>(&r) + offsetof(CalculateWarpInfoResult, corners),
                    sizeof(corners));
        kel_warp_info grid;
        std::memcpy(&grid, reinterpret_cast<const uint8_t*>(&r) + offsetof(CalculateWarpInfoResult, warpInfo),
                    sizeof(grid));
        lines.push_back(
            Line(n + 1, rc, r.index, r.gridCalculateResult, r.warpTime, grid, r.warpCornersResult, corners));
    }
    return lines;
}

// The name becomes the test's suffix, so it has to be unique and made of letters, digits or
// underscores.
struct GoldenStream {
    const char* name;
    const char* file;  // under tests/core/golden
    std::vector<std::string> (*run)();
};
RUVOV3_PRINT_ROW_BY_NAME(GoldenStream)

const GoldenStream kStreams[] = {
    {"ReplayTrace", "replay_trace.txt", ReplayTraceLines},
    {"TelephotoBench1200Matches", "telephoto_bench.txt", TeleBenchLines},
};

// Relative to the working directory, as are the config paths of the replay stream, so the test has
// to run from the repository root.
std::string GoldenPath(const GoldenStream& s) { return std::string("tests/core/golden/") + s.file; }

class GoldenFramesTest : public ::testing::TestWithParam<GoldenStream> {
  protected:
    void SetUp() override { OH_LOG_SetSink(&DropLine, nullptr); }
    void TearDown() override { OH_LOG_SetSink(nullptr, nullptr); }
};

TEST_P(GoldenFramesTest, OutputsEqualTheGoldenFileBitForBit) {
    const std::vector<std::string> got = GetParam().run();
    ASSERT_FALSE(got.empty()) << "the stream did not start";
    const std::string path = GoldenPath(GetParam());
    const char* write = std::getenv("RUVOV3_WRITE_GOLDEN");
    // Only the exact value "1" selects writing; an unset variable, "0" or "true" all lead to the
    // comparison.
    if (write != nullptr && std::strcmp(write, "1") == 0) {
        std::ofstream out(path);
        out << "# call, result code; when RC_OK: frame index, grid result, warp time (ns), window offset, corner "
               "result,\n"
               "# the four corners (bits of each double, x then y), FNV-1a hash of the grid record. Regenerate only\n"
               "# for a change of outputs on purpose: RUVOV3_WRITE_GOLDEN=1 "
               "build/release/tests/core/core_golden_frames_test\n";
        for (const std::string& l : got) out << l << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        // A writing run ends here without comparing anything, so its pass says nothing about
        // whether the outputs changed.
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "cannot read " << path;
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) {
        // Skips the header written above. Data lines start with the call number, so none can be
        // mistaken for a comment.
        if (!l.empty() && l[0] != '#') want.push_back(l);
    }
    // Has to come before the loop: it ends the test on a mismatch, which keeps want[i] in range.
    ASSERT_EQ(got.size(), want.size()) << "calls";
    for (size_t i = 0; i < got.size(); ++i) {
        // Stops at the first difference, so one run reports one call; i = 4 is reported as call 5.
        ASSERT_EQ(got[i], want[i]) << "call " << i + 1 << " differs from " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, GoldenFramesTest, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<GoldenStream>& row) { return std::string(row.param.name); });

}  // namespace
