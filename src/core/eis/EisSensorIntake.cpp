// Gyro and OIS sample intake as plain values.
#include "core/eis/EisSensorIntake.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/SlideWindow.h"
#include "core/EngineFacts.h"
#include "core/debug/EisDebugDump.h"
#include "core/motion/MotionDetect.h"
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

double GyroIntegrationStep(double interval, bool isGap) {
    if (isGap || !(interval > 0.0)) return 0.0;
    return std::min(interval, kGyroIntervalCap);
}

// The rate held is the previous sample's: the per-device gyro offset is calibrated against its lag.
void IntegrateGyroStep(const float lastRot[3], const double gyroPre[3], double step, float newRot[3]) {
    for (int a = 0; a < 3; ++a) {
        newRot[a] = static_cast<float>(static_cast<double>(lastRot[a]) + step * gyroPre[a]);
    }
}

void MagnitudeWindowStats(const float window[kTripodWindow], float* mean, float* stdDev) {
    float sum = 0.0f;
    for (int i = 0; i < kTripodWindow; ++i) {
        sum += window[i];
    }
    const float m = sum / static_cast<float>(kTripodWindow);
    float sq = 0.0f;
    for (int i = 0; i < kTripodWindow; ++i) {
        const float d = window[i] - m;
        sq += d * d;
    }
    *mean = m;
    *stdDev = std::sqrt(sq / static_cast<float>(kTripodWindow - 1));
}

void ShiftMagnitudeWindow(float window[kTripodWindow], float value) {
    for (int i = 0; i < kTripodWindow - 1; ++i) {
        window[i] = window[i + 1];
    }
    window[kTripodWindow - 1] = value;
}

void UpdateMagnitudeWindow(float window[kTripodWindow], float value, float* mean, float* stdDev) {
    ShiftMagnitudeWindow(window, value);
    MagnitudeWindowStats(window, mean, stdDev);
}

// Why the bounds hold (u = 2^-24; S = the sum of the 50 values, none negative, P = the sum of their squares,
// mu = S / 50, Q(x) = sum (w - x)^2): the float chain's sum is within 49u S of S and the mean m within 52u mu of mu;
// Q(m) = Q(mu) + 50 (mu - m)^2; the float squares' chain (each difference, square and add rounded, all terms not
// negative) is within 53u of Q(m), the division and square root add 4u more to the squared deviation, and a square
// or a sum that falls below the normal floats errs by at most 2^-149 a term. The sums here, in four float lanes of
// 12 or 13 values each (or in double) and then in double, are within 14u of S and P, so Q(mu) = P - S^2 / 50 is
// formed within 43u of P (S^2 / 50 <= P) and mu within 14u of itself. The margins (the mean's 2^-16 mu + 1e-40;
// the squares' 2^-16 P, 50 times the mean's margin squared, 1e-35 absolute and 2^-16 relative) cover it all with
// room. A negative value, one that is not finite and sums beyond 1e15 (the squares stay far below the float limit)
// take no bounds.
bool ShiftAndBoundMagnitudeStats(float window[kTripodWindow], float value, MagnitudeBounds* bounds) {
    constexpr double kMargin = 1.0 / 65536.0;
    constexpr double kFloor = 1e-35;
    constexpr double kMeanFloor = 1e-40;
    constexpr double kLimit = 1e15;
    static_assert(kTripodWindow % 4 == 2, "the window goes four values a step and two at the end");
    double sum = 0.0;
    double squares = 0.0;
    bool negative = false;
#if defined(__SSE2__)
    // The shift and the sums in one pass, four values a step in float lanes, stored as they are read; the last
    // two (the oldest value's successor and the new one) from a register, formed there (a small array stored and
    // loaded whole waits on its stores).
    const float last = window[kTripodWindow - 1];
    __m128 s4 = _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(last), _mm_set_ss(value)), _mm_setzero_ps());
    __m128 p4 = _mm_mul_ps(s4, s4);
    __m128 least = s4;
    for (int i = 0; i + 4 <= kTripodWindow - 2; i += 4) {
        const __m128 v = _mm_loadu_ps(window + i + 1);
        _mm_storeu_ps(window + i, v);
        least = _mm_min_ps(least, v);
        s4 = _mm_add_ps(s4, v);
        p4 = _mm_add_ps(p4, _mm_mul_ps(v, v));
    }
    window[kTripodWindow - 2] = last;
    window[kTripodWindow - 1] = value;
    const __m128d s2 = _mm_add_pd(_mm_cvtps_pd(s4), _mm_cvtps_pd(_mm_movehl_ps(s4, s4)));
    const __m128d p2 = _mm_add_pd(_mm_cvtps_pd(p4), _mm_cvtps_pd(_mm_movehl_ps(p4, p4)));
    sum = _mm_cvtsd_f64(_mm_add_sd(s2, _mm_unpackhi_pd(s2, s2)));
    squares = _mm_cvtsd_f64(_mm_add_sd(p2, _mm_unpackhi_pd(p2, p2)));
    negative = _mm_movemask_ps(_mm_cmplt_ps(least, _mm_setzero_ps())) != 0;
#else
    ShiftMagnitudeWindow(window, value);
    double s0 = 0.0;
    double s1 = 0.0;
    double p0 = 0.0;
    double p1 = 0.0;
    for (int i = 0; i < kTripodWindow; i += 2) {
        const double w0 = window[i];
        const double w1 = window[i + 1];
        negative = negative || w0 < 0.0 || w1 < 0.0;
        s0 += w0;
        s1 += w1;
        p0 += w0 * w0;
        p1 += w1 * w1;
    }
    sum = s0 + s1;
    squares = p0 + p1;
#endif
    if (negative || !(sum <= kLimit)) {
        return false;  // a negative value, NaN, infinity or too large
    }
    const double mu = sum / kTripodWindow;
    const double qa = squares - sum * sum / kTripodWindow;
    const double meanSlack = kMargin * mu + kMeanFloor;
    const double shift = kTripodWindow * meanSlack * meanSlack;
    bounds->meanLo = mu - meanSlack;
    bounds->meanHi = mu + meanSlack;
    const double slack = kMargin * squares + shift + kFloor;
    bounds->varLo = (qa - slack) / (kTripodWindow - 1) * (1.0 - kMargin);
    bounds->varHi = (qa + slack) / (kTripodWindow - 1) * (1.0 + kMargin);
    return true;
}

namespace {

// Decided tests on a value known to lie in [lo, hi]: 1 true, 0 false, -1 not decided.
int Below(double lo, double hi, double t) { return hi < t ? 1 : (lo >= t ? 0 : -1); }
int Above(double lo, double hi, double t) { return lo > t ? 1 : (hi <= t ? 0 : -1); }
int Both(int a, int b) { return (a == 0 || b == 0) ? 0 : ((a == 1 && b == 1) ? 1 : -1); }

// |mean| in [lo, hi] for a mean in [meanLo, meanHi].
void MagnitudeRange(const MagnitudeBounds& b, double* lo, double* hi) {
    if (b.meanLo >= 0.0) {
        *lo = b.meanLo;
        *hi = b.meanHi;
    } else if (b.meanHi <= 0.0) {
        *lo = -b.meanHi;
        *hi = -b.meanLo;
    } else {
        *lo = 0.0;
        *hi = std::max(-b.meanLo, b.meanHi);
    }
}

double Square(float t) { return static_cast<double>(t) * static_cast<double>(t); }  // exact in double

}  // namespace

int GyroTripodBand(float stdDev, float mean) {
    if (stdDev < kGyroStillStd && std::fabs(mean) < kGyroStillMean) return 1;
    if (stdDev > kGyroMovingStd && std::fabs(mean) > kGyroMovingMean) return -1;
    return 0;
}

// A deviation and its square order alike (both not negative), so the deviation's tests are the squares' tests.
bool GyroTripodBandOf(const MagnitudeBounds& bounds, int* band) {
    double lo = 0.0;
    double hi = 0.0;
    MagnitudeRange(bounds, &lo, &hi);
    const int still = Both(Below(bounds.varLo, bounds.varHi, Square(kGyroStillStd)), Below(lo, hi, kGyroStillMean));
    if (still != 0) {
        *band = 1;
        return still == 1;
    }
    const int moving =
        Both(Above(bounds.varLo, bounds.varHi, Square(kGyroMovingStd)), Above(lo, hi, kGyroMovingMean));
    *band = moving == 1 ? -1 : 0;
    return moving != -1;
}

void ApplyGyroTripodBand(int band, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    if (band == 1) {
        *nonTripodCnt = 0;
        if (*tripodCnt > kGyroSwitchAfter) *flag = 1;
        *tripodCnt += 1;
    } else if (band == -1) {
        *tripodCnt = 0;
        if (*nonTripodCnt > kGyroSwitchAfter) *flag = 0;
        *nonTripodCnt += 1;
    }
}

void UpdateGyroTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    ApplyGyroTripodBand(GyroTripodBand(stdDev, mean), tripodCnt, nonTripodCnt, flag);
}

bool OisTripodTestsOf(const MagnitudeBounds& bounds, bool needMean, bool* still, bool* meanBelow) {
    const int s = Below(bounds.varLo, bounds.varHi, Square(kOisStillStd));
    if (s == -1) return false;
    *still = s == 1;
    *meanBelow = false;
    if (*still && needMean) {
        double lo = 0.0;
        double hi = 0.0;
        MagnitudeRange(bounds, &lo, &hi);
        const int m = Below(lo, hi, kOisStillMean);
        if (m == -1) return false;
        *meanBelow = m == 1;
    }
    return true;
}

void ApplyOisTripodTests(bool still, bool meanBelow, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    if (still) {
        *nonTripodCnt = 0;
        if (*tripodCnt >= kOisSwitchAt && meanBelow) *flag = 1;
        *tripodCnt += 1;
    } else {
        *tripodCnt = 0;
        if (*nonTripodCnt >= kOisSwitchAt) *flag = 0;
        *nonTripodCnt += 1;
    }
}

void UpdateOisTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag) {
    ApplyOisTripodTests(stdDev < kOisStillStd, std::fabs(mean) < kOisStillMean, tripodCnt, nonTripodCnt, flag);
}

void RefreshTripodStats(_stb_header_t* stb) {
    if (stb->gyroStatsStale != 0) {
        MagnitudeWindowStats(stb->gyroMagHist, &stb->gyroMean, &stb->gyroStd);
        stb->gyroStatsStale = 0;
    }
    if (stb->oisStatsStale != 0) {
        MagnitudeWindowStats(stb->oisMagHist, &stb->oisMean, &stb->oisStd);
        stb->oisStatsStale = 0;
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

namespace {
// Sample time in whole nanoseconds for the OIS dump; a time that no unsigned 64-bit count can hold prints as 0.
long long DumpTimeNs(double t) {
    const double ns = SecondsToNs(t);
    if (!(ns >= 0.0) || !(ns < 18446744073709551616.0)) return 0;
    return static_cast<long long>(static_cast<unsigned long long>(ns));
}

void DropOldestAppend(SlidingWindow<std::array<double, 3>>& hist, double a, double b, double c) {
    hist.Slide(std::array<double, 3>{a, b, c});
}
}  // namespace

extern "C" void CalcRotationOntheFly(_stb_header_t* stb, StbFrameInfo* frame, RotWorkList* rotList, double gx,
                                     double gy, double gz, double t) {
    if (stb->cameraId == 1) {
        gy = -gy;
        gz = -gz;
    }
    if (GyroSampleIsJump(stb->gyroPre, gx, gy, gz)) {
        gx = 0.0;
        gy = 0.0;
        gz = 0.0;
    }
    const double gap = t - stb->gyrotimeStampPre;
    const bool isGap = gap > kGyroGapSeconds;
    if (isGap) {
        EIS_LOGD(SWITCH_GENERAL, "warning! gyro time interval(%f) is abnormal", gap);
        gx = 0.0;
        gy = 0.0;
        gz = 0.0;
    }
    UpdateRotation(stb, frame, *rotList, gx, gy, gz, t, isGap);
    stb->gyroDumpHeaderPending = 0;
}

void UpdateRotation(_stb_header_t* stb, StbFrameInfo* frame, RotWorkList& rotList, double gx, double gy, double gz,
                    double t, bool isGap) {
    if (rotList.Empty()) {
        EIS_LOGE("stb->k:%d,rotUpdateVec not initalized.", stb->k);
        rotList.PushBack(RotStruct{0.0, 0.0f, 0.0f, 0.0f});
    }
    const RotStruct last = rotList.Back();
    const float lastRot[3] = {last.rx, last.ry, last.rz};
    float cur[3];
    const double step = GyroIntegrationStep(t - stb->gyrotimeStampPre, isGap);
    IntegrateGyroStep(lastRot, stb->gyroPre, step, cur);
    rotList.PushBack(RotStruct{t, cur[0], cur[1], cur[2]});
    EIS_LOGD(SWITCH_OFFLINE_LOG,
             "[new]stb->k:%d,stb->streamFormat:%d,stb->gyroCount:%d,incTime:%f,gxyz:(%f,%f,%f),lastRot:(%f,%f,%f),"
             "curRot:(%f,%f,%f),gyroPre:(%f,%f,%f),gyroTimeStamp:%f",
             stb->k, stb->streamFormat, stb->gyroCount, step, gx, gy, gz, lastRot[0],
             lastRot[1], lastRot[2], cur[0], cur[1], cur[2], stb->gyroPre[0], stb->gyroPre[1], stb->gyroPre[2], t);
    stb->gyroPre[0] = gx;
    stb->gyroPre[1] = gy;
    stb->gyroPre[2] = gz;
    if (stb->motionDetectParam != nullptr) {
        MotionDetectParam& m = *stb->motionDetectParam;
        DropOldestAppend(m.velHist, gx, gy, gz);
        m.frameGyroVecX.push_back(gx);
        m.frameGyroVecY.push_back(gy);
        DropOldestAppend(m.thetaHist, cur[0], cur[1], cur[2]);
    }
    JudgeDeviceTripodFlagByGyro(stb, gx, gy, gz, frame->frameTripodFlag);
    const StbFrameInfo* pre = StbFrameBack(stb, 1);
    if (stb->tripodEnable == 1 && pre->deviceOnTripod != 0) {
        stb->gyroPre[0] = 0.0;
        stb->gyroPre[1] = 0.0;
        stb->gyroPre[2] = 0.0;
        EIS_LOGD(SWITCH_GENERAL, "tripod model keep k=%d, to zero", stb->k);
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,preFrame->deviceOnTripod:%d", stb->k, pre->deviceOnTripod);
    stb->gyrotimeStampPre = t;
}

void JudgeDeviceTripodFlagByGyro(_stb_header_t* stb, double gx, double gy, double gz, int32_t& frameTripodFlag) {
    const float w = static_cast<float>(std::sqrt(gx * gx + gy * gy + gz * gz));
    // The statistics themselves (two chains of 50 float adds) only when the bounds leave the band open or the
    // line below prints them; else they stay stale until a reader forms them.
    MagnitudeBounds bounds;
    const bool bounded = ShiftAndBoundMagnitudeStats(stb->gyroMagHist, w, &bounds);
    stb->gyroMagNum = std::min(stb->gyroMagNum + 1, kTripodWindow);
    int band = 0;
    if (g_switch[SWITCH_GENERAL] == 0 && bounded && GyroTripodBandOf(bounds, &band)) {
        stb->gyroStatsStale = 1;
    } else {
        MagnitudeWindowStats(stb->gyroMagHist, &stb->gyroMean, &stb->gyroStd);
        stb->gyroStatsStale = 0;
        band = GyroTripodBand(stb->gyroStd, stb->gyroMean);
    }
    ApplyGyroTripodBand(band, &stb->tripodCnt, &stb->nonTripodCnt, &stb->tripodFlagGyro);
    frameTripodFlag = GyroFrameTripodFlag(stb->ois_on_flag, stb->oisTripodFlag, stb->tripodFlagGyro);
    EIS_LOGD(SWITCH_GENERAL,
             "[tripod_gyro]stb->k: %d,tripod_gyro std:%f,mean:%f,tripodCnt:%d,nonTripodCnt:%d,tripodFlagGyro:%d,"
             "frameTripodFlag:%d",
             stb->k, stb->gyroStd, stb->gyroMean, stb->tripodCnt, stb->nonTripodCnt, stb->tripodFlagGyro,
             frameTripodFlag);
}

extern "C" void CalcOISOntheFly(_stb_header_t* stb, StbFrameInfo* frame, OisWorkList* oisList, int oisIndex, double x,
                                double y, double z, double t) {
    // The third value takes part only in the dump: one that is not finite is dumped as 0 and leaves the shift alone.
    if (!std::isfinite(z)) z = 0.0;
    SaveOisData(stb, DumpTimeNs(t), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    // A shift that is not finite would poison every later shift: the sample is zeroed, as a gyro jump is.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = 0.0;
        y = 0.0;
    }
    stb->ois_count += 1;
    stb->ois_on_flag = 1;
    EIS_LOGD(SWITCH_GENERAL, "ois_biasx=%f, ois_biasy=%f, ois_count=%d", stb->ois_biasx, stb->ois_biasy,
             stb->ois_count);
    double xi = 0.0;
    double yi = 0.0;
    float orc = 0.0f;
    OisSampleToImageAxes(x, y, stb->ois_biasx, stb->ois_biasy, stb->ORC_ratio, stb->oisAxisAngle, &xi, &yi, &orc);
    if (stb->ois_count == 1) {
        EIS_LOGD(SWITCH_OIS,
                 "stb->k:%d,sensorId:%d,translation_gain:(%f,%f),ois_bias:(%f,%f),oisAxisAngle:%f,stb->ORC_ratio:%f",
                 stb->k, stb->sensorId, stb->useExtrap[0], stb->useExtrap[1], stb->ois_biasx, stb->ois_biasy,
                 stb->oisAxisAngle, stb->ORC_ratio);
    }
    EIS_LOGD(SWITCH_OIS, "stb->k:%d,ois_count:%d,ois_rot:(%f,%f,%f)", stb->k, stb->ois_count, xi, yi, orc);
    float meanX = 0.0f;
    float meanY = 0.0f;
    float meanZ = 0.0f;
    JudgeOisTripodFlag(stb, xi, yi, frame->frameTripodFlag);
    if (stb->k > 2 && stb->tripodEnable != 0) {
        // The ring's means (a chain of 59 adds) only for a blend that reads them; nothing else does.
        if (OisBlendReadsMeans(StbFrameBack(stb, 1)->deviceOnTripod != 0, StbFrameBack(stb, 2)->deviceOnTripod != 0,
                               oisIndex, stb->ois2realFlag)) {
            AddOisRingMeans(stb, meanX, meanY, meanZ);
        }
        ResetOISByTripodMode(stb, oisIndex, xi, yi, orc, meanX, meanY, meanZ);
    }
    stb->lastOisX = xi;
    stb->lastOisY = yi;
    stb->lastOisOrc = orc;
    oisList->PushBack(OISPixelStuct{t, static_cast<float>(xi), static_cast<float>(yi), orc, stb->sensorIdPre});
    stb->oistimeStampPre = t;
    stb->oisDumpCnt += 1;
}

void JudgeOisTripodFlag(_stb_header_t* stb, double x, double y, int32_t& frameTripodFlag) {
    const float m = static_cast<float>(std::sqrt(x * x + y * y));
    // As for the gyro: the statistics only when the bounds leave a test open or the line below prints them.
    MagnitudeBounds bounds;
    const bool bounded = ShiftAndBoundMagnitudeStats(stb->oisMagHist, m, &bounds);
    stb->oisMagNum = std::min(stb->oisMagNum + 1, kTripodWindow);
    bool still = false;
    bool meanBelow = false;
    if (g_switch[SWITCH_GENERAL] == 0 && bounded &&
        OisTripodTestsOf(bounds, stb->tripodCntOis >= kOisSwitchAt, &still, &meanBelow)) {
        stb->oisStatsStale = 1;
    } else {
        MagnitudeWindowStats(stb->oisMagHist, &stb->oisMean, &stb->oisStd);
        stb->oisStatsStale = 0;
        still = stb->oisStd < kOisStillStd;
        meanBelow = std::fabs(stb->oisMean) < kOisStillMean;
    }
    ApplyOisTripodTests(still, meanBelow, &stb->tripodCntOis, &stb->nonTripodCntOis, &stb->oisTripodFlag);
    frameTripodFlag = (stb->tripodFlagGyro == 1 && stb->oisTripodFlag == 1) ? 1 : 0;
    EIS_LOGD(SWITCH_GENERAL,
             "[tripod_ois]stb->k:%d,ox:%f:oy:%f,curVal:%f,tripod_ois std:%f,mean:%f,tripodCnt:%d,nonTripodCnt:%d,"
             "tripod_flag:%d",
             stb->k, x, y, m, stb->oisStd, stb->oisMean, stb->tripodCntOis, stb->nonTripodCntOis, stb->oisTripodFlag);
}

void AddOisRingMeans(const _stb_header_t* stb, float& meanX, float& meanY, float& meanZ) {
#if defined(__SSE2__)
    {
        // (x, y, z) of each entry in lanes 0 to 2, one add a step in entry order; the entry's sensor id in lane 3
        // is masked off.
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        __m128 sum = _mm_setr_ps(meanX, meanY, meanZ, 0.0f);
        for (int i = kStbSensorRing - kOisMeanWindow; i < kStbSensorRing; ++i) {
            sum = _mm_add_ps(sum, _mm_and_ps(_mm_loadu_ps(&stb->oisRing[i].x), xyz));
        }
        float lanes[4];
        _mm_storeu_ps(lanes, sum);
        meanX = lanes[0];
        meanY = lanes[1];
        meanZ = lanes[2];
    }
#else
    for (int i = kStbSensorRing - kOisMeanWindow; i < kStbSensorRing; ++i) {
        meanX += stb->oisRing[i].x;
        meanY += stb->oisRing[i].y;
        meanZ += stb->oisRing[i].z;
    }
#endif
    meanX /= static_cast<float>(kOisMeanWindow);
    meanY /= static_cast<float>(kOisMeanWindow);
    meanZ /= static_cast<float>(kOisMeanWindow);
}

void JudgeDeviceTripodFlagByOIS(_stb_header_t* stb, double x, double y, float& meanX, float& meanY, float& meanZ,
                                int32_t& frameTripodFlag) {
    JudgeOisTripodFlag(stb, x, y, frameTripodFlag);
    AddOisRingMeans(stb, meanX, meanY, meanZ);
}

bool OisBlendReadsMeans(bool preOnTripod, bool pre2OnTripod, int oisIndex, uint8_t ois2realFlag) {
    return preOnTripod || ois2realFlag != 0 || (oisIndex == 0 && pre2OnTripod);
}

void ResetOISByTripodMode(_stb_header_t* stb, int oisIndex, double& x, double& y, float& orc, float meanX, float meanY,
                          float meanZ) {
    const bool pre = StbFrameBack(stb, 1)->deviceOnTripod != 0;
    const bool pre2 = StbFrameBack(stb, 2)->deviceOnTripod != 0;
    const double xIn = x;
    const double yIn = y;
    // The branch the blend takes: the flags as the pack's first sample leaves them.
    const bool avgBranch = pre && (stb->ois2avgFlag != 0 || (oisIndex == 0 && !pre2));
    const bool realBranch = !pre && (stb->ois2realFlag != 0 || (oisIndex == 0 && pre2));
    BlendOisByTripod(pre, pre2, oisIndex, stb->lastOisX, stb->lastOisY, meanX, meanY, meanZ, &stb->ois2realFlag,
                     &stb->ois2avgFlag, &x, &y, &orc);
    if (oisIndex == 0) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,oisIndex:%d,pre2OnTripod:%d,preOnTripod:%d,ois2realFlag:%d,ois2avgFlag:%d",
                 stb->k, oisIndex, pre2, pre, stb->ois2realFlag, stb->ois2avgFlag);
    }
    if (avgBranch) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,ois2avgFlag:%d,real-data(%f,%f) smoothly to avg-data(%f,%f),final:(%f,%f)",
                 stb->k, stb->ois2avgFlag, xIn, yIn, meanX, meanY, x, y);
    } else if (realBranch) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,ois2realFlag:%d,avg-data(%f,%f) smoothly to real-data(%f,%f),final:(%f,%f)",
                 stb->k, stb->ois2realFlag, stb->lastOisX, stb->lastOisY, xIn, yIn, x, y);
    }
}

void FindClosestGyroIndex(const RotStruct* ring, double t, int end, int& start) {
    while (start < end && !(t < ring[start].t)) ++start;
    if (start >= end) {
        start = end - 1;
        EIS_LOGD(SWITCH_GENERAL, "warning! gyroIdx not find!");
    }
}

void FindClosestOisIndex(const OISPixelStuct* ring, double t, int end, int& start) {
    while (start < end && !(t < ring[start].t)) ++start;
    if (start >= end) {
        start = end - 1;
        EIS_LOGD(SWITCH_GENERAL, "warning! ois closestIdx not find!");
    }
}

extern "C" void FindclosestOisTimeStampOntheFly(_stb_header_t* stb, double frameStamp) {
    int found = -1;
    for (int i = 0; i < kStbSensorRing; ++i) {
        if (!(stb->oisRing[i].t < frameStamp)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        found = kStbSensorRing - 1;
        if (stb->oisRing[found].t > 0.0) {
            EIS_LOGD(SWITCH_OIS, "nearest ois not found, use newest, kOis:%d", found);
        }
    }
    stb->kOis = found;
    stb->kOisOffset = stb->oisRing[found].t - frameStamp;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,find kOis:%d,oisTimeStamp:%f,frameStamp:%f,kOisOffset:%f", stb->k, stb->kOis,
             stb->oisRing[found].t, frameStamp, stb->kOisOffset);
}

bool IsOisDataUnValid(int idA, int idB, float a, float b) {
    return !(std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= 0.1) || idA != idB;
}

void ShiftSampleFloat(double** rows, int count, int n, const float* newRow) {
    if (rows == nullptr || n < 1 || count < 1) return;
    for (int r = 0; r < n - 1; ++r) {
        for (int i = 0; i < count; ++i) rows[r][i] = rows[r + 1][i];
    }
    for (int i = 0; i < count; ++i) rows[n - 1][i] = static_cast<double>(newRow[i]);
}
