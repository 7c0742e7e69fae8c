// Feature warp of the 2-D path: residual translation of uniformly moved pairs, the per-row correction, corner
// rows outside the grid, and the driver on the first and on a later frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <limits>
#include <vector>

#include "support/PathTestStream.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/EisHomography.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using pathtest::PathStream;

struct DeltaCase {
    std::string name;
    int pairs;
    float dx;
    float dy;
    int moon;
    int tripod;
    int result;
    double expX;
    double expY;
};

void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

const DeltaCase kDeltaCases[] = {
    {"FivePairsGiveTheMean", 5, 3.0f, -2.0f, 0, 0, 0, 3.0, -2.0},
    {"FourPairsAreAnOutlier", 4, 3.0f, -2.0f, 0, 0, 1, 0.0, 0.0},
    {"MoonSceneThreePairs", 3, 3.0f, -2.0f, 1, 0, 0, 3.0, -2.0},
    {"MoonSceneTwoPairsAreAnOutlier", 2, 3.0f, -2.0f, 1, 0, 1, 0.0, 0.0},
    {"TripodFrameIsAnOutlier", 20, 3.0f, -2.0f, 0, 1, 1, 0.0, 0.0},
    {"FourHundredIsAccepted", 6, 400.0f, 0.0f, 0, 0, 0, 400.0, 0.0},
    {"AboveFourHundredIsAnOutlier", 6, 0.0f, -400.5f, 0, 0, 1, 0.0, 0.0},
};

struct WarpFixture {
    WarpFixture() : info(0, 0, 32, &s.qpt, false) {
        info.infoSeq = {&s.Back(1), &s.Newest()};
        info.osqpIdx = 0;
    }
    PathStream s;
    FrameFeatureInfo info;
    double grid[kStbGridRows][2] = {};
};

class ResidualTranslation : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(ResidualTranslation, UniformlyMovedPairs) {
    const DeltaCase& c = GetParam();
    WarpFixture f;
    f.s.Newest().isMoonScene = c.moon;
    f.s.Back(1).deviceOnTripod = c.tripod;  // the previous frame of the pair
    std::vector<FeaturePoint> w1;
    std::vector<FeaturePoint> w2;
    for (int i = 0; i < c.pairs; ++i) {
        w1.push_back({500.0f + 10.0f * static_cast<float>(i), 600.0f});
        w2.push_back({w1.back().x + c.dx, w1.back().y + c.dy});
    }
    std::vector<double> delta{9.0, 9.0};
    EXPECT_EQ(CalcTransDeltaAfter3D(f.s.stb.get(), f.info, w1, w2, delta, f.grid, c.pairs, false), c.result);
    EXPECT_EQ(delta[0], c.expX);
    EXPECT_EQ(delta[1], c.expY);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ResidualTranslation, ::testing::ValuesIn(kDeltaCases),
                         [](const ::testing::TestParamInfo<DeltaCase>& row) { return row.param.name; });

TEST(ResidualTranslationLists, MeanIsRoundedToFloatOverTheShorterListWithoutPlaceholders) {
    WarpFixture f;
    std::vector<FeaturePoint> w1(7, FeaturePoint{100.0f, 100.0f});
    std::vector<FeaturePoint> w2 = {{101, 100}, {101, 100}, {101, 100}, {101, 100}, {102, 100}, {-200, -200}};
    std::vector<double> delta(2);
    // Five usable pairs (the placeholder pair and the seventh reference point do not count): mean 1.2.
    EXPECT_EQ(CalcTransDeltaAfter3D(f.s.stb.get(), f.info, w1, w2, delta, f.grid, 7, false), 0);
    EXPECT_EQ(delta[0], static_cast<double>(1.2f));
    EXPECT_EQ(delta[1], 0.0);
}

TEST(ResidualTranslationLists, NanMeanXBecomesZeroWithAnErrorLineNanYSilently) {
    WarpFixture f;
    std::vector<FeaturePoint> w1(5, FeaturePoint{100.0f, 100.0f});
    std::vector<FeaturePoint> w2(5, FeaturePoint{103.0f, 98.0f});
    w2[2].x = std::nanf("");
    std::vector<double> delta(2);
    ruvov3test::LogCapture log;
    EXPECT_EQ(CalcTransDeltaAfter3D(f.s.stb.get(), f.info, w1, w2, delta, f.grid, 5, false), 0);
    EXPECT_EQ(delta[0], 0.0);
    EXPECT_EQ(delta[1], -2.0);
    EXPECT_EQ(log.Count("deltaTransCur X is nan, turn to 0.0"), 1u);
    w2[2] = {103.0f, std::nanf("")};
    EXPECT_EQ(CalcTransDeltaAfter3D(f.s.stb.get(), f.info, w1, w2, delta, f.grid, 5, false), 0);
    EXPECT_EQ(delta[0], 3.0);
    EXPECT_EQ(delta[1], 0.0);
    EXPECT_EQ(log.Count("deltaTransCur X is nan, turn to 0.0"), 1u);
}

// ---- Table: the residual's sums against pair-by-pair sums in list order ----

struct SumRow {
    std::string name;
    std::vector<FeaturePoint> w1;
    std::vector<FeaturePoint> w2;
};
RUVOV3_PRINT_ROW_BY_NAME(SumRow)

class ResidualSums : public ::testing::TestWithParam<SumRow> {};

// The mean of the pairs' differences, each pair's difference taken in float and added in double in the lists'
// order (pairs with a placeholder on either side and pairs past the shorter list left out).
TEST_P(ResidualSums, PairByPairInListOrder) {
    const SumRow& row = GetParam();
    WarpFixture f;
    double sumX = 0.0;
    double sumY = 0.0;
    int n = 0;
    auto placeholder = [](const FeaturePoint& p) { return p.x == kInvalidFeatureCoord && p.y == kInvalidFeatureCoord; };
    for (size_t i = 0; i < std::min(row.w1.size(), row.w2.size()); ++i) {
        if (placeholder(row.w1[i]) || placeholder(row.w2[i])) continue;
        sumX += static_cast<double>(row.w2[i].x - row.w1[i].x);
        sumY += static_cast<double>(row.w2[i].y - row.w1[i].y);
        ++n;
    }
    ASSERT_GE(n, 5) << "a row needs five pairs";
    ASSERT_LE(std::fabs(sumX) / n, 400.0);
    ASSERT_LE(std::fabs(sumY) / n, 400.0);
    const double wantX = static_cast<double>(static_cast<float>(sumX / n));
    const double wantY = static_cast<double>(static_cast<float>(sumY / n));
    std::vector<FeaturePoint> w1 = row.w1;
    std::vector<double> delta(2);
    EXPECT_EQ(CalcTransDeltaAfter3D(f.s.stb.get(), f.info, w1, row.w2, delta, f.grid, n, false), 0);
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof(b));
        return b;
    };
    EXPECT_EQ(bits(delta[0]), bits(wantX)) << delta[0] << " against " << wantX;
    EXPECT_EQ(bits(delta[1]), bits(wantY)) << delta[1] << " against " << wantY;
}

std::vector<SumRow> SumRows() {
    auto moved = [](size_t count, float dx, float dy) {
        SumRow r;
        for (size_t i = 0; i < count; ++i) {
            const float x = 50.0f + 7.25f * static_cast<float>(i);
            const float y = 900.0f - 3.5f * static_cast<float>(i);
            r.w1.push_back({x, y});
            r.w2.push_back({x + dx + 0.01f * static_cast<float>(i % 5), y + dy - 0.03f * static_cast<float>(i % 7)});
        }
        return r;
    };
    const FeaturePoint ph{kInvalidFeatureCoord, kInvalidFeatureCoord};
    std::vector<SumRow> rows;
    auto add = [&rows](std::string name, SumRow r) {
        r.name = std::move(name);
        rows.push_back(std::move(r));
    };
    add("EvenCount", moved(40, 3.5f, -1.25f));
    add("OddCount", moved(41, -2.0f, 0.75f));
    SumRow r = moved(40, 1.0f, 2.0f);
    r.w1[6] = ph;   // first of a step's two pairs
    r.w2[9] = ph;   // second of a step's two pairs
    r.w1[20] = ph;  // both lists
    r.w2[20] = ph;
    r.w1[21] = ph;
    add("PlaceholdersInEitherList", r);
    r = moved(30, 1.0f, 2.0f);
    r.w1[4].x = kInvalidFeatureCoord;  // one coordinate only: no placeholder
    r.w2[7].y = kInvalidFeatureCoord;
    r.w1[39 % 30].y = kInvalidFeatureCoord;
    add("OneCoordinateAtThePlaceholderValue", r);
    r = moved(33, 0.5f, -0.5f);
    r.w2.resize(28);
    add("SecondListShorter", r);
    r = moved(33, 0.5f, -0.5f);
    r.w1.resize(31);
    add("FirstListShorterByTwo", r);
    // Large differences that cancel: the order of the additions decides what the ones leave.
    r = moved(24, 0.0f, 0.0f);
    for (size_t i = 0; i < r.w1.size(); ++i) {
        r.w1[i] = {0.0f, 0.0f};
        r.w2[i] = {1.0f, -3.0f};
    }
    r.w2[0] = {1.0e18f, -1.0e17f};
    r.w2[1] = {3.0f, 1.0e17f};
    r.w2[22] = {-1.0e18f, 0.5f};
    r.w2[23] = {1.0f, 2.0f};
    add("LargeDifferencesThatCancel", r);
    // Differences of +0 and, where a -0 meets a +0, of -0.
    r = moved(12, 0.0f, 0.0f);
    r.w2 = r.w1;
    r.w1[3].x = 0.0f;
    r.w2[3].x = -0.0f;
    r.w1[6].y = 0.0f;
    r.w2[6].y = -0.0f;
    add("ZeroDifferencesOfBothSigns", r);
    // Steps of four pairs with x differences +big, -big, +big, -big (repeated), then four tiny ones (y unmoved):
    // in list order the big ones cancel pair by pair and the tiny ones stay; summed four ways they would be lost
    // in sums grown past what a double holds to the tiny ones' place.
    auto cancelling = [](size_t steps, float big, float tiny) {
        SumRow c;
        for (size_t s = 0; s < steps; ++s) {
            for (int k = 0; k < 4; ++k) {
                const float from = k % 2 == 0 ? 1.0f : big;
                const float to = k % 2 == 0 ? big : 1.0f;
                c.w1.push_back({from, 1.0f});
                c.w2.push_back({to, 1.0f});
            }
        }
        for (int k = 0; k < 4; ++k) {
            c.w1.push_back({1.0f, 1.0f});
            c.w2.push_back({1.0f + tiny, 1.0f});
        }
        return c;
    };
    const float tiny = std::ldexp(1.0f, -23);
    // Coordinates up to 2^24 - 1 (at and past 2^19): differences near 2^24.
    add("LargeCoordinatesThatCancel", cancelling(129, 16777215.0f, tiny));
    // Coordinates below 2^19, but more than 2^11 pairs: sums past 2^30.
    add("ManyPairsThatCancel", cancelling(2049, 524287.0f, tiny));
    // Coordinates below 1: differences of 2^-40 beside ones of 2^18.
    r = SumRow{};
    for (int s = 0; s < 2; ++s) {
        const float small = std::ldexp(1.0f, -20);
        r.w1.push_back({1.0f, 1.0f});
        r.w2.push_back({262145.0f, 1.0f});
        r.w1.push_back({small, 1.0f});
        r.w2.push_back({small + std::ldexp(1.0f, -40), 1.0f});
        r.w1.push_back({262145.0f, 1.0f});
        r.w2.push_back({1.0f, 1.0f});
        r.w1.push_back({small, 1.0f});
        r.w2.push_back({small + std::ldexp(1.0f, -40), 1.0f});
    }
    add("CoordinatesBelowOneThatCancel", r);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lists, ResidualSums, ::testing::ValuesIn(SumRows()),
                         [](const ::testing::TestParamInfo<SumRow>& row) { return row.param.name; });

// Raw path 1 -> 3 (u) and 2 -> 6 (v) at frames 5 and 6, smoothed output (0.5, 1).
struct RsFixture {
    RsFixture() {
        s.qpt.rawAccumTrans[5] = {1.0, 2.0};
        s.qpt.rawAccumTrans[6] = {3.0, 6.0};
        s.qpt.smoAccumTrans.back() = {0.5, 1.0};
    }
    PathStream s;
    double out[kStbGridRows][2] = {};
};

constexpr double kRowTol = 1e-6;  // weights and steps are single precision

TEST(RollingShutterRows, RowsTakeFortyToHundredPercentOfTheStep) {
    RsFixture f;
    f.s.Newest().gyro_grid_hnum = 4;
    f.out[4][0] = -7.0;
    TranslationRollingShutterCorrectionQ(&f.s.Newest(), &f.s.qpt, 0, 30.0f, false, f.out);
    const double w[4] = {0.4, 0.6, 0.8, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.out[i][0], 1.0 + w[i] * 2.0 - 0.5, kRowTol) << i;
        EXPECT_NEAR(f.out[i][1], 2.0 + w[i] * 4.0 - 1.0, kRowTol) << i;
    }
    EXPECT_EQ(f.out[4][0], -7.0);  // rows past the grid are not written
}

TEST(RollingShutterRows, ZoomFailGivesEveryRowTheWholeCorrection) {
    RsFixture f;
    f.s.Newest().gyro_grid_hnum = 19;
    TranslationRollingShutterCorrectionQ(&f.s.Newest(), &f.s.qpt, 0, 30.0f, true, f.out);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(f.out[i][0], 2.5);
        EXPECT_EQ(f.out[i][1], 5.0);
    }
}

TEST(RollingShutterRows, OneRowTakesTheWholeStepAndRowCountsAreBoundedTo32) {
    RsFixture f;
    f.s.Newest().gyro_grid_hnum = 1;
    TranslationRollingShutterCorrectionQ(&f.s.Newest(), &f.s.qpt, 0, 30.0f, false, f.out);
    EXPECT_EQ(f.out[0][0], 2.5);
    EXPECT_TRUE(std::isfinite(f.out[0][1]));
    f.s.Newest().gyro_grid_hnum = 40;
    TranslationRollingShutterCorrectionQ(&f.s.Newest(), &f.s.qpt, 0, 30.0f, false, f.out);
    EXPECT_NEAR(f.out[0][0], 1.3, kRowTol);
    EXPECT_NEAR(f.out[31][0], 2.5, kRowTol);
}

TEST(WarpedCorners, RowsOutsideTheGridTakeTheNearestRow) {
    // Row r shifts by (r, 10 r): a corner far below the grid goes through the last row, one above through row 0.
    std::vector<std::vector<float>> rotRes;
    for (int r = 0; r < 3; ++r) {
        rotRes.push_back({1, 0, static_cast<float>(r), 0, 1, 10.0f * static_cast<float>(r), 0, 0, 1});
    }
    const FeaturePoint corners[4] = {{10, -500}, {20, -500}, {10, 9000}, {20, 9000}};
    FeaturePoint out[4];
    GetWarpedConnerPoints(corners, rotRes, 64.0f, 0.0, out);
    EXPECT_EQ(out[0].x, 10.0f);
    EXPECT_EQ(out[1].y, -500.0f);
    EXPECT_EQ(out[2].x, 12.0f);
    EXPECT_EQ(out[3].y, 9020.0f);
}

// Pads from the centred real destination rectangle of a 4000 x 3000 frame on 13 rows of 256 pixels (row offset
// (12 x 256 - 3000) / 2 = 36): row r of the homographies shifts by (0.5 r, -0.25 r).
struct DstCornerPadCase {
    const char* name;
    int32_t realW;
    int32_t realH;
    float pads[4];  // left, right, top, bottom
};
void PrintTo(const DstCornerPadCase& c, std::ostream* os) { *os << c.name << " " << c.realW << "x" << c.realH; }
class DstCornerPads : public ::testing::TestWithParam<DstCornerPadCase> {};

TEST_P(DstCornerPads, MoveTheRectanglesCornersThroughTheirRows) {
    const DstCornerPadCase& c = GetParam();
    PathStream s;
    StbFrameInfo& f = s.Newest();
    f.srcWidth = 4000;
    f.srcHeight = 3000;
    f.gyro_grid_wnum = 17;
    f.gyro_grid_hnum = 13;
    f.cgsize_exp_h = 8;
    f.cgsize_exp_v = 9;  // not the row spacing here
    f.padLeft = f.padRight = f.padTop = f.padBottom = 300;
    f.dstRealWH[0] = c.realW;
    f.dstRealWH[1] = c.realH;
    FrameFeatureInfo info(0, 0, 32, &s.qpt, false);
    info.infoSeq = {&f};
    info.zoomMatSeq = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    info.rotRes.clear();
    for (int r = 0; r < 13; ++r) {
        info.rotRes.push_back({1, 0, 0.5f * static_cast<float>(r), 0, 1, -0.25f * static_cast<float>(r), 0, 0, 1});
    }
    WarpParam warp(0, kWarpGridFloats);
    std::vector<float> pads(4, -1.0f);
    GetTransPadByDstCornersWarp(info, warp, pads);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pads[i], c.pads[i]) << "pad " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, DstCornerPads,
    ::testing::Values(
        // Margins (200, 150): the top corners on row trunc(186 / 256) = 0 stay, the bottom ones on row
        // trunc(2886 / 256) = 11 move by (5.5, -2.75).
        DstCornerPadCase{"Centred3600x2700", 3600, 2700, {200.0f, 194.5f, 150.0f, 152.75f}},
        // Unset (as the frame flow leaves it): every corner at the centre, on row trunc(1536 / 256) = 6.
        DstCornerPadCase{"UnsetRealSize", 0, 0, {2003.0f, 1997.0f, 1498.5f, 1501.5f}}),
    [](const ::testing::TestParamInfo<DstCornerPadCase>& p) { return p.param.name; });

// A frame of 1920 x 1080 on a 31 x 19 grid of 64-pixel cells with the output window 1600 x 900 centred.
void SetGeometry(StbFrameInfo& f) {
    f.srcWidth = 1920;
    f.srcHeight = 1080;
    f.dstWidth = 1600;
    f.dstHeight = 900;
    f.gyro_grid_wnum = 31;
    f.gyro_grid_hnum = 19;
    f.cgsize_exp_h = 6;
    f.cgsize_exp_v = 6;
    f.padLeft = f.padRight = 160;
    f.padTop = f.padBottom = 90;
    f.pad2d[0] = 11;
    f.pad2d[1] = 12;
    f.pad2d[2] = 13;
    f.pad2d[3] = 14;
    f.eis2dEnable = 1;
}

struct DriverFixture {
    DriverFixture() : info(0, 0, 32, &s.qpt, false), corners(7) {
        SetGeometry(s.Back(1));
        SetGeometry(s.Newest());
        info.oisFrameList.Init();
        const std::vector<double> ois(FrameFeatureInfo::kOisValuesPerFrame, 0.0);
        info.UpdateOISInfo(ois.data());
        info.UpdateLenInfo(1500.0f, 0.0f, 0.0f, 1920.0f, 1080.0f);
        corners[5] = ConnerParamTag{{160, 90, 1760, 90, 1760, 990, 160, 990}};
    }
    ~DriverFixture() { info.oisFrameList.Release(); }
    PathStream s;
    FrameFeatureInfo info;
    std::vector<ConnerParamTag> corners;
    double grid[kStbGridRows][2] = {};
};

TEST(FeatureWarpDriver, FirstFrameEntersAZeroResidualWithTheFramePads) {
    DriverFixture f;
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), {}, {}, false, false, 0);
    f.info.smoothRot[0] = {0.1, 0.2, 0.3};
    f.s.qpt.rawDeltaTrans.back() = {5.0, 5.0};
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    EXPECT_EQ(f.s.qpt.rawDeltaTrans.back(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(f.s.qpt.qptPads.back(), (std::vector<float>{11, 12, 13, 14}));
    EXPECT_EQ(f.s.qpt.isTransFixeds.back(), 0);
    EXPECT_EQ(f.info.osqpIdx, 0);
    EXPECT_EQ(f.info.curSmoothRot, (std::vector<double>{0.1, 0.2, 0.3}));
}

// With the 3-D path off every row is the identity: the warped points are the host's points, the residual is
// their mean motion and the pads are the crop corners' distances to the borders.
TEST(FeatureWarpDriver, LaterFrameWithoutThe3dPathGivesTheMeanMotionAndCornerPads) {
    DriverFixture f;
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    for (int i = 0; i < 24; ++i) {
        kp1.push_back({300.0f + 50.0f * static_cast<float>(i), 200.0f + 25.0f * static_cast<float>(i % 5)});
        kp2.push_back({kp1.back().x + 2.5f, kp1.back().y - 1.5f});
    }
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), kp1, kp2, false, false, 0);
    f.s.stb->k = 1;
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    EXPECT_EQ(f.info.keyPointsWarpped1[0].size(), 24u);
    EXPECT_EQ(f.s.Newest().warpedKpNum, 24);
    EXPECT_NEAR(f.s.qpt.rawDeltaTrans.back()[0], 2.5, 1e-4);
    EXPECT_NEAR(f.s.qpt.rawDeltaTrans.back()[1], -1.5, 1e-4);
    const std::vector<float>& pads = f.s.qpt.qptPads.back();
    EXPECT_NEAR(pads[0], 160.0f, 1e-3f);
    EXPECT_NEAR(pads[1], 160.0f, 1e-3f);
    EXPECT_NEAR(pads[2], 90.0f, 1e-3f);
    EXPECT_NEAR(pads[3], 90.0f, 1e-3f);
    EXPECT_EQ(f.info.osqpIdx, 0);
}

// The telephoto road: the 3-D path on, every row measured at rest and the current frame smoothed to
// (0.01, -0.005, 0.008). The points and the box centre reach the output frame through the inverse of the rows'
// homography, the crop corners through the homography itself (feature_warp_reference.py).
TEST(FeatureWarpDriver, ThreeDPathWarpsPointsBoxCentreAndCorners) {
    DriverFixture f;
    f.s.Newest().eis3dEnable = 1;
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    for (int i = 0; i < 24; ++i) {
        kp1.push_back({300.0f + 50.0f * static_cast<float>(i), 200.0f + 25.0f * static_cast<float>(i % 5)});
        kp2.push_back({kp1.back().x + 2.5f, kp1.back().y - 1.5f});
    }
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), kp1, kp2, false, false, 0);
    f.info.smoothRot[0] = {0.01, -0.005, 0.008};
    TrackingBodyInfoStuct& box = f.s.Newest().bboxSmoInfo;
    box.srcWidth = 1920;
    box.srcHeight = 1080;
    box.bboxCenterX = 1200.0;
    box.bboxCenterY = 400.0;
    f.s.stb->k = 1;
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    ASSERT_EQ(f.info.keyPointsWarpped1[0].size(), 24u);
    // The previous frame was delivered at rest: its points stay where they were.
    EXPECT_NEAR(f.info.keyPointsWarpped1[0][7].x, kp1[7].x, 0.05f);
    EXPECT_NEAR(f.s.qpt.rawDeltaTrans.back()[0], 20.728804, 0.05);
    EXPECT_NEAR(f.s.qpt.rawDeltaTrans.back()[1], 5.850084, 0.05);
    const std::vector<float>& pads = f.s.qpt.qptPads.back();
    const float expectedPads[4] = {135.7627f, 176.8102f, 77.8925f, 89.2944f};
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(pads[side], expectedPads[side], 0.05f) << "side " << side;
    EXPECT_NEAR(f.s.Newest().bbox3dInfo.bboxCenterX, 1216.3817, 0.1);
    EXPECT_NEAR(f.s.Newest().bbox3dInfo.bboxCenterY, 409.3228, 0.1);
}

// The driver warps each pair through frame j + 1's grids kept from its own build (frame j's built beside them);
// the rebuild of both frames in turn (GetWarpedPointsAfter3D) must leave the same warped points and the same row
// lists, also when frame j has more grid rows than frame j + 1 (rows only frame j's build writes stay as it
// left them). Rows of frame j + 1's grid rows, their OIS shifts and frame j's rotations all differ.
TEST(FeatureWarpDriver, KeptGridsOfTheLaterFrameWarpAsTheRebuild) {
    const auto setUp = [](DriverFixture& f) {
        f.s.Newest().eis3dEnable = 1;
        f.s.Back(1).gyro_grid_hnum = 19;
        f.s.Newest().gyro_grid_hnum = 13;
        std::vector<FeaturePoint> kp1;
        std::vector<FeaturePoint> kp2;
        for (int i = 0; i < 60; ++i) {
            kp1.push_back({250.0f + 23.0f * static_cast<float>(i), 150.0f + 11.5f * static_cast<float>(i % 37)});
            kp2.push_back({kp1.back().x + 2.5f, kp1.back().y - 1.5f});
        }
        std::vector<double> rot(96, 0.0);
        std::vector<double> earlierRot(96, 0.0);
        std::vector<double> ois(FrameFeatureInfo::kOisValuesPerFrame, 0.0);
        for (int r = 0; r < 32; ++r) {
            rot[3 * r] = 0.0004 * r;
            rot[3 * r + 1] = -0.0003 * r;
            rot[3 * r + 2] = 0.0002 * r;
            earlierRot[3 * r] = -0.0002 * r;
            earlierRot[3 * r + 2] = 0.0003 * r;
            ois[3 * r] = 0.5 + 0.05 * r;
            ois[3 * r + 1] = -0.25 * r;
            ois[3 * r + 2] = 0.001 * r;
        }
        // Window frame 0 is the earlier frame (19 rows), window frame 1 the newest (13 rows).
        f.info.UpdateRawRotInfoAndKp(earlierRot, &f.s.Back(1), {}, {}, false, false, 0);
        f.info.UpdateRawRotInfoAndKp(rot, &f.s.Newest(), kp1, kp2, false, false, 0);
        f.info.UpdateOISInfo(ois.data());
        f.info.smoothRot[0] = {0.01, -0.005, 0.008};
        f.info.curSmoothRot = {-0.004, 0.003, 0.002};
        f.s.stb->k = 1;
    };
    DriverFixture kept;
    setUp(kept);
    DriverFixture rebuilt;
    setUp(rebuilt);
    FeatureWarpAfter3dSmoothNFrame(kept.s.stb.get(), kept.info, kept.corners, kept.grid);
    // The driver's loop for window frame 0, as it was: frame 1's grids, then both frames built again in turn.
    WarpParam w(0, kWarpGridFloats);
    ASSERT_TRUE(w.CreateWarpParam());
    w.ResetWarpParam(1);
    GetWarpHomoAfter3D(rebuilt.info, w, 1, rebuilt.info.smoothRot[0], 1, rebuilt.s.stb->isOrcEnable);
    GetWarpedPointsAfter3D(rebuilt.info, w, 0, 1, rebuilt.s.stb->isOrcEnable);
    const auto same = [](const std::vector<FeaturePoint>& a, const std::vector<FeaturePoint>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::memcmp(&a[i], &b[i], sizeof(FeaturePoint)) != 0) return false;
        }
        return true;
    };
    ASSERT_FALSE(kept.info.keyPointsWarpped1[0].empty());
    EXPECT_TRUE(same(kept.info.keyPointsWarpped1[0], rebuilt.info.keyPointsWarpped1[0]));
    EXPECT_TRUE(same(kept.info.keyPointsWarpped2[0], rebuilt.info.keyPointsWarpped2[0]));
    ASSERT_EQ(kept.info.rotRes.size(), rebuilt.info.rotRes.size());
    for (size_t r = 0; r < kept.info.rotRes.size(); ++r) {
        EXPECT_EQ(kept.info.rotRes[r], rebuilt.info.rotRes[r]) << "row homography " << r;
    }
    ASSERT_EQ(kept.info.orotRes.size(), rebuilt.info.orotRes.size());
    for (size_t r = 0; r < kept.info.orotRes.size(); ++r) {
        EXPECT_EQ(kept.info.orotRes[r], rebuilt.info.orotRes[r]) << "OIS row " << r;
    }
}

// The pair warp's lists as an earlier warp may leave them: a pair whose warp places nothing must go whatever its
// warped lists held. The 2-D path's warp leaves a point in no cell alone and a window frame without a record is
// not warped at all, so the lists must hold placeholders there; the 3-D path writes every point. Each row runs
// the driver on lists as the intake leaves them (placeholders) and on lists of points a pair keeps, and both
// runs must leave the same pairs, warped points and residual, bit for bit.
struct StaleListCase {
    const char* name;
    bool threeD;
    bool earlierRecord;  // the earlier frame of the pair has a record
    size_t kept;         // pairs left
};
RUVOV3_PRINT_ROW_BY_NAME(StaleListCase)

class StaleWarpedLists : public ::testing::TestWithParam<StaleListCase> {};

TEST_P(StaleWarpedLists, LeaveThePairsOfPlaceholderLists) {
    const StaleListCase& row = GetParam();
    struct Result {
        std::vector<FeaturePoint> kp1, kp2, w1, w2;
        int32_t finalNum = 0;
        std::vector<double> delta;
    };
    const auto run = [&row](bool stale) {
        DriverFixture f;
        f.s.Newest().eis3dEnable = row.threeD ? 1 : 0;
        std::vector<FeaturePoint> kp1;
        std::vector<FeaturePoint> kp2;
        // Every third pair off the grid to the right (the grid ends near x = 1920 + 160).
        for (int i = 0; i < 45; ++i) {
            const float x =
                i % 3 == 2 ? 2600.0f + 7.0f * static_cast<float>(i) : 300.0f + 31.0f * static_cast<float>(i);
            kp1.push_back({x, 180.0f + 13.0f * static_cast<float>(i % 29)});
            kp2.push_back({kp1.back().x + 2.5f, kp1.back().y - 1.5f});
        }
        const std::vector<double> rot(96, 0.0);
        if (!row.earlierRecord) f.info.UpdateRawRotInfoAndKp(rot, nullptr, {}, {}, false, false, 0);
        f.info.UpdateRawRotInfoAndKp(rot, &f.s.Newest(), kp1, kp2, false, false, 0);
        f.info.smoothRot[0] = {0.01, -0.005, 0.008};
        if (stale) {
            f.info.keyPointsWarpped1[0].assign(kp1.size(), FeaturePoint{7.0f, 7.0f});
            f.info.keyPointsWarpped2[0].assign(kp1.size(), FeaturePoint{9.0f, 7.0f});
        }
        f.s.stb->k = 1;
        FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
        return Result{f.info.keyPoints1[0],        f.info.keyPoints2[0], f.info.keyPointsWarpped1[0],
                      f.info.keyPointsWarpped2[0], f.info.kpFinalSeq[0], f.s.qpt.rawDeltaTrans.back()};
    };
    const Result fresh = run(false);
    const Result stale = run(true);
    const auto same = [](const std::vector<FeaturePoint>& a, const std::vector<FeaturePoint>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    EXPECT_EQ(fresh.w1.size(), row.kept);
    EXPECT_TRUE(same(stale.kp1, fresh.kp1));
    EXPECT_TRUE(same(stale.kp2, fresh.kp2));
    EXPECT_TRUE(same(stale.w1, fresh.w1));
    EXPECT_TRUE(same(stale.w2, fresh.w2));
    EXPECT_EQ(stale.finalNum, fresh.finalNum);
    EXPECT_EQ(stale.delta, fresh.delta);
}

INSTANTIATE_TEST_SUITE_P(Rows, StaleWarpedLists,
                         ::testing::Values(StaleListCase{"TwoDPathPointsOffTheGrid", false, true, 30},
                                           StaleListCase{"ThreeDPathEarlierFrameWithoutRecord", true, false, 0},
                                           StaleListCase{"ThreeDPathEveryPointWarped", true, true, 45}),
                         [](const ::testing::TestParamInfo<StaleListCase>& p) { return std::string(p.param.name); });

// The auxiliary lists of a window frame follow its pairs: after a warp that left pairs out, the next warp of the
// frame leaves them as many placeholders as it has pairs.
TEST(FeatureWarpDriver, AuxiliaryListsHoldAPlaceholderAPair) {
    DriverFixture f;
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    for (int i = 0; i < 45; ++i) {
        // Every third pair off the grid: the 2-D path's warp cannot place it, and it goes.
        const float x = i % 3 == 2 ? 2600.0f : 300.0f + 31.0f * static_cast<float>(i);
        kp1.push_back({x, 180.0f + 13.0f * static_cast<float>(i % 29)});
        kp2.push_back({kp1.back().x + 2.5f, kp1.back().y - 1.5f});
    }
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), kp1, kp2, false, false, 0);
    f.s.stb->k = 1;
    const auto placeholders = [](const std::vector<FeaturePoint>& v, size_t n) {
        if (v.size() != n) return false;
        for (const FeaturePoint& p : v) {
            if (p.x != kInvalidFeatureCoord || p.y != kInvalidFeatureCoord) return false;
        }
        return true;
    };
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    ASSERT_EQ(f.info.keyPoints1[0].size(), 30u);
    EXPECT_TRUE(placeholders(f.info.keyPointsAux1[0], 45));
    EXPECT_TRUE(placeholders(f.info.keyPointsAux2[0], 45));
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    ASSERT_EQ(f.info.keyPoints1[0].size(), 30u);
    EXPECT_TRUE(placeholders(f.info.keyPointsAux1[0], 30));
    EXPECT_TRUE(placeholders(f.info.keyPointsAux2[0], 30));
}

struct PadGuardCase {
    std::string name;
    std::vector<double> smoothRot;
    std::vector<float> pads;
};
void PrintTo(const PadGuardCase& c, std::ostream* os) { *os << c.name; }
class PadGuards : public ::testing::TestWithParam<PadGuardCase> {};

// Pads after the 3-D warp stay within the room the window leaves (0 .. 320 across, 0 .. 180 down); a pad that
// is not finite keeps the frame's own 2-D pad.
TEST_P(PadGuards, ClampedToTheRoomAndFiniteOnly) {
    DriverFixture f;
    f.s.Newest().eis3dEnable = 1;
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), {}, {}, false, false, 0);
    f.info.smoothRot[0] = GetParam().smoothRot;
    f.s.stb->k = 1;
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    const std::vector<float>& pads = f.s.qpt.qptPads.back();
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(pads[side], GetParam().pads[side], 0.05f) << "side " << side;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadGuards,
    ::testing::Values(
        // A turn of 0.2 about x carries the left corners 438 pixels to the left: that side clamps at 0, the
        // other at the room of 320.
        PadGuardCase{"LargeTurnClampsToTheRoom", {0.2, 0.0, 0.0}, {0.0f, 320.0f, 25.1904f, 25.1904f}},
        // An infinite smoothed angle makes every row's homography not a number: the frame's 2-D pads stay.
        PadGuardCase{"NotFiniteKeepsTheFramePads",
                     {std::numeric_limits<double>::infinity(), 0.0, 0.0},
                     {11.0f, 12.0f, 13.0f, 14.0f}}),
    [](const ::testing::TestParamInfo<PadGuardCase>& p) { return p.param.name; });

TEST(FeatureWarpDriver, MoreThan1200PairsLeaveTheCountsAtZero) {
    DriverFixture f;
    std::vector<FeaturePoint> kp(1201, FeaturePoint{500.0f, 500.0f});
    f.info.UpdateRawRotInfoAndKp(std::vector<double>(96, 0.0), &f.s.Newest(), kp, kp, false, false, 0);
    f.info.kpFinalSeq[0] = 77;
    f.s.stb->k = 1;
    FeatureWarpAfter3dSmoothNFrame(f.s.stb.get(), f.info, f.corners, f.grid);
    EXPECT_EQ(f.info.kpFinalSeq[0], 0);
    EXPECT_EQ(f.info.kpThreshSeq[0], 0);
    EXPECT_EQ(f.s.qpt.rawDeltaTrans.back(), (std::vector<double>{0.0, 0.0}));  // too few warped pairs: outlier
}

// Outside super stabilisation a fixed frame latches for 5 frames: each later frame's delta is zeroed, the fifth
// clears the latch; a fixed frame during the countdown re-arms it.
TEST(TransFixedLatch, CountsDownFiveFramesAndRearms) {
    PathStream s;
    FrameFeatureInfo info(0, 0, 32, &s.qpt, false);
    std::vector<double> delta{1.0, 1.0};
    int fixed = 1;
    DealAndSwitchExceptionStatus(info, fixed, delta);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(delta[0], 1.0);
    EXPECT_EQ(info.transFixedLatch, 1);
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(info.transFixedLatch, 1) << frame;
        delta = {1.0, 1.0};
        DealAndSwitchExceptionStatus(info, fixed, delta);
        EXPECT_EQ(delta[0], 0.0);
        if (frame == 2) {
            fixed = 1;  // re-arms the countdown at 5
            DealAndSwitchExceptionStatus(info, fixed, delta);
            EXPECT_EQ(info.transFixedHoldCnt, 5);
        }
    }
    EXPECT_EQ(info.transFixedLatch, 1);
    EXPECT_EQ(info.transFixedHoldCnt, 3);
}

// Previous-to-current rows: with no rotation a point moves by the change of the OIS shift (current minus
// previous); on the stream's first frame every row is the identity.
TEST(FrameRotReverse, RowsCarryTheChangeOfTheOisShift) {
    PathStream s;
    for (int back = 0; back < 2; ++back) SetGeometry(s.Back(back));
    s.Newest().focal_length = 1500.0f;
    s.Back(1).gridOisData[4][0] = 3.0;
    s.Newest().gridOisData[4][0] = 5.0;
    s.Newest().gridOisData[4][1] = -1.0;
    std::vector<std::vector<float>> rows(32, std::vector<float>(9, 0.0f));
    auto apply = [&](int r, float x, float y) {
        const std::vector<float>& h = rows[static_cast<size_t>(r)];
        const float w = h[6] * x + h[7] * y + h[8];
        return FeaturePoint{(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
    };
    s.stb->k = 1;
    GetHomographyFrameRotReverse(s.stb.get(), rows);
    EXPECT_NEAR(apply(4, 100.0f, 200.0f).x, 102.0f, 1e-3f);
    EXPECT_NEAR(apply(4, 100.0f, 200.0f).y, 199.0f, 1e-3f);
    EXPECT_NEAR(apply(3, 100.0f, 200.0f).x, 100.0f, 1e-3f);
    EXPECT_EQ(rows[19][8], 0.0f);  // rows past the grid stay as they were
    s.stb->k = 0;
    GetHomographyFrameRotReverse(s.stb.get(), rows);
    EXPECT_NEAR(apply(4, 100.0f, 200.0f).x, 100.0f, 1e-3f);
}

}  // namespace

namespace {

// The window frame's row matrices: each row the bits of its own RotMatOIS (rotation smoothRot - rot[row], none
// where the OIS entry is not a number) or OIS_OROT call (the row's OIS entry, none when folded into the gyro or
// not a number); a row of the wrong size is left as it was and the rows after it keep their own matrices.
struct RowMatricesCase {
    std::string name;
    int rows;
    bool equalRows;           // every row turned alike (else each row its own rotation and OIS sample)
    std::vector<int> short_;  // rows whose matrix has the wrong size
    std::vector<int> nanOis;  // rows whose OIS entry is not a number
    int folded;
};
RUVOV3_PRINT_ROW_BY_NAME(RowMatricesCase)

const RowMatricesCase kRowMatricesCases[] = {
    {"RowsOfTheirOwn", 19, false, {}, {}, 0},
    {"RowsTurnedAlike", 19, true, {}, {}, 0},
    {"AShortRowAmongRowsOfTheirOwn", 19, false, {5}, {}, 0},
    {"ShortRowsAmongRowsTurnedAlike", 19, true, {0, 6, 18}, {}, 0},
    {"NaNOisRows", 19, false, {}, {2, 3, 11}, 0},
    {"NaNOisRowsTurnedAlike", 19, true, {}, {7}, 0},
    {"FoldedIntoTheGyro", 19, false, {}, {}, 1},
    {"OneRow", 1, false, {}, {}, 0},
    {"FullGrid", 32, false, {4}, {9}, 0},
};

bool Holds(const std::vector<int>& rows, int r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); }

std::vector<uint32_t> MatrixBits(const float* m) {
    std::vector<uint32_t> bits(9);
    std::memcpy(bits.data(), m, sizeof(float) * 9);
    return bits;
}

class RowMatrices : public ::testing::TestWithParam<RowMatricesCase> {};

TEST_P(RowMatrices, EachRowEqualsItsOwnCallBitForBit) {
    const RowMatricesCase& c = GetParam();
    PathStream s;
    StbFrameInfo& f = s.Newest();
    SetGeometry(f);
    f.gyro_grid_hnum = c.rows;
    std::vector<double> rot(96, 0.0);
    std::vector<double> ois(96, 0.0);
    for (int r = 0; r < 32; ++r) {
        const double t = c.equalRows ? 3.0 : static_cast<double>(r);
        rot[3 * r] = 0.001 * t;
        rot[3 * r + 1] = -0.0004 * t;
        rot[3 * r + 2] = 0.0002 * t + 0.0001;
        ois[3 * r] = 0.5 * t - 2.0;
        ois[3 * r + 1] = 1.0 - 0.25 * t;
        ois[3 * r + 2] = 0.0003 * t;
        if (Holds(c.nanOis, r)) ois[3 * r + static_cast<size_t>(r % 3)] = std::numeric_limits<double>::quiet_NaN();
    }
    const std::vector<double> smooth{0.004, 0.001, -0.002};
    const float focal = 1500.0f;
    const float kLeft = 7.0f;  // what a row of the wrong size holds
    auto fresh = [&] {
        std::vector<std::vector<float>> m(32, std::vector<float>(9, 0.0f));
        for (int r : c.short_) m[static_cast<size_t>(r)].assign(8, kLeft);
        return m;
    };
    std::vector<std::vector<float>> rotRes = fresh();
    std::vector<std::vector<float>> orotRes = fresh();
    GetHomographyRotCenterReverseOrc(&f, rot, smooth, focal, rotRes, ois.data(), 0);
    GetOROTReverse(&f, orotRes, ois.data(), c.folded);
    for (int r = 0; r < 32; ++r) {
        const std::vector<float>& got = rotRes[static_cast<size_t>(r)];
        const std::vector<float>& gotOrot = orotRes[static_cast<size_t>(r)];
        if (Holds(c.short_, r)) {
            EXPECT_EQ(got, std::vector<float>(8, kLeft)) << "row " << r;
            EXPECT_EQ(gotOrot, std::vector<float>(8, kLeft)) << "row " << r;
            continue;
        }
        if (r >= c.rows) {
            EXPECT_EQ(got, std::vector<float>(9, 0.0f)) << "row " << r;
            EXPECT_EQ(gotOrot, std::vector<float>(9, 0.0f)) << "row " << r;
            continue;
        }
        const bool valid = !Holds(c.nanOis, r);
        float want[9];
        RotMatOIS(want, valid ? static_cast<float>(smooth[0] - rot[3 * r]) : 0.0f,
                  valid ? static_cast<float>(smooth[1] - rot[3 * r + 1]) : 0.0f,
                  valid ? static_cast<float>(smooth[2] - rot[3 * r + 2]) : 0.0f, 0.0f, 0.0f,
                  static_cast<float>(f.srcWidth), static_cast<float>(f.srcHeight), focal);
        EXPECT_EQ(MatrixBits(got.data()), MatrixBits(want)) << "row " << r;
        const bool shifted = valid && c.folded != 1;
        OIS_OROT(static_cast<unsigned>(f.srcHeight), static_cast<unsigned>(f.srcWidth), want,
                 shifted ? static_cast<float>(ois[3 * r]) : 0.0f, shifted ? static_cast<float>(ois[3 * r + 1]) : 0.0f,
                 shifted ? static_cast<float>(ois[3 * r + 2]) : 0.0f);
        EXPECT_EQ(MatrixBits(gotOrot.data()), MatrixBits(want)) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RowMatrices, ::testing::ValuesIn(kRowMatricesCases),
                         [](const ::testing::TestParamInfo<RowMatricesCase>& row) { return row.param.name; });

}  // namespace

namespace {

struct KeepRow {
    std::string name;
    std::vector<FeaturePoint> w1;
    std::vector<FeaturePoint> w2;
};
RUVOV3_PRINT_ROW_BY_NAME(KeepRow)

class PlacedPairs : public ::testing::TestWithParam<KeepRow> {};

// Against the rule pair by pair (x > 0 and y > 0 for both warped points), over coordinates on the border, just
// inside it, negative, not-a-number and placeholders, the first and last pairs going or staying.
TEST_P(PlacedPairs, KeepsWhatThePlainRuleKeeps) {
    const KeepRow& row = GetParam();
    std::vector<FeaturePoint> kp1, kp2;
    for (size_t j = 0; j < row.w1.size(); ++j) {
        kp1.push_back(FeaturePoint{static_cast<float>(j), 1.0f});
        kp2.push_back(FeaturePoint{static_cast<float>(j), 2.0f});
    }
    auto placed = [](const FeaturePoint& p) { return p.x > 0.0f && p.y > 0.0f; };
    std::vector<FeaturePoint> want1, want2, wantW1, wantW2;
    for (size_t j = 0; j < std::min(row.w1.size(), row.w2.size()); ++j) {
        if (!placed(row.w1[j]) || !placed(row.w2[j])) continue;
        want1.push_back(kp1[j]);
        want2.push_back(kp2[j]);
        wantW1.push_back(row.w1[j]);
        wantW2.push_back(row.w2[j]);
    }
    std::vector<FeaturePoint> w1 = row.w1;
    std::vector<FeaturePoint> w2 = row.w2;
    EXPECT_EQ(KeepPlacedPairs(kp1, kp2, w1, w2), want1.size());
    auto same = [](const std::vector<FeaturePoint>& a, const std::vector<FeaturePoint>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), sizeof(FeaturePoint) * a.size()) == 0);
    };
    EXPECT_TRUE(same(kp1, want1));
    EXPECT_TRUE(same(kp2, want2));
    EXPECT_TRUE(same(w1, wantW1));
    EXPECT_TRUE(same(w2, wantW2));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kTiny = std::numeric_limits<float>::denorm_min();
const FeaturePoint kIn{10.0f, 20.0f};
const FeaturePoint kUnplaced{kInvalidFeatureCoord, kInvalidFeatureCoord};

INSTANTIATE_TEST_SUITE_P(
    Pairs, PlacedPairs,
    ::testing::Values(
        KeepRow{"AllPlaced", {kIn, kIn, kIn}, {kIn, kIn, kIn}},
        KeepRow{"NonePlaced", {kUnplaced, kIn}, {kIn, kUnplaced}},
        KeepRow{"FirstGoes", {{0.0f, 5.0f}, kIn, kIn}, {kIn, kIn, kIn}},
        KeepRow{"LastGoes", {kIn, kIn, kIn}, {kIn, kIn, {5.0f, 0.0f}}},
        KeepRow{"BorderAndJustInside",
                {{kTiny, kTiny}, {-0.0f, 3.0f}, {3.0f, -0.0f}, kIn, {kTiny, 1.0f}},
                {kIn, kIn, kIn, {1.0f, kTiny}, kIn}},
        KeepRow{"NegativeAndNotANumber",
                {kIn, {-1.0f, 4.0f}, {kNaN, 4.0f}, kIn, {4.0f, kNaN}, kIn},
                {{4.0f, -1.0f}, kIn, kIn, kIn, kIn, {kNaN, kNaN}}},
        KeepRow{"ShorterSecondList", {kIn, kIn, kIn}, {kIn, kIn}},
        KeepRow{"SecondListGoesAmongPlacedFirsts", {kIn, kIn, kIn, kIn, kIn}, {kIn, kIn, {2.0f, -0.0f}, kIn, kIn}},
        KeepRow{"FourthPairGoesByItsY", {kIn, kIn, kIn, {4.0f, 0.0f}, kIn}, {kIn, kIn, kIn, kIn, kIn}},
        KeepRow{"SecondPairGoesByItsY", {kIn, {3.0f, -1.0f}, kIn, kIn, kIn}, {kIn, kIn, kIn, kIn, kIn}},
        KeepRow{"SecondListsFirstPairGoes", {kIn, kIn, kIn, kIn, kIn}, {{-0.0f, 2.0f}, kIn, kIn, kIn, kIn}}),
    [](const ::testing::TestParamInfo<KeepRow>& row) { return row.param.name; });

}  // namespace
