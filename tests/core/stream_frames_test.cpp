// Many frames of a telephoto stream built by the stream constructor: setters, sample intake, row motion, row
// homographies and motion detection stay consistent with the rings and finite across ring reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STB.h"
#include "core/STBFrameSetters.h"
#include "core/STBHeader.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisRowMotion.h"
#include "core/motion/MotionDetection.h"
#include "support/EntryStream.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

constexpr int64_t kFrameNs = 33333333;  // 30 fps
constexpr double kRateX = 0.05;         // rad/s, constant

class StreamFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        for (SwitchByte& b : g_switch) b = 0;
        stream_ = std::make_unique<ruvov3test::NewStream>(allocator_.Record());
        stb_ = stream_->get();
        ASSERT_NE(stb_, nullptr);
        stb_header_initialize(stb_, 0, 0, 0.0f, 20.0f, 3000.0f, 10.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    }

    // One frame as the per-frame entry and the frame step drive it.
    void Frame(int n) {
        const int64_t t = 1000000000 + n * kFrameNs;
        EisFrameInfo info{};
        info.frameID = n;
        info.srcWidth = 4000;
        info.srcHeight = 3000;
        info.dstWidth = 3200;
        info.dstHeight = 2400;
        info.zoomRatio = 1.0f;
        info.ispInWH[0] = 4000;
        info.ispInWH[1] = 3000;
        info.ispCropWH[2] = 4000;
        info.ispCropWH[3] = 3000;
        ASSERT_EQ(StbSetFrameInfo(stb_, &info, 0, t, 0, nullptr), 0);
        StbSetOisXmlPara(stb_, 0, 1, 0.0f, 1.0f, 1.0f, -6.314e-5);
        StbSetCalibrateInfo(stb_, 0, 8, nullptr, 30, 0, 0, 10000, 1.0f, 20.0f, 0.0f, 0.9f);
        // Samples up to the end of the frame's exposure: gyro at 200 Hz, OIS at 500 Hz.
        std::vector<GyroData> gyro;
        while (gyroNs_ + 5000000 <= t + 20000000) {
            gyroNs_ += 5000000;
            GyroData g{};
            g.timeStamp = gyroNs_;
            g.x = kRateX;
            gyro.push_back(g);
        }
        std::vector<OISData> ois;
        while (oisNs_ + 2000000 <= t + 20000000) {
            oisNs_ += 2000000;
            OISData o{};
            o.timeStamp = oisNs_;
            o.x = 3.0;
            ois.push_back(o);
        }
        StbUpdateGyroData(stb_, gyro.data(), static_cast<unsigned>(gyro.size()), t);
        StbUpdateOISData(stb_, ois.data(), static_cast<unsigned>(ois.size()), 1, 1e-9 * t);
        StbFrameInfo* f = StbFrameBack(stb_, 0);
        f->exposure = stb_->exposure;
        f->eis3dEnable = 1;
        f->eis2dEnable = 1;
        for (int i = 0; i <= std::max(stb_->img_num, 1); ++i) stb_->focal_length_seq[i] = stb_->focal_length;
        RunMotionDetectionProcess(stb_);
        StackCurrentFrameBlockGridPositionOIS(stb_);
        stackCurrentFrameRotationBlock_GridPosition(stb_);
        CalcEISPadAssignment(stb_, f);
        float smooth[kStbGridRows * 3] = {};
        for (int i = 0; i < f->gyro_grid_hnum; ++i) smooth[3 * i] = static_cast<float>(f->cetRot[0]);
        GetHomographyOfGridModOis(stb_, 0, smooth, 0, 0);
        stb_->k += 1;
    }

    ruvov3test::FakeAllocator allocator_;
    std::unique_ptr<ruvov3test::NewStream> stream_;
    _stb_header_t* stb_ = nullptr;
    int64_t gyroNs_ = 1000000000 - 30000000;
    int64_t oisNs_ = 1000000000 - 30000000;
};

TEST_F(StreamFrames, ThreeHundredFramesReuseTheRingAndStayConsistent) {
    ruvov3test::LogCapture log;
    for (int n = 0; n < 300; ++n) {
        Frame(n);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(stb_->initOK, 1);
    EXPECT_EQ(stb_->newestIndex, 299 % kStbRingSize);
    // The rings hold the newest samples, oldest first.
    for (int i = 1; i < kStbSensorRing; ++i) {
        ASSERT_LT(stb_->rotDataVec[i - 1].t, stb_->rotDataVec[i].t) << i;
        ASSERT_LT(stb_->oisRing[i - 1].t, stb_->oisRing[i].t) << i;
    }
    // Constant rate: one 5 ms step of 0.05 rad/s between neighbours (no tripod: the OIS shift is not still).
    EXPECT_NEAR(stb_->rotDataVec[259].rx - stb_->rotDataVec[258].rx, 0.00025f, 1e-6f);
    const StbFrameInfo* f = StbFrameBack(stb_, 0);
    EXPECT_EQ(f->gyro_grid_hnum, 30);
    EXPECT_GT(f->gridRots[29][0], f->gridRots[0][0]);  // later rows, later rotation
    EXPECT_NEAR(f->gridRots[29][0] - f->gridRots[0][0], kRateX * 0.020 * 128 * 29 / 3000.0, 2e-6);
    EXPECT_NEAR(f->gridOisData[10][0], 3.0, 1e-5);
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 9; ++j) ASSERT_TRUE(std::isfinite(stb_->T2b[i][j])) << i << "," << j;
    }
    // Shared pad split: min pad 300 - 0.06 x 4000 = 60 to the 2-D path on every side.
    EXPECT_EQ(f->pad3d[0], 340);
    EXPECT_EQ(f->pad2d[0], 60);
    // x turns at a constant rate with no reversal: a pan on x; y stands still (its frames count one reversal).
    EXPECT_EQ(f->outMotionMode, kMotionPanX);
    EXPECT_EQ(stb_->motionDetectParam->frameGyroVecX.size(), 1u);
}

}  // namespace
