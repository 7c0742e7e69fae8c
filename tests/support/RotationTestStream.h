// A stream record with what the rotation smoothing reads and writes, for img_num 0 and one new frame per step:
// frame ring, focal lengths, per-row matrices and row-rotation history, the smoother's windows, the
// motion-detection state and a camera-path handle. Tests fill frame fields directly.
#ifndef RUVOV3_TESTS_SUPPORT_ROTATIONTESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ROTATIONTESTSTREAM_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/BoundaryKeep.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"

namespace pathtest {

class PathTestStream {
  public:
    PathTestStream() : stb(new _stb_header_t()), motion(new MotionDetectParam()) {
        stb->frameRing = static_cast<StbFrameInfo*>(std::calloc(kStbRingSize, sizeof(StbFrameInfo)));
        stb->newestIndex = kStbRingSize - 1;
        stb->focal_length_seq = focal;
        stb->motionDetectParam = motion.get();
        for (int r = 0; r < kStbGridRows; ++r) {
            t2bRows[r] = t2b[r];
            std::memset(t2b[r], 0, sizeof(t2b[r]));
        }
        stb->T2b = t2bRows;
        histRows.resize(kStbRowHistLen);
        for (int e = 0; e < kStbRowHistLen; ++e) histRows[e] = hist[e];
        std::memset(hist, 0, sizeof(hist));
        stb->gridRotHist = histRows.data();
        stb->smoothRotWindow = window;
        stb->Gaussian_filter_matrix = gaussian;
        stb->gaussianLen = kStbGaussianLen;
        // Per-start values of the smoother.
        stb->eis20Param = Eis20Param{0.04f, 35.0f, {0.1f, 0.1f, 0.1f}};
        stb->fastHoldCnt = 90;
        stb->average_num = 15.0f;
        stb->boundaryKeep = BoundaryKeepSlerp;
        stb->zoomRatioCurVis = 10.0f;
        stb->enable2dZoomRatio = 1.0f;
        EisCameraPathInitParamTag init{};
        init.inputFrameNum = 1;
        STBHeaderNewParamTag param{};
        EXPECT_EQ(EisCameraPathInit(&init, &param), 0);
        stb->pathHandle = init.handle;
    }
    ~PathTestStream() {
        EisCameraPathDestroy(stb->pathHandle);
        std::free(stb->frameRing);
    }
    PathTestStream(const PathTestStream&) = delete;
    PathTestStream& operator=(const PathTestStream&) = delete;

    // Advances the ring and answers the new newest frame, zero-filled.
    StbFrameInfo* NextFrame() {
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        StbFrameInfo* f = StbFrameBack(stb.get(), 0);
        std::memset(static_cast<void*>(f), 0, sizeof(StbFrameInfo));
        return f;
    }
    EisPathHandleInfoTag* Handle() { return stb->pathHandle; }

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<MotionDetectParam> motion;
    float focal[2] = {3000.0f, 3000.0f};
    float t2b[kStbGridRows][9];
    float* t2bRows[kStbGridRows];
    double hist[kStbRowHistLen][kStbRowHistValues];
    std::vector<double*> histRows;
    float window[9] = {};  // 2 img_num + 1 entries of 3 floats, img_num at most 1
    float gaussian[kStbGaussianLen] = {};
};

}  // namespace pathtest

#endif
