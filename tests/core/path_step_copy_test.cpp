// A frame whose copy of the 3-D step's smoothed rotation fails: the 2-D and 5-D steps are skipped, the path's
// period count keeps its value, and the frame is still delivered. The copy is failed on purpose by a bounds-checked
// copy in this program (the link wraps every call of the engine's) that answers an error for one armed destination
// and hands every other call on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/VURAVAHandle.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "platform/securec/securec.h"
#include "ruvov3.h"
#include "support/EntryStream.h"
#include "support/LogCapture.h"
#include "support/RecordBuilders.h"

namespace {
// The destination whose copy fails, and the error it answers.
const void* g_failDest = nullptr;
constexpr errno_t kInjectedError = ERANGE;
}  // namespace

extern "C" errno_t __real_memcpy_s(void* dest, size_t destMax, const void* src, size_t count);

extern "C" errno_t __wrap_memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (g_failDest != nullptr && dest == g_failDest) return kInjectedError;
    return __real_memcpy_s(dest, destMax, src, count);
}

namespace {

constexpr int64_t kFrameStartNs = 1000000000LL;
constexpr int64_t kFramePeriodNs = 33333333LL;
constexpr int64_t kGyroPeriodNs = 2000000LL;
constexpr int32_t kTeleIndex = 8;

class CopyFailureStream : public ruvov3test::EntryStream {
  public:
    // Frame n of the telephoto camera, turning about both axes.
    ResultCode Call(int n, CalculateWarpInfoResult* r) {
        CalculateWarpInfoParam p = ruvov3test::MakeWarpParam(0, kTeleIndex);
        const int64_t t = kFrameStartNs + n * kFramePeriodNs;
        p.warpInfoParam.index = n;
        p.warpInfoParam.timeStamp = t;
        p.warpInfoParam.zoomRate = 20.0f;
        gyro.clear();
        for (int64_t s = t - kFramePeriodNs; s <= t + kFramePeriodNs; s += kGyroPeriodNs) {
            GyroData g{};
            g.timeStamp = s;
            g.x = 0.03;
            g.y = -0.02;
            gyro.push_back(g);
        }
        p.gyroDataPack.isValid = 1;
        p.gyroDataPack.gyroData = gyro.data();
        p.gyroDataPack.structSize = sizeof(GyroData);
        p.gyroDataPack.dataArrayLen = gyro.size();
        std::memset(r, 0, sizeof(*r));
        r->hMatrixBuffer = &buffer;
        r->hMatrixBufferSize = sizeof(buffer);
        r->hMatrixArrayLen = 1;
        r->tripodEisOutInfo = display;
        return CalculateWarpInfo(handle, &p, sizeof(p), r, sizeof(*r));
    }

    std::vector<GyroData> gyro;
    HMatrixBetweenFrameBuffer buffer{};
    uint8_t display[64] = {};
};

TEST(PathStepCopyFailure, FailedRotationCopySkipsTheTwoDStepAndKeepsThePeriod) {
    CopyFailureStream host;
    _stb_header_t* stb = host.handle->stbHandle;
    auto result = std::make_unique<CalculateWarpInfoResult>();
    for (int n = 0; n < 3; ++n) ASSERT_EQ(host.Call(n, result.get()), RC_OK) << n;
    const int32_t period = stb->pathHandle->periodId;
    EXPECT_EQ(period, 3);  // one per completed step
    const double before[2] = {stb->TransCur[0], stb->smoothedCenterRot[0]};
    ruvov3test::LogCapture log;
    g_failDest = stb->smoothedCenterRot;
    const ResultCode rc = host.Call(3, result.get());
    g_failDest = nullptr;
    EXPECT_EQ(rc, RC_OK);
    EXPECT_EQ(log.Count("smoothedCenterRot memcpy error[34]"), 1u);
    EXPECT_EQ(log.Count("CameraPathEstimation3D memcpy error[34]"), 1u);
    EXPECT_EQ(stb->pathHandle->periodId, period);
    EXPECT_EQ(stb->smoothedCenterRot[0], before[1]);  // the 5-D step did not run on a new value
    EXPECT_EQ(stb->TransCur[0], before[0]);           // nor the 2-D step
    EXPECT_EQ(+result->gridCalculateResult, 0);       // the frame is still delivered
    // The next frame runs the whole step again.
    ASSERT_EQ(host.Call(4, result.get()), RC_OK);
    EXPECT_EQ(stb->pathHandle->periodId, period + 1);
}

// A failed copy of the 2-D results names that copy and the step; the copies after it are skipped, the period
// still counts the step.
TEST(PathStepCopyFailure, FailedTwoDResultCopyIsReportedAndTheLaterCopiesSkipped) {
    CopyFailureStream host;
    _stb_header_t* stb = host.handle->stbHandle;
    auto result = std::make_unique<CalculateWarpInfoResult>();
    for (int n = 0; n < 3; ++n) ASSERT_EQ(host.Call(n, result.get()), RC_OK) << n;
    const int32_t period = stb->pathHandle->periodId;
    stb->imgSmoothTheta = 7.0;  // the handle holds 0: a copy that ran would overwrite it
    ruvov3test::LogCapture log;
    g_failDest = stb->TransOld;
    ASSERT_EQ(host.Call(3, result.get()), RC_OK);
    g_failDest = nullptr;
    EXPECT_EQ(log.Count("TransOld memcpy error[34]"), 1u);
    EXPECT_EQ(log.Count("Copy2dResultToStb failed."), 1u);
    EXPECT_EQ(log.Count("TransCur memcpy error"), 0u);
    EXPECT_EQ(stb->imgSmoothTheta, 7.0);
    EXPECT_EQ(stb->pathHandle->periodId, period + 1);
}

}  // namespace
