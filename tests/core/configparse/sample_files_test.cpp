// The sample files under config/: they parse cleanly, hold the built-in defaults, and every lookup of the
// main (index 2) and telephoto (index 8) cameras finds its set.
#include <gtest/gtest.h>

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

TEST(SampleFiles, AlgorithmFileParsesEveryKeyAsDefault) {
    FakeAllocator allocator;
    LogCapture log;
    Config::AlgorithmConfig config;
    Config::AlgorithmConfigParse parse(kAlgoSample, allocator.Record());
    ASSERT_EQ(parse.Parse(config), RC_OK);
    EXPECT_TRUE(log.Lines().empty());
    const Config::AlgorithmConfig d;
    EXPECT_EQ(config.productIdCap.second, d.productIdCap.second);
    EXPECT_EQ(config.eisMacroEnable.second, d.eisMacroEnable.second);
    EXPECT_EQ(config.zoomRatioSmoEnd.second, d.zoomRatioSmoEnd.second);
    EXPECT_EQ(config.zoomRatioVis2dEnable.second, d.zoomRatioVis2dEnable.second);
    EXPECT_EQ(config.heightRestrictMaxCap.second, d.heightRestrictMaxCap.second);
}

class PqSample : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeAllocator allocator;
        LogCapture log;
        Config::PQConfigParse parse(kPqSample, allocator.Record());
        ASSERT_EQ(parse.Parse(config), RC_OK);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(allocator.Outstanding(), 0u);
    }
    Config::PQConfig config;
};

TEST_F(PqSample, FlatGroupsHoldTheDefaults) {
    const Config::TrackingParams t;
    EXPECT_EQ(config.trackingParams.second.startZoomRatio.second, t.startZoomRatio.second);
    EXPECT_EQ(config.trackingParams.second.out_step.second, t.out_step.second);
    EXPECT_EQ(config.stabIntensityParams.second.intensityMinY.second,
              Config::StabIntensityParams().intensityMinY.second);
    EXPECT_EQ(config.qptParams.second.qptWqrY.second, Config::QptParams().qptWqrY.second);
    EXPECT_EQ(config.orbParams.second.stdFactor.second, Config::OrbParams().stdFactor.second);
}

TEST_F(PqSample, SetsHoldTheDefaultsExactly) {
    const Config::OISSensorParams* ois = config.oisSensorParams.second.FindByAttributes(8, 0, 2, 0, 0, 1);
    ASSERT_NE(ois, nullptr);
    EXPECT_EQ(ois->ORC_ratio.second, Config::OISSensorParams().ORC_ratio.second);
    EXPECT_EQ(ois->translationGainY.second, -0.71f);
    const Config::ZoomStabilizationParams* zoom = config.zoomStabilizationParams.second.FindByAttributes(0, 2, 0, 1);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->minRatio.second, Config::ZoomStabilizationParams().minRatio.second);
    const Config::EISParams* eis = config.eisParams.second.FindByAttributes(0, 8, 2, 0, 1, 0, 0, 0);
    ASSERT_NE(eis, nullptr);
    EXPECT_EQ(eis->gyroOffsetTime.second, 0.558f);
}

// Every stream value the per-frame step can pass finds a set for these cameras.
TEST_F(PqSample, EveryLookupOfMainAndTelephotoFindsItsSet) {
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
    LogCapture log;
    for (int index : {2, 8}) {
        for (int gyro = 0; gyro <= 12; ++gyro) {
            for (int sensorMode : {0, 1, 3}) {
                for (int resolution : {1, 2, 3}) {
                    for (int superMacro : {0, 1}) {
                        Config::EISParams eis;
                        Config::OISSensorParams ois;
                        config.UpdateEISParams(0, index, gyro, sensorMode, resolution, superMacro, 0, 1, eis);
                        config.UpdateOISSensorParams(index, 3, gyro, superMacro, sensorMode, resolution, ois);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(PqSample, OtherCameraFallsBackToDefaults) {
    LogCapture log;
    Config::EISParams eis;
    config.UpdateEISParams(0, 16, 2, 0, 1, 0, 0, 0, eis);
    EXPECT_EQ(log.Count("UpdateEISParams fail! cameraPosition[0] cameraIndex[16]"), 1u);
    EXPECT_EQ(eis.focalLength.second, 0.5f);
}

}  // namespace
