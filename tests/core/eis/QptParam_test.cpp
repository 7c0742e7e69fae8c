// QptParam: construction by scene, configuration, motion copies, curve-record copies and window updates.
#include "core/eis/QptParam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/StreamParam.h"

namespace {

// Builds small QptParam objects, calls one kind of update on each and reads the result from the
// public fields. The window tests turn on two things: is1stQptSeg, which the constructor sets to 1
// and which makes an update slide or fill the whole window, and the frame index against n_r, which
// afterwards decides between writing in place and sliding. The copy tests start from values that
// differ from the incoming ones, so a field that must survive a copy can be told from one that was
// copied.
struct SceneCase {
    std::string name;
    bool superMode;
    float w0;
    float q2;
    float q3;
};

// GoogleTest finds this overload by argument lookup and prints the scene name in a failure instead
// of the bytes of the struct.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class QptSceneTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(QptSceneTest, ConstructorSetsSizesWeightsAndZeroWindows) {
    const SceneCase& c = GetParam();
    // With 1 as the third argument the window has 7 entries and n_r is 0; the tests below that
    // pass 3 get 9 entries and n_r 2.
    const QptParam q(6, 1, 1, 1, 2, c.superMode);
    EXPECT_EQ(q.is1stQptSeg, 1);
    EXPECT_EQ(q.lenSeg, 7);
    EXPECT_EQ(q.n_r, 0);
    EXPECT_EQ(q.n_j, 2);
    EXPECT_EQ(q.osqpStep, 1);
    EXPECT_FLOAT_EQ(q.qptWqr[0], c.w0);
    EXPECT_FLOAT_EQ(q.qptWqr[1], c.w0);
    EXPECT_FLOAT_EQ(q.qptWqrX, c.w0);
    EXPECT_FLOAT_EQ(q.baseQrV, c.w0);
    EXPECT_FLOAT_EQ(q.qptWq1, 5.0f);
    EXPECT_FLOAT_EQ(q.qptWq2, c.q2);
    EXPECT_FLOAT_EQ(q.qptWq3, c.q3);
    EXPECT_FLOAT_EQ(q.qpt_pad, 120.0f);
    EXPECT_FLOAT_EQ(q.strengthBase, 0.6f);
    EXPECT_EQ(q.strengthMode, 1);
    EXPECT_EQ(q.is1stToTrackLocked, 1);
    // Curve records.
    EXPECT_FLOAT_EQ(q.handheldQptParam.qrU, c.w0);
    EXPECT_FLOAT_EQ(q.handheldQptParam.q1V, 5.0f);
    EXPECT_FLOAT_EQ(q.handheldQptParam.q3, c.q3);
    EXPECT_EQ(q.handheldQptParam.nB, 6);
    EXPECT_EQ(q.handheldQptParam.lenSeg, 7);
    EXPECT_FLOAT_EQ(q.handheldQptParam.pad, 120.0f);
    EXPECT_EQ(q.handheldQptParam.handheldFixPadding, std::vector<std::vector<float>>(7, std::vector<float>(4, 0.0f)));
    EXPECT_EQ(q.handheldQptParam.isTransFixeds, std::vector<int32_t>(7, 0));
    // The last handheld record starts with no flags although its padding rows are already sized,
    // unlike the other records checked here, whose flags have 7 entries. Code that indexes these
    // flags must size them first.
    EXPECT_TRUE(q.lastHandheldQptParam.isTransFixeds.empty());
    EXPECT_EQ(q.lastHandheldQptParam.handheldFixPadding.size(), 7u);
    EXPECT_FLOAT_EQ(q.trackingCurveQptParam.qrH, c.w0);
    EXPECT_FLOAT_EQ(q.trackingCurveQptParam.q1W, 5.0f);
    EXPECT_EQ(q.trackingCurveQptParam.isTransFixeds.size(), 7u);
    EXPECT_FLOAT_EQ(q.thetaQptParam.pad, 0.13955556f);
    EXPECT_FLOAT_EQ(q.lastThetaQptParam.q2, c.q2);
    EXPECT_EQ(q.lastThetaQptParam.isTransFixeds.size(), 7u);
    // Windows.
    EXPECT_EQ(q.motionParams.size(), 2u);
    EXPECT_EQ(q.rawDeltaTrans, std::vector<std::vector<double>>(7, {0.0, 0.0}));
    EXPECT_EQ(q.qptPads.size(), 7u);
    EXPECT_EQ(q.boundY.size(), 7u);
    EXPECT_EQ(q.bboxCenterSmopath.size(), 7u);
    EXPECT_EQ(q.rawAccumTransVec.size(), 33u);
    EXPECT_EQ(q.isPannQueue.size(), 40u);
    EXPECT_EQ(q.accumImgTheta, std::vector<double>(7, 0.0));
    EXPECT_EQ(q.isTransFixeds, std::vector<int32_t>(7, 0));
    EXPECT_EQ(q.transOlds.size(), 1u);
    EXPECT_EQ(q.isTransFixedOlds.size(), 1u);
    EXPECT_EQ(q.isInstantStatic, 0);
    EXPECT_EQ(q.isMoveFast, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, QptSceneTest,
                         ::testing::Values(SceneCase{"HandHeld", false, 0.8f, 28.0f, 48.0f},
                                           SceneCase{"SuperMacro", true, 1.0f, 50.0f, 100.0f}),
                         [](const ::testing::TestParamInfo<SceneCase>& p) { return p.param.name; });

// The configuration moves qptWqrX from 0.8 to 0.3, while qptWqr[0] stays at the 0.8 the
// constructor gave it, even with baseWqr set to 0.9.
TEST(QptParam, ConfigurationTakesPadAndWeightsButKeepsTheDataWeight) {
    QptParam q(6, 1, 1, 1, 2, false);
    STBHeaderNewParamTag p = ruvov3test::MakeStbParam(nullptr);
    p.qptPadding = 80.0f;
    p.qptWqrX = 0.3f;
    p.qptWqrY = 0.4f;
    p.qptWq1 = 6.0f;
    p.qptWq2 = 7.0f;
    p.qptWq3 = 8.0f;
    p.baseWqr = 0.9f;
    q.UpdateQptConfigParam(&p);
    EXPECT_FLOAT_EQ(q.qpt_pad, 80.0f);
    EXPECT_FLOAT_EQ(q.qptWqrX, 0.3f);
    EXPECT_FLOAT_EQ(q.qptWqrY, 0.4f);
    EXPECT_FLOAT_EQ(q.qptWq1, 6.0f);
    EXPECT_FLOAT_EQ(q.qptWq2, 7.0f);
    EXPECT_FLOAT_EQ(q.qptWq3, 8.0f);
    EXPECT_FLOAT_EQ(q.qptWqr[0], 0.8f);
}

// Returns a vector rather than a std::pair, so that a whole window entry can be compared or
// assigned at once.
std::vector<double> Pair(double x, double y) { return {x, y}; }

// Window of seven entries numbered 1 .. 7 in x.
void Number(QptParam& q) {
    // Distinct x values make every shift visible: after one slide, entry 0 holds 2 instead of 1.
    for (int i = 0; i < q.lenSeg; ++i) q.rawDeltaTrans[i] = Pair(i + 1, 0);
    for (int i = 0; i < q.lenSeg; ++i) q.isTransFixeds[i] = 1;
}

TEST(QptParam, UpdateWithNoInPlaceFramesSlidesAndClearsTheHistoryFlags) {
    QptParam q(6, 1, 1, 1, 2, false);
    // Leaves the first period, so that the slide below comes from frame 0 not being under n_r,
    // which is 0 here, and not from the first period.
    q.is1stQptSeg = 0;
    Number(q);
    q.UpdateRawDeltaTrans(Pair(9, 8), 0, 1, {1, 2, 3, 4});
    std::vector<std::vector<double>> expected;
    for (int i = 2; i <= 7; ++i) expected.push_back(Pair(i, 0));
    expected.push_back(Pair(9, 8));
    EXPECT_EQ(q.rawDeltaTrans, expected);
    // All seven flags were 1 before the update, so a plain shift would leave ones in front. The
    // zeros show that the older flags are cleared and that only the newest entry takes the flag
    // passed in.
    EXPECT_EQ(q.isTransFixeds, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(q.qptPads.back(), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(q.qptPads.front(), (std::vector<float>{0, 0, 0, 0}));
}

TEST(QptParam, UpdateWithRoomWritesInPlaceUntilTheFrameIsBeyondIt) {
    QptParam q(6, 1, 3, 1, 2, false);  // lenSeg 9, n_r 2
    q.is1stQptSeg = 0;
    for (int i = 0; i < q.lenSeg; ++i) q.rawDeltaTrans[i] = Pair(i + 1, 0);
    // Frame 1 is under n_r 2, so it is written at lenSeg - n_r + 1 = 9 - 2 + 1 = 8, and entry 0
    // keeps its 1 because nothing slides.
    q.UpdateRawDeltaTrans(Pair(50, 5), 1, 0, {9, 9, 9, 9});
    EXPECT_EQ(q.rawDeltaTrans[8], Pair(50, 5));
    EXPECT_EQ(q.rawDeltaTrans[0], Pair(1, 0));
    EXPECT_EQ(q.qptPads[8], (std::vector<float>{9, 9, 9, 9}));
    // Frame 2 equals n_r and has no place of its own, so the window slides by one: the pair
    // written before moves from entry 8 to 7 and the new one goes to the end.
    q.UpdateRawDeltaTrans(Pair(60, 6), 2, 0, {0, 0, 0, 0});
    EXPECT_EQ(q.rawDeltaTrans[0], Pair(2, 0));
    EXPECT_EQ(q.rawDeltaTrans[7], Pair(50, 5));
    EXPECT_EQ(q.rawDeltaTrans[8], Pair(60, 6));
}

TEST(QptParam, FirstPeriodSlidesEvenWithRoomAndANegativeFrameIsRefused) {
    // Declared ahead of the updates so that the message of the refused frame is captured.
    ruvov3test::LogCapture capture;
    QptParam q(6, 1, 3, 1, 2, false);
    for (int i = 0; i < q.lenSeg; ++i) q.rawDeltaTrans[i] = Pair(i + 1, 0);
    // The same frame index and n_r as in the in-place test above, but is1stQptSeg is still 1, so
    // the window slides and entry 0 becomes 2.
    q.UpdateRawDeltaTrans(Pair(50, 5), 1, 0, {0, 0, 0, 0});
    EXPECT_EQ(q.rawDeltaTrans[0], Pair(2, 0));
    EXPECT_EQ(q.rawDeltaTrans[8], Pair(50, 5));
    q.is1stQptSeg = 0;
    const auto before = q.rawDeltaTrans;
    // A negative index would land ahead of the in-place entries; the update logs an error and
    // leaves the window as it was.
    q.UpdateRawDeltaTrans(Pair(70, 7), -1, 0, {0, 0, 0, 0});
    EXPECT_EQ(q.rawDeltaTrans, before);
    EXPECT_TRUE(ruvov3test::HasMessage(capture, LOG_ERROR, "idx -1 is outside the window"));
}

// In the first period one value is repeated over all 7 entries, so the window holds no zeros from
// construction. After it, an update drops the oldest entry and appends, which leaves (3, 4) in
// entry 5 and (5, 6) in entry 6.
TEST(QptParam, TrackingDocFillsTheWholeWindowInTheFirstPeriodThenSlides) {
    QptParam q(6, 1, 1, 1, 2, false);
    q.UpdateTrackingDoc(Pair(3, 4));
    EXPECT_EQ(q.trackingDoc, std::vector<std::vector<double>>(7, Pair(3, 4)));
    q.is1stQptSeg = 0;
    q.UpdateTrackingDoc(Pair(5, 6));
    EXPECT_EQ(q.trackingDoc[5], Pair(3, 4));
    EXPECT_EQ(q.trackingDoc[6], Pair(5, 6));
}

TEST(QptParam, AccumulatedImageAngleWritesInPlaceOrSlides) {
    QptParam q(6, 1, 3, 1, 2, false);
    q.is1stQptSeg = 0;
    // Frame 0 goes to entry 9 - 2 + 0 = 7. Frame 2 is not under n_r, so the next call slides: 0.5
    // moves to entry 6 and 0.25 takes entry 8.
    q.UpdateAccumImgTheta(0.5, 0);
    EXPECT_EQ(q.accumImgTheta[7], 0.5);
    q.UpdateAccumImgTheta(0.25, 2);
    EXPECT_EQ(q.accumImgTheta[6], 0.5);
    EXPECT_EQ(q.accumImgTheta[8], 0.25);
}

TEST(QptParam, MotionCopyKeepsTheFieldsMotionDetectionOwns) {
    QptParam q(6, 1, 1, 1, 2, false);
    // These two values differ from the incoming 9 and 8, so the checks at the end show that gVSum
    // and shakeNum are not overwritten. The two leading integers of the call go to
    // firstTransToPann of x and y.
    q.motionParams[0].gVSum = 4.0f;
    q.motionParams[1].shakeNum = 3;
    MotionParam mx{};
    mx.gTStdCur = 1.5f;
    mx.pannStage = 2;
    mx.ratio2 = 0.5f;
    mx.direction = -1;
    mx.gVSum = 9.0f;
    MotionParam my{};
    my.stepRatio = 0.25f;
    my.shakeNum = 8;
    q.UpdateMotionParam(11, 12, mx, my);
    EXPECT_FLOAT_EQ(q.motionParams[0].gTStdCur, 1.5f);
    EXPECT_EQ(q.motionParams[0].pannStage, 2);
    EXPECT_FLOAT_EQ(q.motionParams[0].ratio2, 0.5f);
    EXPECT_EQ(q.motionParams[0].direction, -1);
    EXPECT_EQ(q.motionParams[0].firstTransToPann, 11);
    EXPECT_FLOAT_EQ(q.motionParams[0].gVSum, 4.0f);
    EXPECT_FLOAT_EQ(q.motionParams[1].stepRatio, 0.25f);
    EXPECT_EQ(q.motionParams[1].firstTransToPann, 12);
    EXPECT_EQ(q.motionParams[1].shakeNum, 3);
}

TEST(QptParam, CurveCopyTakesScalarsAndRowsAsWideAsRowZeroWithinTheRecord) {
    QptParam q(6, 1, 1, 1, 2, false);
    HandheldCurveQptParam p = q.handheldQptParam;
    p.qrU = 2.0f;
    p.q3 = 70.0f;
    p.pad = 30.0f;
    // The incoming flags are all 1 and the record's own are all 0, so the check below shows that
    // the flags are not part of the copy.
    p.isTransFixeds.assign(7, 1);
    // Row 0 two wide, and more rows than the record holds, each wider than its rows.
    p.handheldFixPadding.assign(9, std::vector<float>{11, 12, 13, 14, 15});
    // Row 0 sets the width for every row: of the five values in row 6 only 11 and 12 arrive and
    // the rest stay zero. Rows 7 and 8 have no place in a record of 7 rows and are dropped.
    p.handheldFixPadding[0] = {1, 2};
    q.UpdateHandheldCurveQptParam(p);
    EXPECT_FLOAT_EQ(q.handheldQptParam.qrU, 2.0f);
    EXPECT_FLOAT_EQ(q.handheldQptParam.q3, 70.0f);
    EXPECT_FLOAT_EQ(q.handheldQptParam.pad, 30.0f);
    EXPECT_EQ(q.handheldQptParam.isTransFixeds, std::vector<int32_t>(7, 0));
    ASSERT_EQ(q.handheldQptParam.handheldFixPadding.size(), 7u);
    EXPECT_EQ(q.handheldQptParam.handheldFixPadding[0], (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(q.handheldQptParam.handheldFixPadding[6], (std::vector<float>{11, 12, 0, 0}));
    // A record without rows copies its scalars only.
    HandheldCurveQptParam empty;
    empty.q2 = 3.0f;
    q.UpdateLastHandheldQptParam(empty);
    EXPECT_FLOAT_EQ(q.lastHandheldQptParam.q2, 3.0f);
    // With no row 0 there is no width to take, so the rows already in the record stay as they
    // were.
    EXPECT_EQ(q.lastHandheldQptParam.handheldFixPadding[0], (std::vector<float>{0, 0, 0, 0}));
}

TEST(QptParam, TrackingCurveCopyLeavesItsFixedFlags) {
    QptParam q(6, 1, 1, 1, 2, false);
    TrackingCurveQptParam p = q.trackingCurveQptParam;
    p.qrW = 3.0f;
    p.isTransFixeds.assign(7, 1);
    // Row 0 keeps the width it was constructed with, so this row arrives whole, unlike the
    // narrowed rows of the handheld copy. The flags set above must again not arrive.
    p.trackingFixPadding[3] = {5, 6, 7, 8};
    q.UpdateTrackingCurveQptParam(p);
    EXPECT_FLOAT_EQ(q.trackingCurveQptParam.qrW, 3.0f);
    EXPECT_EQ(q.trackingCurveQptParam.isTransFixeds, std::vector<uint32_t>(7, 0));
    EXPECT_EQ(q.trackingCurveQptParam.trackingFixPadding[3], (std::vector<float>{5, 6, 7, 8}));
}

}  // namespace
