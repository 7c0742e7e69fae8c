// The sample files under config/: they parse cleanly, hold the built-in defaults, and every lookup of the
// main (index 2) and telephoto (index 8) cameras finds its set.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/configparse/AlgorithmConfigParse.h"
#include "core/configparse/PQConfigParse.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

using ruvov3test::FakeAllocator;
using ruvov3test::LogCapture;

// Tests run with the repository root as working directory.
constexpr const char* kAlgoSample = "config/algo_config.xml";
constexpr const char* kPqSample = "config/param_pq.xml";

// The pointers lead into c itself, so a test can write through them as well as read, and they stay
// good only while c lives. The order is the same for whichever config is passed, which lets two
// lists be compared by position. An integer key is checked only if it is listed here.
std::vector<std::pair<std::string, int>*> IntKeys(Config::AlgorithmConfig& c) {
    return {&c.productIdCap,
            &c.orbImageMaxWidthCap,
            &c.orbImageMaxHeightCap,
            &c.eisNormalEnable,
            &c.eisMacroEnable,
            &c.usingRealOisData,
            &c.enableRSC,
            &c.enableRansac,
            &c.enableFrontFilter,
            &c.enableORC,
            &c.enableITS,
            &c.enableOis2Gyro,
            &c.isWarpRestrictEnableCap,
            &c.widthRestrictMaxCap,
            &c.heightRestrictMaxCap};
}

// Kept apart from IntKeys because one vector cannot hold pointers to both pair types.
std::vector<std::pair<std::string, float>*> FloatKeys(Config::AlgorithmConfig& c) {
    return {&c.zoomRatioSmoStart, &c.zoomRatioSmoEnd, &c.zoomRatioVis2dEnable};
}

TEST(SampleFiles, AlgorithmFileParsesEveryKeyAsDefault) {
    FakeAllocator allocator;
    LogCapture log;
    Config::AlgorithmConfig config;
    Config::AlgorithmConfigParse parse(kAlgoSample, allocator.Record());
    // Start from values no key has by default, so a key the file lacks or misreads shows.
    for (auto* p : IntKeys(config)) p->second = -12345;
    for (auto* p : FloatKeys(config)) p->second = -12345.0f;
    // Fatal, because after a failed parse the comparisons below could fail key by key and bury the
    // cause.
    ASSERT_EQ(parse.Parse(config), RC_OK);
    EXPECT_TRUE(log.Lines().empty());
    // This config is never handed to the parser, so it keeps what its constructor gives and serves
    // as the expected side.
    Config::AlgorithmConfig d;
    const auto ints = IntKeys(config);
    const auto defaultInts = IntKeys(d);
    // Both lists come from IntKeys, so position i is the same key in each. A key still at -12345
    // fails here, and its name is printed with the two values.
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(ints[i]->second, defaultInts[i]->second) << ints[i]->first;
    const auto floats = FloatKeys(config);
    const auto defaultFloats = FloatKeys(d);
    for (size_t i = 0; i < floats.size(); ++i) {
        EXPECT_EQ(floats[i]->second, defaultFloats[i]->second) << floats[i]->first;
    }
}

// gtest builds a new fixture object for each test, so the file is parsed again every time and no
// test sees what another did to config.
class PqSample : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeAllocator allocator;
        LogCapture log;
        Config::PQConfigParse parse(kPqSample, allocator.Record());
        // A fatal failure in SetUp keeps gtest from running the test body, so no lookup runs on a
        // config whose parse failed.
        ASSERT_EQ(parse.Parse(config), RC_OK);
        EXPECT_TRUE(log.Lines().empty());
        // The count is read while parse is still in scope, so it has to be back at 0 before the
        // parser's destructor runs.
        EXPECT_EQ(allocator.Outstanding(), 0u);
    }
    Config::PQConfig config;
};

// Every value of a record, in field order.
double V(double x) { return x; }
// A braced list of doubles rejects an int variable as a narrowing conversion. Passing it through V
// converts it as a function argument, where that is allowed.
std::vector<double> Values(const Config::AFParams& p) {
    return {V(p.fovcEnable.second), V(p.minLensPosCode.second), V(p.maxLensPosCode.second), V(p.minLensPos.second),
            V(p.maxLensPos.second)};
}
// ORC_ratio goes in without V, which compiles only while its type converts to double without
// narrowing.
std::vector<double> Values(const Config::OISSensorParams& p) {
    return {V(p.translationGainX.second), V(p.translationGainY.second), V(p.oisAxisAngle.second),
            V(p.offsetTime.second), p.ORC_ratio.second};
}
std::vector<double> Values(const Config::EISParams& p) {
    return {V(p.focalLength.second), V(p.gyroOffsetTime.second), V(p.rollingShutterTime.second),
            V(p.rollingShutterTimeUsage.second)};
}
std::vector<double> Values(const Config::ZoomStabilizationParams& p) {
    return {V(p.minRatio.second), V(p.inflectionPoint.second)};
}
std::vector<double> Values(const Config::SensorModeSwitchParams& p) { return {V(p.remosaicModeCoeff.second)}; }
std::vector<double> Values(const Config::StabIntensityParams& p) {
    return {V(p.enableControlStabIntensity.second),
            V(p.intensityMaxX.second),
            V(p.intensityMaxY.second),
            V(p.intensityMinX.second),
            V(p.intensityMinY.second),
            V(p.linearFirstStep.second),
            V(p.linearSecondStep.second)};
}
std::vector<double> Values(const Config::TrackingParams& p) {
    return {V(p.trackingEnable.second), V(p.startZoomRatio.second), V(p.ux_show_scence.second), V(p.window_size.second),
            V(p.track_ok_size.second),  V(p.smo_ok_size.second),    V(p.in_ok_size.second),     V(p.out_ok_size.second),
            V(p.in_step.second),        V(p.out_step.second)};
}
std::vector<double> Values(const Config::QptParams& p) {
    return {V(p.qptPadding.second), V(p.qptWqrX.second), V(p.qptWqrY.second),
            V(p.qptWq1.second),     V(p.qptWq2.second),  V(p.qptWq3.second)};
}
// Overloads of Values have to stand above ExpectDefaults. The template finds them by ordinary
// lookup from where it is defined, and argument-dependent lookup would search Config, not this
// unnamed namespace.
std::vector<double> Values(const Config::OrbParams& p) {
    return {V(p.meanFeatrueThresh.second), V(p.stdFactor.second)};
}

// The set found, or null; its values next to the record's defaults.
template <typename P>
void ExpectDefaults(const P* set, const char* group, int index) {
    // The assertion guards the dereference below. It returns from this helper only, so the calling
    // test goes on to its next group and camera.
    ASSERT_NE(set, nullptr) << group << " camera " << index;
    EXPECT_EQ(Values(*set), Values(P())) << group << " camera " << index;
}

TEST_F(PqSample, EveryValueIsTheDefault) {
    for (int index : {2, 8, 1}) {
        ExpectDefaults(config.afParams.second.FindByAttributes(0, index), "AF", index);
        // This lookup leads with the camera index, while the others here lead with position 0. The
        // arguments are plain ints, so a swapped pair would compile and ask for a different set.
        ExpectDefaults(config.oisSensorParams.second.FindByAttributes(index, 3, 2, 0, 0, 1), "OISSensor", index);
        ExpectDefaults(config.eisParams.second.FindByAttributes(0, index, 2, 0, 1, 0, 0, 0), "EIS", index);
        ExpectDefaults(config.zoomStabilizationParams.second.FindByAttributes(0, index, 0, 1), "ZoomStabilization",
                       index);
        ExpectDefaults(config.sensorModeSwitchParams.second.FindByAttributes(0, index, 1), "SensorModeSwitch", index);
    }
    // These four records sit directly in config rather than in a tree, so there is no lookup, no
    // camera index and no null to guard against.
    EXPECT_EQ(Values(config.stabIntensityParams.second), Values(Config::StabIntensityParams()));
    EXPECT_EQ(Values(config.trackingParams.second), Values(Config::TrackingParams()));
    EXPECT_EQ(Values(config.qptParams.second), Values(Config::QptParams()));
    EXPECT_EQ(Values(config.orbParams.second), Values(Config::OrbParams()));
}

// Every stream value the per-frame step can pass finds a set for these cameras.
TEST_F(PqSample, EveryLookupOfMainAndTelephotoFindsItsSet) {
    // Each lookup sits at the depth where its last attribute is known: 3 cameras by 2 positions
    // give 6 AF lookups, 3 resolutions make 18 for the sensor mode switch, and 3 lens values make
    // 54 for zoom stabilization.
    for (int index : {2, 8, 1}) {
        for (int position : {0, 1}) {
            EXPECT_NE(config.afParams.second.FindByAttributes(position, index), nullptr);
            for (int resolution : {1, 2, 3}) {
                EXPECT_NE(config.sensorModeSwitchParams.second.FindByAttributes(position, index, resolution), nullptr);
                for (int lens : {0, 1, 2}) {
                    EXPECT_NE(config.zoomStabilizationParams.second.FindByAttributes(position, index, lens, resolution),
                              nullptr);
                }
            }
        }
    }
    // The update calls below are judged by the log alone: a miss writes a line, as
    // OtherCameraFallsBackToDefaults shows for EIS. The loops make 2 * 13 * 3 * 3 * 2 = 468
    // combinations, and one line from any of them fails the test.
    LogCapture log;
    for (int index : {2, 8}) {
        for (int gyro = 0; gyro <= 12; ++gyro) {
            for (int sensorMode : {0, 1, 3}) {
                for (int resolution : {1, 2, 3}) {
                    for (int superMacro : {0, 1}) {
                        Config::EISParams eis;
                        Config::OISSensorParams ois;
                        // The two calls order their arguments differently: here superMacro follows
                        // sensorMode and resolution, in the OIS call it comes before them.
                        config.UpdateEISParams(0, index, gyro, sensorMode, resolution, superMacro, 0, 1, eis);
                        config.UpdateOISSensorParams(index, 3, gyro, superMacro, sensorMode, resolution, ois);
                    }
                }
            }
        }
    }
    // Calling front() on an empty list would be undefined, but gtest evaluates the streamed
    // message only when the expectation fails, and then there is at least one line.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(PqSample, OtherCameraFallsBackToDefaults) {
    LogCapture log;
    Config::EISParams eis;
    // These are the numbers EveryValueIsTheDefault uses for its EIS lookup, with only the camera
    // changed to 16, so the miss points to the camera and not to another attribute.
    config.UpdateEISParams(0, 16, 2, 0, 1, 0, 0, 0, eis);
    EXPECT_EQ(log.Count("UpdateEISParams fail! cameraPosition[0] cameraIndex[16]"), 1u);
    EXPECT_EQ(eis.focalLength.second, 0.5f);
}

}  // namespace
