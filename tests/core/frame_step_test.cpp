// Helpers of the frame step on a directly built stream record: the match-pack check, the tripod vote, the debug
// record and the exported frame-clock forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "core/STBHeader.h"
#include "core/STBProcess.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::StageStream;

TEST(PreprocessOrbData, InvalidPackLosesItsCountValidPackWithoutMatchesIsValid) {
    ImgMatchPoint match{};
    ImgMatchDataPack pack{};
    pack.isValid = 0;
    pack.matchInfo.matchNum = 12;
    pack.matchInfo.matches = &match;
    int valid = -1;
    PreprocessOrbData(&pack, valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(+pack.matchInfo.matchNum, 0);
    pack.isValid = 1;
    PreprocessOrbData(&pack, valid);
    EXPECT_EQ(valid, 1);
    pack.matchInfo.matches = nullptr;
    pack.matchInfo.matchNum = 5;
    PreprocessOrbData(&pack, valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(+pack.matchInfo.matchNum, 5);  // only an invalid pack is written
    PreprocessOrbData(nullptr, valid);
    EXPECT_EQ(valid, 0);
}

struct TripodVoteCase {
    const char* name;
    int flagged;   // of the 10 frames voting
    int previous;  // deviceOnTripod of the frame before the newest
    int expected;
};
void PrintTo(const TripodVoteCase& c, std::ostream* os) { *os << c.name; }
class TripodVoteTable : public ::testing::TestWithParam<TripodVoteCase> {};

// From the tenth frame on the last 10 frames vote: all give 1, none give 0, a mix keeps the previous state.
TEST_P(TripodVoteTable, LastTenFramesDecide) {
    const TripodVoteCase& c = GetParam();
    StageStream stream;
    for (int i = 0; i < 11; ++i) {
        stream.NextFrame();
    }
    stream.stb()->k = 12;
    for (int back = 0; back < 10; ++back) {
        stream.Frame(back)->frameTripodFlag = back < c.flagged ? 1 : 0;
    }
    stream.Frame(1)->deviceOnTripod = c.previous;
    JudgeDeviceOnTripod(stream.stb());
    EXPECT_EQ(stream.Frame(0)->deviceOnTripod, c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, TripodVoteTable,
                         ::testing::Values(TripodVoteCase{"AllTen", 10, 0, 1}, TripodVoteCase{"None", 0, 1, 0},
                                           TripodVoteCase{"NineKeepsOn", 9, 1, 1},
                                           TripodVoteCase{"NineKeepsOff", 9, 0, 0}),
                         [](const ::testing::TestParamInfo<TripodVoteCase>& p) { return p.param.name; });

TEST(JudgeDeviceOnTripod, EarlyFramesTakeTheirOwnFlag) {
    StageStream stream;
    stream.stb()->k = 3;
    stream.Frame(0)->frameTripodFlag = 1;
    JudgeDeviceOnTripod(stream.stb());
    EXPECT_EQ(stream.Frame(0)->deviceOnTripod, 1);
}

// Frames 0 .. 9 take their own flag; from frame 10 on the vote of the last ten decides (here one of ten: the
// previous state, off).
TEST(JudgeDeviceOnTripod, TheVoteStartsAtTheTenthFrame) {
    for (int k : {9, 10}) {
        StageStream stream;
        for (int i = 0; i < 11; ++i) stream.NextFrame();
        stream.stb()->k = k;
        stream.Frame(0)->frameTripodFlag = 1;
        stream.Frame(1)->deviceOnTripod = 0;
        JudgeDeviceOnTripod(stream.stb());
        EXPECT_EQ(stream.Frame(0)->deviceOnTripod, k < 10 ? 1 : 0) << "k " << k;
    }
}

TEST(StbGetDebugInfo, WrongSizeWritesNothingRightSizeGivesTheRecord) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    s->cetOis[0] = 1.5f;
    s->rot_cur[2] = 0.25f;
    s->rot_old[1] = -0.5;
    s->rs_time = 13.0f;
    s->tripodFlagGyro = 1;
    stream.Frame(0)->ispWarpXOffset = 6;
    stream.Frame(0)->cropRatioW = 0.96;
    RuvoAlgoDebugInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    stb_get_debug_info(s, &info, 303);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info)[0], 0xAB);
    stb_get_debug_info(s, &info, sizeof(info));
    EXPECT_EQ(+info.algoVersion, 395);
    EXPECT_EQ(+info.cetOis[0], 1.5f);
    EXPECT_EQ(+info.rotCurZ, 0.25f);
    EXPECT_EQ(+info.rotOld[1], -0.5f);
    EXPECT_EQ(+info.ispWarpOffset[0], 6.0f);
    EXPECT_EQ(+info.rsTime, 13.0f);
    EXPECT_EQ(+info.cropRatioW, 0.96f);
    EXPECT_EQ(+info.one, 1);
    EXPECT_EQ(+info.tripodGyroFlag, 1);
    const int32_t words[21] = {0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 400, 224, 400, 224};
    EXPECT_EQ(std::memcmp(info.blockWords, words, sizeof(words)), 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&info)[152], 0xAB);  // the tail is not written
}

// 100, 200, 300 ms: the interval after the third frame is 0.05 x 100 ms; a fourth frame at 250 ms, earlier than the
// last, moves the clock on by the new interval 0.95 x 5 + 0.05 x 100 = 9.75 ms.
TEST(EstimationCheckFrametimeStamp, IntervalFollowsTheFrameTimes) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    const int64_t ms = 1000000;
    const int64_t times[4] = {100 * ms, 200 * ms, 300 * ms, 250 * ms};
    double sec = 0.0;
    for (int k = 0; k < 4; ++k) {
        s->k = k;
        int64_t t = times[k];
        EstimationCheckFrametimeStamp(s, t, sec);
        if (k == 2) {
            EXPECT_EQ(s->frameInterval, 5 * ms);
            EXPECT_EQ(s->frameTimeLast, 300 * ms);
        }
        if (k == 3) {
            EXPECT_EQ(s->frameInterval, 9750000);
            EXPECT_EQ(t, 309750000);
            EXPECT_DOUBLE_EQ(sec, 309750000 * 1e-9);
        }
    }
}

// Times at the ends of the 64-bit range: the interval and the moved-on time saturate as the frame step's clock
// does, never wrap.
TEST(EstimationCheckFrametimeStamp, TimesAtTheRangesEndsSaturate) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    const int64_t times[4] = {INT64_MIN, INT64_MAX, 0, 5};
    double sec = 0.0;
    for (int k = 0; k < 4; ++k) {
        s->k = k;
        int64_t t = times[k];
        EstimationCheckFrametimeStamp(s, t, sec);
        if (k >= 2) {
            EXPECT_EQ(t, INT64_MAX) << "frame " << k;
            EXPECT_EQ(s->frameTimeLast, INT64_MAX) << "frame " << k;
            EXPECT_GT(s->frameInterval, 0) << "frame " << k;
            EXPECT_DOUBLE_EQ(sec, static_cast<double>(INT64_MAX) * 1e-9);
        }
    }
}

TEST(GetWarpFrameTimeStamp, DelayLineOfOneFrameAnswersTheFrameItself) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    int64_t out = 0;
    s->k = 0;
    GetWarpFrameTimeStamp(s, 1000, &out);
    EXPECT_EQ(out, 1000);
    s->k = 1;
    GetWarpFrameTimeStamp(s, 2000, &out);
    EXPECT_EQ(out, 2000);
}

}  // namespace
