// Sensor trace reader and writer: malformed lines named by file and line, fields in place, exact round trip.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TempFiles.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

namespace {

using replay::ParseError;
using replay::ParseTrace;
using replay::Trace;

// Trace text held in memory goes to the batch parser and to the frame-at-a-time reader, and the
// frames or the full error text are compared with values written out by hand. The shared constant
// lines are joined in different orders, so an expected line number follows from how many lines
// stand before the bad one. One test sends a generated trace through the writer and back through
// the parser. The last asks the file-opening entry for a directory and for an absent path.
const std::string kFrame = "frame,0,100,8,13,20,0,8,4000,3000,3600,2700,4000,3000,1000,750,2000,1500,60\n";
// Index 1 and time 200 place this line after kFrame's time of 100, so the two can be joined in
// that order without breaking the rule that frame times increase.
const std::string kFrameLater = "frame,1,200,8,13,20,0,8,4000,3000,3600,2700,4000,3000,1000,750,2000,1500,60\n";
// Opens the match list of the current frame. Match lines are accepted only after such a line
// within the same frame.
const std::string kMatches = "matches,0,0,2000,1500,640,480\n";

// The name becomes part of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct MalformedCase {
    std::string name;
    std::string text;
    std::string message;  // whole "file:line: what"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MalformedCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }

class MalformedTraceTest : public ::testing::TestWithParam<MalformedCase> {};

// The name "t.csv" is only a label for messages, as the text comes from a string stream. The
// comparison is exact, so a change of wording in the parser needs the same change in the rows.
TEST_P(MalformedTraceTest, NamesFileAndLine) {
    std::istringstream in(GetParam().text);
    Trace trace;
    ParseError error;
    ASSERT_FALSE(ParseTrace(in, "t.csv", &trace, &error));
    EXPECT_EQ(error.Text(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedTraceTest,
    ::testing::Values(
        MalformedCase{"UnknownRecord", kFrame + "speed,1,2\n", "t.csv:2: unknown record 'speed'"},
        MalformedCase{"SampleBeforeFrame", "gyro,1,0,0,0\n", "t.csv:1: gyro: sample before the first frame line"},
        MalformedCase{"FrameTooShort", "frame,1,2\n", "t.csv:1: frame: 18 values expected, 2 found"},
        MalformedCase{"GyroTooLong", kFrame + "gyro,1,0,0,0,0\n", "t.csv:2: gyro: 4 values expected, 5 found"},
        MalformedCase{"MatchTooLong", kFrame + kMatches + "match,1,2,3,4,1,9\n",
                      "t.csv:3: match: 4 or 5 values expected, 6 found"},
        MalformedCase{"TimeNotInteger", "frame,0,12x,8,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: time_ns '12x' is not an integer"},
        MalformedCase{"EmptyValue", "frame,0,,8,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: time_ns '' is not an integer"},
        MalformedCase{"TimeOutOfRange",
                      "frame,0,99999999999999999999,8,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: time_ns '99999999999999999999' is out of range"},
        MalformedCase{"IndexBeyondInt32",
                      "frame,3000000000,1,8,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: index 3000000000 is outside -2147483648 .. 2147483647"},
        MalformedCase{"ZeroWidth", "frame,0,1,8,13,20,0,8,0,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: src_width 0 is outside 1 .. 2147483647"},
        MalformedCase{"CameraIndexBeyondKey",
                      "frame,0,1,8,13,20,0,70000,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: camera_index 70000 is outside 0 .. 65535"},
        MalformedCase{"ZeroZoom", "frame,0,1,8,13,0,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: zoom must be positive"},
        MalformedCase{"NegativeExposure", "frame,0,1,-1,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:1: frame: exposure_ms must not be negative"},
        MalformedCase{"FrameTimeNotAfter",
                      kFrame + "frame,1,100,8,13,20,0,8,4000,3000,3600,2700,4000,3000,0,0,4000,3000,60\n",
                      "t.csv:2: frame: time_ns 100 is not after the previous frame's 100"},
        MalformedCase{"GyroNotFinite", kFrame + "gyro,1,nan,0,0\n", "t.csv:2: gyro: x 'nan' is not finite"},
        MalformedCase{"OisNotNumber", kFrame + "ois,1,0,abc,0\n", "t.csv:2: ois: y 'abc' is not a number"},
        MalformedCase{"NumberWithTrailingText", kFrame + "ois,1,0,1.5mm,0\n",
                      "t.csv:2: ois: y '1.5mm' is not a number"},
        MalformedCase{"MatchWithoutMatchesLine", kFrame + kMatches + kFrameLater + "match,1,2,3,4\n",
                      "t.csv:4: match: no matches line before it in this frame"},
        MalformedCase{"SecondMatchesLine", kFrame + kMatches + kMatches,
                      "t.csv:3: matches: a second matches line in one frame"},
        MalformedCase{"MatchStateBeyondByte", kFrame + kMatches + "match,1,2,3,4,256\n",
                      "t.csv:3: match: state 256 is outside 0 .. 255"},
        MalformedCase{"LineCountsCommentsAndBlanks", "# head\n\n" + kFrame + "gyro,1,2\n",
                      "t.csv:4: gyro: 4 values expected, 2 found"},
        MalformedCase{"NoFrame", "# only a comment\n", "t.csv:2: no frame line in the trace"}),
    [](const ::testing::TestParamInfo<MalformedCase>& p) { return p.param.name; });

// The input mixes a comment, CRLF endings and blanks around values, none of which may reach the
// fields. The ISP input is 4100 x 3100 beside a 4000 x 3000 source, unlike kFrame where they are
// equal, so swapped fields would show.
TEST(TraceParse, PutsEveryValueInItsField) {
    std::istringstream in(
        "# comment\r\n"
        " frame , 7, 1000 ,8.5,13.25,22.1,1,8,4000,3000,3600,2700,4100,3100,1000,750,2000,1500,30\r\n"
        "gyro,990,0.5,-0.25,1e-3\n"
        "ois,995,1.5,2.5,3.5\n"
        "matches,10,20,2000,1500,640,480\n"
        "match,1.5,2.5,3.5,4.5\n"
        "match,5,6,7,8,0\n");
    Trace trace;
    ParseError error;
    ASSERT_TRUE(ParseTrace(in, "t.csv", &trace, &error)) << error.Text();
    ASSERT_EQ(trace.frames.size(), 1u);
    const replay::TraceFrame& f = trace.frames[0];
    EXPECT_EQ(f.index, 7);
    EXPECT_EQ(f.timeNs, 1000);
    EXPECT_EQ(f.exposureMs, 8.5f);
    EXPECT_EQ(f.rollingShutterMs, 13.25f);
    // 22.1 has no exact binary form, so this exact comparison holds only if the stored value is
    // the same float as the literal.
    EXPECT_EQ(f.zoom, 22.1f);
    EXPECT_EQ(f.cameraPosition, 1);
    EXPECT_EQ(f.cameraIndex, 8);
    EXPECT_EQ(f.srcWidth, 4000);
    EXPECT_EQ(f.srcHeight, 3000);
    EXPECT_EQ(f.dstWidth, 3600);
    EXPECT_EQ(f.dstHeight, 2700);
    EXPECT_EQ(f.ispInWidth, 4100);
    EXPECT_EQ(f.ispInHeight, 3100);
    EXPECT_EQ(f.ispCrop[0], 1000);
    EXPECT_EQ(f.ispCrop[1], 750);
    EXPECT_EQ(f.ispCrop[2], 2000);
    EXPECT_EQ(f.ispCrop[3], 1500);
    EXPECT_EQ(f.frameRate, 30);
    // The size is asserted before the element is read, because indexing an empty vector is
    // undefined.
    ASSERT_EQ(f.gyro.size(), 1u);
    EXPECT_EQ(f.gyro[0], (replay::GyroSample{990, 0.5, -0.25, 1e-3}));
    ASSERT_EQ(f.ois.size(), 1u);
    EXPECT_EQ(f.ois[0], (replay::OisSample{995, 1.5, 2.5, 3.5}));
    ASSERT_TRUE(f.hasMatches);
    EXPECT_EQ(f.matchImage, (replay::MatchImage{10, 20, 2000, 1500, 640, 480}));
    ASSERT_EQ(f.matches.size(), 2u);
    // This line has four values and no state, which gives state 1. The next one spells out its
    // fifth value, 0, and must keep it.
    EXPECT_EQ(f.matches[0], (replay::MatchPoint{1.5f, 2.5f, 3.5f, 4.5f, 1}));
    EXPECT_EQ(f.matches[1], (replay::MatchPoint{5.0f, 6.0f, 7.0f, 8.0f, 0}));
}

// Equality is exact, so the writer has to print enough digits for every number to read back to the
// same value.
TEST(TraceRoundTrip, BuiltInTraceReadsBackEqual) {
    const Trace original = replay::BuiltInTrace(30);
    std::ostringstream out;
    replay::WriteTrace(out, original);
    std::istringstream in(out.str());
    Trace back;
    ParseError error;
    ASSERT_TRUE(ParseTrace(in, "built-in.csv", &back, &error)) << error.Text();
    // Comparing the counts first tells a lost or extra frame apart from a changed value, which the
    // next check reports only as false.
    ASSERT_EQ(back.frames.size(), original.frames.size());
    EXPECT_TRUE(back == original);
}

}  // namespace

namespace stream {

// A frame is complete when the next frame line or the end of the input is reached. The same f is
// passed to each call, so Next must clear what the previous frame left in it.
TEST(TraceReader, FramesOneAtATimeWithTheirSamples) {
    const std::string third = "frame,2,300,8,13,20,0,8,4000,3000,3600,2700,4000,3000,1000,750,2000,1500,60\n";
    // Gyro samples stand only in frame 0, OIS samples and matches only in frame 1, and frame 2 has
    // none, so leftovers show up in either later frame.
    std::istringstream in(kFrame + "gyro,90,1,2,3\n" + kFrameLater + "ois,190,4,5,6\n" + kMatches +
                          "match,1,2,3,4\n" + third);
    replay::TraceReader reader(in, "t.csv");
    replay::TraceFrame f;
    ASSERT_TRUE(reader.Next(&f));
    EXPECT_EQ(f.index, 0);
    EXPECT_EQ(f.gyro, (std::vector<replay::GyroSample>{{90, 1.0, 2.0, 3.0}}));
    EXPECT_TRUE(f.ois.empty());
    EXPECT_FALSE(f.hasMatches);
    ASSERT_TRUE(reader.Next(&f));
    EXPECT_EQ(f.index, 1);
    EXPECT_TRUE(f.gyro.empty());  // nothing left over from the frame before
    EXPECT_EQ(f.ois, (std::vector<replay::OisSample>{{190, 4.0, 5.0, 6.0}}));
    EXPECT_TRUE(f.hasMatches);
    EXPECT_EQ(f.matches.size(), 1u);
    ASSERT_TRUE(reader.Next(&f));
    EXPECT_EQ(f.index, 2);
    EXPECT_TRUE(f.gyro.empty());
    EXPECT_TRUE(f.ois.empty());
    EXPECT_FALSE(f.hasMatches);
    EXPECT_TRUE(f.matches.empty());
    EXPECT_FALSE(reader.Next(&f));
    // Next answers false both at the end of the input and on an error, and Failed tells which it
    // was.
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.FramesRead(), 3);
}

// Unlike ParseTrace, which answers false for the whole text, the reader has already delivered the
// good frames when it meets the bad line.
TEST(TraceReader, FramesBeforeAMalformedLineAreHandedOut) {
    std::istringstream in(kFrame + kFrameLater + "gyro,1,x,0,0\n");
    replay::TraceReader reader(in, "t.csv");
    replay::TraceFrame f;
    EXPECT_TRUE(reader.Next(&f));  // frame 0 is whole once frame 1's line is read
    EXPECT_FALSE(reader.Next(&f));  // frame 1 is not: its sample is bad
    ASSERT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Error().Text(), "t.csv:3: gyro: x 'x' is not a number");
}

TEST(TraceFile, DirectoryAndMissingFileNamedWithTheReason) {
    ruvov3test::TempDir dir;
    // Dropping the last character leaves a path that names the folder itself, and the expected
    // message begins with this same text.
    std::string folder = dir.PathOf("");
    folder.pop_back();
    Trace trace;
    ParseError error;
    EXPECT_FALSE(replay::ReadTraceFile(folder, &trace, &error));
    // On Linux a directory can be opened for reading and fails only at the read, so it needs a
    // message of its own. Neither message here has a line number.
    EXPECT_EQ(error.Text(), folder + ": is a directory, not a trace file");
    EXPECT_FALSE(replay::ReadTraceFile(dir.PathOf("none.csv"), &trace, &error));
    EXPECT_EQ(error.Text(), dir.PathOf("none.csv") + ": cannot open the file: No such file or directory");
}

}  // namespace stream
