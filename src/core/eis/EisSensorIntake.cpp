// Gyro and OIS sample intake as plain values.
#include "core/eis/EisSensorIntake.h"

#include <cmath>

#include "logging/EisLog.h"

namespace {
constexpr float kGyroStillStd = 0.0025f;
constexpr float kGyroStillMean = 0.0045f;
constexpr float kGyroMovingStd = 0.008f;
constexpr float kGyroMovingMean = 0.01f;
constexpr int32_t kGyroSwitchAfter = 39;  // the flag switches on the 41st sample of a band
constexpr float kOisStillStd = 2.5f;
constexpr float kOisStillMean = 14.0f;
constexpr int32_t kOisSwitchAt = 40;
constexpr double kOisAxisPi = 3.1415926535897936;
constexpr float kBlendKeep = 0.7f;
constexpr float kBlendTake = 0.3f;
constexpr float kArriveCloseEnough = 0.2f;
constexpr float kLeaveCloseEnough = 1.0f;
}  // namespace

bool GyroSampleIsJump(const double gyroPre[3], double gx, double gy, double gz) {
    if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(gz)) return true;
    return std::fabs(gyroPre[0] - gx) > kGyroJumpRate || std::fabs(gyroPre[1] - gy) > kGyroJumpRate ||
           std::fabs(gyroPre[2] - gz) > kGyroJumpRate;
}

void IntegrateGyroStep(const float lastRot[3], const double gyroPre[3], bool isGap, float newRot[3]) {
    const double step = isGap ? 0.0 : kGyroIntegrationStep;
    for (int a = 0; a < 3; ++a) {
        newRot[a] = static_cast<float>(static_cast<double>(lastRot[a]) + step * gyroPre[a]);
    }
}

void UpdateMagnitudeWindow(float window[kTripodWindow], float value, float* mean, float* stdDev) {
    float sum = 0.0f;
    for (int i = 0; i < kTripodWindow - 1; ++i) {
        window[i] = window[i + 1];
        sum += window[i];
    }
    window[kTripodWindow - 1] = value;
    sum += value;
    const float m = sum / static_cast<float>(kTripodWindow);
    float sq = 0.0f;
    for (int i = 0; i < kTripodWindow; ++i) {
        const float d = window[i] - m;
        sq += d * d;
    }
    *mean = m;
    *stdDev = std::sqrt(sq / static_cast<float>(kTripodWindow - 1));
}

void UpdateGyroTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    if (stdDev < kGyroStillStd && std::fabs(mean) < kGyroStillMean) {
        *nonTripodCnt = 0;
        if (*tripodCnt > kGyroSwitchAfter) *flag = 1;
        *tripodCnt += 1;
    } else if (stdDev > kGyroMovingStd && std::fabs(mean) > kGyroMovingMean) {
        *tripodCnt = 0;
        if (*nonTripodCnt > kGyroSwitchAfter) *flag = 0;
        *nonTripodCnt += 1;
    }
}

void UpdateOisTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    if (stdDev < kOisStillStd) {
        *nonTripodCnt = 0;
        if (*tripodCnt >= kOisSwitchAt && std::fabs(mean) < kOisStillMean) *flag = 1;
        *tripodCnt += 1;
    } else {
        *tripodCnt = 0;
        if (*nonTripodCnt >= kOisSwitchAt) *flag = 0;
        *nonTripodCnt += 1;
    }
}

int32_t GyroFrameTripodFlag(int32_t oisOnFlag, int32_t oisTripodFlag, int32_t tripodFlagGyro) {
    if (oisOnFlag == 1 && oisTripodFlag != 1) return 0;
    return tripodFlagGyro == 1 ? 1 : 0;
}

void OisSampleToImageAxes(double x, double y, float biasX, float biasY, float orcRatio, float axisAngleDeg,
                          double* xImage, double* yImage, float* orc) {
    const double dx = x - static_cast<double>(biasX);
    const double dy = y - static_cast<double>(biasY);
    *orc = static_cast<float>(dx * static_cast<double>(orcRatio));
    const double theta = static_cast<double>(axisAngleDeg) * kOisAxisPi / 180.0;
    *xImage = dx * std::cos(theta) - dy * std::sin(theta);
    *yImage = dx * std::sin(theta) + dy * std::cos(theta);
}

void BlendOisByTripod(bool preOnTripod, bool pre2OnTripod, int oisIndex, double lastOisX, double lastOisY, float meanX,
                      float meanY, float meanZ, uint8_t* ois2realFlag, uint8_t* ois2avgFlag, double* x, double* y,
                      float* orc) {
    if (oisIndex == 0) {
        if (pre2OnTripod && !preOnTripod) *ois2realFlag = 1;
        if (!pre2OnTripod && preOnTripod) *ois2avgFlag = 1;
    }
    if (preOnTripod) {
        if (*ois2avgFlag != 0) {
            const float xIn = static_cast<float>(*x);
            const float yIn = static_cast<float>(*y);
            *x = kBlendKeep * xIn + kBlendTake * meanX;
            *y = kBlendKeep * yIn + kBlendTake * meanY;
            *orc = kBlendKeep * *orc + kBlendTake * meanZ;
            if (std::fabs(xIn - meanX) < kArriveCloseEnough || std::fabs(yIn - meanY) < kArriveCloseEnough) {
                *x = meanX;
                *y = meanY;
                *orc = meanZ;
                *ois2avgFlag = 0;
            }
        } else {
            *x = meanX;
            *y = meanY;
            *orc = meanZ;
        }
    } else if (*ois2realFlag != 0) {
        const float xIn = static_cast<float>(*x);
        const float yIn = static_cast<float>(*y);
        if (std::fabs(static_cast<float>(lastOisX) - xIn) < kLeaveCloseEnough ||
            std::fabs(static_cast<float>(lastOisY) - yIn) < kLeaveCloseEnough) {
            *ois2realFlag = 0;
            *x = xIn;
            *y = yIn;
        } else {
            *x = kBlendKeep * static_cast<float>(lastOisX) + kBlendTake * xIn;
            *y = kBlendKeep * static_cast<float>(lastOisY) + kBlendTake * yIn;
            *orc = kBlendKeep * meanZ + kBlendTake * *orc;
        }
    }
}
