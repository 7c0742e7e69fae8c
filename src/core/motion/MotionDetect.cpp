// Motion-detection state: three histories of zero vectors and cleared counters.
#include "core/motion/MotionDetect.h"

MotionDetectParam::MotionDetectParam()
    : velHist(kMotionHistLen, {0.0, 0.0, 0.0}),
      thetaHist(kMotionHistLen, {0.0, 0.0, 0.0}),
      frameThetaHist(kMotionHistLen, {0.0, 0.0, 0.0}) {}
