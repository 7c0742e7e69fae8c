// A stream record with a zero frame ring and the translation-path state, as the per-frame step sees them.
#ifndef RUVOV3_TESTS_SUPPORT_PATHTESTSTREAM_H
#define RUVOV3_TESTS_SUPPORT_PATHTESTSTREAM_H

#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
#include "support/StreamBuilder.h"

namespace pathtest {

constexpr int kLen = 7;  // window of the C interface: 6 history frames and the output frame
constexpr int kNb = 6;

struct PathStream : ruvov3test::BuiltStream {
    PathStream() : BuiltStream(Options()), qpt(6, 1, 1, 1, 2, false) {
        stb->zoomRatioCur = stb->zoomRatioPre = 1.0f;
        stb->zoomRatioCurVis = 1.0f;
        stb->enable2dZoomRatio = 15.0f;
        stb->isMatchDataValid = 1;
        stb->sensorId = 2;
    }
    static ruvov3test::StreamOptions Options() {
        ruvov3test::StreamOptions o;
        o.newestIndex = 0;
        return o;
    }
    StbFrameInfo& Newest() { return *StbFrameBack(stb.get(), 0); }
    StbFrameInfo& Back(int n) { return *StbFrameBack(stb.get(), n); }
    // The next frame enters the ring as a copy of the current newest one; k counts the frames before it.
    void NextFrame() {
        const StbFrameInfo copy = Newest();
        stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
        Newest() = copy;
        stb->k += 1;
    }
    void SetRaw(const std::vector<double>& u, const std::vector<double>& v) {
        for (size_t i = 0; i < u.size(); ++i) qpt.rawAccumTrans[i] = {u[i], v[i]};
    }
    void SetPads(float left, float right, float top, float bottom) {
        for (std::vector<float>& row : qpt.handheldQptParam.handheldFixPadding) row = {left, right, top, bottom};
    }

    QptParam qpt;
};

}  // namespace pathtest

#endif
