// Display-facing tripod and mode value: one table of single calls, and the show delay after a moon scene.
#include <gtest/gtest.h>

#include <ostream>

#include "core/STBHeader.h"
#include "core/tracking/TripodEisMode.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::StageStream;

struct ModeCase {
    const char* name;
    int curStage;
    int prevStage;
    int sensorId;
    int eis2dEnable;
    int isMoonScene;
    int k;
    // The row's starting showDelayTime. Rows that expect 0 start from 3, 7 or 9 where the call has
    // to clear it, and UnvisitedStageKeepsTheField starts from 4 to show that it stays.
    int delayBefore;
    int power;  // 0 off, 1 on, 2 on and leaking
    float zoom;
    int eisDisable;
    // Seeds the in/out mode argument, so a row can tell a written 0 from an untouched value:
    // UnvisitedStageKeepsTheField passes 3 and must get 3 back.
    int modeBefore;
    int expectedMode;
    int expectedDelay;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class TripodModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TripodModeTable, ModeAndShowDelay) {
    const ModeCase& c = GetParam();
    StageStream stream;
    _stb_header_t* s = stream.stb();
    // Written before NextFrame, which turns this frame into the previous one. The pointer to the
    // newest frame therefore has to be fetched again afterwards.
    stream.Frame(0)->moonStage = c.prevStage;
    stream.NextFrame();
    StbFrameInfo* cur = stream.Frame(0);
    cur->moonStage = c.curStage;
    cur->eis2dEnable = c.eis2dEnable;
    cur->isMoonScene = c.isMoonScene;
    s->sensorId = c.sensorId;
    s->k = c.k;
    // With img_num 0, the row with k 0 is the first delivered frame, whose previous stage must not
    // count. The other rows use k 3.
    s->img_num = 0;
    s->showDelayTime = c.delayBefore;
    // Leaking is set on top of power mode, never alone: power 1 gives flags 1 and 0, power 2 gives
    // 1 and 1. In the static stage the expected modes are then 1, 2 and 3 for power 0, 1 and 2.
    s->moonParam.isPowerMode = c.power >= 1 ? 1 : 0;
    s->moonParam.isPowerLeaking = c.power == 2 ? 1 : 0;
    s->zoomRatioCurVis = c.zoom;
    s->enable2dZoomRatio = 15.0f;
    s->eisDisable = static_cast<uint8_t>(c.eisDisable);
    int32_t mode = c.modeBefore;
    ReturnTripodEisModeForUXMoon(s, &mode);
    EXPECT_EQ(mode, c.expectedMode);
    EXPECT_EQ(s->showDelayTime, c.expectedDelay);
}

// Stages: 5 out, 6 static, 0 never visited. Zoom 20 unless the row is about the zoom rule (threshold 15).
INSTANTIATE_TEST_SUITE_P(
    Cases, TripodModeTable,
    ::testing::Values(ModeCase{"StaticOnTele", 6, 5, 8, 1, 0, 3, 7, 0, 20.0f, 0, 0, 1, 0},
                      ModeCase{"StaticPowerMode", 6, 5, 8, 1, 0, 3, 7, 1, 20.0f, 0, 0, 2, 0},
                      ModeCase{"StaticPowerLeaking", 6, 5, 8, 1, 0, 3, 7, 2, 20.0f, 0, 0, 3, 0},
                      ModeCase{"StaticZoomBelowThreshold", 6, 5, 8, 1, 0, 3, 7, 1, 14.9f, 0, 0, 0, 0},
                      ModeCase{"StaticZoomAtThreshold", 6, 5, 8, 1, 0, 3, 7, 0, 15.0f, 0, 0, 1, 0},
                      ModeCase{"StaticDisabled", 6, 5, 8, 1, 0, 3, 7, 1, 20.0f, 1, 0, 0, 0},
                      ModeCase{"LeftStaticInMoonScene", 5, 6, 8, 1, 1, 3, 0, 0, 20.0f, 0, 0, 1, 14},
                      ModeCase{"LeftStaticOutsideMoonScene", 5, 6, 8, 1, 0, 3, 9, 0, 20.0f, 0, 1, 0, 0},
                      ModeCase{"OtherSensorStaticTwiceInMoon", 6, 6, 2, 1, 1, 3, 3, 0, 20.0f, 0, 0, 1, 14},
                      ModeCase{"OtherSensorStaticTwiceNoMoon", 6, 6, 2, 1, 0, 3, 3, 0, 20.0f, 0, 1, 0, 0},
                      ModeCase{"TwoDOffStaticTwiceInMoon", 6, 6, 8, 0, 1, 3, 0, 0, 20.0f, 0, 0, 1, 14},
                      ModeCase{"UnvisitedStageKeepsTheField", 0, 6, 8, 1, 1, 3, 4, 0, 20.0f, 0, 3, 3, 4},
                      ModeCase{"FirstDeliveredFrameIgnoresPrevious", 5, 6, 8, 1, 1, 0, 0, 0, 20.0f, 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

// In a moon scene the indication stays for exactly 15 calls after leaving the static stage.
TEST(TripodModeSequence, ShowsFifteenCallsAfterLeavingStatic) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    s->sensorId = 8;
    s->zoomRatioCurVis = 20.0f;
    s->enable2dZoomRatio = 15.0f;
    // Only call 1 sees the step from stage 6 to 5; the later calls go from 5 to 5 and live on
    // showDelayTime. Call 1 leaves 14, call 15 leaves 0 and still reports mode 1, and call 16
    // finds 0 and reports mode 0.
    stream.Frame(0)->moonStage = 6;
    int32_t mode = 0;
    for (int call = 1; call <= 16; ++call) {
        stream.NextFrame();
        StbFrameInfo* cur = stream.Frame(0);
        cur->moonStage = 5;
        cur->isMoonScene = 1;
        cur->eis2dEnable = 1;
        // Counting starts at 1 because the table's row with k 0 ignores the previous stage, which
        // would lose the one transition this sequence depends on.
        s->k = call;
        ReturnTripodEisModeForUXMoon(s, &mode);
        EXPECT_EQ(mode, call <= 15 ? 1 : 0) << "call " << call;
        EXPECT_EQ(s->showDelayTime, call <= 15 ? 15 - call : 0) << "call " << call;
    }
}

}  // namespace
