// Heap allocations of one CalculateWarpInfo on a started telephoto stream with host matches, after a warm-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/debug/EisDebugDump.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/OrbResult.h"
#include "platform/properties/debug_switches.h"
#include "ruvov3.h"
#include "support/CountingNew.h"
#include "support/FakeAllocator.h"
#include "support/RecordBuilders.h"
#include "support/RowPrinter.h"
#include "support/TestStream.h"

namespace {

constexpr int64_t kFrameStartNs = 1000000000LL;
constexpr int64_t kFramePeriodNs = 33333333LL;  // 30 fps
constexpr int64_t kSamplePeriodNs = 2000000LL;  // gyro and OIS at 500 Hz
constexpr int32_t kTeleIndex = 8;
constexpr int kMatches = 1200;

// A telephoto stream (zoom 20, OIS valid) whose frames carry a hand shake, OIS samples and 1,200 matches.
class TeleMatchStream {
  public:
    TeleMatchStream() {
        VURAVACreateParam create = ruvov3test::MakeCreateParam(allocator.Record());
        VURAVACreateResult createResult{};
        EXPECT_EQ(CreateAlgo(&handle, &create, sizeof(create), &createResult, sizeof(createResult)), RC_OK);
        start.cameras.push_back(ruvov3test::MakeCamera(0, kTeleIndex, 3, 3.0f));
        start.oisModules.push_back(ruvov3test::MakeOisModule(0, kTeleIndex, 5, 1234));
        start.param.algoType = 1;
        start.param.curCamIndex = kTeleIndex;
        start.Wire();
        VURAVAStartResult startResult{};
        EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
        gyro.resize(kFramePeriodNs / kSamplePeriodNs);
        ois.resize(kFramePeriodNs / kSamplePeriodNs);
        matches.resize(kMatches);
        std::memset(&result, 0, sizeof(result));
        result.hMatrixBuffer = &buffer;
        result.hMatrixBufferSize = sizeof(buffer);
        result.hMatrixArrayLen = 1;
        result.tripodEisOutInfo = display;
    }
    ~TeleMatchStream() {
        StopAlgo(handle);
        DestroyAlgo(handle);
    }

    // Fills the records of frame n (before the call, so that the count holds the engine's allocations only);
    // matchCount 0 hands the frame over without a match pack.
    void Fill(int n, int matchCount) {
        param = ruvov3test::MakeWarpParam(0, kTeleIndex);
        const int64_t t = kFrameStartNs + n * kFramePeriodNs;
        const double s = n / 30.0;
        const double rateX = 0.02 * std::sin(2 * M_PI * 4.0 * s) + 0.01;  // shake at 4 Hz on a slow pan
        const double rateY = 0.015 * std::sin(2 * M_PI * 5.5 * s + 1.0);
        WarpInfoParam& f = param.warpInfoParam;
        f.index = n;
        f.timeStamp = t;
        f.zoomRate = 20.0f;
        for (size_t i = 0; i < gyro.size(); ++i) {
            gyro[i] = GyroData{};
            gyro[i].timeStamp = t - kFramePeriodNs + static_cast<int64_t>(i + 1) * kSamplePeriodNs;
            gyro[i].x = rateX;
            gyro[i].y = rateY;
            ois[i] = OISData{};
            ois[i].timeStamp = gyro[i].timeStamp;
            ois[i].x = 20.0 * rateY;
            ois[i].y = -20.0 * rateX;
        }
        param.gyroDataPack = GyroDataPack{1, gyro.data(), sizeof(GyroData), gyro.size()};
        param.oisDataPack.isValid = 1;
        param.oisDataPack.oisData = ois.data();
        param.oisDataPack.structSize = sizeof(OISData);
        param.oisDataPack.dataArrayLen = ois.size();
        const float shift = static_cast<float>(rateX * 40.0);
        if (matchCount == 0) {
            param.imgMatchDataPack = nullptr;
            return;
        }
        for (int i = 0; i < matchCount; ++i) {
            ImgMatchPoint& m = matches[i];
            m.refX = 20.0f + static_cast<float>(i % 40) * 15.0f;
            m.refY = 20.0f + static_cast<float>(i / 40) * 14.0f;
            m.curX = m.refX + shift;
            m.curY = m.refY - 0.5f * shift;
            m.state = 1;
        }
        std::memset(&pack, 0, sizeof(pack));
        pack.isValid = 1;
        pack.matchInfo.orbCropWidth = 3000;
        pack.matchInfo.orbCropHeight = 2250;
        pack.matchInfo.orbWidth = 640;
        pack.matchInfo.orbHeight = 480;
        pack.matchInfo.matchNum = matchCount;
        pack.matchInfo.matches = matches.data();
        param.imgMatchDataPack = &pack;
    }
    ResultCode Call() { return CalculateWarpInfo(handle, &param, sizeof(param), &result, sizeof(result)); }

    ruvov3test::FakeAllocator allocator;
    VURAVAHandle* handle = nullptr;
    ruvov3test::StartRecord start;
    std::vector<GyroData> gyro;
    std::vector<OISData> ois;
    std::vector<ImgMatchPoint> matches;
    ImgMatchDataPack pack;
    CalculateWarpInfoParam param;
    CalculateWarpInfoResult result;
    HMatrixBetweenFrameBuffer buffer;
    uint8_t display[64] = {};
};

// A warmed-up frame allocates nothing: the rotation-path program, the frame feature buffers, the pair filters'
// and feature warp's lists, the grid arrays and the result queues keep their storage from frame to frame.
constexpr size_t kFrameAllocationBound = 0;

struct AllocationCase {
    const char* name;
    int matches;  // per frame; 0: no match pack
};
RUVOV3_PRINT_ROW_BY_NAME(AllocationCase)

const AllocationCase kAllocationCases[] = {
    {"With1200Matches", kMatches},
    {"WithoutMatches", 0},
};

class FrameAllocations : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(FrameAllocations, WarmTelephotoFrameAllocatesNothing) {
    TeleMatchStream stream;
    constexpr int kWarmUp = 8;
    for (int n = 0; n < kWarmUp; ++n) {
        stream.Fill(n, GetParam().matches);
        ASSERT_EQ(stream.Call(), RC_OK) << "warm-up frame " << n;
    }
    for (int n = kWarmUp; n < kWarmUp + 24; ++n) {
        stream.Fill(n, GetParam().matches);
        ruvov3test::AllocationCounter counter;
        ASSERT_EQ(stream.Call(), RC_OK) << "frame " << n;
        EXPECT_LE(counter.Count(), kFrameAllocationBound) << "frame " << n << ", largest " << counter.Largest();
    }
}

INSTANTIATE_TEST_SUITE_P(TelephotoStream, FrameAllocations, ::testing::ValuesIn(kAllocationCases),
                         [](const ::testing::TestParamInfo<AllocationCase>& row) {
                             return std::string(row.param.name);
                         });

// Writers the frame step calls with containers: with every switch off they return before touching them.
struct SwitchedOffWriter {
    const char* name;
    std::function<void(_stb_header_t*)> call;
};
void PrintTo(const SwitchedOffWriter& w, std::ostream* os) { *os << w.name; }
class SwitchedOffWriters : public ::testing::TestWithParam<SwitchedOffWriter> {};

TEST_P(SwitchedOffWriters, AllocateNothing) {
    ResetDebugSwitches();
    ruvov3test::TestStream stream;
    ruvov3test::AllocationCounter counter;
    GetParam().call(stream.get());
    EXPECT_EQ(counter.Count(), 0u);
}

const std::vector<double> kDelta = {1.5, -2.5};
const OrbResult kNoPairs{};

INSTANTIATE_TEST_SUITE_P(
    Writers, SwitchedOffWriters,
    ::testing::Values(SwitchedOffWriter{"SaveDeltaTrans", [](_stb_header_t* s) { SaveDeltaTrans(s, kDelta); }},
                      SwitchedOffWriter{"SaveCvpPts", [](_stb_header_t* s) { SaveCvpPts(s, kNoPairs, 8); }}),
    [](const ::testing::TestParamInfo<SwitchedOffWriter>& p) { return p.param.name; });

}  // namespace
