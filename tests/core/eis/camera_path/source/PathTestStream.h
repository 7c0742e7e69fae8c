// Stream records for the camera-path tests: what the rotation steps read (frame ring, focal lengths, motion-detection
// state and a camera-path handle), and a zero frame ring with the translation-path state.
#ifndef RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_SOURCE_PATHTESTSTREAM_H
#define RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_SOURCE_PATHTESTSTREAM_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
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
};

constexpr int kLen = 7;  // window of the C interface: 6 history frames and the output frame
constexpr int kNb = 6;

struct PathStream {
    PathStream() : stb(new _stb_header_t()), ring(new StbFrameInfo[kStbRingSize]()), qpt(6, 1, 1, 1, 2, false) {
        stb->frameRing = ring.get();
        stb->newestIndex = 0;
        stb->zoomRatioCur = stb->zoomRatioPre = 1.0f;
        stb->zoomRatioCurVis = 1.0f;
        stb->enable2dZoomRatio = 15.0f;
        stb->isMatchDataValid = 1;
        stb->sensorId = 2;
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

    std::unique_ptr<_stb_header_t> stb;
    std::unique_ptr<StbFrameInfo[]> ring;
    QptParam qpt;
};

}  // namespace pathtest

#endif
