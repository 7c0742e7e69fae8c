// Per-frame motion detection of the stream: per-axis motion records, panning stages and the motion mode.
#ifndef RUVOV3_CORE_MOTION_MOTIONDETECTION_H
#define RUVOV3_CORE_MOTION_MOTIONDETECTION_H

#include <array>
#include <vector>

#include "core/STBHeader.h"
#include "core/motion/MotionDecide.h"
#include "core/motion/MotionDetect.h"

using MotionHistory = SlidingWindow<std::array<double, 3>>;

// Motion records of the frame oisDelayNum back and the newest frame's motion mode; answers the hand-motion
// dump's code (0, or -1 when its file could not be written).
extern "C" int RunMotionDetectionProcess(_stb_header_t* stb);
void RunMotionDetection(int k, int modeFlag, const MotionDetectParam* param, MotionParam* curX, MotionParam* curY,
                        const MotionParam& prevX, const MotionParam& prevY, float zoom, int hand);
// Statistics of one axis (1 x, 2 y, else z) from the histories and the frame's rate list.
void PrepareMotionData(MotionParam* motion, const MotionHistory& velHist, const MotionHistory& thetaHist,
                       const MotionHistory& frameThetaHist, const std::vector<double>& frameRates, int axis,
                       int unused);
// Means and population deviations of x and y over the entries [size - offset - n, size - offset).
void CalGyroRMSE(const MotionHistory& hist, int n, int offset, double& stdX, double& stdY);
void GetPanningModeByMotion(int unused, MotionParam* cur, const MotionParam& prev, float zoom, int modeFlag,
                            int unused2, int hand);
void DecidePanningFlagAndRatioByMotionData(MotionParam motion, float zoom, int modeFlag, bool& flagApproach,
                                           bool& flagPanning, float& inStepRatio, float& ratio2, int& direction,
                                           int unused);
void GetMotionMode(_stb_header_t* stb);
void JudgeGyroPannMode(_stb_header_t* stb, bool& transX, bool& transY, bool& isPannX, bool& isPannY);

#endif
