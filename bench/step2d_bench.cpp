// Time of the 2-D step of one frame with 1,200 host matches: the statistical match filters, the feature warp of
// both frames' points through the 3-D grids, and the 2.0 step with both axes' bounded programs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/camera_path/source/CameraPath20.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/orb/OrbFeatureFilter.h"

namespace {

// Times the 2-D stabilisation step on synthetic matches, once from raw matches to the fitted path
// and once for the path fit alone. Stream owns the header, the frame ring and the camera-path
// handle; Feed prepares a frame and Step consumes it, so Feed has to come first. Both benchmarks
// run eight full frames before timing, which gives the path fit a history. After that the first
// repeats Feed and Step with Feed excluded from the time, while the second bypasses the matches
// and writes the frame translation directly.
constexpr int kPairs = 1200;

void SetGeometry(StbFrameInfo& f) {
    f.srcWidth = 1920;
    f.srcHeight = 1080;
    f.dstWidth = 1600;
    f.dstHeight = 900;
    f.gyro_grid_wnum = 31;
    f.gyro_grid_hnum = 19;
    f.cgsize_exp_h = 6;
    f.cgsize_exp_v = 6;
    // The margins centre the output: (1920 - 1600) / 2 = 160 and (1080 - 900) / 2 = 90.
    f.padLeft = f.padRight = 160;
    f.padTop = f.padBottom = 90;
    for (int s = 0; s < 4; ++s) f.pad2d[s] = 40;
    f.eis2dEnable = 1;
    f.eis3dEnable = 1;
    f.focal_length = 1500.0f;
}

struct Stream {
    Stream() : stb(new _stb_header_t()), ring(new StbFrameInfo[kStbRingSize]()), corners(7) {
        // The header gets a bare pointer; the unique_ptr member keeps ownership of the ring.
        stb->frameRing = ring.get();
        stb->zoomRatioCur = stb->zoomRatioPre = stb->zoomRatioCurVis = 1.0f;
        stb->enable2dZoomRatio = 15.0f;
        stb->isMatchDataValid = 1;
        // Geometry is the same for each ring entry and set once, so Feed has only to advance the
        // index.
        for (int i = 0; i < kStbRingSize; ++i) SetGeometry(ring[i]);
        STBHeaderNewParamTag param;
        std::memset(&param, 0, sizeof(param));
        EisCameraPathInitParamTag init{};
        init.inputFrameNum = 1;
        EisCameraPathInit(&init, &param);
        handle = init.handle;
        stb->pathHandle = handle;
        // This is the centred output window, clockwise from its top left corner: 160 + 1600 = 1760
        // and 90 + 900 = 990.
        corners[5] = ConnerParamTag{{160, 90, 1760, 90, 1760, 990, 160, 990}};
        ois.assign(FrameFeatureInfo::kOisValuesPerFrame, 0.0);
        rot.assign(96, 0.0);
        record.reset(new OrbResult());
        std::memset(record.get(), 0, sizeof(OrbResult));
        kp1.resize(kPairs);
        kp2.resize(kPairs);
    }
    // The members are destroyed after this body, so the header and the ring still exist while the
    // handle is released.
    ~Stream() { EisCameraPathDestroy(handle); }

    // The host's matches of frame k: a shake of a few pixels, one pair in ten on a subject moving 60 pixels.
    void Feed(int k) {
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        stb->k = k;
        const float dx = 3.0f * std::sin(0.3f * static_cast<float>(k));
        const float dy = 2.0f * std::cos(0.2f * static_cast<float>(k));
        OrbResult& r = *record;
        // The count and the points are rewritten for each frame because Step filters this same
        // record in place and reads the count back from it.
        r.matchedNum = kPairs;
        for (int i = 0; i < kPairs; ++i) {
            // 37 shares no factor with 1500, so the 1,200 x positions are all different and spread
            // over 200 to 1699. At k = 0 pair 1 goes from (237, 173) to (237, 175), and pair 0
            // from (200, 120) to (260, 122).
            r.preX[i] = 200.0f + static_cast<float>((i * 37) % 1500);
            r.preY[i] = 120.0f + static_cast<float>((i * 53) % 840);
            r.curX[i] = r.preX[i] + dx + (i % 10 == 0 ? 60.0f : 0.0f);
            r.curY[i] = r.preY[i] + dy;
        }
        FrameFeatureInfo& info = *handle->featureInfoCur;
        info.UpdateOISInfo(ois.data());
        info.UpdateLenInfo(1500.0f, 0.0f, 0.0f, 1920.0f, 1080.0f);
        // Looked up after newestIndex has moved, so Step works on the entry of this frame.
        frame = StbFrameBack(stb.get(), 0);
    }

    // The timed part of one frame.
    void Step() {
        OrbResult& r = *record;
        FilterOrbKPByStd(stb->k, r);
        // Read after the filter, so the copy below takes only the pairs it kept. The vectors were
        // sized for 1,200 pairs up front, so shrinking and growing within that allocates nothing.
        const size_t n = static_cast<size_t>(r.matchedNum);
        kp1.resize(n);
        kp2.resize(n);
        for (size_t i = 0; i < n; ++i) {
            kp1[i] = FeaturePoint{r.preX[i], r.preY[i]};
            kp2[i] = FeaturePoint{r.curX[i], r.curY[i]};
        }
        FrameFeatureInfo& info = *handle->featureInfoCur;
        // The points must be in info before the warp reads them, and the path fit follows once the
        // warp has run.
        info.UpdateRawRotInfoAndKp(rot, frame, kp1, kp2, false, false, 0);
        FeatureWarpAfter3dSmoothNFrame(stb.get(), info, corners, handle->deltaTransOldGridStep);
        CameraPathEstimation20PathFit(stb.get(), handle);
    }

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<StbFrameInfo[]> ring;
    EisPathHandleInfoTag* handle = nullptr;
    std::vector<ConnerParamTag> corners;
    std::vector<double> ois;
    std::vector<double> rot;
    std::unique_ptr<OrbResult> record;
    std::vector<FeaturePoint> kp1;
    std::vector<FeaturePoint> kp2;
    StbFrameInfo* frame = nullptr;
};

void BM_Step2dFrame1200Matches(benchmark::State& state) {
    Stream s;
    int k = 0;
    for (; k < 8; ++k) {
        s.Feed(k);
        s.Step();
    }
    long kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // k goes on from the warm-up, so the first timed frame is number 8 and the shake has no
        // jump.
        s.Feed(k++);
        state.ResumeTiming();
        s.Step();
        // Overwritten in each iteration; the counter reports the pairs of the last frame.
        kept = static_cast<long>(s.handle->featureInfoCur->keyPointsWarpped1[0].size());
        benchmark::DoNotOptimize(s.handle->TransOld);
    }
    state.counters["warped_pairs"] = static_cast<double>(kept);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Step2dFrame1200Matches)->Unit(benchmark::kMicrosecond);

// The 2.0 step alone: window update, scene stage, pads and weights, both axes' programs, per-row correction.
void BM_Step20BothAxes(benchmark::State& state) {
    Stream s;
    int k = 0;
    for (; k < 8; ++k) {
        s.Feed(k);
        s.Step();
    }
    std::vector<double> delta(2);
    const std::vector<float> pads{40.0f, 40.0f, 40.0f, 40.0f};
    for (auto _ : state) {
        ++k;
        // Does by hand the ring and frame-number advance that Feed does elsewhere, since no
        // matches are built here.
        s.stb->newestIndex = (s.stb->newestIndex + 1) % kStbRingSize;
        s.stb->k = k;
        // The same shake as in Feed, given directly as the frame's x and y translation.
        delta[0] = 3.0 * std::sin(0.3 * k);
        delta[1] = 2.0 * std::cos(0.2 * k);
        s.handle->qptParam->UpdateRawDeltaTrans(delta, 0, 0, pads);
        CameraPathEstimation20PathFit(s.stb.get(), s.handle);
        benchmark::DoNotOptimize(s.handle->TransOld);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Step20BothAxes)->Unit(benchmark::kMicrosecond);

}  // namespace
