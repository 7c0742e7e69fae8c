// A tracking stream through 300 frames of a moving subject: the grids stay finite and inside the pads, the crop
// offset follows the subject within the stage machine's steps, a second run gives the same bits, and a warm frame
// allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DeliveredGrid.h"
#include "TrackingRoad.h"
#include "core/STBHeader.h"
#include "core/tracking/TrackingStage.h"
#include "support/CountingNew.h"

namespace {

using trackingtest::CheckDeliveredGrid;
using trackingtest::DeliveredGrid;
using trackingtest::TrackingRoad;

constexpr int kFrames = 300;
constexpr int kWarmUp = 8;
constexpr int kTouchExitFrame = 2;  // ends the hold the stream starts in
constexpr int kTouchInFrame = 40;

// The subject wanders over the frame: up to 240 pixels right and left, 90 up and down, at most 7 pixels a frame.
double SubjectX(int n) { return 240.0 * std::sin(2.0 * M_PI * n / 220.0); }
double SubjectY(int n) { return 90.0 * std::cos(2.0 * M_PI * n / 160.0) - 40.0; }

struct FrameRecord {
    ResultCode code;
    int32_t gridResult;
    int stage;
    int nextStage;
    double doc[2];
    double box[2];  // the warped box's offset from the image centre, in single precision
    float stepRatio;
    DeliveredGrid grid;
    size_t allocations;
};

std::vector<FrameRecord> RunStream() {
    std::vector<FrameRecord> records;
    records.reserve(kFrames);
    TrackingRoad road;
    for (int n = 0; n < kFrames; ++n) {
        road.tp.isTouchExit = n == kTouchExitFrame ? 1 : 0;
        road.tp.isTouchIn = n == kTouchInFrame ? 1 : 0;
        FrameRecord r{};
        {
            ruvov3test::AllocationCounter counter;
            r.code = road.Frame(n, SubjectX(n), SubjectY(n));
            r.allocations = counter.Count();
        }
        const StbFrameInfo* f = StbFrameBack(road.stb(), 0);
        r.gridResult = road.stream.result.gridCalculateResult;
        r.stage = f->trackingStage;
        r.nextStage = f->trackingStageNext;
        r.doc[0] = road.qpt()->trackingDoc.back()[0];
        r.doc[1] = road.qpt()->trackingDoc.back()[1];
        r.box[0] = static_cast<float>(f->bbox3dInfo.bboxCenterX - 2000.0);
        r.box[1] = static_cast<float>(f->bbox3dInfo.bboxCenterY - 1500.0);
        r.stepRatio = f->stepRatio;
        r.grid = CheckDeliveredGrid(road.stream.result.warpInfo, *f);
        records.push_back(r);
    }
    return records;
}

class TrackingStream300 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { first_ = new std::vector<FrameRecord>(RunStream()); }
    static void TearDownTestSuite() {
        delete first_;
        first_ = nullptr;
    }
    static const std::vector<FrameRecord>& First() { return *first_; }

  private:
    static std::vector<FrameRecord>* first_;
};
std::vector<FrameRecord>* TrackingStream300::first_ = nullptr;

TEST_F(TrackingStream300, GridsStayFiniteAndInsideThePads) {
    int delivered = 0;
    for (int n = 0; n < kFrames; ++n) {
        const FrameRecord& r = First()[static_cast<size_t>(n)];
        ASSERT_EQ(r.code, RC_OK) << "frame " << n;
        if (r.gridResult != 0) continue;  // still delaying
        ++delivered;
        ASSERT_TRUE(r.grid.finite) << "frame " << n;
        EXPECT_LE(r.grid.overPadX, 0.0f) << "frame " << n;
        EXPECT_LE(r.grid.overPadY, 0.0f) << "frame " << n;
    }
    EXPECT_GE(delivered, kFrames - 2);
}

// Hold, fade after the touch exit, no tracking until the touch-in, locking on, the approach in steps of at most 15
// pixels toward the subject, then the subject's own offset for the rest of the stream.
TEST_F(TrackingStream300, CropOffsetFollowsTheSubjectWithinTheMachinesSteps) {
    const std::vector<FrameRecord>& r = First();
    int n = 1;
    for (; n <= kTouchExitFrame; ++n) EXPECT_EQ(r[n].stage, 5) << "frame " << n;
    const int fadeEnd = kTouchExitFrame + 20;
    for (; n <= fadeEnd; ++n) {
        ASSERT_EQ(r[n].stage, kTrackStageMovingOut) << "frame " << n;
        EXPECT_FLOAT_EQ(r[n].stepRatio, static_cast<float>(n - kTouchExitFrame) / 20.0f) << "frame " << n;
    }
    EXPECT_EQ(r[fadeEnd].doc[0], 0.0);
    EXPECT_EQ(r[fadeEnd].doc[1], 0.0);
    for (; n <= kTouchInFrame; ++n) {
        ASSERT_EQ(r[n].stage, kTrackStageNone) << "frame " << n;
        EXPECT_EQ(r[n].doc[0], 0.0);
    }
    for (; n <= kTouchInFrame + 5; ++n) ASSERT_EQ(r[n].stage, kTrackStageLocking) << "frame " << n;
    int approach = 0;
    for (; n < kFrames && r[n].stage == kTrackStageMovingIn; ++n, ++approach) {
        for (int a = 0; a < 2; ++a) {
            const double step = r[n].doc[a] - r[n - 1].doc[a];
            EXPECT_LE(std::fabs(step), 15.0) << "frame " << n << " axis " << a;
            // Toward the subject, never past it.
            const double before = r[n].box[a] - r[n - 1].doc[a];
            EXPECT_GE(step * before, 0.0) << "frame " << n << " axis " << a;
            EXPECT_LE(std::fabs(step), std::fabs(before)) << "frame " << n << " axis " << a;
        }
    }
    EXPECT_GE(approach, 10) << "a subject 240 pixels away takes many steps";
    EXPECT_LE(approach, 40);
    ASSERT_LT(n, kFrames - 100) << "the approach never arrived";
    for (; n < kFrames; ++n) {
        ASSERT_EQ(r[n].stage, kTrackStageFollowing) << "frame " << n;
        EXPECT_EQ(r[n].doc[0], r[n].box[0]) << "frame " << n;
        EXPECT_EQ(r[n].doc[1], r[n].box[1]) << "frame " << n;
    }
}

TEST_F(TrackingStream300, SecondRunGivesTheSameBits) {
    const std::vector<FrameRecord> second = RunStream();
    ASSERT_EQ(second.size(), First().size());
    for (size_t n = 0; n < second.size(); ++n) {
        const FrameRecord& a = First()[n];
        const FrameRecord& b = second[n];
        ASSERT_EQ(a.grid.hash, b.grid.hash) << "frame " << n;
        ASSERT_EQ(std::memcmp(a.doc, b.doc, sizeof(a.doc)), 0) << "frame " << n;
        ASSERT_EQ(a.stage, b.stage) << "frame " << n;
        ASSERT_EQ(a.nextStage, b.nextStage) << "frame " << n;
    }
}

TEST_F(TrackingStream300, WarmFramesAllocateNothing) {
    for (int n = kWarmUp; n < kFrames; ++n) {
        EXPECT_EQ(First()[static_cast<size_t>(n)].allocations, 0u) << "frame " << n;
    }
}

}  // namespace
