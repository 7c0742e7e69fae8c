// A stream record with what the rotation steps read: frame ring, focal lengths, motion-detection state and a
// camera-path handle for one new frame per step; the tests fill frame fields directly.
#ifndef RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_SOURCE_PATHTESTSTREAM_H
#define RUVOV3_TESTS_CORE_EIS_CAMERA_PATH_SOURCE_PATHTESTSTREAM_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/STBHeader.h"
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

}  // namespace pathtest

#endif
