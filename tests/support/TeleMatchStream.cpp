// The telephoto test stream with host matches.
#include "support/TeleMatchStream.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ruvov3test {
namespace {

constexpr int64_t kFrameStartNs = 1000000000LL;
constexpr int64_t kFramePeriodNs = 33333333LL;  // 30 fps
constexpr int64_t kSamplePeriodNs = 2000000LL;  // gyro and OIS at 500 Hz
constexpr int32_t kTeleIndex = kEntryTeleIndex;

}  // namespace

namespace {

// A function, because the base class needs its options before this class's own members exist.
EntryOptions TeleOptions() {
    EntryOptions o;
    o.algoType = 1;
    o.curCamIndex = kTeleIndex;
    return o;
}

}  // namespace

TeleMatchStream::TeleMatchStream() : EntryStream(TeleOptions()) {
    // Whole sample periods in a frame: 33333333 / 2000000 = 16, the remainder dropped. Fill relies
    // on gyro and ois having the same length.
    gyro.resize(kFramePeriodNs / kSamplePeriodNs);
    ois.resize(kFramePeriodNs / kSamplePeriodNs);
    matches.resize(kTeleMatches);
    // Clear first, then set the pointers. They point into this object, so it must outlive each
    // call that uses result.
    std::memset(&result, 0, sizeof(result));
    result.hMatrixBuffer = &buffer;
    result.hMatrixBufferSize = sizeof(buffer);
    result.hMatrixArrayLen = 1;
    result.tripodEisOutInfo = display;
}

// Rebuilds param from scratch, and must run before Call for each frame. The motion depends on n
// alone, so the same n gives the same samples. matchCount may be at most kTeleMatches, the length
// of matches.
void TeleMatchStream::Fill(int n, int matchCount) {
    param = MakeWarpParam(0, kTeleIndex);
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
        // Samples run from t - 31.33 ms (i = 0) to t - 1.33 ms (i = 15), all before the frame's
        // own time. The rates are constant within one frame.
        gyro[i].timeStamp = t - kFramePeriodNs + static_cast<int64_t>(i + 1) * kSamplePeriodNs;
        gyro[i].x = rateX;
        gyro[i].y = rateY;
        ois[i] = OISData{};
        ois[i].timeStamp = gyro[i].timeStamp;
        // The axes are crossed: OIS x follows the y rate, and OIS y the negated x rate.
        ois[i].x = 20.0 * rateY;
        ois[i].y = -20.0 * rateX;
    }
    param.gyroDataPack = GyroDataPack{1, gyro.data(), sizeof(GyroData), gyro.size()};
    param.oisDataPack.isValid = 1;
    param.oisDataPack.oisData = ois.data();
    param.oisDataPack.structSize = sizeof(OISData);
    param.oisDataPack.dataArrayLen = ois.size();
    // Image shift in pixels tied to the same shake: rateX is 0.01 at n = 0, which gives 0.4.
    const float shift = static_cast<float>(rateX * 40.0);
    // pack and matches keep an earlier frame's contents here; only the null pointer says that
    // there are no matches.
    if (matchCount == 0) {
        param.imgMatchDataPack = nullptr;
        return;
    }
    for (int i = 0; i < matchCount; ++i) {
        ImgMatchPoint& m = matches[i];
        // 40 points per line. The last of 1200 (i = 1199) lands at x = 20 + 39 * 15 = 605 and y =
        // 20 + 29 * 14 = 426, inside the 640 x 480 match image.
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

ResultCode TeleMatchStream::Call() {
    return CalculateWarpInfo(handle, &param, sizeof(param), &result, sizeof(result));
}

}  // namespace ruvov3test
