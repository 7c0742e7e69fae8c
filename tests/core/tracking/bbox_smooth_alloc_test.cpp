// The box-curve job allocates nothing per frame once its solve storage is made: the host's intake, weights and
// hand-over and the worker's four programs, frame after frame.
#include <gtest/gtest.h>

#include "common/mthread.h"
#include "core/STBHeader.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/tracking/BboxSmooth.h"
#include "core/tracking/TrackingParam.h"
#include "ruvov3.h"
#include "support/CountingNew.h"
#include "support/RotationStream.h"

namespace {

TEST(BboxSmoothAllocation, NoAllocationPerFrameAfterTheFirst) {
    ruvov3test::RotationStream stream;
    _stb_header_t* s = stream.stb.get();
    ASSERT_NE(stream.Handle(), nullptr);
    QptParam* qpt = stream.Handle()->qptParam;
    ASSERT_NE(qpt, nullptr);
    int created = 0;
    s->threadPool = MThread_Create(kStbSubThreadNum, nullptr, &created);
    ASSERT_EQ(created, kStbSubThreadNum);
    // Tracking live: every check of the enable test passes.
    TrackingParam tracking;
    ObjectDetectionInputParam input{};
    ObjectDetectionOutputParam output{};
    ObjectDetectionProcessPara process{&input, &output, nullptr};
    input.pushPullMode = 1;
    tracking.trackingEnable = 1;
    tracking.smartTrackingProcessPara = &process;
    s->trackingParam = &tracking;
    s->trackingEnable = 1;
    s->sensorId = 8;
    s->zoomRatioCur = tracking.startZoomRatio;
    ruvov3test::AllocationCounter counter;
    for (int frame = 0; frame < 30; ++frame) {
        if (frame == 2) counter.Reset();
        StbFrameInfo* f = stream.NextFrame();
        s->k = frame;
        StbFrameBack(s, 1)->bboxInfo.hero.isTracked = 1;
        StbFrameBack(s, 1)->bboxInfo.hero.width = 300 + frame;
        StbFrameBack(s, 1)->bboxInfo.hero.height = 500;
        StbFrameBack(s, 1)->bboxInfo.bboxCenterX = 1000.0 + 3.0 * frame;
        StbFrameBack(s, 1)->bboxInfo.bboxCenterY = 600.0 - frame;
        f->pannStageX = frame % 4;  // panning on and off moves the room rows
        ASSERT_EQ(BboxSmoothSchedule(s, qpt), 0);  // collects the previous job, starts this frame's
        if (frame == 10) qpt->is1stQptSeg = 0;
    }
    MThread_Clean(s->threadPool, SUB_THREAD_BBOX_SMOOTH);
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_TRUE(stream.Handle()->bboxWork.buffers.HasBuffers());
    MThread_Destroy(s->threadPool);
    s->threadPool = nullptr;
    s->trackingParam = nullptr;
}

}  // namespace
