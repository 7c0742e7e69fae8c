// Gyro and OIS sample intake as plain values: jump test, integration step, tripod statistics, OIS axes and
// the OIS blending across tripod transitions.
#ifndef RUVOV3_CORE_EIS_EISSENSORINTAKE_H
#define RUVOV3_CORE_EIS_EISSENSORINTAKE_H

#include <cstdint>

#include "core/STBHeader.h"

constexpr int kTripodWindow = 50;        // magnitudes kept per statistic
constexpr int kOisMeanWindow = 59;       // newest OIS ring entries averaged on the tripod
constexpr double kGyroJumpRate = 3.0;    // rad/s between two samples
constexpr double kGyroGapSeconds = 1.0;  // a longer gap adds no rotation
// The integration step is the real interval since the previous sample, bounded to five periods of the stream's
// 100 Hz gyro rate: a hole in the samples keeps its rotation, a stale time stamp cannot wind the path up.
constexpr double kGyroIntervalCap = 0.05;

// A rate change above 3 rad/s on any axis, or a rate that is not finite, is a jump: the sample is zeroed.
bool GyroSampleIsJump(const double gyroPre[3], double gx, double gy, double gz);

// Step of one sample: 0 for a gap or an interval that is not positive, else the interval up to the cap (s).
double GyroIntegrationStep(double interval, bool isGap);

// New rotation = last + step x previous rate per axis in double, stored as float.
void IntegrateGyroStep(const float lastRot[3], const double gyroPre[3], double step, float newRot[3]);

// Drops the oldest of the 50 magnitudes, appends value; mean = sum / 50, sample deviation over 49.
void UpdateMagnitudeWindow(float window[kTripodWindow], float value, float* mean, float* stdDev);

// The mean and deviation of the window as it stands, as UpdateMagnitudeWindow forms them after its shift.
void MagnitudeWindowStats(const float window[kTripodWindow], float* mean, float* stdDev);

// Drops the oldest of the 50 magnitudes and appends value, without the statistics.
void ShiftMagnitudeWindow(float window[kTripodWindow], float value);

// ShiftMagnitudeWindow, and bounds on what MagnitudeWindowStats then gives: the mean lies in [meanLo, meanHi] and
// the square of the deviation in [varLo, varHi]. Formed from the window's sum and sum of squares with margins far
// above the rounding of those sums and of the statistics' float chains; false (no bounds) when a value is negative
// or not finite or the values add up beyond 1e15.
struct MagnitudeBounds {
    double meanLo;
    double meanHi;
    double varLo;
    double varHi;
};
bool ShiftAndBoundMagnitudeStats(float window[kTripodWindow], float value, MagnitudeBounds* bounds);

// Gyro tripod counters: still band (std < 0.0025, |mean| < 0.0045) and moving band (std > 0.008,
// |mean| > 0.01); the flag switches after more than 39 samples of one band, nothing changes between them.
void UpdateGyroTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag);
// The band of those tests: 1 still, -1 moving, 0 neither; GyroTripodBandOf answers it from bounds, false when
// they do not decide it. ApplyGyroTripodBand updates the counters as UpdateGyroTripodCounters does for the band.
int GyroTripodBand(float stdDev, float mean);
bool GyroTripodBandOf(const MagnitudeBounds& bounds, int* band);
void ApplyGyroTripodBand(int band, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag);

// OIS tripod counters: still when std < 2.5 (on after 40 with |mean| < 14), anything else (NaN too) moving.
void UpdateOisTripodCounters(float stdDev, float mean, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag);
// The two tests from bounds (the mean's only when needMean); false when the bounds do not decide them.
bool OisTripodTestsOf(const MagnitudeBounds& bounds, bool needMean, bool* still, bool* meanBelow);
void ApplyOisTripodTests(bool still, bool meanBelow, int32_t* tripodCnt, int32_t* nonTripodCnt, int32_t* flag);

// The gyro and OIS means and deviations formed from their windows where the sample intake left them stale (it
// forms them only when its tests need them); every reader of those four values calls this first.
void RefreshTripodStats(_stb_header_t* stb);

// The frame's tripod flag after a gyro sample: 0 while OIS is on without its own tripod flag.
int32_t GyroFrameTripodFlag(int32_t oisOnFlag, int32_t oisTripodFlag, int32_t tripodFlagGyro);

// Bias-free lens shift rotated by the OIS axis angle (degrees) into image axes; orc = (x - bias) x ORC ratio.
void OisSampleToImageAxes(double x, double y, float biasX, float biasY, float orcRatio, float axisAngleDeg,
                          double* xImage, double* yImage, float* orc);

// OIS values across tripod transitions: on the tripod the running means replace the sample, and arrival and
// departure are spread with weights 0.7 and 0.3. pre / pre2: device on the tripod one and two frames back.
void BlendOisByTripod(bool preOnTripod, bool pre2OnTripod, int oisIndex, double lastOisX, double lastOisY, float meanX,
                      float meanY, float meanZ, uint8_t* ois2realFlag, uint8_t* ois2avgFlag, double* x, double* y,
                      float* orc);

// A fixed-capacity work list that keeps the newest Capacity entries: the intake appends one entry per sample
// and only the newest ring-size entries are kept, so no frame allocates.
template <typename T, int Capacity>
class SampleWorkList {
  public:
    void Clear() {
        head_ = 0;
        size_ = 0;
    }
    bool Empty() const { return size_ == 0; }
    int Size() const { return size_; }
    void PushBack(const T& v) {
        buf_[(head_ + size_) % Capacity] = v;
        if (size_ < Capacity) {
            ++size_;
        } else {
            head_ = (head_ + 1) % Capacity;
        }
    }
    const T& Back() const { return buf_[(head_ + size_ - 1) % Capacity]; }
    // i-th kept entry, oldest first.
    const T& operator[](int i) const { return buf_[(head_ + i) % Capacity]; }
    void PopFront() {
        if (size_ == 0) return;
        head_ = (head_ + 1) % Capacity;
        --size_;
    }

  private:
    T buf_[Capacity];
    int head_ = 0;
    int size_ = 0;
};

// Work lists of one pack: the gyro list is seeded with the ring's newest rotation, so it keeps one entry more
// than the ring.
using RotWorkList = SampleWorkList<RotStruct, kStbSensorRing + 1>;
using OisWorkList = SampleWorkList<OISPixelStuct, kStbSensorRing>;

// Integrates one gyro sample (rad/s, time in seconds) onto the list's last rotation; appends one rotation.
extern "C" void CalcRotationOntheFly(_stb_header_t* stb, StbFrameInfo* frame, RotWorkList* rotList, double gx,
                                     double gy, double gz, double t);
// The integration step: previous rate x the fixed step, motion histories, tripod statistics.
void UpdateRotation(_stb_header_t* stb, StbFrameInfo* frame, RotWorkList& rotList, double gx, double gy, double gz,
                    double t, bool isGap);
void JudgeDeviceTripodFlagByGyro(_stb_header_t* stb, double gx, double gy, double gz, int32_t& frameTripodFlag);

// Turns one raw OIS sample into a bias-free shift in image axes with its ORC rotation; appends one sample.
extern "C" void CalcOISOntheFly(_stb_header_t* stb, StbFrameInfo* frame, OisWorkList* oisList, int oisIndex, double x,
                                double y, double z, double t);
// meanX/Y/Z are accumulated into: the averages of the newest 59 ring entries. JudgeOisTripodFlag is its tripod
// part alone (magnitude window, counters, frame flag), AddOisRingMeans its means alone.
void JudgeDeviceTripodFlagByOIS(_stb_header_t* stb, double x, double y, float& meanX, float& meanY, float& meanZ,
                                int32_t& frameTripodFlag);
void JudgeOisTripodFlag(_stb_header_t* stb, double x, double y, int32_t& frameTripodFlag);
void AddOisRingMeans(const _stb_header_t* stb, float& meanX, float& meanY, float& meanZ);
// Whether BlendOisByTripod (and its lines) reads the means for these tripod states and the realFlag it is given:
// on the tripod, or blending (or starting to blend) back to the real data.
bool OisBlendReadsMeans(bool preOnTripod, bool pre2OnTripod, int oisIndex, uint8_t ois2realFlag);
void ResetOISByTripodMode(_stb_header_t* stb, int oisIndex, double& x, double& y, float& orc, float meanX, float meanY,
                          float meanZ);

// Index searches over the sample rings: start advances to the first entry later than t; end - 1 when none.
void FindClosestGyroIndex(const RotStruct* ring, double t, int end, int& start);
void FindClosestOisIndex(const OISPixelStuct* ring, double t, int end, int& start);
// kOis: first OIS ring entry not earlier than frameStamp (259 when none); kOisOffset its distance.
extern "C" void FindclosestOisTimeStampOntheFly(_stb_header_t* stb, double frameStamp);
// True when |a - b| > 0.1 (or not comparable) or the ids differ.
bool IsOisDataUnValid(int idA, int idB, float a, float b);
// n rows of count doubles, oldest first: every row takes the next one's values, the last the new row.
void ShiftSampleFloat(double** rows, int count, int n, const float* newRow);

#endif
