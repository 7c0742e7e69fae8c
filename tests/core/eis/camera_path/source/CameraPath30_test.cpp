// The 3.0 rotation step: grid-row interpolation, the window filler's axis order, and the pass-through of the
// block smoother's rotation over several steps whatever the corners and weights.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/RotationTestStream.h"
#include "core/CameraPathProcess.h"
#include "core/eis/camera_path/source/CameraPath30.h"
#include "core/eis/camera_path/source/RotationPathAssembly.h"
#include "ruvov3.h"
#include "support/LogCapture.h"

namespace {

using pathtest::PathTestStream;

// ---- Row interpolation ----

struct RowCase {
    std::string name;
    float gridStepH;
    int hnum;
    int row;
    double expected;  // grid rows hold rotation x = row index
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowInterpolation : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowInterpolation, BlendsTheTwoGridRowsAroundTheImageRow) {
    const RowCase& c = GetParam();
    PathTestStream s;
    StbFrameInfo* f = s.NextFrame();
    f->gridStepH = c.gridStepH;
    f->gyro_grid_hnum = c.hnum;
    for (int r = 0; r < kStbGridRows; ++r) {
        f->gridRots[r][0] = r;
        f->gridRots[r][1] = 10.0 * r;
        f->gridRots[r][2] = -r;
        f->gridOisData[r][0] = 2.0 * r;
        f->gridOisData[r][1] = 0.5;
        f->gridOisData[r][2] = -0.1 * r;
    }
    double r0 = NAN, r1 = NAN, r2 = NAN, o0 = NAN, o1 = NAN, o2 = NAN;
    get_coeffs_for_rotation_interp_between_grid_line_preview(s.stb.get(), c.row, 0, r0, r1, r2, o0, o1, o2);
    EXPECT_NEAR(r0, c.expected, 1e-9);
    EXPECT_NEAR(r1, 10.0 * c.expected, 1e-8);
    EXPECT_NEAR(r2, -c.expected, 1e-9);
    EXPECT_NEAR(o0, 2.0 * c.expected, 1e-9);
    EXPECT_NEAR(o1, 0.5, 1e-12);
    EXPECT_NEAR(o2, -0.1 * c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowInterpolation,
                         ::testing::Values(
                             // (row + 1) / 100 = 0.5: halfway between grid rows 0 and 1.
                             RowCase{"AboveTheFirstGridRowSpacing", 100.0f, 5, 49, 0.5},
                             RowCase{"BetweenRowsOneAndTwo", 100.0f, 5, 174, 1.75},
                             RowCase{"OnGridRowTwo", 100.0f, 5, 199, 2.0},
                             // Beyond the last grid row: both rows are the last one.
                             RowCase{"BeyondTheLastGridRow", 100.0f, 5, 999, 4.0},
                             RowCase{"ZeroSpacingUsesTheLastRow", 0.0f, 5, 10, 4.0},
                             RowCase{"OneGridRowCountsAsRowZero", 100.0f, 1, 150, 0.0},
                             // A count above 32 is bounded to the 32 rows a frame holds.
                             RowCase{"CountAboveThirtyTwoIsBounded", 100.0f, 40, 100000, 31.0}),
                         [](const ::testing::TestParamInfo<RowCase>& i) { return i.param.name; });

// ---- Window filler and the 3.0 step ----

// A 4000 x 3000 telephoto-like frame with distinct rotations per axis.
void FillFrame(StbFrameInfo* f, int step) {
    PathTestStream::SetCentredWindow(f);
    f->pad3d[0] = 200;
    f->pad3d[1] = 210;
    f->pad3d[2] = 150;
    f->pad3d[3] = 160;
    f->cropRatioH = 0.1;
    f->cropRatioW = 0.1;
    f->gyro_grid_hnum = 13;
    f->gridStepH = 250.0f;
    for (int r = 0; r < 13; ++r) {
        f->gridRots[r][0] = 0.01 * r;
        f->gridRots[r][1] = 0.002 * r + step * 0.001;
        f->gridRots[r][2] = -0.003;
        f->gridOisData[r][0] = 1.5;
        f->gridOisData[r][1] = -2.5;
        f->gridOisData[r][2] = 0.001;
    }
    f->cetRot[0] = 0.011 * step;
    f->cetRot[1] = -0.021 * step;
    f->cetRot[2] = 0.031;
    f->smo20CetRot[0] = 0.1 + 0.01 * step;
    f->smo20CetRot[1] = 0.2 - 0.02 * step;
    f->smo20CetRot[2] = 0.3;
}

TEST(WindowFiller, PathAxisOrderIsMinusYMinusXMinusZ) {
    PathTestStream s;
    StbFrameInfo* f = s.NextFrame();
    FillFrame(f, 1);
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    CameraPathEstimation30PrepareData(s.stb.get(), &r);
    EXPECT_EQ(r.handle, s.Handle());
    EXPECT_EQ(r.input_cetRot_x[0], -f->cetRot[1]);
    EXPECT_EQ(r.input_cetRot_y[0], -f->cetRot[0]);
    EXPECT_EQ(r.input_cetRot_z[0], -f->cetRot[2]);
    EXPECT_EQ(r.smo20_cetRot_x[0], -f->smo20CetRot[1]);
    EXPECT_EQ(r.smo20_cetRot_y[0], -f->smo20CetRot[0]);
    EXPECT_EQ(r.smo20_cetRot_z[0], -f->smo20CetRot[2]);
    // Top row 300: (301 / 250) between grid rows 1 and 2; bottom row 2699: between rows 10 and 11.
    const double wTop = (301.0 - 250.0) / 250.0;
    EXPECT_NEAR(r.topRot_x[0], -(wTop * 0.004 + (1 - wTop) * 0.002 + 0.001), 1e-12);
    EXPECT_NEAR(r.topRot_y[0], -(wTop * 0.02 + (1 - wTop) * 0.01), 1e-12);
    const double wBottom = (2700.0 - 2500.0) / 250.0;
    EXPECT_NEAR(r.bottomRot_y[0], -(wBottom * 0.11 + (1 - wBottom) * 0.10), 1e-12);
    EXPECT_NEAR(r.topOisX[0], -1.5, 1e-12);
    EXPECT_NEAR(r.topOisY[0], 2.5, 1e-12);
    EXPECT_NEAR(r.bottomOisAngle[0], -0.001, 1e-12);
    EXPECT_EQ(r.focal[0], 3000.0);
    EXPECT_EQ(r.padRight3d[0], 210);
    EXPECT_EQ(r.dstCropY[0], 300);
}

// The delivered frame's rotation comes back from the path's axis order: a centre handed through unchanged
// gives the smoother's rotation again, every grid row takes it, and a row that measured it gets the identity.
TEST(WindowFiller, DeliveredRotationReturnsFromThePathAxisOrder) {
    PathTestStream s;
    StbFrameInfo* f = s.NextFrame();
    FillFrame(f, 1);
    for (int r = 0; r < 13; ++r) {
        for (int a = 0; a < 3; ++a) {
            f->gridRots[r][a] = r == 6 ? f->smo20CetRot[a] : 0.0;
            f->gridOisData[r][a] = 0.0;
        }
    }
    f->eis3dEnable = 1;
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    CameraPathEstimation30PrepareData(s.stb.get(), &r);
    const double centre[3] = {r.smo20_cetRot_x[0], r.smo20_cetRot_y[0], r.smo20_cetRot_z[0]};
    for (int a = 0; a < 3; ++a) s.stb->smoothedCenterRot[a] = centre[a];
    s.stb->imgDeltaTheta = 0.25;
    s.stb->imgAccumTheta = 0.5;
    s.stb->imgSmoothTheta = 0.75;
    CameraPathEstimation5DHomoggraphy(s.stb.get());
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(s.stb->rot_old[a], f->smo20CetRot[a]) << a;
        EXPECT_EQ(f->cetRotFor2d[a], f->smo20CetRot[a]) << a;
        EXPECT_EQ(s.stb->smoothTraj[12][a], static_cast<float>(f->smo20CetRot[a])) << a;
    }
    EXPECT_EQ(s.stb->smoothTraj[13][0], 0.0f);  // rows beyond the frame's grid untouched
    EXPECT_EQ(f->imgDeltaTheta, 0.25);
    EXPECT_EQ(f->imgTheta, 0.5);
    EXPECT_EQ(f->imgThetaSmoothed, 0.75);
    // Row 6 measured the delivered rotation: its homography moves no point; row 0 (at rest) does.
    const float* h = s.stb->T2b[6];
    const float x = 1234.0f, y = 567.0f;
    EXPECT_NEAR((h[0] * x + h[1] * y + h[2]) / (h[6] * x + h[7] * y + h[8]), x, 1e-2f);
    EXPECT_NEAR((h[3] * x + h[4] * y + h[5]) / (h[6] * x + h[7] * y + h[8]), y, 1e-2f);
    const float* h0 = s.stb->T2b[0];
    EXPECT_GT(std::fabs((h0[0] * x + h0[1] * y + h0[2]) / (h0[6] * x + h0[7] * y + h0[8]) - x), 10.0f);
}

// The window's flags: telephoto only when every frame of the window comes from sensor 8 or 16; a frame step of 1
// in both slots and the third flag -1, whatever the record held before.
struct TeleWindowCase {
    const char* name;
    int imgNum;
    int32_t newestSensor;
    int32_t earlierSensor;  // the frame one back, inside the window only with img_num 1
    uint8_t isTeleWindow;
};
void PrintTo(const TeleWindowCase& c, std::ostream* os) { *os << c.name; }
class WindowFlags : public ::testing::TestWithParam<TeleWindowCase> {};

TEST_P(WindowFlags, FollowTheWindowsSensors) {
    const TeleWindowCase& c = GetParam();
    PathTestStream s;
    StbFrameInfo* earlier = s.NextFrame();
    FillFrame(earlier, 0);
    earlier->frameSensorId = c.earlierSensor;
    StbFrameInfo* f = s.NextFrame();
    FillFrame(f, 1);
    f->frameSensorId = c.newestSensor;
    s.stb->img_num = c.imgNum;
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    r.isTeleWindow = 7;
    r.frameStep[0] = r.frameStep[1] = 5;
    r.thirdFlag = 5;
    CameraPathEstimation30PrepareData(s.stb.get(), &r);
    EXPECT_EQ(r.isTeleWindow, c.isTeleWindow);
    EXPECT_EQ(r.frameStep[0], 1);
    EXPECT_EQ(r.frameStep[1], 1);
    EXPECT_EQ(r.thirdFlag, -1);
}

INSTANTIATE_TEST_SUITE_P(Sensors, WindowFlags,
                         ::testing::Values(TeleWindowCase{"Telephoto", 0, 8, 2, 1},
                                           TeleWindowCase{"SecondTelephoto", 0, 16, 2, 1},
                                           TeleWindowCase{"MainCamera", 0, 2, 8, 0},
                                           TeleWindowCase{"SuperMacroSensor", 0, 4, 8, 0},
                                           TeleWindowCase{"BothFramesTelephoto", 1, 8, 16, 1},
                                           TeleWindowCase{"EarlierFrameNotTelephoto", 1, 8, 2, 0}),
                         [](const ::testing::TestParamInfo<TeleWindowCase>& i) { return i.param.name; });

// The 3.0 step keeps the record's window flag, camera, base weight and two reserved values in the handle.
TEST(PathFit30, HandleKeepsTheRecordsCameraValues) {
    PathTestStream s;
    StbFrameInfo* f = s.NextFrame();
    FillFrame(f, 1);
    f->frameSensorId = 8;
    s.stb->cameraId = 3;
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    CameraPathEstimation30PrepareData(s.stb.get(), &r);
    r.baseWqr = 0.375f;
    r.reservedFloat = 2.5f;
    r.superEisCornerMode = 1;
    ASSERT_EQ(CameraPathEstimation30PathFit(s.stb.get(), &r), 0);
    const EisPathHandleInfoTag* h = s.Handle();
    EXPECT_EQ(h->isTeleWindow, 1);
    EXPECT_EQ(h->cameraId, 3);
    EXPECT_EQ(h->baseWqr, 0.375f);
    EXPECT_EQ(h->reservedFloat, 2.5f);
    EXPECT_EQ(h->reservedFlag, 1);
}

// Geometry and weight variations that change the assembled program but never the handed-on rotation.
struct PassCase {
    std::string name;
    void (*adjust)(PathTestStream&, StbFrameInfo*);
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassThrough : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassThrough, CentreAndNewFrameRotationAreTheSmoothersInPathOrder) {
    PathTestStream s;
    EisPathHandleInfoTag* h = s.Handle();
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    double previous[3] = {0, 0, 0};
    for (int step = 0; step < 4; ++step) {
        StbFrameInfo* f = s.NextFrame();
        FillFrame(f, step);
        GetParam().adjust(s, f);
        CameraPathEstimation30PrepareData(s.stb.get(), &r);
        ASSERT_EQ(CameraPathEstimation30PathFit(s.stb.get(), &r), 0) << "step " << step;
        const double expected[3] = {-f->smo20CetRot[1], -f->smo20CetRot[0], -f->smo20CetRot[2]};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(r.smoothedCenterRot[a], expected[a]) << "step " << step << " axis " << a;
            EXPECT_EQ(r.smoothedAllFrameRot[a][0], expected[a]);
        }
        // lastSmo30Rot: untouched by the first step, then the two latest outputs.
        std::vector<double> older =
            step <= 1 ? std::vector<double>(3, 0.0) : std::vector<double>(previous, previous + 3);
        EXPECT_EQ(h->lastSmo30Rot[0], older) << "step " << step;
        EXPECT_EQ(h->lastSmo30Rot[1],
                  step == 0 ? std::vector<double>(3, 0.0) : std::vector<double>(expected, expected + 3));
        EXPECT_EQ(h->smo20CetRotXHist[5], expected[0]);
        for (int a = 0; a < 3; ++a) previous[a] = expected[a];
        h->periodId += 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, PassThrough,
    ::testing::Values(
        PassCase{"Plain", [](PathTestStream&, StbFrameInfo*) {}},
        PassCase{"OrcEnabled", [](PathTestStream& s, StbFrameInfo*) { s.stb->isOrcEnable = 1; }},
        PassCase{"SuperEisCorners", [](PathTestStream& s, StbFrameInfo*) { s.Handle()->superEisCornerMode = 1; }},
        PassCase{"SmallCropRatio", [](PathTestStream&, StbFrameInfo* f) { f->cropRatioH = 0.04f; }},
        PassCase{"ZeroFocalLength", [](PathTestStream& s, StbFrameInfo*) { s.focal[0] = 0.0f; }},
        PassCase{"AdaptiveWeightsWithoutMotionState",
                 [](PathTestStream& s, StbFrameInfo*) { s.stb->motionDetectParam = nullptr; }},
        PassCase{"WindowOutsideTheImage", [](PathTestStream&, StbFrameInfo* f) { f->dstCropXY[0] = -5000; }}),
    [](const ::testing::TestParamInfo<PassCase>& i) { return i.param.name; });

TEST(PathFit30, NullRecordOrHandleIsAnError) {
    ruvov3test::LogCapture log;
    EXPECT_EQ(static_cast<uint32_t>(CameraPathEstimation30PathFit(nullptr, nullptr)), RC_Error);
    EisCameraPathProcessParamTag r{};
    EXPECT_EQ(static_cast<uint32_t>(CameraPathEstimation30PathFit(nullptr, &r)), RC_Error);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(log.Contains("EisCameraPathProcess fail. eisParam handle is nullptr"));
}

// A failed program step still hands on this frame's rotation, not the previous frame's.
TEST(PathFit30, FailedStepStillWritesThisFramesPassThrough) {
    PathTestStream s;
    EisCameraPathProcessParamTag& r = s.stb->pathProcessParam;
    StbFrameInfo* f = s.NextFrame();
    FillFrame(f, 2);
    CameraPathEstimation30PrepareData(s.stb.get(), &r);
    s.Handle()->cornerParams.resize(3);  // shorter than the window: the corner constraints refuse it
    r.smoothedCenterRot[0] = 99.0;
    ruvov3test::LogCapture log;
    EXPECT_EQ(static_cast<uint32_t>(CameraPathEstimation30PathFit(s.stb.get(), &r)), RC_Error);
    EXPECT_NE(r.result, 0);
    EXPECT_TRUE(log.Contains("CameraPathEstimation30PathFit is fail."));
    EXPECT_EQ(r.smoothedCenterRot[0], -f->smo20CetRot[1]);
    EXPECT_EQ(r.smoothedCenterRot[1], -f->smo20CetRot[0]);
    EXPECT_EQ(r.smoothedAllFrameRot[2][0], -f->smo20CetRot[2]);
}

}  // namespace
