// The per-frame road through the six C entries, records built as a host builds them: grids of the main and the
// telephoto camera, the result queue over stop and start, the homography buffer, and replays of one trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <ostream>
#include <vector>

#include "core/STBHeader.h"
#include "core/VURAVAHandle.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/EisBinaryDump.h"
#include "ruvov3.h"
#include "support/EntryStream.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RecordBuilders.h"
#include "support/TempFiles.h"

namespace {
// The grid dump, the 2-D path and the stream bypass switches read as on only while a test asks for them.
bool g_gridDumpOn = false;
bool g_feature2dOff = false;
bool g_streamBypassOn = false;
// The two CSV dump families of the per-frame files read as on only while a test asks for them.
bool g_frameCsvDumpsOn = false;
}  // namespace

extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    const bool on = name != nullptr && ((g_gridDumpOn && std::strcmp(name, "vendor.vurava.grid_dump_open") == 0) ||
                                        (g_feature2dOff && std::strcmp(name, "vendor.vurava.feature2d_disable") == 0) ||
                                        (g_streamBypassOn && std::strcmp(name, "vendor.vurava.eis_bypass") == 0));
    if (on && capacity >= 2) {
        value[0] = '1';
        value[1] = '\0';
        return 1;
    }
    if (g_frameCsvDumpsOn && name != nullptr && capacity >= 2 &&
        (std::strcmp(name, "vendor.vurava.eis_dump_open") == 0 ||
         std::strcmp(name, "vendor.vurava.others_dump_open") == 0)) {
        value[0] = '1';
        value[1] = '\0';
        return 1;
    }
    return -1;
}

namespace {

using ruvov3test::FakeAllocator;

constexpr int64_t kFrameStartNs = 1000000000LL;
constexpr int64_t kFramePeriodNs = 33333333LL;  // 30 fps
constexpr int64_t kGyroPeriodNs = 2000000LL;    // 500 Hz
constexpr int32_t kTeleIndex = 8;
constexpr int32_t kMainIndex = 2;
constexpr int32_t kMacroIndex = 1;  // a camera of super-macro frames (the main camera's give zero there)

// Fields of the packed records are compared through a unary plus: a copy, never a reference to a misaligned
// field.

// A host stream: its instance, start record and the samples and buffers of the frame being handed over.
class HostStream : public ruvov3test::EntryStream {
  public:
    explicit HostStream(uint8_t isWarpInSubThread = 0, int32_t algoType = 1)
        : EntryStream(Options(isWarpInSubThread, algoType)) {}
    static ruvov3test::EntryOptions Options(uint8_t isWarpInSubThread, int32_t algoType) {
        ruvov3test::EntryOptions o;
        o.macro = true;
        o.algoType = algoType;
        o.warpInSubThread = isWarpInSubThread;
        return o;
    }

    // Frame n of a camera with gyro samples of a constant rate (rad/s) from a frame period before it to one after,
    // so that every row's exposure time lies inside the samples.
    CalculateWarpInfoParam Frame(int n, int32_t cameraIndex, double rateX = 0.0, double rateY = 0.0,
                                 float zoom = 1.0f) {
        CalculateWarpInfoParam p = ruvov3test::MakeWarpParam(0, cameraIndex);
        const int64_t t = kFrameStartNs + n * kFramePeriodNs;
        p.warpInfoParam.index = n;
        p.warpInfoParam.timeStamp = t;
        p.warpInfoParam.zoomRate = zoom;
        gyro.clear();
        for (int64_t s = t - kFramePeriodNs; s <= t + kFramePeriodNs; s += kGyroPeriodNs) {
            GyroData g{};
            g.timeStamp = s;
            g.x = rateX;
            g.y = rateY;
            gyro.push_back(g);
        }
        p.gyroDataPack.isValid = 1;
        p.gyroDataPack.gyroData = gyro.data();
        p.gyroDataPack.structSize = sizeof(GyroData);
        p.gyroDataPack.dataArrayLen = gyro.size();
        return p;
    }

    // The host's result record for a call: its own homography buffer and display record.
    struct Slot {
        CalculateWarpInfoResult result;
        HMatrixBetweenFrameBuffer buffer;
        uint8_t display[64];
    };
    std::unique_ptr<Slot> MakeSlot() {
        auto s = std::make_unique<Slot>();
        std::memset(s.get(), 0, sizeof(*s));
        s->result.hMatrixBuffer = &s->buffer;
        s->result.hMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
        s->result.hMatrixArrayLen = 1;
        s->result.tripodEisOutInfo = s->display;
        return s;
    }
    ResultCode Call(const CalculateWarpInfoParam& p, CalculateWarpInfoResult* r) {
        return CalculateWarpInfo(handle, &p, sizeof(p), r, sizeof(*r));
    }

    std::vector<GyroData> gyro;
};

int GridCols(const kel_warp_info& w) { return w.grid_info_float.cgrid_sector_h + 1; }
int GridRows(const kel_warp_info& w) { return w.grid_info_float.cgrid_sector_v + 1; }
kel_grid_point At(const kel_warp_info& w, int r, int c) { return w.grid[r * GridCols(w) + c]; }

bool AllZero(const kel_warp_info& w) {
    const int n = (w.grid_info_float.cgrid_sector_h + 1) * (w.grid_info_float.cgrid_sector_v + 1);
    for (int i = 0; i < n; ++i) {
        if (w.grid[i].x != 0.0f || w.grid[i].y != 0.0f) return false;
    }
    return true;
}

TEST(FrameRoad, MainCameraFramesGetZeroGridsWithTheHeaderFilled) {
    HostStream host;
    for (int n = 0; n < 5; ++n) {
        auto slot = host.MakeSlot();
        const CalculateWarpInfoParam p = host.Frame(n, kMainIndex, 0.3, -0.2);
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK) << "frame " << n;
        const kel_warp_info& w = slot->result.warpInfo;
        EXPECT_EQ(+slot->result.index, n);
        EXPECT_EQ(+slot->result.gridCalculateResult, 0);
        EXPECT_EQ(+slot->result.warpTime, +p.warpInfoParam.timeStamp);
        EXPECT_EQ(+w.grid_info_float.gridMark, 5);
        EXPECT_GE(+w.grid_info_float.cgrid_sector_h, 1);
        EXPECT_GE(+w.grid_info_float.cgrid_sector_v, 1);
        EXPECT_EQ(+w.image_info.inputwidth, 4000);
        EXPECT_EQ(+w.image_info.inputheight, 3000);
        EXPECT_EQ(+w.outOffsetX, (w.image_info.inputwidth - w.image_info.outputwidth) / 2);
        EXPECT_EQ(+w.outOffsetY, (w.image_info.inputheight - w.image_info.outputheight) / 2);
        EXPECT_TRUE(AllZero(w)) << "frame " << n;
        EXPECT_EQ(slot->buffer.isValid, 1);
    }
}

// Delays 0, 1 and 2 through the entries: the host's record names its own homography buffer, and a buffer is filled
// only on the call that hands its frame's queued result over.
struct QueueCase {
    const char* name;
    uint8_t isWarpInSubThread;
    int32_t algoType;  // 2 adds one delay
    int delay;
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
class ResultQueueRoad : public ::testing::TestWithParam<QueueCase> {};

TEST_P(ResultQueueRoad, HostReceivesEachResultDelayedAndItsBufferFilledOnHandOver) {
    const QueueCase& c = GetParam();
    HostStream host(c.isWarpInSubThread, c.algoType);
    std::vector<std::unique_ptr<HostStream::Slot>> slots;
    for (int n = 0; n < 5; ++n) {
        slots.push_back(host.MakeSlot());
        const CalculateWarpInfoParam p = host.Frame(n, kMainIndex);
        ASSERT_EQ(host.Call(p, &slots[n]->result), RC_OK) << "call " << n;
        const int expected = n < c.delay ? n : n - c.delay;
        EXPECT_EQ(+slots[n]->result.index, expected) << "call " << n;
        EXPECT_EQ(+slots[n]->result.warpTime, kFrameStartNs + expected * kFramePeriodNs) << "call " << n;
        EXPECT_EQ(+slots[n]->result.hMatrixBuffer, &slots[expected]->buffer) << "call " << n;
        // Frame n - delay's buffer is filled now, never before.
        if (n >= c.delay) {
            EXPECT_EQ(slots[n - c.delay]->buffer.isValid, 1) << "call " << n;
        }
        for (int later = n - c.delay + 1; later <= n; ++later) {
            if (later >= 0) {
                EXPECT_EQ(slots[later]->buffer.isValid, 0) << "call " << n << " buffer " << later;
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Delays, ResultQueueRoad,
                         ::testing::Values(QueueCase{"Delay0", 0, 1, 0}, QueueCase{"Delay1", 1, 1, 1},
                                           QueueCase{"Delay1ByAlgoType", 0, 2, 1}, QueueCase{"Delay2", 1, 3, 2}),
                         [](const ::testing::TestParamInfo<QueueCase>& p) { return p.param.name; });

// A restart drops what was queued: after a start with delay 2, a stop and a start with delay 0, every call hands
// back its own frame and fills its own buffer; the buffers named before the stop are never written again.
TEST(FrameRoad, RestartWithAChangedDelayHandsOverOnlyTheNewFrames) {
    HostStream host(1, 3);
    std::vector<std::unique_ptr<HostStream::Slot>> before;
    const int expectedBefore[3] = {0, 1, 0};
    for (int n = 0; n < 3; ++n) {
        before.push_back(host.MakeSlot());
        ASSERT_EQ(host.Call(host.Frame(n, kMainIndex), &before[n]->result), RC_OK);
        EXPECT_EQ(+before[n]->result.index, expectedBefore[n]) << "call " << n;
    }
    ASSERT_EQ(StopAlgo(host.handle), RC_OK);
    host.start.param.eisAlgoConfig.isWarpInSubThread = 0;
    host.start.param.algoType = 1;
    host.start.Wire();
    host.Start();
    for (int n = 100; n < 105; ++n) {
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kMainIndex), &slot->result), RC_OK);
        EXPECT_EQ(+slot->result.index, n);
        EXPECT_EQ(+slot->result.warpTime, kFrameStartNs + n * kFramePeriodNs) << "call " << n;
        EXPECT_EQ(+slot->result.hMatrixBuffer, &slot->buffer) << "call " << n;
        EXPECT_EQ(slot->buffer.isValid, 1) << "call " << n;
    }
    EXPECT_EQ(before[0]->buffer.isValid, 1);
    EXPECT_EQ(before[1]->buffer.isValid, 0);
    EXPECT_EQ(before[2]->buffer.isValid, 0);
    EXPECT_TRUE(host.handle->resultQueue.empty());
}

// A host that frees each homography buffer at the end of its documented life: d calls after its frame (d the
// delay), or at the stop. Under AddressSanitizer any later write into one of them is a fault; after the stop the
// stream restarts with delay 0 and the same host rule.
struct LifetimeCase {
    const char* name;
    uint8_t isWarpInSubThread;
    int32_t algoType;
    int delay;
};
void PrintTo(const LifetimeCase& c, std::ostream* os) { *os << c.name; }
class BufferLifetimeRoad : public ::testing::TestWithParam<LifetimeCase> {};

// Calls frames first .. first + count - 1 with a fresh buffer each, freeing each buffer `delay` calls later; the
// buffers still held are freed when the function returns (the caller stops the stream first).
void RunFreeingHost(HostStream& host, int first, int count, int delay,
                    std::vector<std::unique_ptr<HMatrixBetweenFrameBuffer>>& live) {
    for (int n = 0; n < count; ++n) {
        CalculateWarpInfoResult result;
        std::memset(&result, 0, sizeof(result));
        live.push_back(std::make_unique<HMatrixBetweenFrameBuffer>());
        std::memset(live.back().get(), 0, sizeof(HMatrixBetweenFrameBuffer));
        result.hMatrixBuffer = live.back().get();
        result.hMatrixBufferSize = sizeof(HMatrixBetweenFrameBuffer);
        result.hMatrixArrayLen = 1;
        ASSERT_EQ(host.Call(host.Frame(first + n, kMainIndex), &result), RC_OK) << "call " << n;
        const int done = static_cast<int>(live.size()) - 1 - delay;
        if (n >= delay) {
            EXPECT_EQ(live[done]->isValid, 1) << "call " << n;
            live[done].reset();
        }
    }
}

TEST_P(BufferLifetimeRoad, BufferFreedAtTheEndOfItsLifeIsNeverWritten) {
    const LifetimeCase& c = GetParam();
    HostStream host(c.isWarpInSubThread, c.algoType);
    std::vector<std::unique_ptr<HMatrixBetweenFrameBuffer>> live;
    RunFreeingHost(host, 0, 6, c.delay, live);
    ASSERT_EQ(StopAlgo(host.handle), RC_OK);
    live.clear();
    host.start.param.eisAlgoConfig.isWarpInSubThread = 0;
    host.start.param.algoType = 1;
    host.start.Wire();
    host.Start();
    RunFreeingHost(host, 100, 3, 0, live);
}
INSTANTIATE_TEST_SUITE_P(Delays, BufferLifetimeRoad,
                         ::testing::Values(LifetimeCase{"Delay0", 0, 1, 0}, LifetimeCase{"Delay1", 1, 1, 1},
                                           LifetimeCase{"Delay2", 1, 3, 2}),
                         [](const ::testing::TestParamInfo<LifetimeCase>& p) { return p.param.name; });

// A frame without source pixels is refused with its line and leaves the stream as it was: the next valid frame is
// delivered with its grid.
struct BadSizeCase {
    const char* name;
    int32_t srcWidth;
    int32_t srcHeight;
};
void PrintTo(const BadSizeCase& c, std::ostream* os) { *os << c.name; }
class MalformedFrameRoad : public ::testing::TestWithParam<BadSizeCase> {};

TEST_P(MalformedFrameRoad, RefusedFrameLeavesTheStreamDeliveringTheNextFrames) {
    HostStream host;
    auto first = host.MakeSlot();
    ASSERT_EQ(host.Call(host.Frame(0, kTeleIndex, 0.05, 0.0, 20.0f), &first->result), RC_OK);
    CalculateWarpInfoParam bad = host.Frame(1, kTeleIndex, 0.05, 0.0, 20.0f);
    bad.warpInfoParam.srcWidth = GetParam().srcWidth;
    bad.warpInfoParam.srcHeight = GetParam().srcHeight;
    auto refused = host.MakeSlot();
    {
        ruvov3test::LogCapture capture;
        EXPECT_EQ(host.Call(bad, &refused->result), RC_InvalidArgument);
        const std::string line = "src width " + std::to_string(GetParam().srcWidth) + " height " +
                                 std::to_string(GetParam().srcHeight) + " isn't valid";
        EXPECT_TRUE(ruvov3test::HasMessage(capture, LOG_ERROR, line));
    }
    EXPECT_EQ(host.handle->stbHandle->initOK, 1);
    EXPECT_EQ(host.handle->stbHandle->k, 1);
    for (int n = 2; n < 5; ++n) {
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.05, 0.0, 20.0f), &slot->result), RC_OK) << "frame " << n;
        EXPECT_EQ(+slot->result.index, n);
        EXPECT_EQ(+slot->result.gridCalculateResult, 0) << "frame " << n;
        EXPECT_FALSE(AllZero(slot->result.warpInfo)) << "frame " << n;
    }
}
INSTANTIATE_TEST_SUITE_P(Sizes, MalformedFrameRoad,
                         ::testing::Values(BadSizeCase{"ZeroWidth", 0, 3000}, BadSizeCase{"ZeroHeight", 4000, 0},
                                           BadSizeCase{"NegativeWidth", -4000, 3000}),
                         [](const ::testing::TestParamInfo<BadSizeCase>& p) { return p.param.name; });

// 1 s of 0.1 rad/s about x from gyros of 100, 200 and 400 Hz, evenly, with jittered time stamps or with a hole of
// a few periods, handed over with 30 frames a second: the stream's accumulated rotation grows by 0.1 rad within 1 %.
struct GyroRateCase {
    const char* name;
    double hz;
    double jitter;  // share of the period each stamp may move
    int hole;       // samples missing from the middle of the second
};
void PrintTo(const GyroRateCase& c, std::ostream* os) { *os << c.name; }
class GyroRateRoad : public ::testing::TestWithParam<GyroRateCase> {};

TEST_P(GyroRateRoad, OneSecondOfARateIntegratesToRateTimesOneSecond) {
    const GyroRateCase& c = GetParam();
    const int64_t periodNs = static_cast<int64_t>(std::llround(1e9 / c.hz));
    const int count = static_cast<int>(c.hz) + 1;  // spans exactly 1 s
    std::vector<GyroData> samples(count);
    uint32_t seed = 12345u;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double unit = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;  // [-0.5, 0.5)
        const int64_t shift = (i == 0 || i == count - 1) ? 0 : std::llround(unit * c.jitter * periodNs);
        samples[i] = GyroData{};
        samples[i].timeStamp = kFrameStartNs + i * periodNs + shift;
        samples[i].x = 0.1;
    }
    samples.erase(samples.begin() + count / 2, samples.begin() + count / 2 + c.hole);
    HostStream host;
    size_t next = 0;
    for (int n = 0; next < samples.size(); ++n) {
        CalculateWarpInfoParam p = host.Frame(n, kMainIndex);
        const int64_t frameEnd = kFrameStartNs + (n + 1) * kFramePeriodNs;
        host.gyro.clear();
        while (next < samples.size() && samples[next].timeStamp <= frameEnd) host.gyro.push_back(samples[next++]);
        p.gyroDataPack.gyroData = host.gyro.data();
        p.gyroDataPack.dataArrayLen = host.gyro.size();
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK) << "frame " << n;
    }
    const RotStruct& newest = host.handle->stbHandle->rotDataVec[kStbSensorRing - 1];
    EXPECT_NEAR(newest.t, (kFrameStartNs + (count - 1) * periodNs) * 1e-9, 1e-9);
    EXPECT_NEAR(newest.rx, 0.1, 0.001);
    EXPECT_NEAR(newest.ry, 0.0, 1e-6);
}
INSTANTIATE_TEST_SUITE_P(Rates, GyroRateRoad,
                         ::testing::Values(GyroRateCase{"Gyro100Hz", 100.0, 0.0, 0}, GyroRateCase{"Gyro200Hz", 200.0, 0.0, 0},
                                           GyroRateCase{"Gyro400Hz", 400.0, 0.0, 0},
                                           GyroRateCase{"Gyro200HzJittered", 200.0, 0.6, 0},
                                           GyroRateCase{"Gyro400HzJittered", 400.0, 0.6, 0},
                                           GyroRateCase{"Gyro200HzWithA30msHole", 200.0, 0.0, 5}),
                         [](const ::testing::TestParamInfo<GyroRateCase>& p) { return p.param.name; });

// The first grid row's gyro lookup time of a main-camera frame: the frame time, plus the configured gyro offset
// (0.558 samples of the stream's 100 Hz rate), minus half the exposure (the host passes microseconds), plus half the
// readout of the part of the sensor above the grid. A rate of 1 rad/s from the first sample makes the row's
// rotation read as its time.
struct RowTimeCase {
    const char* name;
    float exposureUs;  // 0: as the frame builder gives it, a 10 ms exposure
    float rollingShutterMs;
};
void PrintTo(const RowTimeCase& c, std::ostream* os) { *os << c.name; }
class RowTimeRoad : public ::testing::TestWithParam<RowTimeCase> {};

TEST_P(RowTimeRoad, FirstRowIsLookedUpAtItsAbsoluteTime) {
    const RowTimeCase& c = GetParam();
    HostStream host;
    CalculateWarpInfoParam p = host.Frame(0, kMainIndex, 1.0);
    const double exposureUs = c.exposureUs > 0.0f ? c.exposureUs : 10000.0;
    if (c.exposureUs > 0.0f) p.warpInfoParam.exposureTime = c.exposureUs;
    p.warpInfoParam.rollingShutterTime = c.rollingShutterMs;
    auto slot = host.MakeSlot();
    ASSERT_EQ(host.Call(p, &slot->result), RC_OK);
    const kel_warp_info& w = slot->result.warpInfo;
    const double spanned = static_cast<double>((GridRows(w) - 1) << w.grid_info_float.cgrid_size_exp_v) / 3000.0;
    const double frameSec = kFrameStartNs * 1e-9;
    const double expected =
        frameSec + 0.558 / 100.0 + 0.001 * (-exposureUs * 0.001 / 2.0 + c.rollingShutterMs * (1.0 - spanned) / 2.0);
    const double firstSample = (kFrameStartNs - kFramePeriodNs) * 1e-9;
    const StbFrameInfo* f = StbFrameBack(host.handle->stbHandle, 0);
    EXPECT_NEAR(f->gridRots[0][0] + firstSample, expected, 2e-6);
}
INSTANTIATE_TEST_SUITE_P(Times, RowTimeRoad,
                         ::testing::Values(RowTimeCase{"BuilderExposure", 0.0f, 13.0f},
                                           RowTimeCase{"Exposure10ms", 10000.0f, 13.0f},
                                           RowTimeCase{"Exposure30ms", 30000.0f, 13.0f},
                                           RowTimeCase{"Exposure20msReadout26ms", 20000.0f, 26.0f}),
                         [](const ::testing::TestParamInfo<RowTimeCase>& p) { return p.param.name; });

// OIS samples of a held lens at 500 Hz from a frame period before frame n to one after; none at all when stalled.
void AddOisPack(CalculateWarpInfoParam& p, std::vector<OISData>& ois, int n, double x, double y, double z,
                bool stalled) {
    const int64_t t = kFrameStartNs + n * kFramePeriodNs;
    ois.clear();
    for (int64_t s = t - kFramePeriodNs; !stalled && s <= t + kFramePeriodNs; s += kGyroPeriodNs) {
        OISData o{};
        o.timeStamp = s;
        o.x = x;
        o.y = y;
        o.z = z;
        ois.push_back(o);
    }
    if (ois.empty()) ois.push_back(OISData{});  // a pack whose samples are all older than the last one taken
    p.oisDataPack.isValid = 1;
    p.oisDataPack.oisData = ois.data();
    p.oisDataPack.structSize = sizeof(OISData);
    p.oisDataPack.dataArrayLen = stalled ? 0 : ois.size();
}

// A lens held at (10, -6): frames whose rows have no OIS sample near them (a stall of 150 ms and more) keep the
// rows' shifts of the frames before the stall; a NaN in the unused third value leaves the shift as it is.
struct OisCase {
    const char* name;
    double z;
    int stalledFrom;  // first frame without samples; beyond the run when none stalls
};
void PrintTo(const OisCase& c, std::ostream* os) { *os << c.name; }
class OisHoldRoad : public ::testing::TestWithParam<OisCase> {};

TEST_P(OisHoldRoad, EveryRowKeepsTheHeldLensShift) {
    const OisCase& c = GetParam();
    HostStream host;
    std::vector<OISData> ois;
    double held[2] = {0.0, 0.0};
    for (int n = 0; n < 12; ++n) {
        CalculateWarpInfoParam p = host.Frame(n, kMainIndex);
        AddOisPack(p, ois, n, 10.0, -6.0, c.z, n >= c.stalledFrom);
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK) << "frame " << n;
        const StbFrameInfo* f = StbFrameBack(host.handle->stbHandle, 0);
        ASSERT_GE(f->gyro_grid_hnum, 2);
        if (n == 3) {
            held[0] = f->gridOisData[0][0];
            held[1] = f->gridOisData[0][1];
            EXPECT_NE(held[0], 0.0);
            EXPECT_NE(held[1], 0.0);
        }
        if (n < 3) continue;
        for (int r = 0; r < f->gyro_grid_hnum; ++r) {
            EXPECT_NEAR(f->gridOisData[r][0], held[0], 1e-4) << "frame " << n << " row " << r;
            EXPECT_NEAR(f->gridOisData[r][1], held[1], 1e-4) << "frame " << n << " row " << r;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Samples, OisHoldRoad,
                         ::testing::Values(OisCase{"Held", 0.0, 100},
                                           OisCase{"NaNThirdValue", std::nan(""), 100},
                                           OisCase{"Stall200ms", 0.0, 6}),
                         [](const ::testing::TestParamInfo<OisCase>& p) { return p.param.name; });

// A long pan at visible zoom 30 seen in the matches (the scene slides by the same step every frame, the gyro turns
// slowly, off the tripod): the accumulated path reaches well over a thousand pixels, and every frame's smoothed translation stays
// between its bounds, whatever the solver's tolerance.
TEST(FrameRoad, LongPanKeepsEverySmoothedTranslationWithinItsBounds) {
    HostStream host;
    std::vector<ImgMatchPoint> matches(600);
    ImgMatchDataPack pack{};
    double reached = 0.0;
    for (int n = 0; n < 150; ++n) {
        CalculateWarpInfoParam p = host.Frame(n, kTeleIndex, 0.02, 0.0, 30.0f * 1.105f);
        for (size_t i = 0; i < matches.size(); ++i) {
            ImgMatchPoint& m = matches[i];
            m = ImgMatchPoint{};
            m.refX = 20.0f + static_cast<float>(i % 30) * 20.0f;
            m.refY = 20.0f + static_cast<float>(i / 30) * 22.0f;
            m.curX = m.refX + 2.5f;
            m.curY = m.refY - 1.5f;
            m.state = 1;
        }
        pack.isValid = 1;
        pack.matchInfo = ImgMatchInfo{};
        pack.matchInfo.orbCropWidth = 4000;
        pack.matchInfo.orbCropHeight = 3000;
        pack.matchInfo.orbWidth = 640;
        pack.matchInfo.orbHeight = 480;
        pack.matchInfo.matchNum = static_cast<int32_t>(matches.size());
        pack.matchInfo.matches = matches.data();
        p.imgMatchDataPack = &pack;
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK) << "frame " << n;
        const _stb_header_t* stb = host.handle->stbHandle;
        ASSERT_NE(stb->pathHandle, nullptr);
        const QptParam* q = stb->pathHandle->qptParam;
        ASSERT_NE(q, nullptr);
        for (size_t j = 0; j < q->smoAccumTransAll.size(); ++j) {
            const std::vector<double>& smo = q->smoAccumTransAll[j];
            EXPECT_LE(smo[0], q->boundX[j][0]) << "frame " << n << " entry " << j;
            EXPECT_GE(smo[0], q->boundX[j][1]) << "frame " << n << " entry " << j;
            EXPECT_LE(smo[1], q->boundY[j][0]) << "frame " << n << " entry " << j;
            EXPECT_GE(smo[1], q->boundY[j][1]) << "frame " << n << " entry " << j;
        }
        reached = std::max(reached, std::fabs(q->rawAccumTrans[q->nB][0]));
        if (n == 10) {
            EXPECT_NEAR(stb->zoomRatioCurVis, 30.0f, 0.01f);
        }
    }
    EXPECT_GT(reached, 1000.0);
}

// The ring slot a frame enters held another frame 280 frames earlier: a frame that skips its 2-D step (the 2-D
// path switched off) starts from a fresh stage, never from the static stage that older frame reached.
TEST(FrameRoad, FrameEnteringTheRingStartsFromAFreshMoonStage) {
    HostStream host;
    g_feature2dOff = true;
    for (int n = 0; n < 4; ++n) {
        _stb_header_t* stb = host.handle->stbHandle;
        StbFrameInfo& slot = stb->frameRing[(stb->newestIndex + 1) % kStbRingSize];
        slot.moonStage = 6;  // as the older frame left it
        auto result = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kMainIndex), &result->result), RC_OK) << "frame " << n;
        EXPECT_EQ(StbFrameBack(stb, 0), &slot);
        EXPECT_EQ(slot.eis2dEnable, 0);
        EXPECT_EQ(slot.moonStage, 0) << "frame " << n;
    }
    g_feature2dOff = false;
}

// A constant rate about the gyro x axis turns the camera about the image's vertical axis: the first telephoto
// frame's horizontal displacement grows row by row with each row's exposure time (rolling shutter), in equal steps
// within the 1/16-pixel rounding; the step is the rate times the row stride, so twice the rolling-shutter time
// gives twice the step.
double RowStep(float rollingShutterMs, std::vector<float>& column) {
    HostStream host;
    auto slot = host.MakeSlot();
    CalculateWarpInfoParam p = host.Frame(0, kTeleIndex, 0.05, 0.0, 20.0f);
    p.warpInfoParam.rollingShutterTime = rollingShutterMs;
    EXPECT_EQ(host.Call(p, &slot->result), RC_OK);
    const kel_warp_info& w = slot->result.warpInfo;
    const int col = GridCols(w) / 2;
    column.clear();
    for (int r = 0; r < GridRows(w); ++r) {
        column.push_back(At(w, r, col).x);
    }
    // The middle half of the rows: their exposure lies well inside the samples whatever the rolling-shutter time.
    const size_t first = column.size() / 4;
    const size_t last = column.size() - 1 - column.size() / 4;
    return (column[last] - column[first]) / static_cast<double>(last - first);
}

TEST(FrameRoad, FirstTelephotoFrameGetsRollingShutterRows) {
    std::vector<float> column;
    const double step = RowStep(13.0f, column);
    ASSERT_GE(column.size(), 8u);
    EXPECT_GT(step, 0.05);
    for (size_t r = 0; r < column.size(); ++r) {
        ASSERT_TRUE(std::isfinite(column[r]));
        const double centred = static_cast<double>(r) - static_cast<double>(column.size() / 2);
        EXPECT_NEAR(column[r], column[column.size() / 2] + step * centred, 1.5 / 16.0) << "row " << r;
    }
    std::vector<float> longer;
    const double doubled = RowStep(26.0f, longer);
    EXPECT_NEAR(doubled / step, 2.0, 0.05);
}

// The host's in-plane angle turns the telephoto grid about the image centre.
TEST(FrameRoad, PureAngleZRotatesTheTelephotoGrid) {
    HostStream host;
    auto still = host.MakeSlot();
    ASSERT_EQ(host.Call(host.Frame(0, kTeleIndex, 0.0, 0.0, 20.0f), &still->result), RC_OK);
    ASSERT_TRUE(AllZero(still->result.warpInfo));
    const double a = 0.002;
    CalculateWarpInfoParam p = host.Frame(1, kTeleIndex, 0.0, 0.0, 20.0f);
    p.warpInfoParam.pureAngleZ = static_cast<float>(a);
    auto turned = host.MakeSlot();
    ASSERT_EQ(host.Call(p, &turned->result), RC_OK);
    const kel_warp_info& w = turned->result.warpInfo;
    const int cellW = 1 << w.grid_info_float.cgrid_size_exp_h;
    const int cellH = 1 << w.grid_info_float.cgrid_size_exp_v;
    const int offX = ((GridCols(w) - 1) * cellW - 4000) / 2;
    const int offY = ((GridRows(w) - 1) * cellH - 3000) / 2;
    for (int r = 0; r < GridRows(w); r += 5) {
        for (int c = 0; c < GridCols(w); c += 4) {
            const double x = c * cellW - offX - 2000.0;
            const double y = r * cellH - offY - 1500.0;
            EXPECT_NEAR(At(w, r, c).x, std::cos(a) * x - std::sin(a) * y - x, 0.01) << r << "," << c;
            EXPECT_NEAR(At(w, r, c).y, std::sin(a) * x + std::cos(a) * y - y, 0.01) << r << "," << c;
        }
    }
}

// A super-macro frame's destination offset moves the output window by its even part; the rest stays in the grid.
TEST(FrameRoad, SuperMacroFrameGetsItsOffset) {
    HostStream host;
    CalculateWarpInfoParam p = host.Frame(0, kMacroIndex);
    p.warpInfoParam.isSuperMarco = 1;
    p.warpInfoParam.dstX = 31;
    p.warpInfoParam.dstY = -20;
    auto slot = host.MakeSlot();
    ASSERT_EQ(host.Call(p, &slot->result), RC_OK);
    const kel_warp_info& w = slot->result.warpInfo;
    const int halfW = (w.image_info.inputwidth - w.image_info.outputwidth) / 2;
    const int halfH = (w.image_info.inputheight - w.image_info.outputheight) / 2;
    EXPECT_EQ(+w.outOffsetX, halfW + 30);
    EXPECT_EQ(+w.outOffsetY, halfH - 20);
    for (int r = 0; r < GridRows(w); ++r) {
        for (int c = 0; c < GridCols(w); ++c) {
            EXPECT_EQ(At(w, r, c).x, 1.0f) << r << "," << c;
            EXPECT_EQ(At(w, r, c).y, 0.0f) << r << "," << c;
        }
    }
}

// Host times 100, 200, 300 and 250 ms: the stream's interval is 5 ms after the third frame, 9.75 ms after the
// fourth, whose clock moves on to 309.75 ms, while the delivered warp time is the host's 250 ms.
TEST(FrameRoad, FrameClockFollowsTheHostTimes) {
    HostStream host;
    const int64_t ms = 1000000;
    const int64_t times[4] = {100 * ms, 200 * ms, 300 * ms, 250 * ms};
    for (int n = 0; n < 4; ++n) {
        CalculateWarpInfoParam p = host.Frame(n, kMainIndex);
        p.warpInfoParam.timeStamp = times[n];
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK);
        EXPECT_EQ(+slot->result.warpTime, times[n]) << n;
        const _stb_header_t* s = host.handle->stbHandle;
        EXPECT_EQ(s->k, n + 1);
        if (n == 2) {
            EXPECT_EQ(s->frameInterval, 5 * ms);
        }
        if (n == 3) {
            EXPECT_EQ(s->frameInterval, 9750000);
            EXPECT_EQ(s->frameTimeLast, 309750000);
        }
    }
}

// The configuration's per-kind switches: a frame of a disabled kind gets a zero grid, the frames of the other kind
// around it keep theirs; with both kinds off every frame is zero. A super-macro frame sits between telephoto
// frames.
struct KindCase {
    const char* name;
    int normalEnable;
    int macroEnable;
    bool teleZero;
    bool macroZero;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
class DisabledKindRoad : public ::testing::TestWithParam<KindCase> {};

std::string WithSwitch(std::string xml, const std::string& tag, int value) {
    const std::string open = "<" + tag + ">";
    const size_t at = xml.find(open);
    EXPECT_NE(at, std::string::npos) << tag;
    if (at == std::string::npos) return xml;
    const size_t close = xml.find("</" + tag + ">", at);
    xml.replace(at + open.size(), close - at - open.size(), std::to_string(value));
    return xml;
}

TEST_P(DisabledKindRoad, OnlyFramesOfTheDisabledKindGetZeroGrids) {
    const KindCase& c = GetParam();
    ruvov3test::TempDir dir;
    std::string xml = ruvov3test::ReadWholeFile("config/algo_config.xml");
    ASSERT_FALSE(xml.empty());
    xml = WithSwitch(xml, "eisNormalEnable", c.normalEnable);
    xml = WithSwitch(xml, "eisMacroEnable", c.macroEnable);
    HostStream host;
    ASSERT_EQ(StopAlgo(host.handle), RC_OK);
    host.start.SetPaths(dir.Write("algo_config.xml", xml), "config/param_pq.xml");
    host.Start();
    for (int n = 0; n < 6; ++n) {
        const bool macro = n == 2;
        CalculateWarpInfoParam p =
            macro ? host.Frame(n, kMacroIndex) : host.Frame(n, kTeleIndex, 0.05, 0.02, 20.0f);
        if (macro) {
            p.warpInfoParam.isSuperMarco = 1;
            p.warpInfoParam.dstX = 31;
        }
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK) << "frame " << n;
        EXPECT_EQ(AllZero(slot->result.warpInfo), macro ? c.macroZero : c.teleZero) << "frame " << n;
        if (macro && c.macroZero) {
            const kel_warp_info& w = slot->result.warpInfo;
            EXPECT_EQ(+w.outOffsetX, (w.image_info.inputwidth - w.image_info.outputwidth) / 2);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Kinds, DisabledKindRoad,
                         ::testing::Values(KindCase{"MacroOff", 1, 0, false, true},
                                           KindCase{"NormalOff", 0, 1, true, false},
                                           KindCase{"BothOff", 0, 0, true, true}),
                         [](const ::testing::TestParamInfo<KindCase>& p) { return p.param.name; });

// The same trace through two instances gives the same bytes in every delivered grid and corner.
TEST(FrameRoad, SameTraceTwiceGivesBitIdenticalGrids) {
    std::vector<CalculateWarpInfoResult> runs[2];
    for (int run = 0; run < 2; ++run) {
        HostStream host;
        for (int n = 0; n < 12; ++n) {
            auto slot = host.MakeSlot();
            const double rate = 0.04 * std::sin(0.7 * n);
            ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, rate, -0.5 * rate, 20.0f), &slot->result), RC_OK);
            runs[run].push_back(slot->result);
        }
    }
    for (size_t n = 0; n < runs[0].size(); ++n) {
        EXPECT_EQ(std::memcmp(&runs[0][n].warpInfo, &runs[1][n].warpInfo, sizeof(kel_warp_info)), 0) << n;
        EXPECT_EQ(std::memcmp(runs[0][n].corners, runs[1][n].corners, sizeof(runs[0][n].corners)), 0) << n;
    }
    EXPECT_FALSE(AllZero(runs[0].back().warpInfo));
}

// With the grid dump switched on, every delivered frame appends one grid record, and the file holds exactly those
// records once the stream is stopped.
TEST(FrameRoad, GridDumpHoldsOneRecordPerDeliveredFrame) {
    const std::string made = ruvov3test::MakeTestFolder("ruvov3grid");
    ASSERT_FALSE(made.empty());
    const std::string dir = made + "/";
    EisDump::SetDirectory(dir.c_str());
    g_gridDumpOn = true;
    constexpr int kFrames = 6;
    {
        HostStream host;
        g_gridDumpOn = false;  // the switch is read once, at the stream's creation
        for (int n = 0; n < kFrames; ++n) {
            auto slot = host.MakeSlot();
            ASSERT_EQ(host.Call(host.Frame(n, kMainIndex), &slot->result), RC_OK) << "frame " << n;
        }
        ASSERT_EQ(StopAlgo(host.handle), RC_OK);
        std::vector<std::filesystem::path> grids;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().string().find("_grid.bin") != std::string::npos) grids.push_back(entry.path());
        }
        ASSERT_EQ(grids.size(), 1u);
        EXPECT_EQ(std::filesystem::file_size(grids[0]), kFrames * kWarpGridRecordBytes);
    }
    ResetDebugSwitches();
    EisDump::SetDirectory(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// ---- The host's display record, the frame step's rules and the gyro tripod hold ----

kel_grid_point Middle(const kel_warp_info& w) { return At(w, GridRows(w) / 2, GridCols(w) / 2); }

// After a frame the display record holds the mode word (0: the visible zoom is below the 2-D stage's) and, from
// its 16th byte, the output window's top-left corner moved by the grid's middle displacement and its size;
// the bytes between are the host's.
TEST(HostDisplayRecord, ModeWordAndCropWordsAfterAFrame) {
    HostStream host;
    for (int n = 0; n < 3; ++n) {
        auto slot = host.MakeSlot();
        std::memset(slot->display, 0x7f, sizeof(slot->display));
        ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.1 * n, -0.08 * n, 12.0f), &slot->result), RC_OK);
        const kel_warp_info& w = slot->result.warpInfo;
        EXPECT_EQ(ruvov3test::ReadAt<int32_t>(slot->display, 0), 0) << n;
        for (int b = 4; b < 16; ++b) EXPECT_EQ(slot->display[b], 0x7f) << n << " byte " << b;
        // The delivered grid's window offset carries the even part of the displacement, its grid the rest.
        EXPECT_EQ(ruvov3test::ReadAt<uint32_t>(slot->display, 16), static_cast<uint32_t>(w.outOffsetX + Middle(w).x))
            << n;
        EXPECT_EQ(ruvov3test::ReadAt<uint32_t>(slot->display, 20), static_cast<uint32_t>(w.outOffsetY + Middle(w).y))
            << n;
        EXPECT_EQ(ruvov3test::ReadAt<uint32_t>(slot->display, 24), static_cast<uint32_t>(+w.image_info.outputwidth));
        EXPECT_EQ(ruvov3test::ReadAt<uint32_t>(slot->display, 28), static_cast<uint32_t>(+w.image_info.outputheight));
        for (int b = 32; b < 64; ++b) EXPECT_EQ(slot->display[b], 0x7f) << n << " byte " << b;
        if (n == 2) {  // the crop follows a real displacement
            EXPECT_GT(std::abs(w.outOffsetX - (w.image_info.inputwidth - w.image_info.outputwidth) / 2), 1);
            EXPECT_GT(std::abs(w.outOffsetY - (w.image_info.inputheight - w.image_info.outputheight) / 2), 1);
        }
    }
}

// Without a display record every delivered frame logs one error line, and the grids are those a host with a
// record gets.
TEST(HostDisplayRecord, NullRecordLogsOneErrorPerFrameAndLeavesTheGrid) {
    HostStream withRecord;
    HostStream without;
    ruvov3test::LogCapture log;
    constexpr int kFrames = 5;
    for (int n = 0; n < kFrames; ++n) {
        const CalculateWarpInfoParam p = withRecord.Frame(n, kTeleIndex, 0.02 * n, 0.01, 20.0f);
        auto a = withRecord.MakeSlot();
        auto b = without.MakeSlot();
        b->result.tripodEisOutInfo = nullptr;
        ASSERT_EQ(withRecord.Call(p, &a->result), RC_OK);
        ASSERT_EQ(without.Call(p, &b->result), RC_OK);
        EXPECT_EQ(std::memcmp(&a->result.warpInfo, &b->result.warpInfo, sizeof(kel_warp_info)), 0) << n;
        EXPECT_EQ(+b->result.gridCalculateResult, +a->result.gridCalculateResult) << n;
        EXPECT_EQ(log.Count("tripodEisOutInfo is nullptr."), static_cast<size_t>(n + 1)) << n;
    }
}

// From the seventh frame on, a frame is marked changed while the visible zoom or the post zoom differs in any of
// the four neighbouring pairs among its last five frames; a visible zoom below the 2-D stage's marks touch-out.
TEST(FrameStepRules, FrameChangedAndTouchOut) {
    HostStream host;
    _stb_header_t* s = host.handle->stbHandle;
    const float twoD = s->enable2dZoomRatio * 1.105f;  // host zoom at which the visible zoom reaches it
    std::vector<int> changed;
    std::vector<int> touch;
    for (int n = 0; n < 20; ++n) {
        // Zoom steps at frames 3 and 10, the post zoom alone at frame 16.
        const float zoom = n < 3 ? twoD * 0.9f : (n < 10 ? twoD * 0.95f : twoD * 1.2f);
        CalculateWarpInfoParam p = host.Frame(n, kTeleIndex, 0.0, 0.0, zoom);
        p.warpInfoParam.postZoomRate = n < 16 ? 1.0f : 1.1f;
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(p, &slot->result), RC_OK);
        changed.push_back(StbFrameBack(s, 0)->frameChanged);
        touch.push_back(StbFrameBack(s, 0)->tripodTouchMode);
    }
    const std::vector<int> expectedChanged = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(changed, expectedChanged);
    for (int n = 0; n < 20; ++n) EXPECT_EQ(touch[n], n < 10 ? 2 : 0) << n;
}

// The normal-frame disable switch leaves super-macro frames alone; the first normal frame turns the stream's output
// to zero for good.
TEST(FrameStepRules, NormalFrameDisableWaitsForANormalFrame) {
    HostStream host;
    host.handle->stbHandle->xmlEisNormalDisable = 1;
    CalculateWarpInfoParam macro = host.Frame(0, kMacroIndex);
    macro.warpInfoParam.isSuperMarco = 1;
    macro.warpInfoParam.dstX = 31;
    auto first = host.MakeSlot();
    ASSERT_EQ(host.Call(macro, &first->result), RC_OK);
    EXPECT_EQ(host.handle->stbHandle->eisDisable, 0);
    EXPECT_FALSE(AllZero(first->result.warpInfo));  // the macro frame keeps its offset's odd part
    for (int n = 1; n < 4; ++n) {
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.05, 0.02, 20.0f), &slot->result), RC_OK);
        EXPECT_TRUE(AllZero(slot->result.warpInfo)) << n;
        EXPECT_EQ(host.handle->stbHandle->eisDisable, 1) << n;
    }
}

// With the stream's bypass switch on, every frame after the first hands over the stream's grid record without
// running the path: zero displacements with the header filled, and a grid ready.
TEST(FrameStepRules, BypassedStreamHandsOverZeroGrids) {
    g_streamBypassOn = true;
    HostStream bypassed;
    g_streamBypassOn = false;
    HostStream normal;
    EXPECT_EQ(bypassed.handle->stbHandle->eisBypass, 1);
    for (int n = 0; n < 6; ++n) {
        const CalculateWarpInfoParam p = normal.Frame(n, kTeleIndex, 0.05, -0.03, 20.0f);
        auto a = bypassed.MakeSlot();
        auto b = normal.MakeSlot();
        ASSERT_EQ(bypassed.Call(p, &a->result), RC_OK);
        ASSERT_EQ(normal.Call(p, &b->result), RC_OK);
        const kel_warp_info& w = a->result.warpInfo;
        if (n == 0) {  // the first frame runs the whole step
            EXPECT_EQ(std::memcmp(&w, &b->result.warpInfo, sizeof(kel_warp_info)), 0);
        } else {
            EXPECT_TRUE(AllZero(w)) << n;
            EXPECT_EQ(+w.outOffsetX, (w.image_info.inputwidth - w.image_info.outputwidth) / 2) << n;
        }
        EXPECT_EQ(+a->result.gridCalculateResult, 0) << n;
        EXPECT_EQ(+w.image_info.inputwidth, 4000) << n;
        EXPECT_EQ(+w.grid_info_float.cgrid_sector_h, +b->result.warpInfo.grid_info_float.cgrid_sector_h) << n;
        EXPECT_EQ(bypassed.handle->stbHandle->k, n + 1);
        if (n > 0) {
            EXPECT_FALSE(AllZero(b->result.warpInfo)) << n;  // the same frames move an unbypassed stream
        }
    }
    // The path never ran past the first frame: the frame after it got no smoothed rotation.
    EXPECT_EQ(StbFrameBack(bypassed.handle->stbHandle, 0)->smo20CetRot[0], 0.0);
}

// The frame after the first one on the tripod adds no rotation although its samples turn: each sample's rate is
// dropped before the next sample integrates it.
TEST(GyroTripodHold, FrameAfterOneOnTheTripodAddsNoRotation) {
    HostStream host;
    _stb_header_t* s = host.handle->stbHandle;
    int n = 0;
    for (; n < 80; ++n) {
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.0, 0.0, 20.0f), &slot->result), RC_OK);
        if (StbFrameBack(s, 0)->deviceOnTripod != 0) break;
    }
    ASSERT_LT(n, 80) << "the still device never reached the tripod";
    double before[3];
    for (int a = 0; a < 3; ++a) before[a] = StbFrameBack(s, 0)->cetRot[a];
    auto slot = host.MakeSlot();
    ASSERT_EQ(host.Call(host.Frame(n + 1, kTeleIndex, 0.2, -0.15, 20.0f), &slot->result), RC_OK);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(StbFrameBack(s, 0)->cetRot[a], before[a]) << a;
}

// The three per-frame files of a stream through the entries: each holds its header once, then one row per frame.
struct FrameCsvCase {
    const char* suffix;  // the file's name after the stream's dump name
    const char* header;  // its header line, without the newline
};
void PrintTo(const FrameCsvCase& c, std::ostream* os) { *os << c.suffix; }
class FrameCsvRoad : public ::testing::TestWithParam<FrameCsvCase> {};

TEST_P(FrameCsvRoad, OneHeaderThenOneRowPerFrame) {
    const FrameCsvCase& c = GetParam();
    ruvov3test::TempDir temp;
    const std::string dir = temp.PathOf("");
    struct EmptyFolder {  // the dumps' files go before the folder does
        std::string dir;
        ~EmptyFolder() {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry, ec);
        }
    } emptyFolder{dir};
    EisDump::SetDirectory(dir.c_str());
    g_frameCsvDumpsOn = true;
    constexpr int kFrames = 5;
    {
        HostStream host;
        g_frameCsvDumpsOn = false;  // read once, at the stream's creation
        for (int n = 0; n < kFrames; ++n) {
            auto slot = host.MakeSlot();
            ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.1, -0.05), &slot->result), RC_OK) << "frame " << n;
        }
        ASSERT_EQ(StopAlgo(host.handle), RC_OK);
    }
    ResetDebugSwitches();
    EisDump::SetDirectory(nullptr);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(c.suffix) &&
            name.compare(name.size() - std::strlen(c.suffix), std::string::npos, c.suffix) == 0) {
            found.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::string> lines;
    std::string text = ruvov3test::ReadWholeFile(found[0]);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(kFrames) + 1);
    EXPECT_EQ(lines[0], c.header);
    for (int n = 1; n <= kFrames; ++n) {
        EXPECT_NE(lines[n], c.header) << "line " << n;
        EXPECT_EQ(lines[n].substr(0, lines[n].find(',')), std::to_string(n - 1)) << "line " << n;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Files, FrameCsvRoad,
    ::testing::Values(
        FrameCsvCase{"_d0_header.csv", "stb->k,streamFormat,cameraScene,sensorId,resType,warpPlatform"},
        FrameCsvCase{"_d0_frame_extend.csv",
                     "frameIndex,time,zoomRatioCur,sensorId,sensorMode,fps,isSuperMacro,zoomArea,rst,exposure,"
                     "gyroFreq,focal,gyroOffset,oisOffset"},
        FrameCsvCase{"_d0_crop.csv",
                     "frameIndex,sensorId,sensorMode,zoomRatioVis,postZoomRate,zoomFactor,srcW,srcH,dstW,dstH,"
                     "dstDiffX,dstDiffY,ispCropDiffX,ispCropDiffY,ispCropW,ispCropH,ispInW,ispInH"}),
    [](const ::testing::TestParamInfo<FrameCsvCase>& p) {
        std::string name = p.param.suffix + 4;  // past "_d0_"
        name = name.substr(0, name.find('.'));
        return name;
    });

}  // namespace
