// Motion detection: shake counts, panning flags, the stage machine, the reversal count and the motion modes of
// constructed frame sequences.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/motion/MotionDecide.h"
#include "core/motion/MotionDetection.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/TestStream.h"

namespace {

// Feeds the motion detector constructed numbers at each of its levels and compares the outcome
// with values worked out by hand. The lower tests call single decision functions: flags and step
// size, the stage machine that consumes such steps, shake counts, and the reversal count of one
// axis. The MotionModes tests push whole frames through a ring-buffered stream, because a mode
// depends on the frames before it, and the last test runs the complete process once. Tests that
// read log lines switch the global g_switch[SWITCH_GENERAL] on around the call and off again
// afterwards.
struct StageStep {
    bool approach;
    bool panning;
    float inStep;
    int stage;  // expected after the step
    float stepRatio;
};
struct StageCase {
    const char* name;
    std::vector<StageStep> steps;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the bytes of the struct.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }
class PanningStages : public ::testing::TestWithParam<StageCase> {};

// hand 0: in and exit maxima 3; counters and ratios by hand.
TEST_P(PanningStages, Sequence) {
    // Stage, ratio and both counters live outside the loop because the machine carries its state
    // through them from step to step; resetting one inside would restart the pan.
    int stage = 0;
    float stepRatio = 1;
    float inCounter = 0;
    float exitCounter = 0;
    int n = 0;
    for (const StageStep& s : GetParam().steps) {
        // A fresh copy for each step, so whatever the call does to its argument cannot reach the
        // constant test data or the next step.
        float inStep = s.inStep;
        DecidePanningStage(stage, s.approach, s.panning, 0, stepRatio, inStep, inCounter, exitCounter);
        EXPECT_EQ(stage, s.stage) << "step " << n;
        EXPECT_NEAR(stepRatio, s.stepRatio, 1e-6f) << "step " << n;
        ++n;
    }
}

// The ratio is the running counter over its maximum of 3. In the first case steps of 1 give 1/3
// and 2/3, and the third reaches 3, which enters stage 2 with ratio 1; the exit counts the same
// way and ends in stage 0. Approach without panning is held at 0.5, so it stays in stage 1. In the
// last case 1 + 2 = 3 completes the entry on the second step, and panning during the exit returns
// straight to stage 2.
INSTANTIATE_TEST_SUITE_P(
    Machine, PanningStages,
    ::testing::Values(StageCase{"PanInHoldAndExit",
                                {{false, true, 1, 1, 1.0f / 3},
                                 {false, true, 1, 1, 2.0f / 3},
                                 {false, true, 1, 2, 1},
                                 {false, true, 1, 2, 1},
                                 {false, false, 1, 3, 1.0f / 3},
                                 {false, false, 1, 3, 2.0f / 3},
                                 {false, false, 1, 0, 1}}},
                      StageCase{"ApproachAloneNeverCompletes",
                                {{true, false, 1, 1, 1.0f / 3}, {true, false, 1, 1, 0.5f}, {true, false, 1, 1, 0.5f}}},
                      StageCase{"FallsBackWithoutFlags", {{false, true, 0.5f, 1, 0.5f / 3}, {false, false, 1, 0, 1}}},
                      StageCase{"PanningAgainDuringExit",
                                {{false, true, 1, 1, 1.0f / 3},
                                 {false, true, 2, 2, 1},
                                 {false, false, 0.5f, 3, 0.5f / 3},
                                 {false, true, 1, 2, 1}}}),
    [](const ::testing::TestParamInfo<StageCase>& p) { return p.param.name; });

// The same sum of -1.2 raises the approach flag with the super macro argument at 1 and not with it
// at 0. The direction follows the sign of the sum, while the step uses its magnitude.
TEST(PanningFlags, ApproachThresholdDependsOnSuperMacro) {
    bool approach = false;
    bool panning = false;
    float inStep = 1;
    float ratio2 = 0;
    int direction = 0;
    DecidePanningFlagAndRatio(0.3f, 0.0f, -1.2f, 1.0f, 1, approach, panning, inStep, ratio2, direction);
    EXPECT_TRUE(approach);
    EXPECT_FALSE(panning);
    EXPECT_NEAR(inStep, 0.8f, 1e-6f);  // 1.2 / 1.5
    EXPECT_EQ(direction, -1);
    EXPECT_NEAR(ratio2, 0.3f / (1.3f * 1.25f), 1e-6f);
    // Approach and step are put back so that the second call's results cannot be leftovers of the
    // first; panning was just checked to be false. Here the step becomes 0.3 / 1.875 = 0.16.
    approach = false;
    inStep = 1;
    DecidePanningFlagAndRatio(0.3f, 0.0f, -1.2f, 1.0f, 0, approach, panning, inStep, ratio2, direction);
    EXPECT_FALSE(approach);
    EXPECT_NEAR(inStep, 0.16f, 1e-6f);  // no flag: gTStdCur / (1.5 x 1.25)
}

TEST(PanningFlags, PanningThresholdFallsAtHighZoom) {
    bool approach = false;
    bool panning = false;
    float inStep = 1;
    float ratio2 = 0;
    int direction = 0;
    DecidePanningFlagAndRatio(2.5f, 0.0028f, 0.5f, 41.0f, 0, approach, panning, inStep, ratio2, direction);
    EXPECT_TRUE(panning);
    // Exact comparison works here because 1 and 0.25 have exact float representations and are
    // expected as fixed values, not as results of a division.
    EXPECT_EQ(inStep, 1.0f);
    EXPECT_EQ(ratio2, 0.25f);  // gTStdCur above 2
    panning = false;
    // The second input stays at 0.0028 while the zoom drops from 41 to 40 and the first input from
    // 2.5 to 0.003; panning is no longer flagged.
    DecidePanningFlagAndRatio(0.003f, 0.0028f, 0.5f, 40.0f, 0, approach, panning, inStep, ratio2, direction);
    EXPECT_FALSE(panning);
}

// Both values of the still frame are positive, so its count of 1 comes from how small they are and
// not from a sign change; 0.5 and 0.6 keep their sign as well and count 0. The three alternating
// values have two changes between neighbours, and a length of 1 leaves no neighbour to compare.
TEST(ShakeCount, SignChangesAndTheStillFrame) {
    const double still[] = {0.005, 0.02};
    const double shaking[] = {1, -1, 1};
    const double steady[] = {0.5, 0.6};
    EXPECT_EQ(CountShakes(still, 2), 1);
    EXPECT_EQ(CountShakes(shaking, 3), 2);
    EXPECT_EQ(CountShakes(steady, 2), 0);
    EXPECT_EQ(CountShakes(shaking, 1), 0);
}

struct PannCase {
    const char* name;
    // Age of the stream in frames; it decides whether there is enough history to judge a single
    // reversal.
    int k;
    std::vector<int> shakePositions;  // newest first
    bool isPann;
};
void PrintTo(const PannCase& c, std::ostream* os) { *os << c.name; }
class ReversalCount : public ::testing::TestWithParam<PannCase> {};

TEST_P(ReversalCount, AxisPans) {
    int32_t shakes[kPannRejudgeFrames] = {};
    // Positions index the array directly, so a case must keep them below kPannRejudgeFrames.
    for (int p : GetParam().shakePositions) shakes[p] = 1;
    bool trans = false;
    bool isPann = false;
    int count = 0;
    int pos = 0;
    JudgeAxisPann(shakes, GetParam().k, &trans, &isPann, &count, &pos);
    EXPECT_EQ(isPann, GetParam().isPann);
    // The transition flag looks at the newest frame alone, whatever the older reversals make of
    // the pan.
    EXPECT_EQ(trans, shakes[0] > 0);
}

// Two reversals among positions 0 to 24 end the pan. With one there, the older frames decide: a
// second one 26 - 3 = 23 frames further back leaves the pan standing, one 26 - 12 = 14 frames
// further back ends it, and none at all leaves it too. At k 20 a single reversal already ends the
// pan, while at k 25 it does not.
INSTANTIATE_TEST_SUITE_P(Cases, ReversalCount,
                         ::testing::Values(PannCase{"NoReversal", 30, {}, true},
                                           PannCase{"TwoReversals", 30, {1, 5}, false},
                                           PannCase{"SecondReversalFarAway", 30, {3, 26}, true},
                                           PannCase{"SecondReversalClose", 40, {12, 26}, false},
                                           PannCase{"NoSecondReversal", 40, {5}, true},
                                           PannCase{"YoungStreamOneReversal", 20, {3}, false},
                                           PannCase{"OneReversalAt25Frames", 25, {0}, true}),
                         [](const ::testing::TestParamInfo<PannCase>& p) { return p.param.name; });

// The reversal count's lines: the crossing of a second reversal in the last 25 frames, and the re-count of a
// single reversal over the frames before them, each naming its axis.
struct ReversalLineCase {
    const char* name;
    int k;
    std::vector<int> shakePositions;  // newest first
    char axis;
    const char* line;  // null: neither line
};
void PrintTo(const ReversalLineCase& c, std::ostream* os) { *os << c.name; }
class ReversalLines : public ::testing::TestWithParam<ReversalLineCase> {};

TEST_P(ReversalLines, NameTheAxisAndTheCounts) {
    const ReversalLineCase& c = GetParam();
    int32_t shakes[kPannRejudgeFrames] = {};
    for (int p : c.shakePositions) shakes[p] = 1;
    bool trans = false;
    bool isPann = false;
    int count = 0;
    int pos = 0;
    // The switch has to be on before the call, or the lines looked for below are not written. It
    // goes off again ahead of the checks, so a failure cannot leave it on for later tests.
    g_switch[SWITCH_GENERAL] = 1;
    ruvov3test::LogCapture log;
    JudgeAxisPann(shakes, c.k, &trans, &isPann, &count, &pos, c.axis);
    g_switch[SWITCH_GENERAL] = 0;
    const bool crossOrRecount = log.Contains("cross cnt") || log.Contains("reCnt");
    if (c.line == nullptr) {
        EXPECT_FALSE(crossOrRecount);
    } else {
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        // The two kinds of line exclude each other: either the second reversal falls in the recent
        // frames, or the older ones are counted again.
        EXPECT_EQ(log.Count("cross cnt") + log.Count("reCnt"), 1u);
    }
}

// In the first case the scan reaches its second reversal at index 5, so the crossing line reports
// i:5 and count 2. In the second it finds only position 3 among the recent frames, and the
// re-count then reports one more at 26. A re-count that finds nothing reports position 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReversalLines,
    ::testing::Values(ReversalLineCase{"SecondReversalCrossesInY", 30, {1, 5}, 'Y', "i:5, cross cntY:2"},
                      ReversalLineCase{
                          "RecountFindsTheEarlierReversal", 30, {3, 26}, 'X', "reCntX:1,shakePos2X:26,shakePosX:3"},
                      ReversalLineCase{"RecountFindsNone", 40, {5}, 'Y', "reCntY:0,shakePos2Y:0,shakePosY:5"},
                      ReversalLineCase{"YoungStreamHasNoRecount", 20, {3}, 'X', nullptr},
                      ReversalLineCase{"NoReversalNoLine", 30, {}, 'X', nullptr}),
    [](const ::testing::TestParamInfo<ReversalLineCase>& p) { return p.param.name; });

// The stream's summary line carries each axis's re-count: x re-counts one reversal 26 frames back, y has two
// reversals in its last 25 frames and no re-count.
TEST(ReversalLines, SummaryCarriesTheReCounts) {
    ruvov3test::TestStream s;
    // Old enough for the re-count; the young stream of 20 frames above gets none.
    s->k = 30;
    s.Frame(3)->motionParamX.shakeNum = 1;
    s.Frame(26)->motionParamX.shakeNum = 1;
    s.Frame(1)->motionParamY.shakeNum = 1;
    s.Frame(5)->motionParamY.shakeNum = 1;
    bool transX = false, transY = false, isPannX = false, isPannY = false;
    g_switch[SWITCH_GENERAL] = 1;
    ruvov3test::LogCapture log;
    JudgeGyroPannMode(s.get(), transX, transY, isPannX, isPannY);
    g_switch[SWITCH_GENERAL] = 0;
    // The totals are 1 and 2 because only the last 25 frames enter them. Frame 0 has no shake on
    // either axis, which leaves both transition flags at 0, and x stays a pan because its
    // reversals lie 23 frames apart.
    EXPECT_TRUE(log.Contains("stb->k:30,total cnt:(1,2),transFlag:(0,0),reJudge:(1,0),reCnt:(1,0),isPannFlag:(1,0)"));
}

// Frames of a constructed sequence: each call is one new frame with the given per-axis values.
class MotionModes : public ::testing::Test {
  protected:
    int32_t NextFrame(int shakeX, int shakeY, float stdX, float stdY, int stage, bool tripod) {
        _stb_header_t* stb = s_.get();
        // The index must advance before Frame(0) is taken, since Frame counts back from the newest
        // slot. The modulo wraps it, so a long sequence reuses old slots and overwrites just the
        // fields set below.
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        StbFrameInfo* f = s_.Frame(0);
        f->motionParamX.shakeNum = shakeX;
        f->motionParamY.shakeNum = shakeY;
        f->motionParamX.gTStdCur = stdX;
        f->motionParamY.gTStdCur = stdY;
        f->motionParamX.pannStage = stage;
        f->motionParamY.pannStage = stage;
        f->deviceOnTripod = tripod ? 1 : 0;
        GetMotionMode(stb);
        // Raised after the mode is computed, so the first frame of a sequence is judged with k at
        // 0.
        stb->k += 1;
        return f->outMotionMode;
    }
    ruvov3test::TestStream s_;
};

TEST_F(MotionModes, SteadyPanOnXTakesEffectOnTheFourthFrame) {
    std::vector<int32_t> modes;
    for (int i = 0; i < 30; ++i) modes.push_back(NextFrame(0, 1, 10.0f, 1.0f, 2, false));
    EXPECT_EQ(modes[0], 0);
    EXPECT_EQ(modes[2], 0);
    for (int i = 3; i < 30; ++i) EXPECT_EQ(modes[i], kMotionPanX) << i;
    // Direction 2 although 10 / 1 is above 1.5: the dominant axis must also exceed 10, and 10 does
    // not.
    EXPECT_EQ(s_.Frame(0)->outMotionDirect, 2);
}

TEST_F(MotionModes, ShakeOnBothAxesWithLargeMotionConfirmsAfterFiveFrames) {
    std::vector<int32_t> modes;
    for (int i = 0; i < 12; ++i) modes.push_back(NextFrame(1, 1, 12.0f, 12.0f, 2, false));
    // Frame 1 starts counting mode 6 (frame 0 with no history shows a pan on both axes); frames 2 .. 6 confirm.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(modes[i], kMotionNone) << i;
    for (int i = 6; i < 12; ++i) EXPECT_EQ(modes[i], kMotionLarge) << i;
}

TEST_F(MotionModes, MediumAndSmallMovementAndTheDominantAxis) {
    int32_t mode = 0;
    for (int i = 0; i < 10; ++i) mode = NextFrame(1, 1, 16.0f, 2.0f, 3, false);
    EXPECT_EQ(mode, kMotionMedium);              // (16 + 2) / 2 = 9
    EXPECT_EQ(s_.Frame(0)->outMotionDirect, 1);  // 16 / 2 > 1.5 and 16 > 10
    // Continues on the same stream, so ten frames are fed to outlast the medium mode still in
    // effect from the first loop.
    for (int i = 0; i < 10; ++i) mode = NextFrame(1, 1, 3.0f, 3.0f, 1, false);
    EXPECT_EQ(mode, kMotionNone);  // stage 1 is not movement
}

TEST_F(MotionModes, TripodIsModeNoneOnEveryFrame) {
    // Without the tripod flag these inputs describe a pan on both axes, as in the PanDominance
    // cases; the flag alone brings the mode to none, from the first frame on.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(NextFrame(0, 0, 12.0f, 12.0f, 2, true), kMotionNone) << i;
}

// A pan on x is held while x reverses: the first reversal still counts as a pan (nothing before it in the
// 25 frames behind), the next three add to the reversal count without changing the mode, the fourth finds the
// count above 2 and shows mode 0, which takes effect on its fourth consecutive frame.
TEST_F(MotionModes, PanIsHeldThroughThreeReversalsThenLeft) {
    // Asserted rather than expected, because the reversal trace below means nothing unless the pan
    // is in effect.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(i < 3 ? 0 : kMotionPanX, NextFrame(0, 1, 10.0f, 1.0f, 2, false)) << i;
    std::vector<int32_t> modes;
    for (int r = 0; r < 10; ++r) modes.push_back(NextFrame(1, 1, 10.0f, 1.0f, 0, false));
    // Reversal 0 still passes as a pan, 1 to 3 raise the count to 3, and 4 is the first to show
    // mode 0; 4, 5, 6 and 7 are its four consecutive frames, so index 7 is the first 0.
    const std::vector<int32_t> expected = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(modes, expected);
    EXPECT_EQ(s_.Frame(0)->outMotionDirect, 2);
}

struct DominanceCase {
    const char* name;
    float stdX;
    float stdY;
    int32_t mode;
};
void PrintTo(const DominanceCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface rather than TestWithParam, because MotionModes already derives from Test and
// a second Test base would make the class ambiguous.
class PanDominance : public MotionModes, public ::testing::WithParamInterface<DominanceCase> {};

// Both axes keep their sign: the axis whose mean deviation is more than five times the other's names the pan.
TEST_P(PanDominance, BothAxesPanning) {
    int32_t mode = -1;
    // Eight frames take the sequence past the four a new mode needs to come into effect.
    for (int i = 0; i < 8; ++i) mode = NextFrame(0, 0, GetParam().stdX, GetParam().stdY, 2, false);
    EXPECT_EQ(mode, GetParam().mode);
    EXPECT_EQ(s_.Frame(0)->outMotionDirect, 2);
}

// The bound is strict: 5.0 to 1.0 and 1.25 to 0.25 are exactly five and count as both axes. These
// values are exact in binary, so rounding cannot tip them over.
INSTANTIATE_TEST_SUITE_P(Cases, PanDominance,
                         ::testing::Values(DominanceCase{"XAboveFiveTimesY", 5.5f, 1.0f, kMotionPanX},
                                           DominanceCase{"XFiveTimesYIsBoth", 5.0f, 1.0f, kMotionPanBoth},
                                           DominanceCase{"YAboveFiveTimesX", 0.2f, 1.2f, kMotionPanY},
                                           DominanceCase{"YFiveTimesXIsBoth", 0.25f, 1.25f, kMotionPanBoth},
                                           DominanceCase{"Comparable", 3.0f, 2.0f, kMotionPanBoth}),
                         [](const ::testing::TestParamInfo<DominanceCase>& p) { return p.param.name; });

TEST(MotionDetectionProcess, ApproachOnAConstantRate) {
    ruvov3test::TestStream s;
    s->newestIndex = 0;
    MotionDetectParam& m = *s->motionDetectParam;
    // History and new rates hold the same value per axis, so the sums do not depend on how many
    // rates come from which buffer.
    for (auto& v : m.velHist) v = {0.2, -0.05, 0.0};
    m.frameGyroVecX = {0.2, 0.2, 0.2};
    m.frameGyroVecY = {-0.05, -0.05, -0.05};
    EXPECT_EQ(RunMotionDetectionProcess(s.get()), 0);
    const MotionParam& x = s.Frame(0)->motionParamX;
    EXPECT_NEAR(x.gVSum, 2.4f, 1e-5f);  // 12 rates of 0.2
    EXPECT_EQ(x.shakeNum, 0);
    EXPECT_EQ(x.direction, 1);
    EXPECT_EQ(x.pannStage, 1);
    // One step of 1 against the maximum of 3, the same first step as in the stage machine cases.
    EXPECT_NEAR(x.stepRatio, 1.0f / 3, 1e-6f);
    EXPECT_EQ(x.unitRatio, 1.0f);
    EXPECT_EQ(s.Frame(0)->pannStageX, 1);
    EXPECT_EQ(s.Frame(0)->motionParamY.direction, -1);
    EXPECT_EQ(s.Frame(0)->motionParamY.pannStage, 0);  // 12 x 0.05 = 0.6: no approach
    // Three rates went in per axis and one is left after the run, so the process consumes its
    // input buffers and a second call would need new rates.
    EXPECT_EQ(m.frameGyroVecX.size(), 1u);
    EXPECT_EQ(m.frameGyroVecY.size(), 1u);
}

}  // namespace
