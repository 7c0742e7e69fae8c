// A stream record with what the rotation smoothing reads and writes, for img_num 0 and one new frame per step:
// frame ring, focal lengths, per-row matrices and row-rotation history, the smoother's windows, the
// motion-detection state and a camera-path handle. Callers fill frame fields directly. Free of GoogleTest, so
// the benchmarks build the same record.
#ifndef RUVOV3_TESTS_SUPPORT_ROTATIONSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ROTATIONSTREAM_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/BoundaryKeep.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"

namespace ruvov3test {

class RotationStream {
  public:
    RotationStream() : stb(new _stb_header_t()), motion(new MotionDetectParam()) {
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
        initResult = EisCameraPathInit(&init, &param);
        stb->pathHandle = init.handle;
    }
    ~RotationStream() {
        EisCameraPathDestroy(stb->pathHandle);
        std::free(stb->frameRing);
    }
    RotationStream(const RotationStream&) = delete;
    RotationStream& operator=(const RotationStream&) = delete;

    // Advances the ring and answers the new newest frame as its entry was left.
    StbFrameInfo* AdvanceRing() {
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        return StbFrameBack(stb.get(), 0);
    }
    // Advances the ring and answers the new newest frame, zero-filled.
    StbFrameInfo* NextFrame() {
        StbFrameInfo* f = AdvanceRing();
        std::memset(static_cast<void*>(f), 0, sizeof(StbFrameInfo));
        return f;
    }
    EisPathHandleInfoTag* Handle() { return stb->pathHandle; }

    // The window of the rotation frames: 4000 x 3000 in, 3200 x 2400 out at (400, 300), its top row 300.
    static void SetCentredWindow(StbFrameInfo* f) {
        f->srcWidth = 4000;
        f->srcHeight = 3000;
        f->outWidth = 3200;
        f->outHeight = 2400;
        f->dstCropXY[0] = 400;
        f->dstCropXY[1] = 300;
        f->padTop = 300;
    }

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<MotionDetectParam> motion;
    int32_t initResult = -1;  // what the camera-path handle's creation answered; 0 on success
    float focal[2] = {3000.0f, 3000.0f};
    float t2b[kStbGridRows][9];
    float* t2bRows[kStbGridRows];
    double hist[kStbRowHistLen][kStbRowHistValues];
    std::vector<double*> histRows;
    float window[9] = {};  // 2 img_num + 1 entries of 3 floats, img_num at most 1
    float gaussian[kStbGaussianLen] = {};
};

}  // namespace ruvov3test

#endif
