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
#include "core/debug/DumpCommon.h"
#include "core/debug/EisBinaryDump.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/RecordBuilders.h"
#include "support/TempFiles.h"

namespace {
// The grid dump switch reads as on only while a test asks for it.
bool g_gridDumpOn = false;
// The two CSV dump families of the per-frame files read as on only while a test asks for them.
bool g_frameCsvDumpsOn = false;
}  // namespace

extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    if (g_gridDumpOn && name != nullptr && std::strcmp(name, "vendor.vurava.grid_dump_open") == 0 && capacity >= 2) {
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
class HostStream {
  public:
    explicit HostStream(uint8_t isWarpInSubThread = 0, int32_t algoType = 1) {
        VURAVACreateParam create = ruvov3test::MakeCreateParam(allocator.Record());
        VURAVACreateResult createResult{};
        EXPECT_EQ(CreateAlgo(&handle, &create, sizeof(create), &createResult, sizeof(createResult)), RC_OK);
        start.cameras.push_back(ruvov3test::MakeCamera(0, kTeleIndex, 3, 3.0f));
        start.oisModules.push_back(ruvov3test::MakeOisModule(0, kTeleIndex, 5, 1234));
        start.cameras.push_back(ruvov3test::MakeCamera(0, kMacroIndex, 3, 1.0f));
        start.param.algoType = algoType;
        start.param.eisAlgoConfig.isWarpInSubThread = isWarpInSubThread;
        start.Wire();
        Start();
    }
    ~HostStream() {
        StopAlgo(handle);
        DestroyAlgo(handle);
    }
    void Start() {
        VURAVAStartResult startResult{};
        EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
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

    FakeAllocator allocator;
    VURAVAHandle* handle = nullptr;
    ruvov3test::StartRecord start;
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

// The queue outlives the stream: what was waiting at the stop reaches the host after the next start.
TEST(FrameRoad, QueuedResultSurvivesStopAndStart) {
    HostStream host(1);
    std::vector<std::unique_ptr<HostStream::Slot>> slots;
    for (int n = 0; n < 3; ++n) {
        slots.push_back(host.MakeSlot());
        ASSERT_EQ(host.Call(host.Frame(n, kMainIndex), &slots[n]->result), RC_OK);
    }
    ASSERT_EQ(StopAlgo(host.handle), RC_OK);
    host.Start();
    slots.push_back(host.MakeSlot());
    ASSERT_EQ(host.Call(host.Frame(100, kMainIndex), &slots[3]->result), RC_OK);
    EXPECT_EQ(+slots[3]->result.index, 2);
    EXPECT_EQ(+slots[3]->result.hMatrixBuffer, &slots[2]->buffer);
    EXPECT_EQ(slots[2]->buffer.isValid, 1);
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

// A disabled kind of frame turns the stream's output to zero for the rest of the stream.
TEST(FrameRoad, DisabledSuperMacroFrameZeroesTheStreamForGood) {
    HostStream host;
    host.handle->stbHandle->xmlEisMacroDisable = 1;
    CalculateWarpInfoParam macro = host.Frame(0, kMacroIndex);
    macro.warpInfoParam.isSuperMarco = 1;
    macro.warpInfoParam.dstX = 31;
    auto first = host.MakeSlot();
    ASSERT_EQ(host.Call(macro, &first->result), RC_OK);
    EXPECT_TRUE(AllZero(first->result.warpInfo));
    const kel_warp_info& w = first->result.warpInfo;
    EXPECT_EQ(+w.outOffsetX, (w.image_info.inputwidth - w.image_info.outputwidth) / 2);
    for (int n = 1; n < 4; ++n) {
        auto slot = host.MakeSlot();
        ASSERT_EQ(host.Call(host.Frame(n, kTeleIndex, 0.05, 0.02, 20.0f), &slot->result), RC_OK);
        EXPECT_TRUE(AllZero(slot->result.warpInfo)) << n;
    }
    EXPECT_EQ(host.handle->stbHandle->eisDisable, 1);
}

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
    char templ[] = "/tmp/ruvov3gridXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = std::string(templ) + "/";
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
