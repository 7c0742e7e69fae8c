// A stream record with what the rotation smoothing reads and writes, for img_num 0 and one new frame per step:
// frame ring, focal lengths, per-row matrices and row-rotation history, the smoother's windows, the
// motion-detection state and a camera-path handle. Callers fill frame fields directly. Free of GoogleTest, so
// the benchmarks build the same record.
#ifndef RUVOV3_TESTS_SUPPORT_ROTATIONSTREAM_H
#define RUVOV3_TESTS_SUPPORT_ROTATIONSTREAM_H

#include <cstring>

#include "core/STBHeader.h"
#include "core/eis/BoundaryKeep.h"
#include "support/StreamBuilder.h"

namespace ruvov3test {

class RotationStream : public BuiltStream {
  public:
    RotationStream() : BuiltStream(Options()), hist(histRows.data()) {
        // Per-start values of the smoother.
        stb->eis20Param = Eis20Param{0.04f, 35.0f, {0.1f, 0.1f, 0.1f}};
        stb->fastHoldCnt = 90;
        stb->average_num = 15.0f;
        stb->boundaryKeep = BoundaryKeepSlerp;
        stb->zoomRatioCurVis = 10.0f;
        stb->enable2dZoomRatio = 1.0f;
    }

    static StreamOptions Options() {
        StreamOptions o;
        o.t2b = true;
        o.rotHist = true;
        o.focal = {3000.0f, 3000.0f};
        o.motion = true;
        o.rotationWindows = true;
        o.cameraPath = true;
        return o;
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

    double* const* hist;  // rows of the rotation history
};

}  // namespace ruvov3test

#endif
