// Grid and point warps: displacements through row homographies, OIS grids, backward warps and extrapolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisWarp.h"
#include "core/eis/FrameFeatureInfo.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

// 640 x 480 source: 15 x 13 points of 64-pixel cells, overhanging by 128 and 144 pixels.
WarpGridFrame Frame640() { return WarpGridFrame{13, 15, 6, 6, 640, 480, 64, 50, 48, 40}; }

std::vector<float> Translation(float tx, float ty) { return {1, 0, tx, 0, 1, ty, 0, 0, 1}; }

std::vector<std::vector<float>> SameRows(const std::vector<float>& h) {
    return std::vector<std::vector<float>>(kWarpGridMaxRows, h);
}

float& X(float* a, int r, int c) { return a[r * kWarpGridRowFloats + c * 2]; }
float& Y(float* a, int r, int c) { return a[r * kWarpGridRowFloats + c * 2 + 1]; }

struct Allocated : WarpParam {
    Allocated() {
        EXPECT_TRUE(CreateWarpParam());
        ResetWarpParam(7);
    }
};

TEST(WarpGridReference, CentredOnTheImage) {
    WarpGridFrame f = Frame640();
    EXPECT_EQ(WarpGridRefX(f, 0), -128.0f);  // (14 x 64 - 640) / 2
    EXPECT_EQ(WarpGridRefX(f, 14), 768.0f);
    EXPECT_EQ(WarpGridRefY(f, 0), -144.0f);  // (12 x 64 - 480) / 2
    EXPECT_EQ(WarpGridRefY(f, 12), 624.0f);
}

// ---- Displacement of one point: quantisation, clipping, the non-finite guard ----

struct DisplacementCase {
    std::string name;
    std::vector<float> h;
    float dx;
    float dy;
    bool nonFinite;
};

void PrintTo(const DisplacementCase& c, std::ostream* os) { *os << c.name; }

class WarpDisplacementTable : public ::testing::TestWithParam<DisplacementCase> {};

TEST_P(WarpDisplacementTable, QuantisedAndClippedToThePads) {
    const DisplacementCase& c = GetParam();
    float dx = -1.0f, dy = -1.0f;
    bool nonFinite = false;
    WarpDisplacement(Frame640(), 100.0f, 60.0f, c.h.data(), dx, dy, &nonFinite);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
    EXPECT_EQ(nonFinite, c.nonFinite);
}

// Pads: left 64, right 50, top 48, bottom 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarpDisplacementTable,
    ::testing::Values(DisplacementCase{"ScaledIdentity", {2, 0, 0, 0, 2, 0, 0, 0, 2}, 0.0f, 0.0f, false},
                      DisplacementCase{"HalfSixteenthRoundsAway", Translation(0.03125f, -0.03125f), 0.0625f, -0.0625f,
                                       false},
                      DisplacementCase{"BelowHalfSixteenthIsZero", Translation(-0.03f, 0.03f), 0.0f, 0.0f, false},
                      DisplacementCase{"ThreeHalfSixteenths", Translation(0.09375f, 1.0f), 0.125f, 1.0f, false},
                      DisplacementCase{"ClippedToRightAndBottomPads", Translation(80.0f, 45.0f), 50.0f, 40.0f, false},
                      DisplacementCase{"ClippedToLeftAndTopPads", Translation(-80.0f, -60.0f), -64.0f, -48.0f, false},
                      // Projective: z = 0.001 x 100 + 1 = 1.1, so x' = 100 / 1.1, y' = 60 / 1.1.
                      DisplacementCase{"Projective", {1, 0, 0, 0, 1, 0, 0.001f, 0, 1}, -9.0625f, -5.4375f, false},
                      DisplacementCase{"ZeroThirdRow", {1, 0, 0, 0, 1, 0, 0, 0, 0}, 0.0f, 0.0f, true},
                      DisplacementCase{"NaNEntry", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0f, 0.0f, true}),
    [](const ::testing::TestParamInfo<DisplacementCase>& i) { return i.param.name; });

TEST(WarpBlockGrids, TranslationFillsDiffRefAndWarp) {
    WarpGridFrame f = Frame640();
    Allocated w;
    ruvov3test::LogCapture log;
    WarpBlockGrids(f, SameRows(Translation(3.5f, -2.25f)), w);
    EXPECT_TRUE(log.Lines().empty());
    for (int r = 0; r < f.gridHnum; ++r) {
        for (int c = 0; c < f.gridWnum; ++c) {
            ASSERT_EQ(X(w.gyroBlockDiff, r, c), 3.5f);
            ASSERT_EQ(Y(w.gyroBlockDiff, r, c), -2.25f);
            ASSERT_EQ(X(w.gyroBlockRef, r, c), WarpGridRefX(f, c));
            ASSERT_EQ(Y(w.gyroBlockWarp, r, c), WarpGridRefY(f, r) - 2.25f);
        }
    }
    EXPECT_EQ(X(w.gyroBlockDiff, 0, f.gridWnum), 0.0f);  // beyond the grid: untouched
}

TEST(WarpBlockGrids, NonFiniteDisplacementsAreZeroAndLoggedOncePerFrame) {
    WarpGridFrame f = Frame640();
    Allocated w;
    std::vector<std::vector<float>> rows = SameRows(Translation(1.0f, 1.0f));
    rows[2] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    ruvov3test::LogCapture log;
    WarpBlockGrids(f, rows, w);
    EXPECT_EQ(log.Count("15 grid displacements not finite, written as 0"), 1u);
    EXPECT_EQ(X(w.gyroBlockDiff, 2, 4), 0.0f);
    EXPECT_EQ(X(w.gyroBlockWarp, 2, 4), WarpGridRefX(f, 4));
    EXPECT_EQ(X(w.gyroBlockDiff, 3, 4), 1.0f);
}

TEST(WarpPointsGridsOis, AffineRowsWithoutQuantisationOrClipping) {
    WarpGridFrame f = Frame640();
    Allocated w;
    // x' = 0.01 + 1.001 x, y' = 100 + y: the y shift exceeds every pad and is kept.
    WarpPointsGridsOis(f, SameRows({1.001f, 0, 0.01f, 0, 1, 100.0f}), w);
    float x = WarpGridRefX(f, 3);
    EXPECT_FLOAT_EQ(X(w.oisBlockDiff, 1, 3), 0.01f + 1.001f * x - x);
    EXPECT_EQ(Y(w.oisBlockDiff, 1, 3), 100.0f);
    EXPECT_EQ(Y(w.oisBlockRef, 1, 3), WarpGridRefY(f, 1));
    EXPECT_EQ(Y(w.oisBlockWarp, 1, 3), WarpGridRefY(f, 1) + 100.0f);
}

// ---- Triangle test on one hand-made cell ----

// One cell: warped corners (0,0), (10,0), (0,10), (10,10); x displacements TL 1, TR 2, BL 3, BR 4.
struct OneCell : Allocated {
    OneCell() {
        X(gyroBlockWarp, 0, 1) = 10.0f;
        Y(gyroBlockWarp, 1, 0) = 10.0f;
        X(gyroBlockWarp, 1, 1) = 10.0f;
        Y(gyroBlockWarp, 1, 1) = 10.0f;
        X(gyroBlockDiff, 0, 0) = 1.0f;
        X(gyroBlockDiff, 0, 1) = 2.0f;
        X(gyroBlockDiff, 1, 0) = 3.0f;
        X(gyroBlockDiff, 1, 1) = 4.0f;
    }
};

TEST(JudgePointInTri, DiagonalPointBlendsTheDiagonalCorners) {
    OneCell w;
    FeaturePoint out{0, 0};
    ASSERT_TRUE(JudgePointInTri(w.gyroBlockWarp, w.gyroBlockDiff, 0, 0, {5.0f, 5.0f}, out));
    EXPECT_FLOAT_EQ(out.x, 5.0f - 2.5f);  // (1 x 25 + 4 x 25) / 50; TR's weight is 0
    EXPECT_FLOAT_EQ(out.y, 5.0f);
}

TEST(JudgePointInTri, LowerTriangleUsesTheBottomLeftCorner) {
    OneCell w;
    FeaturePoint out{0, 0};
    // (2, 8) = 0.2 TL + 0.2 BR + 0.6 BL, so the displacement is 0.2 + 0.8 + 1.8.
    ASSERT_TRUE(JudgePointInTri(w.gyroBlockWarp, w.gyroBlockDiff, 0, 0, {2.0f, 8.0f}, out));
    EXPECT_NEAR(out.x, 2.0f - 2.8f, 1e-5f);
    EXPECT_FLOAT_EQ(out.y, 8.0f);
}

TEST(JudgePointInTri, OutsideTheBoxIsRejected) {
    OneCell w;
    FeaturePoint out{-200, -200};
    EXPECT_FALSE(JudgePointInTri(w.gyroBlockWarp, w.gyroBlockDiff, 0, 0, {10.5f, 5.0f}, out));
    EXPECT_EQ(out.x, -200.0f);
}

// ---- Backward warps of a uniformly moved grid ----

class BackwardWarp : public ::testing::Test {
  protected:
    void SetUp() override {
        WarpBlockGrids(f, SameRows(Translation(3.5f, -2.25f)), w);
        WarpPointsGridsOis(f, SameRows({1, 0, -1.5f, 0, 1, 4.0f}), w);
    }
    WarpGridFrame f = Frame640();
    Allocated w;
    std::vector<FeaturePoint> points = {{100.3f, 200.7f}, {0.0f, 0.0f}, {639.0f, 479.0f}, {-150.0f, -160.0f}};
};

TEST_F(BackwardWarp, InsidePointsLoseTheDisplacementOutsidePointsKeepOut) {
    std::vector<FeaturePoint> out(points.size(), FeaturePoint{-200.0f, -200.0f});
    WarpPointsInGridBackward(f, w, points, out);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].x, points[i].x - 3.5f, 1e-3f) << i;
        EXPECT_NEAR(out[i].y, points[i].y + 2.25f, 1e-3f) << i;
    }
    EXPECT_EQ(out[3].x, -200.0f);
    EXPECT_EQ(out[3].y, -200.0f);
}

TEST_F(BackwardWarp, OisArraysAreUsedByTheOisTwins) {
    std::vector<FeaturePoint> out(points.size(), FeaturePoint{-200.0f, -200.0f});
    WarpPointsInGridBackward2Ois(f, w, points, out);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(out[i].x, points[i].x + 1.5f, 1e-3f) << i;
        EXPECT_NEAR(out[i].y, points[i].y - 4.0f, 1e-3f) << i;
    }
}

TEST_F(BackwardWarp, TopLeftOutsidePointExtrapolatesFromCornerRightNeighbourAndBelow) {
    int r0 = -1, c0 = -1, r1 = -1, c1 = -1, r2 = -1, c2 = -1;
    DetermineThreePointsForExtrap(f, w, r0, c0, r1, c1, r2, c2, points[3], true);
    EXPECT_EQ(std::vector<int>({r0, c0, r1, c1, r2, c2}), std::vector<int>({0, 0, 0, 1, 1, 0}));
    std::vector<FeaturePoint> out(points.size(), FeaturePoint{-200.0f, -200.0f});
    WarpPointsInGridBackward2(f, w, points, out);
    EXPECT_NEAR(out[3].x, -150.0f - 3.5f, 1e-3f);
    EXPECT_NEAR(out[3].y, -160.0f + 2.25f, 1e-3f);
}

TEST_F(BackwardWarp, BottomRightOutsidePointUsesTheLastRow) {
    int r0 = -1, c0 = -1, r1 = -1, c1 = -1, r2 = -1, c2 = -1;
    DetermineThreePointsForExtrap(f, w, r0, c0, r1, c1, r2, c2, {900.0f, 700.0f}, true);
    EXPECT_EQ(std::vector<int>({r0, c0, r1, c1, r2, c2}), std::vector<int>({12, 14, 12, 13, 11, 14}));
}

TEST_F(BackwardWarp, OnlyPointsWithAnOutputSlotAreWritten) {
    std::vector<FeaturePoint> out(1, FeaturePoint{-200.0f, -200.0f});
    WarpPointsInGridBackward2(f, w, points, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, points[0].x - 3.5f, 1e-3f);
}

// ---- Backward warps on hand-made grids whose corners all move differently (backward_warp_reference.py) ----

using BackwardFn = void (*)(const WarpGridFrame&, const WarpParam&, const std::vector<FeaturePoint>&,
                            std::vector<FeaturePoint>&);

struct BackwardEntry {
    const char* name;
    BackwardFn fn;
    bool gyro;  // which arrays it reads
};

const BackwardEntry kBackwardEntries[] = {
    {"Backward", WarpPointsInGridBackward, true},
    {"BackwardOis", WarpPointsInGridBackwardOis, false},
    {"Backward2", WarpPointsInGridBackward2, true},
    {"Backward2Ois", WarpPointsInGridBackward2Ois, false},
};

// Writes warped positions and displacements of the given points, row by row, into the arrays an entry reads.
void FillGrid(WarpParam& w, bool gyro, const std::vector<std::vector<FeaturePoint>>& warp,
              const std::vector<std::vector<FeaturePoint>>& diff) {
    float* wa = gyro ? w.gyroBlockWarp : w.oisBlockWarp;
    float* da = gyro ? w.gyroBlockDiff : w.oisBlockDiff;
    for (size_t r = 0; r < warp.size(); ++r) {
        for (size_t c = 0; c < warp[r].size(); ++c) {
            X(wa, r, c) = warp[r][c].x;
            Y(wa, r, c) = warp[r][c].y;
            X(da, r, c) = diff[r][c].x;
            Y(da, r, c) = diff[r][c].y;
        }
    }
}

struct CellPointCase {
    std::string name;
    FeaturePoint p;
    FeaturePoint expected;
};

void PrintTo(const CellPointCase& c, std::ostream* os) { *os << c.name; }

class UnevenCell : public ::testing::TestWithParam<CellPointCase> {};

// Warped corners TL (0, 0), TR (12, 1), BL (-1, 10), BR (13, 11); displacements TL (1, -0.5), TR (2.5, 0.25),
// BL (-3, 1.5), BR (0.5, 2).
TEST_P(UnevenCell, EachCornerWeighsByTheAreaOppositeIt) {
    const CellPointCase& c = GetParam();
    const std::vector<std::vector<FeaturePoint>> warp = {{{0, 0}, {12, 1}}, {{-1, 10}, {13, 11}}};
    const std::vector<std::vector<FeaturePoint>> diff = {{{1, -0.5f}, {2.5f, 0.25f}}, {{-3, 1.5f}, {0.5f, 2}}};
    Allocated w;
    FeaturePoint judged{-200, -200};
    FillGrid(w, true, warp, diff);
    ASSERT_TRUE(JudgePointInTri(w.gyroBlockWarp, w.gyroBlockDiff, 0, 0, c.p, judged));
    EXPECT_NEAR(judged.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(judged.y, c.expected.y, 1e-5f);
    const WarpGridFrame f{2, 2, 4, 4, 16, 16, 8, 8, 8, 8};
    for (const BackwardEntry& e : kBackwardEntries) {
        Allocated g;
        FillGrid(g, e.gyro, warp, diff);
        std::vector<FeaturePoint> out(1, FeaturePoint{-200, -200});
        e.fn(f, g, {c.p}, out);
        EXPECT_NEAR(out[0].x, c.expected.x, 1e-5f) << e.name;
        EXPECT_NEAR(out[0].y, c.expected.y, 1e-5f) << e.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, UnevenCell,
    ::testing::Values(CellPointCase{"UpperTriangleNearTopRight", {8.0f, 2.0f}, {6.28571429f, 1.77310924f}},
                      CellPointCase{"UpperTriangleNearBottomRight", {11.0f, 6.5f}, {9.82142857f, 5.36239496f}},
                      CellPointCase{"LowerTriangleNearBottomLeft", {2.0f, 7.0f}, {3.05319149f, 6.04255319f}},
                      CellPointCase{"LowerTriangleNearLeftEdge", {0.5f, 8.5f}, {2.52659574f, 7.27127660f}}),
    [](const ::testing::TestParamInfo<CellPointCase>& i) { return i.param.name; });

struct ExtrapCase {
    std::string name;
    FeaturePoint p;
    std::vector<int> points;  // row0, col0, row1, col1, row2, col2
    FeaturePoint expected;
};

void PrintTo(const ExtrapCase& c, std::ostream* os) { *os << c.name; }

class UnevenExtrapolation : public ::testing::TestWithParam<ExtrapCase> {};

// A 2 x 3 grid; every point moves its own way.
TEST_P(UnevenExtrapolation, WeightsAreTheAreasOppositeEachGridPoint) {
    const ExtrapCase& c = GetParam();
    const std::vector<std::vector<FeaturePoint>> warp = {{{0, 0}, {16, 1}, {33, 0}}, {{-1, 16}, {17, 17}, {32, 18}}};
    const std::vector<std::vector<FeaturePoint>> diff = {{{0.5f, -1}, {2, 0.75f}, {-1.5f, 0.25f}},
                                                         {{3, 1}, {-0.5f, -2}, {1, 1.5f}}};
    const WarpGridFrame f{2, 3, 4, 4, 32, 16, 8, 8, 8, 8};
    for (bool gyro : {true, false}) {
        Allocated w;
        FillGrid(w, gyro, warp, diff);
        int r0 = -1, c0 = -1, r1 = -1, c1 = -1, r2 = -1, c2 = -1;
        DetermineThreePointsForExtrap(f, w, r0, c0, r1, c1, r2, c2, c.p, gyro);
        EXPECT_EQ(std::vector<int>({r0, c0, r1, c1, r2, c2}), c.points) << gyro;
        std::vector<FeaturePoint> out(1, FeaturePoint{-200, -200});
        (gyro ? kBackwardEntries[2] : kBackwardEntries[3]).fn(f, w, {c.p}, out);
        EXPECT_NEAR(out[0].x, c.expected.x, 1e-4f) << gyro;
        EXPECT_NEAR(out[0].y, c.expected.y, 1e-4f) << gyro;
        // The warps without extrapolation leave it alone.
        (gyro ? kBackwardEntries[0] : kBackwardEntries[1]).fn(f, w, {c.p}, out);
        EXPECT_NEAR(out[0].x, c.expected.x, 1e-4f) << gyro;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, UnevenExtrapolation,
    ::testing::Values(ExtrapCase{"AboveTheTopRow", {26.0f, -6.0f}, {0, 2, 0, 1, 1, 2}, {26.0956023f, -6.63671128f}},
                      ExtrapCase{
                          "LeftOfTheBottomRow", {-7.0f, 11.0f}, {1, 0, 1, 1, 0, 0}, {-8.85234216f, 10.9592668f}}),
    [](const ::testing::TestParamInfo<ExtrapCase>& i) { return i.param.name; });

// Points carried forward through a turning camera's homography, then back through the grid built from it,
// land where they started within the grid's 1/16-pixel quantisation.
TEST(BackwardWarpRoundTrip, ForwardThroughTheHomographyThenBackThroughItsGrid) {
    const WarpGridFrame f = Frame640();
    std::vector<float> h(9);
    RotMatOIS(h.data(), 0.004f, -0.003f, 0.012f, 0.0f, 0.0f, 640.0f, 480.0f, 1500.0f);
    Allocated w;
    WarpBlockGrids(f, SameRows(h), w);
    // The grid's displacements change by more than a pixel across the image (roll and tilt).
    ASSERT_GT(std::fabs(X(w.gyroBlockDiff, 1, 1) - X(w.gyroBlockDiff, 11, 13)), 1.0f);
    std::vector<FeaturePoint> start, moved;
    for (float y : {17.3f, 130.9f, 250.5f, 401.1f, 470.2f}) {
        for (float x : {5.7f, 98.2f, 333.3f, 517.6f, 630.4f}) {
            const float z = h[6] * x + h[7] * y + h[8];
            start.push_back({x, y});
            moved.push_back({(h[0] * x + h[1] * y + h[2]) / z, (h[3] * x + h[4] * y + h[5]) / z});
        }
    }
    for (const BackwardEntry& e : kBackwardEntries) {
        if (!e.gyro) continue;
        std::vector<FeaturePoint> back(moved.size(), FeaturePoint{-200, -200});
        e.fn(f, w, moved, back);
        for (size_t i = 0; i < moved.size(); ++i) {
            EXPECT_NEAR(back[i].x, start[i].x, 0.04f) << e.name << " point " << i;
            EXPECT_NEAR(back[i].y, start[i].y, 0.04f) << e.name << " point " << i;
        }
    }
}

TEST(WarpBackwardEdges, GridWithoutPointsLeavesPointsWhereTheyAre) {
    WarpGridFrame f = Frame640();
    f.gridHnum = 0;
    Allocated w;
    std::vector<FeaturePoint> out(1, FeaturePoint{-200.0f, -200.0f});
    WarpPointsInGridBackward2(f, w, {{12.0f, 13.0f}}, out);
    EXPECT_EQ(out[0].x, 12.0f);
    EXPECT_EQ(out[0].y, 13.0f);
}

TEST(WarpOnRingFrame, TakesGridAndPadsFromTheFrameRecord) {
    auto frame = std::make_unique<StbFrameInfo>();
    frame->gyro_grid_hnum = 13;
    frame->gyro_grid_wnum = 15;
    frame->cgsize_exp_h = 6;
    frame->cgsize_exp_v = 5;
    frame->srcWidth = 640;
    frame->srcHeight = 480;
    frame->padLeft = 1;
    frame->padRight = 2;
    frame->padTop = 3;
    frame->padBottom = 4;
    WarpGridFrame g = WarpGridFrameOf(frame.get());
    EXPECT_EQ(g.cellExpH, 6);
    EXPECT_EQ(g.cellExpV, 5);
    EXPECT_EQ(WarpGridRefY(g, 0), -(12 * 32 - 480) / 2.0f);
    Allocated w;
    WarpBlockGrids(frame.get(), SameRows(Translation(10.0f, 10.0f)), {}, w);
    EXPECT_EQ(X(w.gyroBlockDiff, 12, 14), 2.0f);  // right pad
    EXPECT_EQ(Y(w.gyroBlockDiff, 12, 14), 4.0f);  // bottom pad
}

// One window frame of a feature buffer: 640 x 480, rows turning about x a little more per row.
struct ForwardFixture {
    ForwardFixture() : info(0, 0, kWarpGridMaxRows, nullptr, false), frame(std::make_unique<StbFrameInfo>()) {
        frame->gyro_grid_hnum = 13;
        frame->gyro_grid_wnum = 15;
        frame->cgsize_exp_h = 6;
        frame->cgsize_exp_v = 6;
        frame->srcWidth = 640;
        frame->srcHeight = 480;
        frame->padLeft = frame->padRight = frame->padTop = frame->padBottom = 100;
        info.infoSeq.assign(1, frame.get());
        info.focal0.assign(1, 500.0f);
        info.rot.assign(1, std::vector<double>(96, 0.0));
    }
    void Tilt(double perRow) {
        for (int r = 0; r < 32; ++r) info.rot[0][3 * r + 1] = perRow * (r - 6);
    }
    FrameFeatureInfo info;
    std::unique_ptr<StbFrameInfo> frame;
};

TEST(WarpPointsForward, EqualRowRotationsMoveNothing) {
    ForwardFixture f;
    std::vector<FeaturePoint> points = {{100.5f, 50.25f}, {5000.0f, 10.0f}};
    std::vector<FeaturePoint> out(2, FeaturePoint{-200.0f, -200.0f});
    WarpPointsForward(f.info, 0, points, out);
    EXPECT_NEAR(out[0].x, 100.5f, 1e-4f);
    EXPECT_NEAR(out[0].y, 50.25f, 1e-4f);
    EXPECT_EQ(out[1].x, -200.0f);  // outside the grid's cells: kept
}

TEST(WarpPointsForward, GridPointTakesItsDisplacementAndTheNearSearchUndoesIt) {
    ForwardFixture f;
    f.Tilt(0.002);
    WarpGridFrame g = WarpGridFrameOf(f.frame.get());
    const FeaturePoint p{WarpGridRefX(g, 3), WarpGridRefY(g, 2)};  // grid point (2, 3)
    std::vector<FeaturePoint> fwd(1, FeaturePoint{0, 0});
    WarpPointsForward(f.info, 0, {p}, fwd);
    EXPECT_GT(std::fabs(fwd[0].y - p.y), 0.5f);  // the row's turn moves it
    // Back through the same frame's grid (rebuilt here): within the 1/16-pixel quantisation.
    WarpParam w(0, kWarpGridFloats);
    ASSERT_TRUE(w.CreateWarpParam());
    w.ResetWarpParam(0);
    std::vector<std::vector<float>> rows(32, std::vector<float>(9, 0.0f));
    for (int r = 0; r < 13; ++r) {
        RotMatOIS(rows[r].data(), 0.0f, static_cast<float>(0.002 * (r - 6)), 0.0f, 0, 0, 640, 480, 500.0f);
    }
    WarpBlockGrids(g, rows, w);
    std::vector<FeaturePoint> back(1, FeaturePoint{0, 0});
    WarpPointsInNearGridsBackward(f.info, w, fwd, back);
    EXPECT_NEAR(back[0].x, p.x, 0.07f);
    EXPECT_NEAR(back[0].y, p.y, 0.07f);
    std::vector<FeaturePoint> far(1, FeaturePoint{0, 0});
    WarpPointsInNearGridsBackward(f.info, w, {{-1000.0f, -1000.0f}}, far);
    EXPECT_EQ(far[0].x, -200.0f);
}

// Points at the grid's lower and left edges: the last cell row blends its grid points with the zero displacement
// below the grid; a point less than a cell left of the grid falls in the first cell and is extrapolated from it by
// its negative integer offset; a cell row or column beyond the grid is skipped.
struct ForwardEdgeCase {
    const char* name;
    int row;  // grid point the point is placed from
    int col;
    float offsetX;  // from that grid point
    float offsetY;
    bool warped;
};
void PrintTo(const ForwardEdgeCase& c, std::ostream* os) {
    *os << c.name << " (grid point " << c.row << ", " << c.col << " + (" << c.offsetX << ", " << c.offsetY << "))";
}
class WarpPointsForwardEdge : public ::testing::TestWithParam<ForwardEdgeCase> {};

TEST_P(WarpPointsForwardEdge, WarpsWhatTheCellsReach) {
    const ForwardEdgeCase& c = GetParam();
    ForwardFixture f;
    f.Tilt(0.002);
    WarpGridFrame g = WarpGridFrameOf(f.frame.get());
    // The frame's displacements, rebuilt from the same row turns.
    WarpParam w(0, kWarpGridFloats);
    ASSERT_TRUE(w.CreateWarpParam());
    w.ResetWarpParam(0);
    std::vector<std::vector<float>> rows(32, std::vector<float>(9, 0.0f));
    for (int r = 0; r < 13; ++r) {
        RotMatOIS(rows[r].data(), 0.0f, static_cast<float>(0.002 * (r - 6)), 0.0f, 0, 0, 640, 480, 500.0f);
    }
    WarpBlockGrids(g, rows, w);
    const auto d = [&](int r, int col, int k) {
        return r < 13 && col < 15 ? w.gyroBlockDiff[r * kWarpGridRowFloats + col * 2 + k] : 0.0f;
    };
    const FeaturePoint p{WarpGridRefX(g, c.col) + c.offsetX, WarpGridRefY(g, c.row) + c.offsetY};
    std::vector<FeaturePoint> out(1, FeaturePoint{-200.0f, -200.0f});
    WarpPointsForward(f.info, 0, {p}, out);
    if (!c.warped) {
        EXPECT_EQ(out[0].x, -200.0f);
        EXPECT_EQ(out[0].y, -200.0f);
        return;
    }
    // Bilinear weights of the integer offsets (truncated toward zero) inside the 64 x 64 cell.
    const float ox = static_cast<float>(static_cast<int>(c.offsetX));
    const float oy = static_cast<float>(static_cast<int>(c.offsetY));
    const float wTL = (64 - ox) * (64 - oy), wTR = ox * (64 - oy), wBL = (64 - ox) * oy, wBR = ox * oy;
    for (int k = 0; k < 2; ++k) {
        const float moved = (wTL * d(c.row, c.col, k) + wTR * d(c.row, c.col + 1, k) + wBL * d(c.row + 1, c.col, k) +
                             wBR * d(c.row + 1, c.col + 1, k)) /
                            4096.0f;
        EXPECT_NEAR(k == 0 ? out[0].x : out[0].y, (k == 0 ? p.x : p.y) + moved, 1e-3f) << (k == 0 ? "x" : "y");
    }
    EXPECT_GT(std::fabs(out[0].y - p.y), 0.5f);  // the edge rows are turned most
}

INSTANTIATE_TEST_SUITE_P(Edges, WarpPointsForwardEdge,
                         ::testing::Values(ForwardEdgeCase{"LastCellRow", 12, 3, 16.0f, 32.0f, true},
                                           ForwardEdgeCase{"LastCellRowAndColumn", 12, 14, 40.0f, 8.0f, true},
                                           ForwardEdgeCase{"JustLeftOfTheGrid", 11, 0, -3.5f, 20.0f, true},
                                           ForwardEdgeCase{"JustAboveTheGrid", 0, 4, 10.0f, -0.75f, true},
                                           ForwardEdgeCase{"ACellLeftOfTheGrid", 11, 0, -64.5f, 20.0f, false},
                                           ForwardEdgeCase{"BelowTheLastCellRow", 12, 3, 16.0f, 64.0f, false},
                                           ForwardEdgeCase{"RightOfTheLastCellColumn", 5, 14, 64.0f, 0.0f, false}),
                         [](const ::testing::TestParamInfo<ForwardEdgeCase>& p) { return p.param.name; });

TEST(WarpParamLifecycle, ResetZeroesAndMissingArraysAreReported) {
    Allocated w;
    w.gyroBlockDiff[5] = 3.0f;
    w.ResetWarpParam(9);
    EXPECT_EQ(w.frameIdx, 9);
    EXPECT_EQ(w.gyroBlockDiff[5], 0.0f);

    WarpParam empty(3, 0);
    ruvov3test::LogCapture log;
    EXPECT_FALSE(empty.CreateWarpParam());
    EXPECT_TRUE(
        log.Contains("gyroBlockDiff | gyroBlockRef | gyroBlockWarp | oisBlockDiff | oisBlockRef | "
                     "oisBlockWarp is nullptr."));
    empty.ResetWarpParam(4);
    EXPECT_EQ(empty.frameIdx, 4);
}

// The frame index and all six grid arrays of two warp states, compared byte for byte.
void ExpectSameGrids(const WarpParam& got, const WarpParam& want, const std::string& where) {
    EXPECT_EQ(got.frameIdx, want.frameIdx) << where;
    const float* a[6] = {got.gyroBlockRef, got.gyroBlockWarp, got.gyroBlockDiff,
                         got.oisBlockRef,  got.oisBlockWarp,  got.oisBlockDiff};
    const float* b[6] = {want.gyroBlockRef, want.gyroBlockWarp, want.gyroBlockDiff,
                         want.oisBlockRef,  want.oisBlockWarp,  want.oisBlockDiff};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(std::memcmp(a[k], b[k], sizeof(float) * kWarpGridFloats), 0) << "array " << k << ", " << where;
    }
}

// A clear of the built grids leaves the arrays as the full reset does, whatever the builds before it wrote:
// grids of other sizes, one set only, rows missing from the row list, several builds between clears.
struct ClearCase {
    const char* name;
    std::vector<WarpGridFrame> builds;  // built in turn (both sets unless gyroOnly) before the clear
    bool gyroOnly;
    size_t rowsGiven;  // rows of the lists handed to the builds
};
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearBuiltGridsTable : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearBuiltGridsTable, ZeroesWhatAFullResetZeroes) {
    const ClearCase& c = GetParam();
    Allocated cleared;
    Allocated reset;
    // A first round from fresh arrays, then the case's builds after a clear; the next build reads as after a reset.
    for (int round = 0; round < 2; ++round) {
        for (const WarpGridFrame& g : c.builds) {
            for (WarpParam* w : {static_cast<WarpParam*>(&cleared), static_cast<WarpParam*>(&reset)}) {
                WarpBlockGrids(g, std::vector<std::vector<float>>(c.rowsGiven, Translation(3.5f, -2.0f)), *w);
                if (!c.gyroOnly) {
                    WarpPointsGridsOis(g, std::vector<std::vector<float>>(c.rowsGiven, {1, 0, 1.5f, 0, 1, 2.5f}), *w);
                }
            }
        }
        cleared.ClearBuiltGrids(11 + round);
        reset.ResetWarpParam(11 + round);
        ExpectSameGrids(cleared, reset, "round " + std::to_string(round));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ClearBuiltGridsTable,
    ::testing::Values(
        ClearCase{"OneGrid", {Frame640()}, false, 32},
        ClearCase{"LargeThenSmall", {WarpGridFrame{32, 32, 4, 4, 400, 400, 8, 8, 8, 8}, Frame640()}, false, 32},
        ClearCase{"SmallThenWide", {Frame640(), WarpGridFrame{5, 32, 5, 5, 900, 100, 9, 9, 9, 9}}, false, 32},
        ClearCase{"GyroOnly", {Frame640()}, true, 32},
        ClearCase{"RowsMissingFromTheList", {WarpGridFrame{20, 31, 6, 6, 1920, 1080, 160, 160, 90, 90}}, false, 7},
        ClearCase{"CountsAbove32", {WarpGridFrame{40, 45, 5, 5, 900, 900, 20, 20, 20, 20}}, false, 32},
        ClearCase{"NothingBuilt", {}, false, 32}),
    [](const ::testing::TestParamInfo<ClearCase>& p) { return p.param.name; });

// A rebuild (the clear held back for the builds that follow it) leaves the arrays as a full reset and the same
// builds do, step after step: grids that shrink or widen, rows left out of a pointer list, short row lists, one set
// or no set built, and rows that lie in the arrays being cleared (they read the zeros of the clear).
enum class RebuildRows {
    All,           // every row, as lists
    ThirdLeftOut,  // every third row a null pointer
    FirstFive,     // a list of five rows
    InGyroWarp,    // pointers into the gyro warped points being cleared
};
enum class RebuildSets { Both, Gyro, Ois, None };

struct RebuildStep {
    WarpGridFrame frame;
    RebuildSets sets;
    RebuildRows rows;
};

struct RebuildCase {
    const char* name;
    std::vector<RebuildStep> steps;
};
void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

// The step's builds into w: row r's gyro homography a translation by (3.5 + r, -2 - r), its OIS row one by
// (1.5 + r, 2.5).
void RebuildBuilds(const RebuildStep& step, WarpParam& w) {
    std::vector<std::vector<float>> gyro;
    std::vector<std::vector<float>> ois;
    for (int r = 0; r < kWarpGridMaxRows; ++r) {
        const float f = static_cast<float>(r);
        gyro.push_back(Translation(3.5f + f, -2.0f - f));
        ois.push_back({1, 0, 1.5f + f, 0, 1, 2.5f, 0, 0, 1});
    }
    const size_t listed = step.rows == RebuildRows::FirstFive ? 5 : gyro.size();
    gyro.resize(listed);
    ois.resize(listed);
    const auto pointers = [&](const std::vector<std::vector<float>>& rows) {
        std::vector<const float*> p;
        for (int r = 0; r < kWarpGridMaxRows; ++r) {
            p.push_back(step.rows == RebuildRows::InGyroWarp ? w.gyroBlockWarp + 3 * r
                        : r % 3 == 1                         ? nullptr
                                                             : rows[static_cast<size_t>(r)].data());
        }
        return p;
    };
    const bool lists = step.rows == RebuildRows::All || step.rows == RebuildRows::FirstFive;
    if (step.sets == RebuildSets::Both || step.sets == RebuildSets::Ois) {
        if (lists) {
            WarpPointsGridsOis(step.frame, ois, w);
        } else {
            WarpPointsGridsOis(step.frame, pointers(ois).data(), w);
        }
    }
    if (step.sets == RebuildSets::Both || step.sets == RebuildSets::Gyro) {
        if (lists) {
            WarpBlockGrids(step.frame, gyro, w);
        } else {
            WarpBlockGrids(step.frame, pointers(gyro).data(), w);
        }
    }
}

class GridRebuildTable : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(GridRebuildTable, LeavesWhatAResetAndTheBuildsLeave) {
    const RebuildCase& c = GetParam();
    Allocated rebuilt;
    Allocated reset;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const int frame = 20 + static_cast<int>(i);
        rebuilt.BeginGridRebuild(frame);
        RebuildBuilds(c.steps[i], rebuilt);
        rebuilt.EndGridRebuild();
        reset.ResetWarpParam(frame);
        RebuildBuilds(c.steps[i], reset);
        ExpectSameGrids(rebuilt, reset, "step " + std::to_string(i));
    }
}

const WarpGridFrame kFull{32, 32, 4, 4, 400, 400, 8, 8, 8, 8};
const WarpGridFrame kTele{31, 18, 7, 7, 4000, 3000, 80, 80, 420, 420};
const WarpGridFrame kWide{5, 32, 5, 5, 900, 100, 9, 9, 9, 9};
constexpr RebuildRows kAll = RebuildRows::All;

INSTANTIATE_TEST_SUITE_P(
    Steps, GridRebuildTable,
    ::testing::Values(
        RebuildCase{
            "SameGridAgain",
            {{kFull, RebuildSets::Both, kAll}, {kTele, RebuildSets::Both, kAll}, {kTele, RebuildSets::Both, kAll}}},
        RebuildCase{"FewerRowsAndColumns", {{kFull, RebuildSets::Both, kAll}, {Frame640(), RebuildSets::Both, kAll}}},
        RebuildCase{"RowsLeftOut",
                    {{kTele, RebuildSets::Both, kAll},
                     {kTele, RebuildSets::Both, RebuildRows::ThirdLeftOut},
                     {kTele, RebuildSets::Both, kAll}}},
        RebuildCase{"ShortRowList",
                    {{kTele, RebuildSets::Both, kAll}, {kTele, RebuildSets::Both, RebuildRows::FirstFive}}},
        RebuildCase{"OneSetOrNoneBuilt",
                    {{kTele, RebuildSets::Both, kAll},
                     {kTele, RebuildSets::Gyro, kAll},
                     {kTele, RebuildSets::Both, kAll},
                     {kTele, RebuildSets::Ois, kAll},
                     {kTele, RebuildSets::None, kAll}}},
        RebuildCase{"RowsInTheArraysCleared",
                    {{kTele, RebuildSets::Both, kAll},
                     {kTele, RebuildSets::Gyro, RebuildRows::InGyroWarp},
                     {kTele, RebuildSets::Both, kAll},
                     {kTele, RebuildSets::Ois, RebuildRows::InGyroWarp}}},
        RebuildCase{"WiderAfterNarrower",
                    {{Frame640(), RebuildSets::Both, kAll},
                     {kWide, RebuildSets::Both, kAll},
                     {kFull, RebuildSets::Gyro, kAll}}}),
    [](const ::testing::TestParamInfo<RebuildCase>& p) { return p.param.name; });

// An OIS grid build that may find its grid held (WarpPointsGridsOisUnlessHeld) leaves every array as the plain build
// does, step after step: after builds of the same or other inputs (one float step, a row given or not, other
// geometry), after a reset, a rebuild that builds no OIS grid or one around it, a gyro build, and rows read from the
// OIS arrays themselves.
enum class HeldOp {
    Intake,         // pointer rows as the raw-rotation filter builds them
    UnlessHeld,     // the build under test (plain in the reference)
    Plain,          // a plain list build
    FromOisArrays,  // pointer rows into the OIS warped points
    Gyro,
    Reset,
    Begin,
    End,
};
enum class HeldRows {
    Base,          // row r: x + 1.5 + r, y + 2.5
    LastOneStep,   // the last row's x scale one float step up
    SeventhShort,  // row 7 too short to be given
    SeventhZero,   // row 7 all zeros
    Read,          // the values the last FromOisArrays step read, before it wrote
};

struct HeldStep {
    HeldOp op;
    HeldRows rows;
    WarpGridFrame frame;
};

struct HeldCase {
    const char* name;
    std::vector<HeldStep> steps;
};
RUVOV3_PRINT_ROW_BY_NAME(HeldCase)

std::vector<std::vector<float>> HeldOisRows(HeldRows kind, const std::vector<std::vector<float>>& read) {
    if (kind == HeldRows::Read) {
        return read;
    }
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < kWarpGridMaxRows; ++r) {
        rows.push_back({1, 0, 1.5f + static_cast<float>(r), 0, 1, 2.5f, 0, 0, 1});
    }
    if (kind == HeldRows::LastOneStep) {
        rows[30][0] = std::nextafter(1.0f, 2.0f);
    } else if (kind == HeldRows::SeventhShort) {
        rows[7].resize(5);
    } else if (kind == HeldRows::SeventhZero) {
        rows[7].assign(9, 0.0f);
    }
    return rows;
}

void HeldBuild(const HeldStep& step, WarpParam& w, bool underTest, std::vector<std::vector<float>>& read) {
    const std::vector<std::vector<float>> rows = HeldOisRows(step.rows, read);
    if (step.op == HeldOp::FromOisArrays) {
        read.clear();
        for (int r = 0; r < kWarpGridMaxRows; ++r) {
            const float* a = w.oisBlockWarp + r * kWarpGridRowFloats;
            read.push_back({a[0], a[1], a[2], a[3], a[4], a[5], 0, 0, 1});
        }
    }
    std::vector<const float*> pointers;
    for (int r = 0; r < kWarpGridMaxRows; ++r) {
        const std::vector<float>& row = rows[static_cast<size_t>(r)];
        pointers.push_back(step.op == HeldOp::FromOisArrays ? w.oisBlockWarp + r * kWarpGridRowFloats
                           : row.size() >= 6                ? row.data()
                                                            : nullptr);
    }
    switch (step.op) {
        case HeldOp::Intake:
        case HeldOp::FromOisArrays:
            WarpPointsGridsOis(step.frame, pointers.data(), w);
            break;
        case HeldOp::UnlessHeld:
            if (underTest) {
                WarpPointsGridsOisUnlessHeld(step.frame, rows, w);
            } else {
                WarpPointsGridsOis(step.frame, rows, w);
            }
            break;
        case HeldOp::Plain:
            WarpPointsGridsOis(step.frame, rows, w);
            break;
        case HeldOp::Gyro:
            WarpBlockGrids(step.frame, SameRows(Translation(3.5f, -2.0f)), w);
            break;
        case HeldOp::Reset:
            w.ResetWarpParam(30);
            break;
        case HeldOp::Begin:
            w.BeginGridRebuild(31);
            break;
        case HeldOp::End:
            w.EndGridRebuild();
            break;
    }
}

class HeldOisGridTable : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldOisGridTable, LeavesWhatThePlainBuildLeaves) {
    const HeldCase& c = GetParam();
    Allocated held;
    Allocated plain;
    std::vector<std::vector<float>> heldRead;
    std::vector<std::vector<float>> plainRead;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        HeldBuild(c.steps[i], held, true, heldRead);
        HeldBuild(c.steps[i], plain, false, plainRead);
        ExpectSameGrids(held, plain, "step " + std::to_string(i));
    }
}

constexpr HeldRows kBase = HeldRows::Base;
HeldStep Held(HeldOp op, HeldRows rows = kBase, const WarpGridFrame& frame = kTele) { return {op, rows, frame}; }
WarpGridFrame TeleWith(int field, int32_t value) {
    WarpGridFrame f = kTele;
    int32_t* fields[] = {&f.gridHnum, &f.gridWnum, &f.cellExpH, &f.cellExpV, &f.srcWidth, &f.srcHeight};
    *fields[field] = value;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HeldOisGridTable,
    ::testing::Values(
        HeldCase{"SameInputsAsTheIntake", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld), Held(HeldOp::UnlessHeld)}},
        HeldCase{"LastRowOneFloatStepUp",
                 {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, HeldRows::LastOneStep), Held(HeldOp::UnlessHeld)}},
        HeldCase{"RowGivenAfterItWasNot",
                 {Held(HeldOp::Reset), Held(HeldOp::Intake, HeldRows::SeventhShort),
                  Held(HeldOp::UnlessHeld, HeldRows::SeventhZero)}},
        HeldCase{"FewerRows",
                 {Held(HeldOp::Intake), Held(HeldOp::Plain, kBase, TeleWith(0, 20)),
                  Held(HeldOp::UnlessHeld, kBase, TeleWith(0, 20)), Held(HeldOp::UnlessHeld)}},
        HeldCase{"FewerColumns", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, kBase, TeleWith(1, 12))}},
        HeldCase{"OtherCellWidth", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, kBase, TeleWith(2, 6))}},
        HeldCase{"OtherCellHeight", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, kBase, TeleWith(3, 6))}},
        HeldCase{"OtherWidth", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, kBase, TeleWith(4, 3840))}},
        HeldCase{"OtherHeight", {Held(HeldOp::Intake), Held(HeldOp::UnlessHeld, kBase, TeleWith(5, 2880))}},
        HeldCase{"ResetBetween", {Held(HeldOp::Intake), Held(HeldOp::Reset), Held(HeldOp::UnlessHeld)}},
        HeldCase{"RebuildWithoutAnOisGrid",
                 {Held(HeldOp::Intake), Held(HeldOp::Begin), Held(HeldOp::Gyro), Held(HeldOp::End),
                  Held(HeldOp::UnlessHeld)}},
        HeldCase{
            "RebuildAroundIt",
            {Held(HeldOp::Intake), Held(HeldOp::Begin), Held(HeldOp::UnlessHeld), Held(HeldOp::Gyro), Held(HeldOp::End),
             Held(HeldOp::Begin), Held(HeldOp::UnlessHeld, kBase, TeleWith(0, 20)), Held(HeldOp::End),
             Held(HeldOp::Begin), Held(HeldOp::UnlessHeld, kBase, TeleWith(0, 20)), Held(HeldOp::End)}},
        HeldCase{"GyroBuildBetween", {Held(HeldOp::Intake), Held(HeldOp::Gyro), Held(HeldOp::UnlessHeld)}},
        HeldCase{"RowsReadFromTheOisArrays",
                 {Held(HeldOp::Reset), Held(HeldOp::Plain), Held(HeldOp::FromOisArrays),
                  Held(HeldOp::UnlessHeld, HeldRows::Read)}}),
    [](const ::testing::TestParamInfo<HeldCase>& p) { return p.param.name; });

TEST(WarpPointsGridsOisUnlessHeld, LeavesTheArraysWhereTheyHoldTheGrid) {
    Allocated w;
    std::vector<std::vector<float>> read;
    HeldBuild(Held(HeldOp::Intake), w, true, read);
    // Written outside the warp's functions, as only a test does: a build of the held inputs leaves it.
    w.oisBlockRef[3] = 99.0f;
    HeldBuild(Held(HeldOp::UnlessHeld), w, true, read);
    EXPECT_EQ(w.oisBlockRef[3], 99.0f);
    HeldBuild(Held(HeldOp::UnlessHeld, HeldRows::LastOneStep), w, true, read);
    EXPECT_EQ(w.oisBlockRef[3], WarpGridRefY(kTele, 0));
}

// Two lists through the OIS arrays in turn, the second taking the first's search, warp as two calls do: lists on
// either side of the index's size, a second frame of fewer rows or columns (its grid is another), and a second list
// that is the first's output.
struct TwiceRow {
    const char* name;
    size_t firstPoints;
    size_t secondPoints;
    WarpGridFrame second;
    bool secondIsFirstOut;
};
RUVOV3_PRINT_ROW_BY_NAME(TwiceRow)

class OisWarpTwice : public ::testing::TestWithParam<TwiceRow> {};

TEST_P(OisWarpTwice, AsTwoCalls) {
    const TwiceRow& row = GetParam();
    Allocated w;
    std::vector<std::vector<float>> read;
    HeldBuild(Held(HeldOp::Plain), w, false, read);
    const auto points = [](size_t n, float shift) {
        std::vector<FeaturePoint> p;
        for (size_t i = 0; i < n; ++i) {
            // Over the image and past the grid's last rows and columns.
            p.push_back({std::fmod(37.0f + 211.5f * static_cast<float>(i) + shift, 4100.0f),
                         std::fmod(11.0f + 97.25f * static_cast<float>(i), 3100.0f)});
        }
        return p;
    };
    const std::vector<FeaturePoint> first = points(row.firstPoints, 0.0f);
    const std::vector<FeaturePoint> second = points(row.secondPoints, 5.5f);
    const std::vector<FeaturePoint> unplaced(std::max(row.firstPoints, row.secondPoints), FeaturePoint{-1.0f, -1.0f});
    std::vector<FeaturePoint> gotFirst = unplaced;
    std::vector<FeaturePoint> gotSecond = unplaced;
    std::vector<FeaturePoint> wantFirst = unplaced;
    std::vector<FeaturePoint> wantSecond = unplaced;
    WarpPointsInGridBackwardOis(kTele, w, first, wantFirst);
    WarpPointsInGridBackwardOis(row.second, w, row.secondIsFirstOut ? wantFirst : second, wantSecond);
    WarpPointsInGridBackwardOisTwice(kTele, row.second, w, first, gotFirst, row.secondIsFirstOut ? gotFirst : second,
                                     gotSecond);
    EXPECT_EQ(std::memcmp(gotFirst.data(), wantFirst.data(), sizeof(FeaturePoint) * unplaced.size()), 0);
    EXPECT_EQ(std::memcmp(gotSecond.data(), wantSecond.data(), sizeof(FeaturePoint) * unplaced.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, OisWarpTwice,
                         ::testing::Values(TwiceRow{"SameGrid", 300, 280, kTele, false},
                                           TwiceRow{"SecondListBelowTheIndex", 300, 12, kTele, false},
                                           TwiceRow{"FirstListBelowTheIndex", 12, 300, kTele, false},
                                           TwiceRow{"SecondFrameFewerRows", 300, 300, TeleWith(0, 20), false},
                                           TwiceRow{"SecondFrameFewerColumns", 300, 300, TeleWith(1, 12), false},
                                           TwiceRow{"SecondListIsTheFirstsOutput", 300, 300, kTele, true}),
                         [](const ::testing::TestParamInfo<TwiceRow>& p) { return p.param.name; });

TEST(ClearBuiltGrids, ArraysOfAnotherSizeTakeTheFullReset) {
    WarpParam w(0, 64);
    ASSERT_TRUE(w.CreateWarpParam());
    w.ResetWarpParam(0);
    w.gyroBlockDiff[40] = 5.0f;  // written outside the grid builds
    w.ClearBuiltGrids(2);
    EXPECT_EQ(w.gyroBlockDiff[40], 0.0f);
    EXPECT_EQ(w.frameIdx, 2);
}

}  // namespace
