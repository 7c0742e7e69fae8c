// PQ lookups: gyro classes, defaults on a miss with their lines, flat copies, resolution and frame-rate classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ConfigTestFiles.h"
#include "core/configparse/PQConfigParse.h"
#include "logging/EisLog.h"
#include "support/CountingNew.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

using ruvov3test::LogCapture;

// EIS and OIS trees holding one set per gyro value -3..13, its value telling which gyro level it sits on.
class GyroTrees : public ::testing::Test {
  protected:
    // Each stored set carries 100 plus its gyro level, so the value read back names the node
    // reached: 102 means level 2. These whole numbers are exact in a float, which allows plain
    // equality, and they lie far from the defaults 0.5 and -0.76, so a miss can't pass for a hit.
    static constexpr float kBase = 100.0f;
    void SetUp() override {
        for (int g = -3; g <= 13; ++g) {
            Config::EISAttributes ea;
            ea.gyroSensor.second = g;
            // The other levels are fixed at 1 and the test below passes 1 for them too, which
            // leaves the gyro level as the one thing that can steer the lookup.
            for (auto* level : {&ea.cameraPosition, &ea.cameraIndex, &ea.sensorMode, &ea.resolution, &ea.fps,
                                &ea.cameraScene, &ea.cameraLensType}) {
                level->second = 1;
            }
            if (g == -1) continue;  // no wildcard set at the gyro level: an unmapped miss answers defaults
            Config::EISParams ep;
            ep.focalLength.second = kBase + static_cast<float>(g);
            config.eisParams.second.InsertLeaf(ea, ep);
            Config::OISSensorAttributes oa;
            oa.gyroSensor.second = g;
            for (auto* level : {&oa.cameraIndex, &oa.driverIC, &oa.actuatorType, &oa.sensorMode, &oa.resolution}) {
                level->second = 1;
            }
            Config::OISSensorParams op;
            op.translationGainX.second = kBase + static_cast<float>(g);
            config.oisSensorParams.second.InsertLeaf(oa, op);
        }
    }
    // GoogleTest builds a new fixture object for each test, so each gyro case searches freshly
    // filled trees.
    Config::PQConfig config;
};

// One gyro value as the caller passes it, with the tree level that each of the two lookups must
// land on. The classes are kept apart because EIS and OIS don't map alike.
struct GyroCase {
    int gyro;
    int eisClass;
    int oisClass;
};

class GyroClass : public GyroTrees, public ::testing::WithParamInterface<GyroCase> {};

// Runs both lookups with the same gyro value and turns the returned value back into a level. For
// gyro 10 the EIS answer must be 109 and the OIS answer 110.
TEST_P(GyroClass, LooksUpTheMappedClass) {
    const GyroCase& c = GetParam();
    Config::EISParams eis;
    Config::OISSensorParams ois;
    LogCapture log;
    EXPECT_EQ(config.UpdateEISParams(1, 1, c.gyro, 1, 1, 1, 1, 1, eis), RC_OK);
    EXPECT_EQ(config.UpdateOISSensorParams(1, 1, c.gyro, 1, 1, 1, ois), RC_OK);
    EXPECT_EQ(eis.focalLength.second, kBase + static_cast<float>(c.eisClass));
    EXPECT_EQ(ois.translationGainX.second, kBase + static_cast<float>(c.oisClass));
    // With the switches off a hit writes nothing, while a miss writes an error line, so an empty
    // log confirms that neither lookup fell back to defaults.
    EXPECT_TRUE(log.Lines().empty());
}

// The two mappings part only at 10, 11 and 12: EIS folds them into 9, 6 and 9, while OIS leaves
// them as they are. The row for -3 shows a negative value passing through unmapped.
const GyroCase kGyroCases[] = {
    {0, 0, 0}, {1, 2, 2}, {2, 2, 2},   {3, 6, 6},   {4, 0, 0},   {5, 2, 2},    {6, 6, 6},    {7, 7, 7},
    {8, 2, 2}, {9, 9, 9}, {10, 9, 10}, {11, 6, 11}, {12, 9, 12}, {13, 13, 13}, {-3, -3, -3},
};

INSTANTIATE_TEST_SUITE_P(Sensors, GyroClass, ::testing::ValuesIn(kGyroCases),
                         [](const ::testing::TestParamInfo<GyroCase>& p) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the minus sign becomes a word and -3 gives
                             // "Minus3".
                             const int g = p.param.gyro;
                             return (g < 0 ? "Minus" + std::to_string(-g) : "Gyro" + std::to_string(g));
                         });

// A missing EIS set: exactly the defaults, RC_OK, and the error line on every call.
TEST(Lookups, EisMissAnswersDefaultsAndLogsEveryTime) {
    Config::PQConfig config;
    Config::EISParams out;
    // The output record starts with a foreign key name as well as foreign values. The checks below
    // can then tell that a miss overwrites the whole pair and doesn't just leave what was there.
    out.focalLength = {"other", 9.0f};
    out.rollingShutterTimeUsage.second = 3;
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(config.UpdateEISParams(0, 8, 5, 1, 3, 0, 2, 4, out), RC_OK);
    }
    EXPECT_EQ(out.focalLength.first, "focalLength");
    EXPECT_EQ(out.focalLength.second, 0.5f);
    EXPECT_EQ(out.gyroOffsetTime.second, 0.558f);
    EXPECT_EQ(out.rollingShutterTime.second, 13.0f);
    EXPECT_EQ(out.rollingShutterTimeUsage.second, 0);
    // The message holds both the gyro value passed in, 5, and the class searched for, 2. The other
    // numbers are the call's arguments in their order.
    const std::string line =
        "UpdateEISParams fail! cameraPosition[0] cameraIndex[8] gyroSensor[5] mapGyroSensor[2] sensorMode[1] "
        "resolution[3] fps[0] cameraScene[2] cameraLensType[4] use default params";
    EXPECT_EQ(log.Count(line), 2u);
    EXPECT_EQ(log.Count("PQConfigParse.cpp, UpdateEISParams, "), 2u);
    // The total is checked besides the counts, so that an extra line of some other text would also
    // fail the test.
    ASSERT_EQ(log.Lines().size(), 2u);
    for (const auto& l : log.Lines()) EXPECT_EQ(l.level, LOG_ERROR);
}

TEST(Lookups, OisMissAnswersDefaultsAndLogs) {
    Config::PQConfig config;
    Config::OISSensorParams out;
    out.ORC_ratio.second = 1.0;
    out.oisAxisAngle.second = 90;
    LogCapture log;
    EXPECT_EQ(config.UpdateOISSensorParams(8, 3, 11, 1, 2, 1, out), RC_OK);
    // The default is the float -7e-5f widened to double. Comparing with the double literal -7e-5
    // would fail, since the two differ after the first seven or so digits.
    EXPECT_EQ(out.ORC_ratio.second, static_cast<double>(-7e-5f));
    EXPECT_EQ(out.oisAxisAngle.second, 0);
    EXPECT_EQ(out.translationGainX.second, -0.76f);
    EXPECT_EQ(out.translationGainY.second, -0.71f);
    EXPECT_EQ(out.offsetTime.second, 2.52f);
    // Gyro 11 appears twice because the OIS mapping keeps it; the EIS mapping would have turned it
    // into 6.
    EXPECT_EQ(log.Count("UpdateOISSensorParams fail! cameraIndex[8] driverIC[3]gyroSensor[11] mapGyroSensor[11] "
                        "actuatorType[1] sensorMode[2] resolution[1] use default params"),
              1u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LOG_ERROR);
}

// Which debug lines a lookup writes under which switch: byte 0 for the EIS and OIS traces and the flat
// records; byte 11 for the tree records, the EIS walk line and the AF, zoom and sensor-mode traces. A tree
// hit prints its set twice: once in the walk, once on the caller's copy.
struct SwitchCase {
    const char* name;
    // Index into g_switch of the one byte that the test turns on during the lookup.
    int switchByte;
    std::function<void(Config::PQConfig&)> lookup;
    std::vector<std::pair<std::string, size_t>> counts;  // text, times written
    // Needed besides counts because two texts may sit on the same line: the EIS walk row lists two
    // texts for one line and a set printed twice, which makes 3 lines in all.
    size_t lines;                                        // lines written in all
};

class LookupSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LookupSwitch, WritesItsLinesUnderItsSwitchOnly) {
    Config::PQConfig config;
    // A set with -1 on each level matches whatever is asked, so the EIS and OIS lookups hit. The
    // zoom tree stays empty, which is why its row describes a miss.
    config.eisParams.second.InsertLeaf(Config::EISAttributes(), Config::EISParams());  // every level -1
    config.oisSensorParams.second.InsertLeaf(Config::OISSensorAttributes(), Config::OISSensorParams());
    g_switch[GetParam().switchByte] = 1;
    LogCapture log;
    GetParam().lookup(config);
    // g_switch is global, so the byte goes back to 0 before the checks. Left on, it would add
    // debug lines to later tests that expect an empty log.
    g_switch[GetParam().switchByte] = 0;
    for (const auto& line : log.Lines()) EXPECT_EQ(line.level, LOG_DEBUG) << line.text;
    for (const auto& c : GetParam().counts) EXPECT_EQ(log.Count(c.first), c.second) << c.first;
    EXPECT_EQ(log.Lines().size(), GetParam().lines);
}

// Has to agree with the arguments in LookUpEis: gyro 5 shows up again as mapped class 2.
const char kEisTrace[] =
    "param_pq.xml cameraPosition[0] cameraIndex[8] gyroSensor[5] mapGyroSensor[2] sensorMode[1] resolution[3] "
    "fps[0] cameraScene[2] cameraLensType[4]";
const char kEisSet[] =
    "param_pq.xml focalLength:0.500000, gyroOffsetTime:0.558000, rollingShutterTime:13.000000, "
    "rollingShutterTimeUsage:0";
// Gyro 10 keeps its own class in the OIS mapping, so both numbers are 10 here.
const char kOisTrace[] =
    "param_pq.xml cameraIndex[8] driverIC[3] gyroSensor[10] mapGyroSensor[10] actuatorType[1] sensorMode[2] "
    "resolution[1]";
// This is only the beginning of the printed record, which goes on with offsetTime; a match on part
// of the line is enough.
const char kOisSet[] = "param_pq.xml translationGainX:-0.760000, translationGainY:-0.710000, oisAxisAngle:0";
const char kQptSet[] =
    "param_pq.xml qptPadding:180.000000, qptWqrX:0.100000, qptWqrY:0.100000, qptWq1:20.000000, qptWq2:10.000000, "
    "qptWq3:5.000000";

// The result is dropped because these helpers serve only to make the lookup write its lines.
// Changing an argument here means changing the expected texts as well.
void LookUpEis(Config::PQConfig& c) {
    Config::EISParams out;
    c.UpdateEISParams(0, 8, 5, 1, 3, 0, 2, 4, out);
}
void LookUpOis(Config::PQConfig& c) {
    Config::OISSensorParams out;
    c.UpdateOISSensorParams(8, 3, 10, 1, 2, 1, out);
}
void LookUpZoom(Config::PQConfig& c) {
    Config::ZoomStabilizationParams out;
    c.UpdateZoomStabilizationParams(0, 2, 1, 3, out);
}
void CopyQpt(Config::PQConfig& c) {
    Config::QptParams out;
    c.UpdateQptXmlParams(out);
}

// Each kind of lookup is run under both switches, so a line that moved to the wrong switch fails
// twice: missing in one row and surplus in the other. An empty counts list with 0 lines states
// that the lookup must stay silent.
const SwitchCase kSwitchCases[] = {
    {"EisTraceUnderGeneral", SWITCH_GENERAL, LookUpEis, {{kEisTrace, 1}}, 1},
    {"EisWalkAndSetUnderXml",
     SWITCH_XML,
     LookUpEis,
     {{"PQEISParams.cpp, FindByAttributes, ", 1},
      {"attributes.gyroSensor:2,attributes.sensorMode:1,resolution:3", 1},
      {kEisSet, 2}},
     3},
    {"OisTraceUnderGeneral", SWITCH_GENERAL, LookUpOis, {{kOisTrace, 1}}, 1},
    {"OisSetUnderXml", SWITCH_XML, LookUpOis, {{kOisSet, 2}}, 2},
    {"ZoomSilentUnderGeneral", SWITCH_GENERAL, LookUpZoom, {}, 0},
    {"ZoomMissUnderXml",
     SWITCH_XML,
     LookUpZoom,
     {{"UpdateZoomStabilizationParams fail! cameraPosition[0] cameraIndex[2] cameraLensType[1] resolution[3] use "
       "default params",
       1},
      {"param_pq.xml cameraPosition[0] cameraIndex[2] cameraLensType[1] resolution[3]", 1},
      {"param_pq.xml minRatio:0.591660, inflectionPoint:0.591660", 1}},
     3},
    {"FlatSetUnderGeneral", SWITCH_GENERAL, CopyQpt, {{kQptSet, 1}}, 1},
    {"FlatSilentUnderXml", SWITCH_XML, CopyQpt, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, LookupSwitch, ::testing::ValuesIn(kSwitchCases), configtest::CaseName<SwitchCase>);

// The other tree lookups answer defaults with a debug line only.
TEST(Lookups, OtherMissesAreDebugLinesUnderXmlSwitch) {
    Config::PQConfig config;
    Config::AFParams af;
    // One field in each record is moved off its default, so the checks after the calls show that
    // the miss wrote the defaults back.
    af.minLensPos.second = 1.0f;
    Config::ZoomStabilizationParams zoom;
    zoom.minRatio.second = 2.0f;
    Config::SensorModeSwitchParams sms;
    sms.remosaicModeCoeff.second = 3.0f;
    {
        // The inner scope ends this capture before the switch goes on, which keeps the silent half
        // of the test apart from the half that expects lines.
        LogCapture log;
        EXPECT_EQ(config.UpdateAFParams(0, 2, af), RC_OK);
        EXPECT_EQ(config.UpdateZoomStabilizationParams(0, 2, 1, 3, zoom), RC_OK);
        EXPECT_EQ(config.UpdateSensorModeSwitchParams(0, 2, 3, sms), RC_OK);
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(af.minLensPos.second, 5.68f);
    EXPECT_EQ(zoom.minRatio.second, 0.59166f);
    EXPECT_EQ(sms.remosaicModeCoeff.second, 2.0f);
    g_switch[SWITCH_XML] = 1;
    LogCapture log;
    // Using different numbers for the levels, such as 3 and 4, exposes a message that prints its
    // arguments in the wrong order.
    config.UpdateAFParams(3, 4, af);
    config.UpdateZoomStabilizationParams(0, 2, 1, 3, zoom);
    config.UpdateSensorModeSwitchParams(5, 6, 7, sms);
    g_switch[SWITCH_XML] = 0;
    EXPECT_TRUE(log.Contains("UpdateAFParams fail! cameraPosition[3] cameraIndex[4] use default params"));
    EXPECT_TRUE(log.Contains("param_pq.xml cameraPosition[3] cameraIndex[4]"));
    EXPECT_TRUE(
        log.Contains("UpdateZoomStabilizationParams fail! cameraPosition[0] cameraIndex[2] "
                     "cameraLensType[1] resolution[3] use default params"));
    EXPECT_TRUE(log.Contains(
        "UpdateSensorModeSwitchParams fail! cameraPosition[5] cameraIndex[6] resolution[7] use default params"));
    for (const auto& line : log.Lines()) EXPECT_EQ(line.level, LOG_DEBUG) << line.text;
}

TEST(Lookups, FoundSetIsCopiedWithDoublePrecision) {
    Config::PQConfig config;
    Config::OISSensorAttributes a;  // every level -1
    Config::OISSensorParams set;
    // Passing through a float anywhere between the tree and the caller would change the later
    // digits, and the exact comparison below would fail.
    set.ORC_ratio.second = 1.2345678901234567e-4;  // not a float value
    set.oisAxisAngle.second = 270;
    config.oisSensorParams.second.InsertLeaf(a, set);
    Config::OISSensorParams out;
    EXPECT_EQ(config.UpdateOISSensorParams(2, 1, 0, 0, 0, 1, out), RC_OK);
    EXPECT_EQ(out.ORC_ratio.second, 1.2345678901234567e-4);
    EXPECT_EQ(out.oisAxisAngle.second, 270);
    // The copy is the caller's: changing it leaves the tree's set alone.
    out.oisAxisAngle.second = 1;
    Config::OISSensorParams again;
    config.UpdateOISSensorParams(2, 1, 0, 0, 0, 1, again);
    EXPECT_EQ(again.oisAxisAngle.second, 270);
}

TEST(Lookups, FlatCopiesHandOutTheHeldRecords) {
    Config::PQConfig config;
    // One field is changed in each held record. The untouched ones checked further down,
    // qptPadding at 180 and startZoomRatio at 17.65, show that the copy takes in the rest of the
    // record too.
    config.qptParams.second.qptWq2.second = 42.0f;
    config.orbParams.second.stdFactor.second = 3.5f;
    config.stabIntensityParams.second.enableControlStabIntensity.second = 1;
    config.trackingParams.second.window_size.second = 7;
    Config::QptParams qpt;
    Config::OrbParams orb;
    Config::StabIntensityParams stab;
    Config::TrackingParams tracking;
    EXPECT_EQ(config.UpdateQptXmlParams(qpt), RC_OK);
    EXPECT_EQ(config.UpdateOrbXmlParams(orb), RC_OK);
    EXPECT_EQ(config.UpdateStabIntensityXmlParams(stab), RC_OK);
    EXPECT_EQ(config.UpdateTrackingXmlParams(tracking), RC_OK);
    EXPECT_EQ(qpt.qptWq2.second, 42.0f);
    EXPECT_EQ(qpt.qptPadding.second, 180.0f);
    EXPECT_EQ(orb.stdFactor.second, 3.5f);
    EXPECT_EQ(stab.enableControlStabIntensity.second, 1);
    EXPECT_EQ(tracking.window_size.second, 7);
    EXPECT_EQ(tracking.startZoomRatio.second, 17.65f);
}

TEST(Lookups, MissAddsNoNode) {
    Config::PQConfig config;
    Config::EISParams out;
    config.UpdateEISParams(0, 8, 2, 1, 1, 0, 0, 0, out);
    config.UpdateEISParams(0, 8, 2, 1, 1, 0, 0, 0, out);
    // Guards against a search that creates children while it walks, as the index operator of a map
    // does. Such a tree would grow with each failed lookup.
    EXPECT_TRUE(config.eisParams.second.Children().empty());
}

// The lookups of a frame, on the sample file: sets found for cameras 2 and 8 (EIS and OIS included), the quiet
// lookups missing for camera 5. After the first frame nothing is allocated: the walk only reads, and the copies
// reuse the caller's key strings.
TEST(Lookups, FrameLookupsAllocateNothingAfterTheFirstFrame) {
    ruvov3test::FakeAllocator allocator;
    Config::PQConfig config;
    {
        // The path is relative, so the test must run from a directory that contains config. The
        // scope destroys the parser before the frames start, which keeps its memory traffic out of
        // the count.
        Config::PQConfigParse parse("config/param_pq.xml", allocator.Record());
        ASSERT_EQ(parse.Parse(config), RC_OK);
    }
    Config::AFParams af;
    Config::EISParams eis;
    Config::OISSensorParams ois;
    Config::ZoomStabilizationParams zoom;
    Config::SensorModeSwitchParams mode;
    auto frame = [&] {
        // Camera 5 is left out here because an EIS or OIS miss writes an error line even with the
        // switches off, and that logging isn't what is being measured.
        for (int cameraIndex : {2, 8}) {
            config.UpdateEISParams(0, cameraIndex, 2, 1, 1, 30, 0, 0, eis);
            config.UpdateOISSensorParams(cameraIndex, 1, 2, 1, 1, 1, ois);
        }
        for (int cameraIndex : {2, 8, 5}) {
            config.UpdateZoomStabilizationParams(0, cameraIndex, 0, 1, zoom);
            config.UpdateSensorModeSwitchParams(0, cameraIndex, 1, mode);
            config.UpdateAFParams(0, cameraIndex, af);
        }
    };
    // The first frame runs uncounted, so the caller's strings can grow to the size they need.
    frame();
    // Camera 8 comes last in the loop, so its set is the one left in eis. Gyro 2 maps to itself,
    // and the direct search with the same numbers therefore reaches the same set.
    ASSERT_EQ(eis.focalLength.second,
              config.eisParams.second.FindByAttributes(0, 8, 2, 1, 1, 30, 0, 0)->focalLength.second);
    ruvov3test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i) frame();
    // A frame makes 13 lookups, 4 for EIS and OIS plus 9 quiet ones, so the zero covers 130 calls.
    EXPECT_EQ(counter.Count(), 0u);
}

struct ResolutionCase {
    const char* name;
    int width;
    int height;
    int expected;
};

class ResolutionType : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionType, ClassOfTheAspectRatio) {
    EXPECT_EQ(Config::PQConfig::GetResolutionType(0, GetParam().width, GetParam().height), GetParam().expected);
}

// The classes follow width divided by height: exactly 1 gives 2, above 2 gives 3, the rest give 1.
// So 960 by 480 is still 1, while 2001 by 1000 is 3. The zero rows fit floating-point division:
// 640/0 is infinite and gives 3, -640/0 is minus infinity and gives 1, and 0/0 is NaN, which meets
// neither condition and gives 1.
const ResolutionCase kResolutions[] = {
    {"FourByThree", 640, 480, 1},
    {"Square", 480, 480, 2},
    {"Wide", 999, 333, 3},
    {"ExactlyTwo", 960, 480, 1},
    {"JustAboveTwo", 2001, 1000, 3},
    {"Portrait", 480, 640, 1},
    {"ZeroHeight", 640, 0, 3},
    {"ZeroBoth", 0, 0, 1},
    {"ZeroHeightNegativeWidth", -640, 0, 1},
    {"ZeroWidth", 0, 480, 1},
    {"BothNegativeSquare", -480, -480, 2},
};

INSTANTIATE_TEST_SUITE_P(Sizes, ResolutionType, ::testing::ValuesIn(kResolutions),
                         configtest::CaseName<ResolutionCase>);

TEST(Lookups, ResolutionDebugLine) {
    g_switch[SWITCH_GENERAL] = 1;
    LogCapture log;
    Config::PQConfig::GetResolutionType(7, 640, 480);
    Config::PQConfig::GetResolutionType(7, 640, 0);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_TRUE(log.Contains("resolutionType:7,resolutionEncode:1,srcWH:(640,480),resRatio:1.333333"));
    // For height 0 the line shows a ratio of 0.000000 beside class 3, though a true ratio of 0,
    // from width 0, gives class 1. The printed ratio therefore doesn't explain the class in this
    // case.
    EXPECT_TRUE(log.Contains("resolutionType:7,resolutionEncode:3,srcWH:(640,0),resRatio:0.000000"));
}

TEST(Lookups, FpsType) {
    // With the flag set, 30 and 24 both give 3. Without it the rate decides: 30 gives 1, 60 gives
    // 2, and 24 has no class and gives -1.
    EXPECT_EQ(Config::PQConfig::GetFpsType(true, 30), 3);
    EXPECT_EQ(Config::PQConfig::GetFpsType(true, 24), 3);
    EXPECT_EQ(Config::PQConfig::GetFpsType(false, 30), 1);
    EXPECT_EQ(Config::PQConfig::GetFpsType(false, 60), 2);
    EXPECT_EQ(Config::PQConfig::GetFpsType(false, 24), -1);
}

TEST(Records, DefaultsThatAreNotPlainLiterals) {
    float zoomDefault = Config::ZoomStabilizationParams().minRatio.second;
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(zoomDefault), "float is 32-bit");
    // Copying the bytes reads the float's bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &zoomDefault, sizeof(bits));
    EXPECT_EQ(bits, 0x3F177708u);
    EXPECT_EQ(Config::ZoomStabilizationParams().inflectionPoint.second, zoomDefault);
    // This is -7e-5f written out as a double; the extra digits are the float's rounding error,
    // which the default must keep.
    EXPECT_EQ(Config::OISSensorParams().ORC_ratio.second, -7.000000186963007e-05);
}

}  // namespace
