// Tracking configuration file: one table of files (valid, out of range, missing values and elements, missing file,
// no root) against the record read, and the range tests alone.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "core/tracking/TrackingConfig.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "support/TempFiles.h"

namespace {

// Fields stand in the order ExpectRecord compares them. isLoaded is 1 here too, because a file
// with a root element counts as loaded and answers 0 even when one bad value sends the whole
// record back to these defaults.
constexpr TrackingConfigParam kDefaults = {1, 1, 5, 4, 4, 4, 4, 15, 10, 2, 17.65f};
// A record the reader has not touched.
constexpr TrackingConfigParam kUntouched = {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7.0f};

// Elements in file order; "@" stands for an element that has no value attribute.
struct Values {
    // The values are text, so a row can also write something that is no number, such as "many" or
    // "nan". The four ok sizes must stay at or below windowSize, which is their upper bound; a row
    // that lowers the window has to lower them as well, or it ends in the defaults for another
    // reason.
    const char* trackingEnable = "0";
    const char* windowSize = "9";
    const char* trackOk = "8";
    const char* smoOk = "7";
    const char* inOk = "6";
    const char* outOk = "5";
    const char* inStep = "30";
    const char* outStep = "40";
    const char* uxShow = "1";
    const char* zoom = "20.5";
};
// Apart from isLoaded, each field differs from its counterpart in kDefaults (9 against 5, 30
// against 15, 20.5 against 17.65), so a value that was read cannot be mistaken for a fallback. The
// ok sizes 8, 7, 6, 5 and the steps 30, 40 also differ among themselves, which shows up swapped
// fields.
constexpr TrackingConfigParam kValuesRead = {1, 0, 9, 8, 7, 6, 5, 30, 40, 1, 20.5f};

std::string Element(const char* name, const char* value) {
    // Null leaves the element out of the file altogether. This test has to come first, since
    // building a std::string from a null pointer is undefined.
    if (value == nullptr) return "";
    if (std::string(value) == "@") return std::string("  <") + name + "/>\n";
    return std::string("  <") + name + " value=\"" + value + "\"/>\n";
}

std::string ConfigFile(const Values& v) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smartTracking>\n" +
           Element("trackingEnable", v.trackingEnable) + Element("window_size", v.windowSize) +
           Element("track_ok_size", v.trackOk) + Element("smo_ok_size", v.smoOk) + Element("in_ok_size", v.inOk) +
           Element("out_ok_size", v.outOk) + Element("in_step", v.inStep) + Element("out_step", v.outStep) +
           Element("ux_show_scence", v.uxShow) + Element("enable_zoom_ratio", v.zoom) + "</smartTracking>\n";
}

// Changes a fresh copy of the valid values, so a row states only what it alters and cannot affect
// another row. The plain function pointer accepts the lambdas of the table because they capture
// nothing.
Values With(void (*change)(Values&)) {
    Values v;
    change(v);
    return v;
}

// Only Written uses the row's values. Missing passes a path at which nothing was created, and
// DeclarationOnly writes a file with a declaration and a comment but no element.
enum class FileKind { Written, Missing, DeclarationOnly };

struct ConfigCase {
    const char* name;
    FileKind kind;
    Values values;
    // 0 when a root element was found, whether the values were taken or replaced by the defaults;
    // 1 when there was no file or no root.
    int expectedAnswer;
    TrackingConfigParam expected;
    const char* debugLine;  // a debug line the read writes, or null
};
RUVOV3_PRINT_ROW_BY_NAME(ConfigCase)

class ConfigFileTable : public ::testing::TestWithParam<ConfigCase> {
  protected:
    // Rows with a debugLine look for LOG_DEBUG output, so the switch is set before the read. It is
    // global state, and TearDown resets it so that it does not leak into later tests.
    void SetUp() override { g_switch[SWITCH_GENERAL] = 1; }
    void TearDown() override { ResetDebugSwitches(); }
    ruvov3test::TempDir dir_;
};

// Compares field by field with EXPECT, not as a block of memory, so one run reports each field
// that differs and names it.
void ExpectRecord(const TrackingConfigParam& got, const TrackingConfigParam& want) {
    EXPECT_EQ(got.isLoaded, want.isLoaded);
    EXPECT_EQ(got.trackingEnable, want.trackingEnable);
    EXPECT_EQ(got.windowSize, want.windowSize);
    EXPECT_EQ(got.trackOkSize, want.trackOkSize);
    EXPECT_EQ(got.smoOkSize, want.smoOkSize);
    EXPECT_EQ(got.inOkSize, want.inOkSize);
    EXPECT_EQ(got.outOkSize, want.outOkSize);
    EXPECT_EQ(got.inStep, want.inStep);
    EXPECT_EQ(got.outStep, want.outStep);
    EXPECT_EQ(got.uxShowScence, want.uxShowScence);
    EXPECT_FLOAT_EQ(got.startZoomRatio, want.startZoomRatio);
}

TEST_P(ConfigFileTable, ReadsTheValuesOrFallsBackToAllDefaults) {
    const ConfigCase& c = GetParam();
    std::string path = dir_.PathOf("tele_track_config.xml");
    if (c.kind == FileKind::Written) path = dir_.Write("tele_track_config.xml", ConfigFile(c.values));
    if (c.kind == FileKind::DeclarationOnly) {
        path = dir_.Write("tele_track_config.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n");
    }
    ruvov3test::LogCapture logs;
    // Starting from -7 rather than zero shows which fields the reader wrote: a field it skipped
    // would still hold -7, a value that no expected loaded record contains.
    TrackingConfigParam got = kUntouched;
    EXPECT_EQ(LoadTrackingConfigParam(&got, path.c_str()), c.expectedAnswer);
    ExpectRecord(got, c.expected);
    // The error line must appear exactly once and carry the path that was passed in.
    if (c.kind == FileKind::Missing) {
        EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_ERROR, "load " + path + " failed"), 1u);
    }
    if (c.kind == FileKind::DeclarationOnly) {
        EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_ERROR, "XMLElement root is nullptr."), 1u);
    }
    if (c.debugLine != nullptr) {
        EXPECT_TRUE(ruvov3test::HasMessage(logs, LOG_DEBUG, c.debugLine)) << c.debugLine;
    }
}

// A missing file and a missing root leave different traces: the first sets isLoaded to 0 and keeps
// the other fields, the second keeps isLoaded at -7 as well.
TrackingConfigParam Untouched(int loaded) {
    TrackingConfigParam p = kUntouched;
    p.isLoaded = loaded;
    return p;
}

const ConfigCase kConfigCases[] = {
    {"AllValid", FileKind::Written, Values{}, 0, kValuesRead, "finalEnableTrack:0, finalWindowSize:9"},
    // A bad window size throws away the valid trackingEnable 0 as well.
    {"WindowSizeAboveRange", FileKind::Written, With([](Values& v) { v.windowSize = "60"; }), 0, kDefaults,
     "value:60, min_value:3, max_value:50"},
    {"WindowSizeBelowRange", FileKind::Written, With([](Values& v) { v.windowSize = "2"; }), 0, kDefaults, nullptr},
    {"OkSizeAboveTheWindow", FileKind::Written,
     With([](Values& v) {
         // The upper bound of an ok size is the window just read, not a constant: 8 fits the usual
         // window of 9 but fails against 6, as the expected "max_value:6" shows.
         v.windowSize = "6";
         v.trackOk = "8";
     }),
     0, kDefaults, "value:8, min_value:0, max_value:6"},
    {"OkSizesUpToTheWindow", FileKind::Written,
     With([](Values& v) {
         // Both ends of the ok size range are allowed: 8 equals the window and 0 is the minimum.
         v.windowSize = "8";
         v.trackOk = "8";
         v.smoOk = "0";
     }),
     0, {1, 0, 8, 8, 0, 6, 5, 30, 40, 1, 20.5f}, nullptr},
    {"StepAboveRange", FileKind::Written, With([](Values& v) { v.outStep = "101"; }), 0, kDefaults, nullptr},
    {"ShowScenceZero", FileKind::Written, With([](Values& v) { v.uxShow = "0"; }), 0, kDefaults, nullptr},
    {"ZoomBelowRange", FileKind::Written, With([](Values& v) { v.zoom = "11.9"; }), 0, kDefaults,
     "value:11.900000, min_value:12.000000, max_value:150.000000"},
    {"ZoomAtTheTop", FileKind::Written, With([](Values& v) { v.zoom = "150"; }), 0,
     {1, 0, 9, 8, 7, 6, 5, 30, 40, 1, 150.0f}, "value:150.000000, min_value:12.000000, max_value:150.000000"},
    // An element without a value takes its default, which is then range-tested like a read value.
    {"WindowWithoutValueTakesFive", FileKind::Written,
     With([](Values& v) {
         // The missing window value becomes 5, so the ok sizes are lowered to 5, 4, 3, 2. With the
         // usual 8, 7 and 6 they would exceed the window and the row would end in the defaults.
         v.windowSize = "@";
         v.trackOk = "5";
         v.smoOk = "4";
         v.inOk = "3";
         v.outOk = "2";
     }),
     0, {1, 0, 5, 5, 4, 3, 2, 30, 40, 1, 20.5f}, "finalEnableTrack:0, finalWindowSize:5"},
    {"DefaultOutOfRangeOfTheReadWindow", FileKind::Written,
     With([](Values& v) {
         // 3 is the smallest window allowed, so the window itself passes. The missing ok size then
         // takes its default 4, which is above 3, and the record falls back.
         v.windowSize = "3";
         v.trackOk = "@";
     }),
     0, kDefaults, "value:4, min_value:0, max_value:3"},
    {"TextValueTakesTheDefault", FileKind::Written, With([](Values& v) { v.inStep = "many"; }), 0,
     {1, 0, 9, 8, 7, 6, 5, 15, 40, 1, 20.5f}, nullptr},
    {"MissingIntElement", FileKind::Written, With([](Values& v) { v.outOk = nullptr; }), 0, kDefaults,
     "xmlElement == nullptr"},
    {"MissingZoomElement", FileKind::Written, With([](Values& v) { v.zoom = nullptr; }), 0, kDefaults, nullptr},
    {"MissingFile", FileKind::Missing, Values{}, 1, Untouched(0), nullptr},
    {"NoRootElement", FileKind::DeclarationOnly, Values{}, 1, kUntouched, nullptr},
};

// The row name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ConfigFileTable, ::testing::ValuesIn(kConfigCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& p) { return p.param.name; });

// A zoom ratio that reads as NaN passes the float range test.
TEST(ConfigZoomRatio, NaNPasses) {
    ruvov3test::TempDir dir;
    Values v;
    v.zoom = "nan";
    const std::string path = dir.Write("c.xml", ConfigFile(v));
    TrackingConfigParam got = kUntouched;
    EXPECT_EQ(LoadTrackingConfigParam(&got, path.c_str()), 0);
    EXPECT_TRUE(std::isnan(got.startZoomRatio));
    // The window is the 9 from the file, not the default 5, so the NaN did not trigger the
    // fallback.
    EXPECT_EQ(got.windowSize, 9);
}

struct RangeCase {
    const char* name;
    float value;
    float lo;
    float hi;
    int expectedFloat;
    int expectedInt;  // the same bounds and value as integers
};
RUVOV3_PRINT_ROW_BY_NAME(RangeCase)

class RangeTests : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTests, InclusiveBothEnds) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(CheckFloatValueValid(c.value, c.lo, c.hi), c.expectedFloat);
    // Converting NaN to int is undefined, so the integer half is skipped for that row and its
    // expectedInt is not looked at.
    if (!std::isnan(c.value)) {
        EXPECT_EQ(CheckFloatValueValid(static_cast<int>(c.value), static_cast<int>(c.lo), static_cast<int>(c.hi)),
                  c.expectedInt);
    }
}

INSTANTIATE_TEST_SUITE_P(Config, RangeTests,
                         ::testing::Values(RangeCase{"AtLow", 3, 3, 50, 1, 1}, RangeCase{"AtHigh", 50, 3, 50, 1, 1},
                                           RangeCase{"BelowLow", 2, 3, 50, 0, 0},
                                           RangeCase{"AboveHigh", 51, 3, 50, 0, 0},
                                           RangeCase{"NaN", std::nanf(""), 12, 150, 1, 0}),
                         [](const ::testing::TestParamInfo<RangeCase>& p) { return p.param.name; });

// The other tests read from temporary directories, so this is the one place here that pins the
// text of the constant.
TEST(ConfigPath, DeviceFileIsTheDefault) {
    EXPECT_STREQ(kTrackingConfigPath, "/chip_prod/etc/camera/smartTracking/tele_track_config.xml");
}

}  // namespace
