// Summary of a small constructed run: counts, call-time percentiles, steadiness from matches and grids, pads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFiles.h"
#include "tools/replay/Report.h"

namespace {

using replay::FrameOutcome;
using replay::TraceFrame;

// Frame n with one match that moves by step (x, y) source pixels (match image at source scale).
TraceFrame FrameWithStep(int32_t n, float x, float y) {
    TraceFrame f;
    f.index = n;
    f.timeNs = 1000 + n;
    f.srcWidth = 640;
    f.srcHeight = 480;
    f.ispCrop[2] = 640;
    f.ispCrop[3] = 480;
    f.hasMatches = n > 0;
    f.matchImage = replay::MatchImage{0, 0, 640, 480, 640, 480};
    if (n > 0) f.matches.push_back(replay::MatchPoint{100.0f + x, 100.0f + y, 100.0f, 100.0f, 1});
    return f;
}

// A delivered 3 x 3 grid over 640 x 480 -> 600 x 440 whose centre point is displaced by (dx, dy).
FrameOutcome Delivered(int call, int32_t index, double micros, float dx, float dy) {
    FrameOutcome o;
    o.call = call;
    o.paramIndex = index;
    o.index = index;
    o.callMicros = micros;
    std::memset(&o.grid, 0, sizeof(o.grid));
    o.grid.grid_info_float.cgrid_sector_h = 2;
    o.grid.grid_info_float.cgrid_sector_v = 2;
    o.grid.grid_info_float.gridMark = 5;
    o.grid.image_info = kel_image_info{640, 480, 600, 440};
    o.grid.outOffsetX = 20;
    o.grid.outOffsetY = 20;
    o.grid.grid[4].x = dx;
    o.grid.grid[4].y = dy;
    return o;
}

class SmallRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // Raw x steps alternate +4 / -4 (jitter), y steps are 0; the grids take out three quarters of the x jitter:
        // raw positions 0, 4, 0, 4, 0, delivered 0, 1, 0, 1, 0 -> corrections 0, 3, 0, 3, 0.
        const float steps[] = {0.0f, 4.0f, -4.0f, 4.0f, -4.0f};
        const float corr[] = {0.0f, 3.0f, 0.0f, 3.0f, 0.0f};
        for (int n = 0; n < 5; ++n) {
            trace.frames.push_back(FrameWithStep(n, steps[n], 0.0f));
            outcomes.push_back(Delivered(n + 1, n, 10.0 * (n + 1), corr[n], 0.0f));
        }
        // Frame 5 fails in the engine; frame 6's grid leaves the 20-pixel pad.
        trace.frames.push_back(FrameWithStep(5, 4.0f, 0.0f));
        FrameOutcome failed;
        failed.call = 6;
        failed.paramIndex = 5;
        failed.code = RC_Error;
        failed.callMicros = 60.0;
        outcomes.push_back(failed);
        trace.frames.push_back(FrameWithStep(6, 0.0f, 0.0f));
        outcomes.push_back(Delivered(7, 6, 70.0, 100.0f, 0.0f));
    }

    replay::Trace trace;
    std::vector<FrameOutcome> outcomes;
};

TEST_F(SmallRun, Figures) {
    const replay::Summary s = replay::Summarise(trace, outcomes);
    EXPECT_EQ(s.calls, 7);
    EXPECT_EQ(s.delivered, 6);
    ASSERT_EQ(s.failures.size(), 1u);
    EXPECT_EQ(s.failures[0].code, RC_Error);
    EXPECT_EQ(s.failures[0].count, 1);
    // Call times 10 .. 70: median 40, 99th percentile at rank 5.94: 60 + 0.94 * 10.
    EXPECT_NEAR(s.medianMicros, 40.0, 1e-9);
    EXPECT_NEAR(s.p99Micros, 69.4, 1e-9);
    EXPECT_EQ(s.insidePads, 5);
    // Terms n = 2, 3, 4 (frame 5 has no grid): raw second differences -8, 8, -8 -> 192; delivered -2, 2, -2 -> 12.
    EXPECT_EQ(s.steadiness.terms, 3);
    EXPECT_NEAR(s.steadiness.rawX, 192.0, 1e-9);
    EXPECT_NEAR(s.steadiness.deliveredX, 12.0, 1e-9);
    EXPECT_NEAR(s.steadiness.RatioX(), 1.0 / 16.0, 1e-9);
}

TEST_F(SmallRun, SummaryLines) {
    std::ostringstream out;
    replay::WriteSummary(out, replay::Summarise(trace, outcomes));
    EXPECT_EQ(out.str(),
              "frames: 7 replayed, 6 delivered\n"
              "result codes other than RC_OK: RC_Error x1\n"
              "CalculateWarpInfo per frame: median 40.0 us, 99th percentile 69.4 us\n"
              "steadiness (jitter energy, delivered / raw): x 0.0625, y n/a, both 0.0625 over 3 frames\n"
              "gyro-based steadiness (jitter energy, delivered / raw): n/a, no three consecutive delivered frames "
              "with gyro samples\n"
              "window inside the pads: no, on 5 of 6 delivered frames\n"
              "warnings: none\n"
              // Frames 0, 2 and 4 are delivered without a displacement and with the window centred.
              "camera 0/0: 7 frames, 6 delivered, 3 stabilised, 3 zero grids by design; steadiness x 0.0625, y n/a; "
              "gyro-based n/a\n");
}

TEST_F(SmallRun, CsvRowsHaveTheHeadersColumnCount) {
    std::ostringstream out;
    replay::WriteFrameCsvHeader(out);
    for (const FrameOutcome& o : outcomes) replay::WriteFrameCsvRow(out, o);
    std::istringstream in(out.str());
    std::string line;
    std::vector<size_t> commas;
    while (std::getline(in, line)) commas.push_back(static_cast<size_t>(std::count(line.begin(), line.end(), ',')));
    ASSERT_EQ(commas.size(), outcomes.size() + 1);
    for (size_t i = 1; i < commas.size(); ++i) EXPECT_EQ(commas[i], commas[0]) << "row " << i;
}

TEST(Summary, CodesWithoutANameStayApart) {
    replay::Trace trace;
    trace.frames.push_back(FrameWithStep(0, 0.0f, 0.0f));
    trace.frames.push_back(FrameWithStep(1, 0.0f, 0.0f));
    trace.frames.push_back(FrameWithStep(2, 0.0f, 0.0f));
    std::vector<FrameOutcome> outcomes(3);
    outcomes[0].code = 2;
    outcomes[1].code = RC_Error + 0xB;  // 0x8000000B, a value without a name
    outcomes[2].code = 2;
    std::ostringstream out;
    replay::WriteSummary(out, replay::Summarise(trace, outcomes));
    EXPECT_NE(out.str().find("result codes other than RC_OK: unknow error code 0x00000002 x2, "
                             "unknow error code 0x8000000B x1\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("window inside the pads: n/a, no frame delivered\n"), std::string::npos);
}

}  // namespace

namespace recorder {

// A run whose grids come two calls late, as with a result delay of 2: the figures are those of the same grids
// delivered at once.
TEST(RunRecorder, GridsDeliveredLateCountForTheirFrames) {
    const float steps[] = {0.0f, 4.0f, -4.0f, 4.0f, -4.0f, 4.0f, -4.0f};
    const float corr[] = {0.0f, 3.0f, 0.0f, 3.0f, 0.0f, 3.0f, 0.0f};
    std::vector<TraceFrame> frames;
    std::vector<FrameOutcome> grids;
    for (int n = 0; n < 7; ++n) {
        frames.push_back(FrameWithStep(n, steps[n], 0.0f));
        grids.push_back(Delivered(n + 1, n, 1.0, corr[n], 0.0f));
    }
    replay::RunRecorder now(false);
    replay::RunRecorder late(false);
    for (int n = 0; n < 7; ++n) {
        now.AddFrame(frames[n]);
        now.AddOutcome(grids[n]);
        late.AddFrame(frames[n]);
        FrameOutcome o = n >= 2 ? grids[n - 2] : FrameOutcome();
        o.call = n + 1;
        if (n < 2) o.gridResult = 1;  // still delaying
        late.AddOutcome(o);
    }
    const replay::Summary a = now.Finish();
    const replay::Summary b = late.Finish();
    EXPECT_EQ(a.steadiness.terms, 5);
    EXPECT_EQ(b.steadiness.terms, 3);  // frames 5 and 6 never got their grids
    EXPECT_NEAR(b.steadiness.RatioX(), a.steadiness.RatioX(), 1e-12);
    EXPECT_NEAR(b.steadiness.RatioX(), 1.0 / 16.0, 1e-12);
    EXPECT_EQ(b.delivered, 5);
    EXPECT_EQ(b.cameras[0].delivered, 5);
}

TEST(RunRecorder, LongRunPlotThinnedWithItsCameraChanges) {
    constexpr int kFrames = 10'000;
    replay::RunRecorder r(false);
    for (int n = 0; n < kFrames; ++n) {
        TraceFrame f = FrameWithStep(n, 0.5f, -0.25f);
        if (n >= 3000 && n < 3010) f.cameraIndex = 2;
        r.AddFrame(f);
        r.AddOutcome(Delivered(n + 1, n, 1.0, 0.0f, 0.0f));
    }
    r.Finish();
    const replay::PlotData& plot = r.Plot();
    EXPECT_EQ(plot.frames, kFrames);
    ASSERT_LE(plot.points.size(), replay::kMaxPlotPoints);
    ASSERT_GT(plot.points.size(), replay::kMaxPlotPoints / 4);
    EXPECT_EQ(plot.points.front().frame, 0);
    for (size_t i = 0; i < plot.points.size(); ++i) {
        const replay::PlotPoint& p = plot.points[i];
        ASSERT_EQ(p.frame, static_cast<int64_t>(i) * plot.stride) << i;
        // The raw path sums every frame's step, the thinned ones too.
        ASSERT_NEAR(p.rawMatch[0], 0.5 * p.frame, 1e-6) << i;
        ASSERT_NEAR(p.rawMatch[1], -0.25 * p.frame, 1e-6) << i;
    }
    EXPECT_EQ(plot.cameraChanges, (std::vector<int64_t>{3000, 3010}));
    EXPECT_TRUE(plot.fromMatches);

    ruvov3test::TempDir dir;
    const std::string path = dir.Write("paths.svg", "");
    ASSERT_TRUE(replay::WritePathSvg(path, plot));
    const std::string svg = ruvov3test::ReadWholeFile(path);
    // Frame ticks every 1000 frames, the value axis labelled, both changes marked on both panels.
    for (const char* label : {">0</text>", ">1000</text>", ">9000</text>", ">frame</text>", ">-2000</text>"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
    EXPECT_NE(svg.find("every " + std::to_string(plot.stride) + "th frame"), std::string::npos);
    size_t marks = 0;
    for (size_t at = svg.find("stroke-dasharray"); at != std::string::npos; at = svg.find("stroke-dasharray", at + 1)) {
        ++marks;
    }
    EXPECT_EQ(marks, 4u);
}

TEST(GridFile, EveryPointWithItsWindowPositionAndDisplacement) {
    FrameOutcome o = Delivered(3, 2, 1.0, 0.5f, -0.25f);
    o.grid.grid_info_float.cgrid_offset_h = 10;
    o.grid.grid_info_float.cgrid_offset_v = 20;
    o.grid.grid_info_float.cgrid_size_exp_h = 3;  // 8 px cells
    o.grid.grid_info_float.cgrid_size_exp_v = 4;  // 16 px cells
    o.grid.grid[8].x = 1.0f / 3.0f;               // the last point, in full precision
    std::ostringstream out;
    replay::WriteGridCsvHeader(out);
    replay::WriteGridCsvRows(out, o);
    EXPECT_EQ(out.str(),
              "call,index,row,col,window_x,window_y,dx,dy\n"
              "3,2,0,0,-10,-20,0,0\n"
              "3,2,0,1,-2,-20,0,0\n"
              "3,2,0,2,6,-20,0,0\n"
              "3,2,1,0,-10,-4,0,0\n"
              "3,2,1,1,-2,-4,0.5,-0.25\n"
              "3,2,1,2,6,-4,0,0\n"
              "3,2,2,0,-10,12,0,0\n"
              "3,2,2,1,-2,12,0,0\n"
              "3,2,2,2,6,12,0.33333334,0\n");
    std::ostringstream none;
    o.gridResult = 1;  // not delivered
    replay::WriteGridCsvRows(none, o);
    EXPECT_EQ(none.str(), "");
}

TEST(FrameCsv, FullPrecisionAndNoTimingColumn) {
    FrameOutcome o = Delivered(1, 0, 12.25, 1.0f / 3.0f, 0.0f);
    o.corners[0][0] = 0.1;
    std::ostringstream out;
    replay::WriteFrameCsvRow(out, o, false);
    EXPECT_NE(out.str().find(",0.1,0,"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(",0.33333334,0,"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("12.2"), std::string::npos) << out.str();
    std::ostringstream timed;
    replay::WriteFrameCsvRow(timed, o, true);
    EXPECT_EQ(timed.str().substr(timed.str().size() - 6), ",12.2\n");  // 12.25 to one decimal, half to even
}

}  // namespace recorder
