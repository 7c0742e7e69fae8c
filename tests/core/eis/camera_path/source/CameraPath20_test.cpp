// The 2.0 path step over a running stream: no allocation per frame once the first frame has made the solve
// storage, the same bits as solves that set up afresh, and a finite smoothed path.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/PathTestStream.h"
#include "core/eis/camera_path/source/CameraPath20.h"
#include "core/eis/camera_path/source/EisCameraPath.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Counting allocator: every malloc, calloc and realloc of the process passes here (glibc's own functions do the
// work), counted while a test asks for it. The sanitizer build has its own allocator and skips the count.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
void Count() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
    Count();
    return __libc_realloc(block, size);
}
#define RUVOV3_COUNTING_ALLOCATOR 1
#endif

namespace {

using pathtest::PathStream;

constexpr int kFrames = 101;

struct HandleDeleter {
    void operator()(EisPathHandleInfoTag* h) const { EisCameraPathDestroy(h); }
};
using HandlePtr = std::unique_ptr<EisPathHandleInfoTag, HandleDeleter>;

HandlePtr MakeHandle() {
    STBHeaderNewParamTag param;
    std::memset(&param, 0, sizeof(param));
    EisCameraPathInitParamTag init{};
    init.inputFrameNum = 1;
    EisCameraPathInit(&init, &param);
    return HandlePtr(init.handle);
}

// Frame k's residual translation and room: a hand shake with a slow drift, pads of 30 pixels.
void FeedFrame(PathStream& s, EisPathHandleInfoTag& h, int k) {
    if (k > 0) s.NextFrame();
    StbFrameInfo& f = s.Newest();
    f.eis2dEnable = 1;
    f.eis3dEnable = 1;
    f.gyro_grid_hnum = 19;
    f.deltaX = static_cast<float>(std::sin(0.7 * k));
    f.frameChanged = k % 37 == 20 ? 1 : 0;
    // Kept between frames so that the feeding itself allocates nothing.
    static std::vector<double> delta(2);
    static const std::vector<float> pads{30.0f, 30.0f, 25.0f, 25.0f};
    delta[0] = 3.0 * std::sin(0.3 * k) + 0.5;
    delta[1] = 2.0 * std::cos(0.2 * k);
    h.qptParam->UpdateRawDeltaTrans(delta, 0, 0, pads);
}

struct Outputs {
    std::vector<double> transOld;
    std::vector<double> grid;
};

// Runs the step over kFrames frames; with holdStorage false the stream has no handle pointer, so every solve sets
// up and releases storage of its own.
Outputs RunStream(bool holdStorage, long* allocationsAfterFirst) {
    PathStream s;
    HandlePtr h = MakeHandle();
    EXPECT_NE(h, nullptr);
    Outputs out;
    if (h == nullptr) return out;
    s.stb->zoomRatioCurVis = 30.0f;
    s.stb->pathHandle = holdStorage ? h.get() : nullptr;
    out.transOld.reserve(2 * kFrames);
    out.grid.reserve(2 * kFrames);
    for (int k = 0; k < kFrames; ++k) {
        FeedFrame(s, *h, k);
#ifdef RUVOV3_COUNTING_ALLOCATOR
        if (k == 1) {
            g_allocations = 0;
            g_counting = true;
        }
#endif
        CameraPathEstimation20PathFit(s.stb.get(), h.get());
        out.transOld.push_back(h->TransOld[0]);
        out.transOld.push_back(h->TransOld[1]);
        out.grid.push_back(h->deltaTransOldGridStep[0][0]);
        out.grid.push_back(h->deltaTransOldGridStep[18][1]);
        for (const std::vector<double>& e : h->qptParam->smoAccumTrans) {
            EXPECT_TRUE(std::isfinite(e[0]) && std::isfinite(e[1]) && std::fabs(e[0]) < 1e6 && std::fabs(e[1]) < 1e6)
                << "frame " << k;
        }
    }
#ifdef RUVOV3_COUNTING_ALLOCATOR
    g_counting = false;
    if (allocationsAfterFirst != nullptr) *allocationsAfterFirst = g_allocations.load();
#else
    (void)allocationsAfterFirst;
#endif
    return out;
}

TEST(CameraPath20, NoAllocationPerFrameAfterTheFirst) {
#ifndef RUVOV3_COUNTING_ALLOCATOR
    GTEST_SKIP() << "the sanitizer build counts no allocations";
#else
    long allocations = -1;
    RunStream(true, &allocations);
    EXPECT_EQ(allocations, 0) << "over " << kFrames - 1 << " frames after the first";
    // The count sees the engine's allocations at all: the same frames without held storage allocate every solve.
    long fresh = -1;
    RunStream(false, &fresh);
    EXPECT_GT(fresh, 10 * (kFrames - 1));
#endif
}

TEST(CameraPath20, HeldStorageGivesTheBitsOfFreshSetups) {
    const Outputs held = RunStream(true, nullptr);
    const Outputs fresh = RunStream(false, nullptr);
    ASSERT_EQ(held.transOld.size(), fresh.transOld.size());
    ASSERT_EQ(held.transOld.size(), static_cast<size_t>(2 * kFrames));
    EXPECT_EQ(std::memcmp(held.transOld.data(), fresh.transOld.data(), sizeof(double) * held.transOld.size()), 0);
    EXPECT_EQ(std::memcmp(held.grid.data(), fresh.grid.data(), sizeof(double) * held.grid.size()), 0);
    // The path is smoothed at all: the output differs from the raw path somewhere.
    bool moved = false;
    for (double v : held.grid) moved = moved || std::fabs(v) > 1e-3;
    EXPECT_TRUE(moved);
}

// The first step clears the first-period flag whatever periodId says.
TEST(CameraPath20, FirstStepThatRunsEndsTheFirstPeriod) {
    PathStream s;
    HandlePtr h = MakeHandle();
    ASSERT_NE(h, nullptr);
    s.stb->pathHandle = h.get();
    h->periodId = 5;  // the stream's first frames had their 2-D path off
    FeedFrame(s, *h, 0);
    ASSERT_EQ(h->qptParam->is1stQptSeg, 1);
    CameraPathEstimation20PathFit(s.stb.get(), h.get());
    EXPECT_EQ(h->qptParam->is1stQptSeg, 0);
}

}  // namespace
