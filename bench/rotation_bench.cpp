// Per-frame time of the rotation smoothing: the EIS 2.0 block smoother and the 3.0 step (window filler and
// the pass-through program step with its assembly), on a 4000 x 3000 telephoto-like frame of 32 grid rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/BoundaryKeep.h"
#include "core/eis/Eis20Smoother.h"
#include "core/eis/camera_path/source/CameraPath30.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"

namespace {

// The stream record with the buffers the two stages use, built once before the timed loop.
struct BenchStream {
    BenchStream() : stb(new _stb_header_t()), motion(new MotionDetectParam()) {
        stb->frameRing = static_cast<StbFrameInfo*>(std::calloc(kStbRingSize, sizeof(StbFrameInfo)));
        stb->newestIndex = kStbRingSize - 1;
        stb->focal_length_seq = focal;
        stb->motionDetectParam = motion.get();
        for (int r = 0; r < kStbGridRows; ++r) t2bRows[r] = t2b[r];
        stb->T2b = t2bRows;
        hist.assign(static_cast<size_t>(kStbRowHistLen) * kStbRowHistValues, 0.0);
        for (int e = 0; e < kStbRowHistLen; ++e) histRows[e] = &hist[static_cast<size_t>(e) * kStbRowHistValues];
        stb->gridRotHist = histRows;
        stb->smoothRotWindow = window;
        stb->Gaussian_filter_matrix = gaussian;
        stb->eis20Param = Eis20Param{0.04f, 35.0f, {0.1f, 0.1f, 0.1f}};
        stb->fastHoldCnt = 90;
        stb->average_num = 15.0f;
        stb->boundaryKeep = BoundaryKeepSlerp;
        stb->zoomRatioCurVis = 10.0f;
        stb->enable2dZoomRatio = 1.0f;
        EisCameraPathInitParamTag init{};
        init.inputFrameNum = 1;
        STBHeaderNewParamTag param{};
        EisCameraPathInit(&init, &param);
        stb->pathHandle = init.handle;
    }
    ~BenchStream() {
        EisCameraPathDestroy(stb->pathHandle);
        std::free(stb->frameRing);
    }

    // Next frame of a slow hand-held wobble; the ring entry is reused, only the fields the stages read are set.
    void NextFrame() {
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        StbFrameInfo* f = StbFrameBack(stb.get(), 0);
        const double t = 0.033 * frame++;
        const double rot[3] = {0.02 * std::sin(t * 3.1), 0.015 * std::sin(t * 2.3 + 1.0), 0.005 * std::sin(t)};
        f->srcWidth = 4000;
        f->srcHeight = 3000;
        f->outWidth = 3200;
        f->outHeight = 2400;
        f->dstCropXY[0] = 400;
        f->dstCropXY[1] = 300;
        f->padTop = 300;
        f->pad3d[0] = f->pad3d[1] = 240;
        f->pad3d[2] = f->pad3d[3] = 180;
        f->cropRatioH = f->cropRatioW = 0.1;
        f->gyro_grid_hnum = 32;
        f->gridStepH = 3000.0f / 31.0f;
        f->eis3dEnable = 1;
        f->zoomRatioVis = 10.0f;
        for (int r = 0; r < kStbGridRows; ++r) {
            for (int a = 0; a < 3; ++a) f->gridRots[r][a] = rot[a] * (1.0 + 0.001 * r);
        }
        for (int a = 0; a < 3; ++a) {
            f->cetRot[a] = rot[a];
            f->smo20CetRot[a] = 0.5 * rot[a];
        }
        std::memmove(hist.data(), hist.data() + kStbRowHistValues,
                     sizeof(double) * (kStbRowHistLen - 1) * kStbRowHistValues);
        double* newest = &hist[static_cast<size_t>(kStbRowHistLen - 1) * kStbRowHistValues];
        for (int r = 0; r < kStbGridRows; ++r) {
            for (int a = 0; a < 3; ++a) newest[3 * r + a] = f->gridRots[r][a];
        }
    }

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<MotionDetectParam> motion;
    float focal[2] = {3000.0f, 3000.0f};
    float t2b[kStbGridRows][9] = {};
    float* t2bRows[kStbGridRows];
    std::vector<double> hist;
    double* histRows[kStbRowHistLen];
    float window[3] = {};
    float gaussian[kStbGaussianLen] = {};
    int frame = 0;
};

void BM_BlockSmootherPerFrame(benchmark::State& state) {
    BenchStream s;
    for (auto _ : state) {
        state.PauseTiming();
        s.NextFrame();
        state.ResumeTiming();
        CameraPathEstimationBlock(s.stb.get());
        benchmark::DoNotOptimize(s.stb->rot_old);
        s.stb->k += 1;
    }
}
BENCHMARK(BM_BlockSmootherPerFrame)->Unit(benchmark::kMicrosecond);

void BM_Step30PerFrame(benchmark::State& state) {
    BenchStream s;
    EisCameraPathProcessParamTag& record = s.stb->pathProcessParam;
    for (auto _ : state) {
        state.PauseTiming();
        s.NextFrame();
        state.ResumeTiming();
        CameraPathEstimation30PrepareData(s.stb.get(), &record);
        int32_t ret = CameraPathEstimation30PathFit(s.stb.get(), &record);
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(record.smoothedCenterRot);
        s.stb->pathHandle->periodId += 1;
    }
}
BENCHMARK(BM_Step30PerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
