// Per-row motion: row exposure times, row rotations of a constant rate, the OIS rows and neighbour rule, the
// OIS-to-rotation fold and the pad split.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "core/eis/EisRowMotion.h"
#include "core/motion/MotionDetect.h"
#include "support/TestStream.h"

namespace {

constexpr double kTimeTol = 1e-7;  // s; the in-frame term is a float of about 0.03 s
constexpr double kRotTol = 2e-7;   // radians

// The frame of tests/core/eis/row_motion_reference.py: 1920 x 1080, 22 rows of 64, exposure 10 ms,
// rolling shutter 30 ms, frame time 2 s; the ring holds rotation = rate x (t - 1.9) every 5 ms from 1.9 s.
class ConstantRateRows : public ::testing::Test {
  protected:
    // Each axis has its own size and sign, so a swapped axis or a lost sign changes the expected
    // numbers.
    static constexpr double kRate[3] = {0.2, -0.1, 0.05};
    void SetUp() override {
        s_->rs_time = 30.0f;
        StbFrameInfo* f = s_.Frame(0);
        f->timeStampSec = 2.0;
        f->srcHeight = 1080;
        f->srcWidth = 1920;
        f->cgsize_exp_v = 6;
        f->gyro_grid_hnum = 22;
        f->exposure = 10.0f;
        f->zoomArea = 1.0f;
        // The samples run 5 ms apart from 1.9 s. With the 260 entries of the ring the newest is at
        // 1.9 + 0.005 x 259 = 3.195 s, so every row of a frame at 2 s has samples on both sides.
        // The rotation is linear in time, so interpolating between two samples adds no error
        // beyond float rounding.
        for (int i = 0; i < kStbSensorRing; ++i) {
            const double t = 1.9 + 0.005 * i;
            s_->rotDataVec[i] =
                RotStruct{t, static_cast<float>(kRate[0] * (t - 1.9)), static_cast<float>(kRate[1] * (t - 1.9)),
                          static_cast<float>(kRate[2] * (t - 1.9))};
        }
    }
    ruvov3test::TestStream s_;
};

TEST_F(ConstantRateRows, RowTiming) {
    // Worked numbers: one row takes 64 / 1080 x 30 ms = 1.7778 ms. The 22 rows cover 1408 lines
    // centred on 1080, so the centre of row 0 lies 132 lines above the image: -132 / 1080 x 30 ms
    // = -3.6667 ms, less half the exposure, 5 ms, gives -8.6667 ms.
    const RowTiming t = ComputeRowTiming(1080, 6, 22, 10.0f, 1.0f, 30.0f);
    EXPECT_NEAR(t.firstLineOffset, -0.008666667, kTimeTol);
    EXPECT_NEAR(t.lineStride, 0.001777778, kTimeTol);
    // 2.0 - 0.008666667 + 21 x 0.001777778, the last row of the grid.
    EXPECT_NEAR(RowExposureTime(2.0, 0.0, t, 21), 2.028666667, kTimeTol);
}

struct RowCase {
    int row;
    double rx, ry, rz;  // from row_motion_reference.py
};

// An expected value is rate x (row time - 1.9). For row 0 the time is 1.991333 s, so rx = 0.2 x
// 0.091333 = 0.018267.
TEST_F(ConstantRateRows, RowRotationsFollowTheRate) {
    stackCurrentFrameRotationBlock_GridPosition(s_.get());
    const StbFrameInfo* f = s_.Frame(0);
    const RowCase rows[] = {{0, 0.018266667, -0.009133333, 0.004566667},
                            {1, 0.018622222, -0.009311111, 0.004655556},
                            {11, 0.022177778, -0.011088889, 0.005544444},
                            {21, 0.025733333, -0.012866667, 0.006433333}};
    for (const RowCase& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_NEAR(f->gridRots[r.row][0], r.rx, kRotTol);
        EXPECT_NEAR(f->gridRots[r.row][1], r.ry, kRotTol);
        EXPECT_NEAR(f->gridRots[r.row][2], r.rz, kRotTol);
        EXPECT_EQ(f->gridRotsAlt[r.row][0], f->gridRots[r.row][0]);
        // The newest history entry is the last one and holds the rows flat, three values per row,
        // so 3 x row + 1 is the y rotation.
        EXPECT_EQ(s_->gridRotHist[kStbRowHistLen - 1][3 * r.row + 1], f->gridRots[r.row][1]);
    }
    // The frame's centre rotation is that of row 22 / 2 = 11, and the same value goes to the
    // motion detector's history.
    EXPECT_EQ(f->cetRot[0], f->gridRots[11][0]);
    EXPECT_EQ(s_->motionDetectParam->frameThetaHist.back()[2], f->cetRot[2]);
    EXPECT_EQ(s_->gridRotHist[kStbRowHistLen - 1][3 * 22], 0.0);  // rows beyond the grid are 0
    EXPECT_EQ(s_->gridHistPos, kStbRowHistLen);
}

TEST_F(ConstantRateRows, FrameAfterTheNewestSampleTakesTheNewest) {
    // All row times are then near 5 s, well past the newest sample at 3.195 s. The rows hold that
    // sample exactly, without extrapolation.
    s_.Frame(0)->timeStampSec = 5.0;
    stackCurrentFrameRotationBlock_GridPosition(s_.get());
    for (int i = 0; i < 22; ++i) EXPECT_EQ(s_.Frame(0)->gridRots[i][0], s_->rotDataVec[kStbSensorRing - 1].rx);
}

TEST_F(ConstantRateRows, OisRowsWithoutRollingShutterTakeTheCentreTime) {
    StbFrameInfo* f = s_.Frame(0);
    f->isOisValid = 1;
    s_->sensorIdPre = 8;
    // The two factors scale the x and y shifts. They differ so that the doubled x and the
    // unchanged y show which factor went where.
    s_->useExtrap[0] = 2.0f;
    s_->useExtrap[1] = 1.0f;
    for (int i = 0; i < kStbSensorRing; ++i) {
        const double t = 1.9 + 0.005 * i;
        s_->oisRing[i] = OISPixelStuct{t, static_cast<float>(100 * (t - 1.9)), 1.0f, 0.25f, 8};
    }
    s_->enableRSC = 0;
    StackCurrentFrameBlockGridPositionOIS(s_.get());
    // Centre row 11 at 2.010888889 s: x = 2 x 100 x 0.110888889.
    for (int i = 0; i < 22; ++i) {
        EXPECT_NEAR(f->gridOisData[i][0], 22.1777778, 1e-4);
        EXPECT_NEAR(f->gridOisData[i][1], 1.0, 1e-6);
        EXPECT_NEAR(f->gridOisData[i][2], 0.25, 1e-6);
    }
    // With rolling shutter on, each row uses its own time again: row 0 is at 1.991333 s, not at
    // the centre time.
    s_->enableRSC = 1;
    StackCurrentFrameBlockGridPositionOIS(s_.get());
    EXPECT_NEAR(f->gridOisData[0][0], 2 * 100 * 0.091333333, 1e-4);
    // Samples of another sensor are not used: with no usable neighbour a row's shift is 0.
    for (OISPixelStuct& o : s_->oisRing) o.sensorId = 2;
    StackCurrentFrameBlockGridPositionOIS(s_.get());
    for (int i = 0; i < 22; ++i) EXPECT_EQ(f->gridOisData[i][0], 0.0);
    f->isOisValid = 0;
    // The call before left zeros everywhere, so a non-zero value is planted to show that an
    // invalid OIS frame clears the rows instead of leaving old shifts.
    f->gridOisData[3][1] = 7.0;
    StackCurrentFrameBlockGridPositionOIS(s_.get());
    EXPECT_EQ(f->gridOisData[3][1], 0.0);
}

TEST_F(ConstantRateRows, OisFoldMovesTheRowRotations) {
    StbFrameInfo* f = s_.Frame(0);
    // The rotations must be stacked first, because the fold changes the stored rows in place.
    stackCurrentFrameRotationBlock_GridPosition(s_.get());
    const double before[2] = {f->gridRots[5][0], f->gridRots[5][1]};
    f->gridOisData[5][0] = 10.0;
    f->gridOisData[5][1] = 20.0;
    s_->enableOis2Gyro = 1;
    s_->focal_length_seq[0] = 0.0f;  // not usable: no fold, no division by 0
    StackCurrentFrameRotationBloackGridPositionXY2angle(s_.get());
    EXPECT_EQ(f->gridRots[5][0], before[0]);
    // Shift over focal length gives the angle: 10 / 1000 is taken from rx and 20 / 1000 is added
    // to ry. The alternative rows and the newest history entry (index 15 = 3 x 5, the x of row 5)
    // must follow, or they would disagree with gridRots.
    s_->focal_length_seq[0] = 1000.0f;
    StackCurrentFrameRotationBloackGridPositionXY2angle(s_.get());
    EXPECT_NEAR(f->gridRots[5][0], before[0] - 0.01, 1e-9);
    EXPECT_NEAR(f->gridRots[5][1], before[1] + 0.02, 1e-9);
    EXPECT_NEAR(f->gridRotsAlt[5][0], before[0] - 0.01, 1e-9);
    EXPECT_NEAR(s_->gridRotHist[kStbRowHistLen - 1][15], before[0] - 0.01, 1e-7);
}

struct WeightCase {
    const char* name;
    double aT;
    int aSensor;
    double cT;
    int cSensor;
    float wa, wc;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WeightCase. Failures then show the case name instead of raw bytes.
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }
class OisNeighbourRule : public ::testing::TestWithParam<WeightCase> {};

// Row time 1.0 s, sensor 8, interpolation weight 0.25.
TEST_P(OisNeighbourRule, Weights) {
    const WeightCase& c = GetParam();
    // -1 is no valid weight, so an output the call leaves unwritten fails the comparison.
    float wa = -1;
    float wc = -1;
    OisPairWeights(c.aT, c.aSensor, c.cT, c.cSensor, 1.0, 8, 0.25f, &wa, &wc);
    EXPECT_EQ(wa, c.wa);
    EXPECT_EQ(wc, c.wc);
}

// A neighbour counts if it has the row's sensor and is near in time: 0.01 s away passes, 0.2 s
// does not. If both count, the earlier one gets the weight 0.25 and the later one the rest. If one
// drops out, the other takes the full 1, and if both do, the two zeros make the row's shift 0.
INSTANTIATE_TEST_SUITE_P(Rule, OisNeighbourRule,
                         ::testing::Values(WeightCase{"BothUsable", 0.99, 8, 1.01, 8, 0.25f, 0.75f},
                                           WeightCase{"EarlierOnly", 0.99, 8, 1.2, 8, 1.0f, 0.0f},
                                           WeightCase{"LaterOnly", 0.99, 2, 1.01, 8, 0.0f, 1.0f},
                                           WeightCase{"NeitherTooFar", 0.5, 8, 1.5, 8, 0.0f, 0.0f},
                                           WeightCase{"NeitherOtherSensor", 0.99, 2, 1.01, 2, 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<WeightCase>& p) { return p.param.name; });

// The arguments are later time, earlier time and wanted time. The result is the earlier sample's
// share, (2 - 1.25) / (2 - 1) = 0.75, held within 0 to 1.
TEST(RingWeight, ClampedAndNaNGivesOne) {
    EXPECT_EQ(RingWeight(2.0, 1.0, 1.25), 0.75f);
    EXPECT_EQ(RingWeight(2.0, 1.0, 3.0), 0.0f);
    EXPECT_EQ(RingWeight(2.0, 1.0, 0.0), 1.0f);
    EXPECT_EQ(RingWeight(1.0, 1.0, 1.0), 1.0f);  // 0 / 0
    EXPECT_EQ(RingWeight(2.0, 1.0, std::numeric_limits<double>::quiet_NaN()), 1.0f);
}

struct PadCase {
    const char* name;
    int32_t pads[4];
    int32_t width;
    bool capOnly;
    int eis3d, eis2d;
    int32_t pad3d[4];
    bool pad2dWritten;
    int32_t pad2d[4];
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }
class PadSplitTable : public ::testing::TestWithParam<PadCase> {};

// Traced for SharedCappedAt100: 400 - 60 = 340 is cut to 100 shared. The 3-D side gets 400 - 100 =
// 300 cut to 200, and the 2-D side keeps the other 200.
TEST_P(PadSplitTable, Shares) {
    const PadCase& c = GetParam();
    const PadSplit s = SplitCropPads(c.pads, c.width, c.capOnly, c.eis3d, c.eis2d);
    EXPECT_EQ(s.pad2dWritten, c.pad2dWritten);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.pad3d[i], c.pad3d[i]) << i;
        // Without a 2-D result the expected pad2d is only a filler, so it is not compared.
        if (c.pad2dWritten) {
            EXPECT_EQ(s.pad2d[i], c.pad2d[i]) << i;
        }
    }
}

// shared = clamp(min pad - 0.06 W, 0, 100); 3-D side = clamp(p - shared, 0, 0.2 W); 2-D side the rest.
INSTANTIATE_TEST_SUITE_P(
    Splits, PadSplitTable,
    ::testing::Values(
        PadCase{"SharedEven", {100, 100, 100, 100}, 1000, false, 1, 1, {60, 60, 60, 60}, true, {40, 40, 40, 40}},
        PadCase{"CapOnlyBelowZoom", {300, 300, 50, 50}, 1000, true, 1, 1, {200, 200, 50, 50}, false, {}},
        PadCase{"ThreeDOnly", {300, 10, 50, 50}, 1000, false, 1, 0, {200, 10, 50, 50}, false, {}},
        PadCase{"TwoDOnly", {300, 10, 50, 50}, 1000, false, 0, 1, {0, 0, 0, 0}, true, {300, 10, 50, 50}},
        PadCase{"SharedCappedAt100",
                {400, 400, 400, 400},
                1000,
                false,
                0,
                0,
                {200, 200, 200, 200},
                true,
                {200, 200, 200, 200}},
        PadCase{"SharedNeverNegative", {20, 300, 20, 20}, 1000, false, 1, 1, {20, 200, 20, 20}, true, {0, 100, 0, 0}}),
    [](const ::testing::TestParamInfo<PadCase>& p) { return p.param.name; });

// A single row has no distance to a next one, and a height of 0 cannot divide the readout time.
// Both give a stride of 0 rather than an infinity or NaN.
TEST(RowTimingGuard, FewerThanTwoRowsHasNoStride) {
    const RowTiming t = ComputeRowTiming(1080, 6, 1, 10.0f, 1.0f, 30.0f);
    EXPECT_EQ(t.lineStride, 0.0f);
    EXPECT_TRUE(std::isfinite(t.firstLineOffset));
    EXPECT_EQ(ComputeRowTiming(0, 6, 22, 10.0f, 1.0f, 30.0f).lineStride, 0.0f);
}

TEST(PadAssignment, CapOnlyBelowTheTwoDZoomAndSharedAbove) {
    ruvov3test::TestStream s;
    StbFrameInfo* f = s.Frame(0);
    f->srcWidth = 1000;
    f->padLeft = 300;
    f->padRight = 300;
    f->padTop = 50;
    f->padBottom = 50;
    f->eis3dEnable = 1;
    f->eis2dEnable = 1;
    // A marker that the split would never give here, to tell "left alone" from "set to 0".
    f->pad2d[0] = 77;
    // 1.0 is below the 2-D zoom ratio of 2.0, so only the cap of 0.2 x 1000 = 200 applies to the
    // 3-D pads.
    s->zoomRatioCurVis = 1.0f;
    s->enable2dZoomRatio = 2.0f;
    CalcEISPadAssignment(s.get(), f);
    EXPECT_EQ(f->pad3d[0], 200);
    EXPECT_EQ(f->pad3d[3], 50);
    EXPECT_EQ(f->pad2d[0], 77);  // not written
    s->zoomRatioCurVis = 3.0f;   // shared split: clamp(50 - 60, 0, 100) = 0 shared
    // With nothing shared, the left pad of 300 gives 200 to the 3-D side and its remaining 100 to
    // the 2-D side, while a pad of 50 fits in the 3-D side whole.
    CalcEISPadAssignment(s.get(), f);
    EXPECT_EQ(f->pad3d[0], 200);
    EXPECT_EQ(f->pad2d[0], 100);
    EXPECT_EQ(f->pad3d[2], 50);
    EXPECT_EQ(f->pad2d[2], 0);
}

TEST(NonConcentricIspCrop, SuperMacroWideCameraOffCentre) {
    StbFrameInfo f{};
    f.isSuperMarco = 1;
    f.frameSensorId = 4;
    f.ispInWH[0] = 4000;
    f.ispInWH[1] = 3000;
    f.ispCropWH[0] = 1000;
    f.ispCropWH[1] = 900;
    f.ispCropWH[2] = 2000;
    f.ispCropWH[3] = 1500;
    float ratio = -1;
    EXPECT_TRUE(IsNonConcentricISPCrop(&f, ratio));  // offY = 750 + 900 - 1500 = 150
    EXPECT_NEAR(ratio, 150.0f / 3000.0f, 1e-7f);
    // 750 + 1500 / 2 = 1500 is the middle of the 3000 input lines, so the crop is concentric and
    // the ratio is reset to 0, not left at the earlier 0.05.
    f.ispCropWH[1] = 750;
    EXPECT_FALSE(IsNonConcentricISPCrop(&f, ratio));
    EXPECT_EQ(ratio, 0.0f);
    // The same off-centre crop on sensor 8 is not reported: the offset alone is not enough, the
    // sensor has to match too.
    f.frameSensorId = 8;
    f.ispCropWH[1] = 900;
    EXPECT_FALSE(IsNonConcentricISPCrop(&f, ratio));
}

}  // namespace
