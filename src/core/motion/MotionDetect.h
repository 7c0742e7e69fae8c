// Motion-detection state of a stream and the per-axis motion record of a frame.
#ifndef RUVOV3_CORE_MOTION_MOTIONDETECT_H
#define RUVOV3_CORE_MOTION_MOTIONDETECT_H

#include <array>
#include <cstdint>
#include <vector>

// Motion state of one axis of one frame; each frame holds one for x and one for y.
struct MotionParam {
    float gTStdDelay;   // population std of the axis over the last 6 frame rotations
    float gTStdCur;     // population std over the last 36 integrated rotations, / 0.015
    float gVSum;        // sum of the axis over the last 12 gyro rates
    int32_t shakeNum;   // sign changes of the axis rate within the frame
    int32_t pannStage;  // 0 none, 1 panning in, 2 panning, 3 panning exit
    float panningInCounter;
    float panningExitCounter;
    float ratio2;     // 0 .. 1
    float unitRatio;  // always 1.0
    float stepRatio;  // 0 .. 1
    float inStepRatio;
    int32_t reservedWord;      // not written by motion detection
    int32_t direction;         // +1 when gVSum > 0, else -1
    int32_t firstTransToPann;  // not written by motion detection
    uint8_t reservedByte;      // 0
};

// Gyro and frame-rotation histories; the three histories keep exactly kMotionHistLen entries, oldest first.
class MotionDetectParam {
  public:
    static constexpr int kMotionHistLen = 150;
    MotionDetectParam();
    ~MotionDetectParam() = default;

    std::vector<std::array<double, 3>> velHist;         // gyro rates x, y, z, rad/s
    std::vector<std::array<double, 3>> thetaHist;       // integrated rotation, radians
    std::vector<std::array<double, 3>> frameThetaHist;  // raw centre rotation of the last frames
    std::vector<double> frameGyroVecX;                  // rates since the previous frame, led by that frame's last rate
    std::vector<double> frameGyroVecY;
    int32_t lastCntMode = 0;  // mode waiting for confirmation
    int32_t modeInCnt = 0;    // consecutive frames that showed lastCntMode
    int32_t pannOutCnt = 0;   // frames that showed a reversal while panning held
};

#endif
