// Motion-detection state of a stream and the per-axis motion record of a frame.
#ifndef RUVOV3_CORE_MOTION_MOTIONDETECT_H
#define RUVOV3_CORE_MOTION_MOTIONDETECT_H

#include <array>
#include <cstdint>
#include <vector>

#include "common/SlideWindow.h"
#include "core/StreamRecords.h"

// Gyro and frame-rotation histories; the three histories keep exactly kMotionHistLen entries, oldest first.
class MotionDetectParam {
  public:
    static constexpr int kMotionHistLen = 150;
    MotionDetectParam();
    ~MotionDetectParam() = default;

    // Slid once per gyro sample (the first two) or frame (the last): SlidingWindow moves no entries per slide.
    SlidingWindow<std::array<double, 3>> velHist;         // gyro rates x, y, z, rad/s
    SlidingWindow<std::array<double, 3>> thetaHist;       // integrated rotation, radians
    SlidingWindow<std::array<double, 3>> frameThetaHist;  // raw centre rotation of the last frames
    std::vector<double> frameGyroVecX;                  // rates since the previous frame, led by that frame's last rate
    std::vector<double> frameGyroVecY;
    int32_t lastCntMode = 0;  // mode waiting for confirmation
    int32_t modeInCnt = 0;    // consecutive frames that showed lastCntMode
    int32_t pannOutCnt = 0;   // frames that showed a reversal while panning held
};

#endif
