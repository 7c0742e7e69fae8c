// Scene stage machine on constructed frame sequences, matching-quality judgement, and the stage's pads and weights.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/PathTestStream.h"
#include "core/eis/camera_path/source/MoonQptParam.h"
#include "core/eis/camera_path/source/SceneStrategy.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"

namespace {

using pathtest::kNb;
using pathtest::PathStream;

struct SceneFrame {
    int motionMode = 0;
    int pannX = 0;
    int pannY = 0;
    int eis2d = 1;
    int tripod = 0;
    int touch = 0;
    int matchValid = 1;
    float zoom = 1.0f;
};

// Runs frames 0 .. count - 1 through the stage step; answers each frame's stage.
std::vector<int> RunStages(PathStream& s, int count, const std::function<SceneFrame(int)>& frameAt) {
    std::vector<int> stages;
    for (int k = 0; k < count; ++k) {
        if (k > 0) s.NextFrame();
        const SceneFrame f = frameAt(k);
        StbFrameInfo& n = s.Newest();
        n.outMotionMode = f.motionMode;
        n.pannStageX = f.pannX;
        n.pannStageY = f.pannY;
        n.eis2dEnable = f.eis2d;
        n.deviceOnTripod = f.tripod;
        n.tripodTouchMode = f.touch;
        n.orbResult.matchedNum = 50;
        n.orbResult.oriMatchNum = 60;
        s.stb->isMatchDataValid = f.matchValid;
        s.stb->zoomRatioPre = s.stb->zoomRatioCur;
        s.stb->zoomRatioCur = f.zoom;
        MoonStageTrans(s.stb.get(), &s.qpt);
        stages.push_back(n.moonStage);
    }
    return stages;
}

// First frame with the given stage at or after from; -1 when none.
int FirstAt(const std::vector<int>& stages, int stage, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < stages.size(); ++i) {
        if (stages[i] == stage) return static_cast<int>(i);
    }
    return -1;
}

struct StageCase {
    std::string name;
    std::function<SceneFrame(int)> frames;
    int count;
    int entersStatic;  // first MOON_STATIC frame, -1 for none
    int leavesFrom;    // first MOON_OUT frame after entering, -1 for none
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// Worked entry frames: isStaticQueue is cleared at frame 0 (its predecessor has the 2-D path off) and static
// enough needs k > 40 and 25 static frames; outCnt, counted from its last reset, must reach 33 before the
// increment. Leaving needs staticCnt >= 9 before its increment: entering at 41 gives 51 at the earliest.
const StageCase kStageCases[] = {
    {"StillSceneEntersAt41", [](int) { return SceneFrame{}; }, 60, 41, -1},
    {"MatchDataStoppingAt45LeavesAt51",
     [](int k) {
         SceneFrame f;
         f.matchValid = k < 45 ? 1 : 0;
         return f;
     },
     60, 41, 51},
    {"MatchDataStoppingAt60LeavesAtOnce",
     [](int k) {
         SceneFrame f;
         f.matchValid = k < 60 ? 1 : 0;
         return f;
     },
     70, 41, 60},
    // Tripod frames 30..39: the frames after each reset outCnt, the last reset at 40, so 41 + 33 = 74.
    {"TripodDelaysEntryTo74",
     [](int k) {
         SceneFrame f;
         f.tripod = k >= 30 && k < 40 ? 1 : 0;
         return f;
     },
     90, 74, -1},
    // A zoom change at frame 20 resets outCnt there: 21 + 33 = 54.
    {"ZoomChangeDelaysEntryTo54",
     [](int k) {
         SceneFrame f;
         f.zoom = k < 20 ? 1.0f : 1.5f;
         return f;
     },
     70, 54, -1},
    {"PanningYStageThreeBlocksEntry",
     [](int) {
         SceneFrame f;
         f.pannY = 3;
         return f;
     },
     80, -1, -1},
    {"PanningXStageThreeAloneDoesNot",
     [](int) {
         SceneFrame f;
         f.pannX = 3;
         return f;
     },
     60, 41, -1},
    {"TwoDPathOffLeavesAtOnce",
     [](int k) {
         SceneFrame f;
         f.eis2d = k == 45 ? 0 : 1;
         return f;
     },
     50, 41, 45},
};

class StageMachine : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageMachine, EntersAndLeavesAtTheWorkedFrames) {
    const StageCase& c = GetParam();
    PathStream s;
    const std::vector<int> stages = RunStages(s, c.count, c.frames);
    EXPECT_EQ(FirstAt(stages, MOON_STATIC), c.entersStatic);
    if (c.entersStatic >= 0) {
        EXPECT_EQ(FirstAt(stages, MOON_OUT, c.entersStatic), c.leavesFrom);
    }
    for (int st : stages) EXPECT_TRUE(st == MOON_OUT || st == MOON_STATIC) << st;
}

INSTANTIATE_TEST_SUITE_P(Sequences, StageMachine, ::testing::ValuesIn(kStageCases),
                         [](const ::testing::TestParamInfo<StageCase>& row) { return row.param.name; });

TEST(StageMachinePower, TouchInTurnsPowerOnWithoutStageChangeAndTouchOutStartsLeaking) {
    PathStream s;
    const std::vector<int> stages = RunStages(s, 11, [](int k) {
        SceneFrame f;
        f.touch = k == 10 ? TOUCH_IN : 0;
        return f;
    });
    EXPECT_EQ(stages[10], MOON_OUT);
    EXPECT_EQ(s.stb->moonParam.isPowerMode, 1);
    EXPECT_EQ(s.stb->moonParam.isPowerLeaking, 0);
    EXPECT_EQ(s.stb->moonParam.outCnt, 0);
    // The touch reset outCnt at frame 10: the entry comes at 11 + 33 = 44.
    const std::vector<int> more = RunStages(s, 40, [](int k) {
        SceneFrame f;
        f.touch = k == 39 ? TOUCH_OUT : 0;
        return f;
    });
    EXPECT_EQ(FirstAt(more, MOON_STATIC), 44 - 11);
    EXPECT_EQ(s.stb->moonParam.isPowerMode, 1);
    EXPECT_EQ(s.stb->moonParam.isPowerLeaking, 1);
    EXPECT_EQ(s.stb->moonParam.powerCnt, 0);
}

struct CvCase {
    std::string name;
    std::string flags;  // newest first; 'b' bad, 'g' good; the newest flag comes from the counts
    int received;
    int matched;
    int moon;
    int newestBad;
    int isCVBad;
    int isCVSupportsIn;
};

void PrintTo(const CvCase& c, std::ostream* os) { *os << c.name; }

const CvCase kCvCases[] = {
    {"RunOfFourSurvivesAGoodFrame", "bbbbgbb", 60, 2, 0, 1, 1, 0},
    {"ShortRunsReset", "bbgbbbg", 60, 2, 0, 1, 0, 0},
    {"AllGood", "ggggggg", 60, 6, 0, 0, 0, 1},
    {"MoonSceneLimitFour", "ggggggg", 100, 4, 1, 1, 0, 0},
    {"MoonSceneFiveIsGood", "ggggggg", 100, 5, 1, 0, 0, 1},
    {"OrdinaryLimitFive", "ggggggg", 100, 5, 0, 1, 0, 0},
    {"LargePackLimitThirty", "ggggggg", 400, 30, 0, 1, 0, 0},
    {"LargePackThirtyOneIsGood", "ggggggg", 400, 31, 0, 0, 0, 1},
};

class MatchQuality : public ::testing::TestWithParam<CvCase> {};

TEST_P(MatchQuality, FlagsFollowTheSevenNewestFrames) {
    const CvCase& c = GetParam();
    PathStream s;
    for (int i = 6; i >= 1; --i) s.Back(i).frameCVBad = c.flags[static_cast<size_t>(i)] == 'b' ? 1 : 0;
    s.Newest().orbResult.oriMatchNum = c.received;
    s.Newest().orbResult.matchedNum = c.matched;
    s.Newest().isMoonScene = c.moon;
    JudgeCVFailed(s.stb.get(), 0, 0, &s.stb->moonParam);
    EXPECT_EQ(s.Newest().frameCVBad, c.newestBad);
    EXPECT_EQ(s.stb->moonParam.isCVBad, c.isCVBad);
    EXPECT_EQ(s.stb->moonParam.isCVSupportsIn, c.isCVSupportsIn);
    EXPECT_EQ(s.stb->moonParam.isCVNotWork, 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, MatchQuality, ::testing::ValuesIn(kCvCases),
                         [](const ::testing::TestParamInfo<CvCase>& row) { return row.param.name; });

// Leaving the anchor: the 7 newest output positions all farther than the pad (90 below a zoom of 20) from initRaw.
struct HitFixture {
    HitFixture() {
        s.stb->zoomRatioCurVis = 10.0f;
        s.stb->initRaw[0] = 0.0f;
        s.stb->initRaw[1] = 0.0f;
        for (std::vector<double>& e : s.qpt.rawAccumTransVec) e = {95.0, 0.0};
    }
    PathStream s;
};

TEST(ImageMove, SevenPositionsOutsideThePadLeaveTheAnchor) {
    HitFixture f;
    JudgeImgMove(f.s.stb.get(), &f.s.qpt, &f.s.stb->moonParam, MOON_STATIC, MOON_STATIC);
    EXPECT_EQ(f.s.stb->moonParam.isRawImgMove, 1);
    // One of the seven back inside: still anchored.
    f.s.qpt.rawAccumTransVec[f.s.qpt.rawAccumTransVec.size() - 7] = {80.0, 0.0};
    JudgeImgMove(f.s.stb.get(), &f.s.qpt, &f.s.stb->moonParam, MOON_STATIC, MOON_STATIC);
    EXPECT_EQ(f.s.stb->moonParam.isRawImgMove, 0);
}

TEST(ImageMove, AZoomChangeDuringTheHitTestKeepsTheAnchor) {
    HitFixture f;
    f.s.stb->zoomRatioPre = 1.0f;
    f.s.stb->zoomRatioCur = 1.1f;
    JudgeImgMove(f.s.stb.get(), &f.s.qpt, &f.s.stb->moonParam, MOON_STATIC, MOON_STATIC);
    EXPECT_EQ(f.s.stb->moonParam.isRawImgMove, 0);
}

TEST(ImageMove, ALargeRawStepLeavesAtOnceAndEntryAnchors) {
    HitFixture f;
    for (std::vector<double>& e : f.s.qpt.rawAccumTransVec) e = {0.0, 0.0};
    f.s.qpt.rawDeltaTransVec.back() = {0.0, -21.0};  // move threshold 20 below a zoom of 20
    JudgeImgMove(f.s.stb.get(), &f.s.qpt, &f.s.stb->moonParam, MOON_STATIC, MOON_STATIC);
    EXPECT_EQ(f.s.stb->moonParam.isRawImgMove, 1);
    // Entering MOON_STATIC stores the output frame's raw position, in single precision.
    f.s.qpt.rawAccumTrans[kNb] = {12.3, -4.5};
    JudgeImgMove(f.s.stb.get(), &f.s.qpt, &f.s.stb->moonParam, MOON_OUT, MOON_STATIC);
    EXPECT_EQ(f.s.stb->moonParam.isRawImgMove, 0);
    EXPECT_EQ(f.s.stb->initRaw[0], 12.3f);
    EXPECT_EQ(f.s.stb->initRaw[1], -4.5f);
}

// ---- Panning by image range, instant static and the super-macro image move ----

struct ImagePanCase {
    std::string name;
    std::function<std::vector<double>(int)> entry;  // entry i of the 33 accumulated (u, v) positions
    int motionMode;
    int isPann;
};
void PrintTo(const ImagePanCase& c, std::ostream* os) { *os << c.name; }
class ImagePan : public ::testing::TestWithParam<ImagePanCase> {};

// The 20 newest positions (entries 13 .. 32) decide: a range of 30 between the first and the last of them,
// with every one in between within a pixel of that range.
TEST_P(ImagePan, RangeOfTheTwentyNewestPositions) {
    PathStream s;
    s.Newest().outMotionMode = GetParam().motionMode;
    std::vector<std::vector<double>> accum;
    for (int i = 0; i < 33; ++i) accum.push_back(GetParam().entry(i));
    std::vector<int32_t> queue(40, 0);
    queue.back() = 1 - GetParam().isPann;
    JudgePannMode(5, &s.Newest(), accum, accum, queue);
    EXPECT_EQ(queue.back(), GetParam().isPann);
    EXPECT_EQ(queue[38], 1 - GetParam().isPann);  // shifted one place
    EXPECT_EQ(queue.size(), 40u);
}

std::vector<double> Ramp(int i, double from, double to) {
    return {i < 13 ? from : from + (to - from) * (i - 13) / 19.0, 3.0};
}

const ImagePanCase kImagePanCases[] = {
    {"RangeOf30OnU", [](int i) { return Ramp(i, 0.0, 30.0); }, 0, 1},
    {"RangeJustBelow30", [](int i) { return Ramp(i, 0.0, 29.9); }, 0, 0},
    {"RangeOf30OnV",
     [](int i) {
         return std::vector<double>{1.0, i < 13 ? 5.0 : 5.0 - 30.0 * (i - 13) / 19.0};
     },
     0, 1},
    {"OlderPositionsDoNotCount",
     [](int i) {
         return std::vector<double>{i < 13 ? 100.0 : 0.0, 0.0};
     },
     0, 0},
    {"FirstOfTheTwentyCounts",
     [](int i) {
         return std::vector<double>{i == 13 ? 40.0 : 10.0, 0.0};
     },
     0, 1},
    {"WithinAPixelBeyondTheEnds",
     [](int i) {
         return i == 20 ? std::vector<double>{30.9, 3.0} : Ramp(i, 0.0, 30.0);
     },
     0, 1},
    {"MoreThanAPixelBeyondTheEnds",
     [](int i) {
         return i == 20 ? std::vector<double>{-1.1, 3.0} : Ramp(i, 0.0, 30.0);
     },
     0, 0},
    {"GyroPanWithoutImageMotion",
     [](int) {
         return std::vector<double>{0.0, 0.0};
     },
     3, 1},
    {"NoGyroPanOnMode4",
     [](int) {
         return std::vector<double>{0.0, 0.0};
     },
     4, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ImagePan, ::testing::ValuesIn(kImagePanCases),
                         [](const ::testing::TestParamInfo<ImagePanCase>& p) { return p.param.name; });

struct InstantStaticCase {
    std::string name;
    double rangeU;
    double rangeV;
    float zoomVis;
    int superMacro;
    int motionMode;
    int isInstantStatic;
    int isMoveFast;
};
void PrintTo(const InstantStaticCase& c, std::ostream* os) { *os << c.name; }
class InstantStatic : public ::testing::TestWithParam<InstantStaticCase> {};

// The spread of every raw position in the window against 6 (10 above a visible zoom of 30, 8 in super
// macro); fast above 25 or with a motion mode above 4.
TEST_P(InstantStatic, SpreadOfTheRawPositions) {
    const InstantStaticCase& c = GetParam();
    PathStream s;
    s.stb->zoomRatioCurVis = c.zoomVis;
    for (size_t i = 0; i < s.qpt.rawAccumTrans.size(); ++i) {
        s.qpt.rawAccumTrans[i] = {-3.0, 1.0};
    }
    s.qpt.rawAccumTrans[2] = {-3.0 + c.rangeU, 1.0};
    s.qpt.rawAccumTrans[5] = {-3.0, 1.0 - c.rangeV};
    JudgeInstantStatic(s.stb.get(), &s.qpt, c.motionMode, c.superMacro, MOON_OUT);
    EXPECT_EQ(s.qpt.isInstantStatic, c.isInstantStatic);
    EXPECT_EQ(s.qpt.isMoveFast, c.isMoveFast);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstantStatic,
                         ::testing::Values(InstantStaticCase{"BelowSix", 5.9, 0.0, 10.0f, 0, 0, 1, 0},
                                           InstantStaticCase{"SixOnV", 0.0, 6.0, 10.0f, 0, 0, 0, 0},
                                           InstantStaticCase{"BelowTenAboveZoom30", 9.9, 9.9, 30.5f, 0, 0, 1, 0},
                                           InstantStaticCase{"SixAtZoom30", 6.0, 0.0, 30.0f, 0, 0, 0, 0},
                                           InstantStaticCase{"BelowEightInSuperMacro", 7.9, 7.9, 40.0f, 1, 0, 1, 0},
                                           InstantStaticCase{"EightInSuperMacro", 8.0, 0.0, 40.0f, 1, 0, 0, 0},
                                           InstantStaticCase{"AboveTwentyFiveIsFast", 25.1, 0.0, 10.0f, 0, 0, 0, 1},
                                           InstantStaticCase{"TwentyFiveIsNotFast", 0.0, 25.0, 10.0f, 0, 0, 0, 0},
                                           InstantStaticCase{"MotionModeFiveIsFast", 1.0, 1.0, 10.0f, 0, 5, 1, 1},
                                           InstantStaticCase{"MotionModeFourIsNot", 1.0, 1.0, 10.0f, 0, 4, 1, 0}),
                         [](const ::testing::TestParamInfo<InstantStaticCase>& p) { return p.param.name; });

struct MacroMoveCase {
    std::string name;
    int curStage;
    float deltaX;
    float deltaY;
    int k;
    int panningFrames;  // newest frames with both pan stages at 2 or 3
    uint8_t isRawImgMove;
};
void PrintTo(const MacroMoveCase& c, std::ostream* os) { *os << c.name; }
class MacroImageMove : public ::testing::TestWithParam<MacroMoveCase> {};

// A super-macro frame in the static stage leaves it on an image step above 30, or on five panning frames once
// seven frames are past the look-ahead.
TEST_P(MacroImageMove, ImageStepOrFivePanningFrames) {
    const MacroMoveCase& c = GetParam();
    PathStream s;
    for (int i = 0; i < 8; ++i) s.NextFrame();
    for (int i = 0; i < 8; ++i) {
        s.Back(i).pannStageX = i < c.panningFrames ? 2 + i % 2 : 1;
        s.Back(i).pannStageY = i < c.panningFrames ? 3 - i % 2 : 0;
    }
    s.Newest().deltaX = c.deltaX;
    s.Newest().deltaY = c.deltaY;
    s.stb->k = c.k;
    uint8_t flag = 7;
    JudgeMacroImgMove(s.stb.get(), &s.qpt, MOON_STATIC, c.curStage, flag);
    EXPECT_EQ(flag, c.isRawImgMove);
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroImageMove,
                         ::testing::Values(MacroMoveCase{"StepAboveThirty", MOON_STATIC, 30.5f, 0.0f, 3, 0, 1},
                                           MacroMoveCase{"StepOfThirty", MOON_STATIC, 0.0f, -30.0f, 3, 0, 0},
                                           MacroMoveCase{"NegativeStepAboveThirty", MOON_STATIC, 0.0f, -31.0f, 3, 0, 1},
                                           MacroMoveCase{"FivePanningFrames", MOON_STATIC, 0.0f, 0.0f, 7, 5, 1},
                                           MacroMoveCase{"FourPanningFrames", MOON_STATIC, 0.0f, 0.0f, 7, 4, 0},
                                           MacroMoveCase{"PanningTooEarly", MOON_STATIC, 0.0f, 0.0f, 6, 5, 0},
                                           MacroMoveCase{"OutsideTheStaticStage", MOON_OUT, 40.0f, 0.0f, 9, 5, 0}),
                         [](const ::testing::TestParamInfo<MacroMoveCase>& p) { return p.param.name; });

// ---- Pads and weights ----

// Ordinary frame state for the pad builder: the 3-D and 2-D paths on, room of 500 on every side.
void PadStream(PathStream& s, int stage, float zoom) {
    s.stb->k = 5;
    s.Newest().moonStage = stage;
    s.Back(1).moonStage = stage;
    s.Newest().eis3dEnable = 1;
    s.Newest().eis2dEnable = 1;
    s.stb->zoomRatioCurVis = zoom;
    for (std::vector<float>& row : s.qpt.qptPads) row = {500, 500, 500, 500};
    for (std::vector<double>& b : s.qpt.boundX) b = {1000.0, -1000.0};
    for (std::vector<double>& b : s.qpt.boundY) b = {1000.0, -1000.0};
}

void SetLastPads(PathStream& s, float pad) {
    for (std::vector<float>& row : s.qpt.lastHandheldQptParam.handheldFixPadding) row = {pad, pad, pad, pad};
}

float OutputPad(const PathStream& s, int side) { return s.qpt.handheldQptParam.handheldFixPadding[kNb][side]; }

constexpr float kPadTol = 1e-3f;

// Target 50 at zoom 40 (step 0.2, snap within 5): 100 steps down by a tenth until the next step lands near 50.
TEST(MoonPads, StaticDecayStepsDownToTheTargetAndSnaps) {
    PathStream s;
    PadStream(s, MOON_STATIC, 40.0f);
    s.stb->isMacro2dClear = 1;
    SetLastPads(s, 100.0f);
    const float expected[] = {90.0f, 81.0f, 72.9f, 65.61f, 59.049f, 50.0f, 50.0f};
    for (float e : expected) {
        GetQptParamMoon(s.stb.get(), &s.qpt);
        for (int side = 0; side < 4; ++side) EXPECT_NEAR(OutputPad(s, side), e, kPadTol) << "side " << side;
    }
    // A pad never exceeds the room the 3-D warp left.
    for (std::vector<float>& row : s.qpt.qptPads) row = {500, 12, 500, 500};
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_NEAR(OutputPad(s, 1), 12.0f, kPadTol);
}

TEST(MoonPads, OutAfterSuperMacroShrinksFivePerFrameUntilNearlyClear) {
    PathStream s;
    PadStream(s, MOON_OUT, 1.0f);
    s.stb->isMacro2dClear = 0;
    SetLastPads(s, 20.0f);
    const float expected[] = {15.0f, 10.0f, 5.0f, 0.0f};
    for (float e : expected) {
        GetQptParamMoon(s.stb.get(), &s.qpt);
        EXPECT_NEAR(OutputPad(s, 0), e, kPadTol);
    }
    // Both sums at most 2 x 0 + 5 once the pads reach 0: the clear flag is set.
    EXPECT_EQ(s.stb->isMacro2dClear, 1);
}

TEST(MoonPads, OutWhileStillKeepsTheSmoothedSideAndFadesTheOther) {
    PathStream s;
    PadStream(s, MOON_OUT, 1.0f);
    s.stb->isMacro2dClear = 1;
    s.qpt.isInstantStatic = 1;
    SetLastPads(s, 60.0f);
    s.qpt.rawAccumTrans[kNb] = {10.0, 10.0};
    s.qpt.smoAccumTrans.back() = {12.0, 7.0};  // above the raw path in u, below in v
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_NEAR(OutputPad(s, 0), 60.0f, kPadTol);
    EXPECT_NEAR(OutputPad(s, 1), 40.0f, kPadTol);
    EXPECT_NEAR(OutputPad(s, 2), 40.0f, kPadTol);
    EXPECT_NEAR(OutputPad(s, 3), 60.0f, kPadTol);
}

struct MovingFadeCase {
    std::string name;
    float zoom;
    bool power;
    int preStage;
    float deltaX;
    float deltaY;
    float pads[4];
};
void PrintTo(const MovingFadeCase& c, std::ostream* os) { *os << c.name; }
class MovingPadFade : public ::testing::TestWithParam<MovingFadeCase> {};

// A moving camera in MOON_OUT: the side the smoothed path lies on (right of the raw path in u, above it in v)
// shrinks by the image step, clamped to [1, 3] (2 above a zoom of 40, 20 in power mode); the other side by 20.
TEST_P(MovingPadFade, SmoothedSideShrinksByTheImageStep) {
    const MovingFadeCase& c = GetParam();
    PathStream s;
    PadStream(s, MOON_OUT, c.zoom);
    s.Back(1).moonStage = c.preStage;
    s.stb->isMacro2dClear = 1;
    s.stb->moonParam.isPowerMode = c.power ? 1 : 0;
    s.Newest().pannStageX = 2;
    s.Newest().deltaX = c.deltaX;
    s.Newest().deltaY = c.deltaY;
    SetLastPads(s, 60.0f);
    s.qpt.rawAccumTrans[kNb] = {10.0, 10.0};
    s.qpt.smoAccumTrans.back() = {12.0, 7.0};
    GetQptParamMoon(s.stb.get(), &s.qpt);
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(OutputPad(s, side), c.pads[side], kPadTol) << "side " << side;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovingPadFade,
    ::testing::Values(MovingFadeCase{"StepWithinTheCap", 10.0f, false, MOON_OUT, 2.5f, -0.4f, {57.5f, 40, 40, 59}},
                      MovingFadeCase{"CapOfTwoAboveZoom40", 45.0f, false, MOON_OUT, 2.5f, -7.0f, {58, 40, 40, 58}},
                      MovingFadeCase{"CapOfThreeAtZoom40", 40.0f, false, MOON_OUT, 2.5f, -7.0f, {57.5f, 40, 40, 57}},
                      MovingFadeCase{"CapOfTwentyInPowerMode", 10.0f, true, MOON_OUT, 25.0f, 12.0f, {40, 40, 40, 48}},
                      MovingFadeCase{
                          "RightAfterTheStaticStage", 10.0f, false, MOON_STATIC, 2.5f, -0.4f, {60, 40, 40, 60}}),
    [](const ::testing::TestParamInfo<MovingFadeCase>& p) { return p.param.name; });

TEST(MoonPads, PowerLeavingShrinksBy30PercentAndEndsPowerMode) {
    PathStream s;
    PadStream(s, MOON_OUT, 30.0f);  // minimum pad 5 above a zoom of 25
    s.stb->moonParam.isPowerMode = 1;
    s.stb->moonParam.isPowerLeaking = 1;
    SetLastPads(s, 200.0f);
    const float expected[] = {140.0f, 98.0f, 68.6f, 48.02f, 33.614f, 23.5298f, 16.47086f, 11.529602f, 8.0707214f};
    for (float e : expected) {
        ASSERT_EQ(s.stb->moonParam.isPowerMode, 1) << "ended before " << e;
        GetQptParamMoon(s.stb.get(), &s.qpt);
        EXPECT_NEAR(OutputPad(s, 2), e, kPadTol);
    }
    // 8.07 + 8.07 <= 2 x 5 + 5 is false; the next frame gives 5.65 per side and ends it.
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_EQ(s.stb->moonParam.isPowerMode, 0);
    EXPECT_EQ(s.stb->moonParam.isPowerLeaking, 0);
}

TEST(MoonPads, FirstFrameSeedsFromTheRoomLimitedToTheMinimum) {
    PathStream s;
    PadStream(s, MOON_OUT, 30.0f);
    s.stb->k = 0;
    for (std::vector<float>& row : s.qpt.qptPads) row = {3, 500, 500, 500};
    SetLastPads(s, 300.0f);
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_NEAR(OutputPad(s, 0), 3.0f, kPadTol);
    EXPECT_NEAR(OutputPad(s, 1), 5.0f, kPadTol);
}

TEST(MoonPads, SuperMacroTargetFromTheSmallestRoom) {
    PathStream s;
    PadStream(s, MOON_OUT, 1.0f);
    s.Newest().isSuperMarco = 1;
    s.Newest().eis3dEnable = 0;  // minimum = half the target: 24 clamped to 20, so 10
    for (std::vector<float>& row : s.qpt.qptPads) row = {30, 40, 50, 60};
    SetLastPads(s, 0.0f);
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_NEAR(OutputPad(s, 0), 10.0f, kPadTol);
    EXPECT_NEAR(OutputPad(s, 3), 10.0f, kPadTol);
}

TEST(MoonPads, NegativeRoomGivesZeroPads) {
    PathStream s;
    PadStream(s, MOON_OUT, 30.0f);
    for (std::vector<float>& row : s.qpt.qptPads) row = {-4, 500, 500, 500};
    SetLastPads(s, 10.0f);
    GetQptParamMoon(s.stb.get(), &s.qpt);
    EXPECT_EQ(OutputPad(s, 0), 0.0f);
}

struct WeightCase {
    std::string name;
    int stage;
    int macro;
    float zoom;
    int power;
    int pann;
    float lastQr;
    float qr;
    float q1;
};

void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }

const WeightCase kWeightCases[] = {
    {"StaticSuperMacro", MOON_STATIC, 1, 10.0f, 0, 0, 1.0f, 0.02f, 40.0f},
    {"StaticPower", MOON_STATIC, 0, 40.0f, 1, 0, 1.0f, 0.001f, 10.0f},
    {"StaticStill", MOON_STATIC, 0, 40.0f, 0, 0, 1.0f, 0.1f, 10.0f},
    {"StaticPanning", MOON_STATIC, 0, 40.0f, 0, 1, 1.0f, 0.3f, 10.0f},
    {"OutSuperMacroWide", MOON_OUT, 1, 10.0f, 0, 0, 1.0f, 0.2f, 40.0f},
    {"OutSuperMacroZoomed", MOON_OUT, 1, 15.0f, 0, 0, 1.0f, 0.15f, 40.0f},
    {"OutPower", MOON_OUT, 0, 40.0f, 1, 0, 1.0f, 0.1f, 10.0f},
    {"OutAfterStatic", MOON_OUT, 0, 40.0f, 0, 0, 0.1f, 0.5f, 10.0f},
    {"OutClimbing", MOON_OUT, 0, 40.0f, 0, 0, 0.5f, 0.75f, 10.0f},
    {"OutAtOne", MOON_OUT, 0, 40.0f, 0, 0, 0.75f, 1.0f, 10.0f},
};

class StageWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(StageWeights, TableRow) {
    const WeightCase& c = GetParam();
    PathStream s;
    PadStream(s, c.stage, c.zoom);
    s.stb->moonParam.isPowerMode = static_cast<uint8_t>(c.power);
    s.qpt.isPannQueue.back() = c.pann;
    HandheldCurveQptParam last;
    last.qrU = last.qrV = c.lastQr;
    HandheldCurveQptParam cur;
    PrepareQpWeightsMoon(s.stb.get(), &s.stb->moonParam, &s.qpt, last, cur, c.stage, c.macro, 0.001f);
    EXPECT_FLOAT_EQ(cur.qrU, c.qr);
    EXPECT_FLOAT_EQ(cur.qrV, c.qr);
    EXPECT_FLOAT_EQ(cur.q1U, c.q1);
    EXPECT_FLOAT_EQ(cur.q2, 20.0f);
    EXPECT_FLOAT_EQ(cur.q3, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Rows, StageWeights, ::testing::ValuesIn(kWeightCases),
                         [](const ::testing::TestParamInfo<WeightCase>& row) { return row.param.name; });

TEST(TrackBoundary, ASmoothedValueOnTheMarginRaisesQrAndStaticWins) {
    PathStream s;
    s.qpt.boundX[kNb] = {30.0, -30.0};
    s.qpt.boundY[kNb] = {30.0, -30.0};
    s.qpt.smoAccumTrans.back() = {10.0, 0.0};  // exactly bound - gap on u
    HandheldCurveQptParam cur;
    cur.qrU = cur.qrV = 0.1f;
    const QrBoundParam bound{0.05f, 0.8f, 0.05f, 10.0f, 20.0f, 6.0f};
    qpt::UpdateQptParamByTrackBoundary(s.stb.get(), &s.qpt, cur, bound, 1, 1);
    EXPECT_FLOAT_EQ(cur.qrU, 0.8f);
    EXPECT_FLOAT_EQ(cur.qrV, 0.8f);
    s.qpt.isInstantStatic = 1;
    qpt::UpdateQptParamByTrackBoundary(s.stb.get(), &s.qpt, cur, bound, 1, 1);
    EXPECT_FLOAT_EQ(cur.qrU, 0.05f);
    // Far from both bounds nothing changes.
    s.qpt.isInstantStatic = 0;
    s.qpt.smoAccumTrans.back() = {0.0, 0.0};
    cur.qrU = cur.qrV = 0.1f;
    const QrBoundParam near{0.05f, 0.8f, 0.05f, 5.0f, 20.0f, 6.0f};
    qpt::UpdateQptParamByTrackBoundary(s.stb.get(), &s.qpt, cur, near, 1, 1);
    EXPECT_FLOAT_EQ(cur.qrU, 0.1f);
}

// The rule's line names both bounds of each axis, the smoothed value and the distances it compared.
TEST(TrackBoundary, LineNamesTheBoundsTheSmoothedValuesAndTheDistances) {
    PathStream s;
    s.qpt.boundX[kNb] = {30.0, -30.0};
    s.qpt.boundY[kNb] = {30.0, -30.0};
    s.qpt.smoAccumTrans.back() = {10.0, 0.0};
    HandheldCurveQptParam cur;
    const QrBoundParam bound{0.05f, 0.8f, 0.05f, 10.0f, 20.0f, 6.0f};
    g_switch[SWITCH_GENERAL] = 1;
    ruvov3test::LogCapture log;
    qpt::UpdateQptParamByTrackBoundary(s.stb.get(), &s.qpt, cur, bound, 1, 0);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_TRUE(
        log.Contains("gap:20.000000,BoundX:(30.000000,-30.000000),smoothX:10.000000,BoundY:(30.000000,"
                     "-30.000000),smoothY:0.000000,diffBound:(0.000000,10.000000),diffThres:10.000000,"
                     "trackFlag:1"));
}

// The window moves right (raw 0 -> 10); the smoothed path lies 3 to the right of the raw path (against the
// motion: qrDirect) in u, and 0.5 below it in v (under a pixel: no change).
TEST(DirectionRule, AxisSmoothedAgainstTheMotionTakesQrDirect) {
    PathStream s;
    s.qpt.rawAccumTrans.front() = {0.0, 0.0};
    s.qpt.rawAccumTrans.back() = {10.0, 10.0};
    s.qpt.smoAccumTrans.back() = {13.0, 10.5};
    HandheldCurveQptParam cur;
    cur.qrU = cur.qrV = 0.7f;
    UpdateQptParamByDirect(s.stb.get(), &s.qpt, cur, QrBoundParam{0.1f, 0.2f, 0.04f, 1.0f, 1.0f, 0.0f}, 1);
    EXPECT_FLOAT_EQ(cur.qrU, 0.04f);
    EXPECT_FLOAT_EQ(cur.qrV, 0.7f);
    EXPECT_EQ(s.qpt.smoDirectX, -1);
    EXPECT_EQ(s.qpt.smoDirectY, -1);
}

}  // namespace
