// Diagnostic lines through the C entries: with the debug switch on, each stage of a telephoto frame writes its
// line once per frame; with every switch off a frame writes no debug line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/debug/DumpCommon.h"
#include "platform/properties/debug_switches.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/RecordBuilders.h"
#include "support/TeleMatchStream.h"
#include "support/TempFiles.h"

namespace {
// The debug-switch properties that read as on; the switches are read once, at the stream's creation.
std::vector<std::string> g_propertiesOn;
}  // namespace

extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    if (name == nullptr || capacity < 2) return -1;
    for (const std::string& on : g_propertiesOn) {
        if (on == name) {
            value[0] = '1';
            value[1] = '\0';
            return 1;
        }
    }
    return -1;
}

namespace {

using ruvov3test::TeleMatchStream;


// Switches on while a stream is created, off again afterwards.
struct SwitchesOn {
    explicit SwitchesOn(std::vector<std::string> names) { g_propertiesOn = std::move(names); }
    ~SwitchesOn() {
        g_propertiesOn.clear();
        ResetDebugSwitches();
    }
};

constexpr int kWarmUp = 3;
constexpr int kFrames = 4;

// Captured lines of kFrames frames after a warm-up, on a stream created with the given switches.
std::vector<ruvov3test::LogLine> FrameLines(const std::vector<std::string>& switches) {
    SwitchesOn on(switches);
    TeleMatchStream stream;
    for (int n = 0; n < kWarmUp; ++n) {
        stream.Fill(n);
        EXPECT_EQ(stream.Call(), RC_OK) << "warm-up frame " << n;
    }
    ruvov3test::LogCapture capture;
    for (int n = kWarmUp; n < kWarmUp + kFrames; ++n) {
        stream.Fill(n);
        EXPECT_EQ(stream.Call(), RC_OK) << "frame " << n;
    }
    return capture.Lines();
}

size_t CountContaining(const std::vector<ruvov3test::LogLine>& lines, const std::string& needle) {
    size_t n = 0;
    for (const ruvov3test::LogLine& l : lines) {
        if (l.text.find(needle) != std::string::npos) ++n;
    }
    return n;
}

constexpr const char* kDebug = "vendor.vurava.eis_switch_open";
constexpr const char* kTime = "vendor.vurava.time_switch_open";
constexpr const char* kOfflineLog = "vendor.vurava.debug_log_switch_open";

// A stage's line, the switch that lets it out, and how often each frame writes it (once per stage run).
struct StageLineCase {
    const char* name;
    const char* text;  // a part of the line only this stage writes
    const char* property;
    size_t perFrame;
};
void PrintTo(const StageLineCase& c, std::ostream* os) { *os << c.name << " (" << c.property << ")"; }
class StageLines : public ::testing::TestWithParam<StageLineCase> {};

TEST_P(StageLines, EachFrameWritesTheStagesLines) {
    const StageLineCase& c = GetParam();
    // The offline log opens in the dump folder: a temporary one here.
    ruvov3test::TempDir temp;
    const std::string dir = temp.PathOf("");
    EisDump::SetDirectory(dir.c_str());
    const std::vector<ruvov3test::LogLine> lines = FrameLines({c.property});
    EisDump::SetDirectory(nullptr);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry, ec);
    EXPECT_EQ(CountContaining(lines, c.text), c.perFrame * kFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StageLines,
    ::testing::Values(StageLineCase{"PathWindows", "[ ___PreprocessData__", kDebug, 1},
                      StageLineCase{"BoundaryRows", "[ ___SolvingBoundaryCoeffe____", kDebug, 1},
                      StageLineCase{"RotationProgram", "[ __EisPathFit__", kDebug, 1},
                      StageLineCase{"RotationStep", "[ ___EisCameraPathProcess__", kDebug, 1},
                      StageLineCase{"FeatureWarpCorners", ",ori lTop:(", kDebug, 1},
                      StageLineCase{"ReversalCount", "cntXY:(", kDebug, 1},
                      StageLineCase{"TranslationWindow", ", rawAccumTrans(", kDebug, 7},  // one per window frame
                      StageLineCase{"MoonPadFade", "MOON_OUT MODE. stb->k:", kDebug, 1},
                      StageLineCase{"MoonPadWindowRows", ", cur:(", kDebug, 7},  // one per frame of the 7-frame window
                      StageLineCase{"FeaturePreparationSlots", ",smoothedCenterRot[x/y/z][", kDebug, 2},
                      StageLineCase{"FeatureWarpWarpedCorners", ",3d dstConnerWarped lTop:(", kOfflineLog, 1},
                      StageLineCase{"FeatureWarpPads", "get transPad:(", kOfflineLog, 1},
                      // The first four points of both pair lists and the two centre points of the box warp.
                      StageLineCase{"FeaturePointWarp", ",pointsOis:(", kDebug, 10},
                      StageLineCase{"MotionDetectionTime", "RunMotionDetection cost:", kTime, 1},
                      StageLineCase{"FrameStepTime", "EISProcessInterface cost:", kTime, 1},
                      StageLineCase{"DocUpdateTime", "SmoothBboxAndGetDoc cost:", kTime, 1},
                      StageLineCase{"TranslationPathTime", "QptRun cost:", kTime, 1},
                      StageLineCase{"ForegroundFilterTime", "FilterFrontPointsByRawRot cost:", kTime, 1}),
    [](const ::testing::TestParamInfo<StageLineCase>& p) { return p.param.name; });

// With every switch off a frame writes no debug line and no timing line.
TEST(DiagnosticLines, SwitchesOffAFrameWritesNone) {
    const std::vector<ruvov3test::LogLine> lines = FrameLines({});
    for (const ruvov3test::LogLine& l : lines) {
        EXPECT_NE(l.level, LOG_DEBUG) << l.text;
        EXPECT_EQ(l.text.find("[ALGOTIME]"), std::string::npos) << l.text;
    }
}

}  // namespace
