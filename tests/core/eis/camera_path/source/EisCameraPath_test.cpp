// Camera-path handle: creation, its failures, release, and the window update of each path step.
#include "core/eis/camera_path/source/EisCameraPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/StreamParam.h"

namespace {

using ruvov3test::CountMessage;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;

// The frame count is derived as look-ahead minus lag plus one: InitRecord(0, 0) gives 1 new frame
// and InitRecord(1, 0) gives 2. A test that wants a count this sum doesn't give overwrites
// inputFrameNum afterwards.
EisCameraPathInitParamTag InitRecord(int32_t imgNum, int32_t oisDelayNum, uint8_t superMode = 0) {
    EisCameraPathInitParamTag r;
    // Zeroing also leaves handle null, so after a refused creation a null handle means nothing was
    // handed out.
    std::memset(&r, 0, sizeof(r));
    r.inputFrameNum = imgNum - oisDelayNum + 1;
    r.img_num = imgNum;
    r.oisDelayNum = oisDelayNum;
    r.isSuperMode = superMode;
    return r;
}

class CameraPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The values set below are distinctive so that the creation test can find them again in
        // the handle and its feature records.
        stbParam = ruvov3test::MakeStbParam(nullptr);
        stbParam.qptPadding = 90.0f;
        stbParam.qptWq2 = 33.0f;
        stbParam.meanFeatrueThresh = 25;
        stbParam.stdFactor = 2.5f;
        // The member has no initialiser of its own. Zeroing it here makes each record field a test
        // doesn't set read as 0, which several expectations count on.
        std::memset(&step, 0, sizeof(step));
    }
    void TearDown() override {
        // Destroying null logs an error, so tests whose creation was refused skip it. The fixture
        // tracks a single handle: a second Make in one test would overwrite the pointer and leave
        // the first handle unreleased.
        if (init.handle != nullptr) EisCameraPathDestroy(init.handle);
    }
    // Window length is six history values plus the new frames, so imgNum 0 gives windows of 7 and
    // imgNum 1 windows of 8. A failure is recorded with EXPECT because ASSERT can't be used in a
    // function that returns a value; callers check for null themselves.
    EisPathHandleInfoTag* Make(int32_t imgNum) {
        init = InitRecord(imgNum, 0);
        EXPECT_EQ(EisCameraPathInit(&init, &stbParam), 0);
        return init.handle;
    }
    // One path step with the values of frame f: the motion core fills slot 0, the program builder keeps
    // values 1 .. 6 of the history windows, and the step counter advances.
    void Step(EisPathHandleInfoTag* h, double f, int slots = 1) {
        // Slot s gets f + s, so Step(h, 10, 2) supplies frames 10 and 11. Fields not listed here
        // keep what the test last put in the record.
        for (int s = 0; s < slots; ++s) {
            step.input_cetRot_x[s] = f + s;
            step.topRot_x[s] = f + s;
            step.srcWidth[s] = static_cast<int32_t>(f + s);
            step.focal[s] = f + s;
        }
        // A failed ASSERT returns from this helper only. The history and the step counter then
        // stay as they were, and the calling test goes on.
        ASSERT_EQ(PreprocessData(&step, h), 0);
        // Dropping value 0 makes the history the first six values of the next window. After step 2
        // the window {1,1,1,1,1,1,2} leaves {1,1,1,1,1,2}. Only this history is kept here; the
        // other history arrays are not updated by the helper.
        for (int k = 0; k < kPathHistoryFrames; ++k) h->inputCetRotXHist[k] = h->inputCetRotX.mData[k + 1];
        // Step 0 fills whole windows from the first frame, so a test that calls PreprocessData
        // without advancing this counter gets that fill again.
        ++h->periodId;
    }

    LogCapture capture;
    STBHeaderNewParamTag stbParam;
    // Value initialisation keeps handle null for tests that never create one, which TearDown
    // depends on.
    EisCameraPathInitParamTag init{};
    EisCameraPathProcessParamTag step;
};

TEST_F(CameraPathTest, HandleOfOneNewFrameHasWindowsOfSevenAndItsStartState) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->periodId, 0);
    EXPECT_EQ(h->inputFrameNum, 1);
    EXPECT_EQ(h->osqpStatus, 0);
    EXPECT_EQ(h->inputCetRotX.mShape.rows, 1u);
    EXPECT_EQ(h->inputCetRotX.mShape.cols, 7u);
    EXPECT_EQ(h->imagSizeList.extraPadH.mSize, 7u);
    EXPECT_EQ(h->frontPassTargetV.mSize, 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(h->bottomOisAngle.mData[i], 0.0);
    EXPECT_EQ(h->cornerParams.size(), 7u);
    EXPECT_EQ(h->cornerParams[6].corner[7], 0);
    EXPECT_FLOAT_EQ(h->curQprWeights.qrZ, 50.0f);
    EXPECT_FLOAT_EQ(h->curQprWeights.wq3, 5.0f);
    EXPECT_EQ(h->lastQprWeights.wf, 1);
    ASSERT_EQ(h->lastSmo30Rot.size(), 2u);
    EXPECT_EQ(h->lastSmo30Rot[1], (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(h->inputCetRotXHist[5], 0.0);
    EXPECT_NE(h->P_x, nullptr);
    EXPECT_NE(h->A_p, nullptr);
    ASSERT_NE(h->qptParam, nullptr);
    EXPECT_EQ(h->qptParam->osqpInput, 1);
    EXPECT_EQ(h->qptParam->lenSeg, 7);
    EXPECT_FLOAT_EQ(h->qptParam->qpt_pad, 90.0f);
    EXPECT_FLOAT_EQ(h->qptParam->qptWq2, 33.0f);
    ASSERT_NE(h->featureInfoCur, nullptr);
    // Comparing pointers shows that the feature record shares the handle's parameter record and
    // does not hold a copy.
    EXPECT_EQ(h->featureInfoCur->qptParam, h->qptParam);
    EXPECT_EQ(h->featureInfoCur->featureThresh, 25);
    EXPECT_FLOAT_EQ(h->featureInfoCur->stdFactor, 2.5f);
    EXPECT_TRUE(h->featureInfoCur->oisFrameList.initStatus);
    ASSERT_NE(h->featureInfoAux, nullptr);
    EXPECT_EQ(h->featureInfoAux->featureThresh, 40);  // the one-frame buffers keep the built-in filter
    EXPECT_TRUE(h->featureInfoAux->oisFrameList.initStatus);
    // A healthy creation reports nothing.
    for (const ruvov3test::LogLine& line : capture.Lines()) EXPECT_NE(line.level, LOG_ERROR) << line.text;
}

TEST_F(CameraPathTest, MoreNewFramesThanTheStepRecordCarriesAreRefused) {
    // These are the nearest counts on either side of the accepted range 0 to 2.
    for (int32_t frames : {-1, 3}) {
        init = InitRecord(0, 0);
        // Only the count is changed; the rest of the record is the one that creates a handle
        // elsewhere, so the refusal comes from the count.
        init.inputFrameNum = frames;
        EXPECT_EQ(EisCameraPathInit(&init, &stbParam), -1) << frames;
        EXPECT_EQ(init.handle, nullptr) << frames;
    }
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "EisCameraPathInit fail. inputFrameNum 3 is outside 0 .. 2"));
}

TEST_F(CameraPathTest, NullRecordsAndHandlesAreRefusedWithTheirLines) {
    EXPECT_EQ(EisCameraPathInit(nullptr, &stbParam), -1);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "EisCameraPathInit fail. initParam is nullptr"));
    EisCameraPathDestroy(nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "EisCameraPathDestroy fail. destoryParam is nullptr"));
    EXPECT_EQ(PreprocessData(nullptr, nullptr), -1);
}

TEST_F(CameraPathTest, RingTableThatCannotHoldItsFramesFailsTheCreation) {
    // A look-ahead below the lag leaves the feature buffers' OIS table without a slot.
    init = InitRecord(-2, 0);
    // The derived count would be -2 - 0 + 1 = -1, which the range check refuses. Setting 1 lets
    // creation get as far as the table.
    init.inputFrameNum = 1;
    EXPECT_EQ(EisCameraPathInit(&init, &stbParam), -1);
    EXPECT_EQ(init.handle, nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "init error. table len 0, element num 96"));
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, "EisCameraPathInit failed!"), 1u);
}

TEST_F(CameraPathTest, FirstStepFillsEveryHistoryValueWithTheFirstFrame) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    step.bottomRot_z[0] = -0.25;
    step.roiH[0] = 1080;
    // 1.2 has no exact binary form, so the exact comparison below also shows that the value is
    // never narrowed to float on its way.
    step.cropRatioW[0] = 1.2;
    step.refRot_x[0] = 0.5;  // no step writes it; the window takes what the record holds
    ASSERT_EQ(PreprocessData(&step, h), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(h->bottomRotZ.mData[i], -0.25) << i;
        EXPECT_EQ(h->imagSizeList.roiH.mData[i], 1080) << i;
        EXPECT_EQ(h->imagSizeList.cropRatioW.mData[i], 1.2) << i;
        EXPECT_EQ(h->refRotX.mData[i], 0.5) << i;
    }
}

// After step k, value i holds frame max(1, k - 6 + i): up to step 7 the values below frame 1's place hold
// frame 1, afterwards the window holds the newest seven frames.
std::vector<double> ExpectedWindow(int k) {
    std::vector<double> w(7);
    // For k = 3 the places work out as -3 to 3, giving {1,1,1,1,1,2,3}; for k = 9 they give 3 to
    // 9.
    for (int i = 0; i < 7; ++i) w[i] = k - 6 + i < 1 ? 1.0 : k - 6 + i;
    return w;
}

TEST_F(CameraPathTest, LaterStepsSlideOneFrameAndAppendTheNewOne) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    // Nine steps go past step 7, the first window without repeats, so frames 1 and 2 are seen to
    // drop out.
    for (int k = 1; k <= 9; ++k) {
        Step(h, k);
        std::vector<double> slide(h->topRotX.mData, h->topRotX.mData + 7);
        // This window is rebuilt from the history that Step saved, while topRotX shifts its own
        // contents; both routes must give the same frames.
        std::vector<double> history(h->inputCetRotX.mData, h->inputCetRotX.mData + 7);
        std::vector<double> focal(h->imagSizeList.focalLength.mData, h->imagSizeList.focalLength.mData + 7);
        std::vector<double> width(h->imagSizeList.inW.mData, h->imagSizeList.inW.mData + 7);
        const std::vector<double> expected = ExpectedWindow(k);
        EXPECT_EQ(slide, expected) << "step " << k;
        EXPECT_EQ(history, expected) << "step " << k;
        EXPECT_EQ(focal, expected) << "step " << k;
        EXPECT_EQ(width, expected) << "step " << k;
    }
}

// A window too short for the six history values: the step fails with the bounded copy's line and the window is
// zeroed as the bounded copy resets it; a history window, a sliding window and an integer sliding window.
struct ShortWindowCase {
    std::string name;
    int window;  // 0: the input rotation's (history), 1: the top row's (sliding), 2: the source width's (integers)
    std::string line;
};

void PrintTo(const ShortWindowCase& c, std::ostream* os) { *os << c.name; }

// CameraPathTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ShortWindowTest : public CameraPathTest, public ::testing::WithParamInterface<ShortWindowCase> {};

TEST_P(ShortWindowTest, StepFailsAndTheWindowIsReset) {
    const ShortWindowCase& c = GetParam();
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    // Two completed steps take the handle past its first fill, so the next call has to move six
    // history values.
    Step(h, 1.0);
    Step(h, 2.0);
    constexpr unsigned kShort = 4;
    double* values = nullptr;
    int32_t* ints = nullptr;
    if (c.window == 0) {
        values = h->inputCetRotX.resizeFast(1, kShort).mData;
    } else if (c.window == 1) {
        values = h->topRotX.resizeFast(1, kShort).mData;
    } else {
        ints = h->imagSizeList.inW.resizeFast(1, kShort).mData;
    }
    for (unsigned k = 0; k < kShort; ++k) {
        // 9 is neither 0 nor a frame value used here, so zeros afterwards can only come from the
        // reset.
        if (values != nullptr) values[k] = 9.0;
        if (ints != nullptr) ints[k] = 9;
    }
    step.input_cetRot_x[0] = 3.0;
    step.topRot_x[0] = 3.0;
    step.srcWidth[0] = 3;
    // PreprocessData is called directly because Step asserts success.
    EXPECT_EQ(PreprocessData(&step, h), -1);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, c.line)) << c.line;
    for (unsigned k = 0; k < kShort; ++k) {
        if (values != nullptr) {
            EXPECT_EQ(values[k], 0.0) << k;
        }
        if (ints != nullptr) {
            EXPECT_EQ(ints[k], 0) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShortWindowTest,
    ::testing::Values(ShortWindowCase{"History", 0, "PreprocessData fail as secury copy fail. ret=162"},
                      ShortWindowCase{"Sliding", 1, "PreprocessData fail as secury move fail. ret=162"},
                      ShortWindowCase{"IntegerSliding", 2, "PreprocessData fail as secury move fail. ret=162"}),
    [](const ::testing::TestParamInfo<ShortWindowCase>& p) { return p.param.name; });

TEST_F(CameraPathTest, HistoryWindowReusesTheLastCompletedStepWhenTheBuilderStoppedEarly) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    Step(h, 1);
    Step(h, 2);
    // Step 3 stops before the builder keeps its history: step 4 starts again from the history of step 2.
    step.input_cetRot_x[0] = 3;
    step.topRot_x[0] = 3;
    ASSERT_EQ(PreprocessData(&step, h), 0);
    ++h->periodId;
    // The input rotation appends 4 to the saved {1,1,1,1,1,2}, so frame 3 is missing. The top row
    // slides its own {1,1,1,1,1,2,3} and keeps it.
    Step(h, 4);
    EXPECT_EQ(std::vector<double>(h->inputCetRotX.mData, h->inputCetRotX.mData + 7),
              (std::vector<double>{1, 1, 1, 1, 1, 2, 4}));
    EXPECT_EQ(std::vector<double>(h->topRotX.mData, h->topRotX.mData + 7), (std::vector<double>{1, 1, 1, 1, 2, 3, 4}));
}

TEST_F(CameraPathTest, ReferenceRotationTakesOnlyItsHistoryAfterTheFirstStep) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(PreprocessData(&step, h), 0);
    ++h->periodId;
    // The products are not all round decimals: 0.1 * 3 is 0.30000000000000004, hence the literals
    // expected below.
    for (int k = 0; k < kPathHistoryFrames; ++k) h->refRotXHist[k] = 0.1 * (k + 1);
    ASSERT_EQ(PreprocessData(&step, h), 0);
    EXPECT_EQ(std::vector<double>(h->refRotX.mData, h->refRotX.mData + 7),
              (std::vector<double>{0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.0}));
}

TEST_F(CameraPathTest, TwoNewFramesFillWindowsOfEightAndStillSlideByOne) {
    EisPathHandleInfoTag* h = Make(1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->inputCetRotX.mSize, 8u);
    EXPECT_EQ(h->cornerParams.size(), 8u);
    Step(h, 10, 2);  // frames 10 and 11
    EXPECT_EQ(std::vector<double>(h->topRotX.mData, h->topRotX.mData + 8),
              (std::vector<double>{10, 10, 10, 10, 10, 10, 10, 11}));
    // The old values 1 to 6, all 10, move down one place, and the new frames take places 6 and 7.
    // Frame 11 sat in place 7 and is replaced, not kept as history.
    Step(h, 20, 2);
    EXPECT_EQ(std::vector<double>(h->topRotX.mData, h->topRotX.mData + 8),
              (std::vector<double>{10, 10, 10, 10, 10, 10, 20, 21}));
}

TEST_F(CameraPathTest, FrontPassRunsOnlyForTheFrontCameraWithItsFlag) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    step.frontPass1[0] = 7.0;
    step.frontPass5[0] = 9.0;
    step.cameraId = 1;
    // The counter stays at 0 throughout this test, so each call is a first step and fills all
    // seven values from slot 0.
    ASSERT_EQ(PreprocessData(&step, h), 0);
    EXPECT_EQ(h->frontPass1.mData[6], 0.0);
    step.frontPassFlag = 1;
    ASSERT_EQ(PreprocessData(&step, h), 0);
    EXPECT_EQ(h->frontPass1.mData[0], 7.0);
    EXPECT_EQ(h->frontPass5.mData[6], 9.0);
    step.superEisCornerMode = 1;
    ASSERT_EQ(PreprocessData(&step, h), 0);
    EXPECT_EQ(h->superEisCornerMode, 1);
}

TEST_F(CameraPathTest, FrontPassTargetsCopyOneValuePerWindowFrame) {
    EisPathHandleInfoTag* h = Make(0);
    ASSERT_NE(h, nullptr);
    // Eight values are offered to a window of seven, so place i holds i + 0.5 up to 6.5. V is left
    // at zero in the record.
    for (int i = 0; i < 8; ++i) step.frontPassTargetU[i] = i + 0.5;
    ASSERT_EQ(PreprocessDataFrontPassTargetUV(&step, h), 0);
    EXPECT_EQ(h->frontPassTargetU.mData[0], 0.5);
    EXPECT_EQ(h->frontPassTargetU.mData[6], 6.5);
    EXPECT_EQ(h->frontPassTargetV.mData[6], 0.0);
}

}  // namespace
