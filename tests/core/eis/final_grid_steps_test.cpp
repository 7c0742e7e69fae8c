// Named steps of a delivered frame's grid, each on a test stream set up for it: the start with its geometry and
// intensity, the first pass, the OIS composition, the image rotation, the clip intensity, the clip and the window
// amend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "core/STBHeader.h"
#include "core/eis/EisFinalGrid.h"
#include "support/RowPrinter.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::StageGrid;
using ruvov3test::StageStream;

// Feeds the clip row with a non-finite displacement. NaN compares unequal to itself, so that row
// expects finite zeros and not NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMapTol = 1e-3f;  // bilinear lookups in float over coordinates of a few thousand pixels

// The test framework appends this text to the suite's name, so the names within one suite must
// differ and hold just letters, digits and underscores.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& i) {
    return std::string(i.param.name);
}

// Every gyro-set point of the frame displaced by (dx, dy) from its grid position, as the first pass leaves it.
void FillGyroSet(const FinalGridStep& step, float dx, float dy) {
    // The bounds, origin and cell size come from the step, so BeginFinalGrid has to run first; the
    // writes go through step.d into the frame itself.
    for (int r = 0; r < step.hn; ++r) {
        for (int c = 0; c < step.wn; ++c) {
            // BlockIndex gives the slot of x and y follows directly after it. The row stride of
            // these arrays does not depend on the grid's column count, unlike that of the packed
            // warp grid.
            const int p = BlockIndex(r, c, 0);
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + r * step.cellH;
            step.d->eisGyroBlockRef[p] = x;
            step.d->eisGyroBlockRef[p + 1] = y;
            // The three arrays must agree, warp = ref + diff, because a later composition looks a
            // point up at warp but measures its displacement from ref.
            step.d->eisGyroBlockWarp[p] = x + dx;
            step.d->eisGyroBlockWarp[p + 1] = y + dy;
            step.d->eisGyroBlockDiff[p] = dx;
            step.d->eisGyroBlockDiff[p + 1] = dy;
        }
    }
}

// ---- Start: geometry and stabilisation intensity ----

struct BeginRow {
    const char* name;
    // Source size, destination size, rows, columns and the cell size as a power of two: {4000,
    // 3000, 3840, 2160, 5, 7, 10} is 5 x 7 points spaced 1024 pixels.
    StageGrid grid;
    bool superMacro;
    float zoom;  // the zoom region is 1 .. 2
    // The origin puts the middle point on the source centre. The default grid gives 2000 - 4 * 512
    // = -48 and 1500 - 3 * 512 = -36; the smaller one gives 2000 - 3 * 1024 = -1072 and 1500 - 2 *
    // 1024 = -548.
    float gx0;
    float gy0;
    float stabIntensity;
};
RUVOV3_PRINT_ROW_BY_NAME(BeginRow)

class BeginFinalGridTest : public ::testing::TestWithParam<BeginRow> {};

TEST_P(BeginFinalGridTest, GeometryAndIntensity) {
    const BeginRow& r = GetParam();
    StageStream s;
    s.SetGrid(r.grid);
    _stb_header_t* stb = s.stb();
    s.Frame(0)->isSuperMarco = r.superMacro ? 1 : 0;
    stb->zoomRatioCurVis = r.zoom;
    // With the region 1 .. 2 the intensity is simply zoom - 1 held to 0 .. 1, so zoom 1.5 gives
    // 0.5 and zoom 2.5 gives 1.
    stb->zoomRatioSmoRegion[0] = 1.0f;
    stb->zoomRatioSmoRegion[1] = 2.0f;
    // The call has two results to check: the returned step, and the intensity it stores in the
    // stream for the later steps.
    const FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    // The step points at the stream's own frame, not at a copy, so what later steps write is
    // visible in the frame.
    EXPECT_EQ(step.d, s.Frame(0));
    EXPECT_EQ(step.hn, r.grid.rows);
    EXPECT_EQ(step.wn, r.grid.cols);
    // Integer halves: 7 rows give row 3 and 9 columns give column 4, the exact middle of an odd
    // count.
    EXPECT_EQ(step.midRow, r.grid.rows / 2);
    EXPECT_EQ(step.midCol, r.grid.cols / 2);
    EXPECT_EQ(step.cellW, std::ldexp(1.0f, r.grid.cellExp));
    EXPECT_EQ(step.gx0, r.gx0);
    EXPECT_EQ(step.gy0, r.gy0);
    EXPECT_EQ(step.superMacro, r.superMacro);
    EXPECT_NEAR(stb->stabIntensity, r.stabIntensity, 1e-6f);
}

// The super macro row uses zoom 0.5, which would give intensity 0 by the region alone, and still
// expects 1. The smaller grid sits right at the region's upper end, where the intensity is already
// full.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeginFinalGridTest,
    ::testing::Values(BeginRow{"AboveTheZoomRegion", StageGrid{}, false, 2.5f, -48.0f, -36.0f, 1.0f},
                      BeginRow{"HalfWayThroughTheZoomRegion", StageGrid{}, false, 1.5f, -48.0f, -36.0f, 0.5f},
                      BeginRow{"SuperMacroBelowTheRegionStillFull", StageGrid{}, true, 0.5f, -48.0f, -36.0f, 1.0f},
                      BeginRow{"SmallerGrid", StageGrid{4000, 3000, 3840, 2160, 5, 7, 10}, false, 2.0f, -1072.0f,
                               -548.0f, 1.0f}),
    RowName<BeginRow>);

// ---- First pass ----

struct FirstPassRow {
    const char* name;
    // When this is 0 the residual translation is left out, even though the row below still
    // supplies a non-zero one.
    int eis2d;
    int eis3d;
    bool superMacro;
    int tripod;
    // In these rows 8 is the telephoto and 2 stands for another camera; on a tripod they behave
    // differently.
    int sensorId;
    float rows[2];       // translation of every row's homography
    double trans[2];     // TransCur - TransOld
    double rowStep[2];   // deltaTransOldGridStep of every row
    // One pair is enough because all rows get the same homography and the same row step, so the
    // displacement does not vary over the grid.
    float expected[2];   // displacement of every point
    float transDiff[2];  // translation recorded for the dump
};
RUVOV3_PRINT_ROW_BY_NAME(FirstPassRow)

class FinalGridFirstPassTest : public ::testing::TestWithParam<FirstPassRow> {};

TEST_P(FinalGridFirstPassTest, RowsAndResidualTranslation) {
    const FirstPassRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->eis2dEnable = r.eis2d;
    f->eis3dEnable = r.eis3d;
    f->isSuperMarco = r.superMacro ? 1 : 0;
    f->deviceOnTripod = r.tripod;
    f->frameSensorId = r.sensorId;
    s.SetRowTranslation(r.rows[0], r.rows[1]);
    stb->TransCur[0] = r.trans[0];
    stb->TransCur[1] = r.trans[1];
    // Filled for all rows alike; a row left out would keep its old step and break the single
    // expected value.
    for (auto& step : stb->deltaTransOldGridStep) {
        step[0] = r.rowStep[0];
        step[1] = r.rowStep[1];
    }
    // The step is kept and passed on, because the translation for the dump is read from it after
    // the pass.
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    FinalGridFirstPass(stb, step);
    for (int row = 0; row < step.hn; ++row) {
        for (int c = 0; c < step.wn; ++c) {
            const int p = BlockIndex(row, c, 0);
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + row * step.cellH;
            // Exact comparison works here: the results are multiples of 1/16 and the grid
            // positions are whole numbers, so float holds both without rounding.
            EXPECT_EQ(f->eisGyroBlockDiff[p], r.expected[0]) << row << "," << c;
            EXPECT_EQ(f->eisGyroBlockDiff[p + 1], r.expected[1]) << row << "," << c;
            EXPECT_EQ(f->eisGyroBlockRef[p], x) << row << "," << c;
            EXPECT_EQ(f->eisGyroBlockWarp[p + 1], y + r.expected[1]) << row << "," << c;
        }
    }
    // This is the translation without the homography's part: with rows of 0.04 and a residual of 3
    // the points move by 3.0625, but 3 is recorded.
    EXPECT_EQ(step.transDiff[0], r.transDiff[0]);
    EXPECT_EQ(step.transDiff[1], r.transDiff[1]);
}

// In the sixteenths row, 3 + 0.04 = 3.04 lies nearest to 49/16 = 3.0625. The super macro row
// without the 3D stage expects the row step (1.5, 0.5) in place of the residual (3, -2). The two
// tripod rows differ in the sensor alone: the telephoto drops its rows' (4, -3), the other camera
// keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalGridFirstPassTest,
    ::testing::Values(
        FirstPassRow{"RowsAloneWithoutTheTwoDStage", 0, 1, false, 0, 8, {4, -3}, {3, -2}, {1.5, 0.5}, {4, -3}, {0, 0}},
        FirstPassRow{"TwoDTranslationAddsInSixteenths",
                     1,
                     1,
                     false,
                     0,
                     8,
                     {0.04f, 0},
                     {3, -2},
                     {1.5, 0.5},
                     {3.0625f, -2},
                     {3, -2}},
        FirstPassRow{"SuperMacroWithoutTheThreeDStageTakesTheRowStep",
                     1,
                     0,
                     true,
                     0,
                     8,
                     {0, 0},
                     {3, -2},
                     {1.5, 0.5},
                     {1.5f, 0.5f},
                     {1.5f, 0.5f}},
        FirstPassRow{"TelephotoOnTripodHeldStill", 0, 1, false, 1, 8, {4, -3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        FirstPassRow{"OtherCameraOnTripodKeepsItsRows", 0, 1, false, 1, 2, {4, -3}, {0, 0}, {0, 0}, {4, -3}, {0, 0}}),
    RowName<FirstPassRow>);

// ---- OIS composition ----

struct OisRow {
    const char* name;
    // The composition needs valid OIS data, orc switched on and enableOis2Gyro at 0; the last
    // three table rows each break one of these conditions.
    int oisValid;
    int orc;
    uint8_t oisInRotation;  // enableOis2Gyro
    float stabIntensity;
    float expected[2];
};
RUVOV3_PRINT_ROW_BY_NAME(OisRow)

class ComposeOisDistortionTest : public ::testing::TestWithParam<OisRow> {};

// The gyro set moves every point by (4, -3) and the lens shift by (2.5, 1.25).
TEST_P(ComposeOisDistortionTest, LensShiftAtTheIntensity) {
    const OisRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->isOisValid = r.oisValid;
    stb->isOrcEnable = r.orc;
    stb->enableOis2Gyro = r.oisInRotation;
    for (int row = 0; row < kStbGridRows; ++row) {
        // Row-major 3 x 3 homography with an identity linear part; elements 2 and 5 carry the
        // shift in x and y.
        const float m[9] = {1, 0, 2.5f, 0, 1, 1.25f, 0, 0, 1};
        for (int i = 0; i < 9; ++i) stb->OR_OT[row][i] = m[i];
    }
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    // Must come after BeginFinalGrid, which computes the intensity from the zoom and would
    // overwrite a value set earlier.
    stb->stabIntensity = r.stabIntensity;
    // Stands in for the first pass, so the result depends on the lens shift and the intensity and
    // not on row homographies.
    FillGyroSet(step, 4.0f, -3.0f);
    ComposeOisDistortion(stb, step);
    // The corner's displacement is recorded before the lens shift enters, and is expected in the
    // rows that skip the composition too.
    EXPECT_EQ(step.cornerBefore[0], 4.0f);
    EXPECT_EQ(step.cornerBefore[1], -3.0f);
    for (int row = 0; row < step.hn; ++row) {
        for (int c = 0; c < step.wn; ++c) {
            const int p = BlockIndex(row, c, 0);
            // The intensity scales the whole sum and not just the lens shift: (4 + 2.5) * 0.5 =
            // 3.25 and (-3 + 1.25) * 0.5 = -0.875.
            EXPECT_NEAR(f->eisGyroBlockDiff[p], r.expected[0], kMapTol) << row << "," << c;
            EXPECT_NEAR(f->eisGyroBlockDiff[p + 1], r.expected[1], kMapTol) << row << "," << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeOisDistortionTest,
    ::testing::Values(OisRow{"ComposedAtFullIntensity", 1, 1, 0, 1.0f, {6.5f, -1.75f}},
                      OisRow{"ComposedAtHalfIntensity", 1, 1, 0, 0.5f, {3.25f, -0.875f}},
                      OisRow{"OisInvalidKeepsTheGyroSet", 0, 1, 0, 1.0f, {4.0f, -3.0f}},
                      OisRow{"OrcOffKeepsTheGyroSet", 1, 0, 0, 1.0f, {4.0f, -3.0f}},
                      OisRow{"OisFoldedIntoTheRotationsKeepsTheGyroSet", 1, 1, 1, 1.0f, {4.0f, -3.0f}}),
    RowName<OisRow>);

// ---- Image rotation ----

struct RotationRow {
    const char* name;
    int sensorId;
    // In radians; a positive angle moves the top left point right and up, a negative one the other
    // way.
    double angle;  // pureAngleZ
    bool rotates;
};
RUVOV3_PRINT_ROW_BY_NAME(RotationRow)

class ComposeImageRotationTest : public ::testing::TestWithParam<RotationRow> {};

// The angle turns the grid about the image centre (2000, 1500); point (0, 0) is at (-48, -36).
TEST_P(ComposeImageRotationTest, TelephotoTurnsAndTheCentreOisIsKept) {
    const RotationRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->frameSensorId = r.sensorId;
    f->pureAngleZ = r.angle;
    // Row 3 is the middle row of the 7-row grid, the one whose OIS value is expected in cetOis.
    f->gridOisData[3][0] = 1.5;
    f->gridOisData[3][1] = -2.0;
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    // Starting from no displacement leaves the rotation as the sole cause of what is measured
    // below.
    FillGyroSet(step, 0.0f, 0.0f);
    // Set by hand because the OIS step, which fills this in the normal order, is not run here.
    step.cornerBefore[0] = 0.0f;
    step.cornerBefore[1] = 0.0f;
    ComposeImageRotation(stb, step);
    const double x = -48.0 - 2000.0;
    const double y = -36.0 - 1500.0;
    // Rotated position minus original position, relative to the centre. For 0.01 and the point
    // (-2048, -1536) this is about 15.46 in x and -20.40 in y.
    const double dx = r.rotates ? std::cos(r.angle) * x - std::sin(r.angle) * y - x : 0.0;
    const double dy = r.rotates ? std::sin(r.angle) * x + std::cos(r.angle) * y - y : 0.0;
    EXPECT_NEAR(f->eisGyroBlockDiff[0], dx, kMapTol);
    EXPECT_NEAR(f->eisGyroBlockDiff[1], dy, kMapTol);
    // With the recorded corner at zero, the difference made by the later steps is the corner's
    // full displacement, so the two must be equal.
    EXPECT_EQ(step.finalDiffCetOis[0], f->eisGyroBlockDiff[0]);
    EXPECT_EQ(step.finalDiffCetOis[1], f->eisGyroBlockDiff[1]);
    // Expected whether or not the camera turns; 1.5 and -2.0 are exact in float, so narrowing from
    // double loses nothing.
    EXPECT_EQ(stb->cetOis[0], 1.5f);
    EXPECT_EQ(stb->cetOis[1], -2.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComposeImageRotationTest,
                         ::testing::Values(RotationRow{"TelephotoTurns", 8, 0.01, true},
                                           RotationRow{"TelephotoTurnsBack", 8, -0.02, true},
                                           RotationRow{"OtherCameraDoesNotTurn", 2, 0.01, false}),
                         RowName<RotationRow>);

// ---- Clip intensity ----

struct ClipIntensityRow {
    const char* name;
    // The source stays 4000 wide, so this sets the width ratio that the super macro fade depends
    // on: 3880 gives 0.97 and 3600 gives 0.9.
    int dstWidth;
    int dstHeight;
    bool superMacro;
    int frameChanged;
    int sensorId;
    float zoom;
    float intensity;
};
RUVOV3_PRINT_ROW_BY_NAME(ClipIntensityRow)

class FinalGridClipIntensityTest : public ::testing::TestWithParam<ClipIntensityRow> {};

TEST_P(FinalGridClipIntensityTest, CropRatiosAndPadShare) {
    const ClipIntensityRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{4000, 3000, r.dstWidth, r.dstHeight, 7, 9, 9});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->isSuperMarco = r.superMacro ? 1 : 0;
    f->frameChanged = r.frameChanged;
    f->frameSensorId = r.sensorId;
    stb->zoomRatioCurVis = r.zoom;
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    FinalGridClipIntensity(stb, step);
    // The frame keeps the ratios as double; both sides are narrowed to float so that the
    // comparison is made at the precision of the division.
    EXPECT_FLOAT_EQ(static_cast<float>(f->cropRatioW), static_cast<float>(r.dstWidth) / 4000.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(f->cropRatioH), static_cast<float>(r.dstHeight) / 3000.0f);
    EXPECT_NEAR(step.intensity, r.intensity, 1e-5f);
}

// At ratio 0.97 the changing macro gets 1 + 0.02 / -0.04 = 0.5, while a steady one or a ratio
// under 0.95 stays at 1. The telephoto at zoom 15 gets 0.95 + 5 * 0.05 / 10 = 0.975.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalGridClipIntensityTest,
    ::testing::Values(ClipIntensityRow{"SuperMacroWideCropFadesWhileChanging", 3880, 2160, true, 1, 2, 1.0f, 0.5f},
                      ClipIntensityRow{"SuperMacroWideCropSteady", 3880, 2160, true, 0, 2, 1.0f, 1.0f},
                      ClipIntensityRow{"SuperMacroNarrowCropFull", 3600, 2160, true, 1, 2, 1.0f, 1.0f},
                      ClipIntensityRow{"TelephotoHalfWayUpTheZoom", 3840, 2160, false, 0, 8, 15.0f, 0.975f},
                      ClipIntensityRow{"OtherCameraFull", 3840, 2160, false, 0, 2, 15.0f, 1.0f}),
    RowName<ClipIntensityRow>);

// ---- Clip ----

struct ClipRow {
    const char* name;
    int sensorId;
    bool superMacro;
    // Goes into the stream's sensorId, which is separate from the sensor of the frame; super macro
    // is zeroed when the stream's is 2.
    int streamSensorId;
    int eisDisable;
    int dstDiff[2];
    // Scales the pads and not the displacement: at 0.5 the limits become 40 and 210, and a
    // displacement inside them would be unchanged.
    float intensity;
    float diff[2];       // the composed displacement of every point
    float entry[2];      // what the grid gets
    float unclipped[2];  // what the output arrays keep
};
RUVOV3_PRINT_ROW_BY_NAME(ClipRow)

class ClipFinalGridTest : public ::testing::TestWithParam<ClipRow> {};

// Pads 80 left and right, 420 top and bottom.
TEST_P(ClipFinalGridTest, OffsetZeroRulesAndPads) {
    const ClipRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->frameSensorId = r.sensorId;
    f->isSuperMarco = r.superMacro ? 1 : 0;
    stb->sensorId = r.streamSensorId;
    stb->eisDisable = r.eisDisable;
    f->dstDiffXY[0] = r.dstDiff[0];
    f->dstDiffXY[1] = r.dstDiff[1];
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    FillGyroSet(step, r.diff[0], r.diff[1]);
    // Written directly in place of the clip intensity step, so each row can choose its limits
    // freely.
    step.intensity = r.intensity;
    ClipFinalGrid(stb, step, &stb->warp_info, stb->gyro_block_ref, stb->gyro_block_warp, stb->gyro_block_diff);
    for (int row = 0; row < step.hn; ++row) {
        for (int c = 0; c < step.wn; ++c) {
            const int p = BlockIndex(row, c, 0);
            // The warp grid is packed with wn entries to a row, so it needs its own index beside
            // the one for the block arrays.
            const kel_grid_point e = stb->warp_info.grid[row * step.wn + c];
            EXPECT_EQ(e.x, r.entry[0]) << row << "," << c;
            EXPECT_EQ(e.y, r.entry[1]) << row << "," << c;
            EXPECT_EQ(f->eisGyroBlockDiff[p], r.entry[0]) << row << "," << c;
            EXPECT_EQ(f->eisGyroBlockWarp[p + 1], f->eisGyroBlockRef[p + 1] + r.entry[1]) << row << "," << c;
            // The output arrays hold the displacement before the pads, the zero rules and the
            // destination offset: the super macro row expects 10 here but 13 in the grid.
            EXPECT_EQ(stb->gyro_block_diff[p], r.unclipped[0]) << row << "," << c;
            EXPECT_EQ(stb->gyro_block_diff[p + 1], r.unclipped[1]) << row << "," << c;
            EXPECT_EQ(stb->gyro_block_warp[p], stb->gyro_block_ref[p] + r.unclipped[0]) << row << "," << c;
        }
    }
}

// The pads are (4000 - 3840) / 2 = 80 and (3000 - 2160) / 2 = 420. In the last row just x is NaN,
// yet y = -6 is dropped as well, and here the output arrays are zeroed too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipFinalGridTest,
    ::testing::Values(
        ClipRow{"TelephotoWithinThePads", 8, false, 0, 0, {0, 0}, 1.0f, {10, -6}, {10, -6}, {10, -6}},
        ClipRow{"TelephotoClippedToThePads", 8, false, 0, 0, {0, 0}, 1.0f, {100, -500}, {80, -420}, {100, -500}},
        ClipRow{"HalfIntensityHalvesThePads", 8, false, 0, 0, {0, 0}, 0.5f, {100, -500}, {40, -210}, {100, -500}},
        ClipRow{"TelephotoIgnoresTheDestinationOffset", 8, false, 0, 0, {3, 2}, 1.0f, {10, -6}, {10, -6}, {10, -6}},
        ClipRow{"SuperMacroAddsTheDestinationOffset", 2, true, 0, 0, {3, 2}, 1.0f, {10, -6}, {13, -4}, {10, -6}},
        ClipRow{"SuperMacroOnSensorTwoStreamGetsZero", 2, true, 2, 0, {3, 2}, 1.0f, {10, -6}, {0, 0}, {10, -6}},
        ClipRow{"OtherCameraGetsZero", 2, false, 0, 0, {0, 0}, 1.0f, {10, -6}, {0, 0}, {10, -6}},
        ClipRow{"DisabledStreamGetsZero", 8, false, 0, 1, {0, 0}, 1.0f, {10, -6}, {0, 0}, {10, -6}},
        ClipRow{"NonFinitePointStaysInPlace", 8, false, 0, 0, {0, 0}, 1.0f, {kNaN, -6}, {0, 0}, {0, 0}}),
    RowName<ClipRow>);

// ---- Window amend ----

struct AmendRow {
    const char* name;
    int enableAmend;
    float centre[2];  // the clipped displacement of every point
    // The shift is the centre's displacement cut to a whole number, then to an even one, and held
    // to the pads: 7.875 gives 7, then 6.
    int ispOffset[2];
    // Pad plus shift, so 80 + 6 = 86 and 420 - 6 = 414; a shift of -420 brings the window to the
    // source's edge at 0.
    int outOffset[2];
    // What the window has not taken over: 7.875 - 6 = 1.875. Window and entry together still add
    // up to the original displacement.
    float entry[2];
};
RUVOV3_PRINT_ROW_BY_NAME(AmendRow)

class AmendWarpWindowTest : public ::testing::TestWithParam<AmendRow> {};

// Window pads 80 and 420; the grid restriction is 512.
TEST_P(AmendWarpWindowTest, EvenCentreOffsetMovesTheWindow) {
    const AmendRow& r = GetParam();
    StageStream s;
    s.SetGrid(StageGrid{});
    _stb_header_t* stb = s.stb();
    StbFrameInfo* f = s.Frame(0);
    f->frameSensorId = 8;
    stb->enableWarpAmend = r.enableAmend;
    FinalGridStep step = BeginFinalGrid(stb, 0, &stb->warp_info);
    FillGyroSet(step, r.centre[0], r.centre[1]);
    // The block arrays and the packed grid must carry the same displacement, as they do after the
    // clip step that normally comes before.
    for (int i = 0; i < step.hn * step.wn; ++i) stb->warp_info.grid[i] = kel_grid_point{r.centre[0], r.centre[1]};
    AmendWarpWindow(stb, 0, step, &stb->warp_info, stb->gyro_block_ref, stb->gyro_block_warp, stb->gyro_block_diff);
    EXPECT_EQ(stb->warp_info.grid_info_float.gridMark, 5);
    EXPECT_EQ(f->ispWarpXOffset, r.ispOffset[0]);
    EXPECT_EQ(f->ispWarpYOffset, r.ispOffset[1]);
    EXPECT_EQ(stb->warp_info.outOffsetX, r.outOffset[0]);
    EXPECT_EQ(stb->warp_info.outOffsetY, r.outOffset[1]);
    // The region of interest has to follow the moved window, or it would describe a different part
    // of the source.
    EXPECT_EQ(stb->roiX, r.outOffset[0]);
    EXPECT_EQ(stb->roiY, r.outOffset[1]);
    for (int i = 0; i < step.hn * step.wn; ++i) {
        EXPECT_EQ(stb->warp_info.grid[i].x, r.entry[0]) << i;
        EXPECT_EQ(stb->warp_info.grid[i].y, r.entry[1]) << i;
    }
}

// In the held row 100 exceeds the pad, so the window moves by 80 and the remaining 20 stays in the
// entries. With the amend off, the window offsets are still written, as the plain pads.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmendWarpWindowTest,
    ::testing::Values(
        AmendRow{"CentreMovesTheWindowEvenTowardZero", 1, {7.875f, -7.875f}, {6, -6}, {86, 414}, {1.875f, -1.875f}},
        AmendRow{"UnderTwoPixelsGivesNoShift", 1, {1.9375f, -1.25f}, {0, 0}, {80, 420}, {1.9375f, -1.25f}},
        AmendRow{"HeldToTheWindowPad", 1, {100.0f, -500.0f}, {80, -420}, {160, 0}, {20.0f, -80.0f}},
        AmendRow{"AmendOffKeepsTheWindow", 0, {7.875f, -7.875f}, {0, 0}, {80, 420}, {7.875f, -7.875f}}),
    RowName<AmendRow>);

}  // namespace
