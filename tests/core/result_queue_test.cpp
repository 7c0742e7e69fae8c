// Result queue of the per-frame entry: delays 0 to 2, the homography buffer, the whole-record hand-over, and the
// stage-time report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "core/StbTiming.h"
#include "core/VURAVAHandle.h"
#include "core/WarpInfoAdapter.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"

namespace {

using ruvov3test::LogCapture;

// A result as the host hands it in, with its own homography buffer, after the frame step wrote its index.
struct HostFrame {
    CalculateWarpInfoResult result;
    HMatrixBetweenFrameBuffer buffer;
};

std::unique_ptr<HostFrame> MakeFrame(int index) {
    auto f = std::make_unique<HostFrame>();
    std::memset(&f->result, 0, sizeof(f->result));
    std::memset(&f->buffer, 0xAB, sizeof(f->buffer));
    f->result.index = index;
    f->result.gridCalculateResult = 0;
    f->result.hMatrixBuffer = &f->buffer;
    f->result.hMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
    f->result.hMatrixArrayLen = 1;
    return f;
}

HMatrixBetweenFrameTag MakeTag() {
    HMatrixBetweenFrameTag tag;
    std::memset(&tag, 0, sizeof(tag));
    tag.valid = 1;
    return tag;
}

struct DelayCase {
    const char* name;
    uint8_t isWarpInSubThread;
    uint8_t tnrFlag;
    int handed[5];   // index the host holds after calls 1 .. 5
    bool filled[5];  // whether that call filled a homography buffer
};
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class ResultDelayTable : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ResultDelayTable, HostReceivesTheResultOfDCallsEarlier) {
    const DelayCase& c = GetParam();
    VURAVAHandle handle;
    handle.startCopy.eisAlgoConfig.isWarpInSubThread = c.isWarpInSubThread;
    handle.tnrFlag = c.tnrFlag;
    std::unique_ptr<HostFrame> frames[5];
    for (int call = 0; call < 5; ++call) {
        frames[call] = MakeFrame(call + 1);
        ASSERT_EQ(QueueAndHandOver(&handle, &frames[call]->result, MakeTag()), RC_OK);
        const CalculateWarpInfoResult& got = frames[call]->result;
        EXPECT_EQ(got.index, c.handed[call]) << "call " << call + 1;
        // The record handed over names the buffer of its own frame; only that buffer is filled.
        const HMatrixBetweenFrameBuffer* named = got.hMatrixBuffer;
        EXPECT_EQ(named, &frames[got.index - 1]->buffer) << "call " << call + 1;
        EXPECT_EQ(named->isValid == 1, c.filled[call]) << "call " << call + 1;
    }
    EXPECT_EQ(handle.resultQueue.size(), static_cast<size_t>(c.isWarpInSubThread + c.tnrFlag));
    EXPECT_EQ(handle.hMatrixQueue.size(), handle.resultQueue.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultDelayTable,
    ::testing::Values(DelayCase{"Delay0", 0, 0, {1, 2, 3, 4, 5}, {true, true, true, true, true}},
                      DelayCase{"Delay1BySubThread", 1, 0, {1, 1, 2, 3, 4}, {false, true, true, true, true}},
                      DelayCase{"Delay1ByTnr", 0, 1, {1, 1, 2, 3, 4}, {false, true, true, true, true}},
                      DelayCase{"Delay2", 1, 1, {1, 2, 1, 2, 3}, {false, false, true, true, true}}),
    [](const ::testing::TestParamInfo<DelayCase>& p) { return p.param.name; });

TEST(ResultQueue, HandedOverBufferGetsTheTagFields) {
    VURAVAHandle handle;
    auto frame = MakeFrame(1);
    HMatrixBetweenFrameTag tag = MakeTag();
    tag.value = 2.5f;
    tag.extra[3] = 7;
    tag.matrix[4] = 1.25f;
    ASSERT_EQ(QueueAndHandOver(&handle, &frame->result, tag), RC_OK);
    EXPECT_EQ(frame->buffer.isValid, 1);
    EXPECT_EQ(frame->buffer.value, 2.5f);
    EXPECT_EQ(frame->buffer.extra[3], 7);
    EXPECT_EQ(frame->buffer.matrix[4], 1.25f);
    EXPECT_EQ(frame->buffer.matrix[0], 0.0f);
    EXPECT_EQ(frame->buffer.reserved57[0], 0xAB);  // bytes 57 .. 120 are not written
}

struct BufferCase {
    const char* name;
    uint64_t size;
    uint64_t length;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }
class HMatrixBufferRefused : public ::testing::TestWithParam<BufferCase> {};

TEST_P(HMatrixBufferRefused, BufferUntouchedWithItsLine) {
    g_switch[SWITCH_WORKFLOW] = 1;
    VURAVAHandle handle;
    auto frame = MakeFrame(1);
    frame->result.hMatrixBufferSize = GetParam().size;
    frame->result.hMatrixArrayLen = GetParam().length;
    LogCapture capture;
    EXPECT_EQ(QueueAndHandOver(&handle, &frame->result, MakeTag()), RC_OK);
    g_switch[SWITCH_WORKFLOW] = 0;
    EXPECT_EQ(frame->buffer.isValid, 0xAB);
    const std::string line = "input size " + std::to_string(GetParam().size) + " vs struct size 121, array len " +
                             std::to_string(GetParam().length);
    EXPECT_TRUE(ruvov3test::HasMessage(capture, LOG_DEBUG, line));
}
INSTANTIATE_TEST_SUITE_P(Cases, HMatrixBufferRefused,
                         ::testing::Values(BufferCase{"Size120", 120, 1}, BufferCase{"Length2", 121, 2}),
                         [](const ::testing::TestParamInfo<BufferCase>& p) { return p.param.name; });

// With delay 0 the record the host gets back is the one it handed in, its own pointer fields included; every
// byte of the queued record comes back, also bytes the engine never writes.
TEST(ResultQueue, RecordIsHandedOverWhole) {
    VURAVAHandle handle;
    handle.startCopy.eisAlgoConfig.isWarpInSubThread = 1;
    auto first = MakeFrame(1);
    first->result.reserved8759[5] = 0x5A;
    int hostRecord = 0;
    first->result.tripodEisOutInfo = &hostRecord;
    CalculateWarpInfoResult copy = first->result;
    ASSERT_EQ(QueueAndHandOver(&handle, &first->result, MakeTag()), RC_OK);
    auto second = MakeFrame(2);
    ASSERT_EQ(QueueAndHandOver(&handle, &second->result, MakeTag()), RC_OK);
    EXPECT_EQ(std::memcmp(&second->result, &copy, sizeof(copy)), 0);
    const void* handedRecord = second->result.tripodEisOutInfo;
    EXPECT_EQ(handedRecord, &hostRecord);
}

// A delay that falls to 0 while a record waits: the waiting record still goes first, and the queue keeps one.
TEST(ResultQueue, DelayFallingToZeroHandsTheWaitingRecordFirst) {
    VURAVAHandle handle;
    handle.startCopy.eisAlgoConfig.isWarpInSubThread = 1;
    std::unique_ptr<HostFrame> frames[4];
    frames[0] = MakeFrame(1);
    ASSERT_EQ(QueueAndHandOver(&handle, &frames[0]->result, MakeTag()), RC_OK);
    handle.startCopy.eisAlgoConfig.isWarpInSubThread = 0;
    const int handed[3] = {1, 2, 3};
    for (int call = 1; call < 4; ++call) {
        frames[call] = MakeFrame(call + 1);
        ASSERT_EQ(QueueAndHandOver(&handle, &frames[call]->result, MakeTag()), RC_OK);
        EXPECT_EQ(frames[call]->result.index, handed[call - 1]) << "call " << call + 1;
        EXPECT_EQ(handle.resultQueue.size(), 1u) << "call " << call + 1;
    }
}

TEST(ResultQueue, LastResultIsTheHandedOverGridResult) {
    VURAVAHandle handle;
    handle.tnrFlag = 1;
    auto first = MakeFrame(1);
    first->result.gridCalculateResult = 1;
    ASSERT_EQ(QueueAndHandOver(&handle, &first->result, MakeTag()), RC_OK);
    EXPECT_EQ(handle.lastResult, 1u);
    auto second = MakeFrame(2);
    ASSERT_EQ(QueueAndHandOver(&handle, &second->result, MakeTag()), RC_OK);
    EXPECT_EQ(second->result.index, 1);
    EXPECT_EQ(handle.lastResult, 1u);
}

// Detail switch off: only stages above 0.1 ms, in key order, each ending in ","; every value is cleared.
TEST(StageReport, ListsStagesAboveATenthOfAMillisecond) {
    VURAVAHandle handle;
    RecordStageTime(&handle, "stb_get_debug_info", 0.05f);
    RecordStageTime(&handle, "StbSetFrameInfo", 0.5f);
    RecordStageTime(&handle, "CalculateWarpInfo", 1.25f);
    g_switch[SWITCH_GENERAL] = 1;
    LogCapture capture;
    ReportStageTimes(&handle);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_TRUE(ruvov3test::HasMessage(
        capture, LOG_DEBUG, "calculateWarpInfoDetailTimes:CalculateWarpInfo:1.250000,StbSetFrameInfo:0.500000,"));
    for (const auto& stage : handle.stageTimes) {
        EXPECT_EQ(stage.second, 0.0f) << stage.first;
    }
}

TEST(StageReport, DetailSwitchGivesOneLinePerStage) {
    VURAVAHandle handle;
    RecordStageTime(&handle, "EISProcessInterface", 0.01f);
    RecordStageTime(&handle, "CalculateWarpInfo", 2.0f);
    g_switch[SWITCH_GENERAL] = 1;
    g_switch[SWITCH_DETAIL_TIME] = 1;
    LogCapture capture;
    ReportStageTimes(&handle);
    g_switch[SWITCH_GENERAL] = 0;
    g_switch[SWITCH_DETAIL_TIME] = 0;
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "[ALGOTIME]"), 2u);
    EXPECT_TRUE(ruvov3test::HasMessage(capture, LOG_DEBUG, "calculateWarpInfoDetailTimes:"));
}

// A lap ends one stage and starts the next at the same reading: a clock started 5 s ago laps at 5 s or more, and
// the stage after it starts from that lap, not from the first start.
TEST(StageClock, LapEndsOneStageAndStartsTheNext) {
    StbClock clock;
    clock.start.tv_sec -= 5;
    const timeval before = clock.start;
    const float first = clock.LapMs();
    EXPECT_GE(first, 5000.0f);
    EXPECT_GE(clock.start.tv_sec, before.tv_sec + 5);
    EXPECT_LT(clock.StageMs(), 4000.0f);
}

}  // namespace
