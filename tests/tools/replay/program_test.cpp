// The replay program run as a user runs it: exit statuses, messages, the written trace and the summary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/TempFiles.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using ruvov3test::ReadWholeFile;
using ruvov3test::TempDir;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with args (already quoted for the shell) in dir.
ProgramRun RunProgram(TempDir& dir, const std::string& args) {
    const std::string outPath = dir.Write("stdout.txt", "");
    const std::string errPath = dir.Write("stderr.txt", "");
    const std::string cmd = std::string(RUVOV3_REPLAY_BIN) + " " + args + " >" + outPath + " 2>" + errPath;
    const int raw = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadWholeFile(outPath);
    r.err = ReadWholeFile(errPath);
    return r;
}

std::string TraceText(int frames) {
    std::ostringstream out;
    replay::WriteTrace(out, replay::BuiltInTrace(frames));
    return out.str();
}

TEST(ReplayProgram, MalformedTraceNamesFileAndLine) {
    TempDir dir;
    std::string text = TraceText(2);
    text.insert(text.find("\ngyro,") + 1, "gyro,1,abc,0,0\n");
    const int badLine = 5;  // three comment lines, the first frame line, then the bad sample
    const std::string path = dir.Write("bad.csv", text);
    const ProgramRun r = RunProgram(dir, path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(path + ":" + std::to_string(badLine) + ": gyro: x 'abc' is not a number"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ReplayProgram, MissingTraceFileIsAUsageError) {
    TempDir dir;
    const ProgramRun r = RunProgram(dir, dir.PathOf("none.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.csv: cannot open the file"), std::string::npos) << r.err;
}

TEST(ReplayProgram, FailedStartStopsTheRun) {
    TempDir dir;
    const std::string trace = dir.Write("short.csv", TraceText(3));
    const std::string config = dir.Write("broken.xml", "<not a configuration");
    const ProgramRun r = RunProgram(dir, "--svg " + dir.PathOf("paths.svg") + " --algo-config " + config + " " + trace);
    dir.Write("frames.csv", "");  // let the directory remove it
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("replay: StartAlgo failed: RC_"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ReplayProgram, WritesTheBuiltInTrace) {
    TempDir dir;
    const std::string path = dir.PathOf("builtin.csv");
    const ProgramRun r = RunProgram(dir, "--write-trace " + path);
    dir.Write("builtin.csv", ReadWholeFile(path));  // let the directory remove it
    ASSERT_EQ(r.status, 0) << r.err;
    replay::Trace back;
    replay::ParseError error;
    ASSERT_TRUE(replay::ReadTraceFile(path, &back, &error)) << error.Text();
    EXPECT_TRUE(back == replay::BuiltInTrace());
}

// A line of the summary that starts with head, without the head; empty when missing.
std::string SummaryValue(const std::string& err, const std::string& head) {
    const size_t at = err.find("\n" + head);
    if (at == std::string::npos) return "";
    const size_t start = at + 1 + head.size();
    return err.substr(start, err.find('\n', start) - start);
}

TEST(ReplayProgram, ShortTraceSummary) {
    constexpr int kFrames = 60;
    TempDir dir;
    const std::string trace = dir.Write("short.csv", TraceText(kFrames));
    const std::string csv = dir.Write("frames.csv", "");
    const std::string svg = dir.Write("paths.svg", "");
    const ProgramRun r = RunProgram(dir, "-o " + csv + " --svg " + svg + " " + trace);
    ASSERT_NE(r.status, 4) << "the sample configuration files must start a stream: " << r.err;

    // What holds whatever the engine answers: every frame is replayed and reported, the status follows the codes.
    const std::string codes = SummaryValue(r.err, "result codes other than RC_OK: ");
    ASSERT_FALSE(codes.empty()) << r.err;
    EXPECT_EQ(r.status, codes == "none" ? 0 : 3) << r.err;
    int replayed = 0, delivered = -1;
    const std::string frames = SummaryValue(r.err, "frames: ");
    ASSERT_EQ(std::sscanf(frames.c_str(), "%d replayed, %d delivered", &replayed, &delivered), 2) << frames;
    EXPECT_EQ(replayed, kFrames);
    const std::string timing = SummaryValue(r.err, "CalculateWarpInfo per frame: ");
    double median = 0.0, p99 = 0.0;
    ASSERT_EQ(std::sscanf(timing.c_str(), "median %lf us, 99th percentile %lf us", &median, &p99), 2) << timing;
    EXPECT_GT(median, 0.0);
    EXPECT_GE(p99, median);
    const std::string rows = ReadWholeFile(csv);
    EXPECT_EQ(static_cast<int>(std::count(rows.begin(), rows.end(), '\n')), kFrames + 1);
    EXPECT_NE(ReadWholeFile(svg).find("<polyline"), std::string::npos);
    if (delivered < kFrames) {
        GTEST_SKIP() << "the engine delivers " << delivered << " of " << kFrames << " grids (" << codes
                     << "); the steadiness and pad figures need every grid";
    }

    EXPECT_EQ(SummaryValue(r.err, "window inside the pads: "), "yes, on all 60 delivered frames");
    const std::string steadiness = SummaryValue(r.err, "steadiness (jitter energy, delivered / raw): ");
    double x = 0.0, y = 0.0, both = 0.0;
    int terms = 0;
    ASSERT_EQ(std::sscanf(steadiness.c_str(), "x %lf, y %lf, both %lf over %d frames", &x, &y, &both, &terms), 4)
        << steadiness;
    EXPECT_EQ(terms, kFrames - 2);
    EXPECT_LT(both, 1.0);  // the delivered path is steadier than the raw one
}

}  // namespace
