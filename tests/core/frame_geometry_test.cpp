// Warp-grid geometry of a frame: grid search, header offsets, pads, super-macro offsets, zoom factor and the
// bilinear grid reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "core/STBFrameGeometry.h"
#include "support/LogCapture.h"

namespace {

// The table writes its steps with six decimals and a float near 213 is spaced about 1.5e-5 apart,
// so 1e-4 absorbs both roundings and still catches a wrong cell count.
constexpr float kStepTol = 1e-4f;  // pixels per cell

// Expected values from tests/core/frame_geometry_reference.py.
struct GridCase {
    // Also becomes the test's name, so it has to be unique within the suite and keep to letters,
    // digits and underscores.
    const char* name;
    int srcW, srcH, dstW, dstH;
    // wnum and hnum count grid points, one more than the cells. A cell is 1 << expH pixels wide
    // and 1 << expV high, so the two axes may use different cell sizes.
    int wnum, hnum, expH, expV;
    // Half of what the grid exceeds the source by, plus the pad on that side. Vga horizontally: 14
    // cells x 64 = 896, (896 - 640) / 2 = 128, and 128 + 64 = 192.
    int offsetH, offsetV;
    int padL, padR, padT, padB;
    // Source pixels per cell, not the cell size: 640 / 14 = 45.714286 for Vga, although its cells
    // are 64 pixels wide.
    float stepW, stepH;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failure shows the row's name
// instead of the struct's raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridGeometryTable : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridGeometryTable, CountsExponentsOffsetsAndPads) {
    const GridCase& c = GetParam();
    FrameGridGeometry g{};
    // ASSERT rather than EXPECT, because the header builders below take their window, grid size
    // and point counts from g. The three arguments after the sizes switch the super-macro offset
    // off, which keeps the window centred.
    ASSERT_EQ(ComputeFrameGridGeometry(c.srcW, c.srcH, c.dstW, c.dstH, false, 0, 0, &g), 0);
    EXPECT_EQ(g.grid.gyro_grid_wnum, c.wnum);
    EXPECT_EQ(g.grid.gyro_grid_hnum, c.hnum);
    EXPECT_EQ(g.grid.cgsize_exp_h, c.expH);
    EXPECT_EQ(g.grid.cgsize_exp_v, c.expV);
    EXPECT_EQ(g.padLeft, c.padL);
    EXPECT_EQ(g.padRight, c.padR);
    EXPECT_EQ(g.padTop, c.padT);
    EXPECT_EQ(g.padBottom, c.padB);
    EXPECT_NEAR(g.gridStepW, c.stepW, kStepTol);
    EXPECT_NEAR(g.gridStepH, c.stepH, kStepTol);
    const WarpHeaderGeometry h = CentredWarpHeader(c.srcW, c.srcH, g.dstWidth, g.dstHeight, g.gridWidth, g.gridHeight,
                                                   g.grid.gyro_grid_wnum, g.grid.gyro_grid_hnum);
    EXPECT_EQ(h.cgrid_offset_h, c.offsetH);
    EXPECT_EQ(h.cgrid_offset_v, c.offsetV);
    // A sector count is a cell count, hence one less than the points.
    EXPECT_EQ(h.cgrid_sector_h, c.wnum - 1);
    EXPECT_EQ(h.cgrid_sector_v, c.hnum - 1);
    EXPECT_EQ(h.outOffsetX, c.padL);
    EXPECT_EQ(h.outOffsetY, c.padT);
    // Reaches the header from the pads instead of the destination size; both ways have to agree
    // while the window is centred.
    const WarpHeaderGeometry p = PaddedWarpHeader(c.srcW, c.srcH, g.padLeft, g.padTop, g.gridWidth, g.gridHeight,
                                                  g.grid.gyro_grid_wnum, g.grid.gyro_grid_hnum);
    EXPECT_EQ(p.cgrid_offset_h, c.offsetH);  // centred window: the pads are the centring offsets
    EXPECT_EQ(p.cgrid_offset_v, c.offsetV);
}

// FullHd shows both terms of the extent at work. Across, 2 x 1920 - 1536 = 2304 beats 1920 + 256 =
// 2176; 64-pixel cells would need 36, so 128 is taken, giving 18 cells and 19 points. Down, 1080 +
// 256 = 1336 beats 1296 and fits 21 cells of 64, giving 22 points.
INSTANTIATE_TEST_SUITE_P(Resolutions, GridGeometryTable,
                         ::testing::Values(GridCase{"Vga", 640, 480, 512, 384, 15, 13, 6, 6, 192, 192, 64, 64, 48, 48,
                                                    45.714286f, 40.0f},
                                           GridCase{"FullHd", 1920, 1080, 1536, 864, 19, 22, 7, 6, 384, 240, 192, 192,
                                                    108, 108, 106.666667f, 51.428571f},
                                           GridCase{"Tele12M", 4000, 3000, 3200, 2400, 20, 30, 8, 7, 832, 656, 400, 400,
                                                    300, 300, 210.526316f, 103.448276f},
                                           GridCase{"Uhd", 3840, 2160, 3072, 1728, 19, 22, 8, 7, 768, 480, 384, 384,
                                                    216, 216, 213.333333f, 102.857143f}),
                         [](const ::testing::TestParamInfo<GridCase>& p) { return p.param.name; });

// One axis at a time: points and exponent are the expected result for a source of src and a
// destination of dst pixels.
struct AxisCase {
    const char* name;
    int src, dst;
    int points, exponent;
};
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class GridSearchEdges : public ::testing::TestWithParam<AxisCase> {};

// Least extent max(src + 256, 2 src - dst): 1728 + 256 = 1984 = 31 x 64 exactly; one pixel more needs 128.
TEST_P(GridSearchEdges, FirstExponentBelow32Cells) {
    const AxisCase& c = GetParam();
    _AI_EIS_init_param g{};
    // The vertical sizes stay at 64, which needs just 5 cells of 64 (64 + 256 = 320), so the
    // horizontal axis alone decides the case. The call answers 0 even when no exponent fits; the
    // sign of that is a single point, thus no cells.
    EXPECT_EQ(GetAiPictureGrid(c.src, 64, c.dst, 64, &g), 0);
    EXPECT_EQ(g.gyro_grid_wnum, c.points);
    EXPECT_EQ(g.cgsize_exp_h, c.exponent);
}

// OnePixelMore needs 1985 pixels: 15.5 cells of 128 round up to 16, giving 17 points. In
// HugeSourceNoOverflow 2 x src is about 4.29e9, beyond a 32-bit int, so the extent must be formed
// in a wider type or it could wrap to a small value that seems to fit.
INSTANTIATE_TEST_SUITE_P(Edges, GridSearchEdges,
                         ::testing::Values(AxisCase{"Exactly31Cells", 1728, 1728, 32, 6},
                                           AxisCase{"OnePixelMore", 1729, 1729, 17, 7},
                                           AxisCase{"TooLarge", 16000, 16000, 1, 0},
                                           AxisCase{"HugeSourceNoOverflow", 2147483000, 0, 1, 0}),
                         [](const ::testing::TestParamInfo<AxisCase>& p) { return p.param.name; });

TEST(GridGeometry, GridTooSmallIsRefusedBeforeAnyDivision) {
    ruvov3test::LogCapture log;
    FrameGridGeometry g{};
    // Only the width is too large here; the height of 480 would get a grid. The refusal still
    // comes before either step is worked out, which is why both steps keep the 0 they started
    // with.
    EXPECT_EQ(ComputeFrameGridGeometry(16000, 480, 15000, 384, false, 0, 0, &g), 1);
    EXPECT_EQ(g.grid.gyro_grid_wnum, 1);
    EXPECT_EQ(g.gridStepW, 0.0f);  // not a division by 0 cells
    EXPECT_EQ(g.gridStepH, 0.0f);
    EXPECT_TRUE(log.Contains("error, gird width:0 < input video width:16000, set initOk to 0."));
}

TEST(GridGeometry, DestinationLargerThanSourceIsClamped) {
    ruvov3test::LogCapture log;
    FrameGridGeometry g{};
    // An oversized destination is not an error: the call still answers 0 and reports the change
    // through dstClamped and the log. Without the clamp the pads would be negative, (640 - 700) /
    // 2 = -30.
    ASSERT_EQ(ComputeFrameGridGeometry(640, 480, 700, 500, false, 0, 0, &g), 0);
    EXPECT_TRUE(g.dstClamped);
    EXPECT_EQ(g.dstWidth, 640);
    EXPECT_EQ(g.dstHeight, 480);
    EXPECT_EQ(g.padLeft, 0);
    EXPECT_EQ(g.padRight, 0);
    EXPECT_EQ(g.padTop, 0);
    EXPECT_EQ(g.padBottom, 0);
    EXPECT_TRUE(log.Contains("destination (700,500) outside the source (640,480), clamped to (640,480)"));
}

struct MacroCase {
    const char* name;
    // halfPad is the margin on one side of the centred window, the furthest the window can move
    // before it leaves the source.
    int diff, halfPad, expected;
};
void PrintTo(const MacroCase& c, std::ostream* os) { *os << c.name; }

class SuperMacroOffset : public ::testing::TestWithParam<MacroCase> {};

TEST_P(SuperMacroOffset, LimitedToTheHalfPad) {
    EXPECT_EQ(LimitSuperMacroOffset(GetParam().diff, GetParam().halfPad), GetParam().expected);
}

// Two limits apply: a moderate offset is cut to the half-pad with its sign kept (-300 becomes
// -100), while a very large one is dropped to 0 (651 and -700). IntMin has no positive counterpart
// in an int, so taking its absolute value in that type would overflow. It is written as a
// subtraction because 2147483648 is not an int literal.
INSTANTIATE_TEST_SUITE_P(Rule, SuperMacroOffset,
                         ::testing::Values(MacroCase{"BeyondResetLimit", -700, 100, 0},
                                           MacroCase{"NegativeBeyondHalfPad", -300, 100, -100},
                                           MacroCase{"PositiveBeyondHalfPad", 300, 100, 100},
                                           MacroCase{"Inside", 90, 100, 90}, MacroCase{"AtHalfPad", -100, 100, -100},
                                           MacroCase{"Positive651", 651, 100, 0},
                                           MacroCase{"IntMin", -2147483647 - 1, 100, 0}),
                         [](const ::testing::TestParamInfo<MacroCase>& p) { return p.param.name; });

TEST(GridGeometry, SuperMacroOffsetMovesTheWindowAndPads) {
    ruvov3test::LogCapture log;
    FrameGridGeometry g{};
    // 1200 x 1000 to 1000 x 800: half-pads 100; x offset 300 becomes 100, y offset -40 stays.
    ASSERT_EQ(ComputeFrameGridGeometry(1200, 1000, 1000, 800, true, 300, -40, &g), 0);
    EXPECT_EQ(g.dstDiffX, 100);
    EXPECT_EQ(g.dstDiffY, -40);
    // The crop corner is the half-pad plus the limited offset: 100 + 100 = 200 across and 100 - 40
    // = 60 down.
    EXPECT_EQ(g.dstCropX, 200);
    EXPECT_EQ(g.dstCropY, 60);
    EXPECT_EQ(g.padLeft, 200);
    // Moving the window shifts margin from one side to the other, so the two pads of an axis still
    // sum to source minus destination: 200 + 0 and 60 + 140.
    EXPECT_EQ(g.padRight, 0);
    EXPECT_EQ(g.padTop, 60);
    EXPECT_EQ(g.padBottom, 140);
    EXPECT_TRUE(log.Contains("unvalid dstX(300),exceed thres(100),fixed to 100"));
    // The same offsets with the super-macro flag off.
    FrameGridGeometry plain{};
    ASSERT_EQ(ComputeFrameGridGeometry(1200, 1000, 1000, 800, false, 300, -40, &plain), 0);
    EXPECT_EQ(plain.dstDiffX, 0);  // only super-macro frames carry an offset
    EXPECT_EQ(plain.padLeft, 100);
}

struct ZoomCase {
    const char* name;
    float zoomRatio, postZoom;
    int scalingMode;
    float zoomVis;
    int srcW, srcH, dstW, dstH;
    float expected;
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

class ZoomFactorTable : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomFactorTable, Factor) {
    const ZoomCase& c = GetParam();
    const float f =
        ComputeZoomFactor(c.zoomRatio, c.postZoom, c.scalingMode, c.zoomVis, c.srcW, c.srcH, c.dstW, c.dstH);
    EXPECT_NEAR(f, c.expected, 1e-6f) << f;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// With zoom usable, mode 0 and post zoom 0, the width ratio counts: 320 / 640 = 0.5, but 0.8 when
// the widths are equal. The post zoom rows fit 1 / postZoom held to at most 1: 1 / 0.5 = 2 becomes
// 1, 1 / 2 stays 0.5. A negative width would give -64 / 640 = -0.1 and is raised to 0.001. NaN and
// infinity must be caught before the mode is looked at, since InfiniteZoomGivesOne asks for mode 1
// and still expects 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, ZoomFactorTable,
    ::testing::Values(ZoomCase{"ZoomAtMinimumGivesOne", 0.001f, 0, 0, 1, 640, 480, 640, 400, 1.0f},
                      ZoomCase{"JustAboveMinimumSameWidth", 0.0011f, 0, 0, 1, 640, 480, 640, 400, 0.8f},
                      ZoomCase{"PostZoomHalf", 1, 0.5f, 0, 1, 640, 480, 320, 200, 1.0f},
                      ZoomCase{"PostZoomTwo", 1, 2.0f, 0, 1, 640, 480, 320, 200, 0.5f},
                      ZoomCase{"ScalingByZoomAbove", 11.05f, 0, 1, 10.0f, 640, 480, 320, 200, 0.83f},
                      ZoomCase{"ScalingByZoomBelow", 9.16f, 0, 1, 8.29f, 640, 480, 320, 200, 1.0f},
                      ZoomCase{"ScalingByCropFixed", 1, 0, 4, 1, 640, 480, 320, 200, 0.8f},
                      ZoomCase{"FixedResolutionRatio", 1, 0, 0, 1, 640, 480, 320, 200, 0.5f},
                      ZoomCase{"NaNZoomGivesOne", kNaN, 0, 0, 1, 640, 480, 320, 200, 1.0f},
                      ZoomCase{"InfiniteZoomGivesOne", kInf, 0, 1, kInf, 640, 480, 320, 200, 1.0f},
                      ZoomCase{"NegativeDestinationLowerLimit", 1, 0, 0, 1, 640, 480, -64, 200, 0.001f}),
    [](const ::testing::TestParamInfo<ZoomCase>& p) { return p.param.name; });

// Output size by zoom: multiples of 8; no usable zoom keeps the input; a tiny zoom saturates, never overflows.
struct OutputByZoomCase {
    const char* name;
    float zoom;
    int outW, outH;
};
void PrintTo(const OutputByZoomCase& c, std::ostream* os) { *os << c.name; }
class OutputByZoom : public ::testing::TestWithParam<OutputByZoomCase> {};
TEST_P(OutputByZoom, Size) {
    // Starting from -1 shows that both outputs are written even when the zoom is unusable.
    int w = -1;
    int h = -1;
    EXPECT_EQ(CalcOutputResolutionByZoomRatio(4000, 3000, &w, &h, GetParam().zoom), 0);
    EXPECT_EQ(w, GetParam().outW);
    EXPECT_EQ(h, GetParam().outH);
}
// Zoom2 gives 3000 / 2 = 1500, which is not a multiple of 8 and goes up to 1504; Zoom3 gives
// 1333.3, which becomes 1336. At 1e-6 the sizes would be about 4e9 and 3e9, so both stop at
// 2147483640, the largest multiple of 8 an int holds.
INSTANTIATE_TEST_SUITE_P(Zooms, OutputByZoom,
                         ::testing::Values(OutputByZoomCase{"Zoom2", 2.0f, 2000, 1504},
                                           OutputByZoomCase{"Zoom3", 3.0f, 1336, 1000},
                                           OutputByZoomCase{"ZoomZeroKeepsTheInput", 0.0f, 4000, 3000},
                                           OutputByZoomCase{"ZoomNaNKeepsTheInput", std::nanf(""), 4000, 3000},
                                           OutputByZoomCase{"Zoom1e-6Saturates", 1e-6f, 2147483640, 2147483640},
                                           OutputByZoomCase{"Zoom1e-3", 1e-3f, 4000000, 3000000}),
                         [](const ::testing::TestParamInfo<OutputByZoomCase>& p) {
                             std::string n = p.param.name;
                             // GoogleTest refuses parameter names with a hyphen, and the names
                             // with a negative exponent have one.
                             for (char& ch : n) {
                                 if (ch == '-') ch = '_';
                             }
                             return n;
                         });

// 514 and 386 each lie 2 above the expected size, so a low bit left set would show.
TEST(FrameDestination, ScalingMode3ClearsTheLowBits) {
    int w = 0;
    int h = 0;
    ComputeFrameDestination(3, 514, 386, 640, 480, 0.8f, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);
    ComputeFrameDestination(1, 514, 386, 641, 481, 0.8f, &w, &h);  // 512.8 -> 513 -> 512; 384.8 -> 385 -> 384
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);
}

struct ResolutionCase {
    const char* name;
    int w, h;
    bool valid;
};
void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }
class ResolutionValid : public ::testing::TestWithParam<ResolutionCase> {};
TEST_P(ResolutionValid, EvenAndAtLeast64) {
    EXPECT_EQ(CheckResolutionValid(GetParam().w, GetParam().h), GetParam().valid);
}
// LowHeight and Negative are even, so the lower limit alone refuses them; OddWidth is above the
// limit and fails for being odd.
INSTANTIATE_TEST_SUITE_P(Sizes, ResolutionValid,
                         ::testing::Values(ResolutionCase{"Smallest", 64, 64, true},
                                           ResolutionCase{"OddHeight", 66, 63, false},
                                           ResolutionCase{"LowHeight", 66, 62, false},
                                           ResolutionCase{"OddWidth", 65, 64, false},
                                           ResolutionCase{"Negative", -64, 64, false}),
                         [](const ::testing::TestParamInfo<ResolutionCase>& p) { return p.param.name; });

// A 3 x 3 point grid of 64-pixel cells over a 100 x 100 source, every point displaced by (row, column).
class GridReading : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Points are x, y pairs, and rows lie kGridRowFloats apart however few columns are
                // in use. As each displacement equals its point's own column and row, a bilinear
                // reading returns the position in cells, which makes the expected values easy to
                // derive.
                blocks_[r * kGridRowFloats + 2 * c] = static_cast<float>(c);
                blocks_[r * kGridRowFloats + 2 * c + 1] = static_cast<float>(r);
            }
        }
        // An output of 80 inside a source of 100 leaves a crop of 10 per side. Two cells of 1 << 6
        // pixels span 128, which overhangs the source by 14 per side. Together they put output 0
        // at grid 24.
        grid_ = DstGridDesc{1.0f, 80, 80, 80, 80, 6, 6, 3, 3, blocks_};
    }
    float blocks_[2048] = {};
    DstGridDesc grid_{};
};

// Output (0, 0) lies at grid (10 + 14, 10 + 14) = (24, 24): a quarter of 64 into cell 0 (xCrop 10, offset 14).
TEST_F(GridReading, BilinearInsideACell) {
    float x = -1;
    float y = -1;
    ASSERT_EQ(HomographyWarpDstCoord(&grid_, 100, 100, &x, &y, 0.0f, 0.0f), 0);
    EXPECT_NEAR(x, 24.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(y, 24.0f / 64.0f, 1e-6f);
    // Output (79, 79) at grid 103: cell 1, 39 pixels in.
    ASSERT_EQ(HomographyWarpDstCoord(&grid_, 100, 100, &x, &y, 79.0f, 79.0f), 0);
    EXPECT_NEAR(x, 1.0f + 39.0f / 64.0f, 1e-6f);
}

// Grid 128 divided by 64 is column 2, which has points but no cell after it. It has to be read as
// cell 1 with a fraction of 1, or the interpolation would reach for a fourth column.
TEST_F(GridReading, LastGridLineBelongsToTheCellBeforeIt) {
    float x = -1;
    float y = -1;
    ASSERT_EQ(HomographyWarpDstCoord(&grid_, 100, 100, &x, &y, 104.0f, 104.0f), 0);  // grid 128: the far corner
    EXPECT_NEAR(x, 2.0f, 1e-6f);
    EXPECT_NEAR(y, 2.0f, 1e-6f);
}

TEST_F(GridReading, OutsideTheGridAnswersOneAndZero) {
    ruvov3test::LogCapture log;
    // -25 lands on grid -1 and 105 on 129, one pixel beyond either end. NaN compares false with
    // everything, so a check that only asks whether a value is too small or too large would let it
    // through to an undefined conversion to int.
    for (const float p : {-25.0f, 105.0f, kNaN}) {
        float x = -1;
        float y = -1;
        EXPECT_EQ(HomographyWarpDstCoord(&grid_, 100, 100, &x, &y, p, 0.0f), 1) << p;
        // The outputs are cleared from -1 to 0, so a refused point reads as no displacement.
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
    }
    // Grid -1 must round down to column -1; truncation towards zero would give column 0 and accept
    // the point. The row is 0 because y = 0 lies at grid 24.
    EXPECT_TRUE(log.Contains("grid col ID -1, grid row ID 0"));
}

}  // namespace
