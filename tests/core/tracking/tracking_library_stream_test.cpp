// A tracking stream driven as a camera application drives it, its detections coming from the test tracking library:
// per frame the host's input through ProceedDataForTracking, the stb layer's tracking step, the frame step through
// the C entry, then the crop window and the subject box for the display. The library answers a person walking
// across the image, tracked from the touch on. Runs with the full test library on the loader's search path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DeliveredGrid.h"
#include "TrackingHostStream.h"
#include "core/STBHeader.h"
#include "core/STBProcess.h"
#include "core/VURAVAHandle.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingHost.h"
#include "core/tracking/TrackingStage.h"
#include "support/CountingNew.h"
#include "support/StreamParam.h"
#include "support/TeleMatchStream.h"
#include "support/TestTracker.h"

namespace {

using ruvov3test::TeleMatchStream;
using trackingtest::CheckDeliveredGrid;
using trackingtest::DeliveredGrid;
using trackingtest::HostRecords;

constexpr int kFrames = 300;
constexpr int kWarmUp = 8;
constexpr int kTouchExitFrame = 2;  // ends the hold the stream starts in
constexpr int kTouchFrame = 30;
constexpr int kOutStep = 20;
constexpr int kBodyWidth = 300;
constexpr int kBodyHeight = 600;

// Top-left corner of the person in source pixels: from the left third across to the right third and back, bobbing
// up and down, at most about 7 pixels a frame.
int BodyX(int n) { return static_cast<int>(std::lround(1850.0 - 240.0 * std::cos(2.0 * M_PI * n / 220.0))); }
int BodyY(int n) { return static_cast<int>(std::lround(1260.0 + 90.0 * std::sin(2.0 * M_PI * n / 160.0))); }

// The library's answer for the frame of call n: one person, tracked once the host has touched it.
ZoRudezIvurodEveOutput Answer(int n) {
    ZoRudezIvurodEveOutput out{};
    out.dstOutWidth = 3840;
    out.dstOutHeight = 2160;
    out.bodyNum = 1;
    out.bodyInfo[0].x = BodyX(n);
    out.bodyInfo[0].y = BodyY(n);
    out.bodyInfo[0].width = kBodyWidth;
    out.bodyInfo[0].height = kBodyHeight;
    out.bodyInfo[0].id = 7;
    out.bodyInfo[0].isTracked = n > kTouchFrame ? 1 : 0;
    return out;
}

struct FrameRecord {
    ResultCode code;
    int32_t gridResult;
    int stage;
    int nextStage;
    float stepRatio;
    double doc[2];
    double detected[2];  // box centre of the frame two before the newest, as its detection left it
    uint8_t detectedTracked;
    int32_t detectedId;
    DeliveredGrid grid;
    ObjectDetectionOutputParam ux;
    size_t allocations;
};

struct StreamRun {
    std::vector<FrameRecord> frames;
    int processCalls = 0;
};

// The telephoto entry stream made a tracking stream as the constructor makes one with tracking on (the tracking
// set-up with the library and its configuration), then the host's records and an image in every interface slot.
class LibraryTrackingStream {
  public:
    LibraryTrackingStream() {
        STBHeaderNewParamTag param = trackingtest::MakeTrackingStbParam(stream.allocator.Record(), kOutStep);
        stb()->trackingEnable = 1;
        setUp = TrackingSetupForStream(stb(), &param);
        // Nothing in the engine sets the flag that admits the host's records; a host's build would.
        if (stb()->trackingParam != nullptr) stb()->trackingParam->odInfoLoadSuccess = 1;
        host.in.pushPullMode = 1;
        for (int i = 0; i < kStbInterfaceSlots; ++i) {
            OpenClFrameInfoTag& slot = stb()->interfaceFrames.frames[i];
            slot.buffer = image;
            slot.width = 1920;
            slot.height = 1080;
            slot.stride = 1920;
        }
    }
    LibraryTrackingStream(const LibraryTrackingStream&) = delete;
    LibraryTrackingStream& operator=(const LibraryTrackingStream&) = delete;

    _stb_header_t* stb() const { return stream.handle->stbHandle; }
    QptParam* qpt() const { return stb()->pathHandle->featureInfoCur->qptParam; }

    // Frame n as a host runs it: a touch exit at the display's origin, later a touch on the middle of the display.
    FrameRecord Frame(int n) {
        FrameRecord r{};
        stream.Fill(n);
        host.in.isTouch = n == kTouchFrame || n == kTouchExitFrame ? 1 : 0;
        host.in.touchPoint = n == kTouchFrame ? TouchPoint{500, 500} : TouchPoint{0, 0};
        {
            ruvov3test::AllocationCounter counter;
            // The frame before the newest is still being detected on worker 1: the touch looks at the one before.
            ProceedDataForTracking(stb(), host.tag, StbFrameBack(stb(), 2));
            GetTrackingBboxInfo(stb(), host.tag);
            r.code = stream.Call();
            ReturnCropInfoForUX(stb(), &host.tag);
            ReturnTrackingDataForUX(stb(), &host.tag);
            r.allocations = counter.Count();
        }
        return r;
    }

    TeleMatchStream stream;
    HostRecords host;
    unsigned char image[64] = {};
    bool setUp = false;
};

StreamRun RunStream() {
    StreamRun run;
    ruvov3test::TestTracker tracker;
    if (!tracker.Loaded()) return run;
    {
        LibraryTrackingStream s;
        if (!s.setUp) return run;
        run.frames.reserve(kFrames);
        for (int n = 0; n < kFrames; ++n) {
            // One answer queued per frame; the calls take them in order.
            if (!tracker.QueueAnswer(Answer(n))) return run;
            FrameRecord r = s.Frame(n);
            const StbFrameInfo* f = StbFrameBack(s.stb(), 0);
            // Detected in the frame before and waited for by this frame's tracking step.
            const StbFrameInfo* before = StbFrameBack(s.stb(), 2);
            r.gridResult = s.stream.result.gridCalculateResult;
            r.stage = f->trackingStage;
            r.nextStage = f->trackingStageNext;
            r.stepRatio = f->stepRatio;
            r.doc[0] = s.qpt()->trackingDoc.back()[0];
            r.doc[1] = s.qpt()->trackingDoc.back()[1];
            r.detected[0] = before->bboxInfo.bboxCenterX;
            r.detected[1] = before->bboxInfo.bboxCenterY;
            r.detectedTracked = before->bboxInfo.hero.isTracked;
            r.detectedId = before->bboxInfo.hero.id;
            r.ux = s.host.out;
            r.grid = CheckDeliveredGrid(s.stream.result.warpInfo, *f);
            run.frames.push_back(r);
        }
    }
    run.processCalls = tracker.Calls().processCalls;
    return run;
}

class FullLibraryStream300 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { first_ = new StreamRun(RunStream()); }
    static void TearDownTestSuite() {
        delete first_;
        first_ = nullptr;
    }
    static const StreamRun& Run() { return *first_; }
    static const FrameRecord& At(int n) { return first_->frames[static_cast<size_t>(n)]; }
    void SetUp() override {
        ASSERT_EQ(Run().frames.size(), static_cast<size_t>(kFrames)) << "the stream did not run to its end";
    }

  private:
    static StreamRun* first_;
};
StreamRun* FullLibraryStream300::first_ = nullptr;

TEST_F(FullLibraryStream300, GridsStayFiniteAndInsideThePads) {
    for (int n = 0; n < kFrames; ++n) {
        const FrameRecord& r = At(n);
        ASSERT_EQ(r.code, RC_OK) << "frame " << n;
        ASSERT_EQ(r.gridResult, 0) << "frame " << n;
        ASSERT_TRUE(r.grid.finite) << "frame " << n;
        EXPECT_LE(r.grid.overPadX, 0.0f) << "frame " << n;
        EXPECT_LE(r.grid.overPadY, 0.0f) << "frame " << n;
    }
}

// The first frame's detection is refused (its zoom arrives with its step); every later frame makes one call on the
// record that was newest before its step, waited for by the next frame's tracking step: the person's reference
// point (middle of the box, 0.4 of its height from the top), tracked after the touch.
TEST_F(FullLibraryStream300, EveryLaterFrameDetectsAndTheAnswerReachesItsFrame) {
    EXPECT_EQ(Run().processCalls, kFrames - 1);
    for (int n = 3; n < kFrames; ++n) {
        const ZoRudezIvurodEveOutput a = Answer(n - 2);
        const FrameRecord& r = At(n);
        EXPECT_EQ(r.detected[0], a.bodyInfo[0].x + 0.5 * kBodyWidth) << "frame " << n;
        EXPECT_EQ(r.detected[1], a.bodyInfo[0].y + 0.4 * kBodyHeight) << "frame " << n;
        // Before the touch the candidate rules may show the person as tracked; after it the library tracks it.
        if (a.bodyInfo[0].isTracked != 0) {
            EXPECT_EQ(r.detectedTracked, 1) << "frame " << n;
        }
        EXPECT_EQ(r.detectedId, 7) << "frame " << n;
    }
}

// The host's touches drive the stage machine: the exit ends the hold and fades over outStep frames to no tracking,
// the candidate is shown, the touch on it locks on. The doc stays finite and moves by at most the longest step.
TEST_F(FullLibraryStream300, TouchesDriveTheStagesAndTheDocMovesWithinTheSteps) {
    int n = 0;
    for (; n <= kTouchExitFrame; ++n) EXPECT_EQ(At(n).stage, 5) << "frame " << n;
    for (; n <= kTouchExitFrame + kOutStep; ++n) {
        ASSERT_EQ(At(n).stage, kTrackStageMovingOut) << "frame " << n;
        EXPECT_FLOAT_EQ(At(n).stepRatio, static_cast<float>(n - kTouchExitFrame) / kOutStep) << "frame " << n;
    }
    for (; n <= kTouchFrame; ++n) {
        ASSERT_EQ(At(n).stage, kTrackStageNone) << "frame " << n;
        EXPECT_EQ(At(n).ux.returnType, TRACKING_RETURN_CANDIDATE) << "frame " << n;
    }
    EXPECT_EQ(At(kTouchFrame + 1).stage, kTrackStageLocking);
    EXPECT_EQ(At(kTouchFrame + 2).ux.returnType, TRACKING_RETURN_TRACKED);
    for (n = 1; n < kFrames; ++n) {
        for (int a = 0; a < 2; ++a) {
            ASSERT_TRUE(std::isfinite(At(n).doc[a])) << "frame " << n;
            EXPECT_LE(std::fabs(At(n).doc[a] - At(n - 1).doc[a]), 15.0) << "frame " << n << " axis " << a;
        }
    }
}

// The crop window handed to the display lies inside the source image and has the output's size.
TEST_F(FullLibraryStream300, CropWindowInsideTheImage) {
    for (int n = 0; n < kFrames; ++n) {
        const ObjectDetectionOutputParam& ux = At(n).ux;
        ASSERT_EQ(ux.cropWidth, 3840) << "frame " << n;
        ASSERT_EQ(ux.cropHeight, 2160) << "frame " << n;
        EXPECT_LE(ux.cropX, 4000u - 3840u) << "frame " << n;
        EXPECT_LE(ux.cropY, 3000u - 2160u) << "frame " << n;
    }
}

TEST_F(FullLibraryStream300, SecondRunGivesTheSameBits) {
    const StreamRun second = RunStream();
    ASSERT_EQ(second.frames.size(), Run().frames.size());
    EXPECT_EQ(second.processCalls, Run().processCalls);
    for (int n = 0; n < kFrames; ++n) {
        const FrameRecord& a = At(n);
        const FrameRecord& b = second.frames[static_cast<size_t>(n)];
        ASSERT_EQ(a.grid.hash, b.grid.hash) << "frame " << n;
        ASSERT_EQ(std::memcmp(a.doc, b.doc, sizeof(a.doc)), 0) << "frame " << n;
        ASSERT_EQ(std::memcmp(a.detected, b.detected, sizeof(a.detected)), 0) << "frame " << n;
        ASSERT_EQ(std::memcmp(&a.ux, &b.ux, sizeof(a.ux)), 0) << "frame " << n;
        ASSERT_EQ(a.stage, b.stage) << "frame " << n;
        ASSERT_EQ(a.nextStage, b.nextStage) << "frame " << n;
    }
}

TEST_F(FullLibraryStream300, WarmFramesAllocateNothing) {
    for (int n = kWarmUp; n < kFrames; ++n) EXPECT_EQ(At(n).allocations, 0u) << "frame " << n;
}

}  // namespace
