// Statistical filters of matched point pairs: drop the largest motions while the spread is wide, then keep
// the pairs inside a band around the trimmed mean motion.
#ifndef RUVOV3_CORE_ORB_ORBFEATUREFILTER_H
#define RUVOV3_CORE_ORB_ORBFEATUREFILTER_H

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/eis/OrbResult.h"

// Sort record of the first filter: pair index and squared motion length.
struct PointXY {
    int32_t index;
    double value;
};

// Largest |value| first. Defined here so that the sort inlines it.
struct CompGreater {
    bool operator()(const PointXY& a, const PointXY& b) const { return std::fabs(a.value) > std::fabs(b.value); }
};

// Motion (dx, dy) of one pair, current minus reference, pixels.
using PairMotion = std::pair<float, float>;

// Band factor of the second filter when the stream does not set one.
constexpr float kDefaultStdFactor = 1.5f;

// Mean and population deviation of x and of y over the entries [begin, end), summed in entry order; the
// divisor is the entry count, 1 below two entries.
struct RangeStats {
    float meanX = 0.0f;
    float meanY = 0.0f;
    float stdX = 0.0f;
    float stdY = 0.0f;
};
RangeStats RangeMeanStd(const float* x, const float* y, int begin, int end);

// RangeMeanStd of two ranges at once, bit for bit: a over xa/ya [beginA, endA), b over xb/yb [beginB, endB).
void RangeMeanStdTwo(const float* xa, const float* ya, int beginA, int endA, const float* xb, const float* yb,
                     int beginB, int endB, RangeStats& a, RangeStats& b);
// The same, and the sums of a's entries in double (sumsA[0] = 0.0 + xa[beginA] + ... each float widened, in entry
// order; sumsA[1] the same of ya).
void RangeMeanStdTwo(const float* xa, const float* ya, int beginA, int endA, const float* xb, const float* yb,
                     int beginB, int endB, RangeStats& a, RangeStats& b, double sumsA[2]);

// std::sort(v, v + n), bit for bit (a radix sort for lists of up to kOrbMaxMatches floats without NaN or -0).
void SortFloatsAscending(float* v, int n);

// Drops invalid pairs (a reference or current x of -200), runs both filters (band factor 1.1) and writes the
// survivors back into r in order. r is left as it came when no valid pair is left before the second filter.
void FilterOrbKPByStd(int k, OrbResult& r);

// Sums of the first `pairs` motions of a record (current minus reference in float, each widened and added in double
// in pair order from 0); pairs is -1 where they were not formed.
struct MotionSums {
    int32_t pairs = -1;
    double x = 0.0;
    double y = 0.0;
};
// FilterOrbKPByStd; sums receives the motion sums of the pairs it leaves in r when it forms them on the way (with
// every pair kept and none of the general form's steps), else pairs -1.
void FilterOrbKPByStd(int k, OrbResult& r, MotionSums& sums);

// First filter over ref/cur and the two companion lists (removed with their pairs); motion receives the motion
// of every kept pair at its new index and must hold at least as many entries as ref; intList follows the pairs.
void FilterFeaturePointPairStd1st(std::vector<FeaturePoint>& ref, std::vector<FeaturePoint>& cur,
                                  std::vector<FeaturePoint>& comp1, std::vector<FeaturePoint>& comp2, int unused1,
                                  int unused2, std::vector<PairMotion>& motion, std::vector<int32_t>& intList);

// Second filter: keeps pair j when its motion lies within band x and band y of the trimmed mean, band =
// clamp(std x factor, 5, 30). motion holds the motion of pair j at entry j and is thinned with the pairs.
void FilterFeaturePointPairStd2nd(std::vector<FeaturePoint>& ref, std::vector<FeaturePoint>& cur,
                                  std::vector<PairMotion>& motion, float factor, std::vector<int32_t>& intList);

// Both filters over caller-owned lists; comp1/comp2 receive copies of the points and follow the pairs through
// the invalid-pair removal and the first filter. countAfter1st / countAfter2nd receive the pairs left.
// k and osqpIdx are for log lines only; stdFactor is the second filter's band factor.
void FilterFeaturePointPair(int k, int osqpIdx, float stdFactor, std::vector<FeaturePoint>& ref,
                            std::vector<FeaturePoint>& cur, std::vector<FeaturePoint>& comp1,
                            std::vector<FeaturePoint>& comp2, int32_t* countAfter1st, int32_t* countAfter2nd,
                            std::vector<int32_t>& intList, bool isRansacOn);

// Masked mean and population deviation over the entries whose flag is 0 (divisor 1 below two entries).
// Adds into the four outputs before dividing, so the caller passes zeros.
void CalcStdDiffBetweenFrame(const std::vector<float>& xs, const std::vector<float>& ys,
                             const std::vector<int32_t>& flags, float& meanX, float& meanY, float& stdX, float& stdY);

#endif
