// Tracking stage machine and crop offset on constructed box sequences; the small routines beside it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/QptParam.h"
#include "core/tracking/TrackingParam.h"
#include "core/tracking/TrackingStage.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "support/StreamBuilder.h"
#include "support/TempFiles.h"

namespace {

using ruvov3test::BuiltStream;
using ruvov3test::StreamOptions;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A subject box as the frame's 3-D-warped and smoothed records hold it: its offset from the image centre.
struct Box {
    double docX;
    double docY;
    bool tracked;
};
const Box kNoBox = {0.0, 0.0, false};

// A frame ring with a tracking state; each Run moves the ring on, puts the box in and runs the machine once.
class StageStream {
  public:
    StageStream() : stream_(StreamOptions()) {
        stb()->trackingParam = &tp;
        stb()->trackingEnable = 1;
    }
    ~StageStream() { stb()->trackingParam = nullptr; }
    StageStream(const StageStream&) = delete;
    StageStream& operator=(const StageStream&) = delete;

    _stb_header_t* stb() const { return stream_.stb.get(); }
    StbFrameInfo* Frame(int back) const { return stream_.Frame(back); }
    // The stage the next frame starts in.
    void StartIn(int stage) { Frame(0)->trackingStageNext = stage; }

    StbFrameInfo* Put(const Box& box) {
        StbFrameInfo* f = stream_.AdvanceRing();
        ++stb()->k;
        for (TrackingBodyInfoStuct* b : {&f->bboxInfo, &f->bbox3dInfo, &f->bboxSmoInfo}) {
            *b = TrackingBodyInfoStuct{};
            b->srcWidth = 4000;
            b->srcHeight = 3000;
            b->dstWidth = 3840;  // maxRange 1152
            b->dstHeight = 2160;
            b->bboxCenterX = 2000.0 + box.docX;
            b->bboxCenterY = 1500.0 + box.docY;
            b->hero.width = 300;
            b->hero.height = 600;
            b->hero.isTracked = box.tracked ? 1 : 0;
        }
        return f;
    }
    StbFrameInfo* Run(const Box& box) {
        StbFrameInfo* f = Put(box);
        stepRatio = 1.0f;
        CalcAndUpdateDocToBack(stb(), &tp, f, rawDoc, rawDocCopy, finalDoc, stepRatio);
        return f;
    }
    // Runs n frames of the same box; the stage each frame started in.
    std::vector<int> RunFrames(const Box& box, int n) {
        std::vector<int> stages;
        for (int i = 0; i < n; ++i) stages.push_back(Run(box)->trackingStage);
        return stages;
    }

    TrackingParam tp;
    std::vector<double> rawDoc = std::vector<double>(2, 0.0);
    std::vector<double> rawDocCopy = std::vector<double>(2, 0.0);
    std::vector<double> finalDoc = std::vector<double>(2, 0.0);
    float stepRatio = 1.0f;

  private:
    BuiltStream stream_;
};

// From stage 0 with the subject at (x, y): a touch-in, then the subject tracked until the machine follows it.
void TouchAndFollow(StageStream& s, const Box& subject) {
    s.tp.isTouchIn = 1;
    s.Run(subject);
    s.tp.isTouchIn = 0;  // the host clears its request
    for (int i = 0; i < 40 && s.Frame(0)->trackingStageNext != kTrackStageFollowing; ++i) s.Run(subject);
    ASSERT_EQ(s.Frame(0)->trackingStageNext, kTrackStageFollowing);
}

TEST(TrackingStageStart, FirstFrameReadsStageZeroAndGivesNoDoc) {
    StageStream s;
    StbFrameInfo* f = s.Run({100.0, 30.0, true});
    EXPECT_EQ(f->trackingStage, kTrackStageNone);
    EXPECT_EQ(f->trackingStageNext, kTrackStageNone);
    EXPECT_EQ(s.finalDoc, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(s.rawDoc, (std::vector<double>{100.0, 30.0}));
    EXPECT_EQ(f->stepRatio, 1.0f);
    EXPECT_TRUE(s.tp.step_group.empty());  // stage 0 keeps no window
}

// The approach from (0, 0) to (100, 30): the window fills over five stage-1 frames, then steps of (10, 3) reach the
// subject in ten frames and the machine follows it.
TEST(TrackingStageApproach, TouchLocksOnThenStepsToTheSubjectAndFollows) {
    StageStream s;
    const Box subject = {100.0, 30.0, true};
    s.tp.isTouchIn = 1;
    StbFrameInfo* f = s.Run(subject);
    s.tp.isTouchIn = 0;
    EXPECT_EQ(f->trackingStageNext, kTrackStageLocking);
    EXPECT_EQ(s.tp.startDoc, (std::vector<double>{0.0, 0.0}));
    // Stage 1: the doc holds at the start; the fifth frame evaluates the window (5 of 5 valid) and moves on.
    EXPECT_EQ(s.RunFrames(subject, 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(s.Frame(0)->trackingStageNext, kTrackStageLocking);
    EXPECT_EQ(s.tp.step_group.size(), 4u);
    f = s.Run(subject);
    EXPECT_EQ(f->trackingStageNext, kTrackStageMovingIn);
    EXPECT_EQ(s.finalDoc, (std::vector<double>{0.0, 0.0}));
    // Stage 2: distance 100 gives steps of 10, ten of them; the ratio grows by a tenth a frame.
    for (int i = 1; i <= 10; ++i) {
        f = s.Run(subject);
        ASSERT_EQ(f->trackingStage, kTrackStageMovingIn) << "step " << i;
        EXPECT_EQ(s.finalDoc, (std::vector<double>{10.0 * i, 3.0 * i})) << "step " << i;
        EXPECT_FLOAT_EQ(f->stepRatio, static_cast<float>(i - 1) / 10.0f) << "step " << i;
        EXPECT_EQ(s.tp.fullInStep, 10) << "step " << i;
        EXPECT_EQ(f->trackingStageNext, i < 10 ? kTrackStageMovingIn : kTrackStageFollowing) << "step " << i;
    }
    // Stage 3 follows the subject wherever it goes.
    f = s.Run({130.0, -20.0, true});
    EXPECT_EQ(f->trackingStage, kTrackStageFollowing);
    EXPECT_EQ(s.finalDoc, (std::vector<double>{130.0, -20.0}));
    EXPECT_EQ(f->stepRatio, 1.0f);
}

// Stage 2 never passes the target on either axis, and an axis already on it does not move.
TEST(TrackingStageApproach, StepsStopOnTheTargetPerAxis) {
    StageStream s;
    s.tp.isValid = 1;
    s.tp.lastSmoDoc = {95.0, 30.0};
    s.tp.inStepLenX = 10.0f;
    s.tp.inStepLenY = 10.0f;
    std::vector<double> doc(2, 0.0);
    TrackingBodyInfoStuct body{};
    body.hero.isTracked = 1;
    TrackingCalculateDoc(kTrackStageMovingIn, kTrackStageMovingIn, 0.5f, body, &s.tp, {100.0, 30.0}, doc);
    EXPECT_EQ(doc, (std::vector<double>{100.0, 30.0}));
    s.tp.lastSmoDoc = {-95.0, 30.0};
    TrackingCalculateDoc(kTrackStageMovingIn, kTrackStageMovingIn, 0.5f, body, &s.tp, {-100.0, 30.0}, doc);
    EXPECT_EQ(doc, (std::vector<double>{-100.0, 30.0}));
    EXPECT_EQ(s.tp.targetDoc, (std::vector<double>{-100.0, 30.0}));
}

// The step rule of stage 2 for one frame: the doc so far at lastX, the subject at docX.
struct StepCase {
    const char* name;
    double lastX;
    double docX;
    int stepLen;
    int remainStep;
    float stepX;
};
RUVOV3_PRINT_ROW_BY_NAME(StepCase)
class TrackingStepRule : public ::testing::TestWithParam<StepCase> {};

TEST_P(TrackingStepRule, StepLengthAndCount) {
    const StepCase& c = GetParam();
    StageStream s;
    s.StartIn(kTrackStageMovingIn);
    s.tp.lastSmoDoc = {c.lastX, 0.0};
    s.tp.lastDoc = {c.lastX, 0.0};
    s.Run({c.docX, 0.0, true});
    EXPECT_EQ(s.tp.inStepLen, c.stepLen);
    EXPECT_EQ(s.tp.remainStep, c.remainStep);
    EXPECT_FLOAT_EQ(s.tp.inStepLenX, c.stepX);
    EXPECT_EQ(s.tp.inStepLenY, 0.0f);
    EXPECT_EQ(s.tp.fullInStep, c.remainStep);
}

INSTANTIATE_TEST_SUITE_P(Distances, TrackingStepRule,
                         ::testing::Values(StepCase{"Short90", 0.0, 90.0, 10, 9, 10.0f},
                                           StepCase{"Short90Half", 0.0, 90.5, 10, 10, 9.05f},
                                           StepCase{"Middle135", 0.0, 135.0, 12, 12, 11.25f},
                                           StepCase{"Middle179_9", 0.0, 179.9, 14, 13, 179.9f / 13.0f},
                                           StepCase{"Long180", 0.0, 180.0, 15, 12, 15.0f},
                                           StepCase{"BackwardsLong", 100.0, -200.0, 15, 20, 15.0f},
                                           StepCase{"OnTheTarget", 40.0, 40.0, 10, 0, 0.0f},
                                           // A distance that is not a finite number counts as none.
                                           StepCase{"NotANumberCentre", 0.0, kNaN, 10, 0, 0.0f},
                                           StepCase{"InfiniteLastDoc", -kInf, 10.0, 10, 0, 0.0f}),
                         [](const ::testing::TestParamInfo<StepCase>& row) { return std::string(row.param.name); });

// Stage 1: the window of five validity entries and its two ways out.
struct LockCase {
    const char* name;
    std::vector<bool> tracked;  // the subject per frame after the touch-in frame
    int sleepStep;
    std::vector<int> nextStages;  // per frame
};
RUVOV3_PRINT_ROW_BY_NAME(LockCase)
class TrackingLockOn : public ::testing::TestWithParam<LockCase> {};

TEST_P(TrackingLockOn, WindowDecidesTheNextStage) {
    const LockCase& c = GetParam();
    StageStream s;
    s.tp.sleepStep = c.sleepStep;
    s.tp.isTouchIn = 1;
    s.Run(kNoBox);
    s.tp.isTouchIn = 0;
    std::vector<int> next;
    for (bool t : c.tracked) next.push_back(s.Run({50.0, 50.0, t})->trackingStageNext);
    EXPECT_EQ(next, c.nextStages);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TrackingLockOn,
    ::testing::Values(LockCase{"FiveOfFive", {1, 1, 1, 1, 1}, 150, {1, 1, 1, 1, 2}},
                      LockCase{"FourOfFive", {1, 0, 1, 1, 1}, 150, {1, 1, 1, 1, 2}},
                      LockCase{"ThreeOfFiveThenAFullerWindow", {0, 1, 0, 1, 1, 1}, 150, {1, 1, 1, 1, 1, 2}},
                      LockCase{"NoSubjectSleepsIntoTheFade", {0, 0, 0, 0, 0, 0, 0}, 7, {1, 1, 1, 1, 1, 1, 4}},
                      // The sleep count is only looked at when a window is evaluated.
                      LockCase{"SleepBeforeTheWindowFills", {0, 0, 0, 0, 0}, 2, {1, 1, 1, 1, 4}}),
    [](const ::testing::TestParamInfo<LockCase>& row) { return std::string(row.param.name); });

// Entering stage 2 with a window that is full at once: too few valid entries send it back to stage 1 at once.
TEST(TrackingLockOnFallBack, FirstApproachWindowWithTooFewValidEntriesGoesBack) {
    StageStream s;
    s.StartIn(kTrackStageMovingIn);
    s.tp.step_group = {1, 0, 0, 1};  // carried over
    StbFrameInfo* f = s.Run({100.0, 0.0, true});
    EXPECT_EQ(f->trackingStageNext, kTrackStageLocking);
    EXPECT_EQ(s.tp.tmpInOkTimes, 0);
    EXPECT_EQ(s.tp.fullInStep, 10);  // the step rule ran; leaving 2 resets the stage-1 counters
    EXPECT_EQ(s.tp.trackOkTimes, 0);
    EXPECT_EQ(s.tp.sleepTimeCounter, 0);
}

// Losing the subject while following: the doc holds at the last valid position, three windows of four invalid
// entries send the machine back to locking on, where the doc stays.
TEST(TrackingLoss, LostSubjectHoldsTheDocAndLocksOnAgain) {
    StageStream s;
    TouchAndFollow(s, {100.0, 30.0, true});
    s.Run({120.0, 40.0, true});
    ASSERT_EQ(s.finalDoc, (std::vector<double>{120.0, 40.0}));
    std::vector<int> next;
    for (int i = 0; i < 6; ++i) {
        StbFrameInfo* f = s.Run(kNoBox);
        next.push_back(f->trackingStageNext);
        EXPECT_EQ(s.finalDoc, (std::vector<double>{120.0, 40.0})) << "frame " << i;
        EXPECT_EQ(f->bboxInfo.isValid, 0);
    }
    EXPECT_EQ(next, (std::vector<int>{3, 3, 3, 3, 3, 1}));
    EXPECT_EQ(s.tp.isValid, 0);
    EXPECT_EQ(s.tp.startDoc, (std::vector<double>{120.0, 40.0}));
    EXPECT_EQ(s.tp.trackOkTimes, 0);
    s.Run(kNoBox);
    EXPECT_EQ(s.Frame(0)->trackingStage, kTrackStageLocking);
    EXPECT_EQ(s.finalDoc, (std::vector<double>{120.0, 40.0}));
}

// A tracked box whose centre is not a number passes the doc-jump test, but gives no position: in the approach and
// while following the doc keeps to the last one, so nothing that is not a number reaches the doc or its memories.
struct NanBoxCase {
    const char* name;
    int stage;  // the stage the box arrives in
};
RUVOV3_PRINT_ROW_BY_NAME(NanBoxCase)
class TrackingNanBox : public ::testing::TestWithParam<NanBoxCase> {};

TEST_P(TrackingNanBox, DocKeepsToTheLastPosition) {
    const NanBoxCase& c = GetParam();
    StageStream s;
    const Box subject{100.0, 30.0, true};
    s.tp.isTouchIn = 1;
    s.Run(subject);
    s.tp.isTouchIn = 0;
    for (int i = 0; i < 40 && s.Frame(0)->trackingStageNext != c.stage; ++i) s.Run(subject);
    ASSERT_EQ(s.Frame(0)->trackingStageNext, c.stage);
    const std::vector<double> before = s.finalDoc;
    for (int i = 0; i < 3; ++i) {
        StbFrameInfo* f = s.Run({kNaN, kNaN, true});
        EXPECT_EQ(f->trackingStage, c.stage) << "frame " << i;
        EXPECT_TRUE(std::isfinite(s.finalDoc[0]) && std::isfinite(s.finalDoc[1])) << "frame " << i;
        for (const std::vector<double>* memory : {&s.tp.lastDoc, &s.tp.lastSmoDoc, &s.tp.targetDoc}) {
            EXPECT_TRUE(std::isfinite((*memory)[0]) && std::isfinite((*memory)[1])) << "frame " << i;
        }
    }
    if (c.stage == kTrackStageFollowing) {
        EXPECT_EQ(s.finalDoc, before);
    }
    s.Run(subject);
    EXPECT_TRUE(std::isfinite(s.finalDoc[0]) && std::isfinite(s.finalDoc[1]));
}

INSTANTIATE_TEST_SUITE_P(Stages, TrackingNanBox,
                         ::testing::Values(NanBoxCase{"MovingIn", kTrackStageMovingIn},
                                           NanBoxCase{"Following", kTrackStageFollowing}),
                         [](const ::testing::TestParamInfo<NanBoxCase>& row) { return std::string(row.param.name); });

// The fade: a touch exit while following takes the doc linearly from where it was to (0, 0) over outStep frames;
// the frame after is in stage 0.
TEST(TrackingFade, TouchExitFadesTheDocOverOutStepFrames) {
    StageStream s;
    const Box subject = {100.0, 30.0, true};
    TouchAndFollow(s, subject);
    s.tp.isTouchExit = 1;
    StbFrameInfo* f = s.Run(subject);
    s.tp.isTouchExit = 0;
    EXPECT_EQ(f->trackingStageNext, kTrackStageMovingOut);
    EXPECT_EQ(s.tp.startDoc, (std::vector<double>{100.0, 30.0}));
    const int outStep = s.tp.outStep;
    ASSERT_EQ(outStep, 20);
    for (int i = 1; i <= outStep; ++i) {
        f = s.Run(subject);
        ASSERT_EQ(f->trackingStage, kTrackStageMovingOut) << "frame " << i;
        const double ratio = static_cast<double>(static_cast<float>(i) / static_cast<float>(outStep));
        EXPECT_EQ(s.finalDoc, (std::vector<double>{100.0 + ratio * -100.0, 30.0 + ratio * -30.0})) << "frame " << i;
        EXPECT_EQ(f->trackingStageNext, i < outStep ? kTrackStageMovingOut : kTrackStageNone) << "frame " << i;
    }
    EXPECT_EQ(s.finalDoc, (std::vector<double>{0.0, 0.0}));
    f = s.Run(subject);
    EXPECT_EQ(f->trackingStage, kTrackStageNone);
    EXPECT_EQ(s.finalDoc, (std::vector<double>{0.0, 0.0}));
}

// With outStep 0 the fade never ends; its count stops at the top of its range instead of overflowing.
TEST(TrackingFade, WithoutOutStepTheFadeHoldsTheCentreAndItsCountSaturates) {
    StageStream s;
    s.tp.outStep = 0;
    s.tp.outOkTimes = INT_MAX - 1;
    s.tp.startDoc = {100.0, 30.0};
    s.StartIn(kTrackStageMovingOut);
    for (int i = 0; i < 3; ++i) {
        StbFrameInfo* f = s.Run(kNoBox);
        EXPECT_EQ(f->trackingStageNext, kTrackStageMovingOut);
        EXPECT_EQ(s.finalDoc, (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(f->stepRatio, 1.0f);
    }
    EXPECT_EQ(s.tp.outOkTimes, INT_MAX);
}

// A touch exit from every stage: stage 0 ignores it, every other stage goes to the fade, skipping its own work.
struct ExitCase {
    const char* name;
    int stage;
    int next;
};
RUVOV3_PRINT_ROW_BY_NAME(ExitCase)
class TrackingTouchExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(TrackingTouchExit, NextStage) {
    const ExitCase& c = GetParam();
    StageStream s;
    s.StartIn(c.stage);
    s.tp.isTouchExit = 1;
    s.tp.outOkTimes = 3;
    s.tp.sleepTimeCounter = 2;
    s.tp.fullInStep = 9;
    s.tp.step_group = {1, 1, 1, 1};
    StbFrameInfo* f = s.Run({10.0, 10.0, true});
    EXPECT_EQ(f->trackingStage, c.stage);
    EXPECT_EQ(f->trackingStageNext, c.next);
    EXPECT_EQ(s.tp.step_group.size(), 4u);  // no window was evaluated or filled
    // Leaving stage 1 resets its counters; the fade's count is not advanced.
    EXPECT_EQ(s.tp.outOkTimes, c.stage == kTrackStageLocking ? 0 : 3);
    EXPECT_EQ(s.tp.fullInStep, c.stage == kTrackStageLocking ? -1 : 9);
    EXPECT_EQ(s.tp.sleepTimeCounter, c.stage == kTrackStageMovingIn || c.stage == kTrackStageFollowing ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Stages, TrackingTouchExit,
                         ::testing::Values(ExitCase{"None", 0, 0}, ExitCase{"Locking", 1, 4},
                                           ExitCase{"MovingIn", 2, 4}, ExitCase{"Following", 3, 4},
                                           ExitCase{"MovingOut", 4, 4}, ExitCase{"Hold", 5, 4}),
                         [](const ::testing::TestParamInfo<ExitCase>& row) { return std::string(row.param.name); });

TEST(TrackingTouchExitStart, FadeStartsFromTheDocOfTheDecidingFrame) {
    StageStream s;
    s.StartIn(kTrackStageLocking);
    s.tp.startDoc = {40.0, -8.0};
    s.tp.isTouchExit = 1;
    s.Run({10.0, 10.0, true});
    EXPECT_EQ(s.finalDoc, (std::vector<double>{40.0, -8.0}));
    EXPECT_EQ(s.tp.startDoc, (std::vector<double>{40.0, -8.0}));
    s.tp.isTouchExit = 0;
    s.Run({10.0, 10.0, true});
    EXPECT_EQ(s.finalDoc, (std::vector<double>{40.0 - 0.05f * 40.0, -8.0 + 0.05f * 8.0}));
}

// A window size below 1 counts as 1: the window is evaluated every frame and never grows.
struct WindowSizeCase {
    const char* name;
    int windowSize;
};
RUVOV3_PRINT_ROW_BY_NAME(WindowSizeCase)
class TrackingWindowSize : public ::testing::TestWithParam<WindowSizeCase> {};

TEST_P(TrackingWindowSize, EvaluatedEveryFrameAndBounded) {
    StageStream s;
    s.tp.windowSize = GetParam().windowSize;
    s.tp.trackOkSize = 1;
    s.tp.sleepStep = 60;
    s.tp.isTouchIn = 1;
    s.Run(kNoBox);
    s.tp.isTouchIn = 0;
    for (int i = 1; i < 60; ++i) {
        ASSERT_EQ(s.Run(kNoBox)->trackingStageNext, kTrackStageLocking) << "frame " << i;
        ASSERT_TRUE(s.tp.step_group.empty()) << "frame " << i;
    }
    EXPECT_EQ(s.Run(kNoBox)->trackingStageNext, kTrackStageMovingOut);  // the sleep count ends it
    s.StartIn(kTrackStageLocking);
    EXPECT_EQ(s.Run({5.0, 5.0, true})->trackingStageNext, kTrackStageMovingIn);  // one valid entry is a window
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrackingWindowSize,
                         ::testing::Values(WindowSizeCase{"Zero", 0}, WindowSizeCase{"Negative", -3},
                                           WindowSizeCase{"One", 1}),
                         [](const ::testing::TestParamInfo<WindowSizeCase>& row) {
                             return std::string(row.param.name);
                         });

// Validity of a smoothed box in a stage that tests doc jumps (3 here); lastDoc (0, 0), maxRange 0.3 x 3840.
struct JumpCase {
    const char* name;
    double docX;
    double docY;
    double spreadX;  // the five frames before: centres this far apart in turn
    double spreadY;
    bool priorZeroWidth;  // one of them had a tracked detection of zero width
    bool valid;
};
RUVOV3_PRINT_ROW_BY_NAME(JumpCase)
class TrackingDocJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(TrackingDocJump, Validity) {
    const JumpCase& c = GetParam();
    StageStream s;
    for (int i = 0; i < 5; ++i) {
        const double away = (i % 2) != 0 ? 1.0 : 0.0;
        StbFrameInfo* f = s.Put({c.docX + away * c.spreadX, c.docY + away * c.spreadY, true});
        if (c.priorZeroWidth && i == 4) f->bboxInfo.hero.width = 0;  // the frame just before
    }
    StbFrameInfo* f = s.Put({c.docX, c.docY, true});
    EXPECT_EQ(JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, kTrackStageFollowing, &s.tp), c.valid);
    EXPECT_EQ(s.tp.maxRange, 0.3f * 3840.0f);
}

INSTANTIATE_TEST_SUITE_P(Jumps, TrackingDocJump,
                         ::testing::Values(JumpCase{"WithinRange", 1150.0, 0.0, 500.0, 0.0, false, true},
                                           JumpCase{"BeyondRangeSteady", 1200.0, 0.0, 20.0, 20.0, false, true},
                                           JumpCase{"BeyondRangeOnYSteady", 0.0, -1200.0, 20.0, 0.0, false, true},
                                           JumpCase{"BeyondRangeUnsteadyOnX", 1200.0, 0.0, 90.0, 0.0, false, false},
                                           JumpCase{"BeyondRangeUnsteadyOnY", 1200.0, 0.0, 0.0, 90.0, false, false},
                                           // Centres near the image corner, steady even against the unfilled ones.
                                           JumpCase{"BeyondRangeZeroWidthBefore", -1990.0, -1490.0, 0.0, 0.0, true,
                                                    false},
                                           JumpCase{"NotANumberIsNoJump", kNaN, 0.0, 0.0, 0.0, false, true}),
                         [](const ::testing::TestParamInfo<JumpCase>& row) { return std::string(row.param.name); });

TEST(TrackingValidity, UntrackedIsInvalidAndStagesZeroAndOneSkipTheJumpTest) {
    StageStream s;
    StbFrameInfo* f = s.Put({3000.0, 0.0, true});
    for (int stage : {0, 1}) EXPECT_TRUE(JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, stage, &s.tp));
    for (int stage : {2, 3, 4, -1}) EXPECT_FALSE(JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, stage, &s.tp));
    f->bboxSmoInfo.hero.isTracked = 2;  // only 1 counts as tracked
    EXPECT_FALSE(JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, 0, &s.tp));
    // A narrow output, or a ratio that is not a number, keeps the jump limit at 70 pixels.
    f->bboxSmoInfo.dstWidth = 100;
    JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, 0, &s.tp);
    EXPECT_EQ(s.tp.maxRange, 70.0f);
    s.tp.maxRangeRatio = std::numeric_limits<float>::quiet_NaN();
    f->bboxSmoInfo.dstWidth = 3840;
    JudgeIsValidBboxInfo(s.stb(), f->bboxSmoInfo, 0, &s.tp);
    EXPECT_EQ(s.tp.maxRange, 70.0f);
}

// Step ratio by stage.
struct RatioCase {
    const char* name;
    int stage;
    int fullInStep;
    int remainStep;
    float largeBefore;
    int outOkTimes;
    float before;
    float ratio;
    float largeAfter;
};
RUVOV3_PRINT_ROW_BY_NAME(RatioCase)
class TrackingStepRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(TrackingStepRatio, RatioAndLargest) {
    const RatioCase& c = GetParam();
    TrackingParam tp;
    tp.fullInStep = c.fullInStep;
    tp.remainStep = c.remainStep;
    tp.largeStepRatio = c.largeBefore;
    tp.outOkTimes = c.outOkTimes;
    float ratio = c.before;
    TrackingPrepareDocParas(c.stage, &tp, ratio);
    EXPECT_FLOAT_EQ(ratio, c.ratio);
    EXPECT_FLOAT_EQ(tp.largeStepRatio, c.largeAfter);
}

INSTANTIATE_TEST_SUITE_P(Stages, TrackingStepRatio,
                         ::testing::Values(RatioCase{"Following", 3, 8, 2, 0.5f, 0, 0.25f, 1.0f, 0.0f},
                                           RatioCase{"ApproachProgress", 2, 8, 2, 0.5f, 0, 1.0f, 0.75f, 0.75f},
                                           RatioCase{"ApproachNeverFallsBack", 2, 8, 6, 0.5f, 0, 1.0f, 0.5f, 0.5f},
                                           RatioCase{"ApproachBeforeItsFirstStep", 2, -1, 5, 0.0f, 0, 1.0f, 0.0f, 0.0f},
                                           RatioCase{"FadeFirstFrame", 4, 0, 0, 0.5f, 1, 1.0f, 0.05f, 0.5f},
                                           RatioCase{"FadeLastFrame", 4, 0, 0, 0.0f, 20, 1.0f, 1.0f, 0.0f},
                                           RatioCase{"OtherStageKeepsItsValueClipped", 7, 0, 0, 0.5f, 0, 1.5f, 1.0f,
                                                     0.5f}),
                         [](const ::testing::TestParamInfo<RatioCase>& row) { return std::string(row.param.name); });

// Direction of two differences in single precision.
struct DirectionCase {
    const char* name;
    double a1, a2, b1, b2;
    int directBefore;
    float diffA, diffB;
    int directA, directB;
};
RUVOV3_PRINT_ROW_BY_NAME(DirectionCase)
class TrackingPathDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(TrackingPathDirection, DiffsAndSigns) {
    const DirectionCase& c = GetParam();
    float diffA = 0.0f;
    float diffB = 0.0f;
    int directA = c.directBefore;
    int directB = c.directBefore;
    GetPathDirection(c.a1, c.a2, c.b1, c.b2, diffA, diffB, directA, directB);
    if (std::isnan(c.diffA)) {
        EXPECT_TRUE(std::isnan(diffA));
    } else {
        EXPECT_EQ(diffA, c.diffA);
    }
    EXPECT_EQ(diffB, c.diffB);
    EXPECT_EQ(directA, c.directA);
    EXPECT_EQ(directB, c.directB);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TrackingPathDirection,
    ::testing::Values(DirectionCase{"BothWays", 5.0, 2.0, 1.0, 4.0, 0, 3.0f, -3.0f, 1, -1},
                      DirectionCase{"ZeroCountsAsForward", 2.0, 2.0, 0.0, 0.0, -1, 0.0f, 0.0f, 1, 1},
                      // The difference is rounded to single precision before its sign is taken.
                      DirectionCase{"TinyNegativeRoundsToMinusZero", 0.0, 1e-50, 0.0, 1e-50, 7, -0.0f, -0.0f, 1, 1},
                      DirectionCase{"NotANumberKeepsTheSign", kNaN, 1.0, 3.0, 1.0, 7, std::nanf(""), 2.0f, 7, 1}),
    [](const ::testing::TestParamInfo<DirectionCase>& row) { return std::string(row.param.name); });

struct SameCase {
    const char* name;
    int a, b;
    float magnitude;
    bool same;
};
RUVOV3_PRINT_ROW_BY_NAME(SameCase)
class TrackingSameDirection : public ::testing::TestWithParam<SameCase> {};

TEST_P(TrackingSameDirection, Answer) {
    const SameCase& c = GetParam();
    EXPECT_EQ(IsSameDirection(c.a, c.b, c.magnitude, 1.0f), c.same);
}

INSTANTIATE_TEST_SUITE_P(Directions, TrackingSameDirection,
                         ::testing::Values(SameCase{"Same", -1, -1, 5.0f, true},
                                           SameCase{"Opposite", 1, -1, 5.0f, false},
                                           SameCase{"OppositeButSmall", 1, -1, 0.5f, true},
                                           SameCase{"NoDirectionYet", 0, 1, 5.0f, false},
                                           SameCase{"OppositeAtTheThreshold", -1, 1, 1.0f, false},
                                           SameCase{"LargeDirectionsDoNotWrap", 65536, 65536, 5.0f, true}),
                         [](const ::testing::TestParamInfo<SameCase>& row) { return std::string(row.param.name); });

TEST(TrackingSmallRoutines, RawDocOfATrackedBoxOnly) {
    TrackingBodyInfoStuct body{};
    body.srcWidth = 4001;  // half 2000.5
    body.srcHeight = 3000;
    body.bboxCenterX = 2100.25;
    body.bboxCenterY = 1400.0;
    std::vector<double> raw(2, 9.0);
    std::vector<double> copy;  // given its two entries
    TrackingGetRawDoc(body, raw, copy);
    EXPECT_EQ(raw, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(copy, (std::vector<double>{0.0, 0.0}));
    body.hero.isTracked = 1;
    TrackingGetRawDoc(body, raw, copy);
    EXPECT_EQ(raw, (std::vector<double>{99.75, -100.0}));
    EXPECT_EQ(copy, raw);
}

TEST(TrackingSmallRoutines, PopulationDeviation) {
    float result = 5.0f;
    CalcRMSE({}, result);
    EXPECT_EQ(result, 0.0f);
    CalcRMSE({1.0f, 3.0f}, result);
    EXPECT_EQ(result, 1.0f);
    CalcRMSE({2.0f, 4.0f, 4.0f, 4.0f, 5.0f, 5.0f, 7.0f, 9.0f}, result);
    EXPECT_EQ(result, 2.0f);
}

struct StrengthCase {
    const char* name;
    int mode;
    double x;
    double strength;
};
RUVOV3_PRINT_ROW_BY_NAME(StrengthCase)
class TrackingStrength : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(TrackingStrength, ByMode) {
    const StrengthCase& c = GetParam();
    QptParam qpt(6, 1, 1, 1, 2, false);
    qpt.strengthMode = c.mode;
    double strength = -1.0;
    DetermineStrength(&qpt, c.x, strength);
    const double w = static_cast<double>(0.6f);
    if (c.mode >= 2 && c.mode <= 6) {
        EXPECT_DOUBLE_EQ(strength, w + (1.0 - w) * c.strength);
    } else {
        EXPECT_EQ(strength, c.strength);
    }
}

// strength holds g(x) for modes 2 to 6, the answer itself otherwise.
INSTANTIATE_TEST_SUITE_P(Modes, TrackingStrength,
                         ::testing::Values(StrengthCase{"ConstructionMode", 1, 0.3, 1.0},
                                           StrengthCase{"Linear", 2, 0.3, 0.3}, StrengthCase{"Half", 3, 0.3, 0.15},
                                           StrengthCase{"DoubledCapped", 4, 0.75, 1.0},
                                           StrengthCase{"DoubledNotANumber", 4, kNaN, 1.0},
                                           StrengthCase{"Square", 5, 0.5, 0.25}, StrengthCase{"Cube", 6, 0.5, 0.125},
                                           StrengthCase{"Unknown", 9, 0.5, 1.0}),
                         [](const ::testing::TestParamInfo<StrengthCase>& row) { return std::string(row.param.name); });

TEST(TrackingSmallRoutines, DoubledModeWithTheConstructionBaseGivesOne) {
    QptParam qpt(6, 1, 1, 1, 2, false);
    qpt.strengthMode = 4;
    double strength = 0.0;
    DetermineStrength(&qpt, 0.75, strength);
    EXPECT_EQ(strength, 1.0);
}

// The per-frame entry: the doc enters the trackingDoc window, the readiness line depends on the enable test and
// the frame count.
class TrackingDocEntry : public ::testing::Test {
  protected:
    // Tracking live on the newest frame: telephoto at a tracking zoom, the host's record in push-pull mode.
    void MakeLive() {
        input.pushPullMode = 1;
        host.inputParam = &input;
        s.tp.smartTrackingProcessPara = &host;
        s.stb()->zoomRatioCur = 20.0f;
        s.stb()->sensorId = 8;
    }
    ObjectDetectionInputParam input{};
    ObjectDetectionProcessPara host{};
    StageStream s;
    QptParam qpt{6, 1, 1, 1, 2, false};
    ruvov3test::LogCapture logs;
};

TEST_F(TrackingDocEntry, DocOfTheFrameEntersTheWindowNewestLast) {
    s.StartIn(kTrackStageFollowing);
    s.tp.isValid = 1;
    s.Put({60.0, -40.0, true});
    GetTrackingDocAfter3dSmoothFrame(s.stb(), &qpt);
    ASSERT_FALSE(qpt.trackingDoc.empty());
    for (const std::vector<double>& entry : qpt.trackingDoc) {
        EXPECT_EQ(entry, (std::vector<double>{60.0, -40.0}));  // the first update fills the window
    }
    qpt.is1stQptSeg = 0;
    s.Put({70.0, -30.0, true});
    GetTrackingDocAfter3dSmoothFrame(s.stb(), &qpt);
    EXPECT_EQ(qpt.trackingDoc.back(), (std::vector<double>{70.0, -30.0}));
    EXPECT_EQ(qpt.trackingDoc.front(), (std::vector<double>{60.0, -40.0}));
    EXPECT_EQ(s.Frame(0)->trackingStage, kTrackStageFollowing);
}

TEST_F(TrackingDocEntry, NothingForAStreamWithoutATrackingState) {
    s.stb()->trackingParam = nullptr;
    s.Put({60.0, -40.0, true});
    GetTrackingDocAfter3dSmoothFrame(s.stb(), &qpt);
    EXPECT_EQ(qpt.trackingDoc.back(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(s.Frame(0)->trackingStageNext, 0);
    EXPECT_TRUE(logs.Lines().empty());
}

TEST_F(TrackingDocEntry, DumpRowCarriesTheDocPairsAndTheOutputFramesTwoDPads) {
    const std::string folder = ruvov3test::MakeTestFolder("ruvov3doc");
    ASSERT_FALSE(folder.empty());
    EisDump::SetDirectory((folder + "/").c_str());
    std::strcpy(s.stb()->eisDebugSaveName, "1_2_3");
    g_dump[DUMP_EIS] = 1;
    qpt.qptPads[static_cast<size_t>(qpt.nB)] = {1.5f, 2.5f, 3.5f, 4.5f};
    qpt.qptPads[static_cast<size_t>(qpt.nB) - 1] = {9.0f, 9.0f, 9.0f, 9.0f};
    s.StartIn(kTrackStageMovingIn);  // the first of six steps toward (60, -40)
    s.Put({60.0, -40.0, true});
    GetTrackingDocAfter3dSmoothFrame(s.stb(), &qpt);
    ResetDebugSwitches();
    EisDump::SetDirectory(nullptr);
    std::string row = ruvov3test::ReadWholeFile(folder + "/1_2_3_d0_doc_latest.csv");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ASSERT_FALSE(row.empty());
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t comma = row.find(',', at);
        fields.push_back(row.substr(at, comma == std::string::npos ? row.size() - at - 1 : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    ASSERT_EQ(fields.size(), 54u) << row;
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 15, fields.begin() + 19),
              (std::vector<std::string>{"60.000000", "-40.000000", "10.000000", "-6.666667"}));
    EXPECT_EQ(fields[23], "2");         // the frame's stage
    EXPECT_EQ(fields[28], "0.000000");  // its step ratio
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 50, fields.end()),
              (std::vector<std::string>{"1.500000", "2.500000", "3.500000", "4.500000"}));
}

struct ReadinessCase {
    const char* name;
    bool enabled;
    int k;  // after the frame's count; img_num 0, history of 7 frames
    bool line;
};
RUVOV3_PRINT_ROW_BY_NAME(ReadinessCase)
class TrackingReadiness : public TrackingDocEntry, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(TrackingReadiness, LineAndTheMachineRunsAnyway) {
    const ReadinessCase& c = GetParam();
    if (c.enabled) MakeLive();
    s.stb()->k = c.k - 1;
    s.tp.isTouchIn = 1;
    s.Put({60.0, -40.0, true});
    GetTrackingDocAfter3dSmoothFrame(s.stb(), &qpt);
    const std::string line = "stb->k:" + std::to_string(c.k) + ", tracking doc not updated.";
    EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_ERROR, line), c.line ? 1u : 0u);
    EXPECT_EQ(s.Frame(0)->trackingStageNext, kTrackStageLocking);
}

INSTANTIATE_TEST_SUITE_P(Frames, TrackingReadiness,
                         ::testing::Values(ReadinessCase{"NotEnabled", false, 20, true},
                                           ReadinessCase{"EnabledWithinTheHistory", true, 7, true},
                                           ReadinessCase{"EnabledAfterTheHistory", true, 8, false}),
                         [](const ::testing::TestParamInfo<ReadinessCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
