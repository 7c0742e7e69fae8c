// The PQ parameter file: group parsers, their failures and messages, flat groups and their range resets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ConfigTestFiles.h"
#include "core/configparse/PQConfigParse.h"
#include "support/FakeAllocator.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using configtest::ScratchFile;
using configtest::XmlText;
using ruvov3test::FakeAllocator;
using ruvov3test::LogCapture;

// One valid element per group, values away from the defaults so that a read shows.
struct PqGroups {
    // The tree key of this element is position 0, index 2. HasAf searches with the same two
    // numbers, so an edit here has to be followed there.
    std::string af =
        "<AF camera_position=\"0\" camera_index=\"2\"><fovcEnable>1</fovcEnable><minLensPosCode>100</minLensPosCode>"
        "<maxLensPosCode>900</maxLensPosCode><minLensPos>5.5</minLensPos><maxLensPos>6.5</maxLensPos></AF>";
    // Stored under camera index 2, driverIC 1, gyro 2, actuator type 0, sensor mode 0, resolution
    // 1, which is also the argument order of the OIS tree search. The ratio is written with an
    // exponent, so the number reader has to accept that form.
    std::string ois =
        "<OISSensor camera_index=\"2\" driverIC=\"1\" gyro_sensor=\"2\" actuator_type=\"0\" sensor_mode=\"0\" "
        "resolution=\"1\"><translationGainX>-0.5</translationGainX><translationGainY>-0.6</translationGainY>"
        "<oisAxisAngle>90</oisAxisAngle><offsetTime>3.0</offsetTime><ORC_ratio>-1e-4</ORC_ratio></OISSensor>";
    std::string eis = Eis("0.6", "");
    std::string zoom =
        "<ZoomStabilization camera_position=\"0\" camera_index=\"2\" camera_lensType=\"0\" resolution=\"1\">"
        "<minRatio>0.7</minRatio><inflectionPoint>0.8</inflectionPoint></ZoomStabilization>";
    std::string sms =
        "<SensorModeSwitch camera_position=\"0\" camera_index=\"2\" resolution=\"1\">"
        "<remosaicModeCoeff>3.0</remosaicModeCoeff></SensorModeSwitch>";
    std::string stab =
        "<StabIntensityParam><enableControlStabIntensity>1</enableControlStabIntensity>"
        "<intensityMaxX>0.6</intensityMaxX><intensityMaxY>0.7</intensityMaxY><intensityMinX>0.02</intensityMinX>"
        "<intensityMinY>0.03</intensityMinY><linearFirstStep>11</linearFirstStep>"
        "<linearSecondStep>110</linearSecondStep></StabIntensityParam>";
    // These values must stay inside the ranges the tracking parser enforces, or it would reset
    // them to defaults. The four ok sizes, 6 to 9, fit under the window of 10, the zoom ratio of
    // 20 lies between 12 and 120, and the steps are below 100.
    std::string tracking =
        "<TrackingParam><trackingEnable>0</trackingEnable><startZoomRatio>20</startZoomRatio>"
        "<ux_show_scence>0</ux_show_scence><window_size>10</window_size><track_ok_size>6</track_ok_size>"
        "<smo_ok_size>7</smo_ok_size><in_ok_size>8</in_ok_size><out_ok_size>9</out_ok_size><in_step>30</in_step>"
        "<out_step>40</out_step></TrackingParam>";
    std::string qpt =
        "<QptParam><qptPadding>200</qptPadding><qptWqrX>0.2</qptWqrX><qptWqrY>0.3</qptWqrY><qptWq1>21</qptWq1>"
        "<qptWq2>11</qptWq2><qptWq3>6</qptWq3></QptParam>";
    // The odd spelling of the first key is the one the parser looks for, so it can't be corrected
    // here alone.
    std::string orb = "<OrbParam><meanFeatrueThresh>190</meanFeatrueThresh><stdFactor>2.0</stdFactor></OrbParam>";

    // An EIS element for camera index 2 with the given focal length; extra replaces the fps attribute when set.
    static std::string Eis(const char* focal, const char* fps, const char* index = "2") {
        // An empty fps argument yields fps="0"; otherwise the argument is inserted as a complete
        // attribute, name and quotes included. That lets a test misname it, as with fps_typo="1".
        // The first character is read straight away, so the pointer must not be null.
        return std::string("<EIS camera_position=\"0\" camera_index=\"") + index +
               "\" gyro_sensor=\"2\" sensor_mode=\"0\" resolution=\"1\" " + (fps[0] != '\0' ? fps : "fps=\"0\"") +
               " camera_scene=\"0\" camera_lensType=\"0\"><focalLength>" + focal +
               "</focalLength><gyroOffsetTime>1.0</gyroOffsetTime><rollingShutterTime>20.0</rollingShutterTime>"
               "<rollingShutterTimeUsage>1</rollingShutterTimeUsage></EIS>";
    }
    std::string Xml() const {
        // The text is put together at the time of the call, so edits to the members count as long
        // as they come first. An emptied member simply leaves its element out.
        return "<?xml version=\"1.0\"?>\n<PQ>" + af + ois + eis + zoom + sms + stab + tracking + qpt + orb + "</PQ>";
    }
};

// Changes the first match only. A pattern that isn't there fails the test, since otherwise an edit
// that no longer fits the sample text would leave the file valid and the case would test nothing.
// The function returns void because ASSERT macros need that.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

ResultCode ParseText(const std::string& xml, Config::PQConfig& config) {
    // File, allocator and parser end with this function, while config belongs to the caller. The
    // parsed sets therefore have to live on in config without the parser, and a second call with
    // the same config adds to it.
    ScratchFile file(xml, "param_pq.xml");
    FakeAllocator allocator;
    Config::PQConfigParse parse(file.Path(), allocator.Record());
    return parse.Parse(config);
}

// These helpers search the trees with the attribute values that PqGroups writes. A null answer
// means the set wasn't stored, which is how the failure cases find out how far a parse got.
bool HasAf(Config::PQConfig& c) { return c.afParams.second.FindByAttributes(0, 2) != nullptr; }
bool HasOis(Config::PQConfig& c) { return c.oisSensorParams.second.FindByAttributes(2, 1, 2, 0, 0, 1) != nullptr; }
// The numbers are position 0, index 2, gyro 2, sensor mode 0, resolution 1, then fps, scene and
// lens type at 0. The gyro value goes in as it stands in the tree, without the mapping that
// UpdateEISParams applies.
bool HasEis(Config::PQConfig& c) { return c.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0) != nullptr; }
bool HasZoom(Config::PQConfig& c) { return c.zoomStabilizationParams.second.FindByAttributes(0, 2, 0, 1) != nullptr; }
bool HasSms(Config::PQConfig& c) { return c.sensorModeSwitchParams.second.FindByAttributes(0, 2, 1) != nullptr; }

TEST(PQConfigParse, ReadsEveryGroup) {
    Config::PQConfig config;
    LogCapture log;
    ASSERT_EQ(ParseText(PqGroups().Xml(), config), RC_OK);
    // A complete file is read without a single line, so each line seen in the failure tests comes
    // from the edit made there.
    EXPECT_TRUE(log.Lines().empty());

    const Config::AFParams* af = config.afParams.second.FindByAttributes(0, 2);
    // The null checks have to be ASSERTs, because the lines after them read through the pointer.
    ASSERT_NE(af, nullptr);
    EXPECT_EQ(af->fovcEnable.second, 1);
    EXPECT_EQ(af->minLensPosCode.second, 100.0f);
    EXPECT_EQ(af->maxLensPosCode.second, 900.0f);
    EXPECT_EQ(af->minLensPos.second, 5.5f);
    EXPECT_EQ(af->maxLensPos.second, 6.5f);
    const Config::OISSensorParams* ois = config.oisSensorParams.second.FindByAttributes(2, 1, 2, 0, 0, 1);
    ASSERT_NE(ois, nullptr);
    EXPECT_EQ(ois->translationGainX.second, -0.5f);
    EXPECT_EQ(ois->translationGainY.second, -0.6f);
    EXPECT_EQ(ois->oisAxisAngle.second, 90);
    EXPECT_EQ(ois->offsetTime.second, 3.0f);
    // Compared with a double literal, unlike the float fields around it. A value read as float and
    // then widened would not equal -1e-4.
    EXPECT_EQ(ois->ORC_ratio.second, -1e-4);
    const Config::EISParams* eis = config.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0);
    ASSERT_NE(eis, nullptr);
    EXPECT_EQ(eis->focalLength.second, 0.6f);
    EXPECT_EQ(eis->gyroOffsetTime.second, 1.0f);
    EXPECT_EQ(eis->rollingShutterTime.second, 20.0f);
    EXPECT_EQ(eis->rollingShutterTimeUsage.second, 1);
    const Config::ZoomStabilizationParams* zoom = config.zoomStabilizationParams.second.FindByAttributes(0, 2, 0, 1);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->minRatio.second, 0.7f);
    EXPECT_EQ(zoom->inflectionPoint.second, 0.8f);
    const Config::SensorModeSwitchParams* sms = config.sensorModeSwitchParams.second.FindByAttributes(0, 2, 1);
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->remosaicModeCoeff.second, 3.0f);

    // The flat groups are single records without attributes, so they are read straight from config
    // instead of being searched for.
    const Config::StabIntensityParams& stab = config.stabIntensityParams.second;
    EXPECT_EQ(stab.enableControlStabIntensity.second, 1);
    EXPECT_EQ(stab.intensityMinY.second, 0.03f);
    // The checks on the flat groups include the last key written in each element. Reading ends at
    // the first key that fails, so a correct last value suggests the group was read through.
    EXPECT_EQ(stab.linearSecondStep.second, 110.0f);
    const Config::TrackingParams& tr = config.trackingParams.second;
    EXPECT_EQ(tr.trackingEnable.second, 0);
    EXPECT_EQ(tr.startZoomRatio.second, 20.0f);
    EXPECT_EQ(tr.window_size.second, 10);
    EXPECT_EQ(tr.out_ok_size.second, 9);
    EXPECT_EQ(tr.out_step.second, 40);
    EXPECT_EQ(config.qptParams.second.qptWq3.second, 6.0f);
    EXPECT_EQ(config.orbParams.second.stdFactor.second, 2.0f);
}

// ---- group failures ----

struct GroupFailure {
    const char* name;
    // Applied to a fresh PqGroups before the text is built, so each case spells out just what sets
    // it apart from a valid file.
    std::function<void(PqGroups&)> edit;
    ResultCode expected;
    // Each entry is a piece of text to find in the error line at the same position. The number of
    // entries must equal the number of error lines, so a surplus error fails the case too.
    std::vector<std::string> errors;  // in order
    bool af, ois, eis, zoom, sms;     // which trees hold their set afterwards
};
RUVOV3_PRINT_ROW_BY_NAME(GroupFailure)

class PQGroupFailure : public ::testing::TestWithParam<GroupFailure> {};

TEST_P(PQGroupFailure, AnswersCodeMessagesAndKeepsWhatWasStored) {
    const GroupFailure& c = GetParam();
    PqGroups groups;
    // The edit must come before Xml(), which copies the members into one string.
    c.edit(groups);
    Config::PQConfig config;
    LogCapture log;
    EXPECT_EQ(ParseText(groups.Xml(), config), c.expected);
    std::vector<std::string> errors;
    for (const auto& line : log.Lines()) {
        // Lines of other levels are passed over, so a case says nothing about warnings or debug
        // output.
        if (line.level == LOG_ERROR) errors.push_back(line.text);
    }
    // Stops the test when the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(errors.size(), c.errors.size());
    for (size_t i = 0; i < errors.size(); ++i) {
        // On a mismatch both texts are shown, the line written and the piece expected.
        EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i] << " / " << c.errors[i];
    }
    EXPECT_EQ(HasAf(config), c.af);
    EXPECT_EQ(HasOis(config), c.ois);
    EXPECT_EQ(HasEis(config), c.eis);
    EXPECT_EQ(HasZoom(config), c.zoom);
    EXPECT_EQ(HasSms(config), c.sms);
    // The flat groups are read only when the parse gets past the four required groups.
    const bool orbRead = c.expected == RC_OK && !groups.orb.empty();
    // stdFactor stands for the flat groups: 2 is the value in the sample, and the default means
    // the group wasn't reached or wasn't there. The orbRead flag also covers the case where the
    // parse succeeds although the element was taken out.
    EXPECT_EQ(config.orbParams.second.stdFactor.second, orbRead ? 2.0f : Config::OrbParams().stdFactor.second);
}

// The rows follow the reading order AF, OIS, EIS, zoom, sensor mode switch. A failure in one of
// the first four ends the parse with its code, so the flags turn from true to false at that group.
// A failure in a later group is logged and the answer stays RC_OK. Messages run from the inside
// out: the reader, then the key, then the group. An absent attribute shows as result[1], and one
// whose text is no integer as result[2].
const GroupFailure kGroupFailures[] = {
    {"NoAf",
     [](PqGroups& g) { g.af = ""; },
     RC_NullPointer,
     {"param is nullptr, tag[AF]", "AFParamsXMLParse fail!, ret[RC_NullPointer]"},
     false,
     false,
     false,
     false,
     false},
    {"AfAttributeMissing",
     [](PqGroups& g) { Replace(g.af, " camera_index=\"2\"", ""); },
     RC_Error,
     {"result[1]", "Get camera_index fail! ret[RC_Error]", "AFParamsXMLParse fail!, ret[RC_Error]"},
     false,
     false,
     false,
     false,
     false},
    {"AfAttributeNotInteger",
     [](PqGroups& g) { Replace(g.af, "camera_position=\"0\"", "camera_position=\"x\""); },
     RC_Error,
     {"result[2]", "Get camera_position fail! ret[RC_Error]", "AFParamsXMLParse fail!, ret[RC_Error]"},
     false,
     false,
     false,
     false,
     false},
    {"AfValueMissing",
     [](PqGroups& g) { Replace(g.af, "<maxLensPos>6.5</maxLensPos>", ""); },
     RC_NullPointer,
     {"param is nullptr", "Get maxLensPos fail! ret[RC_NullPointer]", "AFParamsXMLParse fail!, ret[RC_NullPointer]"},
     false,
     false,
     false,
     false,
     false},
    {"NoOis",
     [](PqGroups& g) { g.ois = ""; },
     RC_NullPointer,
     {"param is nullptr,tag[OISSensor]", "OISSensorXMLParse fail!, ret[RC_NullPointer]"},
     true,
     false,
     false,
     false,
     false},
    {"OisOrcRatioMissing",
     [](PqGroups& g) { Replace(g.ois, "<ORC_ratio>-1e-4</ORC_ratio>", ""); },
     RC_NullPointer,
     {"param is nullptr", "Get ORC_ratio fail! ret[RC_NullPointer]", "OISSensorXMLParse fail!, ret[RC_NullPointer]"},
     true,
     false,
     false,
     false,
     false},
    {"NoEis",
     [](PqGroups& g) { g.eis = ""; },
     RC_NullPointer,
     {"param is nullptr, tag[EIS]", "EISParamsXMLParse fail!, ret[RC_NullPointer]"},
     true,
     true,
     false,
     false,
     false},
    {"EisRollingShutterTimeMissing",
     [](PqGroups& g) { Replace(g.eis, "<rollingShutterTime>20.0</rollingShutterTime>", ""); },
     RC_NullPointer,
     {"param is nullptr", "Get rollingShutterTime fail! ret[RC_NullPointer]",
      "EISParamsXMLParse fail!, ret[RC_NullPointer]"},
     true,
     true,
     false,
     false,
     false},
    // The first two EIS elements are stored, the third lacks fps: its group and the later ones are not read.
    {"ThirdEisLacksFps",
     [](PqGroups& g) {
         // The first two elements differ in fps, 0 and 1, so they fill separate leaves and don't
         // overwrite each other. HasEis looks for fps 0 and finds the first one, which shows that
         // a later failure doesn't undo what was stored before it.
         g.eis =
             PqGroups::Eis("0.6", "") + PqGroups::Eis("0.7", "fps=\"1\"") + PqGroups::Eis("0.8", "fps_typo=\"1\"", "8");
     },
     RC_Error,
     {"result[1]", "Get fps fail! ret[RC_Error]", "EISParamsXMLParse fail!, ret[RC_Error]"},
     true,
     true,
     true,
     false,
     false},
    {"NoZoom",
     [](PqGroups& g) { g.zoom = ""; },
     RC_NullPointer,
     {"param is nullptr,tag[ZoomStabilization]", "ZoomStabilizationParamsXMLParse fail!, ret[RC_NullPointer]"},
     true,
     true,
     true,
     false,
     false},
    // Resolution is read before camera_lensType.
    {"ZoomLacksLensTypeAndResolution",
     [](PqGroups& g) {
         // Both attributes are taken out, yet one error is expected, naming resolution. Reading
         // stops at the first failure, so the message reveals which of the two is asked for first.
         Replace(g.zoom, " camera_lensType=\"0\"", "");
         Replace(g.zoom, " resolution=\"1\"", "");
     },
     RC_Error,
     {"result[1]", "Get resolution fail! ret[RC_Error]", "ZoomStabilizationParamsXMLParse fail!, ret[RC_Error]"},
     true,
     true,
     true,
     false,
     false},
    {"NoSensorModeSwitchGoesOn",
     [](PqGroups& g) { g.sms = ""; },
     RC_OK,
     {"param is nullptr,tag[SensorModeSwitch]",
      "SensorModeSwitchParamsXMLParse fail! use default params, ret[RC_NullPointer]"},
     true,
     true,
     true,
     true,
     false},
    {"SensorModeSwitchAttributeMissingGoesOn",
     [](PqGroups& g) { Replace(g.sms, " resolution=\"1\"", ""); },
     RC_OK,
     {"result[1]", "Get resolution fail! ret[RC_Error]",
      "SensorModeSwitchParamsXMLParse fail! use default params, ret[RC_Error]"},
     true,
     true,
     true,
     true,
     false},
    {"NoFlatGroupsGoesOn",
     [](PqGroups& g) { g.stab = g.tracking = g.qpt = g.orb = ""; },
     RC_OK,
     {"param is nullptr,tag[StabIntensityParam]",
      "StabIntensityParamsXMLParse fail! use default params ret[RC_NullPointer]", "param is nullptr,tag[TrackingParam]",
      "TrackingParamsXMLParse fail! use default params ret[RC_NullPointer]", "param is nullptr,tag[QptParam]",
      "QptParamsXMLParse fail! use default params ret[RC_NullPointer]", "param is nullptr,tag[OrbParam]",
      "OrbParamsXMLParse fail! use default params ret[RC_NullPointer]"},
     true,
     true,
     true,
     true,
     true},
    {"UnreadableFile",
     [](PqGroups& g) { g.orb += "<unclosed>"; },
     RC_OpenFailed,
     {"open failed! Error code", "Config::ReadConfig failed! ret[RC_OpenFailed]"},
     false,
     false,
     false,
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Groups, PQGroupFailure, ::testing::ValuesIn(kGroupFailures),
                         configtest::CaseName<GroupFailure>);

TEST(PQConfigParse, AfWithoutFovcEnableWarnsAndStoresZero) {
    PqGroups groups;
    // This key is treated more mildly than the other AF values: a missing maxLensPos ends the
    // whole parse with RC_NullPointer, whereas here the parse still has to answer RC_OK.
    Replace(groups.af, "<fovcEnable>1</fovcEnable>", "");
    Config::PQConfig config;
    LogCapture log;
    ASSERT_EQ(ParseText(groups.Xml(), config), RC_OK);
    const auto lines = log.Lines();
    // Exactly two lines: the one from the value reader and the one from the AF parser. An
    // additional group failure message would show up in this count.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_ERROR);  // the reader's own line
    EXPECT_NE(lines[0].text.find("param is nullptr"), std::string::npos);
    EXPECT_EQ(lines[1].level, LOG_WARN);
    EXPECT_NE(lines[1].text.find("PQAFParams.cpp, AFParamsXMLParse, "), std::string::npos);
    EXPECT_NE(lines[1].text.find("Get fovcEnable fail! ret[RC_NullPointer]"), std::string::npos);
    const Config::AFParams* af = config.afParams.second.FindByAttributes(0, 2);
    ASSERT_NE(af, nullptr);
    EXPECT_EQ(af->fovcEnable.second, 0);
    // The values after the missing key must still come from the file, which shows that reading
    // went on past it.
    EXPECT_EQ(af->minLensPosCode.second, 100.0f);
    EXPECT_EQ(af->maxLensPos.second, 6.5f);
}

TEST(PQConfigParse, ValueTextThatIsNoNumberKeepsDefaultSilently) {
    PqGroups groups;
    // The element is still there, only its text is empty. That separates this case from a missing
    // element, which is reported as a null pointer and ends the group.
    Replace(groups.ois, "<offsetTime>3.0</offsetTime>", "<offsetTime></offsetTime>");
    // The pattern stops at the opening bracket of the closing tag, so just the text changes from 1
    // to yes and the element stays well formed.
    Replace(groups.eis, "<rollingShutterTimeUsage>1<", "<rollingShutterTimeUsage>yes<");
    Config::PQConfig config;
    LogCapture log;
    ASSERT_EQ(ParseText(groups.Xml(), config), RC_OK);
    EXPECT_TRUE(log.Lines().empty());
    // The file's 3.0 is gone and the record answers its default, 2.52. The field held that value
    // before the parse of the text and was left alone when it failed.
    EXPECT_EQ(config.oisSensorParams.second.FindByAttributes(2, 1, 2, 0, 0, 1)->offsetTime.second, 2.52f);
    EXPECT_EQ(config.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0)->rollingShutterTimeUsage.second, 0);
}

TEST(PQConfigParse, LaterElementWithSameAttributesWins) {
    PqGroups groups;
    // Both elements have the same attributes and differ only in focal length, so they lead to the
    // same leaf.
    groups.eis = PqGroups::Eis("0.6", "") + PqGroups::Eis("0.9", "");
    Config::PQConfig config;
    ASSERT_EQ(ParseText(groups.Xml(), config), RC_OK);
    // Elements are inserted in file order and the second insert replaces the first set, so 0.9 is
    // found and not 0.6.
    EXPECT_EQ(config.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0)->focalLength.second, 0.9f);
}

TEST(PQConfigParse, InterleavedElementsAreReadNestedOnesAreNot) {
    PqGroups groups;
    // Camera index 4 is used nowhere else, so a set under it could come only from this nested
    // element.
    const std::string nestedEis = "<Extra>" + PqGroups::Eis("0.3", "", "4") + "</Extra>";
    // Puts an EIS element ahead of AF, and the nested one between AF and OIS. The direct children
    // under the root must be found by tag wherever they stand among the others.
    groups.af = PqGroups::Eis("0.6", "") + groups.af + nestedEis;
    groups.eis = PqGroups::Eis("0.7", "", "8");
    Config::PQConfig config;
    ASSERT_EQ(ParseText(groups.Xml(), config), RC_OK);
    EXPECT_NE(config.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0), nullptr);
    EXPECT_NE(config.eisParams.second.FindByAttributes(0, 8, 2, 0, 1, 0, 0, 0), nullptr);
    // The tree holds no wildcard entries here, so a search for index 4 can't fall back on another
    // set and null really means that nothing was stored.
    EXPECT_EQ(config.eisParams.second.FindByAttributes(0, 4, 2, 0, 1, 0, 0, 0), nullptr);
    EXPECT_TRUE(HasAf(config));
}

TEST(PQConfigParse, WildcardAttributeIsStoredUnderTheWildcardChild) {
    PqGroups groups;
    // Writes -1, the value that the tree uses for a wildcard level, into the file itself.
    Replace(groups.sms, "camera_index=\"2\"", "camera_index=\"-1\"");
    Config::PQConfig config;
    ASSERT_EQ(ParseText(groups.Xml(), config), RC_OK);
    // The tree is entered by hand because a search couldn't show where the set lies. The map's
    // at() throws if position 0 is absent, which would fail the test.
    const auto& position0 = *config.sensorModeSwitchParams.second.Children().at(0);
    ASSERT_EQ(position0.Children().count(-1), 1u);
    // There is no child for camera 5, so the search falls back to the -1 child and gets 3.0 from
    // there. The next line asks for -1 directly and must reach the same set.
    EXPECT_EQ(config.sensorModeSwitchParams.second.FindByAttributes(0, 5, 1)->remosaicModeCoeff.second, 3.0f);
    EXPECT_EQ(config.sensorModeSwitchParams.second.FindByAttributes(0, -1, 1)->remosaicModeCoeff.second, 3.0f);
}

// Nothing is emptied between starts: a dropped set stays findable, a missing flat group keeps its values.
TEST(PQConfigParse, SecondStartAddsToWhatTheFirstLeft) {
    // The one config is handed to both parses, so whatever survives from the first can be seen
    // after the second.
    Config::PQConfig config;
    PqGroups first;
    // Stores sets for cameras 2 and 8; the second file below brings back only camera 2.
    first.eis = PqGroups::Eis("0.6", "") + PqGroups::Eis("0.7", "", "8");
    ASSERT_EQ(ParseText(first.Xml(), config), RC_OK);
    PqGroups second;
    second.eis = PqGroups::Eis("0.9", "");
    second.orb = "";
    // Removes one key from a group that is otherwise present, next to the orb group that is
    // dropped altogether. The two losses take different paths through the parser.
    Replace(second.qpt, "<qptWq3>6</qptWq3>", "");
    // Still RC_OK, since failures in the flat groups are logged and don't end the parse.
    ASSERT_EQ(ParseText(second.Xml(), config), RC_OK);
    EXPECT_EQ(config.eisParams.second.FindByAttributes(0, 2, 2, 0, 1, 0, 0, 0)->focalLength.second, 0.9f);
    // Camera 8 is absent from the second file, yet its 0.7 from the first remains.
    EXPECT_EQ(config.eisParams.second.FindByAttributes(0, 8, 2, 0, 1, 0, 0, 0)->focalLength.second, 0.7f);
    EXPECT_EQ(config.orbParams.second.meanFeatrueThresh.second, 190.0f);
    // The 6 was read by the first parse and differs from the default of 5, so the missing key
    // neither cleared the field nor reset it.
    EXPECT_EQ(config.qptParams.second.qptWq3.second, 6.0f);
}

// ---- flat groups, parsed from an in-memory root ----

TEST(FlatGroups, MissingQptGroupKeepsDefaults) {
    // The root has a child, just not the one asked for, so the failure comes from the missing tag
    // and not from an empty document.
    XmlText xml("<PQ><OrbParam/></PQ>");
    Config::QptParams params;
    LogCapture log;
    EXPECT_EQ(Config::QptParamsXMLParse(xml.Root(), params, "QptParam"), RC_NullPointer);
    EXPECT_TRUE(log.Contains("PQQptParams.cpp, QptParamsXMLParse, "));
    EXPECT_TRUE(log.Contains("param is nullptr,tag[QptParam]"));
    // A newly made record serves as the reference, so this test needs no change when a default
    // does.
    const Config::QptParams defaults;
    EXPECT_EQ(params.qptPadding.second, defaults.qptPadding.second);
    EXPECT_EQ(params.qptWq3.second, defaults.qptWq3.second);
}

TEST(FlatGroups, FirstMissingKeyEndsTheGroup) {
    // The keys stand in a different order from the one the parser asks in, intensityMinY is left
    // out, and both linear steps are present. This separates the order of the text from the order
    // of reading.
    XmlText xml(
        "<PQ><StabIntensityParam><linearSecondStep>1</linearSecondStep><enableControlStabIntensity>1"
        "</enableControlStabIntensity><intensityMaxX>0.6</intensityMaxX><intensityMaxY>0.7</intensityMaxY>"
        "<intensityMinX>0.02</intensityMinX><linearFirstStep>3</linearFirstStep></StabIntensityParam></PQ>");
    Config::StabIntensityParams params;
    LogCapture log;
    EXPECT_EQ(Config::StabIntensityParamsXMLParse(xml.Root(), params, "StabIntensityParam"), RC_NullPointer);
    EXPECT_TRUE(log.Contains("PQIntensityParams.cpp, StabIntensityParamsXMLParse, "));
    EXPECT_TRUE(log.Contains("Get intensityMinY fail! ret[RC_NullPointer]"));
    // These four values come before intensityMinY in the parser's order, so they are already
    // stored when the group fails and are not taken back.
    EXPECT_EQ(params.enableControlStabIntensity.second, 1);
    EXPECT_EQ(params.intensityMaxX.second, 0.6f);
    EXPECT_EQ(params.intensityMaxY.second, 0.7f);
    EXPECT_EQ(params.intensityMinX.second, 0.02f);
    EXPECT_EQ(params.intensityMinY.second, 0.01f);
    // The text holds 3 for this key and 1 for linearSecondStep, but both are asked for after the
    // missing key. They keep their defaults of 10 and 100, even though linearSecondStep comes
    // first in the element.
    EXPECT_EQ(params.linearFirstStep.second, 10.0f);
    EXPECT_EQ(params.linearSecondStep.second, 100.0f);
}

TEST(FlatGroups, OnlyTheFirstElementOfTheTagIsRead) {
    XmlText xml(
        "<PQ><OrbParam><meanFeatrueThresh>1</meanFeatrueThresh><stdFactor>2</stdFactor></OrbParam>"
        "<OrbParam><meanFeatrueThresh>3</meanFeatrueThresh><stdFactor>4</stdFactor></OrbParam></PQ>");
    Config::OrbParams params;
    // The second element isn't reported as an error; the group answers RC_OK and its values 3 and
    // 4 are ignored.
    EXPECT_EQ(Config::OrbParamsXMLParse(xml.Root(), params, "OrbParam"), RC_OK);
    EXPECT_EQ(params.meanFeatrueThresh.second, 1.0f);
    EXPECT_EQ(params.stdFactor.second, 2.0f);
}

// A complete tracking group with one key's text replaced.
std::string TrackingXml(const std::string& key, const std::string& text) {
    // The values in this template lie within their ranges, so a reset can come only from the text
    // that a test puts in.
    std::string xml =
        "<PQ><TrackingParam><trackingEnable>1</trackingEnable><startZoomRatio>17.65</startZoomRatio>"
        "<ux_show_scence>1</ux_show_scence><window_size>5</window_size><track_ok_size>3</track_ok_size>"
        "<smo_ok_size>4</smo_ok_size><in_ok_size>3</in_ok_size><out_ok_size>4</out_ok_size><in_step>15</in_step>"
        "<out_step>20</out_step></TrackingParam></PQ>";
    const std::string open = "<" + key + ">";
    // Points just behind the opening tag. The result of find isn't checked, so key must be one of
    // the tags written above.
    const size_t start = xml.find(open) + open.size();
    // Replaces what stands between the two tags. With key window_size and text 6, the single
    // character 5 is swapped for 6 and the tags stay.
    xml.replace(start, xml.find("</" + key + ">") - start, text);
    return xml;
}

struct RangeCase {
    const char* name;
    // More than one key can be changed because the limits of the ok sizes depend on window_size.
    std::vector<std::pair<std::string, std::string>> texts;  // key, text
    const char* key;                                         // the value checked
    // A double can hold both the whole numbers and the zoom ratio, so one table serves the two
    // field types.
    double expected;
};
RUVOV3_PRINT_ROW_BY_NAME(RangeCase)

double TrackingValue(const Config::TrackingParams& p, const std::string& key) {
    if (key == "startZoomRatio") return p.startZoomRatio.second;
    // Each field is a pair of its key name and its value, so the integer fields can be searched by
    // name. startZoomRatio is handled first because its float type doesn't fit in this array.
    const std::pair<std::string, int>* ints[] = {&p.trackingEnable, &p.ux_show_scence, &p.window_size,
                                                 &p.track_ok_size,  &p.smo_ok_size,    &p.in_ok_size,
                                                 &p.out_ok_size,    &p.in_step,        &p.out_step};
    for (const auto* v : ints) {
        if (v->first == key) return v->second;
    }
    // An unknown key is a mistake in the table and is reported as such. The NaN returned
    // afterwards equals nothing, so the comparison in the caller fails as well.
    ADD_FAILURE() << key;
    return NAN;
}

class TrackingRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TrackingRange, OutOfRangeValueResetsToDefault) {
    // Puts 1 in place of 1, which simply yields the unchanged template; the loop then applies the
    // texts of the row to it.
    std::string xml = TrackingXml("trackingEnable", "1");
    for (const auto& kv : GetParam().texts) {
        const std::string open = "<" + kv.first + ">";
        const size_t start = xml.find(open) + open.size();
        xml.replace(start, xml.find("</" + kv.first + ">") - start, kv.second);
    }
    XmlText doc(xml);
    Config::TrackingParams params;
    // A value outside its range isn't a failure: it is reset and the group still answers RC_OK.
    ASSERT_EQ(Config::TrackingParamsXMLParse(doc.Root(), params, "TrackingParam"), RC_OK);
    const double got = TrackingValue(params, GetParam().key);
    // The float 17.65 widened to double differs from the double 17.65 in the table, so both sides
    // are brought to float. The whole numbers used here are exact in either type.
    EXPECT_EQ(static_cast<float>(got), static_cast<float>(GetParam().expected));
}

// Bounds belong to the range: 12 and 120 for the zoom ratio, 3 and 50 for the window, 100 for
// out_step. An ok size may run from 0 up to the window after its own reset: a window of 2 becomes
// 5, so out_ok_size 5 stays and track_ok_size 6 falls back to 3. The fallback isn't compared with
// the window again, so smo_ok_size 10 under a window of 3 becomes 4. Text that is no number leaves
// the default in place, which then passes the check.
const RangeCase kRanges[] = {
    {"ZoomBelowRange", {{"startZoomRatio", "11.9"}}, "startZoomRatio", 17.65},
    {"ZoomLowBoundKept", {{"startZoomRatio", "12"}}, "startZoomRatio", 12.0},
    {"ZoomHighBoundKept", {{"startZoomRatio", "120"}}, "startZoomRatio", 120.0},
    {"ZoomAboveRange", {{"startZoomRatio", "120.5"}}, "startZoomRatio", 17.65},
    {"WindowBelowRange", {{"window_size", "2"}}, "window_size", 5},
    {"WindowAboveRange", {{"window_size", "51"}}, "window_size", 5},
    {"WindowLowBoundKept", {{"window_size", "3"}}, "window_size", 3},
    {"WindowHighBoundKept", {{"window_size", "50"}}, "window_size", 50},
    {"OkSizeCheckedAgainstResetWindow", {{"window_size", "2"}, {"out_ok_size", "5"}}, "out_ok_size", 5},
    {"OkSizeAboveResetWindow", {{"window_size", "2"}, {"track_ok_size", "6"}}, "track_ok_size", 3},
    {"ResetNotCheckedAgainstWindow", {{"window_size", "3"}, {"smo_ok_size", "10"}}, "smo_ok_size", 4},
    {"OkSizeZeroKept", {{"in_ok_size", "0"}}, "in_ok_size", 0},
    {"TrackOkNegative", {{"track_ok_size", "-1"}}, "track_ok_size", 3},
    {"InStepAboveRange", {{"in_step", "101"}}, "in_step", 15},
    {"OutStepAboveRange", {{"out_step", "101"}}, "out_step", 20},
    {"OutStepHighBoundKept", {{"out_step", "100"}}, "out_step", 100},
    {"UncheckedKeyKeepsAnyValue", {{"ux_show_scence", "-7"}}, "ux_show_scence", -7},
    {"TextNoNumberStillChecked", {{"window_size", "abc"}}, "window_size", 5},
};

INSTANTIATE_TEST_SUITE_P(Values, TrackingRange, ::testing::ValuesIn(kRanges), configtest::CaseName<RangeCase>);

// The missing key's previous value is range-checked against the window just read, then the group ends.
TEST(FlatGroups, MissingTrackingKeyIsCheckedThenEndsTheGroup) {
    std::string xml = TrackingXml("window_size", "6");
    Replace(xml, "<smo_ok_size>4</smo_ok_size>", "");
    XmlText doc(xml);
    Config::TrackingParams params;
    // 9 lies above the window of 6 that is read just before, so it must become 4 although the file
    // has no value for this key. A check skipped for missing keys would leave the 9.
    params.smo_ok_size.second = 9;
    // The file holds 3 for this key, so finding 2 afterwards shows that the group ended before
    // reading it.
    params.in_ok_size.second = 2;
    LogCapture log;
    EXPECT_EQ(Config::TrackingParamsXMLParse(doc.Root(), params, "TrackingParam"), RC_NullPointer);
    EXPECT_TRUE(log.Contains("Get smo_ok_size fail! ret[RC_NullPointer]"));
    EXPECT_EQ(params.window_size.second, 6);
    EXPECT_EQ(params.smo_ok_size.second, 4);
    EXPECT_EQ(params.in_ok_size.second, 2);
}

TEST(FlatGroups, RangeResetLineUnderGeneralSwitch) {
    {
        LogCapture log;
        // The value is corrected with the switch off too; the switch governs just the line about
        // it.
        EXPECT_EQ(Config::AdjustUnValidIntValue(2, 3, 50, 5), 5);
        EXPECT_TRUE(log.Lines().empty());
    }
    g_switch[SWITCH_GENERAL] = 1;
    LogCapture log;
    EXPECT_EQ(Config::AdjustUnValidIntValue(2, 3, 50, 5), 5);
    EXPECT_EQ(Config::AdjustUnValidFloatValue(11.9f, 12.0f, 120.0f, 17.65f), 17.65f);
    // 3 is the lower bound itself, so it is returned unchanged and must not write a line. The
    // count of 2 at the end relies on that.
    EXPECT_EQ(Config::AdjustUnValidIntValue(3, 3, 50, 5), 3);
    // Goes back to 0 before the checks, since the switch is global and would otherwise make later
    // tests log.
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_TRUE(log.Contains("PQTrackingParams.cpp, AdjustUnValidIntValue, "));
    EXPECT_TRUE(log.Contains("value:2 out of valid range ,reset to 5"));
    EXPECT_TRUE(log.Contains("PQTrackingParams.cpp, AdjustUnValidFloatValue, "));
    EXPECT_TRUE(log.Contains("value:11.900000 out of valid range ,reset to 17.650000"));
    EXPECT_EQ(log.Count("out of valid range"), 2u);
}

TEST(FlatGroups, FloatRangePassesNaN) {
    // Each ordered comparison with NaN is false, so it counts neither as below 12 nor as above 120
    // and is handed back without a reset.
    const float got = Config::AdjustUnValidFloatValue(NAN, 12.0f, 120.0f, 17.65f);
    // NaN is unequal even to itself, so an equality check couldn't confirm it.
    EXPECT_TRUE(std::isnan(got));
}

// ---- attribute records print in level order ----

TEST(AttributeRecords, PrintUnderXmlSwitch) {
    g_switch[SWITCH_XML] = 1;
    LogCapture log;
    Config::ZoomStabilizationAttributes zoom;
    // One level gets a value while the rest keep -1, so the printed line shows that 8 stands under
    // the right name.
    zoom.cameraIndex.second = 8;
    zoom.Print();
    Config::OISSensorParams ois;
    ois.Print();
    g_switch[SWITCH_XML] = 0;
    EXPECT_TRUE(log.Contains("PQZoomStabilizationParams.cpp, Print, "));
    EXPECT_TRUE(log.Contains("param_pq.xml camera_position:-1, camera_index:8, camera_lensType:-1, resolution:-1"));
    EXPECT_TRUE(log.Contains(
        "param_pq.xml translationGainX:-0.760000, translationGainY:-0.710000, oisAxisAngle:0, offsetTime:2.520000"));
    // The printed OIS record leaves this field out, so its value can't be learned from the log and
    // has to be read from the record itself.
    EXPECT_FALSE(log.Contains("ORC_ratio"));
}

}  // namespace
