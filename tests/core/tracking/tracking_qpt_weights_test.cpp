// 2-D path weights by tracking stage over a hand-built 7-frame window (6 history frames, one new): the stage weight
// table, the handheld weights from the motion, the rate limit, the pads, the feedback by zoom and the guide line
// with its clip rule and the flattening at the move into following.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
#include "core/tracking/TrackingParam.h"
#include "core/tracking/TrackingQptWeights.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "support/StreamBuilder.h"

namespace {

constexpr int kLen = 7;
constexpr int kNb = 6;

// A tracking stream with its motion state and a window whose smoothed path lies at 0, the bounds of the new
// position far from it, wide 2-D pads, and last frame's weights qr 1, q1 5.
struct WeightStream : ruvov3test::BuiltStream {
    WeightStream() : BuiltStream(Options()), qpt(kNb, 1, 1, 1, 2, false), tracking(new TrackingParam()) {
        stb->trackingParam = tracking.get();
        stb->zoomRatioCurVis = 1.0f;
        stb->zoomRatioPreVis = 20.0f;
        for (std::vector<float>& row : qpt.qptPads) row = {100, 100, 100, 100};
        SetBoundDistance(500.0);
        HandheldCurveQptParam& last = qpt.lastHandheldQptParam;
        last.qrU = last.qrV = 1.0f;
        last.q1U = last.q1V = 5.0f;
    }
    static ruvov3test::StreamOptions Options() {
        ruvov3test::StreamOptions o;
        o.newestIndex = 0;
        o.motion = true;
        return o;
    }
    // Upper bound d above and lower bound d below the smoothed value 0 of the new position, both axes.
    void SetBoundDistance(double d) {
        qpt.boundX[kNb] = {d, -d};
        qpt.boundY[kNb] = {d, -d};
    }
    QptParam qpt;
    std::unique_ptr<TrackingParam> tracking;
};

// --- The parameters of each tracking stage.

struct StageCase {
    const char* name;
    int stage;
    int pannStageX;
    float lastQr;
    double boundDistance;
    float qrU, qrV, q1U, q1V;
};
RUVOV3_PRINT_ROW_BY_NAME(StageCase)

class StageWeights : public ::testing::TestWithParam<StageCase> {};

// The guide line's last value lies 5 px below the smoothed path on x (against the tracking direction +1) and on it
// on y. The smoothed box is steady at 0.7 (x) and 1.35 (y), which the steadiness table turns into 0.9 and 0.85.
TEST_P(StageWeights, DataAndDifferenceWeights) {
    const StageCase& c = GetParam();
    WeightStream s;
    s.qpt.lastHandheldQptParam.qrU = s.qpt.lastHandheldQptParam.qrV = c.lastQr;
    s.SetBoundDistance(c.boundDistance);
    s.qpt.trackingGuideLine.back() = {-5.0, 0.0};
    s.qpt.motionParams[0].pannStage = c.pannStageX;
    s.qpt.stdBboxCetSmoX = 0.7f;
    s.qpt.stdBboxCetSmoY = 1.35f;
    GetQptParamByTrackingStage(s.stb.get(), &s.qpt, c.stage, 0.0f);
    const HandheldCurveQptParam& h = s.qpt.handheldQptParam;
    EXPECT_NEAR(h.qrU, c.qrU, 1e-5);
    EXPECT_NEAR(h.qrV, c.qrV, 1e-5);
    EXPECT_NEAR(h.q1U, c.q1U, 1e-5);
    EXPECT_NEAR(h.q1V, c.q1V, 1e-5);
    EXPECT_EQ(h.q2, 10.0f);
    EXPECT_EQ(h.q3, 5.0f);
    EXPECT_EQ(h.nB, kNb);
    EXPECT_EQ(h.lenSeg, kLen);
    EXPECT_EQ(s.qpt.trackStage, c.stage);
    // Next frame's last is this frame's parameters.
    EXPECT_EQ(s.qpt.lastHandheldQptParam.qrU, h.qrU);
    EXPECT_EQ(s.qpt.lastHandheldQptParam.q1V, h.q1V);
}

// Stage 0: data weight 0.001, q1 from the motion without a rate limit. Stage 1: the motion weights (0.006, held at
// 0.7 of last's 1 by the rate limit; q1 10 held at 1.5 x 5). Stages 2 to 4 start from 1.5 (rate limited against 1):
// 2 keeps last's weight on the axis against the tracking direction, 3 takes the steadiness weights except on a
// panning axis. The bound rule raises a weight below 0.5 once the smoothed value is nearer than 50 px to a bound:
// 40 px raises 0.006 to 0.5 (rate limited to 0.009), 60 px does not (no margin is kept inside the bounds).
INSTANTIATE_TEST_SUITE_P(
    Tracking, StageWeights,
    ::testing::Values(StageCase{"NoTracking", 0, 0, 1.0f, 500, 0.001f, 0.001f, 10, 10},
                      StageCase{"LockingOn", 1, 0, 1.0f, 500, 0.7f, 0.7f, 7.5f, 7.5f},
                      StageCase{"MovingInAgainstTheTrackDirectionOnX", 2, 0, 1.0f, 500, 1.0f, 1.5f, 7.5f, 7.5f},
                      StageCase{"FollowingBySteadiness", 3, 0, 1.0f, 500, 0.9f, 0.85f, 7.5f, 7.5f},
                      StageCase{"FollowingWhilePanningX", 3, 2, 1.0f, 500, 1.5f, 0.85f, 7.5f, 7.5f},
                      StageCase{"MovingOut", 4, 0, 1.0f, 500, 1.5f, 1.5f, 7.5f, 7.5f},
                      StageCase{"UnknownStageAsMovingOut", 9, 0, 1.0f, 500, 1.5f, 1.5f, 7.5f, 7.5f},
                      StageCase{"LockingOn60FromTheBound", 1, 0, 0.006f, 60, 0.006f, 0.006f, 7.5f, 7.5f},
                      StageCase{"LockingOn40FromTheBound", 1, 0, 0.006f, 40, 0.009f, 0.009f, 7.5f, 7.5f}),
    [](const ::testing::TestParamInfo<StageCase>& p) { return std::string(p.param.name); });

// Stage 0 also sets the feedback coefficients (no path difference, no gyro deviation: the floor 0.001) and the base
// weights with qrLow 0.4.
TEST(StageWeights, NoTrackingSetsFeedbackAndBaseWeights) {
    WeightStream s;
    s.qpt.feedbackX = s.qpt.feedbackY = 7.0f;
    GetQptParamByTrackingStage(s.stb.get(), &s.qpt, 0, 0.0f);
    EXPECT_FLOAT_EQ(s.qpt.feedbackX, 0.001f);
    EXPECT_FLOAT_EQ(s.qpt.feedbackY, 0.001f);
    EXPECT_FLOAT_EQ(s.qpt.baseQrU, 0.4f);
    EXPECT_FLOAT_EQ(s.qpt.baseQ1V, 10.0f);
}

TEST(StageWeights, MovingInWithoutTrackingStateLogsAndKeepsTheStartWeight) {
    WeightStream s;
    s.stb->trackingParam = nullptr;
    s.qpt.trackingGuideLine.back() = {-5.0, 0.0};
    ruvov3test::LogCapture logs;
    GetQptParamByTrackingStage(s.stb.get(), &s.qpt, 2, 0.0f);
    EXPECT_TRUE(ruvov3test::HasMessage(logs, LOG_ERROR, "trackingParam is nullptr, early returned."));
    EXPECT_FLOAT_EQ(s.qpt.handheldQptParam.qrU, 1.5f);
}

// --- Handheld weights from the motion (qrLow 0.4, qrHigh 2): the x axis; raw path 10 px above the smoothed one.

struct MotionCase {
    const char* name;
    int pannStage;
    float stepRatio;
    float ratio2;
    int direction;
    double guideX;  // last guide-line value; the smoothed path lies at 0
    float lastQ1;
    float baseQrU;
    int transFlag;  // the newest frame's firstTransToPann word, 7 before the call
};
RUVOV3_PRINT_ROW_BY_NAME(MotionCase)

class MotionWeights : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionWeights, BaseDataWeightOfX) {
    const MotionCase& c = GetParam();
    WeightStream s;
    s.qpt.rawAccumTrans.back() = {10.0, 0.0};
    s.qpt.trackingGuideLine.back() = {c.guideX, 0.0};
    MotionParam& m = s.qpt.motionParams[0];
    m.pannStage = c.pannStage;
    m.stepRatio = c.stepRatio;
    m.ratio2 = c.ratio2;
    m.direction = c.direction;
    s.Frame(0)->motionParamX.firstTransToPann = 7;
    HandheldCurveQptParam last;
    last.q1U = c.lastQ1;
    int pannX = -1;
    int pannY = -1;
    GetBaseHandheldQptParamByMotion(s.stb.get(), &s.qpt, pannX, pannY, last, static_cast<double>(0.4f), 2.0);
    EXPECT_NEAR(s.qpt.baseQrU, c.baseQrU, 1e-5);
    EXPECT_FLOAT_EQ(s.qpt.baseQrV, 0.4f);
    EXPECT_FLOAT_EQ(s.qpt.baseQ1U, 10.0f);
    EXPECT_EQ(pannX, c.pannStage);
    EXPECT_EQ(pannY, 0);
    EXPECT_EQ(s.Frame(0)->motionParamX.firstTransToPann, c.transFlag);
    EXPECT_EQ(s.qpt.smoDirectX, 1);
    EXPECT_EQ(s.qpt.smoTK_directX, c.guideX >= 0 ? 1 : -1);
}

// base = 0.025 ratio2 + 0.4 at a visible zoom up to 30. Panning in moves from base toward 2 by the step ratio but
// is capped at 0.5; panning holds 2; the exit moves back. Smoothing against the motion by a pixel or more falls
// back to last's q1 (then clipped to 2) and marks the frame.
INSTANTIATE_TEST_SUITE_P(
    Tracking, MotionWeights,
    ::testing::Values(MotionCase{"Still", 0, 0.5f, 1.0f, 1, 5.0, 0.9f, 0.425f, 7},
                      MotionCase{"PanningInEarly", 1, 0.03125f, 0.0f, 1, 5.0, 0.9f, 0.45f, 0},
                      MotionCase{"PanningInCappedAtHalf", 1, 0.5f, 0.0f, 1, 5.0, 0.9f, 0.5f, 0},
                      MotionCase{"Panning", 2, 0.5f, 0.0f, 1, 5.0, 0.9f, 2.0f, 0},
                      MotionCase{"PanningExitQuarter", 3, 0.25f, 0.0f, 1, 5.0, 0.9f, 1.6f, 0},
                      MotionCase{"AgainstTheMotion", 3, 0.25f, 0.0f, -1, 5.0, 0.9f, 0.9f, 1},
                      MotionCase{"AgainstTheMotionWithinAPixel", 3, 0.25f, 0.0f, -1, 0.5, 0.9f, 1.6f, 0},
                      MotionCase{"AgainstTheMotionFallbackClipped", 3, 0.25f, 0.0f, -1, -5.0, 5.0f, 2.0f, 1}),
    [](const ::testing::TestParamInfo<MotionCase>& p) { return std::string(p.param.name); });

// With the tracking ends (0.006, 2) the base weights follow last's at a limited rate, with the flags the y axis left:
// smoothing y against its motion falls back to last's q1 and lets both axes fall to 0.4 of last.
TEST(MotionWeights, WhileTrackingTheyFollowLastAtALimitedRate) {
    WeightStream s;
    HandheldCurveQptParam last;
    last.qrU = last.qrV = 1.0f;
    last.q1U = last.q1V = 5.0f;
    int pannX = 0;
    int pannY = 0;
    GetBaseHandheldQptParamByMotion(s.stb.get(), &s.qpt, pannX, pannY, last, static_cast<double>(0.006f), 2.0);
    EXPECT_FLOAT_EQ(s.qpt.baseQrU, 0.7f);
    EXPECT_FLOAT_EQ(s.qpt.baseQrV, 0.7f);
    EXPECT_FLOAT_EQ(s.qpt.baseQ1U, 7.5f);
    s.qpt.rawAccumTrans.back() = {0.0, 10.0};
    s.qpt.trackingGuideLine.back() = {0.0, 5.0};
    s.qpt.motionParams[1].pannStage = 3;
    s.qpt.motionParams[1].direction = -1;
    GetBaseHandheldQptParamByMotion(s.stb.get(), &s.qpt, pannX, pannY, last, static_cast<double>(0.006f), 2.0);
    EXPECT_FLOAT_EQ(s.qpt.baseQrU, 0.4f);
    EXPECT_FLOAT_EQ(s.qpt.baseQrV, 1.5f);
    EXPECT_EQ(s.Frame(0)->motionParamY.firstTransToPann, 1);
}

TEST(MotionWeights, WithoutMotionStateTheDefaultsAndAnErrorLine) {
    WeightStream s;
    s.stb->motionDetectParam = nullptr;
    ruvov3test::LogCapture logs;
    int pannX = 0;
    int pannY = 0;
    GetBaseHandheldQptParamByMotion(s.stb.get(), &s.qpt, pannX, pannY, HandheldCurveQptParam{}, 0.25, 2.0);
    EXPECT_FLOAT_EQ(s.qpt.baseQrU, 0.25f);
    EXPECT_FLOAT_EQ(s.qpt.baseQrV, 0.25f);
    EXPECT_FLOAT_EQ(s.qpt.baseQ1U, 10.0f);
    EXPECT_TRUE(ruvov3test::HasMessage(logs, LOG_ERROR, "stb->motionDetectParam == nullptr, using default."));
}

TEST(JudgeQptParamByPannStage, InterpolatesByPanStage) {
    const QrQ1ThresParam t{0.5f, 2.5f, 10.0f, 30.0f};
    float qr = 0;
    float q1 = 0;
    JudgeQptParamByPannStage(2, 0.25f, t, qr, q1);
    EXPECT_FLOAT_EQ(qr, 2.5f);
    EXPECT_FLOAT_EQ(q1, 30.0f);
    JudgeQptParamByPannStage(1, 0.25f, t, qr, q1);
    EXPECT_FLOAT_EQ(qr, 1.0f);
    EXPECT_FLOAT_EQ(q1, 15.0f);
    JudgeQptParamByPannStage(3, 0.25f, t, qr, q1);
    EXPECT_FLOAT_EQ(qr, 2.0f);
    EXPECT_FLOAT_EQ(q1, 25.0f);
}

// --- Rate limit against the previous weights.

struct LimitCase {
    const char* name;
    float qr, lastQr, q1, lastQ1;
    bool fastUp, fastLow;
    float expectedQr, expectedQ1;
};
RUVOV3_PRINT_ROW_BY_NAME(LimitCase)

class RateLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RateLimit, BothAxes) {
    const LimitCase& c = GetParam();
    HandheldCurveQptParam cur;
    cur.qrU = cur.qrV = c.qr;
    cur.q1U = cur.q1V = c.q1;
    HandheldCurveQptParam last;
    last.qrU = last.qrV = c.lastQr;
    last.q1U = last.q1V = c.lastQ1;
    AdjustQptParamByLastTimes(nullptr, nullptr, cur, last, c.fastUp, c.fastLow);
    EXPECT_FLOAT_EQ(cur.qrU, c.expectedQr);
    EXPECT_FLOAT_EQ(cur.qrV, c.expectedQr);
    EXPECT_FLOAT_EQ(cur.q1U, c.expectedQ1);
    EXPECT_FLOAT_EQ(cur.q1V, c.expectedQ1);
}

INSTANTIATE_TEST_SUITE_P(
    Tracking, RateLimit,
    ::testing::Values(LimitCase{"RiseHeldAtOneAndAHalf", 3.0f, 1.0f, 10, 10, false, false, 1.5f, 10},
                      LimitCase{"RiseFastUpHeldAtTwice", 3.0f, 1.0f, 10, 10, true, false, 2.0f, 10},
                      LimitCase{"FallHeldAtSevenTenths", 0.1f, 1.0f, 10, 10, false, false, 0.7f, 10},
                      LimitCase{"FallFastLowHeldAtFourTenths", 0.1f, 1.0f, 10, 10, false, true, 0.4f, 10},
                      LimitCase{"SmallChangePasses", 1.03f, 1.0f, 10, 10, false, false, 1.03f, 10},
                      LimitCase{"RiseWithinTheStepPasses", 1.4f, 1.0f, 10, 10, false, false, 1.4f, 10},
                      LimitCase{"DifferenceWeightRiseHeld", 1.0f, 1.0f, 20, 10, false, false, 1.0f, 15},
                      LimitCase{"DifferenceWeightWithinThreePasses", 1.0f, 1.0f, 12.5f, 10, false, false, 1.0f, 12.5f},
                      LimitCase{"DifferenceWeightFallHeld", 1.0f, 1.0f, 2, 10, false, false, 1.0f, 7}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

// --- Pads narrowed while the doc moves in or out.

struct PadCase {
    const char* name;
    int stage;
    int locked;
    float stepRatio;
    float room;  // every qptPads entry
    float expected;
};
RUVOV3_PRINT_ROW_BY_NAME(PadCase)

class Pads : public ::testing::TestWithParam<PadCase> {};

TEST_P(Pads, EveryRowAndSide) {
    const PadCase& c = GetParam();
    WeightStream s;
    for (std::vector<float>& row : s.qpt.qptPads) row.assign(4, c.room);
    s.qpt.is1stToTrackLocked = static_cast<uint8_t>(c.locked);
    HandheldCurveQptParam cur;
    cur.lenSeg = kLen;
    Prepare2dBoundary(&s.qpt, cur, c.stepRatio, c.stage);
    ASSERT_EQ(cur.handheldFixPadding.size(), static_cast<size_t>(kLen));
    for (const std::vector<float>& row : cur.handheldFixPadding) {
        ASSERT_EQ(row.size(), 4u);
        for (float p : row) EXPECT_NEAR(p, c.expected, 1e-4);
    }
}

// qpt_pad is 120.
INSTANTIATE_TEST_SUITE_P(Tracking, Pads,
                         ::testing::Values(PadCase{"LockingOnKeepsTheRoom", 1, 0, 0.5f, 100, 100},
                                           PadCase{"MovingInCutAtEightTenths", 2, 0, 0.95f, 100, 20},
                                           PadCase{"MovingInLockedCutAtNineTenths", 2, 1, 0.95f, 100, 10},
                                           PadCase{"MovingInHalfway", 2, 0, 0.5f, 100, 50},
                                           PadCase{"MovingInNegativeRatioNoCut", 2, 0, -0.5f, 100, 100},
                                           PadCase{"MovingOutCutAtNineTenths", 4, 0, 0.95f, 100, 10},
                                           PadCase{"FollowingNoCut", 3, 0, 0.95f, 100, 100},
                                           PadCase{"AtMostQptPad", 0, 0, 0.0f, 300, 120},
                                           PadCase{"NanRoomCountsAsQptPad", 4, 0, 0.5f, std::nanf(""), 60}),
                         [](const ::testing::TestParamInfo<PadCase>& p) { return std::string(p.param.name); });

// --- Feedback coefficients by zoom and path difference.

struct FeedbackCase {
    const char* name;
    float zoomPre;
    double diff;  // raw entry nB minus the last smoothed value, both axes
    float gyroStd;
    float expected;
};
RUVOV3_PRINT_ROW_BY_NAME(FeedbackCase)

class Feedback : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(Feedback, BothAxes) {
    const FeedbackCase& c = GetParam();
    WeightStream s;
    s.stb->zoomRatioPreVis = c.zoomPre;
    s.qpt.rawAccumTrans[kNb] = {c.diff, c.diff};
    s.qpt.motionParams[0].gTStdCur = c.gyroStd;
    s.qpt.motionParams[1].gTStdCur = c.gyroStd;
    float fx = -1;
    float fy = -1;
    Update2dQptParamByPathDiff(s.stb.get(), &s.qpt, fx, fy);
    EXPECT_NEAR(fx, c.expected, 1e-4 * c.expected);
    EXPECT_NEAR(fy, c.expected, 1e-4 * c.expected);
}

// Zoom 10: pad 80, coefficient 0.03 e^2 held at 0.18; 12.5: pad 130, 0.03 e = 0.0815485; 15 and above (and NaN):
// 180 and 0.03. A difference of one pad multiplies by e^4.
INSTANTIATE_TEST_SUITE_P(Tracking, Feedback,
                         ::testing::Values(FeedbackCase{"Zoom10CoefficientCeiling", 10.0f, 0.0, 4.0f, 0.36f},
                                           FeedbackCase{"Zoom10OnePad", 10.0f, 80.0, 1.0f, 0.18f * 54.59815f},
                                           FeedbackCase{"Zoom12AndAHalfOnePad", 12.5f, 130.0, 1.0f,
                                                        0.0815485f * 54.59815f},
                                           FeedbackCase{"Zoom15", 15.0f, 0.0, 100.0f, 0.3f},
                                           FeedbackCase{"Zoom15OnePad", 15.0f, 180.0, 1.0f, 0.03f * 54.59815f},
                                           FeedbackCase{"ZoomNanAsWide", std::nanf(""), 0.0, 100.0f, 0.3f},
                                           FeedbackCase{"Ceiling", 15.0f, 500.0, 1.0f, 20.0f},
                                           FeedbackCase{"Floor", 15.0f, 0.0, 0.0f, 0.001f},
                                           FeedbackCase{"NegativeDeviationGivesOne", 15.0f, 0.0, -1.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<FeedbackCase>& p) { return std::string(p.param.name); });

// --- The guide line.

struct GuideCase {
    const char* name;
    double rawX, rawY, docX, docY;
    std::vector<float> pads;  // left, right, top, bottom of the new position
    double guideX, guideY;
    int clipU, clipV;
};
RUVOV3_PRINT_ROW_BY_NAME(GuideCase)

class GuideClip : public ::testing::TestWithParam<GuideCase> {};

TEST_P(GuideClip, NewPosition) {
    const GuideCase& c = GetParam();
    WeightStream s;
    s.qpt.is1stQptSeg = 0;
    s.qpt.handheldQptParam.nB = kNb;
    s.qpt.rawAccumTrans[kNb] = {c.rawX, c.rawY};
    s.qpt.trackingDoc[kNb] = {c.docX, c.docY};
    s.qpt.qptPads[kNb] = c.pads;
    PrepareTrackingRawCurve(&s.qpt, 3, 3);
    EXPECT_NEAR(s.qpt.trackingGuideLine[kNb][0], c.guideX, 1e-4);
    EXPECT_NEAR(s.qpt.trackingGuideLine[kNb][1], c.guideY, 1e-4);
    EXPECT_EQ(s.qpt.needClipU, c.clipU);
    EXPECT_EQ(s.qpt.needClipV, c.clipV);
}

// x: bounds raw + left above, raw - right below, margins 15 % of left (upper) and right (lower), at most 50. y:
// bounds raw + bottom above, raw - top below, margins 15 % of top (upper) and bottom (lower).
INSTANTIATE_TEST_SUITE_P(
    Tracking, GuideClip,
    ::testing::Values(GuideCase{"FarInsideBothBounds", 10, 20, 5, -5, {100, 100, 100, 100}, 5, 25, 0, 0},
                      GuideCase{"FiftyInsideIsNear", 0, 0, -50, 0, {100, 100, 100, 100}, 50, 0, 1, 0},
                      GuideCase{"NearUpperClippedToItsMargin", 0, 0, -95, 0, {100, 100, 100, 100}, 85, 0, 1, 0},
                      GuideCase{"BeyondLowerClippedToItsMargin", 0, 0, 130, 0, {100, 100, 100, 100}, -85, 0, 1, 0},
                      GuideCase{"MarginAtMostFifty", 0, 0, -1000, 0, {400, 400, 100, 100}, 350, 0, 1, 0},
                      GuideCase{"YUsesBottomAboveAndTopBelow", 0, 0, 0, 40, {100, 100, 40, 200}, 0, -10, 0, 1},
                      GuideCase{"YUpperMarginFromTop", 0, 0, 0, -250, {100, 100, 40, 200}, 0, 194, 0, 1}),
    [](const ::testing::TestParamInfo<GuideCase>& p) { return std::string(p.param.name); });

// A window of three new positions (nB 4): one near the bound clips every new position of its axis, the other axis
// stays as it is.
TEST(GuideClip, OneNearPositionClipsItsWholeAxis) {
    WeightStream s;
    s.qpt.is1stQptSeg = 0;
    s.qpt.handheldQptParam.nB = 4;
    s.qpt.trackingDoc[4] = {-60, 0};   // 40 below the upper bound: near
    s.qpt.trackingDoc[5] = {120, 70};  // 20 beyond the lower bound, y 30 above its lower bound
    s.qpt.trackingDoc[6] = {0, 0};
    PrepareTrackingRawCurve(&s.qpt, 3, 3);
    EXPECT_EQ(s.qpt.needClipU, 1);
    EXPECT_EQ(s.qpt.needClipV, 1);
    EXPECT_NEAR(s.qpt.trackingGuideLine[4][0], 60, 1e-4);
    EXPECT_NEAR(s.qpt.trackingGuideLine[5][0], -85, 1e-4);
    EXPECT_NEAR(s.qpt.trackingGuideLine[5][1], -70, 1e-4);  // inside its margin of 15
    EXPECT_NEAR(s.qpt.trackingGuideLine[6][0], 0, 1e-4);
}

TEST(GuideLine, FirstSegmentIsRawMinusDocFromEntryOne) {
    WeightStream s;
    ASSERT_EQ(s.qpt.is1stQptSeg, 1);
    for (int i = 0; i < kLen; ++i) {
        s.qpt.rawAccumTrans[i] = {10.0 * i, -3.0 * i};
        s.qpt.trackingDoc[i] = {1.0 * i, 2.0 * i};
    }
    s.qpt.trackingGuideLine[0] = {77, 88};
    s.qpt.trackingDoc[6] = {-500, 0};  // no clip in the first segment
    PrepareTrackingRawCurve(&s.qpt, 3, 3);
    EXPECT_EQ(s.qpt.trackingGuideLine[0][0], 77.0);
    EXPECT_EQ(s.qpt.trackingGuideLine[0][1], 88.0);
    for (int i = 1; i < kLen - 1; ++i) {
        EXPECT_DOUBLE_EQ(s.qpt.trackingGuideLine[i][0], 9.0 * i) << i;
        EXPECT_DOUBLE_EQ(s.qpt.trackingGuideLine[i][1], -5.0 * i) << i;
    }
    EXPECT_DOUBLE_EQ(s.qpt.trackingGuideLine[6][0], 560.0);
    EXPECT_EQ(s.qpt.needClipU, 0);
}

// --- The move into following: the guide line before nB and the smoothed window restart flat.

struct HandOverCase {
    const char* name;
    int cur, next;
    int fixedAtNb;
    bool guideFlat;
    bool smoothedFlat;
    int lockedAfter;  // is1stToTrackLocked, 5 before the call
};
RUVOV3_PRINT_ROW_BY_NAME(HandOverCase)

class HandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandOver, WindowsAfterTheSlide) {
    const HandOverCase& c = GetParam();
    WeightStream s;
    s.qpt.is1stQptSeg = 0;
    s.qpt.is1stToTrackLocked = 5;
    s.qpt.isTransFixeds[kNb] = c.fixedAtNb;
    for (int i = 0; i < kLen; ++i) {
        s.qpt.trackingGuideLine[i] = {1.0 * i, -1.0 * i};
        s.qpt.smoAccumTrans[i] = {2.0 * i, 3.0 * i};
    }
    s.qpt.rawAccumTrans[kNb] = {40, 30};
    s.qpt.trackingDoc[kNb] = {10, 10};  // the new guide value (30, 20), well inside its bounds
    PrepareTrackingRawCurve(&s.qpt, c.cur, c.next);
    const std::vector<std::vector<double>>& g = s.qpt.trackingGuideLine;
    EXPECT_EQ(g[kNb], (std::vector<double>{30, 20}));
    for (int i = 0; i < kNb; ++i) {
        // Slid by one, or flat at the new value.
        const std::vector<double> expected =
            c.guideFlat ? std::vector<double>{30, 20} : std::vector<double>{1.0 * (i + 1), -1.0 * (i + 1)};
        EXPECT_EQ(g[i], expected) << i;
        const std::vector<double> smo =
            c.smoothedFlat ? std::vector<double>{12, 18} : std::vector<double>{2.0 * i, 3.0 * i};
        EXPECT_EQ(s.qpt.smoAccumTrans[i], smo) << i;
    }
    EXPECT_EQ(s.qpt.is1stToTrackLocked, c.lockedAfter);
}

INSTANTIATE_TEST_SUITE_P(Tracking, HandOver,
                         ::testing::Values(HandOverCase{"MovingInToFollowing", 2, 3, 0, true, true, 0},
                                           HandOverCase{"MovingInToFollowingFixedAtNb", 2, 3, 1, true, false, 0},
                                           HandOverCase{"FollowingFixedAtNb", 3, 3, 1, true, false, 5},
                                           HandOverCase{"Following", 3, 3, 0, false, false, 5},
                                           HandOverCase{"FollowingToMovingOut", 3, 4, 0, false, false, 1}),
                         [](const ::testing::TestParamInfo<HandOverCase>& p) { return std::string(p.param.name); });

// --- The entry: the stage of the frame oisDelayNum back; the guide line only with tracking enabled.

TEST(Prepare2dQptParam, StageOfTheDelayedFrameAndGuideLineOnlyWhenEnabled) {
    WeightStream s;
    s.stb->oisDelayNum = 1;
    StbFrameInfo* lag = s.Frame(1);
    lag->trackingStage = 4;
    lag->trackingStageNext = 4;
    lag->stepRatio = 0.5f;
    s.Frame(0)->trackingStage = 1;
    s.qpt.needClipU = 1;
    s.qpt.trackingDoc[3] = {-7, 0};
    s.tracking->trackingEnable = 0;
    Prepare2dQptParam(s.stb.get(), &s.qpt);
    EXPECT_EQ(s.qpt.trackStage, 4);
    EXPECT_EQ(s.qpt.needClipU, 0);
    EXPECT_EQ(s.qpt.trackingGuideLine[3][0], 0.0);
    EXPECT_NEAR(s.qpt.handheldQptParam.handheldFixPadding[0][0], 50.0f, 1e-4);  // 100 cut by half
    s.tracking->trackingEnable = 1;
    Prepare2dQptParam(s.stb.get(), &s.qpt);
    EXPECT_EQ(s.qpt.trackingGuideLine[3][0], 7.0);
}

}  // namespace
