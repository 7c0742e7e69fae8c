// Subject candidates: the single- and multi-person rules through AdjustBboxData, the reuse of the locked id and its
// limit, the reused box by rotation, the centre check, overlaps and the tracked run of the last frames.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "core/STBHeader.h"
#include "core/tracking/TrackingCandidates.h"
#include "core/tracking/TrackingParam.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "TrackingHostStream.h"

namespace {

using trackingtest::Body;
using trackingtest::DebugLinesOn;
using trackingtest::SetBodies;
using trackingtest::TrackingStream;

// --- Candidates shown often enough become the subject (stage 0) ---

// The history of the 15 frames before the newest (the frame handed in is the first of them).
enum class History {
    SameIdEveryFrame,      // one body with id 5 in each of the 15
    OneFrameOtherId,       // 14 sightings: frame 9 back shows id 6
    OneFrameTwoPeople,     // frame 9 back shows id 5 beside another body
};

struct SingleCase {
    const char* name;
    History history;
    int k;
    int frameBodies;  // bodies of the frame handed in (id 5 first)
    int heroId;       // its hero's id
    int expected;
};
RUVOV3_PRINT_ROW_BY_NAME(SingleCase)

class SinglePersonRule : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SinglePersonRule, PromotesOnlyAfterFifteenSightings) {
    const SingleCase& c = GetParam();
    TrackingStream s;
    s.SetStages(0, 0);
    s.tp()->uxShowScence = 1;
    s.stb()->k = c.k;
    for (int back = 2; back <= 15; ++back) {
        TrackingBodyInfoStuct& r = s.Frame(back)->bboxInfo;
        SetBodies(r, {Body(100, 100, 50, 120, 5)});
        if (back == 9 && c.history == History::OneFrameOtherId) SetBodies(r, {Body(100, 100, 50, 120, 6)});
        if (back == 9 && c.history == History::OneFrameTwoPeople) {
            SetBodies(r, {Body(100, 100, 50, 120, 5), Body(400, 100, 50, 120, 8)});
        }
    }
    StbFrameInfo* f = s.Frame(1);
    f->bboxInfo.rotation = 0;
    if (c.frameBodies == 1) {
        SetBodies(f->bboxInfo, {Body(110, 90, 60, 140, 5)});
    } else {
        SetBodies(f->bboxInfo, {Body(110, 90, 60, 140, 5), Body(600, 90, 60, 140, 8)});
    }
    f->bboxInfo.hero.id = c.heroId;
    EXPECT_EQ(AdjustBboxData(s.stb(), f), c.expected);
    EXPECT_EQ(f->bboxInfo.hero.isTracked, c.expected);
    EXPECT_EQ(f->bboxInfo.bodies[0].isTracked, c.expected);
    EXPECT_EQ(s.tp()->lastMostShowId, c.expected == 1 ? 5 : 0);
    if (c.expected == 1) {
        // The body becomes the subject of all three records: reference point 0.4 of the height below the top.
        for (const TrackingBodyInfoStuct* r : {&f->bboxInfo, &f->bbox3dInfo, &f->bboxSmoInfo}) {
            EXPECT_EQ(r->hero.x, 110);
            EXPECT_EQ(r->hero.height, 140);
            EXPECT_EQ(r->hero.id, 5);
            EXPECT_EQ(r->hero.isTracked, 1);
            EXPECT_DOUBLE_EQ(r->bboxCenterX, 140.0);
            EXPECT_DOUBLE_EQ(r->bboxCenterY, 90.0 + 0.4f * 140.0f);
        }
    }
}

// img_num 2: candidates need k > 18.
INSTANTIATE_TEST_SUITE_P(
    Candidates, SinglePersonRule,
    ::testing::Values(SingleCase{"FifteenSightings", History::SameIdEveryFrame, 40, 1, 5, 1},
                      SingleCase{"JustPastTheFrameMargin", History::SameIdEveryFrame, 19, 1, 5, 1},
                      SingleCase{"AtTheFrameMargin", History::SameIdEveryFrame, 18, 1, 5, 0},
                      SingleCase{"FourteenSightings", History::OneFrameOtherId, 40, 1, 5, 0},
                      SingleCase{"ASightingBesideAnotherPersonDoesNotCount", History::OneFrameTwoPeople, 40, 1, 5, 0},
                      SingleCase{"TwoPeopleInTheFrame", History::SameIdEveryFrame, 40, 2, 5, 0},
                      SingleCase{"HeroWithoutId", History::SameIdEveryFrame, 40, 1, 0, 0}),
    [](const ::testing::TestParamInfo<SingleCase>& p) { return p.param.name; });

struct MultiCase {
    const char* name;
    bool overlapFirst;     // in one frame the first candidate (id 6) overlaps a third body
    int sightingsOfFirst;  // of the 15 frames
    int lastMostShowId;
    int k;
    int expectedAnswer;
    int expectedId;  // subject id afterwards (0: none)
};
RUVOV3_PRINT_ROW_BY_NAME(MultiCase)

class MultiPersonRule : public ::testing::TestWithParam<MultiCase> {};

TEST_P(MultiPersonRule, MostSeenCandidateWithoutOverlap) {
    const MultiCase& c = GetParam();
    TrackingStream s;
    s.SetStages(0, 0);
    s.tp()->uxShowScence = 2;
    s.tp()->lastMostShowId = c.lastMostShowId;
    s.stb()->k = c.k;
    // Candidates id 6 (first) and id 5, far apart.
    for (int back = 1; back <= 15; ++back) {
        TrackingBodyInfoStuct& r = s.Frame(back)->bboxInfo;
        const bool firstSeen = back <= c.sightingsOfFirst;
        if (back == 4 && c.overlapFirst) {
            SetBodies(r, {Body(800, 100, 50, 120, 5), Body(100, 100, 50, 120, 6), Body(150, 220, 40, 40, 9)});
        } else if (firstSeen) {
            SetBodies(r, {Body(100, 100, 50, 120, 6), Body(800, 100, 50, 120, 5)});
        } else {
            SetBodies(r, {Body(800, 100, 50, 120, 5)});
        }
    }
    StbFrameInfo* f = s.Frame(1);
    SetBodies(f->bboxInfo, {Body(100, 100, 50, 120, 6), Body(800, 100, 50, 120, 5)});
    EXPECT_EQ(AdjustBboxData(s.stb(), f), c.expectedAnswer);
    EXPECT_EQ(f->bboxInfo.hero.isTracked, c.expectedAnswer);
    if (c.expectedAnswer == 1) {
        EXPECT_EQ(f->bboxInfo.hero.id, c.expectedId);
        EXPECT_EQ(f->bboxInfo.hero.x, c.expectedId == 6 ? 100 : 800);
        EXPECT_EQ(f->bboxInfo.bodies[c.expectedId == 6 ? 0 : 1].isTracked, 1);
        EXPECT_EQ(f->bboxInfo.bodies[c.expectedId == 6 ? 1 : 0].isTracked, 0);
        EXPECT_EQ(s.tp()->lastMostShowId, c.expectedId);
    } else {
        EXPECT_EQ(s.tp()->lastMostShowId, c.lastMostShowId);
    }
}

// Overlap: body 9 touches the lower edge of the first candidate (y 220 = 100 + 120).
INSTANTIATE_TEST_SUITE_P(
    Candidates, MultiPersonRule,
    ::testing::Values(MultiCase{"EqualCountsEarlierWins", false, 15, 0, 40, 1, 6},
                      MultiCase{"EqualCountsLastShownWins", false, 15, 5, 40, 1, 5},
                      MultiCase{"OverlappingCandidateSkipped", true, 15, 0, 40, 1, 5},
                      MultiCase{"FewerSightingsLose", false, 14, 6, 40, 1, 5},
                      MultiCase{"TooEarly", false, 15, 0, 18, 0, 0}),
    [](const ::testing::TestParamInfo<MultiCase>& p) { return p.param.name; });

// Only id 5 seen 14 times and id 6 overlapping: nobody reaches 15 without overlap.
TEST(MultiPersonRuleAlone, NobodyEnoughGivesNoSubject) {
    TrackingStream s;
    s.SetStages(0, 0);
    for (int back = 1; back <= 15; ++back) {
        TrackingBodyInfoStuct& r = s.Frame(back)->bboxInfo;
        if (back == 7) {
            SetBodies(r, {Body(100, 100, 50, 120, 6), Body(120, 120, 10, 10, 9)});
        } else {
            SetBodies(r, {Body(100, 100, 50, 120, 6), Body(800, 100, 50, 120, 5)});
        }
    }
    StbFrameInfo* f = s.Frame(1);
    EXPECT_EQ(CheckCandidateValidToShowMultiPerson(s.stb(), f, f->bboxInfo.bodyNum), 0);
    EXPECT_EQ(f->bboxInfo.hero.isTracked, 0);
}

// --- Adjust: frames the rules do not touch ---

TEST(AdjustBboxData, TrackedFrameLocksItsIdAndNoBodiesClearIt) {
    TrackingStream s;
    StbFrameInfo* f = s.Frame(1);
    SetBodies(f->bboxInfo, {Body(10, 10, 50, 50, 4, 1)});
    EXPECT_EQ(AdjustBboxData(s.stb(), f), 0);
    EXPECT_EQ(s.tp()->lastTrackLockedId, 4);
    SetBodies(f->bboxInfo, {Body(10, 10, 0, 50, 4)});  // first body of width 0
    EXPECT_EQ(AdjustBboxData(s.stb(), f), 0);
    EXPECT_EQ(s.tp()->lastTrackLockedId, 0);
}

// --- Reuse of the locked id while a tracking stage runs ---

// Each frame the library loses the subject while its id is still among the bodies: the previous frame's box is
// carried on, ten times in a row; the caller resets the count whenever nothing was adjusted.
TEST(ReuseLockedId, TenConsecutiveReusesThenRefused) {
    TrackingStream s;
    DebugLinesOn debug;
    s.SetStages(3, 3);
    s.stb()->oisDelayNum = 2;  // the frame before the one handed in
    SetBodies(s.Frame(2)->bboxInfo, {Body(300, 200, 80, 160, 7, 1)});
    s.tp()->lastTrackLockedId = 7;
    ruvov3test::LogCapture logs;
    for (int i = 1; i <= 11; ++i) {
        StbFrameInfo* f = s.Frame(1);
        SetBodies(f->bboxInfo, {Body(900, 100, 40, 40, 3), Body(310 + i, 205, 82, 150, 7)});
        const int adjusted = AdjustBboxData(s.stb(), f);
        if (adjusted == 0) s.tp()->reuseTimeCount = 0;
        if (i <= 10) {
            ASSERT_EQ(adjusted, 1) << "reuse " << i;
            EXPECT_EQ(s.tp()->reuseTimeCount, i);
            // The box carried on is the last tracked frame's, not the candidate's.
            EXPECT_EQ(f->bboxInfo.hero.x, 300);
            EXPECT_EQ(f->bboxInfo.hero.id, 7);
            EXPECT_EQ(f->bboxInfo.hero.isTracked, 1);
            EXPECT_EQ(f->bboxInfo.bodies[1].isTracked, 1);
            EXPECT_EQ(f->bboxInfo.bodies[0].isTracked, 0);
        } else {
            EXPECT_EQ(adjusted, 0);
            EXPECT_EQ(f->bboxInfo.hero.isTracked, 0);
        }
        s.AdvanceRing();
    }
    EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_DEBUG, "reuseTimeCount:10 > Thres, early returned."), 1u);
}

struct ReuseCase {
    const char* name;
    uint8_t lastTracked;
    int lockedId;
    int expected;
    int lockedAfter;
};
RUVOV3_PRINT_ROW_BY_NAME(ReuseCase)

class ReuseRule : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(ReuseRule, NeedsATrackedFrameBeforeAndTheLockedIdAmongTheBodies) {
    const ReuseCase& c = GetParam();
    TrackingStream s;
    s.SetStages(2, 2);
    s.stb()->oisDelayNum = 2;
    SetBodies(s.Frame(2)->bboxInfo, {Body(300, 200, 80, 160, 7, c.lastTracked)});
    s.tp()->lastTrackLockedId = c.lockedId;
    StbFrameInfo* f = s.Frame(1);
    SetBodies(f->bboxInfo, {Body(310, 205, 82, 150, 7), Body(900, 100, 40, 40, 3), Body(320, 205, 82, 150, 7)});
    EXPECT_EQ(AdjustBboxData(s.stb(), f), c.expected);
    EXPECT_EQ(s.tp()->lastTrackLockedId, c.lockedAfter);
    if (c.expected == 1) {
        // The last match wins.
        EXPECT_EQ(f->bboxInfo.bodies[2].isTracked, 1);
        EXPECT_EQ(f->bboxInfo.bodies[0].isTracked, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Reuse, ReuseRule,
                         ::testing::Values(ReuseCase{"LockedIdPresent", 1, 7, 1, 7},
                                           ReuseCase{"FrameBeforeUntracked", 0, 7, 0, 0},
                                           ReuseCase{"LockedIdAbsent", 1, 4, 0, 0}),
                         [](const ::testing::TestParamInfo<ReuseCase>& p) { return p.param.name; });

// With no OIS lag the newest frame's detection may still be running: the reuse looks no nearer than the frame
// handed in, which is untracked, so nothing is reused and the newest record is never read.
TEST(ReuseLockedId, NoLagNeverReadsTheNewestFrame) {
    TrackingStream s;
    s.SetStages(3, 3);
    s.stb()->oisDelayNum = 0;
    SetBodies(s.Frame(0)->bboxInfo, {Body(300, 200, 80, 160, 7, 1)});
    s.tp()->lastTrackLockedId = 7;
    StbFrameInfo* f = s.Frame(1);
    SetBodies(f->bboxInfo, {Body(310, 205, 82, 150, 7)});
    EXPECT_EQ(AdjustBboxData(s.stb(), f), 0);
    EXPECT_EQ(f->bboxInfo.hero.isTracked, 0);
}

// --- The reused box by rotation ---

struct RotationCase {
    const char* name;
    int32_t rotation;
    int32_t x, y, w, h;  // stored
    double cx, cy;
};
RUVOV3_PRINT_ROW_BY_NAME(RotationCase)

class ReusedBox : public ::testing::TestWithParam<RotationCase> {};

// Box (100, 200, 60, 300) on a 50 x 250 output: the kept side is held to the output.
TEST_P(ReusedBox, CornerKeptSizeAndReferencePoint) {
    const RotationCase& c = GetParam();
    TrackingStream s;
    StbFrameInfo* f = s.Frame(1);
    f->outWidth = 50;
    f->outHeight = 250;
    f->bboxInfo.rotation = c.rotation;
    ASSERT_EQ(s.tp()->smartTrackingProcessPara, nullptr);  // no host record: the rotation is the frame's own
    EXPECT_EQ(UpdateReusedBobyInfoToCurrent(s.stb(), OutPutBodyCrop{100, 200, 60, 300, 12}, f, false), 1);
    for (const TrackingBodyInfoStuct* r : {&f->bboxInfo, &f->bbox3dInfo, &f->bboxSmoInfo}) {
        EXPECT_EQ(r->hero.x, c.x);
        EXPECT_EQ(r->hero.y, c.y);
        EXPECT_EQ(r->hero.width, c.w);
        EXPECT_EQ(r->hero.height, c.h);
        EXPECT_EQ(r->hero.id, 12);
        EXPECT_EQ(r->hero.isTracked, 1);
        EXPECT_DOUBLE_EQ(r->bboxCenterX, c.cx);
        EXPECT_DOUBLE_EQ(r->bboxCenterY, c.cy);
    }
}

INSTANTIATE_TEST_SUITE_P(Rotations, ReusedBox,
                         ::testing::Values(RotationCase{"Upright", 0, 100, 200, 60, 250, 130.0, 300.0},
                                           RotationCase{"QuarterTurn", 90, 100, 200, 50, 300, 120.0, 350.0},
                                           RotationCase{"HalfTurnStoresLowerRight", 180, 160, 500, 60, 250, 130.0,
                                                        400.0},
                                           RotationCase{"ThreeQuarterTurn", 270, 160, 500, 50, 300, 140.0, 350.0},
                                           RotationCase{"OddRotationPlainCentre", 45, 100, 200, 60, 300, 130.0,
                                                        350.0}),
                         [](const ::testing::TestParamInfo<RotationCase>& p) { return p.param.name; });

TEST(ReusedBoxCentreCheck, FarFromTheLastCentreWritesNothing) {
    TrackingStream s;
    s.stb()->oisDelayNum = 2;
    s.Frame(2)->bboxInfo.bboxCenterX = 1000.0;
    s.Frame(2)->bboxInfo.bboxCenterY = 300.0;
    StbFrameInfo* f = s.Frame(1);
    f->bboxInfo.rotation = 0;
    EXPECT_EQ(UpdateReusedBobyInfoToCurrent(s.stb(), OutPutBodyCrop{100, 200, 60, 250, 12}, f, true), 0);
    EXPECT_EQ(f->bboxInfo.hero.id, 0);
    EXPECT_EQ(f->bboxSmoInfo.hero.isTracked, 0);
    s.Frame(2)->bboxInfo.bboxCenterX = 120.0;  // 10 away from 130
    EXPECT_EQ(UpdateReusedBobyInfoToCurrent(s.stb(), OutPutBodyCrop{100, 200, 60, 250, 12}, f, true), 1);
    EXPECT_EQ(f->bboxInfo.hero.id, 12);
}

struct CentreCase {
    const char* name;
    double centerNew;
    double centerLast;
    int expected;
};
RUVOV3_PRINT_ROW_BY_NAME(CentreCase)

class CentreCheck : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreCheck, SmallMoveOrSmallShare) {
    const CentreCase& c = GetParam();
    EXPECT_EQ(IsBboxCenterReuseDiffValid(c.centerNew, c.centerLast), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reuse, CentreCheck,
    ::testing::Values(CentreCase{"FarButSmallShare", 1000, 970, 1}, CentreCase{"SameDistanceLargeShare", 100, 70, 0},
                      CentreCase{"JustUnderTwentyPixels", 119.5, 100, 1}, CentreCase{"TwentyPixels", 120, 100, 0},
                      CentreCase{"ExactlyATenth", 2200, 2000, 1}, CentreCase{"JustOverATenth", 2201, 2000, 0},
                      CentreCase{"LastAtZeroNear", 10, 0, 1}, CentreCase{"LastAtZeroFar", 100, 0, 0},
                      CentreCase{"NaNShareFails", 1000, std::nan(""), 0}),
    [](const ::testing::TestParamInfo<CentreCase>& p) { return p.param.name; });

// --- Overlaps ---

struct OverlapCase {
    const char* name;
    int l;
    TrackingBodyBox other;
    int expected;
};
RUVOV3_PRINT_ROW_BY_NAME(OverlapCase)

class Overlap : public ::testing::TestWithParam<OverlapCase> {};

// The hero is body l of (100, 100, 50, 50) and a second body.
TEST_P(Overlap, BothExtentsMustMeet) {
    const OverlapCase& c = GetParam();
    TrackingBodyInfoStuct r{};
    if (c.l == 0) {
        SetBodies(r, {Body(100, 100, 50, 50, 1), c.other});
    } else {
        SetBodies(r, {c.other, Body(100, 100, 50, 50, 1)});
    }
    EXPECT_EQ(CheckOverlap(c.l, r), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, Overlap,
    ::testing::Values(OverlapCase{"Inside", 0, Body(110, 110, 10, 10, 2), 1},
                      OverlapCase{"TouchingRightEdge", 0, Body(150, 100, 10, 10, 2), 1},
                      OverlapCase{"TouchingCornerOnly", 1, Body(90, 90, 10, 10, 2), 1},
                      OverlapCase{"RightOfIt", 0, Body(151, 100, 10, 10, 2), 0},
                      OverlapCase{"SameColumnBelow", 1, Body(100, 151, 50, 10, 2), 0},
                      OverlapCase{"SameRowLeft", 1, Body(0, 100, 99, 50, 2), 0}),
    [](const ::testing::TestParamInfo<OverlapCase>& p) { return p.param.name; });

// --- The tracked run of the last 7 frames ---

struct LengthCase {
    const char* name;
    unsigned untrackedMask;  // bit b: the frame b back is untracked
    size_t expectedCount;
    int expected;
};
RUVOV3_PRINT_ROW_BY_NAME(LengthCase)

class DetectedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DetectedLength, OldestFirstUpToTheFirstUntracked) {
    const LengthCase& c = GetParam();
    TrackingStream s;
    for (int back = 0; back < 7; ++back) {
        TrackingBodyInfoStuct& r = s.Frame(back)->bboxInfo;
        r.hero.isTracked = ((c.untrackedMask >> back) & 1u) != 0 ? 0 : 1;
        r.bboxCenterX = 100.0 * (7 - back);  // oldest 100, newest 700
        r.bboxCenterY = 0.5 * back;
    }
    std::vector<TrackingBodyInfoStuct> a;
    std::vector<TrackingBodyInfoStuct> b;
    float sumX = 0.0f;
    float sumY = 0.0f;
    EXPECT_EQ(JudgeDetectedLength(s.stb(), a, b, sumX, sumY), c.expected);
    ASSERT_EQ(a.size(), c.expectedCount);
    ASSERT_EQ(b.size(), c.expectedCount);
    float wantX = 0.0f;
    float wantY = 0.0f;
    for (size_t i = 0; i < c.expectedCount; ++i) {
        EXPECT_DOUBLE_EQ(a[i].bboxCenterX, 100.0 * static_cast<double>(i + 1));
        wantX += static_cast<float>(100.0 * static_cast<double>(i + 1));
        wantY += static_cast<float>(0.5 * static_cast<double>(6 - i));
    }
    EXPECT_FLOAT_EQ(sumX, wantX);
    EXPECT_FLOAT_EQ(sumY, wantY);
}

INSTANTIATE_TEST_SUITE_P(Display, DetectedLength,
                         ::testing::Values(LengthCase{"AllSevenTracked", 0u, 7, 0},
                                           LengthCase{"NewestUntracked", 1u << 0, 6, 1},
                                           LengthCase{"OldestUntracked", 1u << 6, 0, 1},
                                           LengthCase{"GapInTheMiddle", 1u << 3, 3, 1}),
                         [](const ::testing::TestParamInfo<LengthCase>& p) { return p.param.name; });

}  // namespace
