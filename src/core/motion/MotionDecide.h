// Motion detection as plain values: per-axis statistics, panning flags and stage machine, reversal count and
// the frame's motion mode with its confirmation count.
#ifndef RUVOV3_CORE_MOTION_MOTIONDECIDE_H
#define RUVOV3_CORE_MOTION_MOTIONDECIDE_H

#include <array>
#include <cstdint>

constexpr int kMotionHistoryLen = 150;  // entries of each gyro history
constexpr int kThetaStdLen = 36;        // gyro rotations in the current deviation
constexpr int kFrameThetaStdLen = 6;    // frame rotations in the delayed deviation
constexpr int kVelSumLen = 12;          // gyro rates in the velocity sum
constexpr int kPannJudgeFrames = 25;    // frames of one sign that make a pan
constexpr int kPannRejudgeFrames = 50;

// Motion modes of a frame.
enum MotionMode : int32_t {
    kMotionNone = 0,
    kMotionPanX = 1,
    kMotionPanY = 2,
    kMotionPanBoth = 3,
    kMotionSmall = 4,
    kMotionMedium = 5,
    kMotionLarge = 6,
};

// Mean and population deviation (divisor n) of component comp of n three-vectors, oldest first.
void WindowMeanStd(const std::array<double, 3>* entries, int n, int comp, double* mean, double* stdDev);

// Sign changes of a frame's rates; 1 when none and the smallest magnitude is below 0.01; 0 below two values.
int32_t CountShakes(const double* rates, int count);

// Panning flags and ratios from one axis' statistics. The caller starts with both flags false and
// inStepRatio 1.
void DecidePanningFlagAndRatio(float gTStdCur, float gTStdDelay, float gVSum, float zoom, int modeFlag,
                               bool& flagApproach, bool& flagPanning, float& inStepRatio, float& ratio2,
                               int& direction);

// Stage machine 0 none, 1 entering, 2 panning, 3 leaving, with in and exit counters.
void DecidePanningStage(int& stage, bool flagApproach, bool flagPanning, int hand, float& stepRatio, float& inStepRatio,
                        float& panningInCounter, float& panningExitCounter);

// Reversal count of one axis over its frames' shake counts, newest first (shakeNewestFirst[0] = newest);
// available entries: min(k, 50). trans: the newest frame shook; isPann: the axis pans.
void JudgeAxisPann(const int32_t* shakeNewestFirst, int k, bool* trans, bool* isPann, int* count, int* shakePos,
                   char axis = 'X', int* reCount = nullptr);

// Mode confirmation state kept by the stream.
struct MotionModeState {
    int32_t lastCntMode;
    int32_t modeInCnt;
    int32_t pannOutCnt;
};

struct MotionModeInput {
    int32_t lastMode;  // the previous frame's outMotionMode (0 on the first frame)
    bool onTripod;
    bool isPannX;
    bool isPannY;
    bool transX;
    bool transY;
    bool isMoveX;  // pannStage 2 or 3
    bool isMoveY;
    float avgX;  // mean gTStdCur over the recent frames
    float avgY;
};

// The frame's motion mode (the confirmed one) and direction (1 x dominant, 2 otherwise).
void DecideMotionMode(const MotionModeInput& in, MotionModeState* state, int32_t* outMode, int32_t* outDirect);

#endif
