// Per-frame setters: frame description and grid configuration, frame drops, calibration, sensor zoom rates,
// and one table of hostile host values through every setter and intake function.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "core/STBFrameConfig.h"
#include "core/STBFrameSetters.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisRowMotion.h"
#include "core/motion/MotionDetect.h"
#include "support/LogCapture.h"
#include "support/TestStream.h"

namespace {

using ruvov3test::TestStream;

// The double versions go into sample values and frame times, the float versions into zoom, focal
// length and readout arguments, so each reaches its parameter without a narrowing conversion on
// the way.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
// The 64-bit type matters: sums such as kFrameNs + 1000000000 exceed a 32-bit int. OIS calls take
// the same instant in seconds, as 2.0, while gyro and frame calls take it in nanoseconds.
constexpr int64_t kFrameNs = 2000000000;  // 2 s

// Builds a neutral description: value initialisation leaves the scaling mode and other unset
// fields at 0, zoom is 1, and the ISP input and crop both equal the source, so their ratio is 1.
// Sizes are passed through unchecked because several tests need 0, negative or huge ones.
EisFrameInfo Description(int srcW, int srcH, int dstW, int dstH) {
    EisFrameInfo info{};
    info.srcWidth = srcW;
    info.srcHeight = srcH;
    info.dstWidth = dstW;
    info.dstHeight = dstH;
    info.zoomRatio = 1.0f;
    info.ispInWH[0] = srcW;
    info.ispInWH[1] = srcH;
    info.ispCropWH[2] = srcW;
    info.ispCropWH[3] = srcH;
    return info;
}

// Traces one small frame through the setter. The 512 x 384 window is 0.8 of 640 x 480 on both
// axes, and centring it leaves (640 - 512) / 2 = 64 pixels at the left and (480 - 384) / 2 = 48 at
// the bottom. The same call must fill both the ring entry and the stream-wide warp header.
TEST(StbSetFrameInfo, ConfiguresTheNewestFrameAndTheGridHeader) {
    TestStream s;
    const EisFrameInfo info = Description(640, 480, 512, 384);
    ASSERT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), 0);
    EXPECT_EQ(s->newestIndex, 0);
    const StbFrameInfo* f = s.Frame(0);
    EXPECT_EQ(f->gyro_grid_wnum, 15);
    EXPECT_EQ(f->gyro_grid_hnum, 13);
    EXPECT_EQ(f->padLeft, 64);
    EXPECT_EQ(f->padBottom, 48);
    EXPECT_EQ(f->outWidth, 512);
    EXPECT_NEAR(f->zoomFactor, 0.8f, 1e-6f);
    // The nanosecond argument is kept in seconds, the unit in which the OIS calls receive their
    // frame time.
    EXPECT_DOUBLE_EQ(f->timeStampSec, 2.0);
    EXPECT_EQ(s->warp_info.grid_info_float.cgrid_offset_h, 192);
    EXPECT_EQ(s->warp_info.grid_info_float.cgrid_sector_v, 12);
    EXPECT_EQ(s->warp_info.outOffsetX, 64);
    EXPECT_EQ(s->warp_info.image_info.outputheight, 384);
    EXPECT_EQ(s->initOK, 1);
}

// The visible zoom is the host's zoom over 1.105; with scaling by zoom the window shrinks by 8.3 over it:
// zoom 11.05 is visible zoom 10, factor 0.83, a 3320 x 2488 window (low two bits cleared).
TEST(StbSetFrameInfo, VisibleZoomSizesTheWindowWhenScalingByZoom) {
    TestStream s;
    // The destination size does not decide the window here: 3200 x 2400 is 0.8 of the source,
    // while the expected 3320 x 2488 comes from the zoom factor 0.83.
    EisFrameInfo info = Description(4000, 3000, 3200, 2400);
    info.scalingMode = 1;
    info.zoomRatio = 11.05f;
    ASSERT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), 0);
    EXPECT_NEAR(s->zoomRatioCurVis, 10.0f, 1e-5f);
    EXPECT_NEAR(s.Frame(0)->zoomFactor, 0.83f, 1e-5f);
    EXPECT_EQ(s.Frame(0)->outWidth, 3320);
    // 3000 x 0.83 is 2490, and clearing the low two bits gives 2488. The width 3320 is already a
    // multiple of 4 and stays.
    EXPECT_EQ(s.Frame(0)->outHeight, 2488);
    EXPECT_EQ(s->warp_info.image_info.outputwidth, 3320u);
}

// A source side of 0 is answered with -1 and clears initOK. From then on the setter answers 1 even
// for a good description, so a stopped stream does not restart by itself; a null stream gives the
// same 1.
TEST(StbSetFrameInfo, InvalidSourceStopsTheStream) {
    ruvov3test::LogCapture log;
    TestStream s;
    const EisFrameInfo info = Description(0, 480, 512, 384);
    EXPECT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), -1);
    EXPECT_EQ(s->initOK, 0);
    EXPECT_TRUE(log.Contains("src width 0 height 480 isn't valid"));
    const EisFrameInfo good = Description(640, 480, 512, 384);
    EXPECT_EQ(StbSetFrameInfo(s.get(), &good, 0, kFrameNs, 0, nullptr), 1);
    EXPECT_EQ(StbSetFrameInfo(nullptr, &good, 0, kFrameNs, 0, nullptr), 1);
}

// The return value alone does not reveal this stop: it is 0 although initOK is cleared, so a
// caller has to look at initOK. The grid step stays 0 because no usable grid was laid over the
// 20000 pixel width.
TEST(StbSetFrameInfo, GridThatCannotCoverTheSourceStopsTheStream) {
    ruvov3test::LogCapture log;
    TestStream s;
    const EisFrameInfo info = Description(20000, 480, 16000, 384);
    EXPECT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr),
              0);  // the configuration's answer is not passed on
    EXPECT_EQ(s->initOK, 0);
    EXPECT_EQ(s.Frame(0)->gridStepW, 0.0f);
}

// One gap between two frames at a given rate, with the flags the second frame must carry. A frame
// drop is the weaker verdict; a capture drop needs a longer gap and comes together with it.
struct DropCase {
    const char* name;
    int fps;
    double gapMs;
    uint8_t frameDrop, captureDrop;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages; without it the struct would appear as raw bytes.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
class FrameDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(FrameDrop, Flags) {
    TestStream s;
    // The rate is set before both calls because the allowed gap is derived from it; the cases with
    // 0 and -30 switch the test off.
    s->fps = GetParam().fps;
    const EisFrameInfo info = Description(640, 480, 512, 384);
    StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr);
    // The frame counter is moved on by hand so that the next call counts as a later frame with a
    // predecessor to measure against.
    s->k = 1;
    // Milliseconds become nanoseconds: a gap of 70 adds 70000000 to the first frame's time. The
    // second call takes a new ring entry, and Frame(0) then refers to that one.
    StbSetFrameInfo(s.get(), &info, 0, kFrameNs + static_cast<int64_t>(GetParam().gapMs * 1e6), 0, nullptr);
    EXPECT_EQ(s.Frame(0)->isFrameDrop, GetParam().frameDrop);
    EXPECT_EQ(s.Frame(0)->isCaptureDrop, GetParam().captureDrop);
}

// At 30 frames per second a period is about 33.3 ms, so 70 ms is 2.1 periods and raises the first
// flag, while 140 ms is 4.2 periods and raises both. Without a positive rate even a 1000 ms gap
// raises neither.
INSTANTIATE_TEST_SUITE_P(Gaps, FrameDrop,
                         ::testing::Values(DropCase{"OnePeriod", 30, 33.3, 0, 0}, DropCase{"TwoPeriods", 30, 70, 1, 0},
                                           DropCase{"FourPeriods", 30, 140, 1, 1},
                                           DropCase{"NoFrameRateNoTest", 0, 1000, 0, 0},
                                           DropCase{"NegativeFrameRateNoTest", -30, 1000, 0, 0}),
                         [](const ::testing::TestParamInfo<DropCase>& p) { return p.param.name; });

// The OIS parameters' driver-IC type: the four types without the second driver select 0, every other type 1.
struct DriverIcCase {
    unsigned type;
    int32_t driverICType;
};
void PrintTo(const DriverIcCase& c, std::ostream* os) { *os << "type " << c.type; }
class OisDriverIc : public ::testing::TestWithParam<DriverIcCase> {};

TEST_P(OisDriverIc, SelectsTheDriverOfItsType) {
    TestStream s;
    s->driverICType = -5;  // neither answer
    StbSetOisXmlPara(s.get(), 0, GetParam().type, 0.0f, 1.0f, 1.0f, 0.01);
    EXPECT_EQ(s->driverICType, GetParam().driverICType);
}

// Types 6, 8 and 18 sit right beside selected ones, which pins the choice to single values: a
// range test from 7 to 17 would wrongly give 8 the answer 0.
INSTANTIATE_TEST_SUITE_P(Types, OisDriverIc,
                         ::testing::Values(DriverIcCase{7, 0}, DriverIcCase{11, 0}, DriverIcCase{12, 0},
                                           DriverIcCase{17, 0}, DriverIcCase{0, 1}, DriverIcCase{1, 1},
                                           DriverIcCase{6, 1}, DriverIcCase{8, 1}, DriverIcCase{18, 1}));

// Calibration of the newest frame 4000 x 3000 with its ISP crop half the ISP input width.
class Calibration : public ::testing::Test {
  protected:
    // The order counts. Calibration reads the newest frame's ISP sizes and derives its gains from
    // the OIS parameters, so both must be in place before a test calls StbSetCalibrateInfo. The
    // crop is 4000 / 8000 = 3000 / 6000 = 0.5 of the ISP input.
    void SetUp() override {
        EisFrameInfo info = Description(4000, 3000, 3200, 2400);
        info.ispInWH[0] = 8000;
        info.ispInWH[1] = 6000;
        info.ispCropWH[2] = 4000;
        info.ispCropWH[3] = 3000;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no calibration is
        // checked on an unconfigured frame.
        ASSERT_EQ(StbSetFrameInfo(s_.get(), &info, 0, kFrameNs, 0, nullptr), 0);
        StbSetOisXmlPara(s_.get(), 0, 1, 2.0f, 1.5f, 0.5f, 0.25);
    }
    TestStream s_;
};

// For sensor 8 the crop ratio 0.5 divides both the focal length, 4000 / 0.5 x 0.9 = 7200, and the
// OIS gains, 1.5 / 0.5 = 3 and 0.5 / 0.5 = 1. The zoom argument 3 enters none of these results.
TEST_F(Calibration, TelephotoFocalAndGainsFromTheIspCrop) {
    StbSetCalibrateInfo(s_.get(), 0, 8, nullptr, 60, 0, 3, 20000, 3.0f, 25.0f, 1.0f, 0.9f);
    EXPECT_NEAR(s_->focal_length, 4000 / 0.5f * 0.9f, 1e-2f);
    EXPECT_NEAR(s_->useExtrap[0], 3.0f, 1e-6f);  // 1.5 / 0.5
    EXPECT_NEAR(s_->useExtrap[1], 1.0f, 1e-6f);
    EXPECT_NEAR(s_->zoomArea, 0.5f, 1e-6f);
    EXPECT_NEAR(s_.Frame(0)->zoomArea, 0.5f, 1e-6f);
    // The exposure argument is divided by 1000 on the way in: 20000 is stored as 20.
    EXPECT_NEAR(s_->exposure, 20.0f, 1e-6f);
    EXPECT_EQ(s_->sensorIdPre, -1);  // the sensor id a start leaves
    EXPECT_EQ(s_->sensorId, 8);
    EXPECT_EQ(s_.Frame(0)->frameSensorId, 8);
    EXPECT_EQ(s_->fpsPre, 60);
}

// Sensor 2 works the other way round from the telephoto case: zoom multiplies the focal length, 2
// x 4000 x 0.8 = 6400, and the crop ratio multiplies the gains instead of dividing them.
TEST_F(Calibration, MainCameraGainsFromTheIspInputAndZoom) {
    StbSetCalibrateInfo(s_.get(), 0, 2, nullptr, 30, 0, 0, 10000, 2.0f, 25.0f, 1.0f, 0.8f);
    EXPECT_NEAR(s_->focal_length, 2.0f * 4000 * 0.8f, 1e-2f);
    // The first gain takes the ratio of the heights and the second that of the widths: 1.5 x 0.5 x
    // 2 = 1.5 and 0.5 x 0.5 x 2 = 0.5.
    EXPECT_NEAR(s_->useExtrap[0], 1.5f * 3000 / 6000 * 2.0f, 1e-6f);
    EXPECT_NEAR(s_->useExtrap[1], 0.5f * 4000 / 8000 * 2.0f, 1e-6f);
    EXPECT_NEAR(s_->oisOffset, 2.0f, 1e-6f);
}

// For these ids the focal argument 0.8 is set aside and the factor 0.7921007 used, giving about
// 3168.4 instead of 3200. The ids run one after another on one stream, so a result must not depend
// on the sensor calibrated before it.
TEST_F(Calibration, UndefinedSensorTakesTheDefaultFocalLength) {
    for (const int sensor : {6, 10, 12, 14, 3}) {
        StbSetCalibrateInfo(s_.get(), 0, sensor, nullptr, 30, 0, 0, 10000, 1.0f, 25.0f, 1.0f, 0.8f);
        EXPECT_NEAR(s_->focal_length, 4000 * 0.7921007f, 1e-2f) << sensor;
    }
}

// A sensor id, its zoom and scaling mode, and the focal length and two gains that calibration must
// produce from the fixture's fixed sizes.
struct SensorCalibCase {
    const char* name;
    int sensorId;
    float zoom;
    int32_t scalingMode;  // of the newest frame
    float focal;
    float extrapX;
    float extrapY;
};
void PrintTo(const SensorCalibCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds the parameter without a second testing::Test base. TestWithParam would
// bring its own, next to the one inherited through Calibration.
class SensorCalibration : public Calibration, public ::testing::WithParamInterface<SensorCalibCase> {};

// OIS offset 2 and extrapolation (1.5, 0.5) from the OIS parameters; source 4000 x 3000, ISP input 8000 x 6000;
// focal length of the parameter set 0.8.
TEST_P(SensorCalibration, FocalLengthAndGainsAtTheirZoom) {
    const SensorCalibCase& c = GetParam();
    // The mode is written straight into the ring entry that SetUp configured with mode 0, since
    // calibration takes it from the newest frame and not from an argument.
    s_.Frame(0)->scalingMode = c.scalingMode;
    StbSetCalibrateInfo(s_.get(), 0, c.sensorId, nullptr, 30, 0, 0, 10000, c.zoom, 25.0f, 1.0f, 0.8f);
    EXPECT_NEAR(s_->focal_length, c.focal, 1e-2f);
    EXPECT_NEAR(s_->useExtrap[0], c.extrapX, 1e-6f);
    EXPECT_NEAR(s_->useExtrap[1], c.extrapY, 1e-6f);
    EXPECT_NEAR(s_->oisOffset, 2.0f, 1e-6f);
    EXPECT_EQ(s_->sensorId, c.sensorId);
}

// Worked values: sensor 4 at zoom 1.5 gives 1.5 / 0.6 = 2.5, so 3200 becomes 8000 and 0.75 becomes
// 1.875. Sensor 16 at zoom 5 gives 4000 / (10 / 5) x 0.8 = 1600. At zoom 1 it yields the plain
// 4000 x 0.8 = 3200, not the 320 that 10 / zoom would give.
INSTANTIATE_TEST_SUITE_P(
    Sensors, SensorCalibration,
    ::testing::Values(
        // Sensor 4: zoom 1 exactly keeps the gains of the ISP input (1.5 x 3000 / 6000, 0.5 x 4000 / 8000).
        SensorCalibCase{"Sensor4AtZoomOne", 4, 1.0f, 0, 3200.0f, 0.75f, 0.25f},
        // Any other zoom is divided by 0.6: factor 2.5 on the focal length and the gains.
        SensorCalibCase{"Sensor4AtZoomOneAndAHalf", 4, 1.5f, 0, 8000.0f, 1.875f, 0.625f},
        // Sensor 16: the source width over 10 / zoom; the gains are the OIS parameters' own.
        SensorCalibCase{"Sensor16AtZoomFive", 16, 5.0f, 0, 1600.0f, 1.5f, 0.5f},
        SensorCalibCase{"Sensor16AtZoomOne", 16, 1.0f, 0, 3200.0f, 1.5f, 0.5f},
        SensorCalibCase{"Sensor16ScalingModeThreeIgnoresTheZoom", 16, 5.0f, 3, 3200.0f, 1.5f, 0.5f}),
    [](const ::testing::TestParamInfo<SensorCalibCase>& p) { return p.param.name; });

// One setting of the zoom correction switch with the smoothed position expected after each of the
// four frames; the unsmoothed positions are the same for both settings.
struct LensCase {
    const char* name;
    int zoomCorrection;
    float smooth[4];
};
void PrintTo(const LensCase& c, std::ostream* os) { *os << c.name; }
class LensPosition : public Calibration, public ::testing::WithParamInterface<LensCase> {};

// Lens positions 0 .. 10 for codes 100 .. 300. The first frame fills the buffer; later frames deliver the entry
// one frame old. With zoom correction on, an entry of a changed code carries the re-init flag 0 and the smoothed
// position then moves by a thousandth of the gap; with it off every entry is taken at once.
TEST_P(LensPosition, PositionFromTheCodeAndItsSmoothing) {
    // Codes map linearly onto positions: 200 lies halfway between 100 and 300 and gives 5, 250
    // gives 7.5 and 300 gives 10. The limits must be set before the first code arrives.
    ASSERT_EQ(StbUpdateAfParams(s_.get(), 0.0f, 10.0f, 100.0f, 300.0f), 0);
    stb_set_zoom_correction_switch(s_.get(), GetParam().zoomCorrection);
    s_->afReInitFlag = 0;
    const int codes[4] = {200, 250, 300, 0};  // 0: the last code again
    // Shifted one frame against the codes: the 7.5 of code 250 from frame 1 shows up in frame 2.
    // Frame 0 has nothing older, so it delivers its own 5.
    const float cur[4] = {5.0f, 5.0f, 7.5f, 10.0f};
    for (int k = 0; k < 4; ++k) {
        // The test advances the frame counter itself; the value 0 is what makes the first call
        // fill the whole buffer.
        s_->k = k;
        stb_set_auto_focus_info(s_.get(), 0, codes[k], 0, 0);
        EXPECT_FLOAT_EQ(s_->lensPositionCur, cur[k]) << "frame " << k;
        // With correction on, frame 2 gives 5 + 0.001 x (7.5 - 5) = 5.0025 and frame 3 gives
        // 5.0025 + 0.001 x (10 - 5.0025) = 5.0074975.
        EXPECT_NEAR(s_->lensPositionSmooth, GetParam().smooth[k], 1e-5f) << "frame " << k;
    }
    // The final code 0 is not remembered as a code; the last real one, 300, stays in place for
    // later frames.
    EXPECT_EQ(s_->lastAfCode, 300.0f);
}

INSTANTIATE_TEST_SUITE_P(ZoomCorrection, LensPosition,
                         ::testing::Values(LensCase{"On", 1, {5.0f, 5.0f, 5.0025f, 5.0074975f}},
                                           LensCase{"Off", 0, {5.0f, 5.0f, 7.5f, 10.0f}}),
                         [](const ::testing::TestParamInfo<LensCase>& p) { return p.param.name; });

// A code that stays the same keeps the re-init flag: a lens position moved by new limits is taken at once.
TEST_F(Calibration, UnchangedCodeIsTakenWithoutSmoothing) {
    ASSERT_EQ(StbUpdateAfParams(s_.get(), 0.0f, 10.0f, 100.0f, 300.0f), 0);
    stb_set_zoom_correction_switch(s_.get(), 1);
    s_->afReInitFlag = 0;
    // Presetting the last code to 200 makes even the first call count as unchanged. Otherwise its
    // entry would carry the re-init flag 0 and the later jump to 10 would be smoothed.
    s_->lastAfCode = 200.0f;
    s_->afCodeChanged = 0;
    s_->k = 0;
    stb_set_auto_focus_info(s_.get(), 0, 200, 0, 0);  // position 5
    // Doubling the upper limit moves the same code 200 from position 5 to 10, so the position
    // changes while the code does not.
    ASSERT_EQ(StbUpdateAfParams(s_.get(), 0.0f, 20.0f, 100.0f, 300.0f), 0);
    // Two frames are needed because the buffer delivers one frame late: frame 1 stores 10 but
    // still hands out the old 5, and frame 2 hands out the 10.
    for (int k = 1; k < 3; ++k) {
        s_->k = k;
        stb_set_auto_focus_info(s_.get(), 0, 200, 0, 0);  // position 10
    }
    EXPECT_FLOAT_EQ(s_->lensPositionCur, 10.0f);
    EXPECT_FLOAT_EQ(s_->lensPositionSmooth, 10.0f);
    EXPECT_EQ(s_->afCodeChanged, 0);
}

// A new frame's crop ratios are the left and top 3-D pads its ring entry still holds over the destination size.
TEST(StbSetFrameInfo, CropRatiosFromThePadsTheRingEntryHolds) {
    TestStream s;
    // The entry after the newest is the one the next call will take over, with the index wrapped
    // at the ring size. The pads must be there before the call, which reads them as left from
    // earlier use.
    s->frameRing[(s->newestIndex + 1) % kStbRingSize].pad3d[0] = 100;
    s->frameRing[(s->newestIndex + 1) % kStbRingSize].pad3d[2] = 60;
    const EisFrameInfo info = Description(4000, 3000, 3200, 2400);
    ASSERT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), 0);
    // 100 / 3200 is 1 / 32, which binary floating point holds exactly, so exact comparison is
    // fine. The height ratio 0.025 has no exact form and is compared with its float rounding.
    EXPECT_EQ(s.Frame(0)->cropRatioW, 0.03125);  // 100 / 3200
    EXPECT_EQ(s.Frame(0)->cropRatioH, 0.025f);   // 60 / 2400 in float
}

// Camera 16 hands its own rate through, while camera 8 with rate 3 leaves the ratio at 1.105. The
// third entry repeats camera 16 with rate 0, so taking it would overwrite the 10 from the entry
// before.
TEST(StbUpdateSensorZoomRate, TeleRatesFromFlaggedEntries) {
    TestStream s;
    CameraSensorConfig cams[3] = {};
    cams[0].cameraIndex = 8;
    cams[0].baseZoomRate = 3.0f;
    cams[1].cameraIndex = 16;
    cams[1].baseZoomRate = 10.0f;
    cams[2].cameraIndex = 16;
    cams[2].baseZoomRate = 0.0f;  // not above 0.001: ignored
    SensorCfgInfo cfg{cams, 3, 1};
    EXPECT_EQ(StbUpdateSensorZoomRate(s.get(), &cfg), 0);
    EXPECT_NEAR(s->teleBaseZoomRatio, 1.105f, 1e-6f);
    EXPECT_EQ(s->tele2BaseZoomRatio, 10.0f);
}

// The first two calls each log the same message, hence the count of 2, and leave the OIS flag at
// 0. The third is accepted and sets it, which shows that the flag does react to a valid update.
TEST(OtherSensors, WrongTypeOrCountOnlyLogs) {
    ruvov3test::LogCapture log;
    TestStream s;
    const double v[4] = {};
    stb_sensor_update(s.get(), v, 3, 0, 6);
    stb_sensor_update(s.get(), v, 4, 0, 0);
    EXPECT_EQ(log.Count("or gyro data len"), 2u);
    EXPECT_EQ(s->ois_on_flag, 0);
    stb_sensor_update(s.get(), v, 2, 0, 2);
    EXPECT_EQ(s->ois_on_flag, 1);
}

// Width and height are passed by pointer and rewritten when they exceed the source. The answer 0
// means the size was left alone and -1 means it was replaced, so -1 here reports a correction the
// caller must pick up from w and h.
TEST(AdjustAbnormalResolution, SourceSizeOrTelephotoSize) {
    ruvov3test::LogCapture log;
    TestStream s;
    int w = 3200;
    int h = 2400;
    EXPECT_EQ(AdjustAbnormalResolution(s.get(), 4000, 3000, &w, &h), 0);
    w = 5000;
    h = 4000;
    // Below zoom 1 the source size itself is the replacement, without the telephoto scaling used
    // further down.
    s->zoomRatioCur = 0.9f;
    EXPECT_EQ(AdjustAbnormalResolution(s.get(), 4100, 3100, &w, &h), -1);
    EXPECT_EQ(w, 4100);
    EXPECT_EQ(h, 3100);
    // Zoom 2, telephoto base 1.105 x force 2: r = (2 / 1.105) / 2; 8 x round(size / r / 8).
    w = 5000;
    h = 4000;
    // r = 1.80995 / 2 = 0.904977. The width is 4100 / r = 4530.5, or 566.3 eights, which rounds to
    // 566 x 8 = 4528; the height is 3100 / r = 3425.5, which gives 428 x 8 = 3424. The result may
    // exceed the source.
    s->zoomRatioCur = 2.0f;
    s->zoomRatioCurVis = static_cast<float>(2.0 / 1.105);
    s->teleBaseZoomRatio = 1.105f;
    s->forceSwitchTele = 2.0f;
    EXPECT_EQ(AdjustAbnormalResolution(s.get(), 4100, 3100, &w, &h), -1);
    EXPECT_EQ(w, 4528);
    EXPECT_EQ(h, 3424);
    s->forceSwitchTele = 0.0f;  // no division by 0: the source size
    w = 5000;
    EXPECT_EQ(AdjustAbnormalResolution(s.get(), 4100, 3100, &w, &h), -1);
    EXPECT_EQ(w, 4100);
}

// Gives every grid point the same shift, so interpolation cannot alter it and the corners must
// show exactly that shift with its sign turned: 1.5 becomes -1.5 and -2 becomes 2.
TEST(GetWarpCorners, CornersMovedByTheFinalGrid) {
    ruvov3test::LogCapture log;
    TestStream s;
    const EisFrameInfo info = Description(640, 480, 512, 384);
    ASSERT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), 0);
    for (int r = 0; r < 13; ++r) {
        for (int c = 0; c < 15; ++c) {
            // The grid is stored with 64 floats per row and x and y interleaved, so 15 columns use
            // 30 of them. Stepping by 30 instead of 64 would write into the wrong rows.
            s->gyro_block_diff[r * 64 + 2 * c] = 1.5f;
            s->gyro_block_diff[r * 64 + 2 * c + 1] = -2.0f;
        }
    }
    // Starting from 9 makes an untouched array distinguishable from one filled with zeros.
    double corners[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A corner count other than 4 and a null array are refused with a non-zero answer, and the
    // wrong count leaves the caller's array as it was.
    EXPECT_EQ(GetWarpCorners(s.get(), corners, 3, 0), 3);
    EXPECT_EQ(corners[0], 9.0);  // untouched
    EXPECT_EQ(GetWarpCorners(s.get(), nullptr, 4, 0), 4);
    ASSERT_EQ(GetWarpCorners(s.get(), corners, 4, 0), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[2 * i], -1.5, 1e-6) << i;
        EXPECT_NEAR(corners[2 * i + 1], 2.0, 1e-6) << i;
    }
    // A stream that is not delivering yet still answers 0, but overwrites the corners with zeros.
    // The value checked next was 2 after the previous call, so the zero really was written.
    s->img_num = 1;  // not yet delivering
    EXPECT_EQ(GetWarpCorners(s.get(), corners, 4, 0), 0);
    EXPECT_EQ(corners[3], 0.0);
}

// Every grid point moves its own way: each corner of the window reads its cell bilinearly
// (warp_corners_reference.py); the top-left corner lies on grid point (3, 3).
TEST(GetWarpCorners, EachCornerReadsItsCellBilinearly) {
    TestStream s;
    const EisFrameInfo info = Description(640, 480, 512, 384);
    ASSERT_EQ(StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr), 0);
    for (int r = 0; r < 13; ++r) {
        for (int c = 0; c < 15; ++c) {
            // The sine term makes x uneven from cell to cell, so reading a neighbouring cell or
            // swapping row and column changes the result. At r = 3, c = 3 it is 0.75 - 1.5 + 0.27
            // + sin(9) = -0.06788, whose negative is the first expected value.
            s->gyro_block_diff[r * 64 + 2 * c] =
                static_cast<float>(0.25 * c - 0.5 * r + 0.03 * r * c + std::sin(r + 2 * c));
            s->gyro_block_diff[r * 64 + 2 * c + 1] = static_cast<float>(-0.2 * c + 0.4 * r - 0.01 * c * c);
        }
    }
    double corners[8] = {};
    ASSERT_EQ(GetWarpCorners(s.get(), corners, 4, 0), 0);
    // The corners run top left, top right, bottom right, bottom left. With 64 pixels per cell the
    // right edge lies at column 3 + 511 / 64 = 10.984375, where y is interpolated between columns
    // 10 and 11: -3.40359375 + 1.2, negated, is 2.20359375. The bottom edge lies at row 3 + 383 /
    // 64 = 8.984375.
    const double expected[8] = {0.0678815148, -0.51,       -2.09118155, 2.20359375,
                                -0.797690567, -0.19015625, 2.27798842,  -2.90375};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(corners[i], expected[i], 1e-5) << "corner " << i / 2 << (i % 2 ? " y" : " x");
}

// ---- Hostile host values ------------------------------------------------------------------------------

// A telephoto stream with one configured frame, calibration, OIS parameters and a few valid samples.
void PrepareStream(TestStream& s) {
    EisFrameInfo info = Description(4000, 3000, 3200, 2400);
    StbSetFrameInfo(s.get(), &info, 0, kFrameNs, 0, nullptr);
    StbSetOisXmlPara(s.get(), 90, 1, 0.0f, 1.0f, 1.0f, 0.001);
    StbSetCalibrateInfo(s.get(), 0, 8, nullptr, 60, 0, 0, 8000, 1.0f, 20.0f, 0.0f, 0.8f);
    GyroData gyro[4] = {};
    OISData ois[8] = {};
    for (int i = 0; i < 4; ++i) {
        // The samples lie before the frame time: gyro at -20, -15, -10 and -5 ms, OIS from -16 to
        // -2 ms in steps of 2. Later samples at +1 ms therefore continue both series in time
        // order.
        gyro[i].timeStamp = kFrameNs - 20000000 + i * 5000000;
        gyro[i].x = 0.1;
        gyro[i].y = -0.05;
    }
    for (int i = 0; i < 8; ++i) {
        ois[i].timeStamp = kFrameNs - 16000000 + i * 2000000;
        ois[i].x = 5.0;
        ois[i].y = -3.0;
    }
    StbUpdateGyroData(s.get(), gyro, 4, kFrameNs);
    StbUpdateOISData(s.get(), ois, 8, 1, 2.0);
}

// The rest of a frame's motion core on the stream, as the frame step runs it.
void RunFrameMotion(TestStream& s) {
    _stb_header_t* stb = s.get();
    StbFrameInfo* f = s.Frame(0);
    f->exposure = stb->exposure;
    // The switches for both stabilisation modes, OIS and rolling shutter are turned on so that
    // these paths do not stay idle and hide a bad value.
    f->eis3dEnable = 1;
    f->eis2dEnable = 1;
    // Both entries get the focal length the last calibration left, including the 0 of the refused
    // cases, so the motion steps have to cope with a zero focal length.
    stb->focal_length_seq[0] = stb->focal_length;
    stb->focal_length_seq[1] = stb->focal_length;
    stb->enableOis2Gyro = 1;
    stb->enableRSC = 1;
    StackCurrentFrameBlockGridPositionOIS(stb);
    stackCurrentFrameRotationBlock_GridPosition(stb);
    StackCurrentFrameRotationBloackGridPositionXY2angle(stb);
    CalibDistorsionOIS(stb, 0);
    CalcOisCompensationPad(stb, f);
    CalcEISPadAssignment(stb, f);
    float smooth[kStbGridRows * 3] = {};
    GetHomographyOfGridModOis(stb, 0, smooth, 0, 0);
}

::testing::AssertionResult AllFinite(TestStream& s) {
    _stb_header_t* stb = s.get();
    auto bad = [](const char* what, int i, double v) {
        return ::testing::AssertionFailure() << what << "[" << i << "] = " << v;
    };
    // Walks the whole sensor ring and not just the filled part, so a bad value is found wherever
    // an update placed it.
    for (int i = 0; i < kStbSensorRing; ++i) {
        const RotStruct& r = stb->rotDataVec[i];
        if (!std::isfinite(r.rx) || !std::isfinite(r.ry) || !std::isfinite(r.rz)) return bad("rotation", i, r.rx);
        const OISPixelStuct& o = stb->oisRing[i];
        if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z)) return bad("ois", i, o.x);
    }
    const StbFrameInfo* f = s.Frame(0);
    for (int i = 0; i < kStbGridRows; ++i) {
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(f->gridRots[i][a])) return bad("gridRots", i, f->gridRots[i][a]);
            if (!std::isfinite(f->gridOisData[i][a])) return bad("gridOisData", i, f->gridOisData[i][a]);
        }
        for (int j = 0; j < 9; ++j) {
            if (!std::isfinite(stb->T2b[i][j])) return bad("T2b", i, stb->T2b[i][j]);
            if (!std::isfinite(stb->OR_OT[i][j])) return bad("OR_OT", i, stb->OR_OT[i][j]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(f->cetRot[a])) return bad("cetRot", a, f->cetRot[a]);
    }
    // Pads are integers and cannot hold NaN; a negative one is the sign of a bad conversion or of
    // a window larger than the source.
    const int32_t pads[] = {f->padLeft,  f->padRight, f->padTop,   f->padBottom, f->pad3d[0], f->pad3d[1],
                            f->pad3d[2], f->pad3d[3], f->pad2d[0], f->pad2d[1],  f->pad2d[2], f->pad2d[3]};
    for (int i = 0; i < 12; ++i) {
        if (pads[i] < 0) return bad("pad", i, pads[i]);
    }
    // Float members widen to double with NaN and infinity preserved, so one isfinite loop serves
    // both types. The loop bound 12 is written out and has to follow the length of this list.
    const double scalars[] = {stb->useExtrap[0], stb->useExtrap[1], stb->focal_length, stb->zoomRatioCurVis,
                              stb->rs_time,      stb->gyroOffset,   f->cropRatioW,     f->gridStepW,
                              f->zoomFactor,     stb->gyroPre[0],   stb->lastOisX,     stb->oisOffset};
    for (int i = 0; i < 12; ++i) {
        if (!std::isfinite(scalars[i])) return bad("scalar", i, scalars[i]);
    }
    return ::testing::AssertionSuccess();
}

// Splits each case into the call and its check, so the parameterised test can put the same
// preparation and motion run around both.
struct HostileCase {
    const char* name;
    std::function<void(TestStream&)> apply;  // the hostile call, after a valid frame
    std::function<void(TestStream&)> check;  // what the refusal or correction must leave
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
class HostileHostValues : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHostValues, RefusedOrCorrectedAndNothingBecomesNaN) {
    ruvov3test::LogCapture log;  // the refusals log errors
    TestStream s;
    PrepareStream(s);
    GetParam().apply(s);
    // The check comes before the motion run, which writes to the same stream and could change the
    // state that the call left.
    GetParam().check(s);
    RunFrameMotion(s);
    EXPECT_TRUE(AllFinite(s));
}

// Zeroes the whole sample first, so fields of GyroData not set here have a defined value when the
// intake reads it.
GyroData Gyro(int64_t ns, double x, double y, double z) {
    GyroData g{};
    g.timeStamp = ns;
    g.x = x;
    g.y = y;
    g.z = z;
    return g;
}

OISData Ois(int64_t ns, double x, double y, double z) {
    OISData o{};
    o.timeStamp = ns;
    o.x = x;
    o.y = y;
    o.z = z;
    return o;
}

// Sends the suspect sample 1 ms after the frame and an ordinary one 5 ms later, so the intake has
// to carry on from the refused value to a good one.
void NewGyro(TestStream& s, double x, double y, double z) {
    const GyroData g[2] = {Gyro(kFrameNs + 1000000, x, y, z), Gyro(kFrameNs + 6000000, 0.1, 0, 0)};
    StbUpdateGyroData(s.get(), g, 2, kFrameNs);
}

// Sends a single new sample, which lands in the last ring entry, where ExpectOisZeroed and
// ExpectOisKept look for it.
void NewOis(TestStream& s, double x, double y, double z) {
    const OISData o[1] = {Ois(kFrameNs + 1000000, x, y, z)};
    StbUpdateOISData(s.get(), o, 1, 1, 2.0);
}

// Entry 148 holds the suspect sample, ahead of the ordinary one that follows it. The three axes
// must be 0 although the cases spoil just one: with rates NaN, 0.1, 0.1 the two good values are
// dropped as well.
void ExpectJumpZeroed(TestStream& s) {
    const auto& vel = s->motionDetectParam->velHist;
    EXPECT_EQ(vel[148][0], 0.0);
    EXPECT_EQ(vel[148][1], 0.0);
    EXPECT_EQ(vel[148][2], 0.0);
}

// The sample stays in the ring with its time, 2001000000 ns = 2.001 s, and only its shift is
// cleared. A NaN in x also clears the valid y of 1.
void ExpectOisZeroed(TestStream& s) {
    const OISPixelStuct& o = s->oisRing[kStbSensorRing - 1];
    EXPECT_NEAR(o.t, 2.001, 1e-9);
    EXPECT_EQ(o.x, 0.0f);
    EXPECT_EQ(o.y, 0.0f);
}

// The shift a twin stream stores for the same sample with a third value of 0.
void ExpectOisKept(TestStream& s) {
    TestStream twin;
    PrepareStream(twin);
    NewOis(twin, 1, 1, 0);
    const OISPixelStuct& o = s->oisRing[kStbSensorRing - 1];
    const OISPixelStuct& t = twin->oisRing[kStbSensorRing - 1];
    EXPECT_NEAR(o.t, 2.001, 1e-9);
    // Guards the comparison: if the twin had stored 0 too, equal values would prove nothing about
    // the shift being kept.
    EXPECT_NE(t.x, 0.0f);
    EXPECT_EQ(o.x, t.x);
    EXPECT_EQ(o.y, t.y);
    EXPECT_EQ(o.z, t.z);
}

// Arrays of two real samples at namespace scope, which the captureless lambdas below can use.
// Calls that claim 0xFFFFFFFF samples point here, so the count has to be refused before anything
// past the second entry is read.
const GyroData kTwoGyro[2] = {Gyro(kFrameNs + 1000000, 0.1, 0, 0), Gyro(kFrameNs + 2000000, 0.1, 0, 0)};
const OISData kTwoOis[2] = {Ois(kFrameNs + 1000000, 1, 1, 0), Ois(kFrameNs + 2000000, 1, 1, 0)};

INSTANTIATE_TEST_SUITE_P(
    Values, HostileHostValues,
    ::testing::Values(
        HostileCase{"GyroNaNRate", [](TestStream& s) { NewGyro(s, kNaN, 0.1, 0.1); }, ExpectJumpZeroed},
        HostileCase{"GyroInfiniteRate", [](TestStream& s) { NewGyro(s, 0.1, -kInf, 0.1); }, ExpectJumpZeroed},
        HostileCase{"GyroHugeRate", [](TestStream& s) { NewGyro(s, 1e300, 0.1, 0.1); }, ExpectJumpZeroed},
        HostileCase{"GyroNullSamples",
                    [](TestStream& s) { EXPECT_EQ(StbUpdateGyroData(s.get(), nullptr, 5, kFrameNs), 0); },
                    [](TestStream& s) { EXPECT_EQ(s->gyroCount, 4); }},
        HostileCase{"GyroCountOfMinusOne",
                    [](TestStream& s) { StbUpdateGyroData(s.get(), kTwoGyro, 0xFFFFFFFFu, kFrameNs); },
                    [](TestStream& s) { EXPECT_EQ(s->gyroCount, 4); }},
        HostileCase{"GyroZeroCount", [](TestStream& s) { StbUpdateGyroData(s.get(), kTwoGyro, 0, kFrameNs); },
                    [](TestStream& s) { EXPECT_EQ(s->gyroCount, 4); }},
        HostileCase{"GyroPackInvalidWithPointerAndCount",
                    [](TestStream& s) {
                        // Pointer, size and count are plausible and just the leading validity
                        // field is 0, so the refusal can come from that field alone.
                        GyroDataPack pack{0, kTwoGyro, 96, 2};
                        StbUpdateGyroData(s.get(), pack.gyroData, UsableGyroSampleCount(pack), kFrameNs);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->gyroCount, 4); }},
        HostileCase{"GyroPackNegativeCount",
                    [](TestStream& s) {
                        // As an unsigned 64-bit number -3 becomes a huge count. The steps below
                        // then spoil one field at a time, restoring the previous one first, so
                        // each 0 has a single cause: a struct size of 95 instead of 96, then a
                        // null pointer.
                        GyroDataPack pack{1, kTwoGyro, 96, static_cast<uint64_t>(-3)};
                        EXPECT_EQ(UsableGyroSampleCount(pack), 0u);
                        pack.dataArrayLen = 2;
                        pack.structSize = 95;
                        EXPECT_EQ(UsableGyroSampleCount(pack), 0u);
                        pack.structSize = 96;
                        pack.gyroData = nullptr;
                        EXPECT_EQ(UsableGyroSampleCount(pack), 0u);
                        StbUpdateGyroData(s.get(), kTwoGyro, UsableGyroSampleCount(pack), kFrameNs);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->gyroCount, 4); }},
        HostileCase{"OisNaNShift", [](TestStream& s) { NewOis(s, kNaN, 1, 0); }, ExpectOisZeroed},
        // The third value is not used for the shift: it cannot spoil a finite one.
        HostileCase{"OisInfiniteZKeepsTheShift", [](TestStream& s) { NewOis(s, 1, 1, kInf); }, ExpectOisKept},
        HostileCase{"OisNaNZKeepsTheShift", [](TestStream& s) { NewOis(s, 1, 1, kNaN); }, ExpectOisKept},
        HostileCase{"OisNullSamplesClearsTheReusedFlag",
                    [](TestStream& s) {
                        s.Frame(0)->isOisValid = 1;  // as the ring entry held it 280 frames earlier
                        StbUpdateOISData(s.get(), nullptr, 3, 1, 2.0);
                    },
                    [](TestStream& s) { EXPECT_EQ(s.Frame(0)->isOisValid, 0); }},
        HostileCase{"OisPackNotValid", [](TestStream& s) { StbUpdateOISData(s.get(), kTwoOis, 2, 0, 2.0); },
                    [](TestStream& s) {
                        // A pack marked not valid clears the frame's flag but keeps the earlier
                        // samples, so the count remains at the 8 from PrepareStream.
                        EXPECT_EQ(s.Frame(0)->isOisValid, 0);
                        EXPECT_EQ(s->ois_count, 8);
                    }},
        HostileCase{"OisCountOfMinusOne",
                    [](TestStream& s) { StbUpdateOISData(s.get(), kTwoOis, 0xFFFFFFFFu, 1, 2.0); },
                    [](TestStream& s) { EXPECT_EQ(s->ois_count, 8); }},
        HostileCase{"OisPackInvalidWithPointerAndCount",
                    [](TestStream& s) {
                        // Value initialisation leaves isValid at 0, so the first refusal rests on
                        // that field. It is then set to 1 and the count to -1, which as unsigned
                        // is the largest 64-bit value.
                        OISDataPack pack{};
                        pack.oisData = kTwoOis;
                        pack.structSize = 96;
                        pack.dataArrayLen = 2;
                        EXPECT_EQ(UsableOisSampleCount(pack), 0u);
                        pack.isValid = 1;
                        pack.dataArrayLen = static_cast<uint64_t>(-1);
                        EXPECT_EQ(UsableOisSampleCount(pack), 0u);
                        StbUpdateOISData(s.get(), kTwoOis, UsableOisSampleCount(pack), pack.isValid, 2.0);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->ois_count, 8); }},
        HostileCase{"OisNaNFrameTime", [](TestStream& s) { StbUpdateOISData(s.get(), kTwoOis, 2, 1, kNaN); },
                    [](TestStream& s) { EXPECT_EQ(s->ois_count, 8); }},
        HostileCase{"FrameNaNZoom",
                    [](TestStream& s) {
                        EisFrameInfo desc = Description(4000, 3000, 3200, 2400);
                        // NaN compares false with everything, so a plain range check can let it
                        // pass. The setter has to replace it by zoom 1 before dividing.
                        desc.zoomRatio = kNaNf;
                        desc.scalingMode = 1;
                        EXPECT_EQ(StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 16000000, 0, nullptr), 0);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s->zoomRatioCur, 1.0f);
                        // At zoom 1 the visible zoom is 1 / 1.105 = 0.905, and 8.3 / 0.905 = 9.17
                        // is limited to 1, so the window covers the whole source.
                        EXPECT_EQ(s.Frame(0)->zoomFactor, 1.0f);
                    }},
        HostileCase{"FrameZeroZoomWithZoomScaling",
                    [](TestStream& s) {
                        EisFrameInfo desc = Description(4000, 3000, 3200, 2400);
                        // With scaling by zoom the factor is a division by the visible zoom, and 0
                        // would make it infinite; the expected factor is the full window.
                        desc.zoomRatio = 0.0f;
                        desc.scalingMode = 1;
                        StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 16000000, 0, nullptr);
                    },
                    [](TestStream& s) { EXPECT_EQ(s.Frame(0)->zoomFactor, 1.0f); }},
        HostileCase{"FrameDestinationLargerThanSource",
                    [](TestStream& s) {
                        // An oversized window is cut to the source width, which leaves nothing to
                        // pad. Unlike an invalid source this is corrected and the stream keeps
                        // running.
                        const EisFrameInfo desc = Description(4000, 3000, 5000, 4000);
                        StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 16000000, 0, nullptr);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s.Frame(0)->outWidth, 4000);
                        EXPECT_EQ(s.Frame(0)->padRight, 0);
                        EXPECT_EQ(s->initOK, 1);
                    }},
        HostileCase{"FrameNegativeDestination",
                    [](TestStream& s) {
                        const EisFrameInfo desc = Description(4000, 3000, -3200, -2400);
                        StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 16000000, 0, nullptr);
                    },
                    [](TestStream& s) {
                        // The negative size ends as an empty window, and the crop ratio, which
                        // divides by the destination size, is set to 0.
                        EXPECT_EQ(s.Frame(0)->outWidth, 0);
                        EXPECT_EQ(s.Frame(0)->cropRatioW, 0.0);
                    }},
        HostileCase{"FrameHugeSource",
                    [](TestStream& s) {
                        // 2000000000 still fits a 32-bit int, but sums and products of such sides
                        // do not, so the stream has to stop before the grid is computed from them.
                        const EisFrameInfo desc = Description(2000000000, 2000000000, 1000, 1000);
                        StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 16000000, 0, nullptr);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s->initOK, 0);
                        // The stopped stream would answer 1 to any further frame, so it is
                        // reopened by hand and given a valid one; the motion run afterwards needs
                        // a configured frame.
                        s->initOK = 1;
                        const EisFrameInfo good = Description(4000, 3000, 3200, 2400);  // a sane frame to run on
                        StbSetFrameInfo(s.get(), &good, 0, kFrameNs + 32000000, 0, nullptr);
                    }},
        HostileCase{"FrameNullDescription",
                    [](TestStream& s) { EXPECT_EQ(StbSetFrameInfo(s.get(), nullptr, 0, kFrameNs, 0, nullptr), 1); },
                    [](TestStream& s) { EXPECT_EQ(s->newestIndex, 0); }},
        HostileCase{"FrameZeroFrameRate",
                    [](TestStream& s) {
                        // A frame period taken from this rate would divide by 0. The counter of 1
                        // and the one-second gap make sure the drop test would otherwise apply.
                        s->fps = 0;
                        s->k = 1;
                        const EisFrameInfo desc = Description(4000, 3000, 3200, 2400);
                        StbSetFrameInfo(s.get(), &desc, 0, kFrameNs + 1000000000, 0, nullptr);
                    },
                    [](TestStream& s) { EXPECT_EQ(s.Frame(0)->isFrameDrop, 0); }},
        HostileCase{"CalibrateZeroIspInputAndZoom",
                    [](TestStream& s) {
                        // The ISP sizes are spoiled in the ring entry after the frame was
                        // accepted, because calibration reads them there and divides by them.
                        s.Frame(0)->ispInWH[0] = 0;
                        s.Frame(0)->ispInWH[1] = -5;
                        StbSetCalibrateInfo(s.get(), 0, 2, nullptr, 60, 0, 0, 8000, 0.0f, 20.0f, 0.0f, 0.8f);
                    },
                    [](TestStream& s) {
                        EXPECT_NEAR(s->useExtrap[0], 1.0f, 1e-6f);  // ratio 1, zoom 1
                        EXPECT_NEAR(s->focal_length, 4000 * 0.8f, 1e-2f);
                    }},
        HostileCase{"CalibrateNaNZoomTele2",
                    [](TestStream& s) {
                        // For sensor 16 the focal length divides by 10 / zoom, which a NaN would
                        // carry through. The expected 3200 is the value for zoom 1.
                        StbSetCalibrateInfo(s.get(), 0, 16, nullptr, 60, 0, 0, 8000, kNaNf, 20.0f, 0.0f, 0.8f);
                    },
                    [](TestStream& s) { EXPECT_NEAR(s->focal_length, 4000 * 0.8f, 1e-2f); }},
        HostileCase{
            "CalibrateZeroFocal",
            [](TestStream& s) { StbSetCalibrateInfo(s.get(), 0, 8, nullptr, 60, 0, 0, 8000, 1.0f, 20.0f, 0.0f, 0.0f); },
            [](TestStream& s) { EXPECT_EQ(s->focal_length, 0.0f); }},
        HostileCase{"CalibrateNaNFocalAndTimes",
                    [](TestStream& s) {
                        // Spoils several arguments at once: frame rate -1, exposure -8000, and a
                        // readout, gyro offset and focal length that are not finite. The last
                        // three are each stored as 0.
                        StbSetCalibrateInfo(s.get(), 0, 8, nullptr, -1, 0, 0, -8000, 1.0f, kNaNf, kInff, kNaNf);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s->focal_length, 0.0f);
                        EXPECT_EQ(s->rs_time, 0.0f);
                        EXPECT_EQ(s->gyroOffset, 0.0f);
                    }},
        HostileCase{"CalibrateNegativeReadout",
                    [](TestStream& s) {
                        // A readout time below 0 would run the row times backwards, so it is
                        // stored as 0, which gives the rows of a frame one common time.
                        StbSetCalibrateInfo(s.get(), 0, 8, nullptr, 60, 0, 0, 8000, 1.0f, -30.0f, 0.0f, 0.8f);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->rs_time, 0.0f); }},
        HostileCase{"OisParametersNotFinite",
                    [](TestStream& s) {
                        StbSetOisXmlPara(s.get(), 90, 1, kNaNf, kInff, -kInff, kNaN);
                        // The gains are derived during calibration, so it must run again for the
                        // new OIS parameters to reach useExtrap; the sample after it then passes
                        // through the resulting values.
                        StbSetCalibrateInfo(s.get(), 0, 8, nullptr, 60, 0, 0, 8000, 1.0f, 20.0f, 0.0f, 0.8f);
                        NewOis(s, 4, 4, 0);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s->useExtrap[0], 0.0f);
                        EXPECT_EQ(s->ORC_ratio, 0.0f);
                    }},
        HostileCase{"SensorZoomRateNullEntriesAndNegativeCount",
                    [](TestStream& s) {
                        // A null entry list and a null config are errors, whereas a count of -4 is
                        // answered with 0 as an empty list. With the count corrected to 1 the
                        // entry is read, but its infinite rate is ignored and the ratio stays 0.
                        SensorCfgInfo none{nullptr, 3, 1};
                        EXPECT_EQ(StbUpdateSensorZoomRate(s.get(), &none), static_cast<int>(RC_Error));
                        EXPECT_EQ(StbUpdateSensorZoomRate(s.get(), nullptr), static_cast<int>(RC_Error));
                        CameraSensorConfig cam{};
                        cam.cameraIndex = 16;
                        cam.baseZoomRate = kInff;
                        SensorCfgInfo bad{&cam, -4, 1};
                        EXPECT_EQ(StbUpdateSensorZoomRate(s.get(), &bad), 0);
                        bad.sensorCfgNum = 1;
                        EXPECT_EQ(StbUpdateSensorZoomRate(s.get(), &bad), 0);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->tele2BaseZoomRatio, 0.0f); }},
        HostileCase{"OtherSensorNullValues",
                    [](TestStream& s) {
                        stb_sensor_update(s.get(), nullptr, 3, 0, 0);
                        stb_sensor_update(s.get(), nullptr, 0xFFFFFFFFu, 0, 0xFFFFFFFFu);
                        // The smallest int is written as a difference because 2147483648 does not
                        // fit an int literal. Negating or taking the absolute value of this number
                        // would overflow.
                        stb_laserAFChanged(s.get(), -2147483647 - 1);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->ois_on_flag, 1); }},
        HostileCase{"ZoomCorrectionOffShiftsTheLensBuffers",
                    [](TestStream& s) {
                        // Marks the second buffer entry so the shift is visible: switching
                        // correction off must deliver this 3 as the current position and set the
                        // entry's re-init flag to 1.
                        s->lensPositionBuffer[1] = 3.0f;
                        stb_set_zoom_correction_switch(s.get(), false);
                    },
                    [](TestStream& s) {
                        EXPECT_EQ(s->lensPositionCur, 3.0f);
                        EXPECT_EQ(s->lensPositionReInit[1], 1);
                    }},
        HostileCase{"AutofocusEqualCodes",
                    [](TestStream& s) {
                        // Equal code limits leave a span of 0 to divide by, so the position falls
                        // back to the lower limit, 1, for a code of 300 that lies outside the
                        // span.
                        StbUpdateAfParams(s.get(), 1.0f, 2.0f, 100.0f, 100.0f);
                        stb_set_auto_focus_info(s.get(), 0, 300, 0, 0);
                    },
                    [](TestStream& s) { EXPECT_EQ(s->lensPositionCur, 1.0f); }}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return p.param.name; });

}  // namespace
