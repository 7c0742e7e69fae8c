// The stb layer's tracking step: its refusals, the step on a stream without a library (candidate rules, reuse count,
// history) and frames of detection through the test tracking library. Suites named FullLibrary run with the
// loader's search path on the full test library (see CMakeLists.txt); TrackingStep suites need none.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "TrackingHostStream.h"
#include "core/STB.h"
#include "core/STBHeader.h"
#include "core/STBProcess.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingLibrary.h"
#include "core/tracking/TrackingParam.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "support/StreamParam.h"
#include "support/TestTracker.h"

namespace {

using ruvov3test::CountMessage;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;
using trackingtest::Body;
using trackingtest::SetBodies;
using trackingtest::TrackingStream;

constexpr int kStepSwitch = 13;  // g_switch byte of the step's own lines

struct StepSwitchOn {
    StepSwitchOn() { g_switch[kStepSwitch] = 1; }
    ~StepSwitchOn() { ResetDebugSwitches(); }
};

// --- Refusals ---

struct RefusalCase {
    const char* name;
    bool withTracking;
    const char* error;
};
RUVOV3_PRINT_ROW_BY_NAME(RefusalCase)

class TrackingStepRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TrackingStepRefusal, OneErrorLineAndNothingElse) {
    const RefusalCase& c = GetParam();
    TrackingStream s(c.withTracking);
    s.stb()->trackingEnable = 0;
    if (c.withTracking) s.tp()->reuseTimeCount = 5;
    SetBodies(s.Frame(1)->bboxInfo, {Body(10, 10, 50, 50, 4, 1)});
    LogCapture logs;
    GetTrackingBboxInfo(s.stb(), ObjectDetectionInfoTag{});
    EXPECT_EQ(CountMessage(logs, LOG_ERROR, c.error), 1u);
    EXPECT_EQ(logs.Lines().size(), 1u);
    EXPECT_EQ(s.Frame(0)->bboxInfo.srcWidth, 0);  // the newest frame's records were not prepared
    if (c.withTracking) {
        EXPECT_EQ(s.tp()->reuseTimeCount, 5);
        EXPECT_EQ(s.tp()->isFirstTrackingVecUpdate, 1);
        EXPECT_EQ(s.tp()->lastTrackLockedId, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Step, TrackingStepRefusal,
    ::testing::Values(RefusalCase{"NoTrackingState", false, "stb->trackingParam is nullptr, early returned."},
                      RefusalCase{"TrackingOff", true, "stb->trackingEnable is 0, early returned."}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// --- The step without a library: the detection is refused, the frame before the newest still goes through the
// candidate rules into the history ---

struct StepCase {
    const char* name;
    bool candidateSeenEnough;  // one person with id 5 in each of the 15 frames before the newest
    int expectedReuseCount;
    uint8_t expectedTracked;  // of the frame before the newest, and so of the history's newest entry
};
RUVOV3_PRINT_ROW_BY_NAME(StepCase)

class TrackingStepNoLibrary : public ::testing::TestWithParam<StepCase> {};

TEST_P(TrackingStepNoLibrary, AdjustsTheFrameBeforeTheNewestAndPushesItIntoTheHistory) {
    const StepCase& c = GetParam();
    StepSwitchOn lines;
    TrackingStream s;
    s.stb()->trackingEnable = 1;
    s.SetStages(0, 0);
    s.tp()->uxShowScence = 1;
    s.tp()->reuseTimeCount = 3;
    for (int back = 1; back <= 15; ++back) {
        SetBodies(s.Frame(back)->bboxInfo, {Body(100, 100, 50, 120, c.candidateSeenEnough || back < 9 ? 5 : 6)});
    }
    LogCapture logs;
    GetTrackingBboxInfo(s.stb(), ObjectDetectionInfoTag{});
    // No library: the detection job of the newest frame is refused, its records are still prepared.
    EXPECT_EQ(CountMessage(logs, LOG_DEBUG, "Get Tracking Bbox process failed, code -2147483648"), 1u);
    EXPECT_EQ(s.Frame(0)->bboxInfo.srcWidth, 1920);
    const TrackingBodyInfoStuct& last = s.Frame(1)->bboxInfo;
    EXPECT_EQ(last.hero.isTracked, c.expectedTracked);
    EXPECT_EQ(s.tp()->reuseTimeCount, c.expectedReuseCount);
    EXPECT_EQ(CountMessage(logs, LOG_DEBUG, "stb->k:40, newFrame.isTracked is adjusted to 1."),
              c.expectedTracked == 1 ? 1u : 0u);
    EXPECT_EQ(s.tp()->isFirstTrackingVecUpdate, 0);
    for (const TrackingBodyInfoStuct& h : s.tp()->trackingInfoVec) {
        EXPECT_EQ(h.hero.isTracked, c.expectedTracked);
        EXPECT_EQ(h.hero.id, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Step, TrackingStepNoLibrary,
                         ::testing::Values(StepCase{"CandidatePromotedKeepsTheReuseCount", true, 3, 1},
                                           StepCase{"NothingAdjustedResetsTheReuseCount", false, 0, 0}),
                         [](const ::testing::TestParamInfo<StepCase>& p) { return p.param.name; });

// --- Frames of detection through the test tracking library ---

// The camera application's records as ProceedDataForTracking leaves them.
struct LibraryHost {
    ObjectDetectionInputParam input{};
    ObjectDetectionOutputParam output{};
    int libraryOut = 0;
    ObjectDetectionProcessPara process{&input, &output, &libraryOut};
    LibraryHost() { input.pushPullMode = 1; }
};

ZoRudezIvurodEveOutput TwoUntrackedPeople() {
    ZoRudezIvurodEveOutput out{};
    out.dstOutWidth = 3840;
    out.dstOutHeight = 2160;
    out.bodyNum = 2;
    out.bodyInfo[0].x = 100;
    out.bodyInfo[0].y = 200;
    out.bodyInfo[0].width = 300;
    out.bodyInfo[0].height = 500;
    out.bodyInfo[0].id = 5;
    out.bodyInfo[1].x = 900;
    out.bodyInfo[1].y = 200;
    out.bodyInfo[1].width = 100;
    out.bodyInfo[1].height = 100;
    out.bodyInfo[1].id = 6;
    return out;
}

// A stream made with tracking on through the full test library, on the telephoto camera at zoom 20 with the host's
// records handed in and an image in the newest interface slot.
struct DetectingStream {
    DetectingStream() {
        param = trackingtest::MakeTrackingStbParam(allocator.Record(), 20);
        stb = stb_header_new(&param, sizeof(param));
        if (stb == nullptr || stb->trackingParam == nullptr) return;
        stb->productID = 29;
        stb->sensorId = 8;
        stb->zoomRatioCur = 20.0f;
        stb->trackingParam->smartTrackingProcessPara = &host.process;
        stb->interfaceFrames.counter = 7;
        OpenClFrameInfoTag& slot = stb->interfaceFrames.frames[(7 + kStbInterfaceSlots - 1) % kStbInterfaceSlots];
        slot.buffer = image;
        slot.width = 1920;
        slot.height = 1080;
        slot.stride = 1920;
    }
    ~DetectingStream() {
        if (stb == nullptr) return;
        stb_header_stop(stb);
        stb_header_destroy(stb);
    }
    DetectingStream(const DetectingStream&) = delete;
    DetectingStream& operator=(const DetectingStream&) = delete;
    // The next frame k enters the ring with the sizes of the stream.
    StbFrameInfo* NextFrame(int k) {
        stb->k = k;
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        StbFrameInfo* frame = StbFrameBack(stb, 0);
        frame->srcWidth = 4000;
        frame->srcHeight = 3000;
        frame->dstWidth = 3840;
        frame->dstHeight = 2160;
        frame->outWidth = 3840;
        frame->outHeight = 2160;
        return frame;
    }

    ruvov3test::FakeAllocator allocator;
    STBHeaderNewParamTag param{};
    LibraryHost host;
    unsigned char image[64] = {};
    _stb_header_t* stb = nullptr;
};

// Two people the library finds but does not track, frame after frame: from the first frame whose 15 frames before
// it all saw them (and k past the margin), the first of them is shown as the subject of the frame before the newest.
TEST(FullLibraryStep, CandidateShownOnceSeenInFifteenDetectedFrames) {
    ruvov3test::TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    tracker.SetAnswer(TwoUntrackedPeople());
    DetectingStream s;
    _stb_header_t* stb = s.stb;
    ASSERT_NE(stb, nullptr);
    ASSERT_NE(stb->trackingParam, nullptr);
    ASSERT_EQ(stb->img_num, 0);
    TrackingParam* tp = stb->trackingParam;
    constexpr int kFrames = 30;
    constexpr int kFirstShown = 17;  // frames 1 .. 15 back of it detected, and k > img_num + 16
    for (int n = 0; n < kFrames; ++n) {
        s.NextFrame(n);
        tp->reuseTimeCount = 2;
        GetTrackingBboxInfo(stb, ObjectDetectionInfoTag{});
        const TrackingBodyInfoStuct& last = StbFrameBack(stb, 1)->bboxInfo;
        if (n == 0) continue;  // the frame before the first one was never detected
        const uint8_t shown = n >= kFirstShown ? 1 : 0;
        ASSERT_EQ(last.bodyNum, 2) << "frame " << n;
        EXPECT_EQ(last.hero.isTracked, shown) << "frame " << n;
        EXPECT_EQ(last.hero.id, 5) << "frame " << n;
        EXPECT_EQ(tp->trackingInfoVec.back().hero.isTracked, shown) << "frame " << n;
        EXPECT_EQ(tp->reuseTimeCount, shown == 1 ? 2 : 0) << "frame " << n;
        EXPECT_EQ(tp->lastMostShowId, shown == 1 ? 5 : 0) << "frame " << n;
    }
    stb_header_stop(stb);
    EXPECT_EQ(tracker.Calls().processCalls, kFrames);
    stb_header_destroy(stb);
    s.stb = nullptr;
    EXPECT_EQ(tracker.Calls().destroyCalls, 1);
}

// A slow detection of one frame and no detection on the next (zoom below the start): the next step still collects
// the slow job before it judges that frame and pushes it into the history.
TEST(FullLibraryStep, StepCollectsTheLastJobWhenTheNextDetectionIsRefused) {
    ruvov3test::TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    ZoRudezIvurodEveOutput answer = TwoUntrackedPeople();
    answer.bodyInfo[1].isTracked = 1;
    tracker.SetAnswer(answer);
    tracker.SetProcessDelayMs(150);
    DetectingStream s;
    ASSERT_NE(s.stb, nullptr);
    ASSERT_NE(s.stb->trackingParam, nullptr);
    TrackingParam* tp = s.stb->trackingParam;
    s.NextFrame(0);
    GetTrackingBboxInfo(s.stb, ObjectDetectionInfoTag{});
    s.stb->zoomRatioCur = 2.0f;
    s.NextFrame(1);
    GetTrackingBboxInfo(s.stb, ObjectDetectionInfoTag{});
    EXPECT_EQ(tracker.Calls().processCalls, 1);
    EXPECT_EQ(tp->lastTrackLockedId, 6);
    EXPECT_EQ(tp->trackingInfoVec.back().hero.id, 6);
    EXPECT_EQ(tp->trackingInfoVec.back().hero.isTracked, 1);
}

}  // namespace
