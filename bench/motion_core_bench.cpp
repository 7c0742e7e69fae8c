// Intake and per-row motion of one telephoto frame: 4000 x 3000 source with a 32-row grid at 60 fps, the
// frame's gyro samples at 200 Hz and OIS samples at 500 Hz.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/STBFrameSetters.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisRowMotion.h"
#include "support/TestStream.h"

namespace {

// Measures two halves of a frame's work on one synthetic stream: taking in the samples with the
// per-row motion, and building the row homographies. TelephotoStream runs 40 frames in its
// constructor, outside the timed loops. The first benchmark then advances the stream by one frame
// per iteration. The second calls Homographies repeatedly on the newest frame those 40 left,
// without advancing, so its iterations work on the same ring entry.
constexpr int64_t kFrameNs = 16666667;  // 60 fps
constexpr int kGyroPerFrame = 4;        // 200 Hz: 3 or 4 samples a frame
constexpr int kOisPerFrame = 9;         // 500 Hz: 8 or 9 samples a frame

class TelephotoStream {
  public:
    TelephotoStream() {
        info_ = EisFrameInfo{};
        info_.srcWidth = 4000;
        info_.srcHeight = 3000;
        info_.dstWidth = 3520;
        info_.dstHeight = 2112;  // least extent 3888: 31 cells of 128, 32 grid rows
        info_.zoomRatio = 1.0f;
        info_.ispInWH[0] = 4000;
        info_.ispInWH[1] = 3000;
        info_.ispCropWH[2] = 4000;
        info_.ispCropWH[3] = 3000;
        StbSetOisXmlPara(s_.get(), 90, 1, 1.0f, 1.2f, 1.1f, -6.314e-5);
        s_->enableRSC = 1;
        s_->enableOis2Gyro = 1;
        s_->isOrcEnable = 1;
        for (int i = 0; i < 40; ++i) Frame();  // fill the rings
    }

    // One frame: description, calibration, samples, row motion and pads.
    void Frame() {
        // The same t goes to the frame description and both sample updates; frameNs_ moves on only
        // after the last stage.
        const int64_t t = frameNs_;
        StbSetFrameInfo(s_.get(), &info_, 0, t, 0, nullptr);
        StbSetCalibrateInfo(s_.get(), 0, 8, nullptr, 60, 0, 0, 8000, 1.0f, 22.0f, 0.0f, 0.9f);
        for (int i = 0; i < kGyroPerFrame; ++i) {
            // gyroNs_ carries over between calls, so samples stay 5 ms apart across frame borders.
            // It starts 20 ms early, which puts the first frame's fourth sample exactly on that
            // frame's time.
            gyroNs_ += 5000000;
            gyro_[i].timeStamp = gyroNs_;
            gyro_[i].x = 0.05 * std::sin(1e-9 * gyroNs_);
            gyro_[i].y = 0.03;
            gyro_[i].z = -0.01;
        }
        for (int i = 0; i < kOisPerFrame; ++i) {
            oisNs_ += 2000000;
            ois_[i].timeStamp = oisNs_;
            ois_[i].x = 20.0 * std::cos(1e-9 * oisNs_);
            ois_[i].y = -5.0;
        }
        StbUpdateGyroData(s_.get(), gyro_, kGyroPerFrame, t);
        StbUpdateOISData(s_.get(), ois_, kOisPerFrame, 1, 1e-9 * t);
        // Taken after the intake calls, so that the flags and the exposure go to the entry the
        // stages below work on.
        StbFrameInfo* f = s_.Frame(0);
        f->exposure = s_->exposure;
        f->isOisValid = 1;
        f->eis3dEnable = 1;
        f->eis2dEnable = 1;
        // Both entries get the current focal length, so the sequence shows no zoom change between
        // frames.
        s_->focal_length_seq[0] = s_->focal_length;
        s_->focal_length_seq[1] = s_->focal_length;
        StackCurrentFrameBlockGridPositionOIS(s_.get());
        stackCurrentFrameRotationBlock_GridPosition(s_.get());
        StackCurrentFrameRotationBloackGridPositionXY2angle(s_.get());
        CalcEISPadAssignment(s_.get(), f);
        frameNs_ += kFrameNs;
    }

    // The frame's row homographies and OIS distortion matrices.
    void Homographies() {
        // Needs an entry that Frame has already completed, which the constructor guarantees.
        CalibDistorsionOIS(s_.get(), 0);
        CalcOisCompensationPad(s_.get(), s_.Frame(0));
        GetHomographyOfGridModOis(s_.get(), 0, smooth_, 0, 0);
    }

    ruvov3test::TestStream s_;
    EisFrameInfo info_{};
    GyroData gyro_[kGyroPerFrame] = {};
    OISData ois_[kOisPerFrame] = {};
    // Three values for each grid row, starting at zero.
    float smooth_[kStbGridRows * 3] = {};
    int64_t frameNs_ = 1000000000;
    int64_t gyroNs_ = 1000000000 - 20000000;
    int64_t oisNs_ = 1000000000 - 20000000;
};

void BM_TelephotoFrameIntakeAndRowMotion(benchmark::State& state) {
    TelephotoStream stream;
    for (auto _ : state) {
        stream.Frame();
        // Row 31 is the last of the 32 grid rows; using it keeps the compiler from dropping the
        // work.
        benchmark::DoNotOptimize(stream.s_.Frame(0)->gridRots[31][0]);
        benchmark::ClobberMemory();
    }
    // Reported so that a change of geometry, and with it of the work per frame, shows beside the
    // time.
    state.counters["grid_rows"] = stream.s_.Frame(0)->gyro_grid_hnum;
}
BENCHMARK(BM_TelephotoFrameIntakeAndRowMotion);

void BM_TelephotoRowHomographies(benchmark::State& state) {
    TelephotoStream stream;
    for (auto _ : state) {
        stream.Homographies();
        benchmark::DoNotOptimize(stream.s_->T2b[31][0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TelephotoRowHomographies);

}  // namespace
