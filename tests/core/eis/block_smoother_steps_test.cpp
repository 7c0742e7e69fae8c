// Named steps of the block smoother, each on a stream record set up for it: the start with its seeding and input,
// the sigmoid passes, the drift offset, the first boundary keeping, the look-ahead filter and the second boundary
// keeping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/eis/camera_path/source/Eis20Smoother.h"
#include "support/RotationTestStream.h"
#include "support/RowPrinter.h"

namespace {

using pathtest::PathTestStream;

// Runs one step of the block smoother at a time on a hand-made stream record and checks what it
// leaves there and in BlockSmootherStep. That struct carries the data between steps: input and
// prev lead to smoothed, then target, kept, filtered and finally delivered. No earlier step runs
// in a test, so each test fills the fields its step reads. smoothRotWindow is only pointed at a
// vector of the test, with 2 x img_num + 1 entries of three floats, so that vector must live
// through the call.
constexpr double kTol = 2e-6;  // a few float roundings on values below 1

// Every frame of the ring rotated by `raw`, every smoothed history entry at `hist`.
void FillHistories(PathTestStream& s, const float raw[2], const float hist[2]) {
    // Filling the whole ring puts the same raw rotation at every look-back distance, so the result
    // does not depend on which past frames the step reads.
    for (int i = 0; i < kStbRingSize; ++i) {
        StbFrameInfo* f = s.NextFrame();
        f->cetRot[0] = raw[0];
        f->cetRot[1] = raw[1];
    }
    for (auto& entry : s.stb->smoothRotHist) {
        entry[0] = hist[0];
        entry[1] = hist[1];
        entry[2] = 0.0f;
    }
}

// ---- Start: seeding and input ----

struct BeginRow {
    const char* name;
    int k;
    int imgNum;
    int cameraId;
    // The call slides this window before averaging: from {0.1, 0.02, 0.06, 0} the 0.1 drops out
    // and the raw 0.04 enters, so the mean is 0.12 / 4 = 0.03, not the 0.045 of the old values.
    float avgWindowX[4];  // avgRotWindow of x before the call
    bool seeds;           // windows, histories and prevSmoothRot take the raw rotation
    float inputX;         // x of the input rotation
};
RUVOV3_PRINT_ROW_BY_NAME(BeginRow)

class BeginBlockSmootherTest : public ::testing::TestWithParam<BeginRow> {};

TEST_P(BeginBlockSmootherTest, SeedingAndInput) {
    const BeginRow& r = GetParam();
    PathTestStream s;
    _stb_header_t* stb = s.stb.get();
    // Every ring entry gets the same rotation, so the expected values hold for any delay; the
    // frame pointers themselves are checked separately below.
    for (int i = 0; i < kStbRingSize; ++i) {
        StbFrameInfo* f = s.NextFrame();
        f->cetRot[0] = 0.04;
        f->cetRot[1] = -0.02;
        f->cetRot[2] = 0.01;
    }
    stb->k = r.k;
    stb->img_num = r.imgNum;
    stb->cameraId = r.cameraId;
    for (int i = 0; i < 4; ++i) stb->avgRotWindow[0][i] = r.avgWindowX[i];
    // Values far from the raw rotation, so that a seeded prevSmoothRot can be told from one that
    // was kept.
    const float prev[3] = {0.5f, 0.6f, 0.7f};
    for (int a = 0; a < 3; ++a) stb->prevSmoothRot[a] = prev[a];
    const int entries = 2 * r.imgNum + 1;
    // 0.9 marks entries the call has not written. With img_num 4 the window has 9 entries, or 27
    // floats.
    std::vector<float> window(3 * entries, 0.9f);
    stb->smoothRotWindow = window.data();
    for (auto& entry : stb->smoothRotHist) entry[0] = 0.9f;

    const BlockSmootherStep step = BeginBlockSmoother(stb);
    const float raw[3] = {0.04f, -0.02f, 0.01f};
    // The two frames are found with different delays: cur lies oisDelayNum frames back, del
    // img_num frames back.
    EXPECT_EQ(step.cur, StbFrameBack(stb, stb->oisDelayNum));
    EXPECT_EQ(step.del, StbFrameBack(stb, stb->img_num));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(stb->rot_cur[a], raw[a]) << "axis " << a;
    const float seededOr = r.seeds ? raw[0] : 0.9f;
    // Only x, the first float of each entry, is compared. Without seeding it must still hold the
    // marker.
    for (int e = 0; e < entries; ++e) EXPECT_EQ(window[3 * e], seededOr) << "window entry " << e;
    EXPECT_EQ(stb->smoothRotHist[0][0], seededOr);
    EXPECT_EQ(stb->smoothRotHist[kStbSmoothHistLen - 1][0], seededOr);
    for (int a = 0; a < 3; ++a) {
        const float expectedPrev = r.seeds ? raw[a] : prev[a];
        EXPECT_EQ(step.prev[a], expectedPrev) << "axis " << a;
        EXPECT_EQ(stb->prevSmoothRot[a], expectedPrev) << "axis " << a;
    }
    if (r.seeds) {
        // In float: the compiler may keep the double behind the float rounding of the seed.
        EXPECT_EQ(static_cast<float>(stb->rot_old[0]), raw[0]);
    }
    EXPECT_NEAR(step.input[0], r.inputX, 1e-7);
    // Averaging needs both camera 1 and a look-ahead of at least 4. Otherwise all three axes must
    // equal the raw rotation exactly, while the averaged row is checked on x alone, with a
    // tolerance.
    if (!(r.cameraId == 1 && r.imgNum >= 4)) {
        for (int a = 0; a < 3; ++a) EXPECT_EQ(step.input[a], raw[a]) << "axis " << a;
    }
}

// The last three rows share one averaging window and change one condition at a time: look-ahead 4
// against 3, then camera 1 against 0. Only the row with both conditions met expects 0.03.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeginBlockSmootherTest,
    ::testing::Values(
        BeginRow{"FirstCallSeedsEveryWindow", 0, 1, 0, {0, 0, 0, 0}, true, 0.04f},
        BeginRow{"LaterCallKeepsTheWindows", 3, 1, 0, {0, 0, 0, 0}, false, 0.04f},
        BeginRow{"FrontCameraLongLookAheadTakesTheMeanOfFour", 3, 4, 1, {0.1f, 0.02f, 0.06f, 0.0f}, false, 0.03f},
        BeginRow{"FrontCameraShortLookAheadTakesTheRawRotation", 3, 3, 1, {0.1f, 0.02f, 0.06f, 0.0f}, false, 0.04f},
        BeginRow{"BackCameraLongLookAheadTakesTheRawRotation", 3, 4, 0, {0.1f, 0.02f, 0.06f, 0.0f}, false, 0.04f}),
    [](const ::testing::TestParamInfo<BeginRow>& i) { return std::string(i.param.name); });

// ---- Sigmoid passes ----

// Two frames in the window of a stream without look-ahead: the newest rotated by `newest`, the one before by
// `before`; pads wide enough that no corner pull moves the result.
void SetTwoFrames(PathTestStream& s, const float before[3], const float newest[3]) {
    // The order matters: each NextFrame call makes its frame the newest, so `before` has to go in
    // first.
    for (const float* rot : {before, newest}) {
        StbFrameInfo* f = s.NextFrame();
        f->srcWidth = 1000;
        f->srcHeight = 800;
        f->outWidth = 800;
        f->outHeight = 640;
        for (int i = 0; i < 4; ++i) f->pad3d[i] = 400;
        f->gyro_grid_hnum = 9;
        for (int a = 0; a < 3; ++a) f->cetRot[a] = rot[a];
    }
}

struct SigmoidRow {
    const char* name;
    int k;
    float before[3];  // rotation of the frame before the newest
    float newest[3];
    // Derived from the frames and the test's prev of (0.01, -0.02, 0.03). The newest frame alone
    // gives 0.05 - 0.01 = 0.04 in x; the mean of two frames gives (0.09 + 0.05) / 2 - 0.01 = 0.06.
    float diff[3];  // the difference the gain is taken of; NaN: the gain is 1
};
RUVOV3_PRINT_ROW_BY_NAME(SigmoidRow)

class SigmoidPassesTest : public ::testing::TestWithParam<SigmoidRow> {};

TEST_P(SigmoidPassesTest, OnePassWithoutLookAhead) {
    const SigmoidRow& r = GetParam();
    PathTestStream s;
    SetTwoFrames(s, r.before, r.newest);
    s.stb->k = r.k;
    // Without look-ahead a single pass runs, so the expected value can be written as one blend of
    // prev and input.
    s.stb->img_num = 0;
    BlockSmootherStep step{};
    const float prev[3] = {0.01f, -0.02f, 0.03f};
    const float input[3] = {0.02f, 0.0f, 0.035f};
    for (int a = 0; a < 3; ++a) {
        step.prev[a] = prev[a];
        step.input[a] = input[a];
    }
    BlockSigmoidPasses(s.stb.get(), step);
    for (int a = 0; a < 3; ++a) {
        double g = 1.0;
        if (!std::isnan(r.diff[a])) {
            // The gain rises with the size of the difference and stays below 0.1. At 0.04 the
            // exponent is 0 and the gain 0.05, so x moves from 0.01 towards 0.02 by a twentieth,
            // to 0.0105. The sign of the difference plays no part.
            g = 0.1 / (std::exp(35.0 * (0.04 - std::fabs(r.diff[a]))) + 1.0);
        }
        const double expected = prev[a] + g * (input[a] - prev[a]);
        EXPECT_NEAR(step.smoothed[a], expected, 2e-7) << "axis " << a;
        // The pass writes its result back to prev, so a further pass would start from it; the two
        // must therefore match exactly.
        EXPECT_EQ(step.prev[a], step.smoothed[a]) << "axis " << a;
    }
}

// NaN serves as the marker because no real difference can equal it, whereas 0 would be a valid
// difference with its own gain. It must be tested with isnan, since NaN compares unequal even to
// itself.
constexpr float kNoDiff = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SigmoidPassesTest,
    ::testing::Values(
        SigmoidRow{"FirstCallTakesTheInput", 0, {0.0f, 0.0f, 0.0f}, {0.05f, 0.01f, 0.0f}, {kNoDiff, kNoDiff, kNoDiff}},
        SigmoidRow{"SecondCallTakesTheNewestFrameAlone",
                   1,
                   {0.09f, 0.09f, 0.09f},
                   {0.05f, 0.01f, 0.0f},
                   {0.04f, 0.03f, -0.03f}},
        SigmoidRow{"LaterCallTakesTheMeanOfTwoFrames",
                   5,
                   {0.09f, 0.07f, 0.03f},
                   {0.05f, 0.01f, 0.0f},
                   {0.06f, 0.06f, -0.015f}}),
    [](const ::testing::TestParamInfo<SigmoidRow>& i) { return std::string(i.param.name); });

// ---- First boundary keeping ----

struct FirstKeepRow {
    const char* name;
    int gridRows;  // gyro_grid_hnum of the delayed frame
    // Follows gridRows held within 0 and the table size: -1 sets none, 9 sets nine and 40 sets 32,
    // so a large count never writes past smoothTraj.
    int rowsSet;   // rows of smoothTraj that take the kept rotation
};
RUVOV3_PRINT_ROW_BY_NAME(FirstKeepRow)

class FirstBoundaryKeepTest : public ::testing::TestWithParam<FirstKeepRow> {};

TEST_P(FirstBoundaryKeepTest, KeptRotationGoesEverywhere) {
    const FirstKeepRow& r = GetParam();
    PathTestStream s;
    _stb_header_t* stb = s.stb.get();
    stb->img_num = 1;
    stb->boundaryKeep = nullptr;  // the target is kept as it is
    // The marker shows which rows the step leaves alone.
    for (auto& row : stb->smoothTraj) row[0] = row[1] = row[2] = 0.9f;
    std::vector<float> window(9);
    // Rising values give each float its own identity, so a slide by the wrong distance or a
    // swapped axis shows up.
    for (int i = 0; i < 9; ++i) window[i] = static_cast<float>(i);
    stb->smoothRotWindow = window.data();
    BlockSmootherStep step{};
    // The step writes into the delayed frame, which an earlier step would normally have put in
    // step.del.
    step.del = s.NextFrame();
    step.del->gyro_grid_hnum = r.gridRows;
    const float target[3] = {0.01f, 0.02f, 0.03f};
    for (int a = 0; a < 3; ++a) step.target[a] = target[a];
    BlockFirstBoundaryKeep(stb, step);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(step.kept[a], target[a]) << "axis " << a;
        EXPECT_EQ(stb->rot_old[a], static_cast<double>(target[a])) << "axis " << a;
        EXPECT_EQ(step.del->smo20CetRot[a], static_cast<double>(target[a])) << "axis " << a;
    }
    for (int row = 0; row < kStbGridRows; ++row) {
        // Rows from rowsSet onwards must still hold the 0.9 marker, which is why the loop covers
        // the whole table and not just the frame's rows.
        EXPECT_EQ(stb->smoothTraj[row][0], row < r.rowsSet ? target[0] : 0.9f) << "row " << row;
    }
    // The window of three entries slid by one, the kept rotation last.
    const float slid[9] = {3, 4, 5, 6, 7, 8, target[0], target[1], target[2]};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(window[i], slid[i]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstBoundaryKeepTest,
                         ::testing::Values(FirstKeepRow{"NoGridRowsSetsNone", -1, 0},
                                           FirstKeepRow{"NineGridRowsSetNine", 9, 9},
                                           FirstKeepRow{"MoreRowsThanTheGridSetThirtyTwo", 40, 32}),
                         [](const ::testing::TestParamInfo<FirstKeepRow>& i) { return std::string(i.param.name); });

// ---- Drift offset ----

struct DriftRow {
    const char* name;
    int imgNum;
    bool sports;
    bool noLeak;
    float ramp;         // offsetRamp before the call
    float smoothed[3];  // after the sigmoid passes; the input is (0.1, 0.2, 0.3), the drift (0.02, 0.04)
    // Each axis decays from its start value of 0.01 or 0.02 and may then take in some drift. After
    // the full ramp with short look-ahead, x is 0.6 x 0.01 + 0.02 x 0.02 = 0.0064; before it, only
    // the 0.006 remains.
    float offset[2];    // rotOffset after the call
    float target[3];
};
RUVOV3_PRINT_ROW_BY_NAME(DriftRow)

class DriftOffsetTest : public ::testing::TestWithParam<DriftRow> {};

TEST_P(DriftOffsetTest, OffsetAndTarget) {
    const DriftRow& r = GetParam();
    PathTestStream s;
    const float raw[2] = {0.03f, 0.05f};
    const float hist[2] = {0.01f, 0.01f};
    // The drift comes from these two: raw minus history is 0.03 - 0.01 = 0.02 in x and 0.05 - 0.01
    // = 0.04 in y.
    FillHistories(s, raw, hist);
    s.stb->img_num = r.imgNum;
    s.stb->offsetRamp = r.ramp;
    s.stb->rotOffset[0] = 0.01f;
    s.stb->rotOffset[1] = 0.02f;
    BlockSmootherStep step{};
    step.sports = r.sports;
    step.noLeak = r.noLeak;
    const float input[3] = {0.1f, 0.2f, 0.3f};
    for (int a = 0; a < 3; ++a) {
        step.input[a] = input[a];
        step.smoothed[a] = r.smoothed[a];
    }
    BlockDriftOffset(s.stb.get(), step);
    for (int a = 0; a < 2; ++a) {
        EXPECT_NEAR(s.stb->rotOffset[a], r.offset[a], kTol) << "axis " << a;
        // The step also records the offset it added to target, because the second boundary keeping
        // has to take exactly that amount out again.
        EXPECT_EQ(step.offsetUsed[a], s.stb->rotOffset[a]) << "axis " << a;
    }
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(step.target[a], r.target[a], kTol) << "axis " << a;
    // The ramp grows by 0.01 with each call and stops at 1, so the rows that start at 1.0 stay
    // there.
    EXPECT_NEAR(s.stb->offsetRamp, r.ramp + 0.01f < 1.0f ? r.ramp + 0.01f : 1.0f, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriftOffsetTest,
                         ::testing::Values(DriftRow{"ShortLookAheadBeforeTheRampOnlyDecays",
                                                    0,
                                                    false,
                                                    false,
                                                    0.5f,
                                                    {0.15f, 0.25f, 0.1f},
                                                    {0.006f, 0.012f},
                                                    {0.156f, 0.262f, 0.118f}},
                                           DriftRow{"ShortLookAheadAfterTheRampTakesTwoHundredthsOfTheDrift",
                                                    0,
                                                    false,
                                                    false,
                                                    1.0f,
                                                    {0.15f, 0.25f, 0.1f},
                                                    {0.0064f, 0.0128f},
                                                    {0.1564f, 0.2628f, 0.1192f}},
                                           DriftRow{"ShortLookAheadCloseToTheInputShrinksBothAxes",
                                                    0,
                                                    false,
                                                    false,
                                                    1.0f,
                                                    {0.11f, 0.21f, 0.1f},
                                                    {0.00256f, 0.00512f},
                                                    {0.11256f, 0.21512f, 0.1384f}},
                                           DriftRow{"ShortLookAheadKeepsYTwoAndAHalfHundredthsAway",
                                                    0,
                                                    false,
                                                    false,
                                                    1.0f,
                                                    {0.15f, 0.225f, 0.1f},
                                                    {0.0064f, 0.0128f},
                                                    {0.1564f, 0.2378f, 0.132f}},
                                           DriftRow{"LongLookAheadHandheldLeaksAFifth",
                                                    4,
                                                    false,
                                                    false,
                                                    0.5f,
                                                    {0.15f, 0.25f, 0.1f},
                                                    {0.0088f, 0.0172f},
                                                    {0.1588f, 0.2672f, 0.10624f}},
                                           DriftRow{"LongLookAheadShrinksYWithinThreeHundredths",
                                                    4,
                                                    false,
                                                    false,
                                                    0.5f,
                                                    {0.15f, 0.225f, 0.1f},
                                                    {0.0088f, 0.00688f},
                                                    {0.1588f, 0.23188f, 0.1054144f}},
                                           DriftRow{"LongLookAheadSportsLeaksATenth",
                                                    4,
                                                    true,
                                                    false,
                                                    0.5f,
                                                    {0.15f, 0.25f, 0.1f},
                                                    {0.0092f, 0.0184f},
                                                    {0.1592f, 0.2684f, 0.106624f}},
                                           DriftRow{"LongLookAheadNoLeakProductLeaksTwoFifths",
                                                    4,
                                                    false,
                                                    true,
                                                    0.5f,
                                                    {0.15f, 0.25f, 0.1f},
                                                    {0.0064f, 0.0128f},
                                                    {0.1564f, 0.2628f, 0.104608f}}),
                         [](const ::testing::TestParamInfo<DriftRow>& i) { return std::string(i.param.name); });

// ---- Look-ahead filter ----

struct LookAheadRow {
    const char* name;
    int imgNum;
    int oisDelayNum;
    bool fast;
    bool recover;
    bool sports;
    bool noLeak;
    float widthBefore;  // average_num
    float widthAfter;
    bool fits;
    // With equal weights this is the plain mean: 0.001 x (1 + 0 + 1) / 3 = 2 / 3000 for three
    // entries, and 0.001 x 60 / 9 for nine.
    float out;  // every axis of the filter's output; the window entries are 0.001 (e - lookAhead)^2
};
RUVOV3_PRINT_ROW_BY_NAME(LookAheadRow)

class LookAheadFilterTest : public ::testing::TestWithParam<LookAheadRow> {};

TEST_P(LookAheadFilterTest, WidthAndOutput) {
    const LookAheadRow& r = GetParam();
    PathTestStream s;
    _stb_header_t* stb = s.stb.get();
    stb->img_num = r.imgNum;
    stb->oisDelayNum = r.oisDelayNum;
    stb->isFastMotion = r.fast ? 1 : 0;
    stb->isSlowRecover = r.recover ? 1 : 0;
    stb->average_num = r.widthBefore;
    const int entries = 2 * r.imgNum + 1;
    // Held at 0 when the OIS delay exceeds img_num, which is the case of the run that does not
    // fit.
    const int lookAhead = r.imgNum - r.oisDelayNum > 0 ? r.imgNum - r.oisDelayNum : 0;
    std::vector<float> window(3 * entries);
    for (int e = 0; e < entries; ++e) {
        // Without an OIS delay the parabola's lowest point is the middle entry. With img_num 1 and
        // a delay of 2 it would lie at entry 4, beyond the three entries of the window.
        const float d = static_cast<float>(e - 2 * r.oisDelayNum - lookAhead);
        for (int a = 0; a < 3; ++a) window[3 * e + a] = 0.001f * d * d;
    }
    // A copy is needed because the filter writes its output into the same window it reads.
    const std::vector<float> before = window;
    stb->smoothRotWindow = window.data();
    BlockSmootherStep step{};
    step.sports = r.sports;
    step.noLeak = r.noLeak;
    // A value far above the window's own, so the fallback to the kept rotation cannot be mistaken
    // for a filter result.
    for (int a = 0; a < 3; ++a) step.kept[a] = 0.5f;
    BlockLookAheadFilter(stb, step);
    EXPECT_NEAR(stb->average_num, r.widthAfter, 1e-5);
    EXPECT_EQ(step.fits, r.fits);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(step.filtered[a], r.out, kTol) << "axis " << a;
    for (int e = 0; e < entries; ++e) {
        for (int a = 0; a < 3; ++a) {
            // Only the entry at outPos may change, and only when the run fits; outPos is chosen by
            // the filter itself. If the run does not fit, every entry must be as before.
            const float expected = r.fits && e == step.outPos ? r.out : before[3 * e + a];
            EXPECT_NEAR(window[3 * e + a], expected, kTol) << "entry " << e << " axis " << a;
        }
    }
}

// The widths follow from the factors: 10 x 0.92 = 9.2, while 5.2 x 0.92 = 4.784 is raised to 5; 10
// x 1.02 = 10.2, while 11.9 x 1.02 = 12.138 is cut to 12. Sports gives 8 even with fast motion
// set. A narrower width favours the low middle of the parabola, so 8 gives a smaller output than
// 12, and both stay below the plain mean.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookAheadFilterTest,
    ::testing::Values(
        LookAheadRow{"FastNarrowsByEightPercent", 1, 0, true, false, false, false, 10.0f, 9.2f, true, 2.0f / 3000},
        LookAheadRow{"FastStopsAtFive", 1, 0, true, false, false, false, 5.2f, 5.0f, true, 2.0f / 3000},
        LookAheadRow{"RecoverWidensByTwoPercent", 1, 0, false, true, false, false, 10.0f, 10.2f, true, 2.0f / 3000},
        LookAheadRow{"RecoverStopsAtTwelve", 1, 0, false, true, false, false, 11.9f, 12.0f, true, 2.0f / 3000},
        LookAheadRow{"CalmIsTwelve", 1, 0, false, false, false, false, 7.0f, 12.0f, true, 2.0f / 3000},
        LookAheadRow{"LongLookAheadWeighsByTheGaussian", 4, 0, false, false, false, false, 7.0f, 12.0f, true,
                     0.006548487f},
        LookAheadRow{"SportsIsEightFramesWide", 4, 0, true, false, true, false, 10.0f, 8.0f, true, 0.006402643f},
        LookAheadRow{"NoLeakProductTakesTheMean", 4, 0, false, false, false, true, 7.0f, 12.0f, true, 0.06f / 9},
        LookAheadRow{"RunOutsideTheWindowKeepsTheKeptRotation", 1, 2, false, false, false, false, 7.0f, 12.0f, false,
                     0.5f}),
    [](const ::testing::TestParamInfo<LookAheadRow>& i) { return std::string(i.param.name); });

// ---- Second boundary keeping ----

// Boundary keeping that moves every axis by 0.01.
void MoveByOneHundredth(_stb_header_t*, float* rot, int) {
    // A fixed move makes the correction known: the filtered 0.2 always becomes 0.21, whatever the
    // stream or the frame.
    for (int a = 0; a < 3; ++a) rot[a] += 0.01f;
}

struct SecondKeepRow {
    const char* name;
    int imgNum;
    bool fits;
    bool gaussian;
    int eis3dEnable;
    // Starts at 0.1 and takes the correction of 0.01 whole, giving 0.11, unless the look-ahead is
    // long and weights are in use. If the run does not fit it stays at 0.1.
    float runEntry;  // every window entry of the run after the call but the delivered frame's
    // With look-ahead 4 this becomes 0.4 x 0.01 = 0.004, even in the row without weights, where
    // the run still takes the unfiltered correction. At look-ahead 3 and below it stays 0.
    float keepFilt;  // keepDiffFilt after the call, from 0
};
RUVOV3_PRINT_ROW_BY_NAME(SecondKeepRow)

class SecondBoundaryKeepTest : public ::testing::TestWithParam<SecondKeepRow> {};

TEST_P(SecondBoundaryKeepTest, CorrectionIntoTheWindowAndTheDelivery) {
    const SecondKeepRow& r = GetParam();
    PathTestStream s;
    _stb_header_t* stb = s.stb.get();
    stb->img_num = r.imgNum;
    stb->boundaryKeep = MoveByOneHundredth;
    stb->offsetRamp = 0.5f;
    // Equal weights make the spread correction the same at each entry, so a single runEntry can
    // describe the whole run.
    for (int i = 0; i < kStbGaussianLen; ++i) stb->Gaussian_filter_matrix[i] = 1.0f / 9.0f;
    // Set apart from every smoothed value, so a frame that falls back to the raw rotation is easy
    // to tell.
    for (int a = 0; a < 3; ++a) stb->rot_cur[a] = 0.7f;
    const int entries = 2 * r.imgNum + 1;
    std::vector<float> window(3 * entries, 0.1f);
    stb->smoothRotWindow = window.data();
    BlockSmootherStep step{};
    step.del = s.NextFrame();
    step.del->eis3dEnable = r.eis3dEnable;
    step.fits = r.fits;
    step.gaussian = r.gaussian;
    // The run is made to cover the whole window with the delivered frame in its middle. For
    // img_num 4 that is nine entries and output position 4.
    step.first = 0;
    step.runLen = entries;
    step.outPos = r.imgNum;
    for (int a = 0; a < 3; ++a) {
        step.filtered[a] = 0.2f;
        step.target[a] = 0.3f;
    }
    step.offsetUsed[0] = step.offsetUsed[1] = 0.05f;
    BlockSecondBoundaryKeep(stb, step);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(step.delivered[a], 0.21f, 1e-7) << "axis " << a;
    for (int e = 0; e < entries; ++e) {
        // The delivered frame's entry takes the final rotation itself instead of the correction.
        // When the run does not fit, even that entry is left alone.
        const float expected = r.fits && e == step.outPos ? 0.21f : r.runEntry;
        EXPECT_NEAR(window[3 * e], expected, 1e-7) << "entry " << e;
    }
    EXPECT_NEAR(stb->rotOffset[0], 0.21f - 0.25f, 1e-7);  // delivered minus the target without its offset
    EXPECT_NEAR(stb->prevSmoothRot[0], 0.21f, 1e-7);
    EXPECT_NEAR(stb->smoothRotHist[kStbSmoothHistLen - 1][0], 0.21f, 1e-7);
    // The 3-D switch decides only what the frame receives. The history, prevSmoothRot and rot_old
    // take the delivered 0.21 in either case, so smoothing carries on without a jump.
    const float deliveredOrRaw = r.eis3dEnable != 0 ? 0.21f : 0.7f;
    EXPECT_NEAR(step.del->smo20CetRot[0], deliveredOrRaw, 1e-7);
    EXPECT_NEAR(step.del->cetRotFor2d[0], deliveredOrRaw, 1e-7);
    EXPECT_NEAR(stb->rot_old[0], 0.21f, 1e-7);
    EXPECT_NEAR(stb->keepDiffFilt[0], r.keepFilt, 1e-7);
}

// The rows with look-ahead 3 and 4 but no weights differ only in keepFilt, which places the start
// of the correction's filtering between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondBoundaryKeepTest,
    ::testing::Values(SecondKeepRow{"ShortLookAheadAddsTheCorrectionToTheRun", 1, true, false, 1, 0.11f, 0.0f},
                      // 0.5 (ramp) x 0.004 (0.4 of the correction) x 1/9 (weight) x 9 (run length).
                      SecondKeepRow{"LongLookAheadSpreadsTheFilteredCorrection", 4, true, true, 1, 0.102f, 0.004f},
                      SecondKeepRow{"ThreeFramesAheadAddsTheCorrectionUnfiltered", 3, true, false, 1, 0.11f, 0.0f},
                      SecondKeepRow{"LongLookAheadWithoutWeightsAddsTheCorrection", 4, true, false, 1, 0.11f, 0.004f},
                      SecondKeepRow{"WithoutTheThreeDStepTheFrameKeepsItsRawRotation", 1, true, false, 0, 0.11f, 0.0f},
                      SecondKeepRow{"RunOutsideTheWindowLeavesItAlone", 1, false, false, 1, 0.1f, 0.0f}),
    [](const ::testing::TestParamInfo<SecondKeepRow>& i) { return std::string(i.param.name); });

}  // namespace
