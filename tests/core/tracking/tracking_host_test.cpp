// Host entries of subject tracking: the record checks and their normalisation, the touch decisions of the proceed
// entries, their refusals, the crop window and the box returned for each tracking stage, and the moon-scene forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "TrackingHostStream.h"
#include "core/STBHeader.h"
#include "core/tracking/TrackingHost.h"
#include "core/tracking/TrackingParam.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3test::CountMessage;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;
using trackingtest::Body;
using trackingtest::DebugLinesOn;
using trackingtest::HostRecords;
using trackingtest::SetBodies;
using trackingtest::TrackingStream;

// --- Record checks ---

enum class Missing { None, Process, Input, Output };

// The first group of numbers goes into the input record, the want group is what must stand there
// after the check. In rows that expect 0 both groups are equal, because a refusal leaves the input
// as it was.
struct CheckCase {
    const char* name;
    uint8_t size;
    Missing missing;
    int32_t rotation, pushPullMode, touchX, touchY;
    int expected;
    const char* error;  // the refusal's line, or null
    int32_t wantRotation, wantPushPull, wantX, wantY;
};
RUVOV3_PRINT_ROW_BY_NAME(CheckCase)

class RecordCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RecordCheck, RefusesBadRecordsAndNormalisesTheInput) {
    const CheckCase& c = GetParam();
    HostRecords r;
    // The check accepts a size byte of 16 only; 15 is refused before the odd rotation, mode and
    // touch values of that row are changed.
    r.tag.size = c.size;
    // Only the pointer is cleared. The input record itself lives in r, so the comparisons at the
    // end can read it even in the row that withholds it.
    if (c.missing == Missing::Process) r.tag.objectDetectionProcessPara = nullptr;
    if (c.missing == Missing::Input) r.process.inputParam = nullptr;
    if (c.missing == Missing::Output) r.process.outputParam = nullptr;
    r.in.rotation = c.rotation;
    r.in.pushPullMode = c.pushPullMode;
    r.in.touchPoint = TouchPoint{c.touchX, c.touchY};
    LogCapture logs;
    // The check reads no stream state: it also serves a host before any stream exists.
    EXPECT_EQ(CheckObjectDetectionInfoValid(nullptr, r.tag), c.expected);
    if (c.error != nullptr) {
        EXPECT_EQ(CountMessage(logs, LOG_ERROR, c.error), 1u);
        // A refusal stops at the first fault: its own line is the only one in the log.
        EXPECT_EQ(logs.Lines().size(), 1u);
    }
    // Traced for OddValuesNormalised: rotation 45 is none of 0/90/180/270 and becomes 90, mode 7
    // becomes 0, and touch (-5, 1200) is held to 0..1000 as (0, 1000). A rotation of 360 also
    // becomes 90, not 0, and a mode of -1 becomes 0.
    EXPECT_EQ(r.in.rotation, c.wantRotation);
    EXPECT_EQ(r.in.pushPullMode, c.wantPushPull);
    EXPECT_EQ(r.in.touchPoint.x, c.wantX);
    EXPECT_EQ(r.in.touchPoint.y, c.wantY);
}

INSTANTIATE_TEST_SUITE_P(
    Host, RecordCheck,
    ::testing::Values(CheckCase{"SizeByte15", 15, Missing::None, 45, 7, -5, 1200, 0,
                                "ObjectDetectionInfo size(15) error != 16.", 45, 7, -5, 1200},
                      CheckCase{"NoProcessRecord", 16, Missing::Process, 0, 1, 5, 5, 0,
                                "objDetectionInfo.objectDetectionProcessPara is nullptr.", 0, 1, 5, 5},
                      CheckCase{"NoInput", 16, Missing::Input, 0, 1, 5, 5, 0,
                                "objDetectionInfo.objectDetectionProcessPara->inputParam is nullptr.", 0, 1, 5, 5},
                      CheckCase{"NoOutput", 16, Missing::Output, 45, 7, 5, 5, 0,
                                "objDetectionInfo.objectDetectionProcessPara->outputParam is nullptr.", 45, 7, 5, 5},
                      CheckCase{"OddValuesNormalised", 16, Missing::None, 45, 7, -5, 1200, 1, nullptr, 90, 0, 0, 1000},
                      CheckCase{"NegativePushPullIsLarge", 16, Missing::None, 360, -1, 1001, -1, 1, nullptr, 90, 0,
                                1000, 0},
                      CheckCase{"UsualValuesKept", 16, Missing::None, 270, 1, 0, 1000, 1, nullptr, 270, 1, 0, 1000}),
    [](const ::testing::TestParamInfo<CheckCase>& p) { return p.param.name; });

TEST(RecordCheck, ResetsAreDebugLines) {
    // Without an expected error the table does not look at the log, so the reset messages are
    // checked here, with debug output on before the call.
    DebugLinesOn debug;
    HostRecords r;
    r.in.rotation = 45;
    r.in.pushPullMode = 7;
    LogCapture logs;
    EXPECT_EQ(CheckObjectDetectionInfoValid(nullptr, r.tag), 1);
    // The mode is logged as received, 7, although the record holds 0 afterwards.
    EXPECT_TRUE(HasMessage(logs, LOG_DEBUG, "pushPullMode origin:7"));
    EXPECT_TRUE(HasMessage(logs, LOG_DEBUG, "ori pushpullmode is not 0/1, reset to 0."));
    EXPECT_TRUE(HasMessage(logs, LOG_DEBUG, "ori rotation is not 0/90/180/270, reset to 90."));
}

// Moon scene: the touch point is held to the newest frame's source size (1920 x 1080), resets are errors.
TEST(RecordCheckMoon, HoldsTheTouchToTheSourceAndRefusesMissingRecords) {
    TrackingStream s;
    HostRecords r;
    TrackingInputPara in{&r.in};
    r.in.rotation = 45;
    r.in.pushPullMode = 3;
    // The bounds are in source pixels, not the 0..1000 of the ordinary check: 2000 comes back as
    // 1920 and -3 as 0.
    r.in.touchPoint = TouchPoint{2000, -3};
    LogCapture logs;
    EXPECT_EQ(CheckObjectDetectionInfoValidMoon(s.stb(), &in), 1);
    EXPECT_EQ(r.in.touchPoint.x, 1920);
    EXPECT_EQ(r.in.touchPoint.y, 0);
    EXPECT_EQ(r.in.rotation, 90);
    EXPECT_EQ(r.in.pushPullMode, 0);
    EXPECT_TRUE(HasMessage(logs, LOG_ERROR, "ori rotation is not 0/90/180/270, reset to 90."));
    EXPECT_TRUE(HasMessage(logs, LOG_ERROR, "ori pushpullmode is not 0/1, reset to 0."));
    // Clearing the log makes sure the refusal lines found below come from the calls below.
    logs.Clear();
    EXPECT_EQ(CheckObjectDetectionInfoValidMoon(s.stb(), nullptr), 0);
    EXPECT_TRUE(HasMessage(logs, LOG_ERROR, "inTrackInfo is nullptr."));
    // The outer record is present now and only its inner pointer is null, which has a message of
    // its own.
    in.inputParam = nullptr;
    EXPECT_EQ(CheckObjectDetectionInfoValidMoon(s.stb(), &in), 0);
    EXPECT_TRUE(HasMessage(logs, LOG_ERROR, "inTrackInfo->inputParam is nullptr."));
}

// --- Proceed: touch decisions ---

struct TouchCase {
    const char* name;
    uint8_t isTouch;
    int32_t x, y;
    // Type returned with the last box: 1 tracked, 2 candidate, 3 nothing shown. After 3 a touch
    // counts only if the frame passed in is tracked; otherwise isTouchIn stays 0 and the status
    // goes to 5.
    int32_t lastReturnUXType;
    uint8_t frameTracked;
    // 3 with tracking not enabled means the selection came to nothing: even without a touch the
    // entry reports an exit and sets the status to 0. With 5 a selecting touch is reported but the
    // status stays 5.
    int32_t lastUxStatus;
    // 0 turns a status of 5 into 0. From a status of 0 the next touch can then move it to 3, as
    // the last row of the table shows.
    int32_t lastKnownStage;  // next stage of the delivered frame
    // An exit needs both coordinates to be zero: (0, 0) exits, while (0, 500) on the left edge
    // still selects.
    int32_t wantIn, wantExit, wantUxStatus;
};
RUVOV3_PRINT_ROW_BY_NAME(TouchCase)

class ProceedTouch : public ::testing::TestWithParam<TouchCase> {};

// The stream's tracking is not enabled (hand-built, no library): the enable test answers "not enabled".
TEST_P(ProceedTouch, TouchInExitAndDisplayStatus) {
    const TouchCase& c = GetParam();
    TrackingStream s;
    // Without this flag the entry returns early with an error line, and none of the decisions
    // below would be reached.
    s.tp()->odInfoLoadSuccess = 1;
    s.tp()->lastReturnUXType = c.lastReturnUXType;
    s.tp()->lastUxStatus = c.lastUxStatus;
    s.Frame(2)->trackingStageNext = c.lastKnownStage;
    // Two different frames feed the decision: the tracked flag comes from the frame passed in, one
    // back, and the stage from the frame two back.
    StbFrameInfo* given = s.Frame(1);
    given->bboxInfo.hero.isTracked = c.frameTracked;
    HostRecords r;
    r.in.isTouch = c.isTouch;
    r.in.touchPoint = TouchPoint{c.x, c.y};
    ProceedDataForTracking(s.stb(), r.tag, given);
    // The stream keeps the address of the caller's record, not a copy, so the record has to
    // outlive the stream's use of it.
    EXPECT_EQ(s.tp()->smartTrackingProcessPara, &r.process);
    EXPECT_EQ(s.tp()->isTouchIn, c.wantIn);
    EXPECT_EQ(s.tp()->isTouchExit, c.wantExit);
    EXPECT_EQ(s.tp()->uxStatus, c.wantUxStatus);
    EXPECT_EQ(s.tp()->lastUxStatus, c.lastUxStatus);  // the detection job's preparation copies it
    // The newest frame receives the touch as the host gave it, even when the decision drops it: in
    // the row with nothing shown and no tracked frame isTouchIn is 0, yet the point (300, 400) is
    // stored.
    const TrackingBodyInfoStuct& newest = s.Frame(0)->bboxInfo;
    EXPECT_EQ(newest.isTouch, c.isTouch);
    EXPECT_EQ(newest.pointX, c.x);
    EXPECT_EQ(newest.pointY, c.y);
}

// Statuses: 5 at construction, 3 while a touch selects, 0 after an exit.
INSTANTIATE_TEST_SUITE_P(
    Host, ProceedTouch,
    ::testing::Values(TouchCase{"NoTouch", 0, 300, 400, 1, 0, 5, 3, 0, 0, 5},
                      TouchCase{"TouchAtOriginExits", 1, 0, 0, 1, 0, 5, 3, 0, 1, 0},
                      TouchCase{"TouchOnTheLeftEdgeSelects", 1, 0, 500, 1, 0, 0, 3, 1, 0, 3},
                      TouchCase{"TouchAfterAnExitSelects", 1, 300, 400, 2, 0, 0, 3, 1, 0, 3},
                      TouchCase{"TouchWhileStatusUnsetKeepsIt", 1, 300, 400, 1, 0, 5, 3, 1, 0, 5},
                      TouchCase{"NothingShownAndUntrackedDropsTheTouch", 1, 300, 400, 3, 0, 0, 3, 0, 0, 5},
                      TouchCase{"NothingShownButTrackedSelects", 1, 300, 400, 3, 1, 0, 3, 1, 0, 3},
                      TouchCase{"SelectingWhileTrackingOffExits", 0, 0, 0, 1, 0, 3, 3, 0, 1, 0},
                      TouchCase{"NoStageResetsTheStatus", 0, 0, 0, 1, 0, 5, 0, 0, 0, 0},
                      TouchCase{"TouchSelectsAfterTheNoStageReset", 1, 300, 400, 1, 0, 0, 0, 1, 0, 3}),
    [](const ::testing::TestParamInfo<TouchCase>& p) { return p.param.name; });

// Moon scene: the same touch rule, the rotation goes with the frame, the display status is not touched.
TEST(ProceedMoon, TouchRuleAndRotationOnly) {
    TrackingStream s;
    s.tp()->odInfoLoadSuccess = 1;
    HostRecords r;
    TrackingInputPara in{&r.in};
    r.in.isTouch = 1;
    r.in.touchPoint = TouchPoint{0, 640};
    r.in.rotation = 180;
    ProceedDataForTrackingMoon(s.stb(), &in);
    EXPECT_EQ(s.tp()->isTouchIn, 1);
    EXPECT_EQ(s.tp()->isTouchExit, 0);
    EXPECT_EQ(s.tp()->uxStatus, 5);
    // Unlike the ordinary entry, this one leaves the stream's pointer to the host's process record
    // unset.
    EXPECT_EQ(s.tp()->smartTrackingProcessPara, nullptr);
    EXPECT_EQ(s.Frame(0)->bboxInfo.rotation, 180);
    EXPECT_EQ(s.Frame(0)->bboxInfo.pointY, 640);
    // Both flags are decided anew on each call: the same stream goes from selecting to exiting,
    // and isTouchIn drops back to 0.
    r.in.touchPoint = TouchPoint{0, 0};
    ProceedDataForTrackingMoon(s.stb(), &in);
    EXPECT_EQ(s.tp()->isTouchIn, 0);
    EXPECT_EQ(s.tp()->isTouchExit, 1);
}

// --- Refusals: one error line and nothing else ---

enum class Entry { Proceed, ProceedMoon, ReturnMoon };

struct RefusalCase {
    const char* name;
    Entry entry;
    // False builds the stream without its tracking state. True builds it with the state but leaves
    // odInfoLoadSuccess unset, which is the other reason to refuse.
    bool withTracking;
    const char* error;
};
RUVOV3_PRINT_ROW_BY_NAME(RefusalCase)

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, OneErrorLineAndNothingWritten) {
    const RefusalCase& c = GetParam();
    TrackingStream s(c.withTracking);
    HostRecords r;
    r.in.isTouch = 1;
    // This touch would count as a selection if it were let in, so the zero flags checked below
    // show that the entry returned before deciding anything.
    r.in.touchPoint = TouchPoint{300, 400};
    TrackingInputPara in{&r.in};
    BodyInfoPara out{};
    LogCapture logs;
    switch (c.entry) {
        case Entry::Proceed:
            ProceedDataForTracking(s.stb(), r.tag, s.Frame(1));
            break;
        case Entry::ProceedMoon:
            ProceedDataForTrackingMoon(s.stb(), &in);
            break;
        case Entry::ReturnMoon:
            // Of the three entries only this one has its answer checked: -1 for a refusal, against
            // 0 for a served call.
            EXPECT_EQ(ReturnTrackingDataForUXMoon(s.stb(), &out), -1);
            break;
    }
    EXPECT_EQ(CountMessage(logs, LOG_ERROR, c.error), 1u);
    EXPECT_EQ(logs.Lines().size(), 1u);
    EXPECT_EQ(s.Frame(0)->bboxInfo.isTouch, 0);
    EXPECT_EQ(out.valid, 0);
    // The tracking state can be inspected only if the stream was built with it.
    if (c.withTracking) {
        EXPECT_EQ(s.tp()->smartTrackingProcessPara, nullptr);
        EXPECT_EQ(s.tp()->isTouchIn, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Host, Refusal,
                         ::testing::Values(RefusalCase{"ProceedBeforeTheRecordsAreLoaded", Entry::Proceed, true,
                                                       "odInfoLoadSuccess is false, early returned."},
                                           RefusalCase{"ProceedMoonBeforeTheRecordsAreLoaded", Entry::ProceedMoon, true,
                                                       "odInfoLoadSuccess is false, early returned."},
                                           RefusalCase{"ProceedWithoutTrackingState", Entry::Proceed, false,
                                                       "stb->trackingParam is nullptr, early returned."},
                                           RefusalCase{"ProceedMoonWithoutTrackingState", Entry::ProceedMoon, false,
                                                       "stb->trackingParam is nullptr, early returned."},
                                           RefusalCase{"ReturnMoonWithoutTrackingState", Entry::ReturnMoon, false,
                                                       "stb->trackingParam is nullptr, early returned."}),
                         [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// --- Crop window of the delivered frame ---

struct CropCase {
    const char* name;
    // The sum loses its fraction and is then held to the source: 96 + 3.7 = 99.7 gives 99 and 54 -
    // 2.5 = 51.5 gives 51. A negative sum such as 96 - 200 gives 0, one past the far edge gives
    // the source size (1920, 1080), and NaN of either sign gives 0.
    float diffX, diffY;  // displacement of the first grid point
    uint32_t wantX, wantY;
};
RUVOV3_PRINT_ROW_BY_NAME(CropCase)

class CropWindow : public ::testing::TestWithParam<CropCase> {};

// 1920 x 1080 cropped to 1728 x 972: centred corner (96, 54) plus the displacement.
TEST_P(CropWindow, CentredCornerPlusDisplacementInsideTheSource) {
    const CropCase& c = GetParam();
    TrackingStream s;
    s.stb()->gyro_block_diff[0] = c.diffX;
    s.stb()->gyro_block_diff[1] = c.diffY;
    s.Frame(0)->outWidth = 100;  // only the delivered frame (2 back) counts
    HostRecords r;
    // A fill pattern rather than zeros, so that a write of zeros to the reserved bytes would be
    // noticed too.
    std::memset(r.out.reserved0, 0xAB, sizeof(r.out.reserved0));
    ReturnCropInfoForUX(s.stb(), &r.tag);
    EXPECT_EQ(r.out.cropX, c.wantX);
    EXPECT_EQ(r.out.cropY, c.wantY);
    EXPECT_EQ(r.out.cropWidth, 1728);
    EXPECT_EQ(r.out.cropHeight, 972);
    for (uint8_t b : r.out.reserved0) EXPECT_EQ(b, 0xAB);
    // Filling in the crop window does not mark the record valid; that is left to
    // ReturnTrackingDataForUX.
    EXPECT_EQ(r.out.valid, 0);
}

INSTANTIATE_TEST_SUITE_P(Host, CropWindow,
                         ::testing::Values(CropCase{"WorkedExample", 3.7f, -2.5f, 99, 51},
                                           CropCase{"NoDisplacement", 0.0f, 0.0f, 96, 54},
                                           CropCase{"PastTheLeftAndTopEdges", -200.0f, -54.5f, 0, 0},
                                           CropCase{"PastTheRightAndBottomEdges", 5000.0f, 2000.0f, 1920, 1080},
                                           CropCase{"NotANumber", std::nanf(""), -std::nanf(""), 0, 0}),
                         [](const ::testing::TestParamInfo<CropCase>& p) { return p.param.name; });

// --- Box returned for the display ---

struct BoxCase {
    const char* name;
    int32_t stage;  // of the frame before the newest
    int imgNum;
    bool allTracked;  // the frames 1 .. img_num back
    int32_t rotation;
    // The centre is a reference point 0.4 of the height below the top of the upright box, not its
    // middle: 400 - 0.4 * 200 = 320. Rotation moves that share to another side: at 180 the top is
    // 400 - 0.6 * 200 = 280, at 90 the left edge is 500 - 0.4 * 100 = 460, at 270 it is 500 - 0.6
    // * 100 = 440. Other angles use the plain middle.
    double cx, cy;
    int32_t w, h;
    int32_t wantType;
    // The corner is worked out from the full size before the size is held to the source. For a
    // height of 2000 at y 1500 it is 1500 - 0.4 * 2000 = 700, while the height returned is 1080.
    int32_t x, y, bw, bh;
};
RUVOV3_PRINT_ROW_BY_NAME(BoxCase)

class ReturnedBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ReturnedBox, TypeAndBoxByStage) {
    const BoxCase& c = GetParam();
    TrackingStream s;
    // img_num is the look-ahead and also says how far back the delivered frame lies; the box, id
    // and rotation must be set on that frame.
    s.stb()->img_num = c.imgNum;
    StbFrameInfo* d = s.Frame(c.imgNum);
    d->bboxSmoInfo.bboxCenterX = c.cx;
    d->bboxSmoInfo.bboxCenterY = c.cy;
    d->bboxSmoInfo.hero.width = c.w;
    d->bboxSmoInfo.hero.height = c.h;
    d->bboxInfo.hero.id = 7;
    d->bboxInfo.rotation = c.rotation;
    for (int back = 1; back <= c.imgNum; ++back) s.Frame(back)->bboxInfo.hero.isTracked = 1;
    // One untracked frame in the span is enough to count as lost, here the delivered one itself.
    // With a look-ahead of 0 there is no frame to test, so locking on returns the box as tracked.
    if (!c.allTracked) s.Frame(c.imgNum)->bboxInfo.hero.isTracked = 0;
    // The stage is taken from one frame back, not from the delivered frame. Stages 2 and 3 return
    // the box whatever the tracked flags say; 0, 1 and 4 depend on them.
    s.Frame(1)->trackingStage = c.stage;
    HostRecords r;
    EXPECT_EQ(ReturnTrackingDataForUX(s.stb(), &r.tag), 0);
    EXPECT_EQ(r.out.valid, 1);
    EXPECT_EQ(r.out.id, 7);
    EXPECT_EQ(r.out.returnType, c.wantType);
    EXPECT_EQ(r.out.boxX, c.x);
    EXPECT_EQ(r.out.boxY, c.y);
    EXPECT_EQ(r.out.boxWidth, c.bw);
    EXPECT_EQ(r.out.boxHeight, c.bh);
    // The type is kept in the stream because the next touch decision depends on it.
    EXPECT_EQ(s.tp()->lastReturnUXType, c.wantType);
}

// Smoothed box of the delivered frame: centre (500, 400), 100 x 200; upright its corner is (450, 320).
INSTANTIATE_TEST_SUITE_P(
    Host, ReturnedBox,
    ::testing::Values(BoxCase{"NoStageAllDetectedCandidate", 0, 2, true, 0, 500, 400, 100, 200, 2, 450, 320, 100, 200},
                      BoxCase{"NoStageLostNothing", 0, 2, false, 0, 500, 400, 100, 200, 3, 0, 0, 0, 0},
                      BoxCase{"MovingOutAllDetectedCandidate", 4, 2, true, 0, 500, 400, 100, 200, 2, 450, 320, 100,
                              200},
                      BoxCase{"MovingOutLostNothing", 4, 2, false, 0, 500, 400, 100, 200, 3, 0, 0, 0, 0},
                      BoxCase{"MovingInTracked", 2, 2, false, 0, 500, 400, 100, 200, 1, 450, 320, 100, 200},
                      BoxCase{"FollowingTracked", 3, 2, false, 0, 500, 400, 100, 200, 1, 450, 320, 100, 200},
                      BoxCase{"LockingOnAllDetectedTracked", 1, 2, true, 0, 500, 400, 100, 200, 1, 450, 320, 100, 200},
                      BoxCase{"LockingOnLostNoBoxWhileTracking", 1, 2, false, 0, 500, 400, 100, 200, 4, 0, 0, 0, 0},
                      BoxCase{"LockingOnWithoutLookAhead", 1, 0, false, 0, 500, 400, 100, 200, 1, 450, 320, 100, 200},
                      BoxCase{"QuarterTurn", 3, 2, true, 90, 500, 400, 100, 200, 1, 460, 300, 100, 200},
                      BoxCase{"HalfTurn", 3, 2, true, 180, 500, 400, 100, 200, 1, 450, 280, 100, 200},
                      BoxCase{"ThreeQuarterTurn", 3, 2, true, 270, 500, 400, 100, 200, 1, 440, 300, 100, 200},
                      BoxCase{"OddRotationCentred", 3, 2, true, 45, 500, 400, 100, 200, 1, 450, 300, 100, 200},
                      BoxCase{"HeldInsideTheSource", 3, 2, true, 0, 30, 20, 3000, 200, 1, 0, 0, 1920, 200},
                      BoxCase{"BelowTheSource", 3, 2, true, 0, 2500, 1500, 100, 2000, 1, 1920, 700, 100, 1080}),
    [](const ::testing::TestParamInfo<BoxCase>& p) { return p.param.name; });

// A stream without tracking state is served too.
TEST(ReturnedBoxAlone, StreamWithoutTrackingState) {
    // There is no state in which to keep the returned type, so only the output record is checked;
    // stage 3 still yields type 1.
    TrackingStream s(false);
    s.Frame(1)->trackingStage = 3;
    HostRecords r;
    EXPECT_EQ(ReturnTrackingDataForUX(s.stb(), &r.tag), 0);
    EXPECT_EQ(r.out.returnType, 1);
    EXPECT_EQ(r.out.valid, 1);
}

// --- Moon scene ---

struct MoonCase {
    const char* name;
    int32_t stage;  // of the delivered frame
    // Power mode turns the type into 1 for the stages 5 and 6, which otherwise give 3 and 2. Stage
    // 3 gives 3 even with power mode on.
    bool power;
    int32_t wantType;
};
RUVOV3_PRINT_ROW_BY_NAME(MoonCase)

class MoonBox : public ::testing::TestWithParam<MoonCase> {};

TEST_P(MoonBox, FixedBoxTypeByMoonStage) {
    const MoonCase& c = GetParam();
    TrackingStream s;
    // The stage is set on the delivered frame, two back, whereas the ordinary box call takes it
    // from one frame back.
    s.Frame(2)->trackingStage = c.stage;
    // The two sizes expected below differ for this reason: the width of 2 fits the source, while
    // the height is cut to the single row left here.
    s.Frame(2)->srcHeight = 1;  // the box is held to the source
    s.stb()->moonParam.isPowerMode = c.power ? 1 : 0;
    BodyInfoPara out{};
    EXPECT_EQ(ReturnTrackingDataForUXMoon(s.stb(), &out), 0);
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.id, 1);
    EXPECT_EQ(out.boxX, 0);
    EXPECT_EQ(out.boxY, 0);
    EXPECT_EQ(out.boxWidth, 2);
    EXPECT_EQ(out.boxHeight, 1);
    EXPECT_EQ(out.returnType, c.wantType);
    // The moon form records its type in the same field as the ordinary one, so a later touch
    // decision sees whichever ran last.
    EXPECT_EQ(s.tp()->lastReturnUXType, c.wantType);
}

INSTANTIATE_TEST_SUITE_P(Host, MoonBox,
                         ::testing::Values(MoonCase{"OutOfMoon", 5, false, 3}, MoonCase{"OutOfMoonPower", 5, true, 1},
                                           MoonCase{"MoonStatic", 6, false, 2}, MoonCase{"MoonStaticPower", 6, true, 1},
                                           MoonCase{"TrackingStageShowsNothing", 3, true, 3}),
                         [](const ::testing::TestParamInfo<MoonCase>& p) { return p.param.name; });

}  // namespace
