// Per-frame time of the rotation smoothing: the EIS 2.0 block smoother and the 3.0 step (window filler and
// the pass-through program step with its assembly), on a 4000 x 3000 telephoto-like frame of 32 grid rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "core/STBHeader.h"
#include "core/eis/camera_path/source/Eis20Smoother.h"
#include "core/eis/camera_path/source/CameraPath30.h"
#include "support/RotationStream.h"

namespace {

// The rotation smoothing's stream record, built once before the timed loop.
struct BenchStream : ruvov3test::RotationStream {
    // Next frame of a slow hand-held wobble; the ring entry is reused, only the fields the stages read are set.
    void NextFrame() {
        StbFrameInfo* f = AdvanceRing();
        const double t = 0.033 * frame++;
        const double rot[3] = {0.02 * std::sin(t * 3.1), 0.015 * std::sin(t * 2.3 + 1.0), 0.005 * std::sin(t)};
        SetCentredWindow(f);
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
        std::memmove(&hist[0][0], &hist[1][0], sizeof(double) * (kStbRowHistLen - 1) * kStbRowHistValues);
        double* newest = hist[kStbRowHistLen - 1];
        for (int r = 0; r < kStbGridRows; ++r) {
            for (int a = 0; a < 3; ++a) newest[3 * r + a] = f->gridRots[r][a];
        }
    }

    int frame = 0;
};

void BM_BlockSmootherPerFrame(benchmark::State& state) {
    BenchStream s;
    if (s.initResult != 0) {
        state.SkipWithError("the camera-path handle was not created");
        return;
    }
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
    if (s.initResult != 0) {
        state.SkipWithError("the camera-path handle was not created");
        return;
    }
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
