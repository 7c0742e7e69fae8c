// The replay program run as a user runs it: exit statuses and messages, where each output goes, the summary file,
// the grid file and picture, the warnings and the gyro-based figure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/RowPrinter.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using replaytest::Count;
using replaytest::Keys;
using replaytest::ProgramRun;
using replaytest::RunProgram;
using replaytest::TraceText;
using ruvov3test::ReadWholeFile;
using ruvov3test::TempDir;

// Short to keep the runs quick, yet the checks below need it above 5, the frame whose grid is
// pictured, and above 2, since a steadiness term spans three consecutive frames. Twelve frames
// give 13 CSV lines with the header and 10 steadiness terms.
constexpr int kShort = 12;  // frames of the short traces below

TEST(ReplayProgram, MalformedTraceNamesFileAndLine) {
    TempDir dir;
    std::string text = TraceText(2);
    // The + 1 steps over the newline, so the bad sample becomes a line of its own right before the
    // first gyro line. This needs a trace with a gyro line: without one, npos + 1 wraps to 0, the
    // sample would land at the top of the text and badLine would no longer fit.
    text.insert(text.find("\ngyro,") + 1, "gyro,1,abc,0,0\n");
    const int badLine = 5;  // three comment lines, the first frame line, then the bad sample
    dir.Write("bad.csv", text);
    const ProgramRun r = RunProgram(dir, "bad.csv");
    EXPECT_EQ(r.status, 2);
    // The message begins with the trace name as given on the command line, then the line number
    // counted from 1 with comment lines included.
    EXPECT_NE(r.err.find("bad.csv:" + std::to_string(badLine) + ": gyro: x 'abc' is not a number"), std::string::npos)
        << r.err;
    // Checked whole before the stream starts: no frame was run.
    EXPECT_EQ(r.err.find("replay: trace"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// A command line that stops the program before it runs a frame.
struct RefusalCase {
    // Also becomes the test's name suffix through the lambda at the end of the table, so it must
    // be unique there and made of letters and digits.
    std::string name;
    std::string args;     // run in a directory holding short.csv and broken.xml
    int status;
    // Searched for as a substring, so a row may stop where the text starts to vary, as "StartAlgo
    // failed: RC_" does before the rest of the code's name.
    std::string message;  // on standard error
};
RUVOV3_PRINT_ROW_BY_NAME(RefusalCase)

class ReplayRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Runs once for each row of the table below. The whole of standard error is printed when a check
// fails, because a wrong status alone would not show which refusal came instead.
TEST_P(ReplayRefusalTest, ExitStatusAndMessage) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    // A well-formed trace, so that a row naming it is refused for its options or its other files
    // and not for the trace.
    dir.Write("short.csv", TraceText(3));
    // Present and readable but cut off inside its first tag: it gets past the check for a missing
    // file, which ends with status 1, and is refused only by StartAlgo, which ends with status 4.
    dir.Write("broken.xml", "<not a configuration");
    const ProgramRun r = RunProgram(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Each usage row also names short.csv, so a missing trace cannot be what ends the program. The
// directory nowhere is not created, so opening an output file in it fails with the system's "No
// such file or directory", which the message has to pass on.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ReplayRefusalTest,
    ::testing::Values(
        // Usage errors: 5.
        RefusalCase{"UnknownOption", "--bogus short.csv", 5, "replay: unknown option --bogus"},
        RefusalCase{"OptionWithoutValue", "short.csv --summary", 5, "replay: --summary needs a value"},
        RefusalCase{"EmptyValue", "-o '' short.csv", 5, "replay: -o needs a value"},
        RefusalCase{"GridFrameNotANumber", "--grid-svg 4x short.csv", 5, "--grid-svg needs a frame index, not '4x'"},
        RefusalCase{"TwoTraces", "short.csv short.csv", 5, "replay: more than one trace given"},
        // Input and output errors: 1, the file and the reason named.
        RefusalCase{"MissingTrace", "none.csv", 1, "none.csv: cannot open the file: No such file or directory"},
        RefusalCase{"DirectoryAsTrace", ".", 1, ".: is a directory, not a trace file"},
        RefusalCase{"MissingAlgoConfig", "--algo-config missing.xml short.csv", 1,
                    "replay: cannot read the algorithm configuration file missing.xml: No such file or directory"},
        RefusalCase{"MissingPqConfig", "--pq-config missing.xml short.csv", 1,
                    "replay: cannot read the PQ parameter file missing.xml: No such file or directory"},
        RefusalCase{"CsvNotWritable", "-o nowhere/frames.csv short.csv", 1,
                    "replay: cannot write the per-frame CSV nowhere/frames.csv: No such file or directory"},
        RefusalCase{"SummaryNotWritable", "--summary nowhere/s.txt short.csv", 1,
                    "replay: cannot write the summary file nowhere/s.txt: No such file or directory"},
        // The engine refuses the configuration: 4.
        RefusalCase{"StartFails", "--algo-config broken.xml short.csv", 4, "replay: StartAlgo failed: RC_"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// Same command line as the MissingAlgoConfig row, which checks the status and the message. Here
// the absence of CreateAlgo and StartAlgo from standard error shows that the file is checked
// before the engine is set up.
TEST(ReplayProgram, MissingConfigurationNamedBeforeTheStart) {
    TempDir dir;
    dir.Write("short.csv", TraceText(3));
    const ProgramRun r = RunProgram(dir, "--algo-config missing.xml short.csv");
    EXPECT_EQ(r.err.find("StartAlgo"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("CreateAlgo"), std::string::npos) << r.err;  // nor the engine's lines
}

// A round trip: the trace written by the program is read back with the parser and compared as a
// whole with the one built in memory. A field left out by the writer, or a number that does not
// read back to the same value, breaks the equality.
TEST(ReplayProgram, WritesTheBuiltInTrace) {
    TempDir dir;
    const ProgramRun r = RunProgram(dir, "--write-trace builtin.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    replay::Trace back;
    replay::ParseError error;
    ASSERT_TRUE(replay::ReadTraceFile(dir.PathOf("builtin.csv"), &back, &error)) << error.Text();
    EXPECT_TRUE(back == replay::BuiltInTrace());
}

// No -o is given, so the per-frame CSV gets its default name frames.csv and goes into the
// directory of the --svg file, not into the working directory.
TEST(ReplayProgram, CsvBesideThePlotNothingOnStandardOutputButTheEngines) {
    TempDir dir;
    dir.Write("short.csv", TraceText(kShort));
    const std::string sub = dir.PathOf("out");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const ProgramRun r = RunProgram(dir, "--svg out/paths.svg short.csv");
    // Both files are read and removed before the first check on the run, because a failing ASSERT
    // returns from the test at once and would skip the clean-up. The files go before the
    // directory, since rmdir takes only an empty one.
    const std::string csv = ReadWholeFile(sub + "/frames.csv");
    const std::string svg = ReadWholeFile(sub + "/paths.svg");
    std::remove((sub + "/frames.csv").c_str());
    std::remove((sub + "/paths.svg").c_str());
    rmdir(sub.c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(csv, "\n"), kShort + 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test on the
    // header line.
    EXPECT_EQ(csv.rfind("call,param_index,result,", 0), 0u);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    // Standard output holds no line of ours; whatever the engine prints may land there, never in the CSV.
    EXPECT_EQ(r.out.find("call,"), std::string::npos);
    EXPECT_EQ(r.out.find("replay:"), std::string::npos);
    EXPECT_EQ(r.out.find("RC_OK"), std::string::npos);
    // Progress with the time so far and an estimate of the rest.
    EXPECT_NE(r.err.find("replay: frame " + std::to_string(kShort) + " of " + std::to_string(kShort) + ", "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" elapsed, about "), std::string::npos) << r.err;
}

TEST(ReplayProgram, WithoutTimingTwoRunsGiveEqualFiles) {
    TempDir dir;
    dir.Write("short.csv", TraceText(kShort));
    // The leading space separates these options from the ones put in front of them. Both runs
    // write p.svg, the second over the first, so the plot is not among the files compared.
    const std::string args = " --no-timing --svg p.svg short.csv";
    const ProgramRun a = RunProgram(dir, "-o a.csv --summary a.txt --grid ga.csv" + args);
    const ProgramRun b = RunProgram(dir, "-o b.csv --summary b.txt --grid gb.csv" + args);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string csv = ReadWholeFile(dir.PathOf("a.csv"));
    EXPECT_EQ(csv, ReadWholeFile(dir.PathOf("b.csv")));
    EXPECT_EQ(ReadWholeFile(dir.PathOf("a.txt")), ReadWholeFile(dir.PathOf("b.txt")));
    EXPECT_EQ(ReadWholeFile(dir.PathOf("ga.csv")), ReadWholeFile(dir.PathOf("gb.csv")));
    EXPECT_EQ(csv.find("call_us"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir.PathOf("a.txt")).find("call_us"), std::string::npos);
    // The timing line is dropped from the summary on standard error as well, not just from the
    // files.
    EXPECT_EQ(a.err.find("CalculateWarpInfo per frame"), std::string::npos);
    // With timing, the column and the figures are there.
    const ProgramRun t = RunProgram(dir, "-o t.csv --summary t.txt --svg p.svg short.csv");
    ASSERT_EQ(t.status, 0) << t.err;
    // The newline in the pattern pins call_us as the last column of the header, so leaving it out
    // shifts no other column.
    EXPECT_NE(ReadWholeFile(dir.PathOf("t.csv")).find(",call_us\n"), std::string::npos);
    EXPECT_NE(Keys(ReadWholeFile(dir.PathOf("t.txt"))).count("call_us_median"), 0u);
}

TEST(ReplayProgram, SummaryFileCarriesTheSummary) {
    TempDir dir;
    dir.Write("short.csv", TraceText(kShort));
    const ProgramRun r = RunProgram(dir, "--summary s.txt --no-timing short.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = Keys(ReadWholeFile(dir.PathOf("s.txt")));
    EXPECT_EQ(keys["frames_replayed"], std::to_string(kShort));
    EXPECT_EQ(keys["frames_delivered"], std::to_string(kShort));
    EXPECT_EQ(keys["calls_failed"], "0");
    // A term is a second difference of positions and needs three frames in a row, so 12 frames
    // give 10.
    EXPECT_EQ(keys["steadiness_frames"], std::to_string(kShort - 2));
    EXPECT_EQ(keys["warnings"], "0");
    EXPECT_EQ(keys["cameras"], "1");
    EXPECT_EQ(keys["camera0_index"], "8");
    EXPECT_EQ(keys["camera0_frames"], std::to_string(kShort));
    EXPECT_EQ(keys["camera0_stabilised"], std::to_string(kShort));
    // Full precision: the figure in the file reads back to the one the summary shows rounded.
    double x = 0.0;
    ASSERT_EQ(std::sscanf(keys["steadiness_x"].c_str(), "%lf", &x), 1) << keys["steadiness_x"];
    char shown[32];
    // The comma after the number is part of the search text, so the four decimals must match to
    // their end: a file value of 0.0312345 would be looked for as "x 0.0312,".
    std::snprintf(shown, sizeof(shown), "x %.4f,", x);
    EXPECT_NE(r.err.find(std::string("steadiness (jitter energy, delivered / raw): ") + shown), std::string::npos)
        << r.err;
    // A ratio below 10 rounded to four decimals, such as 0.0312, has six characters; more than
    // eight shows that the file holds further digits.
    EXPECT_GT(keys["steadiness_x"].size(), 8u);
}

TEST(ReplayProgram, GridFileAndGridPicture) {
    // Must agree with the literals below: --grid-svg 5, the file name grid-5.svg and the "6,5,"
    // that opens the expected grid line. Calls count from 1 and frames from 0, so frame 5 is call
    // 6.
    constexpr int kFrame = 5;
    TempDir dir;
    dir.Write("short.csv", TraceText(kShort));
    const ProgramRun r = RunProgram(dir, "--grid grids.csv --grid-svg 5 --svg p.svg --no-timing short.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("replay: grid of frame 5 pictured in grid-5.svg"), std::string::npos) << r.err;
    const std::string grids = ReadWholeFile(dir.PathOf("grids.csv"));
    // The frames.csv line of call 6 gives the grid's shape and its centre point's displacement.
    std::istringstream frames(ReadWholeFile(dir.PathOf("frames.csv")));
    std::string line;
    // Reads seven lines and keeps the last: i = 0 is the header, i = 1 to 6 are calls 1 to 6.
    for (int i = 0; i <= kFrame + 1; ++i) std::getline(frames, line);
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    // The fields are picked by position from here on, so a changed column layout has to stop the
    // test. With --no-timing the row has no call_us field.
    ASSERT_EQ(f.size(), 31u) << line;
    // Columns 10 and 11 count the cells across and down, and a row of n cells has n + 1 points.
    const int cols = std::stoi(f[10]) + 1;
    const int rows = std::stoi(f[11]) + 1;
    // One header line, then one line per grid point for each frame; this relies on all frames
    // having a grid of the same shape.
    EXPECT_EQ(Count(grids, "\n"), 1 + kShort * rows * cols);
    // Its centre point: window position from the grid header, displacement as in the frame's line.
    const int r0 = rows / 2, c0 = cols / 2;
    // The header stores the offset with its sign reversed and the cell size as a power of two.
    // With an offset of 10 and an exponent of 3, column 1 lies at -10 + 1 * 8 = -2.
    const int x = -std::stoi(f[6]) + c0 * (1 << std::stoi(f[8]));
    const int y = -std::stoi(f[7]) + r0 * (1 << std::stoi(f[9]));
    // The displacement is compared as text, so both CSV files have to print the same float with
    // the same digits.
    const std::string centre = "6,5," + std::to_string(r0) + "," + std::to_string(c0) + "," + std::to_string(x) +
                               "," + std::to_string(y) + "," + f[28] + "," + f[29] + "\n";
    EXPECT_NE(grids.find("\n" + centre), std::string::npos) << centre;
    const std::string svg = ReadWholeFile(dir.PathOf("grid-5.svg"));
    EXPECT_EQ(Count(svg, "<circle"), rows * cols);
    EXPECT_NE(svg.find("frame 5 (call 6): grid " + std::to_string(cols) + " x " + std::to_string(rows)),
              std::string::npos);
    EXPECT_NE(svg.find("output window at " + f[17] + "," + f[18]), std::string::npos);
    EXPECT_GT(Count(svg, "<line"), rows * cols / 2);  // the displacements
}

// Unlike 4x in the refusal table, 999 is a valid number, but the trace has just three frames. The
// run still ends with the usage status 5.
TEST(ReplayProgram, GridPictureOfAFrameNeverDelivered) {
    TempDir dir;
    dir.Write("short.csv", TraceText(3));
    const ProgramRun r = RunProgram(dir, "--grid-svg 999 short.csv");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("replay: no grid was delivered for frame 999, no grid picture"), std::string::npos) << r.err;
}

TEST(ReplayProgram, GyroOnlyTraceGetsTheGyroBasedFigure) {
    // 40 frames give 40 - 2 = 38 gyro-based terms, the count expected below.
    replay::Trace trace = replay::BuiltInTrace(40);
    for (replay::TraceFrame& f : trace.frames) {
        f.hasMatches = false;
        f.matches.clear();
    }
    TempDir dir;
    dir.Write("gyro.csv", TraceText(trace));
    const ProgramRun r = RunProgram(dir, "--summary s.txt gyro.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = Keys(ReadWholeFile(dir.PathOf("s.txt")));
    // With no terms there is no ratio: the key stays in the file with n/a as its value, and the
    // frame count is 0.
    EXPECT_EQ(keys["steadiness_x"], "n/a");
    EXPECT_EQ(keys["steadiness_frames"], "0");
    EXPECT_EQ(keys["gyro_steadiness_frames"], "38");
    double x = -1.0, y = -1.0;
    ASSERT_EQ(std::sscanf(keys["gyro_steadiness_x"].c_str(), "%lf", &x), 1) << keys["gyro_steadiness_x"];
    ASSERT_EQ(std::sscanf(keys["gyro_steadiness_y"].c_str(), "%lf", &y), 1) << keys["gyro_steadiness_y"];
    EXPECT_GT(x, 0.0);
    // The ratio is delivered over raw jitter energy, so this asks that less than half of the
    // energy is left on each axis.
    EXPECT_LT(x, 0.5);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, 0.5);
    EXPECT_NE(r.err.find("steadiness (jitter energy, delivered / raw): n/a, no three consecutive delivered frames "
                         "with matches"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("gyro-based steadiness (jitter energy, delivered / raw): x "), std::string::npos) << r.err;
}

TEST(ReplayProgram, WarningOfAWrongUnitTraceToldOnceAndCounted) {
    replay::Trace trace = replay::BuiltInTrace(kShort);
    int above = 0;  // frames with a rate above the limit once in deg/s
    for (replay::TraceFrame& f : trace.frames) {
        bool any = false;
        for (replay::GyroSample& g : f.gyro) {
            // The factor is 180 / pi. A gentle 0.1 rad/s becomes about 5.7 and passes the limit of
            // 5.
            g.x *= 57.29577951308232;  // deg/s
            g.y *= 57.29577951308232;
            g.z *= 57.29577951308232;
            // Counts frames, not samples: several high samples or axes in one frame set the same
            // flag once. The 5.0 has to match the program's own limit, or the counts compared
            // below drift apart.
            any = any || std::fabs(g.x) > 5.0 || std::fabs(g.y) > 5.0 || std::fabs(g.z) > 5.0;
        }
        above += any ? 1 : 0;
    }
    // With no frame above the limit there would be no warning at all, and the checks below would
    // test nothing meant here.
    ASSERT_GT(above, 0);
    TempDir dir;
    dir.Write("degrees.csv", TraceText(trace));
    const ProgramRun r = RunProgram(dir, "--summary s.txt degrees.csv");
    // The message is printed for the first affected frame only, while the summary line and file
    // count all affected frames.
    EXPECT_EQ(Count(r.err, "replay: warning: "), 1) << r.err;
    EXPECT_NE(r.err.find("replay: warning: frame 0: gyro rate "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the rates look like deg/s"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nwarnings: gyro_rate on " + std::to_string(above) + " frames\n"), std::string::npos)
        << r.err;
    auto keys = Keys(ReadWholeFile(dir.PathOf("s.txt")));
    EXPECT_EQ(keys["warnings_gyro_rate"], std::to_string(above));
    // The total equals the gyro_rate count, so no other kind of warning was raised.
    EXPECT_EQ(keys["warnings"], std::to_string(above));
}

TEST(ReplayProgram, TwoCamerasSummarisedApart) {
    // Frames 10 .. 19 come from the main camera (sensor id 2), whose grids carry no displacement at this zoom.
    replay::Trace trace = replay::BuiltInTrace(30);
    // The camera changes twice, at frames 10 and 20. Each change is drawn as a dashed line on both
    // panels of the plot, hence the four marks expected at the end.
    for (int n = 10; n < 20; ++n) trace.frames[n].cameraIndex = 2;
    TempDir dir;
    dir.Write("two.csv", TraceText(trace));
    const ProgramRun r = RunProgram(dir, "--summary s.txt --no-timing two.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    auto keys = Keys(ReadWholeFile(dir.PathOf("s.txt")));
    EXPECT_EQ(keys["cameras"], "2");
    // Cameras are numbered by first appearance in the trace, not by index: 8 comes before 2.
    EXPECT_EQ(keys["camera0_index"], "8");
    EXPECT_EQ(keys["camera0_frames"], "20");
    EXPECT_EQ(keys["camera0_stabilised"], "20");
    EXPECT_EQ(keys["camera0_zero_grids"], "0");
    EXPECT_EQ(keys["camera1_index"], "2");
    EXPECT_EQ(keys["camera1_frames"], "10");
    EXPECT_EQ(keys["camera1_stabilised"], "0");
    EXPECT_EQ(keys["camera1_zero_grids"], "10");
    // Each camera's figure runs over its own consecutive frames only: 8 + 8 terms for camera 8, 8 for camera 2.
    EXPECT_EQ(keys["camera0_steadiness_frames"], "16");
    // Ten frames in a row give 10 - 2 = 8 terms. Camera 8's two runs are not joined over the gap,
    // which would have given 20 - 2 = 18.
    EXPECT_EQ(keys["camera1_steadiness_frames"], "8");
    EXPECT_EQ(keys["camera1_steadiness_x"], "1");  // nothing taken out
    EXPECT_NE(r.err.find("camera 0/2: 10 frames, 10 delivered, 0 stabilised, 10 zero grids by design"),
              std::string::npos)
        << r.err;
    // The plot marks both changes.
    EXPECT_EQ(Count(ReadWholeFile(dir.PathOf("paths.svg")), "stroke-dasharray"), 4);
}

// A line of the summary that starts with head, without the head; empty when missing.
std::string SummaryValue(const std::string& err, const std::string& head) {
    // The newline ties head to the start of a line; without it "steadiness (" would also be found
    // inside the line that begins with "gyro-based steadiness (". A match on the very first line
    // of err is not seen.
    const size_t at = err.find("\n" + head);
    if (at == std::string::npos) return "";
    const size_t start = at + 1 + head.size();
    // If the last line has no newline, find returns npos and the length becomes huge; substr then
    // cuts it at the end of the text.
    return err.substr(start, err.find('\n', start) - start);
}

TEST(ReplayProgram, ShortTraceSummary) {
    constexpr int kFrames = 60;
    TempDir dir;
    dir.Write("short.csv", TraceText(kFrames));
    const ProgramRun r = RunProgram(dir, "-o frames.csv --svg paths.svg short.csv");
    // Without a started stream there is no summary to take apart, so the test stops here with the
    // program's messages.
    ASSERT_NE(r.status, 4) << "the sample configuration files must start a stream: " << r.err;

    // What holds whatever the engine answers: every frame is replayed and reported, the status follows the codes.
    const std::string codes = SummaryValue(r.err, "result codes other than RC_OK: ");
    // An empty value means that the line is missing; a run without failures prints "none".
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
    EXPECT_EQ(Count(ReadWholeFile(dir.PathOf("frames.csv")), "\n"), kFrames + 1);
    EXPECT_NE(ReadWholeFile(dir.PathOf("paths.svg")).find("<polyline"), std::string::npos);
    // Fatal, because the checks below assume a grid for each of the 60 frames: the window line
    // names that number and the term count is derived from it.
    ASSERT_EQ(delivered, kFrames) << codes;

    // The 60 is written out and has to follow kFrames.
    EXPECT_EQ(SummaryValue(r.err, "window inside the pads: "), "yes, on all 60 delivered frames");
    EXPECT_EQ(SummaryValue(r.err, "warnings: "), "none");
    const std::string steadiness = SummaryValue(r.err, "steadiness (jitter energy, delivered / raw): ");
    double x = 0.0, y = 0.0, both = 0.0;
    int terms = 0;
    // sscanf stops at the first part that does not fit, so an axis reported as n/a yields fewer
    // than four values and fails here.
    ASSERT_EQ(std::sscanf(steadiness.c_str(), "x %lf, y %lf, both %lf over %d frames", &x, &y, &both, &terms), 4)
        << steadiness;
    EXPECT_EQ(terms, kFrames - 2);
    EXPECT_LT(both, 1.0);  // the delivered path is steadier than the raw one
}

}  // namespace
