// EIS 2.0 block smoother: the sigmoid gain, the first two frames of a stream, the fast, hold and recover
// states, the amplitude limits, the Gaussian kernel and boundary keeping's pull-back.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/eis/BoundaryKeep.h"
#include "core/eis/camera_path/source/Eis20Smoother.h"
#include "core/eis/QptParam.h"
#include "support/RotationTestStream.h"

namespace {

using pathtest::PathTestStream;

// Float arithmetic of a few operations on values near 0.05: a few units in the last place.
constexpr double kFloatTol = 1e-7;

// Newest frame: 1000 x 800 source, 800 x 640 output, 9 grid rows, 3-D pads 100 and 80; every grid row of the
// row-rotation history takes the frame's rotation.
StbFrameInfo* PushFrame(PathTestStream& s, const std::vector<double>& rot, int pad = 0) {
    StbFrameInfo* f = s.NextFrame();
    f->srcWidth = 1000;
    f->srcHeight = 800;
    f->outWidth = 800;
    f->outHeight = 640;
    const int pads[4] = {100, 100, 80, 80};
    for (int i = 0; i < 4; ++i) f->pad3d[i] = pad > 0 ? pad : pads[i];
    f->gyro_grid_hnum = 9;
    f->eis3dEnable = 1;
    f->zoomRatioVis = 10.0f;
    for (int a = 0; a < 3; ++a) f->cetRot[a] = rot[a];
    for (int e = 0; e + 1 < kStbRowHistLen; ++e) {
        for (int v = 0; v < kStbRowHistValues; ++v) s.hist[e][v] = s.hist[e + 1][v];
    }
    for (int r = 0; r < kStbGridRows; ++r) {
        for (int a = 0; a < 3; ++a) s.hist[kStbRowHistLen - 1][3 * r + a] = r < 9 ? rot[a] : 0.0;
    }
    return f;
}

void Step(PathTestStream& s, const std::vector<double>& rot, int pad = 0) {
    PushFrame(s, rot, pad);
    CameraPathEstimationBlock(s.stb.get());
    s.stb->k += 1;
}

float StrengthSum(const _stb_header_t* stb) {
    float sum = 0.0f;
    for (float v : stb->strengthHist) sum += v;
    return sum;
}

// ---- Sigmoid gain ----

struct GainCase {
    std::string name;
    float scale;
    float d;
};
void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }
class SigmoidGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(SigmoidGain, LogisticInTheDifferenceCappedAtOne) {
    const GainCase& c = GetParam();
    double expected = c.scale / (std::exp(35.0 * (0.04 - std::fabs(static_cast<double>(c.d)))) + 1.0);
    expected = expected < 1.0 ? expected : 1.0;
    EXPECT_NEAR(Eis20SigmoidGain(c.scale, 35.0f, 0.04f, c.d), expected, 1e-6 * expected);
}

// 0.1 / (e^1.4 + 1) = 0.019782 at rest, 0.05 at the centre 0.04, 0.089090 at 0.1, capped at 1.
INSTANTIATE_TEST_SUITE_P(Deltas, SigmoidGain,
                         ::testing::Values(GainCase{"AtRest", 0.1f, 0.0f}, GainCase{"AtTheCentre", 0.1f, 0.04f},
                                           GainCase{"NegativeAtTheCentre", 0.1f, -0.04f}, GainCase{"Fast", 0.1f, 0.1f},
                                           GainCase{"SlowSmall", 0.1f, 0.005f},
                                           GainCase{"FastMoveAmplitude", 0.3f, 0.02f},
                                           GainCase{"CappedAtOne", 3.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<GainCase>& i) { return i.param.name; });

TEST(SigmoidGainValues, WorkedNumbers) {
    EXPECT_NEAR(Eis20SigmoidGain(0.1f, 35.0f, 0.04f, 0.0f), 0.0197816, 1e-6);
    EXPECT_FLOAT_EQ(Eis20SigmoidGain(0.1f, 35.0f, 0.04f, 0.04f), 0.05f);
    EXPECT_NEAR(Eis20SigmoidGain(0.1f, 35.0f, 0.04f, 0.1f), 0.0890903, 1e-6);
    EXPECT_EQ(Eis20SigmoidGain(3.0f, 35.0f, 0.04f, 1.0f), 1.0f);
}

// ---- First frames ----

TEST(BlockSmoother, FirstFrameTakesTheRawRotationEverywhere) {
    PathTestStream s;
    StbFrameInfo* f = PushFrame(s, {0.01, -0.02, 0.03});
    CameraPathEstimationBlock(s.stb.get());
    const float q[3] = {0.01f, -0.02f, 0.03f};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(s.stb->rot_old[a], static_cast<double>(q[a])) << a;
        EXPECT_EQ(f->smo20CetRot[a], static_cast<double>(q[a]));
        EXPECT_EQ(f->cetRotFor2d[a], static_cast<double>(q[a]));
        EXPECT_EQ(s.window[a], q[a]);
        EXPECT_EQ(s.stb->smoothRotHist[0][a], q[a]);
        EXPECT_EQ(s.stb->smoothRotHist[kStbSmoothHistLen - 1][a], q[a]);
        EXPECT_EQ(s.stb->smoothTraj[8][a], q[a]);
        EXPECT_EQ(s.stb->prevSmoothRot[a], q[a]);
    }
    EXPECT_EQ(s.stb->smoothTraj[9][0], 0.0f);  // rows beyond the frame's grid untouched
    EXPECT_EQ(s.stb->ishit, 0);
    EXPECT_EQ(s.stb->average_num, 12.0f);  // idle: the first filtered call sets 12
}

TEST(BlockSmoother, SecondFrameMovesBySigmoidGainOfTheDifference) {
    PathTestStream s;
    Step(s, {0.01, -0.02, 0.03});
    StbFrameInfo* f = PushFrame(s, {0.02, 0.0, 0.035});
    CameraPathEstimationBlock(s.stb.get());
    // k = 1: d from the current frame alone; no drift gain yet, no offset, no z blend.
    const float p[3] = {0.01f, -0.02f, 0.03f};
    const float q[3] = {0.02f, 0.0f, 0.035f};
    for (int a = 0; a < 3; ++a) {
        float d = q[a] - p[a];
        double g = 0.1 / (std::exp(35.0 * (0.04 - std::fabs(d))) + 1.0);
        double expected = p[a] + g * d;
        EXPECT_NEAR(s.stb->rot_old[a], expected, kFloatTol) << a;
        EXPECT_NEAR(f->smo20CetRot[a], expected, kFloatTol) << a;
    }
    EXPECT_EQ(s.stb->rotOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(s.stb->offsetRamp, 0.02f);
}

// 99 calls at rest, then a new raw rotation from call 100 on (pads wide enough for the window never to hit):
// the drift gain is 0 through call 100 and 0.02 from call 101, y's offset is damped by 0.4 as its smoothed
// value is within 0.02 of the raw one, and roll blends toward the raw roll (smoother_drift_reference.py).
TEST(BlockSmoother, DriftOffsetStartsAtTheHundredAndFirstCall) {
    PathTestStream s;
    for (int i = 0; i < 99; ++i) Step(s, {0.0, 0.0, 0.0}, 400);
    Step(s, {0.05, -0.015, 0.01}, 400);
    const double call100[3] = {0.001858419059, -0.0003641694895, 0.0002270577406};
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.stb->rot_old[a], call100[a], kFloatTol) << "call 100, axis " << a;
    EXPECT_EQ(s.stb->rotOffset[0], 0.0f);
    StbFrameInfo* f = PushFrame(s, {0.05, -0.015, 0.01}, 400);
    CameraPathEstimationBlock(s.stb.get());
    EXPECT_EQ(s.stb->ishit, 0);
    const double call101[3] = {0.005568982771, -0.0009080006644, 0.0005490095369};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(s.stb->rot_old[a], call101[a], kFloatTol) << "call 101, axis " << a;
        EXPECT_NEAR(f->smo20CetRot[a], call101[a], kFloatTol) << "call 101, axis " << a;
    }
    // The offsets kept for the next call: the delivered rotation minus the sigmoid's.
    EXPECT_NEAR(s.stb->rotOffset[0], 0.0009628316188, kFloatTol);
    EXPECT_NEAR(s.stb->rotOffset[1], -0.0001170866441, kFloatTol);
    // Call 102: the kept offsets decay by 0.6 before the new residual is added.
    s.stb->k += 1;
    Step(s, {0.05, -0.015, 0.01}, 400);
    const double call102[3] = {0.009428773784, -0.001454206773, 0.0008945326777};
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.stb->rot_old[a], call102[a], kFloatTol) << "call 102, axis " << a;
}

// A frame that turns at once by 0.06 about x: the sigmoid's step leaves the window 72 % of its pad outside, the
// corner pull moves x toward the raw rotation by 0.2 times that share, and the first boundary keeping then takes
// the 64th step toward the raw rotation, the first at which the window fits (smoother_hit_reference.py).
TEST(BlockSmoother, CornerPullThenBoundaryKeepingOnAFrameThatHitsTheWindow) {
    PathTestStream s;
    Step(s, {0.0, 0.0, 0.0});
    StbFrameInfo* f = PushFrame(s, {0.06, 0.0, 0.0});
    CameraPathEstimationBlock(s.stb.get());
    EXPECT_EQ(s.stb->ishit, 0);
    EXPECT_NEAR(s.stb->rot_old[0], 0.02743751124, 2e-5);
    EXPECT_NEAR(s.stb->rot_old[1], 0.0, 1e-7);
    EXPECT_NEAR(s.stb->rot_old[2], 0.0, 1e-7);
    EXPECT_NEAR(f->smo20CetRot[0], 0.02743751124, 2e-5);
    EXPECT_NEAR(s.stb->smoothTraj[4][0], 0.02743751124, 2e-5);
}

// A turn of 0.25 about x with a roll of 0.02: the window overshoots by more than 5 of its pads, so the pull
// (at most 5 shares) takes x all the way to the raw rotation and the roll half way (0.010332); the window then
// fits. With x and y equal to the raw rotation both offset shares count as 1: the roll blends half way again.
// The trial homographies of the step skip rows its last homographies rewrite; once the step is over, a bound
// homography writes every row again.
TEST(BlockSmoother, AfterTheStepBoundHomographiesWriteEveryRow) {
    PathTestStream s;
    Step(s, {0.0, 0.0, 0.0});
    PushFrame(s, {0.06, 0.0, 0.0});
    CameraPathEstimationBlock(s.stb.get());
    EXPECT_EQ(s.stb->t2bRowsRewritten, 0);
    for (int r = 0; r < kStbGridRows; ++r) {
        for (int i = 0; i < 9; ++i) s.stb->T2b[r][i] = -7.0f;
    }
    const float rot[3] = {0.03f, 0.0f, 0.0f};
    GetHomographyOfGridModOisBound(s.stb.get(), 0, rot, s.stb->oisDelayNum);
    for (int r = 0; r < 9; ++r) EXPECT_NE(s.stb->T2b[r][8], -7.0f) << r;
}

TEST(BlockSmoother, CornerPullOfAtMostFiveSharesCanReachTheRawRotation) {
    PathTestStream s;
    Step(s, {0.0, 0.0, 0.0});
    PushFrame(s, {0.25, 0.0, 0.02});
    CameraPathEstimationBlock(s.stb.get());
    EXPECT_EQ(s.stb->ishit, 0);
    EXPECT_NEAR(s.stb->rot_old[0], 0.25, 1e-6);
    EXPECT_NEAR(s.stb->rot_old[1], 0.0, 1e-7);
    EXPECT_NEAR(s.stb->rot_old[2], 0.01516590611, 1e-6);
}

TEST(BlockSmoother, WithoutTheThreeDStepTheFrameKeepsItsRawRotation) {
    PathTestStream s;
    Step(s, {0.01, -0.02, 0.03});
    StbFrameInfo* f = PushFrame(s, {0.02, 0.0, 0.035});
    f->eis3dEnable = 0;
    CameraPathEstimationBlock(s.stb.get());
    EXPECT_EQ(f->smo20CetRot[0], static_cast<double>(0.02f));
    EXPECT_EQ(f->cetRotFor2d[2], static_cast<double>(0.035f));
    EXPECT_LT(s.stb->rot_old[0], 0.0105);  // the smoothed value still goes on
}

TEST(BlockSmoother, FastHoldAndRecoverStates) {
    PathTestStream s;
    int strong = 0;
    // Swings of +-0.05 rad: the summed strength passes 3 within a few frames.
    for (int i = 0; i < 40 && s.stb->isFastMotion == 0; ++i) {
        Step(s, {i % 2 == 0 ? 0.05 : -0.05, 0.0, 0.0});
        if (StrengthSum(s.stb.get()) > kEis20StrongSum) ++strong;
    }
    EXPECT_EQ(strong, 2);  // the second strong frame sets the fast state
    EXPECT_EQ(s.stb->isFastHold, 1);
    EXPECT_EQ(s.stb->isSlowRecover, 0);
    EXPECT_FLOAT_EQ(s.stb->average_num, 12.0f * 0.92f);
    // Calm frames: the 90th with a summed strength of 3 or less ends the fast state.
    int calm = 0;
    float sigma = s.stb->average_num;
    while (s.stb->isSlowRecover == 0 && calm < 200) {
        Step(s, {0.0, 0.0, 0.0});
        if (s.stb->isSlowRecover == 0) {
            sigma = sigma * 0.92f < 5.0f ? 5.0f : sigma * 0.92f;
            EXPECT_FLOAT_EQ(s.stb->average_num, sigma);
        }
        if (StrengthSum(s.stb.get()) <= kEis20StrongSum) ++calm;
    }
    EXPECT_EQ(calm, kEis20FastHoldFrames);
    EXPECT_EQ(s.stb->isFastMotion, 0);
    EXPECT_EQ(s.stb->isFastHold, 0);
    EXPECT_EQ(s.stb->fastMotionCnt, 0);
    EXPECT_EQ(s.stb->fastHoldCnt, kEis20FastHoldFrames);
    EXPECT_FLOAT_EQ(s.stb->average_num, 5.0f * 1.02f);  // recovering grows it by 2 % per call
    // Two further strong frames set the fast state again.
    strong = 0;
    for (int i = 0; i < 40 && s.stb->isFastMotion == 0; ++i) {
        Step(s, {i % 2 == 0 ? 0.05 : -0.05, 0.0, 0.0});
        if (StrengthSum(s.stb.get()) > kEis20StrongSum) ++strong;
    }
    EXPECT_EQ(strong, 2);
    EXPECT_EQ(s.stb->isSlowRecover, 0);
}

// One frame of look-ahead: the first call only fills the window; the second delivers the frame before the
// newest with the mean of the three window entries.
TEST(BlockSmoother, OneFrameLookAheadDeliversTheWindowMean) {
    PathTestStream s;
    s.stb->img_num = 1;
    StbFrameInfo* first = PushFrame(s, {0.01, 0.02, -0.01});
    CameraPathEstimationBlock(s.stb.get());
    s.stb->k = 1;
    EXPECT_EQ(s.stb->prevSmoothRot[0], 0.01f);  // not advanced while the look-ahead fills
    PushFrame(s, {0.03, 0.0, 0.0});
    CameraPathEstimationBlock(s.stb.get());
    const float q0[3] = {0.01f, 0.02f, -0.01f};
    for (int a = 0; a < 3; ++a) {
        // Entries: the seed and the first call's result (both the first rotation) and this call's T1.
        double mean = (2.0 * q0[a] + s.stb->smoothTraj[0][a]) / 3.0;
        EXPECT_NEAR(s.stb->rot_old[a], mean, kFloatTol) << a;
        EXPECT_NEAR(first->smo20CetRot[a], mean, kFloatTol) << a;
        EXPECT_NEAR(s.window[3 + a], mean, kFloatTol) << a;  // the output position
    }
    EXPECT_NE(s.stb->smoothTraj[0][0], q0[0]);
}

// The motion windows start at zero, as the integrated rotation does: a stream at rest shows no motion at all.
TEST(BlockSmoother, StreamAtRestNeverTurnsFast) {
    PathTestStream s;
    for (int i = 0; i < 60; ++i) Step(s, {0.0, 0.0, 0.0});
    EXPECT_EQ(s.stb->xStd, 0.0f);
    EXPECT_EQ(s.stb->yStd, 0.0f);
    EXPECT_EQ(StrengthSum(s.stb.get()), 0.0f);
    EXPECT_EQ(s.stb->isFastMotion, 0);
    EXPECT_EQ(s.stb->fastMotionCnt, 0);
    EXPECT_EQ(s.stb->fastHoldCnt, kEis20FastHoldFrames);
    EXPECT_EQ(s.stb->average_num, 12.0f);
    EXPECT_EQ(s.stb->rot_old[0], 0.0);
}

TEST(BlockSmoother, BoundaryKeepingPullsTheWindowBackInsideItsPads) {
    PathTestStream s;
    s.focal[0] = 1000.0f;
    Step(s, {0.0, 0.0, 0.0}, 10);
    // A jump of 0.05 rad is about 50 pixels at focal 1000; the sigmoid alone would follow by a few percent.
    Step(s, {0.05, 0.0, 0.0}, 10);
    const float d = 0.05f;
    const double unpulled = d / (std::exp(35.0 * (0.04 - d)) + 1.0) * 0.1;
    EXPECT_EQ(s.stb->ishit, 0);
    EXPECT_GT(s.stb->rot_old[0], 3.0 * unpulled);
    EXPECT_LE(s.stb->rot_old[0], 0.05);
    EXPECT_LT((0.05 - s.stb->rot_old[0]) * 1000.0, 12.0);  // within the 10-pixel pad and a little curvature
    // The same jump with wide pads is left to the sigmoid.
    PathTestStream wide;
    wide.focal[0] = 1000.0f;
    Step(wide, {0.0, 0.0, 0.0});
    Step(wide, {0.05, 0.0, 0.0});
    EXPECT_NEAR(wide.stb->rot_old[0], unpulled, 1e-6);
}

// ---- Amplitude ----

struct AmplitudeCase {
    std::string name;
    float a0;
    int superMacro;
    int moveFast;
    int stageBefore;  // moon stage of the frame before the newest
    int moonScene;
    int powerMode;
    float zoomVis;     // newest frame's zoomRatioVis
    float streamZoom;  // stream's zoomRatioCurVis (enable2dZoomRatio is 1)
    float expected;
};
void PrintTo(const AmplitudeCase& c, std::ostream* os) { *os << c.name; }
class Amplitude : public ::testing::TestWithParam<AmplitudeCase> {};

TEST_P(Amplitude, TargetByScenePerCallLimited) {
    const AmplitudeCase& c = GetParam();
    PathTestStream s;
    StbFrameInfo* before = PushFrame(s, {0, 0, 0});
    before->moonStage = c.stageBefore;
    StbFrameInfo* newest = PushFrame(s, {0, 0, 0});
    newest->isSuperMarco = c.superMacro;
    newest->isMoonScene = c.moonScene;
    newest->zoomRatioVis = c.zoomVis;
    s.stb->zoomRatioCurVis = c.streamZoom;
    s.stb->moonParam.isPowerMode = static_cast<uint8_t>(c.powerMode);
    s.Handle()->qptParam->isMoveFast = c.moveFast;
    Eis20Param p{0.04f, 35.0f, {c.a0, c.a0, c.a0}};
    AdjustSigmoidParamByMotion(s.stb.get(), &p);
    EXPECT_FLOAT_EQ(p.scaleSig[0], c.expected);
    EXPECT_EQ(p.scaleSig[1], p.scaleSig[0]);
    EXPECT_EQ(p.scaleSig[2], p.scaleSig[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Amplitude,
    ::testing::Values(AmplitudeCase{"SuperMacroFastRisesByAHundredth", 0.1f, 1, 1, 5, 0, 0, 10, 10, 0.11f},
                      AmplitudeCase{"SuperMacroCalmFallsByTwoHundredths", 0.3f, 1, 0, 5, 0, 0, 10, 10, 0.28f},
                      AmplitudeCase{"BelowTheTwoDZoom", 0.1f, 0, 0, 6, 0, 0, 10, 1, 0.1f},
                      AmplitudeCase{"MoonLocked", 0.1f, 0, 0, 7, 0, 0, 10, 10, 0.08f},
                      AmplitudeCase{"MoonStaticPowerMode", 0.02f, 0, 0, 6, 0, 1, 10, 10, 0.01f},
                      AmplitudeCase{"MoonStaticPlain", 0.05f, 0, 0, 6, 0, 0, 10, 10, 0.06f},
                      AmplitudeCase{"OtherStageKeeps", 0.07f, 0, 0, 8, 0, 0, 10, 10, 0.07f},
                      AmplitudeCase{"MoonSceneAtHighZoom", 0.06f, 0, 1, 5, 1, 0, 40, 10, 0.05f},
                      AmplitudeCase{"HandheldFastTriples", 0.295f, 0, 1, 0, 0, 0, 10, 10, 0.3f}),
    [](const ::testing::TestParamInfo<AmplitudeCase>& i) { return i.param.name; });

TEST(AmplitudeRate, FromOneTenthToThreeTenthsTakesTwentyCalls) {
    PathTestStream s;
    PushFrame(s, {0, 0, 0});
    PushFrame(s, {0, 0, 0})->isSuperMarco = 1;
    s.Handle()->qptParam->isMoveFast = 1;
    Eis20Param p{0.04f, 35.0f, {0.1f, 0.1f, 0.1f}};
    int calls = 0;
    while (p.scaleSig[0] < 0.3f - 1e-6f && calls < 100) {
        AdjustSigmoidParamByMotion(s.stb.get(), &p);
        ++calls;
    }
    EXPECT_EQ(calls, 20);
}

// ---- Gaussian kernel ----

TEST(GaussianKernel, NormalisedAndCentredOnTheIntegerHalf) {
    PathTestStream s;
    GaussianFilterKernel(s.stb.get(), 5, 1.0);
    const double e2 = std::exp(-2.0), e05 = std::exp(-0.5), sum5 = 2 * e2 + 2 * e05 + 1;
    const double w5[5] = {e2 / sum5, e05 / sum5, 1 / sum5, e05 / sum5, e2 / sum5};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.gaussian[i], w5[i], 1e-7) << i;
    // n = 4: centre (4 - 1) / 2 = 1.
    GaussianFilterKernel(s.stb.get(), 4, 1.0);
    const double sum4 = 2 * e05 + 1 + e2;
    const double w4[4] = {e05 / sum4, 1 / sum4, e05 / sum4, e2 / sum4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.gaussian[i], w4[i], 1e-7) << i;
    s.gaussian[0] = 7.0f;
    GaussianFilterKernel(s.stb.get(), 0, 1.0);
    GaussianFilterKernel(s.stb.get(), kStbGaussianLen + 1, 1.0);
    EXPECT_EQ(s.gaussian[0], 7.0f);
}

TEST(SportConfiguration, ProductSixteenCameraZeroSensorFour) {
    PathTestStream s;
    s.stb->productID = 16;
    s.stb->cameraId = 0;
    s.stb->sensorId = 4;
    EXPECT_EQ(IsSportOptimize(s.stb.get()), 1);
    s.stb->sensorId = 8;
    EXPECT_EQ(IsSportOptimize(s.stb.get()), 0);
}

}  // namespace
