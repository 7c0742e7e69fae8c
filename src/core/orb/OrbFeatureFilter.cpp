// Statistical filters of matched point pairs over fixed-capacity arrays, with list-taking wrappers.
#include "core/orb/OrbFeatureFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

namespace {

constexpr float kInvalid = kInvalidFeatureCoord;
// A candidate whose larger motion component is within this many pixels ends the first filter.
constexpr float kFirstDiffThres = 45.0f;
constexpr int kFirstDiffThresLog = 45;
// ... and so does a spread (larger of the two deviations) within this many pixels.
constexpr float kFirstStdThres = 30.0f;
// Share of each axis's sorted motions left out of the second filter's statistics at the low end.
constexpr float kTrimShare = 0.07f;
constexpr float kBandLow = 5.0f;
constexpr float kBandHigh = 30.0f;
constexpr float kOrbBandFactor = 1.1f;

using MaskedStats = RangeStats;

// Entries with skip[i] == 0 take part; sums in float, divisor 1 below two entries.
MaskedStats MaskedMeanStd(const float* x, const float* y, const uint8_t* skip, int n) {
    MaskedStats s;
    float sumX = 0.0f;
    float sumY = 0.0f;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (skip[i] != 0) continue;
        sumX += x[i];
        sumY += y[i];
        ++count;
    }
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    s.meanX = sumX / e;
    s.meanY = sumY / e;
    float sqX = 0.0f;
    float sqY = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (skip[i] != 0) continue;
        sqX += (x[i] - s.meanX) * (x[i] - s.meanX);
        sqY += (y[i] - s.meanY) * (y[i] - s.meanY);
    }
    s.stdX = std::sqrt(sqX / e);
    s.stdY = std::sqrt(sqY / e);
    return s;
}

// Work space of one filter pass over at most capacity pairs.
struct Scratch {
    PointXY* records;
    uint8_t* flags;
    float* dx;
    float* dy;
};

// The second filter's sorted motions and trimmed statistics, formed with the first filter's statistics while the
// first filter has removed nothing yet; they hold for the second filter when it then removes nothing.
struct Presorted {
    float* x;
    float* y;
    RangeStats trimmed;
    int n = -1;  // the pair count they were formed for; -1 when they do not hold
};

int TrimCount(int n) { return static_cast<int>(static_cast<float>(n) * kTrimShare); }

// Pair lists as arrays; companions and intList may be null (their entries then do not exist).
struct PairArrays {
    FeaturePoint* ref;
    FeaturePoint* cur;
    FeaturePoint* comp1;
    FeaturePoint* comp2;
    int32_t* ints;
    PairMotion* motion;
};

// Moves pair i to slot w (w <= i) in every list there is. The lists are read into locals first, so that the
// compiler may take the tests of the optional lists out of the loops that call this.
struct PairMover {
    explicit PairMover(const PairArrays& a)
        : ref(a.ref), cur(a.cur), comp1(a.comp1), comp2(a.comp2), ints(a.ints), motion(a.motion) {}
    void Move(int w, int i) const {
        ref[w] = ref[i];
        cur[w] = cur[i];
        if (comp1 != nullptr) comp1[w] = comp1[i];
        if (comp2 != nullptr) comp2[w] = comp2[i];
        if (ints != nullptr) ints[w] = ints[i];
    }
    FeaturePoint* const ref;
    FeaturePoint* const cur;
    FeaturePoint* const comp1;
    FeaturePoint* const comp2;
    int32_t* const ints;
    PairMotion* const motion;
};

// Removes pairs whose reference or current x is the placeholder; answers the pairs left.
int RemoveInvalid(PairArrays& a, int n) {
    const PairMover p(a);
    // Pairs before the first removed one stay where they are.
    int i = 0;
    while (i < n && p.ref[i].x != kInvalid && p.cur[i].x != kInvalid) ++i;
    int w = i;
    for (; i < n; ++i) {
        if (p.ref[i].x == kInvalid || p.cur[i].x == kInvalid) continue;
        p.Move(w, i);
        ++w;
    }
    return w;
}

// The first filter's statistics over the n motions, nothing flagged (those of its first record). Before the first
// record nothing is flagged, so they do not depend on the order. With pre, the second filter's statistics too,
// should nothing go in the first: the motions sorted, and both ranges' sums formed side by side; with sums also
// the motions' sums in double.
MaskedStats FirstStats(const float* dx, const float* dy, int n, Presorted* pre, MotionSums* sums = nullptr) {
    if (pre == nullptr) return RangeMeanStd(dx, dy, 0, n);
    MaskedStats first;
    std::memcpy(pre->x, dx, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(pre->y, dy, sizeof(float) * static_cast<size_t>(n));
    SortFloatsAscending(pre->x, n);
    SortFloatsAscending(pre->y, n);
    const int t = TrimCount(n);
    const int endB = std::min(n - t + 1, n);
    if (sums == nullptr) {
        RangeMeanStdTwo(dx, dy, 0, n, pre->x, pre->y, t, endB, first, pre->trimmed);
    } else {
        double wide[2];
        RangeMeanStdTwo(dx, dy, 0, n, pre->x, pre->y, t, endB, first, pre->trimmed, wide);
        sums->pairs = n;
        sums->x = wide[0];
        sums->y = wide[1];
    }
    return first;
}

// When the first record's spread ends the first filter, no record decides anything.
bool EndsAtFirst(const MaskedStats& first) { return std::max(first.stdX, first.stdY) <= kFirstStdThres; }

// formed, when given, holds FirstStats of the pairs' motions, which s.dx and s.dy then hold.
int FirstFilter(PairArrays& a, int n, Scratch& s, Presorted* pre, const MaskedStats* formed = nullptr) {
    float* const dx = s.dx;
    float* const dy = s.dy;
    if (formed == nullptr) {
        const FeaturePoint* const ref = a.ref;
        const FeaturePoint* const cur = a.cur;
        for (int i = 0; i < n; ++i) {
            dx[i] = cur[i].x - ref[i].x;
            dy[i] = cur[i].y - ref[i].y;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "diffThres:%d", kFirstDiffThresLog);
    // When the first record's statistics end the filter, the records are formed and ordered only for the line that
    // names the first.
    const MaskedStats first = formed != nullptr ? *formed : FirstStats(dx, dy, n, pre);
    const bool endsAtFirst = EndsAtFirst(first);
    const bool ordered = !endsAtFirst || g_switch[SWITCH_GENERAL] != 0;
    int countDel = 0;
    if (ordered) {
        PointXY* const records = s.records;
        uint8_t* const flags = s.flags;
        for (int i = 0; i < n; ++i) {
            const float dy2 = dy[i] * dy[i];
            records[i].index = i;
            records[i].value = static_cast<double>(std::fma(dx[i], dx[i], dy2));
            flags[i] = 0;
        }
        std::sort(s.records, s.records + n, CompGreater());
    }
    for (int r = 0; ordered && r < n; ++r) {
        const int c = s.records[r].index;
        const float adx = std::fabs(s.dx[c]);
        const float ady = std::fabs(s.dy[c]);
        const float d = std::max(adx, ady);
        const MaskedStats st = r == 0 ? first : MaskedMeanStd(s.dx, s.dy, s.flags, n);
        const float spread = std::max(st.stdX, st.stdY);
        if (d <= kFirstDiffThres || spread <= kFirstStdThres) {
            EIS_LOGD(SWITCH_GENERAL, "first std filtering,valid,diff:(%f,%f),std:(%f,%f)", adx, ady, st.stdX, st.stdY);
            break;
        }
        s.flags[c] = 1;
        ++countDel;
        EIS_LOGD(SWITCH_GENERAL, "first std filtering,bad i:%d,countDel:%d,diff:(%f,%f),std:(%f,%f)", 0, countDel, adx,
                 ady, st.stdX, st.stdY);
    }
    const PairMover p(a);
    if (countDel == 0) {
        // Every pair stays in its place; its motion is the difference already formed.
        for (int i = 0; i < n; ++i) p.motion[i] = PairMotion(dx[i], dy[i]);
        if (pre != nullptr) pre->n = n;
        return n;
    }
    const uint8_t* const flags = s.flags;
    int w = 0;
    for (int i = 0; i < n; ++i) {
        if (flags[i] != 0) continue;
        p.Move(w, i);
        p.motion[w] = PairMotion(p.cur[w].x - p.ref[w].x, p.cur[w].y - p.ref[w].y);
        ++w;
    }
    return w;
}

// The motions' components sorted into the scratch, and their statistics without the t entries at either end.
MaskedStats SortedTrimmedStats(const PairMotion* motion, int n, int t, Scratch& s) {
    float* const dx = s.dx;
    float* const dy = s.dy;
    int i = 0;
#if defined(__SSE2__)
    // Four motions a step, their components gathered by shuffles.
    for (; i + 4 <= n; i += 4) {
        const __m128 m01 = _mm_loadu_ps(&motion[i].first);
        const __m128 m23 = _mm_loadu_ps(&motion[i + 2].first);
        _mm_storeu_ps(dx + i, _mm_shuffle_ps(m01, m23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(dy + i, _mm_shuffle_ps(m01, m23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < n; ++i) {
        dx[i] = motion[i].first;
        dy[i] = motion[i].second;
    }
    SortFloatsAscending(s.dx, n);
    SortFloatsAscending(s.dy, n);
    return RangeMeanStd(s.dx, s.dy, t, std::min(n - t + 1, n));
}

float SecondBand(float spread, float factor) { return ClipValue(spread * factor, kBandLow, kBandHigh); }

// The second filter's line, wherever it runs.
void LogSecondStats(int t, const MaskedStats& st, float bandX, float bandY) {
    EIS_LOGD_IN(SWITCH_OFFLINE_LOG, "SecondFilter",
                "2nd time std filter: halfFilterNum:%d, meanDiff:(%f,%f), featureStd:(%f,%f), ClippedStd:(%f,%f)\n", t,
                st.meanX, st.meanY, st.stdX, st.stdY, bandX, bandY);
}

// Companion point lists are not thinned here. pre, when it holds for n pairs, gives the statistics.
int SecondFilter(PairArrays& a, int n, float factor, Scratch& s, const Presorted* pre) {
    const int t = TrimCount(n);
    // The statistics leave out the sorted entries k < t and k > n - t.
    const MaskedStats st = pre != nullptr && pre->n == n ? pre->trimmed : SortedTrimmedStats(a.motion, n, t, s);
    const float bandX = SecondBand(st.stdX, factor);
    const float bandY = SecondBand(st.stdY, factor);
    LogSecondStats(t, st, bandX, bandY);
    const PairMover p(a);
#if defined(__SSE2__)
    // Both components in one comparison: |m - mean| <= band lane by lane (NaN fails it, as it fails the scalar one).
    const __m128 mean = _mm_setr_ps(st.meanX, st.meanY, 0.0f, 0.0f);
    const __m128 band = _mm_setr_ps(bandX, bandY, 0.0f, 0.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto kept = [&](int j) {
        const __m128 m = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.motion[j]));
        const __m128 d = _mm_and_ps(_mm_sub_ps(m, mean), magnitude);
        return (_mm_movemask_ps(_mm_cmple_ps(d, band)) & 0x3) == 0x3;
    };
#else
    auto kept = [&](int j) {
        return std::fabs(p.motion[j].first - st.meanX) <= bandX && std::fabs(p.motion[j].second - st.meanY) <= bandY;
    };
#endif
    // Pairs before the first one that goes stay where they are.
    int w = 0;
#if defined(__SSE2__)
    {
        // Four pairs a step while all four stay: the same comparisons, two pairs a vector.
        const __m128 mean2 = _mm_setr_ps(st.meanX, st.meanY, st.meanX, st.meanY);
        const __m128 band2 = _mm_setr_ps(bandX, bandY, bandX, bandY);
        for (; w + 4 <= n; w += 4) {
            const __m128 d01 = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(&p.motion[w].first), mean2), magnitude);
            const __m128 d23 = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(&p.motion[w + 2].first), mean2), magnitude);
            const __m128 in = _mm_and_ps(_mm_cmple_ps(d01, band2), _mm_cmple_ps(d23, band2));
            if (_mm_movemask_ps(in) != 0xf) break;
        }
    }
#endif
    while (w < n && kept(w)) ++w;
    for (int j = w; j < n; ++j) {
        if (!kept(j)) continue;
        p.ref[w] = p.ref[j];
        p.cur[w] = p.cur[j];
        if (p.ints != nullptr) p.ints[w] = p.ints[j];
        p.motion[w] = p.motion[j];
        ++w;
    }
    return w;
}

// The record's motions (current minus reference) into dx and dy; answers whether a reference or current x is the
// placeholder.
bool RecordMotions(const OrbResult& r, int n, float* dx, float* dy) {
    int i = 0;
    bool invalid = false;
#if defined(__SSE2__)
    {
        const __m128 placeholder = _mm_set1_ps(kInvalid);
        __m128 seen = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4) {
            const __m128 px = _mm_loadu_ps(r.preX + i);
            const __m128 cx = _mm_loadu_ps(r.curX + i);
            _mm_storeu_ps(dx + i, _mm_sub_ps(cx, px));
            _mm_storeu_ps(dy + i, _mm_sub_ps(_mm_loadu_ps(r.curY + i), _mm_loadu_ps(r.preY + i)));
            seen = _mm_or_ps(seen, _mm_or_ps(_mm_cmpeq_ps(px, placeholder), _mm_cmpeq_ps(cx, placeholder)));
        }
        invalid = _mm_movemask_ps(seen) != 0;
    }
#endif
    for (; i < n; ++i) {
        dx[i] = r.curX[i] - r.preX[i];
        dy[i] = r.curY[i] - r.preY[i];
        invalid = invalid || r.preX[i] == kInvalid || r.curX[i] == kInvalid;
    }
    return invalid;
}

// The second filter over the record's n pairs in place, their motions in dx and dy and the trimmed statistics given
// (the first filter removed nothing): pairs before the first that goes stay where they are, the others close up
// behind them in the record. Answers the pairs kept.
int SecondFilterInRecord(OrbResult& r, int n, const float* dx, const float* dy, const MaskedStats& st, float factor) {
    const float bandX = SecondBand(st.stdX, factor);
    const float bandY = SecondBand(st.stdY, factor);
    LogSecondStats(TrimCount(n), st, bandX, bandY);
    auto kept = [&](int j) { return std::fabs(dx[j] - st.meanX) <= bandX && std::fabs(dy[j] - st.meanY) <= bandY; };
    int w = 0;
#if defined(__SSE2__)
    {
        // Four pairs a step while all four stay: the same comparisons lane by lane (NaN fails them).
        const __m128 meanX = _mm_set1_ps(st.meanX);
        const __m128 meanY = _mm_set1_ps(st.meanY);
        const __m128 bandX4 = _mm_set1_ps(bandX);
        const __m128 bandY4 = _mm_set1_ps(bandY);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        for (; w + 4 <= n; w += 4) {
            const __m128 ax = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(dx + w), meanX), magnitude);
            const __m128 ay = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(dy + w), meanY), magnitude);
            if (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(ax, bandX4), _mm_cmple_ps(ay, bandY4))) != 0xf) break;
        }
    }
#endif
    while (w < n && kept(w)) ++w;
    for (int j = w; j < n; ++j) {
        if (!kept(j)) continue;
        r.preX[w] = r.preX[j];
        r.preY[w] = r.preY[j];
        r.curX[w] = r.curX[j];
        r.curY[w] = r.curY[j];
        ++w;
    }
    return w;
}

#if defined(__SSE2__)
// Four entries' pairs, interleaved as lo = (x0, y0, x1, y1) and hi = (x2, y2, x3, y3), added into lanes 0 (x) and 1
// (y) of acc one entry after the other, as a scalar sum takes them.
template <int L>
inline float LaneOf(__m128 v) {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L)));
}

inline __m128 AddPairsInTurn(__m128 acc, __m128 lo, __m128 hi) {
    acc = _mm_add_ps(acc, lo);
    acc = _mm_add_ps(acc, _mm_movehl_ps(lo, lo));
    acc = _mm_add_ps(acc, hi);
    return _mm_add_ps(acc, _mm_movehl_ps(hi, hi));
}

// Adds the entries [k, end) four at a time, x to lane 0 and y to lane 1 of acc in entry order; k is left at the
// first entry not added (fewer than four remain).
inline __m128 AddSumsInFours(const float* x, const float* y, int& k, int end, __m128 acc) {
    for (; k + 4 <= end; k += 4) {
        const __m128 xs = _mm_loadu_ps(x + k);
        const __m128 ys = _mm_loadu_ps(y + k);
        acc = AddPairsInTurn(acc, _mm_unpacklo_ps(xs, ys), _mm_unpackhi_ps(xs, ys));
    }
    return acc;
}

// As AddSumsInFours for the squared differences from mean (lanes 0 and 1: the x and y means).
inline __m128 AddSquaresInFours(const float* x, const float* y, int& k, int end, __m128 mean, __m128 acc) {
    for (; k + 4 <= end; k += 4) {
        const __m128 xs = _mm_loadu_ps(x + k);
        const __m128 ys = _mm_loadu_ps(y + k);
        const __m128 lo = _mm_sub_ps(_mm_unpacklo_ps(xs, ys), mean);
        const __m128 hi = _mm_sub_ps(_mm_unpackhi_ps(xs, ys), mean);
        acc = AddPairsInTurn(acc, _mm_mul_ps(lo, lo), _mm_mul_ps(hi, hi));
    }
    return acc;
}
#endif

}  // namespace

// The masked statistics of the entries [begin, end), those outside skipped: the same sums in the same order. With
// SSE2 the x and y sums run in lanes 0 and 1 of one vector, entry by entry; lanes 2 and 3 are never read.
RangeStats RangeMeanStd(const float* x, const float* y, int begin, int end) {
    RangeStats s;
    const int count = end > begin ? end - begin : 0;
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    int i = begin;
#if defined(__SSE2__)
    const __m128 sum = AddSumsInFours(x, y, i, end, _mm_setzero_ps());
    float sumX = _mm_cvtss_f32(sum);
    float sumY = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    float sumX = 0.0f;
    float sumY = 0.0f;
#endif
    for (; i < end; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    s.meanX = sumX / e;
    s.meanY = sumY / e;
    i = begin;
#if defined(__SSE2__)
    const __m128 mean = _mm_setr_ps(s.meanX, s.meanY, s.meanX, s.meanY);
    const __m128 sq = AddSquaresInFours(x, y, i, end, mean, _mm_setzero_ps());
    float sqX = _mm_cvtss_f32(sq);
    float sqY = _mm_cvtss_f32(_mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    float sqX = 0.0f;
    float sqY = 0.0f;
#endif
    for (; i < end; ++i) {
        sqX += (x[i] - s.meanX) * (x[i] - s.meanX);
        sqY += (y[i] - s.meanY) * (y[i] - s.meanY);
    }
    s.stdX = std::sqrt(sqX / e);
    s.stdY = std::sqrt(sqY / e);
    return s;
}

namespace {

// RangeMeanStdTwo; with kSums, sumsA receives the sums of a's entries in double (each float widened), x then y, added
// in entry order from 0 as a chain of their own beside the float sums.
template <bool kSums>
void RangeMeanStdTwoOf(const float* xa, const float* ya, int beginA, int endA, const float* xb, const float* yb,
                       int beginB, int endB, RangeStats& a, RangeStats& b, double* sumsA) {
#if defined(__SSE2__)
    // Entry k of both ranges in one vector (xa, ya, xb, yb), one add a step: the two sums' chains run side by side.
    // The longer range's entries beyond the shorter's go on in lanes 0 and 1 alone.
    const int countA = endA > beginA ? endA - beginA : 0;
    const int countB = endB > beginB ? endB - beginB : 0;
    const float eA = countA >= 2 ? static_cast<float>(countA) : 1.0f;
    const float eB = countB >= 2 ? static_cast<float>(countB) : 1.0f;
    const int common = std::min(countA, countB);
    const float* const x0 = xa + beginA;
    const float* const y0 = ya + beginA;
    const float* const x1 = xb + beginB;
    const float* const y1 = yb + beginB;
    // The longer range's rest, from entry `common` on.
    const bool restA = countA >= countB;
    const float* const xr = restA ? x0 : x1;
    const float* const yr = restA ? y0 : y1;
    const int restEnd = std::max(countA, countB);
    auto both = [&](int k) { return _mm_setr_ps(x0[k], y0[k], x1[k], y1[k]); };
    // Entries k .. k + 3 of both ranges as four (x0, y0, x1, y1) vectors, in entry order; lo and hi receive a's
    // (x, y) of entries k, k + 1 and k + 2, k + 3.
    auto fourInTurn = [&](int k, __m128* v, __m128& lo, __m128& hi) {
        const __m128 xs0 = _mm_loadu_ps(x0 + k);
        const __m128 ys0 = _mm_loadu_ps(y0 + k);
        const __m128 xs1 = _mm_loadu_ps(x1 + k);
        const __m128 ys1 = _mm_loadu_ps(y1 + k);
        const __m128 lo0 = _mm_unpacklo_ps(xs0, ys0);
        const __m128 hi0 = _mm_unpackhi_ps(xs0, ys0);
        const __m128 lo1 = _mm_unpacklo_ps(xs1, ys1);
        const __m128 hi1 = _mm_unpackhi_ps(xs1, ys1);
        v[0] = _mm_movelh_ps(lo0, lo1);
        v[1] = _mm_movehl_ps(lo1, lo0);
        v[2] = _mm_movelh_ps(hi0, hi1);
        v[3] = _mm_movehl_ps(hi1, hi0);
        lo = lo0;
        hi = hi0;
    };
    // a's entries (x, y) widened into the double sums, two entries a vector.
    __m128d wide = _mm_setzero_pd();
    auto widen = [&](__m128 twoEntries) {
        if constexpr (kSums) {
            wide = _mm_add_pd(wide, _mm_cvtps_pd(twoEntries));
            wide = _mm_add_pd(wide, _mm_cvtps_pd(_mm_movehl_ps(twoEntries, twoEntries)));
        }
    };
    __m128 sum = _mm_setzero_ps();
    int k = 0;
    for (; k + 4 <= common; k += 4) {
        __m128 v[4];
        __m128 lo;
        __m128 hi;
        fourInTurn(k, v, lo, hi);
        sum = _mm_add_ps(sum, v[0]);
        widen(lo);
        sum = _mm_add_ps(sum, v[1]);
        sum = _mm_add_ps(sum, v[2]);
        widen(hi);
        sum = _mm_add_ps(sum, v[3]);
    }
    for (; k < common; ++k) {
        sum = _mm_add_ps(sum, both(k));
        if constexpr (kSums) wide = _mm_add_pd(wide, _mm_setr_pd(x0[k], y0[k]));
    }
    // The rest of the longer range continues its two sums in lanes 0 and 1.
    __m128 rest = restA ? _mm_movelh_ps(sum, _mm_setzero_ps()) : _mm_movehl_ps(_mm_setzero_ps(), sum);
    if (kSums && restA) {
        for (; k + 4 <= restEnd; k += 4) {
            const __m128 xs = _mm_loadu_ps(xr + k);
            const __m128 ys = _mm_loadu_ps(yr + k);
            const __m128 lo = _mm_unpacklo_ps(xs, ys);
            const __m128 hi = _mm_unpackhi_ps(xs, ys);
            rest = AddPairsInTurn(rest, lo, hi);
            widen(lo);
            widen(hi);
        }
    } else {
        rest = AddSumsInFours(xr, yr, k, restEnd, rest);
    }
    for (; k < restEnd; ++k) {
        rest = _mm_add_ps(rest, _mm_setr_ps(xr[k], yr[k], 0.0f, 0.0f));
        if (kSums && restA) wide = _mm_add_pd(wide, _mm_setr_pd(xr[k], yr[k]));
    }
    if constexpr (kSums) {
        _mm_storeu_pd(sumsA, wide);
    }
    sum = restA ? _mm_movelh_ps(rest, _mm_movehl_ps(sum, sum)) : _mm_movelh_ps(sum, rest);
    a.meanX = LaneOf<0>(sum) / eA;
    a.meanY = LaneOf<1>(sum) / eA;
    b.meanX = LaneOf<2>(sum) / eB;
    b.meanY = LaneOf<3>(sum) / eB;
    const __m128 mean = _mm_setr_ps(a.meanX, a.meanY, b.meanX, b.meanY);
    __m128 sq = _mm_setzero_ps();
    k = 0;
    for (; k + 4 <= common; k += 4) {
        __m128 v[4];
        __m128 lo;
        __m128 hi;
        fourInTurn(k, v, lo, hi);
        const __m128 d0 = _mm_sub_ps(v[0], mean);
        const __m128 d1 = _mm_sub_ps(v[1], mean);
        const __m128 d2 = _mm_sub_ps(v[2], mean);
        const __m128 d3 = _mm_sub_ps(v[3], mean);
        sq = _mm_add_ps(sq, _mm_mul_ps(d0, d0));
        sq = _mm_add_ps(sq, _mm_mul_ps(d1, d1));
        sq = _mm_add_ps(sq, _mm_mul_ps(d2, d2));
        sq = _mm_add_ps(sq, _mm_mul_ps(d3, d3));
    }
    for (; k < common; ++k) {
        const __m128 d = _mm_sub_ps(both(k), mean);
        sq = _mm_add_ps(sq, _mm_mul_ps(d, d));
    }
    const __m128 restMean = restA ? _mm_setr_ps(a.meanX, a.meanY, a.meanX, a.meanY)
                                  : _mm_setr_ps(b.meanX, b.meanY, b.meanX, b.meanY);
    rest = restA ? _mm_movelh_ps(sq, _mm_setzero_ps()) : _mm_movehl_ps(_mm_setzero_ps(), sq);
    rest = AddSquaresInFours(xr, yr, k, restEnd, restMean, rest);
    for (; k < restEnd; ++k) {
        const __m128 d = _mm_sub_ps(_mm_setr_ps(xr[k], yr[k], 0.0f, 0.0f), restMean);
        rest = _mm_add_ps(rest, _mm_mul_ps(d, d));
    }
    sq = restA ? _mm_movelh_ps(rest, _mm_movehl_ps(sq, sq)) : _mm_movelh_ps(sq, rest);
    a.stdX = std::sqrt(LaneOf<0>(sq) / eA);
    a.stdY = std::sqrt(LaneOf<1>(sq) / eA);
    b.stdX = std::sqrt(LaneOf<2>(sq) / eB);
    b.stdY = std::sqrt(LaneOf<3>(sq) / eB);
#else
    a = RangeMeanStd(xa, ya, beginA, endA);
    b = RangeMeanStd(xb, yb, beginB, endB);
    if constexpr (kSums) {
        sumsA[0] = 0.0;
        sumsA[1] = 0.0;
        for (int k = beginA; k < endA; ++k) {
            sumsA[0] += xa[k];
            sumsA[1] += ya[k];
        }
    }
#endif
}

}  // namespace

void RangeMeanStdTwo(const float* xa, const float* ya, int beginA, int endA, const float* xb, const float* yb,
                     int beginB, int endB, RangeStats& a, RangeStats& b) {
    RangeMeanStdTwoOf<false>(xa, ya, beginA, endA, xb, yb, beginB, endB, a, b, nullptr);
}

void RangeMeanStdTwo(const float* xa, const float* ya, int beginA, int endA, const float* xb, const float* yb,
                     int beginB, int endB, RangeStats& a, RangeStats& b, double sumsA[2]) {
    RangeMeanStdTwoOf<true>(xa, ya, beginA, endA, xb, yb, beginB, endB, a, b, sumsA);
}

// Lists from this many floats on have their first digit counted and moved by quarters.
constexpr int kQuarteredList = 256;

// Counts of keys[k] >> shift & mask (mask + 1 counters) into counts, key k counted in table k % kParts so that runs
// of one value make kParts chains of increments; the tables are then added into the first.
template <int kParts>
void CountDigitInParts(const uint32_t* keys, int n, int shift, uint32_t mask, uint32_t* counts) {
    const size_t size = static_cast<size_t>(mask) + 1;
    std::memset(counts, 0, sizeof(uint32_t) * size * kParts);
    int k = 0;
    for (; k + kParts <= n; k += kParts) {
        for (int p = 0; p < kParts; ++p) ++counts[size * p + ((keys[k + p] >> shift) & mask)];
    }
    for (; k < n; ++k) ++counts[(keys[k] >> shift) & mask];
    for (int p = 1; p < kParts; ++p) {
        for (size_t b = 0; b < size; ++b) counts[b] += counts[size * p + b];
    }
}

void SortFloatsAscending(float* v, int n) {
    // A radix sort of the order-preserving keys (sign bit set: all bits flipped; else the sign bit set). Without NaN
    // and -0, floats that compare equal are the same bits, so any ascending order is std::sort's; a NaN (no strict
    // order) or a -0 (ties with +0) and lists beyond the scratch run std::sort itself.
    if (n > kOrbMaxMatches || n < 2) {
        std::sort(v, v + std::max(n, 0));
        return;
    }
    uint32_t keys[kOrbMaxMatches];
    uint32_t other[kOrbMaxMatches];
    uint32_t allOnes = 0xffffffffu;  // the bits every key has set
    uint32_t anyOnes = 0;            // the bits some key has set
    int i = 0;
#if defined(__SSE2__)
    {
        // Four keys a step: key = b ^ ((b >> 31, arithmetic) | sign bit), the same flips; a NaN (magnitude bits
        // above infinity's) or a -0 is noted and the list goes to std::sort after the pass, v still untouched.
        const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
        const __m128i infinity = _mm_set1_epi32(0x7f800000);
        __m128i odd = _mm_setzero_si128();
        __m128i all = _mm_set1_epi32(-1);
        __m128i any = _mm_setzero_si128();
        for (; i + 4 <= n; i += 4) {
            const __m128i b = _mm_castps_si128(_mm_loadu_ps(v + i));
            odd = _mm_or_si128(odd, _mm_cmpgt_epi32(_mm_and_si128(b, magnitude), infinity));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi32(b, sign));
            const __m128i key = _mm_xor_si128(b, _mm_or_si128(_mm_srai_epi32(b, 31), sign));
            all = _mm_and_si128(all, key);
            any = _mm_or_si128(any, key);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), key);
        }
        if (_mm_movemask_epi8(odd) != 0) {
            std::sort(v, v + n);
            return;
        }
        uint32_t lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), all);
        allOnes = lanes[0] & lanes[1] & lanes[2] & lanes[3];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), any);
        anyOnes = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    }
#endif
    for (; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, &v[i], sizeof(b));
        if (std::isnan(v[i]) || b == 0x80000000u) {
            std::sort(v, v + n);
            return;
        }
        keys[i] = (b & 0x80000000u) != 0 ? ~b : (b | 0x80000000u);
        allOnes &= keys[i];
        anyOnes |= keys[i];
    }
    // Bits every key shares leave the order to the others: the passes take 8-bit digits placed over the bits that
    // differ, each starting at the lowest differing bit the digits below it leave. All keys equal: v is sorted.
    const uint32_t differ = allOnes ^ anyOnes;
    int shifts[4];
    int digits = 0;
    for (int p = 0; p < 32 && (differ >> p) != 0; p += 8) {
        while (((differ >> p) & 1u) == 0) ++p;
        shifts[digits++] = p;
    }
    if (digits == 0) return;
    uint32_t quarter[4][256];  // the first digit's counts by quarters; the one-digit counts' tables
    if (digits == 1) {
        // Every bit the keys differ in lies in the w bits from the first shift on, so a key is those bits over the
        // bits they all share: the sorted list is each value's count of its float, in the order of the w bits. The
        // narrower the bits, the more count tables (of 2^w counters) fit the same room.
        const int s0 = shifts[0];
        const uint32_t window = differ >> s0;
        const int w = 32 - __builtin_clz(window);  // 1 to 8
        const uint32_t mask = (1u << w) - 1u;
        uint32_t* const counts = &quarter[0][0];  // 16 x 32, 8 x 128 or 4 x 256 counters
        if (w <= 5) {
            CountDigitInParts<16>(keys, n, s0, mask, counts);
        } else if (w <= 7) {
            CountDigitInParts<8>(keys, n, s0, mask, counts);
        } else {
            CountDigitInParts<4>(keys, n, s0, mask, counts);
        }
        int at = 0;
        for (uint32_t b = 0; b <= mask; ++b) {
            const uint32_t c = counts[b];
            if (c == 0) continue;
            const uint32_t key = allOnes | (b << s0);
            const uint32_t bits = (key & 0x80000000u) != 0 ? (key & 0x7fffffffu) : ~key;
            float f;
            std::memcpy(&f, &bits, sizeof(f));
            std::fill(v + at, v + at + c, f);
            at += static_cast<int>(c);
        }
        return;
    }
    // The first digit of a long list is counted by quarters, so that its pass moves four runs of keys at once (a
    // run of keys of one digit would otherwise wait on one position count); a short one, whose tables would cost
    // more than that, goes whole through the last quarter's. The other digits are counted by the whole list.
    const int q = n >= kQuarteredList ? n / 4 : 0;
    const int firstPart = q > 0 ? 0 : 3;
    const int begin[4] = {0, q, 2 * q, 3 * q};
    std::memset(quarter[firstPart], 0, sizeof(uint32_t) * 256 * static_cast<size_t>(4 - firstPart));
    uint32_t count[3][256];
    const int s0 = shifts[0];
    for (int k = 0; k < q; ++k) {
        for (int part = 0; part < 4; ++part) ++quarter[part][(keys[begin[part] + k] >> s0) & 0xffu];
    }
    if (q > 0) {
        for (int k = 4 * q; k < n; ++k) ++quarter[3][(keys[k] >> s0) & 0xffu];
    }
    if (q > 0) {
        std::memset(count, 0, sizeof(uint32_t) * 256 * static_cast<size_t>(digits - 1));
        for (int d = 1; d < digits; ++d) {
            const int sd = shifts[d];
            for (int k = 0; k < n; ++k) ++count[d - 1][(keys[k] >> sd) & 0xffu];
        }
    } else {
        // A short list: every digit counted in one pass over the keys (the tables of digits it has not, unread).
        std::memset(count, 0, sizeof(count));
        for (int d = digits; d < 4; ++d) shifts[d] = 0;
        const int s1 = shifts[1];
        const int s2 = shifts[2];
        const int s3 = shifts[3];
        for (int k = 0; k < n; ++k) {
            const uint32_t key = keys[k];
            ++quarter[3][(key >> s0) & 0xffu];
            ++count[0][(key >> s1) & 0xffu];
            ++count[1][(key >> s2) & 0xffu];
            ++count[2][(key >> s3) & 0xffu];
        }
    }
    uint32_t pos[4][256];
    uint32_t total = 0;
    if (q > 0) {
        for (int b = 0; b < 256; ++b) {
            for (int part = 0; part < 4; ++part) {
                pos[part][b] = total;
                total += quarter[part][b];
            }
        }
    } else {
        for (int b = 0; b < 256; ++b) {
            pos[3][b] = total;
            total += quarter[3][b];
        }
    }
    // Each quarter's keys go after the same digit's keys of the quarters before it, in their order: stable.
    for (int k = 0; k < q; ++k) {
        for (int part = 0; part < 4; ++part) {
            const uint32_t key = keys[begin[part] + k];
            other[pos[part][(key >> s0) & 0xffu]++] = key;
        }
    }
    for (int k = 4 * q; k < n; ++k) other[pos[3][(keys[k] >> s0) & 0xffu]++] = keys[k];
    uint32_t* from = other;
    uint32_t* to = keys;
    for (int d = 1; d < digits; ++d) {
        const int sd = shifts[d];
        uint32_t at[256];
        total = 0;
        for (int b = 0; b < 256; ++b) {
            at[b] = total;
            total += count[d - 1][b];
        }
        for (int k = 0; k < n; ++k) to[at[(from[k] >> sd) & 0xffu]++] = from[k];
        std::swap(from, to);
    }
    i = 0;
#if defined(__SSE2__)
    {
        // Back to the float bits: a set sign bit clears it, a clear one flips every bit.
        const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i ones = _mm_set1_epi32(-1);
        for (; i + 4 <= n; i += 4) {
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i flips = _mm_or_si128(_mm_andnot_si128(_mm_srai_epi32(key, 31), ones), sign);
            _mm_storeu_ps(v + i, _mm_castsi128_ps(_mm_xor_si128(key, flips)));
        }
    }
#endif
    for (; i < n; ++i) {
        const uint32_t key = from[i];
        const uint32_t b = (key & 0x80000000u) != 0 ? (key & 0x7fffffffu) : ~key;
        std::memcpy(&v[i], &b, sizeof(b));
    }
}

void FilterOrbKPByStd(int k, OrbResult& r) {
    MotionSums unread;
    FilterOrbKPByStd(k, r, unread);
}

void FilterOrbKPByStd(int k, OrbResult& r, MotionSums& sums) {
    sums.pairs = -1;
    // The record holds at most kOrbMaxMatches pairs whatever its count says.
    const int n = std::min(std::max(r.matchedNum, 0), kOrbMaxMatches);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, origin keypoints size is %d\n", k, n);
    FeaturePoint ref[kOrbMaxMatches];
    FeaturePoint cur[kOrbMaxMatches];
    // Kept by the thread: a local array of pairs would be zeroed on every call. Written before it is read.
    thread_local PairMotion motion[kOrbMaxMatches];
    PointXY records[kOrbMaxMatches];
    uint8_t flags[kOrbMaxMatches];
    float dx[kOrbMaxMatches];
    float dy[kOrbMaxMatches];
    float sortedX[kOrbMaxMatches];
    float sortedY[kOrbMaxMatches];
    Scratch s{records, flags, dx, dy};
    Presorted pre{sortedX, sortedY, RangeStats{}, -1};
    // Without a placeholder the motions are the record's differences. When the first filter then removes nothing
    // (its first record's spread ends it, its lines are off), the pairs need not leave the record: the second
    // filter keeps or closes them up in place.
    const bool invalid = RecordMotions(r, n, dx, dy);
    MaskedStats first;
    if (!invalid && n > 0) {
        MotionSums formed;
        first = FirstStats(dx, dy, n, &pre, &formed);
        if (EndsAtFirst(first) && g_switch[SWITCH_GENERAL] == 0) {
            r.matchedNum = SecondFilterInRecord(r, n, dx, dy, pre.trimmed, kOrbBandFactor);
            if (r.matchedNum == n) sums = formed;
            return;
        }
    }
    // The pairs as points.
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 px = _mm_loadu_ps(r.preX + i);
        const __m128 py = _mm_loadu_ps(r.preY + i);
        const __m128 cx = _mm_loadu_ps(r.curX + i);
        const __m128 cy = _mm_loadu_ps(r.curY + i);
        _mm_storeu_ps(&ref[i].x, _mm_unpacklo_ps(px, py));
        _mm_storeu_ps(&ref[i + 2].x, _mm_unpackhi_ps(px, py));
        _mm_storeu_ps(&cur[i].x, _mm_unpacklo_ps(cx, cy));
        _mm_storeu_ps(&cur[i + 2].x, _mm_unpackhi_ps(cx, cy));
    }
#endif
    for (; i < n; ++i) {
        ref[i] = FeaturePoint{r.preX[i], r.preY[i]};
        cur[i] = FeaturePoint{r.curX[i], r.curY[i]};
    }
    // The companion lists this chain would carry are discarded unread, so they are left out.
    PairArrays a{ref, cur, nullptr, nullptr, nullptr, motion};
    int m = invalid ? RemoveInvalid(a, n) : n;
    if (m == 0) {
        EIS_LOGD(SWITCH_GENERAL, "keyPoints1 has no feature map at Beginning.\n");
        return;
    }
    // Without a removal the statistics formed above hold.
    m = FirstFilter(a, m, s, &pre, invalid ? nullptr : &first);
    EIS_LOGD(SWITCH_GENERAL, "k:%d, Keep %d matches after 1st Std.", k, m);
    if (m == 0) {
        EIS_LOGD(SWITCH_GENERAL, "keyPoints1 has no feature map after 1st!!!");
        return;
    }
    m = SecondFilter(a, m, kOrbBandFactor, s, &pre);
    EIS_LOGD(SWITCH_GENERAL, "k:%d, Keep %lu matches after 2nd Std.", k, static_cast<unsigned long>(m));
    if (m == 0) EIS_LOGD(SWITCH_GENERAL, "keyPoints1 has no feature map after 2st!!!");
    // The stages keep the pairs in order, so with none gone the record already holds them.
    const int back = m < n ? m : 0;
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= back; j += 4) {
        const __m128 r01 = _mm_loadu_ps(&ref[j].x);
        const __m128 r23 = _mm_loadu_ps(&ref[j + 2].x);
        const __m128 c01 = _mm_loadu_ps(&cur[j].x);
        const __m128 c23 = _mm_loadu_ps(&cur[j + 2].x);
        _mm_storeu_ps(r.preX + j, _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r.preY + j, _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(r.curX + j, _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r.curY + j, _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; j < back; ++j) {
        r.preX[j] = ref[j].x;
        r.preY[j] = ref[j].y;
        r.curX[j] = cur[j].x;
        r.curY[j] = cur[j].y;
    }
    r.matchedNum = m;
}

void FilterFeaturePointPairStd1st(std::vector<FeaturePoint>& ref, std::vector<FeaturePoint>& cur,
                                  std::vector<FeaturePoint>& comp1, std::vector<FeaturePoint>& comp2, int /*unused1*/,
                                  int /*unused2*/, std::vector<PairMotion>& motion, std::vector<int32_t>& intList) {
    const size_t n = ref.size();
    if (cur.size() != n || comp1.size() < n || comp2.size() < n || intList.size() < n || motion.size() < n) {
        EIS_LOGE("pair lists differ in size: ref %zu, cur %zu, comp %zu/%zu, ints %zu, motion %zu", n, cur.size(),
                 comp1.size(), comp2.size(), intList.size(), motion.size());
        return;
    }
    std::vector<PointXY> records(n);
    std::vector<uint8_t> flags(n);
    std::vector<float> dx(n);
    std::vector<float> dy(n);
    PairArrays a{ref.data(), cur.data(), comp1.data(), comp2.data(), intList.data(), motion.data()};
    Scratch s{records.data(), flags.data(), dx.data(), dy.data()};
    const int kept = FirstFilter(a, static_cast<int>(n), s, nullptr);
    const size_t left = static_cast<size_t>(kept);
    ref.resize(left);
    cur.resize(left);
    comp1.erase(comp1.begin() + static_cast<std::ptrdiff_t>(left), comp1.begin() + static_cast<std::ptrdiff_t>(n));
    comp2.erase(comp2.begin() + static_cast<std::ptrdiff_t>(left), comp2.begin() + static_cast<std::ptrdiff_t>(n));
    intList.erase(intList.begin() + static_cast<std::ptrdiff_t>(left),
                  intList.begin() + static_cast<std::ptrdiff_t>(n));
}

void FilterFeaturePointPairStd2nd(std::vector<FeaturePoint>& ref, std::vector<FeaturePoint>& cur,
                                  std::vector<PairMotion>& motion, float factor, std::vector<int32_t>& intList) {
    const size_t n = ref.size();
    if (cur.size() != n || intList.size() < n || motion.size() < n) {
        EIS_LOGE("pair lists differ in size: ref %zu, cur %zu, ints %zu, motion %zu", n, cur.size(), intList.size(),
                 motion.size());
        return;
    }
    std::vector<uint8_t> flags(n);
    std::vector<float> dx(n);
    std::vector<float> dy(n);
    PairArrays a{ref.data(), cur.data(), nullptr, nullptr, intList.data(), motion.data()};
    Scratch s{nullptr, flags.data(), dx.data(), dy.data()};
    const int kept = SecondFilter(a, static_cast<int>(n), factor, s, nullptr);
    const size_t left = static_cast<size_t>(kept);
    ref.resize(left);
    cur.resize(left);
    motion.erase(motion.begin() + static_cast<std::ptrdiff_t>(left), motion.begin() + static_cast<std::ptrdiff_t>(n));
    intList.erase(intList.begin() + static_cast<std::ptrdiff_t>(left),
                  intList.begin() + static_cast<std::ptrdiff_t>(n));
}

void FilterFeaturePointPair(int k, int osqpIdx, float stdFactor, std::vector<FeaturePoint>& ref,
                            std::vector<FeaturePoint>& cur, std::vector<FeaturePoint>& comp1,
                            std::vector<FeaturePoint>& comp2, int32_t* countAfter1st, int32_t* countAfter2nd,
                            std::vector<int32_t>& intList, bool isRansacOn) {
    EIS_LOGD(SWITCH_GENERAL, "k:%d, idx:%d, isRansacOn:%d, in keypoints size is %lu\n", k, osqpIdx, isRansacOn ? 1 : 0,
             static_cast<unsigned long>(ref.size()));
    const size_t n = ref.size();
    // Every list is written by pair index, so each must hold at least the reference list's pairs.
    if (cur.size() != n || comp1.size() < n || comp2.size() < n || intList.size() < n) {
        EIS_LOGE("pair lists differ in size: ref %zu, cur %zu, comp %zu/%zu, ints %zu", n, cur.size(), comp1.size(),
                 comp2.size(), intList.size());
        if (countAfter2nd != nullptr) *countAfter2nd = 0;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        comp1[i] = ref[i];
        comp2[i] = cur[i];
    }
    std::vector<PairMotion> motion(n);
    std::vector<PointXY> records(n);
    std::vector<uint8_t> flags(n);
    std::vector<float> dx(n);
    std::vector<float> dy(n);
    PairArrays a{ref.data(), cur.data(), comp1.data(), comp2.data(), intList.data(), motion.data()};
    Scratch s{records.data(), flags.data(), dx.data(), dy.data()};
    auto shrinkTo = [&](int keptPairs, bool companions) {
        const auto left = static_cast<std::ptrdiff_t>(keptPairs);
        const auto was = static_cast<std::ptrdiff_t>(ref.size());
        ref.resize(static_cast<size_t>(keptPairs));
        cur.resize(static_cast<size_t>(keptPairs));
        intList.erase(intList.begin() + left, intList.begin() + was);
        if (companions) {
            comp1.erase(comp1.begin() + left, comp1.begin() + was);
            comp2.erase(comp2.begin() + left, comp2.begin() + was);
        }
    };
    int m = RemoveInvalid(a, static_cast<int>(n));
    shrinkTo(m, true);
    if (m == 0) {
        EIS_LOGD(SWITCH_GENERAL, "No feature map!!!\n");
        if (countAfter2nd != nullptr) *countAfter2nd = 0;
        return;
    }
    m = FirstFilter(a, m, s, nullptr);
    shrinkTo(m, true);
    EIS_LOGD(SWITCH_GENERAL, "k:%d, Keep %lu matches after 1st Std.\n", k, static_cast<unsigned long>(m));
    if (countAfter1st != nullptr) *countAfter1st = m;
    if (m == 0) {
        EIS_LOGD(SWITCH_GENERAL, "No feature map!!!\n");
        if (countAfter2nd != nullptr) *countAfter2nd = 0;
        return;
    }
    m = SecondFilter(a, m, stdFactor, s, nullptr);
    shrinkTo(m, false);
    EIS_LOGD(SWITCH_GENERAL, "k:%d, Keep %lu matches after 2nd Std.\n", k, static_cast<unsigned long>(m));
    if (countAfter2nd != nullptr) *countAfter2nd = m;
    if (m == 0) EIS_LOGD(SWITCH_GENERAL, "No feature map!!!\n");
}

void CalcStdDiffBetweenFrame(const std::vector<float>& xs, const std::vector<float>& ys,
                             const std::vector<int32_t>& flags, float& meanX, float& meanY, float& stdX, float& stdY) {
    const size_t n = std::min(xs.size(), std::min(ys.size(), flags.size()));
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] != 0) continue;
        meanX += xs[i];
        meanY += ys[i];
        ++count;
    }
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    meanX /= e;
    meanY /= e;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i] != 0) continue;
        stdX += (xs[i] - meanX) * (xs[i] - meanX);
        stdY += (ys[i] - meanY) * (ys[i] - meanY);
    }
    stdX = std::sqrt(stdX / e);
    stdY = std::sqrt(stdY / e);
}
