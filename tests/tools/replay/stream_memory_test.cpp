// The trace is read as a stream: the program's peak memory does not grow with the trace's length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

extern char** environ;

namespace {

using ruvov3test::TempDir;

// A gyro-only form of the built-in trace (no matches, so that the file stays small), written a frame at a time.
std::string WriteLongTrace(TempDir& dir, const std::string& name, int frames) {
    const std::string path = dir.Write(name, "");
    std::ofstream out(path);
    replay::WriteTraceHeader(out);
    replay::BuiltInTraceGenerator generator;
    replay::TraceFrame f;
    for (int n = 0; n < frames; ++n) {
        generator.Next(&f);
        f.hasMatches = false;
        f.matches.clear();
        replay::WriteTraceFrame(out, f);
    }
    return path;
}

struct Peak {
    int status = -1;
    long maxRssKb = -1;
};

// Runs the program on a trace and answers its exit status and peak resident memory.
Peak RunAndMeasure(TempDir& dir, const std::string& trace) {
    const std::string svg = dir.PathOf("paths.svg");
    const std::string log = dir.Write("stderr.txt", "");
    std::vector<std::string> args = {RUVOV3_REPLAY_BIN, "--no-timing", "--svg", svg, trace};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    Peak peak;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return peak;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return peak;
    peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    peak.maxRssKb = usage.ru_maxrss;
    replaytest::AdoptFiles(dir);
    return peak;
}

TEST(ReplayStream, PeakMemoryFlatOverTenTimesTheFrames) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's allocator keeps freed blocks in quarantine: its peak measures that, not the program.
    GTEST_SKIP() << "peak memory is measured in the optimised build";
#endif
    constexpr int kShort = 1000;
    constexpr int kLong = 10000;
    // 9,000 more frames: holding each frame's grid record alone (8.5 kB) would add 76 MB.
    constexpr long kAllowedGrowthKb = 16 * 1024;
    TempDir dir;
    const Peak small = RunAndMeasure(dir, WriteLongTrace(dir, "short.csv", kShort));
    const Peak large = RunAndMeasure(dir, WriteLongTrace(dir, "long.csv", kLong));
    ASSERT_EQ(small.status, 0);
    ASSERT_EQ(large.status, 0);
    ASSERT_GT(small.maxRssKb, 0);
    EXPECT_LT(large.maxRssKb - small.maxRssKb, kAllowedGrowthKb)
        << kShort << " frames: " << small.maxRssKb << " kB, " << kLong << " frames: " << large.maxRssKb << " kB";
}

}  // namespace
