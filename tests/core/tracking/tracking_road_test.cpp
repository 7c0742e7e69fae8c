// The stage machine on the frame road: a telephoto stream made a tracking stream, its frames carrying a subject box
// as the detection would leave it, through the 2.0 step of every frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "TrackingRoad.h"
#include "core/STB.h"
#include "core/STBHeader.h"
#include "core/tracking/TrackingStage.h"
#include "support/CountingNew.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/StreamParam.h"

namespace {

using trackingtest::TrackingRoad;

// The stream starts in the hold stage; a touch exit fades it out, a touch-in locks on to the subject, which the doc
// then approaches and follows as the frame road warps its box. Each frame's doc enters the translation state's doc
// window.
TEST(TrackingRoadTest, DocOfEveryFrameEntersTheWindowAndFollowsTheSubjectAfterATouch) {
    TrackingRoad road;
    ASSERT_NE(road.stb(), nullptr);
    road.tp.isValid = 1;
    ASSERT_EQ(road.Frame(0, 100.0, 30.0), RC_OK);
    EXPECT_EQ(road.tp.isValid, 0) << "the first frame starts the window validity afresh";
    std::vector<int> stages;
    std::vector<double> docX;
    std::vector<double> boxX;  // the warped box's offset, single precision
    auto run = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            ASSERT_EQ(road.Frame(n, 100.0, 30.0), RC_OK) << "frame " << n;
            const StbFrameInfo* f = StbFrameBack(road.stb(), 0);
            stages.push_back(f->trackingStage);
            const std::vector<double>& doc = road.qpt()->trackingDoc.back();
            docX.push_back(doc[0]);
            boxX.push_back(static_cast<float>(f->bbox3dInfo.bboxCenterX - 2000.0));
            ASSERT_EQ(doc, road.tp.lastSmoDoc) << "frame " << n;
        }
    };
    road.tp.isValid = 1;
    run(1, 4);
    EXPECT_EQ(road.tp.isValid, 1) << "only the first frame clears it";
    road.tp.isTouchExit = 1;
    run(4, 5);
    road.tp.isTouchExit = 0;
    run(5, 26);
    road.tp.isTouchIn = 1;
    run(26, 27);
    road.tp.isTouchIn = 0;
    run(27, 60);
    // Frames 1 to 4 hold (the stage the stream starts in), 5 to 24 fade, 25 and 26 wait, 27 to 31 lock on.
    std::vector<int> expected;
    expected.insert(expected.end(), 4, 5);
    expected.insert(expected.end(), 20, kTrackStageMovingOut);
    expected.insert(expected.end(), 2, kTrackStageNone);
    expected.insert(expected.end(), 5, kTrackStageLocking);
    ASSERT_EQ(std::vector<int>(stages.begin(), stages.begin() + 31), expected);
    const double start = docX[3];
    for (int i = 1; i <= 20; ++i) {
        const double ratio = static_cast<double>(static_cast<float>(i) / 20.0f);
        EXPECT_EQ(docX[3 + i], start + ratio * (0.0 - start)) << "fade frame " << i;
    }
    // Then the approach and, once it has arrived, the box itself.
    size_t i = 31;
    for (; i < stages.size() && stages[i] == kTrackStageMovingIn; ++i) {
        EXPECT_GT(docX[i], docX[i - 1]) << "frame " << i + 1;
        EXPECT_LE(docX[i] - docX[i - 1], 15.0f) << "frame " << i + 1;
    }
    EXPECT_GE(i, 36u) << "the approach takes several steps";
    ASSERT_LT(i, stages.size()) << "the approach never arrived";
    for (; i < stages.size(); ++i) {
        ASSERT_EQ(stages[i], kTrackStageFollowing) << "frame " << i + 1;
        EXPECT_EQ(docX[i], boxX[i]) << "frame " << i + 1;
    }
}

// A stream with a tracking state whose tracking flag is off runs no stage machine.
TEST(TrackingRoadTest, TrackingFlagOffLeavesTheDocWindowAlone) {
    TrackingRoad road;
    road.stb()->trackingEnable = 0;
    for (int n = 0; n < 10; ++n) ASSERT_EQ(road.Frame(n, 100.0, 30.0), RC_OK);
    for (const std::vector<double>& doc : road.qpt()->trackingDoc) EXPECT_EQ(doc, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(StbFrameBack(road.stb(), 0)->trackingStage, 0);
    EXPECT_EQ(road.tp.lastSmoDoc, (std::vector<double>{0.0, 0.0}));
}

// A stream made with tracking on and no tracking library on the loader's path: the stage machine asks the enable
// test, which answers not live (no host record yet), so the doc step logs its readiness line and runs on.
TEST(TrackingRoadTest, StreamMadeWithTrackingAsksTheEnableTest) {
    ruvov3test::FakeAllocator allocator;
    STBHeaderNewParamTag param = ruvov3test::MakeStbParam(allocator.Record());
    param.trackingEnable = 1;
    _stb_header_t* stb = stb_header_new(&param, sizeof(param));
    ASSERT_NE(stb, nullptr);
    ASSERT_NE(stb->trackingParam, nullptr);
    ASSERT_NE(stb->pathHandle, nullptr);
    stb->zoomRatioCur = 20.0f;  // telephoto at a tracking zoom
    stb->sensorId = 8;
    stb->k = 20;
    stb->trackingParam->isTouchIn = 1;
    {
        ruvov3test::LogCapture logs;
        GetTrackingDocAfter3dSmoothFrame(stb, stb->pathHandle->featureInfoCur->qptParam);
        EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_ERROR, "stb->k:20, tracking doc not updated."), 1u);
        EXPECT_EQ(
            ruvov3test::CountMessage(logs, LOG_ERROR,
                                     "Tracking NOT Enabled: stb->trackingParam->smartTrackingProcessPara is nullptr."),
            1u);
    }
    EXPECT_EQ(StbFrameBack(stb, 0)->trackingStageNext, kTrackStageLocking);
    stb_header_stop(stb);
    stb_header_destroy(stb);
}

// A warmed-up tracking frame allocates nothing: the doc pairs, the window and the doc window keep their storage.
TEST(TrackingRoadTest, WarmTrackingFrameAllocatesNothing) {
    TrackingRoad road;
    road.tp.isTouchExit = 1;
    for (int n = 0; n < 8; ++n) ASSERT_EQ(road.Frame(n, 100.0, 30.0), RC_OK);
    road.tp.isTouchExit = 0;
    for (int n = 8; n < 60; ++n) {
        road.tp.isTouchIn = n == 30 ? 1 : 0;
        ruvov3test::AllocationCounter counter;
        ASSERT_EQ(road.Frame(n, 100.0 + n, 30.0), RC_OK) << "frame " << n;
        EXPECT_EQ(counter.Count(), 0u) << "frame " << n << ", largest " << counter.Largest();
    }
    EXPECT_EQ(StbFrameBack(road.stb(), 0)->trackingStage, kTrackStageFollowing);
}

}  // namespace
