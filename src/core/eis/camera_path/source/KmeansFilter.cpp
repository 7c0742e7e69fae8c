// k-means foreground filter of the matched pairs.
#include "core/eis/camera_path/source/KmeansFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/StbTiming.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisUtils.h"
#include "core/eis/EisWarp.h"
#include "core/orb/OrbFeatureFilter.h"
#include "logging/EisLog.h"

namespace {

constexpr int kMinPairs = 10;
constexpr int kClusters = 3;
constexpr int kMaxPasses = 300;
constexpr double kRejectedDist = 500.0;  // distance given to an unplaced or far pair: the outlier's start
constexpr double kMaxThreshold = 150.0;
constexpr double kMergeDist = 15.0;  // pixels: a cluster this close to the background is background too
constexpr double kStartBest = 1e28;
// Transfer bounds of the k-means passes: clusters with kept ratios, the relative margin, and the cost range in
// which products and quotients of the divided forms stay normal and finite.
constexpr int kBoundClusters = 8;
constexpr double kBoundMargin = 1.0 + 1e-9;
constexpr double kBoundLow = 1e-280;
constexpr double kBoundHigh = 1e290;
constexpr int kMatrixFloats = 9;
// Stay intervals of the three-cluster passes: centres within this size and at least this far apart, and the share
// of the bound kept towards another cluster and away from it.
constexpr double kReachCentreMax = 1e100;
constexpr double kReachMinApart = 1e-140;
constexpr double kReachShrink = 1.0 - 1e-6;
constexpr double kAwayShrink = 1.0 - 1e-3;
// The divided passes' cross-multiplied decision: the range of products it takes, as the high 32 bits of the least
// (2^-930, about 1.1e-280) and the greatest (about 2^930, 9.1e279), and its relative margin.
constexpr int32_t kCrossLowHigh = (1023 - 930) << 20;
constexpr int32_t kCrossHighHigh = (1023 + 930) << 20;
constexpr double kCrossMargin = 1.0 - 1e-12;

bool IsPlaceholder(float v) { return v == kInvalidFeatureCoord; }

double SquaredDistance(const double* a, const double* b, int dim) {
    double s = 0.0;
    for (int d = 0; d < dim; ++d) s += (a[d] - b[d]) * (a[d] - b[d]);
    return s;
}

void Project(const float* h, const FeaturePoint& p, FeaturePoint& out) {
    const float w = h[6] * p.x + h[7] * p.y + h[8];
    out.x = (h[0] * p.x + h[1] * p.y + h[2]) / w;
    out.y = (h[3] * p.x + h[4] * p.y + h[5]) / w;
}

// Row bands of a frame: band j is [start[j], end[j]), start[j] = y0 + j * cell and end[j] = start[j] + cell, formed
// once per call with the arithmetic of a per-point scan. When the bands follow each other without overlap (always,
// for the exact power-of-two cells; checked anyway) a point lies in at most one band, found by bisection;
// otherwise the bands are scanned in order for the first that holds the point.
struct RowBands {
    RowBands(int n, float y0, float c) : rows(n), cell(c), perCell(1.0f / c) {
        for (int j = 0; j < rows; ++j) {
            start[j] = y0 + static_cast<float>(j) * cell;
            end[j] = start[j] + cell;
        }
        for (int j = 0; j + 1 < rows; ++j) ordered = ordered && start[j] <= end[j] && end[j] <= start[j + 1];
    }
    // The current frame's bands: rows spaced 2^cgsize_exp_v pixels (the cell height), centred on the image.
    static RowBands Of(const StbFrameInfo* current) {
        const int rows = std::min(std::max(current->gyro_grid_hnum, 1), kStbGridRows);
        const float cell = static_cast<float>(1 << std::min(std::max(current->cgsize_exp_v, 0), 30));
        const float y0 = (static_cast<float>(current->srcHeight) - cell * static_cast<float>(rows - 1)) / 2.0f;
        return RowBands(rows, y0, cell);
    }
    // Band holding y, or -1.
    int Find(float y) const {
        if (!ordered) {
            for (int j = 0; j < rows; ++j) {
                if (y >= start[j] && y < end[j]) return j;
            }
            return -1;
        }
        if (!(y >= start[0])) return -1;
        // The last band starting at or before y (what a bisection of the starts finds): guessed from the cell,
        // then stepped to it, so any guess gives that band.
        const float t = (y - start[0]) * perCell;
        int j = t < static_cast<float>(rows - 1) ? static_cast<int>(t) : rows - 1;
        while (j + 1 < rows && start[j + 1] <= y) ++j;
        while (j > 0 && start[j] > y) --j;
        return y < end[j] ? j : -1;
    }
    int rows;
    float cell;
    float perCell;
    bool ordered = true;
    float start[kStbGridRows];
    float end[kStbGridRows];
};

// Rotation at image row y of frame f: grid row j (band [y_j, y_j + cell)) interpolated towards row j + 1, which
// the last band does not have: there the last row's value is kept. The per-row step (row j + 1 minus row j, over
// the cell) is formed once per call for all of a frame's rows: the same quotient the per-point form computed.
struct RowSteps {
    RowSteps(const StbFrameInfo* f, const RowBands& bands) {
        // The reciprocal of a power-of-two cell is exact, and the product by it rounds the value the quotient
        // rounds: the same bits for one multiplication instead of a division. (A positive normal float is a power
        // of two when its fraction bits are zero.)
        uint32_t bits;
        std::memcpy(&bits, &bands.cell, sizeof(bits));
        const uint32_t exponent = bits >> 23;
        const bool exact = (bits & 0x7fffffu) == 0 && exponent != 0 && exponent < 0xffu;
        const double cell = bands.cell;
        const double perCell = 1.0 / cell;
        for (int j = 0; j < bands.rows; ++j) {
            const int j1 = std::min(j + 1, bands.rows - 1);
            for (int c = 0; c < 3; ++c) {
                const double d = f->gridRots[j1][c] - f->gridRots[j][c];
                step[j][c] = exact ? d * perCell : d / cell;
            }
        }
    }
    double step[kStbGridRows][3];
};

// The rotation offset rows into band j (offset = y - start[j]).
inline void RotationAt(const StbFrameInfo* f, const RowSteps& steps, int j, float offset, double* rot) {
    for (int c = 0; c < 3; ++c) {
        rot[c] = f->gridRots[j][c] + steps.step[j][c] * offset;
    }
}

inline bool RowRotation(const StbFrameInfo* f, const RowBands& bands, const RowSteps& steps, float y, double* rot) {
    const int j = bands.Find(y);
    if (j < 0) return false;
    RotationAt(f, steps, j, y - bands.start[j], rot);
    return true;
}

// Whether a row is in a band exactly when it lies in [start[0], end[rows - 1]) (the bands follow each other
// without a gap), and no band starts at +0, so that no row's offset in its band is -0 (y - start is -0 only for
// y = -0 and start = +0).
bool BandsSpanRows(const RowBands& bands) {
    if (!bands.ordered) return false;
    for (int j = 0; j < bands.rows; ++j) {
        uint32_t bits;
        std::memcpy(&bits, &bands.start[j], sizeof(bits));
        if (bits == 0 || (j + 1 < bands.rows && !(bands.end[j] == bands.start[j + 1]))) return false;
    }
    return true;
}

// A frame whose rows all turn alike: every row minus the row before it a zero (the rows equal and finite, so every
// step a zero). Then RotationAt gives rot for every band and every finite offset of positive sign: a nonzero row
// plus a zero is itself, and a zero row plus its zero step times the offset is +0 (a -0 row's step is +0).
bool OneRotation(const StbFrameInfo* f, const RowBands& bands, double* rot) {
    for (int j = 0; j + 1 < bands.rows; ++j) {
        for (int c = 0; c < 3; ++c) {
            if (!(f->gridRots[j + 1][c] - f->gridRots[j][c] == 0.0)) return false;
        }
    }
    for (int c = 0; c < 3; ++c) {
        // The last row's step is the row minus itself: a zero only for a finite row.
        if (!(f->gridRots[0][c] - f->gridRots[0][c] == 0.0)) return false;
        rot[c] = f->gridRots[0][c] + 0.0;
    }
    return true;
}

}  // namespace

double SortedValueAt(double* values, int n, int pos) {
    // Without NaN and -0, values that compare equal are the same bits, so the value at pos of any ascending order
    // is the full sort's. A NaN breaks the ordering and -0 ties with +0: then the full sort itself is run.
    const bool odd =
        std::any_of(values, values + n, [](double v) { return std::isnan(v) || (v == 0.0 && std::signbit(v)); });
    if (odd) {
        std::sort(values, values + n);
    } else {
        std::nth_element(values, values + pos, values + n);
    }
    return values[pos];
}

namespace {

// Selection by the bits. Lengths are never negative and never -0, so without NaN their bits, read as unsigned
// integers, order them as the doubles are ordered, and values that compare equal are the same bits: the value of a
// rank found this way is the full sort's. A round counts the values by a digit of kDigitBits bits, their bits less
// the least value's shifted so that the greatest value's falls in the last digits (a digit is a range of values),
// and keeps only the values of the digit that holds the rank; ties and clusters, which make poor pivots for a
// partition, cost nothing more here.
constexpr int kDigitBits = 8;
constexpr int kDigits = 1 << kDigitBits;
constexpr int kFewValues = 32;  // at most this many values left: a selection among them ends the rounds
static_assert(kOrbMaxMatches <= 0xffff, "digit counts are 16 bits");

uint64_t BitsOf(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// The number of bits of x (0 for 0).
int BitLength(uint64_t x) {
    int bits = 0;
    for (int s = 32; s > 0; s >>= 1) {
        if ((x >> s) != 0) {
            x >>= s;
            bits += s;
        }
    }
    return bits + static_cast<int>(x);
}

// The digit of a round for values in [least, greatest], least < greatest.
struct LengthDigit {
    int shift = 0;
    uint64_t base = 0;
    LengthDigit() = default;
    LengthDigit(double least, double greatest) : base(BitsOf(least)) {
        const int bits = BitLength(BitsOf(greatest) - base);
        shift = bits > kDigitBits ? bits - kDigitBits : 0;
    }
    size_t Of(double v) const { return static_cast<size_t>((BitsOf(v) - base) >> shift); }
};

struct DigitCounts {
    uint16_t count[kDigits];
    // Four tables, a value in turn: a run of values of one digit (ties, or the bulk of the lengths when far ones
    // stretch the range) then makes four chains of increments through memory instead of one.
    // With kNote, each value's digit also goes to digits[i] (digits below kDigits fit a byte).
    template <bool kNote = false>
    void Count(const double* values, int n, const LengthDigit& digit, uint8_t* digits = nullptr) {
        static_assert(kDigits <= 256, "a digit is a byte");
        uint16_t more[3][kDigits];
        std::memset(count, 0, sizeof(count));
        std::memset(more, 0, sizeof(more));
        // (the digit's fields copied: a store of digits may alias them, and they would be read again after it)
        const LengthDigit of = digit;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const size_t d0 = of.Of(values[i]);
            const size_t d1 = of.Of(values[i + 1]);
            const size_t d2 = of.Of(values[i + 2]);
            const size_t d3 = of.Of(values[i + 3]);
            ++count[d0];
            ++more[0][d1];
            ++more[1][d2];
            ++more[2][d3];
            if (kNote) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                // (four digits in one store: a byte store after each count made the loop a quarter slower)
                const uint32_t four = static_cast<uint32_t>(d0 | d1 << 8 | d2 << 16 | d3 << 24);
                std::memcpy(digits + i, &four, sizeof(four));
#else
                digits[i] = static_cast<uint8_t>(d0);
                digits[i + 1] = static_cast<uint8_t>(d1);
                digits[i + 2] = static_cast<uint8_t>(d2);
                digits[i + 3] = static_cast<uint8_t>(d3);
#endif
            }
        }
        for (; i < n; ++i) {
            const size_t d = of.Of(values[i]);
            ++count[d];
            if (kNote) digits[i] = static_cast<uint8_t>(d);
        }
        for (int d = 0; d < kDigits; ++d) {
            count[d] = static_cast<uint16_t>(count[d] + more[0][d] + more[1][d] + more[2][d]);
        }
    }
    // The digit holding rank (0 <= rank < the values counted); rank becomes its rank among that digit's values.
    size_t Find(int& rank) const {
        size_t d = 0;
        while (rank >= count[d]) rank -= count[d++];
        return d;
    }
};

// The values of one digit, in order, into out (room for n; out may be values itself); their number.
int GatherDigit(const double* values, int n, const LengthDigit& digit, size_t d, double* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        out[m] = v;
        m += digit.Of(v) == d ? 1 : 0;
    }
    return m;
}

// The same from the digits Count noted (digits[i] for values[i]; out distinct from values): the digit bytes are
// compared sixteen at a time and only the matches read.
int GatherNotedDigit(const double* values, const uint8_t* digits, int n, size_t d, double* out) {
    int m = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(d));
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
        while (mask != 0) {
            out[m++] = values[i + __builtin_ctz(mask)];
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        out[m] = values[i];
        m += digits[i] == d ? 1 : 0;
    }
    return m;
}

// The value of rank in the ascending order of the n values (n >= 1, none NaN, -0 or negative; reordered and
// overwritten).
double SelectByBits(double* values, int n, int rank) {
    while (n > kFewValues) {
        double least = values[0];
        double greatest = values[0];
        for (int i = 1; i < n; ++i) {
            least = std::min(least, values[i]);
            greatest = std::max(greatest, values[i]);
        }
        if (!(least < greatest)) return least;
        const LengthDigit digit(least, greatest);
        DigitCounts counts;
        counts.Count(values, n, digit);
        const size_t d = counts.Find(rank);
        n = GatherDigit(values, n, digit, d, values);
    }
    std::nth_element(values, values + rank, values + n);
    return values[rank];
}

// Ranks of n lengths (none NaN; n = 0 asks for none) in [least, greatest]: the first round's counts serve every
// rank asked, and the values of the digit gathered for one rank serve a later rank in the same digit (the rounds
// after the first run on a copy in work, room for n, free between calls).
class LengthRanks {
  public:
    LengthRanks(const double* lengths, int n, double least, double greatest, double* work)
        : lengths_(lengths), work_(work), n_(n), least_(least), same_(n < 1 || !(least < greatest)) {
        if (same_) return;
        digit_ = LengthDigit(least, greatest);
        counts_.Count<true>(lengths, n, digit_, digits_);
    }

    // The value of rank (0 <= rank < n) of the full ascending order.
    double At(int rank) {
        if (same_) return least_;
        const size_t d = counts_.Find(rank);
        if (gatheredNum_ == 0 || d != gathered_) {
            gatheredNum_ = GatherNotedDigit(lengths_, digits_, n_, d, gatheredValues_);
            gathered_ = d;
        }
        std::memcpy(work_, gatheredValues_, static_cast<size_t>(gatheredNum_) * sizeof(double));
        return SelectByBits(work_, gatheredNum_, rank);
    }

  private:
    const double* lengths_;
    double* work_;
    int n_;
    double least_;
    bool same_;
    LengthDigit digit_;
    DigitCounts counts_{};
    size_t gathered_ = 0;  // the digit whose gatheredNum_ values gatheredValues_ holds
    int gatheredNum_ = 0;
    double gatheredValues_[kOrbMaxMatches];
    uint8_t digits_[kOrbMaxMatches];  // each length's digit of the first round
};

// The k-means passes; kDim > 0 fixes the dimension at compile time, 0 takes dim. Both run the same arithmetic in
// the same order.
template <int kDim>
void KMeansRun(int dimIn, int n, int k, int maxIter, int& iterations, const double* data, int* labels, double* centres,
               int* counts) {
    const int dim = kDim > 0 ? kDim : dimIn;
    const size_t d = static_cast<size_t>(dim);
    for (int i = 0; i < n; ++i) {
        double best = kStartBest;
        labels[i] = -1;
        for (int c = 0; c < k; ++c) {
            const double dist =
                SquaredDistance(data + static_cast<size_t>(i) * d, centres + static_cast<size_t>(c) * d, dim);
            if (dist < best) {
                best = dist;
                labels[i] = c;
            }
        }
    }
    std::fill(counts, counts + k, 0);
    std::fill(centres, centres + static_cast<size_t>(k) * d, 0.0);
    for (int i = 0; i < n; ++i) {
        if (labels[i] < 0) continue;
        counts[labels[i]] += 1;
        for (int j = 0; j < dim; ++j)
            centres[static_cast<size_t>(labels[i]) * d + j] += data[static_cast<size_t>(i) * d + j];
    }
    for (int c = 0; c < k; ++c) {
        if (counts[c] == 0) continue;  // an empty cluster keeps the centre 0
        for (int j = 0; j < dim; ++j) centres[static_cast<size_t>(c) * d + j] /= counts[c];
    }
    auto costOf = [&](int i) {
        const int l = labels[i];
        const double dist =
            SquaredDistance(data + static_cast<size_t>(i) * d, centres + static_cast<size_t>(l) * d, dim);
        return counts[l] >= 2 ? dist * counts[l] / (counts[l] - 1) : dist;
    };
    // A point's cost depends only on its own cluster's centre and count, so reading it when the point is visited
    // gives the value a stored cost, refreshed after every transfer, would hold: same arithmetic, same bits, without
    // the walk over both changed clusters' points after each transfer.
    // Most points are far from moving: with each cluster's ratios n / (n - 1) (times the margin) and n / (n + 1)
    // kept, a point whose every gain is at least its cost by that margin, which covers the rounding of both the
    // ratios and the divided forms, stays without a division. Any other point, a cost outside the range where
    // that holds (subnormal products, overflow, NaN) or more clusters than kept ratios, takes the divided form.
    const bool bounded = k <= kBoundClusters;
    double stayRatio[kBoundClusters];
    double joinRatio[kBoundClusters];
    auto setRatios = [&](int c) {
        stayRatio[c] = counts[c] >= 2 ? static_cast<double>(counts[c]) / (counts[c] - 1) * kBoundMargin : 0.0;
        joinRatio[c] = static_cast<double>(counts[c]) / (counts[c] + 1);
    };
    if (bounded) {
        for (int c = 0; c < k; ++c) setRatios(c);
    }
    // The divided form: the point's cost against each other cluster's gain, the first smallest gain below the cost
    // taking the point; both clusters' means and counts follow.
    auto transfer = [&](int i, int l) {
        double best = costOf(i);
        int target = -1;
        for (int c = 0; c < k; ++c) {
            if (c == l) continue;
            const double gain =
                SquaredDistance(data + static_cast<size_t>(i) * d, centres + static_cast<size_t>(c) * d, dim) *
                counts[c] / (counts[c] + 1);
            if (gain < best) {
                best = gain;
                target = c;
            }
        }
        if (target < 0) return false;
        const double* x = data + static_cast<size_t>(i) * d;
        double* cl = centres + static_cast<size_t>(l) * d;
        double* ct = centres + static_cast<size_t>(target) * d;
        for (int j = 0; j < dim; ++j) {
            cl[j] = (cl[j] * counts[l] - x[j]) / (counts[l] - 1);
            ct[j] = (ct[j] * counts[target] + x[j]) / (counts[target] + 1);
        }
        counts[target] += 1;
        counts[l] -= 1;
        labels[i] = target;
        if (bounded) {
            setRatios(l);
            setRatios(target);
        }
        return true;
    };
    while (iterations < maxIter) {
        iterations += 1;
        bool moved = false;
        for (int i = 0; i < n; ++i) {
            const int l = labels[i];
            if (l < 0 || counts[l] < 2) continue;
            if (bounded) {
                const double* xi = data + static_cast<size_t>(i) * d;
                const double stay = SquaredDistance(xi, centres + static_cast<size_t>(l) * d, dim) * stayRatio[l];
                bool stays = stay >= kBoundLow && stay <= kBoundHigh;
                for (int c = 0; stays && c < k; ++c) {
                    if (c == l) continue;
                    stays = SquaredDistance(xi, centres + static_cast<size_t>(c) * d, dim) * joinRatio[c] >= stay;
                }
                if (stays) continue;
            }
            if (transfer(i, l)) moved = true;
        }
        if (!moved) break;
    }
}

// The filter's case: one dimension, three clusters, the arithmetic of KMeansRun ((x - c)^2 is never -0, so it
// equals the squared distance's 0 + (x - c)^2; the counts as doubles are exact).
//
// Each cluster l has a stay interval [low, high] of x - c_l: a point of l whose computed x - c_l lies in it stays,
// with no other test. With D = c_c - c_l, a = sqrt(n_c / (n_c + 1)) and b the square root of n_l / (n_l - 1) times
// the margin, for each other cluster c and y = x - c_l:
//  - towards c (y on D's side), |y| <= |D| a / (a + b) gives |y - D| a = (|D| - |y|) a >= |y| b;
//  - away from c, |y| <= |D| a / (b - a) gives |y - D| a = (|D| + |y|) a >= |y| b;
// so in exact arithmetic the gain (x - c_c)^2 n_c / (n_c + 1) is at least the cost (x - c_l)^2 n_l / (n_l - 1) times
// the margin, which exceeds the rounding of both divided forms (each within six units in the last place). The gain
// is then at least D^2 / 8, a normal number for centres at least 1e-140 apart (above any cost rounded in the
// subnormal range), and every product stays finite for centres within 1e100 (b - a is at least 4e-10, so |y| is
// below 1e110). The computed bounds are within a few units in the last place of the exact ones towards c, and
// within 2e-6 of them away from c (b - a is exact, a and b within two units each): they are shrunk by a millionth
// and a thousandth. Unless every cluster holds two points or more, every centre lies within 1e100 and each two are
// 1e-140 apart or more, the interval is empty and the cluster's points take the divided form.
//
// A transfer changes every interval; each is formed again when a point of its cluster next needs it. The points
// are visited in blocks of kBlock: each block keeps, per cluster, the least and the greatest x of its points, and
// a block whose every cluster's extremes lie in the cluster's interval holds no point that could move (x - c_l is
// monotone in x) and is passed over whole. A block visited point by point forms its extremes again. While many
// points move, forming intervals costs more than they save: a pass after one of many transfers takes the divided
// form for every point. Without room for the blocks (more than kOrbMaxMatches points) the intervals serve point
// by point. The divided passes after the first pass over a point inside its cluster's loose interval
// (LooseStayIntervals), one that holds across transfers until a centre has moved by its drift or the sizes by
// kLooseTransfers points, and form it again then.
//
// The tests run on pairs (x, -x): x - c_l >= low and c_l - x >= -high (the same bits as -(x - c_l), so the same
// test), in the two lanes of one SSE2 vector where there is one; extremes are kept as (least, -greatest). The
// clusters' centres, sizes and roots are kept twice over (cluster c at c and c + 3), so that the two other clusters
// of l, l + 1 and l + 2 in turn, are the pair at l + 1.
class ThreeMeans {
  public:
    ThreeMeans(int n, const double* data, int* labels) : n_(n), data_(data), labels_(labels) {}

    void Run(int maxIter, int& iterations, double* centres, int* counts) {
        Assign(centres);
        int lastTransfers = n_;
        [[maybe_unused]] bool first = true;  // (read by the SSE2 divided passes only)
        while (iterations < maxIter) {
            iterations += 1;
            int transfers = 0;
            if (lastTransfers > n_ / kDividedShare) {
#if defined(__SSE2__)
                transfers = first ? DividedPass<true>() : DividedPass<false>();
#else
                transfers = Pass<Mode::kDivided>();
#endif
            } else {
                for (int c = 0; c < kClusters; ++c) KeepRoots(c);
                Stale();
                transfers = blocks_ ? Pass<Mode::kBlocks>() : Pass<Mode::kPoints>();
            }
            lastTransfers = transfers;
            first = false;
            if (transfers == 0) break;
        }
        for (int c = 0; c < kClusters; ++c) {
            centres[c] = centre_[c];
            counts[c] = count_[c];
        }
    }

  private:
    static constexpr int kBlock = 12;
    static constexpr int kBlockPoints = kOrbMaxMatches;  // more points: no blocks
    static constexpr int kBlocks = (kBlockPoints + kBlock - 1) / kBlock;
    static constexpr int kDividedShare = 8;  // a pass after more than n / 8 transfers: the divided form throughout
    enum class Mode { kDivided, kPoints, kBlocks };
    // A cluster's interval test: shift (-c, c) added to (x, -x), then compared with bound (low, -high).
    struct alignas(16) Entry {
        double shift[2];
        double bound[2];
    };
    // Per cluster (least, -greatest) of a block's points.
    struct alignas(16) Extremes {
        double lanes[kClusters][2];
    };

  public:
    // Square roots of a cluster's stay ratio n / (n - 1) times the margin (0 for fewer than two points) and join
    // ratio n / (n + 1) (KMeansRun's expressions); sizes up to kOrbMaxMatches from a table formed once.
    struct Roots {
        double stay;
        double join;
    };
    static Roots RootsOf(int m) {
        const double stay = m >= 2 ? static_cast<double>(m) / (m - 1) * kBoundMargin : 0.0;
        return Roots{std::sqrt(stay), std::sqrt(static_cast<double>(m) / (m + 1))};
    }
    struct RootTable {
        RootTable() {
            for (int m = 0; m <= kOrbMaxMatches; ++m) roots[m] = RootsOf(m);
        }
        Roots roots[kOrbMaxMatches + 1];
    };
    static Roots RootsAt(int m) {
        static const RootTable table;
        return m >= 0 && m <= kOrbMaxMatches ? table.roots[m] : RootsOf(m);
    }

  private:
#if defined(__SSE2__)
    using Pair = __m128d;
    static Pair PairOf(double x) { return _mm_xor_pd(_mm_set1_pd(x), _mm_set_pd(-0.0, 0.0)); }
    static bool Inside(Pair pair, const Entry& e) {
        const __m128d shifted = _mm_add_pd(pair, _mm_load_pd(e.shift));
        return _mm_movemask_pd(_mm_cmpge_pd(shifted, _mm_load_pd(e.bound))) == 3;
    }
    static void Widen(double* lanes, Pair pair) { _mm_store_pd(lanes, _mm_min_pd(_mm_load_pd(lanes), pair)); }
    static Pair Load(const double* lanes) { return _mm_load_pd(lanes); }
    // Two neighbours, each from its own load: a transfer writes the kept values one at a time, and a vector load
    // spanning two such writes waits for both to leave the store buffer.
    static __m128d LoadTwo(const double* p) { return _mm_loadh_pd(_mm_load_sd(p), p + 1); }
#else
    struct Pair {
        double lane[2];
    };
    static Pair PairOf(double x) { return Pair{{x, -x}}; }
    static bool Inside(const Pair& p, const Entry& e) {
        return p.lane[0] + e.shift[0] >= e.bound[0] && p.lane[1] + e.shift[1] >= e.bound[1];
    }
    static void Widen(double* lanes, const Pair& p) {
        lanes[0] = std::min(lanes[0], p.lane[0]);
        lanes[1] = std::min(lanes[1], p.lane[1]);
    }
    static Pair Load(const double* lanes) { return Pair{{lanes[0], lanes[1]}}; }
#endif

    static void Clear(Extremes& e) {
        for (auto& lanes : e.lanes) lanes[0] = lanes[1] = std::numeric_limits<double>::infinity();
    }

    // The first assignment (the same comparisons) and the means. The blocks' extremes are left to the first pass,
    // which always takes the divided form (lastTransfers starts at n) and forms them.
    void Assign(const double* centres) {
        // With the first two centres equal (the filter starts them at the kept median and the median, often the same
        // value) the second's distance equals the first's and never wins: it is not formed.
        if (centres[0] == centres[1]) {
            Assign<true>(centres);
        } else {
            Assign<false>(centres);
        }
    }
    template <bool kTwinStart>
    void Assign(const double* centres) {
        double sum0 = 0.0;
        double sum1 = 0.0;
        double sum2 = 0.0;
        int size0 = 0;
        int size1 = 0;
        int size2 = 0;
        const double c0 = centres[0];
        const double c1 = centres[1];
        const double c2 = centres[2];
        for (int i = 0; i < n_; ++i) {
            const double x = data_[i];
            double best = kStartBest;
            int label = -1;
            const double d0 = (x - c0) * (x - c0);
            const double d2 = (x - c2) * (x - c2);
            if (d0 < best) {
                best = d0;
                label = 0;
            }
            if (!kTwinStart) {
                const double d1 = (x - c1) * (x - c1);
                if (d1 < best) {
                    best = d1;
                    label = 1;
                }
            }
            if (d2 < best) label = 2;
            labels_[i] = label;
            // (each cluster's sum and size in registers of their own: a sum held in memory and indexed by the label
            // waits for its last store before every add)
            if (label == 0) {
                sum0 += x;
                size0 += 1;
            } else if (label == 1) {
                sum1 += x;
                size1 += 1;
            } else if (label == 2) {
                sum2 += x;
                size2 += 1;
            }
        }
        const double sums[kClusters] = {sum0, sum1, sum2};
        const int sizes[kClusters] = {size0, size1, size2};
        for (int c = 0; c < kClusters; ++c) {
            // an empty cluster keeps the centre 0
            Keep(c, sizes[c] == 0 ? 0.0 : sums[c] / sizes[c], sizes[c]);
        }
    }

    // Cluster c's centre and size.
    void Keep(int c, double centre, int count) {
        centre_[c] = centre_[c + kClusters] = centre;
        size_[c] = size_[c + kClusters] = count;
        count_[c] = count;
    }
    // Its roots, for the intervals.
    void KeepRoots(int c) {
        const Roots r = RootsAt(count_[c]);
        rootJoin_[c] = rootJoin_[c + kClusters] = r.join;
        rootStay_[c] = r.stay;
    }

    // Every interval to be formed again when needed (a bound of not-a-number). The entry of label -1 holds
    // not-a-number values: its points fail the test and are passed over.
    void Stale() {
        constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
        entries_[0] = Entry{{kNan, kNan}, {kNan, kNan}};
        for (int c = 0; c < kClusters; ++c) entries_[c + 1] = Entry{{-centre_[c], centre_[c]}, {kNan, kNan}};
        allTwo_ = std::min({count_[0], count_[1], count_[2]}) >= 2;
        stale_ = true;
    }
    // The same after a transfer from l to t.
    void Stale(int l, int t) {
        constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
        KeepRoots(l);
        KeepRoots(t);
        entries_[l + 1] = Entry{{-centre_[l], centre_[l]}, {kNan, kNan}};
        entries_[t + 1] = Entry{{-centre_[t], centre_[t]}, {kNan, kNan}};
        entries_[kClusters - l - t + 1].bound[0] = kNan;
        allTwo_ = std::min({count_[0], count_[1], count_[2]}) >= 2;
        stale_ = true;
    }

    // The interval of cluster l: empty (1, 1: x - c >= 1 and c - x >= 1 exclude each other) unless every cluster
    // holds two points or more, the three centres lie within 1e100 and l's is 1e-140 or more from the others.
    void FormInterval(int l) {
        Entry& entry = entries_[l + 1];
        const double cl = centre_[l];
        if (!allTwo_ || !(std::fabs(cl) <= kReachCentreMax)) {
            entry.bound[0] = entry.bound[1] = 1.0;
            return;
        }
        const double b = rootStay_[l];
#if defined(__SSE2__)
        const __m128d others = LoadTwo(centre_ + l + 1);
        const __m128d apart = _mm_sub_pd(others, _mm_set1_pd(cl));
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d size = _mm_andnot_pd(sign, apart);
        const __m128d valid = _mm_and_pd(_mm_cmpge_pd(size, _mm_set1_pd(kReachMinApart)),
                                         _mm_cmple_pd(_mm_andnot_pd(sign, others), _mm_set1_pd(kReachCentreMax)));
        if (_mm_movemask_pd(valid) != 3) {
            entry.bound[0] = entry.bound[1] = 1.0;
            return;
        }
        const __m128d a = LoadTwo(rootJoin_ + l + 1);
        const __m128d bb = _mm_set1_pd(b);
        const __m128d towards =
            _mm_mul_pd(_mm_mul_pd(size, _mm_div_pd(a, _mm_add_pd(a, bb))), _mm_set1_pd(kReachShrink));
        const __m128d away = _mm_mul_pd(_mm_mul_pd(size, _mm_div_pd(a, _mm_sub_pd(bb, a))), _mm_set1_pd(kAwayShrink));
        const __m128d above = _mm_cmpgt_pd(apart, _mm_setzero_pd());
        const __m128d highs = _mm_or_pd(_mm_and_pd(above, towards), _mm_andnot_pd(above, away));
        const __m128d negLows = _mm_or_pd(_mm_and_pd(above, away), _mm_andnot_pd(above, towards));
        // (min of the -low candidates, min of the high candidates), stored as (low, -high)
        const __m128d mins = _mm_min_pd(_mm_unpacklo_pd(negLows, highs), _mm_unpackhi_pd(negLows, highs));
        _mm_store_pd(entry.bound, _mm_xor_pd(mins, sign));
#else
        double high = std::numeric_limits<double>::infinity();
        double negLow = std::numeric_limits<double>::infinity();
        for (int o = l + 1; o <= l + 2; ++o) {
            const double apart = centre_[o] - cl;
            if (!(std::fabs(centre_[o]) <= kReachCentreMax && std::fabs(apart) >= kReachMinApart)) {
                entry.bound[0] = entry.bound[1] = 1.0;
                return;
            }
            const double a = rootJoin_[o];
            const double towards = std::fabs(apart) * (a / (a + b)) * kReachShrink;
            const double away = std::fabs(apart) * (a / (b - a)) * kAwayShrink;
            high = std::min(high, apart > 0.0 ? towards : away);
            negLow = std::min(negLow, apart > 0.0 ? away : towards);
        }
        entry.bound[0] = -negLow;
        entry.bound[1] = -high;
#endif
    }

    void FormIntervals() {
        for (int c = 0; c < kClusters; ++c) {
            if (std::isnan(entries_[c + 1].bound[0])) FormInterval(c);
        }
        stale_ = false;
    }

    bool BlockStays(int b) const {
        const Extremes& e = extremes_[b];
        return Inside(Load(e.lanes[0]), entries_[1]) && Inside(Load(e.lanes[1]), entries_[2]) &&
               Inside(Load(e.lanes[2]), entries_[3]);
    }

    // One pass in the points' order; answers the number of transfers.
    template <Mode kMode>
    int Pass() {
        int transfers = 0;
        const double* const data = data_;
        int* const labels = labels_;
        for (int b = 0, i0 = 0; i0 < n_; ++b, i0 += kBlock) {
            if (kMode == Mode::kBlocks) {
                if (stale_) FormIntervals();
                if (BlockStays(b)) continue;
            }
            Extremes e;
            Clear(e);
            const int i1 = std::min(n_, i0 + kBlock);
            for (int i = i0; i < i1; ++i) {
                int l = labels[i];
                const double x = data[i];
                const Pair pair = PairOf(x);
                if (kMode == Mode::kDivided) {
                    if (l < 0) continue;
                    const int t = Transfer<kMode>(i, l, x);
                    if (t >= 0) {
                        ++transfers;
                        l = t;
                    }
                } else if (!Inside(pair, entries_[l + 1])) {
                    if (l < 0) continue;
                    if (std::isnan(entries_[l + 1].bound[0])) FormInterval(l);
                    if (!Inside(pair, entries_[l + 1])) {
                        const int t = Transfer<kMode>(i, l, x);
                        if (t >= 0) {
                            ++transfers;
                            l = t;
                        }
                    }
                }
                Widen(e.lanes[l], pair);
            }
            if (blocks_) extremes_[b] = e;
        }
        return transfers;
    }

    // The divided form: the point's cost against each other cluster's gain, the first smallest gain below the cost
    // taking the point (a cluster of fewer than two points keeps its points); both clusters' means and counts
    // follow. Answers the cluster the point joined, or -1.
    template <Mode kMode>
    int Transfer(int i, int l, double x) {
        const double ml = size_[l];
        if (!(ml >= 2.0)) return -1;
        const double dl = x - centre_[l];
        const double cost = dl * dl * ml / (ml - 1.0);
        double gains[2];
#if defined(__SSE2__)
        const __m128d d = _mm_sub_pd(_mm_set1_pd(x), LoadTwo(centre_ + l + 1));
        const __m128d sizes = LoadTwo(size_ + l + 1);
        const __m128d g = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(d, d), sizes), _mm_add_pd(sizes, _mm_set1_pd(1.0)));
        if (_mm_movemask_pd(_mm_cmplt_pd(g, _mm_set1_pd(cost))) == 0) return -1;
        _mm_storeu_pd(gains, g);
#else
        bool any = false;
        for (int o = 0; o < 2; ++o) {
            const double d = x - centre_[l + 1 + o];
            gains[o] = d * d * size_[l + 1 + o] / (size_[l + 1 + o] + 1.0);
            any = any || gains[o] < cost;
        }
        if (!any) return -1;
#endif
        // The other clusters in ascending order: l + 1 and l + 2 for clusters 0 and 2, the other way round for 1.
        const int first = l == 1 ? 1 : 0;
        int target = -1;
        if (gains[first] < cost) {
            target = first;
            if (gains[1 - first] < gains[first]) target = 1 - first;
        } else {
            target = 1 - first;
        }
        target = kNext[l][target];
        const double mt = size_[target];
        Keep(l, (centre_[l] * ml - x) / (ml - 1.0), count_[l] - 1);
        Keep(target, (centre_[target] * mt + x) / (mt + 1.0), count_[target] + 1);
        labels_[i] = target;
        if (kMode != Mode::kDivided) Stale(l, target);
        return target;
    }

    static constexpr int kNext[kClusters][2] = {{1, 2}, {2, 0}, {0, 1}};

#if defined(__SSE2__)
    // The divided passes (over every point) with the clusters' centres and sizes held in registers: the point's
    // cluster picks the code (each with its clusters fixed), so a transfer's new centres feed the next visit without a
    // write and a read, and that choice, made from the labels alone, is known ahead of the transfers. The kept values
    // are written back after the pass.
    struct Held {
        double centre[kClusters];
        double size[kClusters];
    };

    // kAhead: the centres a transfer would give formed before its decision (the first pass, where about every
    // second point moves). The later passes pass over the points inside the loose intervals.
    template <bool kAhead>
    int DividedPass() {
        Held h;
        for (int c = 0; c < kClusters; ++c) {
            h.centre[c] = centre_[c];
            h.size[c] = size_[c];
        }
        if (!kAhead) FormLoose(h.centre[0], h.centre[1], h.centre[2], h.size[0], h.size[1], h.size[2]);
        int transfers = 0;
        // The blocks' extremes serve a pass in blocks only; once this pass has made enough transfers for the next to
        // take the divided form again (which forms them all), the rest of the pass leaves them out.
        const int divideAgain = n_ / kDividedShare;
        int b = 0;
        int i0 = 0;
        for (; i0 < n_ && transfers <= divideAgain; ++b, i0 += kBlock) {
            Extremes e;
            Clear(e);
            transfers += DividedBlock<true, kAhead>(h, i0, std::min(n_, i0 + kBlock), e);
            if (blocks_) extremes_[b] = e;
        }
        for (; i0 < n_; i0 += kBlock) {
            Extremes unused;
            transfers += DividedBlock<false, kAhead>(h, i0, std::min(n_, i0 + kBlock), unused);
        }
        for (int c = 0; c < kClusters; ++c) Keep(c, h.centre[c], static_cast<int>(h.size[c]));
        return transfers;
    }

    // The points i0 to i1 of a divided pass, their extremes into e when kExtremes; answers the transfers.
    template <bool kExtremes, bool kAhead>
    __attribute__((always_inline)) int DividedBlock(Held& h, int i0, int i1, Extremes& e) {
        int transfers = 0;
        const double* const data = data_;
        int* const labels = labels_;
        for (int i = i0; i < i1; ++i) {
            int l = labels[i];
            const double x = data[i];
            if (!kAhead && Inside(PairOf(x), loose_[l + 1])) {
                if (kExtremes) Widen(e.lanes[l], PairOf(x));
                continue;
            }
            int t = -1;
            if (l == 0) {
                t = HeldTransfer<0, kAhead>(h, x);
            } else if (l == 1) {
                t = HeldTransfer<1, kAhead>(h, x);
            } else if (l == 2) {
                t = HeldTransfer<2, kAhead>(h, x);
            } else {
                continue;
            }
            if (t >= 0) {
                ++transfers;
                labels[i] = t;
                if (!kAhead && (--looseLeft_ < 0 || !(std::fabs(h.centre[l] - looseCentre_[l]) <= looseDrift_) ||
                                !(std::fabs(h.centre[t] - looseCentre_[t]) <= looseDrift_))) {
                    FormLoose(h.centre[0], h.centre[1], h.centre[2], h.size[0], h.size[1], h.size[2]);
                }
                l = t;
            }
            if (kExtremes) Widen(e.lanes[l], PairOf(x));
        }
        return transfers;
    }

    // The loose intervals of the held values (LooseStayIntervals), formed again when a transfer leaves the states
    // they hold for: a centre further than their drift from its value here, or more than kLooseTransfers transfers.
    __attribute__((noinline)) void FormLoose(double c0, double c1, double c2, double m0, double m1, double m2) {
        constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
        const double centre[kClusters] = {c0, c1, c2};
        const double size[kClusters] = {m0, m1, m2};
        double low[kClusters];
        double high[kClusters];
        const double drift = LooseStayIntervals(centre, size, kLooseTransfers, low, high);
        loose_[0] = Entry{{kNan, kNan}, {kNan, kNan}};
        for (int l = 0; l < kClusters; ++l) {
            looseCentre_[l] = centre[l];
            loose_[l + 1] = Entry{{-centre[l], centre[l]}, {low[l], -high[l]}};
        }
        // (a computed distance within this is within drift)
        looseDrift_ = drift > 0.0 ? drift * (1.0 - 0x1p-30) : std::numeric_limits<double>::infinity();
        looseLeft_ = kLooseTransfers;
    }

    // The divided form for a point of cluster L (lane 0 holds cluster L + 1, lane 1 cluster L + 2, wrapped), with the
    // centres a transfer would give (the point's cluster without it, each other cluster with it) formed before the
    // decision when kAhead, next to the gains: in a frame's first pass the transfer branch is mispredicted about every
    // second visit, and the next visit then finds them formed. The later divided passes move few points and form
    // them after the decision. The same expressions, so the same bits.
    //
    // The decision itself is made without the two quotients where products settle it. With P = (x - c_l)^2 n_l and
    // Q = n_l - 1 (cost = P / Q), G = (x - c_o)^2 n_o and R = n_o + 1 (gain = G / R), each as computed, Q and R exact:
    // when the computed A = G Q and B = P R lie in [1e-280, 1e280] (the test takes a range within it, read from the
    // products' high 32 bits), P, G and both quotients are normal too (Q and R are below 2^32), so each rounding is
    // within u = 2^-53 of its exact value. Then A < B k (computed, k = 1 -
    // 1e-12) gives G / R < (P / Q) k (1 + u)^3 and the rounded gain below the rounded cost, k (1 + u)^5 being below 1;
    // B < A k gives the gain above the cost the same way. A lane in neither case (products that close: ties and
    // points at the flip), out of that range (zeros, subnormal or huge products, not-a-number) or both lanes below
    // the cost (the smaller gain decides) take the quotients as before.
    // Answers the cluster the point joined, or -1; a cluster of fewer than two points keeps its points.
    template <int L, bool kAhead>
    __attribute__((always_inline)) static int HeldTransfer(Held& h, double x) {
        constexpr int kA = (L + 1) % kClusters;  // lane 0
        constexpr int kB = (L + 2) % kClusters;  // lane 1
        const double ml = h.size[L];
        if (!(ml >= 2.0)) return -1;
        const double cl = h.centre[L];
        const double dl = x - cl;
        const double stayTop = dl * dl * ml;  // P
        const double stayBottom = ml - 1.0;   // Q
        double leave = kAhead ? (cl * ml - x) / stayBottom : 0.0;
        const __m128d xx = _mm_set1_pd(x);
        const __m128d others = _mm_set_pd(h.centre[kB], h.centre[kA]);
        const __m128d sizes = _mm_set_pd(h.size[kB], h.size[kA]);
        const __m128d grown = _mm_add_pd(sizes, _mm_set1_pd(1.0));  // R
        const __m128d d = _mm_sub_pd(xx, others);
        const __m128d joinTop = _mm_mul_pd(_mm_mul_pd(d, d), sizes);  // G
        __m128d join = kAhead ? _mm_div_pd(_mm_add_pd(_mm_mul_pd(others, sizes), xx), grown) : _mm_setzero_pd();
        const __m128d crossJoin = _mm_mul_pd(joinTop, _mm_set1_pd(stayBottom));  // A
        const __m128d crossStay = _mm_mul_pd(_mm_set1_pd(stayTop), grown);       // B
        // (the four products' high 32 bits as integers: for a double of either sign, zero, subnormal, infinite or
        // not-a-number they fall outside the range's; inside it, in the order of the values)
        const __m128i highs = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castpd_ps(crossJoin), _mm_castpd_ps(crossStay), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i inRange = _mm_andnot_si128(_mm_cmpgt_epi32(highs, _mm_set1_epi32(kCrossHighHigh)),
                                                 _mm_cmpgt_epi32(highs, _mm_set1_epi32(kCrossLowHigh - 1)));
        const __m128d margin = _mm_set1_pd(kCrossMargin);
        const int surelyBelow = _mm_movemask_pd(_mm_cmplt_pd(crossJoin, _mm_mul_pd(crossStay, margin)));
        const int surelyAbove = _mm_movemask_pd(_mm_cmplt_pd(crossStay, _mm_mul_pd(crossJoin, margin)));
        int below = surelyBelow;
        __m128d g = _mm_setzero_pd();
        if (_mm_movemask_ps(_mm_castsi128_ps(inRange)) != 15 || (surelyBelow | surelyAbove) != 3 || surelyBelow == 3) {
            const double cost = stayTop / stayBottom;
            g = _mm_div_pd(joinTop, grown);
            below = _mm_movemask_pd(_mm_cmplt_pd(g, _mm_set1_pd(cost)));
        }
        if (below == 0) return -1;
        if (!kAhead) {
            leave = (cl * ml - x) / stayBottom;
            join = _mm_div_pd(_mm_add_pd(_mm_mul_pd(others, sizes), xx), grown);
        }
        // Lane kFirst holds the lower of the two clusters: it takes the point when below the cost and, if both are
        // (the gains then formed), the other lane's gain is not smaller.
        constexpr int kFirst = L == 1 ? 1 : 0;
        const int smaller = _mm_movemask_pd(_mm_cmplt_pd(_mm_shuffle_pd(g, g, 1), g));
        const bool firstTakes = ((below >> kFirst) & 1) != 0 && (below != 3 || ((smaller >> kFirst) & 1) == 0);
        const bool laneA = firstTakes == (kFirst == 0);
        // (a branch on the lane, which the points' usual direction makes predictable; the cluster not joined keeps
        // its values)
        if (laneA) {
            h.centre[kA] = _mm_cvtsd_f64(join);
            h.size[kA] = _mm_cvtsd_f64(grown);
        } else {
            h.centre[kB] = _mm_cvtsd_f64(_mm_unpackhi_pd(join, join));
            h.size[kB] = _mm_cvtsd_f64(_mm_unpackhi_pd(grown, grown));
        }
        h.centre[L] = leave;
        h.size[L] = stayBottom;
        return laneA ? kA : kB;
    }
#endif

    const int n_;
    const double* const data_;
    int* const labels_;
    const bool blocks_ = n_ <= kBlockPoints;
    bool stale_ = true;
    bool allTwo_ = false;
    int count_[kClusters];
    // Cluster c at c and c + 3.
    double centre_[2 * kClusters];
    double size_[2 * kClusters];
    double rootJoin_[2 * kClusters];
    double rootStay_[kClusters];
    Entry entries_[kClusters + 1];
    Extremes extremes_[kBlocks];
#if defined(__SSE2__)
    static constexpr int kLooseTransfers = 16;
    Entry loose_[kClusters + 1];
    double looseCentre_[kClusters];
    double looseDrift_ = 0.0;
    int looseLeft_ = 0;
#endif
};

}  // namespace

double LooseStayIntervals(const double* centres, const double* sizes, int transfers, double* lows, double* highs) {
    // The stay intervals (ThreeMeans) of the worst such state: each centre distance |D| less 2 drift, the roots of
    // the sizes less transfers (the join root grows with the other cluster's size, the stay root falls with the
    // point's own), each side's bound less drift (the point's own centre moves by that much). Drift is 1/32 of the
    // least centre distance, so that every such state keeps the sizes, the centres' range and distance the stay
    // intervals' argument needs; the computed bounds then lie below the exact ones by the shrink factors' margins.
    const double c0 = centres[0];
    const double c1 = centres[1];
    const double c2 = centres[2];
    const double apart = std::min({std::fabs(c1 - c0), std::fabs(c2 - c1), std::fabs(c0 - c2)});
    const double drift = apart * (1.0 / 32.0);
    const bool valid = transfers >= 0 && std::min({sizes[0], sizes[1], sizes[2]}) >= transfers + 2.0 &&
                       std::max({std::fabs(c0), std::fabs(c1), std::fabs(c2)}) <= kReachCentreMax / 2.0 &&
                       apart >= 2.0 * kReachMinApart;
    for (int l = 0; l < kClusters; ++l) {
        lows[l] = 1.0;
        highs[l] = -1.0;
    }
    if (!valid) return 0.0;
    double stay[kClusters];
    double join[kClusters];
    for (int c = 0; c < kClusters; ++c) {
        const ThreeMeans::Roots r = ThreeMeans::RootsAt(static_cast<int>(sizes[c]) - transfers);
        stay[c] = r.stay;
        join[c] = r.join;
    }
    for (int l = 0; l < kClusters; ++l) {
        const int o1 = (l + 1) % kClusters;
        const int o2 = (l + 2) % kClusters;
        const double b = stay[l];
#if defined(__SSE2__)
        // (both other clusters in the lanes, the scalar expressions lane by lane)
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d d = _mm_sub_pd(_mm_set_pd(centres[o2], centres[o1]), _mm_set1_pd(centres[l]));
        const __m128d reduced = _mm_sub_pd(_mm_andnot_pd(sign, d), _mm_set1_pd(2.0 * drift));
        const __m128d a = _mm_set_pd(join[o2], join[o1]);
        const __m128d bb = _mm_set1_pd(b);
        const __m128d shift = _mm_set1_pd(drift);
        const __m128d towards = _mm_sub_pd(
            _mm_mul_pd(_mm_mul_pd(reduced, _mm_div_pd(a, _mm_add_pd(a, bb))), _mm_set1_pd(kReachShrink)), shift);
        const __m128d away = _mm_sub_pd(
            _mm_mul_pd(_mm_mul_pd(reduced, _mm_div_pd(a, _mm_sub_pd(bb, a))), _mm_set1_pd(kAwayShrink)), shift);
        const __m128d above = _mm_cmpgt_pd(d, _mm_setzero_pd());
        const __m128d high2 = _mm_or_pd(_mm_and_pd(above, towards), _mm_andnot_pd(above, away));
        const __m128d negLow2 = _mm_or_pd(_mm_and_pd(above, away), _mm_andnot_pd(above, towards));
        const __m128d high = _mm_min_sd(high2, _mm_unpackhi_pd(high2, high2));
        const __m128d negLow = _mm_min_sd(negLow2, _mm_unpackhi_pd(negLow2, negLow2));
        lows[l] = -_mm_cvtsd_f64(negLow);
        highs[l] = _mm_cvtsd_f64(high);
#else
        double high = std::numeric_limits<double>::infinity();
        double negLow = std::numeric_limits<double>::infinity();
        for (const int o : {o1, o2}) {
            const double d = centres[o] - centres[l];
            const double reduced = std::fabs(d) - 2.0 * drift;
            const double a = join[o];
            const double towards = reduced * (a / (a + b)) * kReachShrink - drift;
            const double away = reduced * (a / (b - a)) * kAwayShrink - drift;
            high = std::min(high, d > 0.0 ? towards : away);
            negLow = std::min(negLow, d > 0.0 ? away : towards);
        }
        lows[l] = -negLow;
        highs[l] = high;
#endif
    }
    return drift;
}

int KMeansAlgo(int dim, int n, int k, int maxIter, int& iterations, const double* data, int* labels, double* centres,
               int* counts) {
    iterations = 0;
    if (n < 1 || dim < 1 || k < 1) return -1;
    if (dim == 1 && k == kClusters) {
        ThreeMeans(n, data, labels).Run(maxIter, iterations, centres, counts);
    } else if (dim == 1) {
        KMeansRun<1>(dim, n, k, maxIter, iterations, data, labels, centres, counts);
    } else {
        KMeansRun<0>(dim, n, k, maxIter, iterations, data, labels, centres, counts);
    }
    return 0;
}

float PairLengthDeviation(const double* dist, int n, double median) {
    // The same squares in four sums, then joined: four chains of additions instead of one. Both this sum and the
    // in-order one add the same n non-negative terms, so each lies within a relative (n - 1) u / (1 - (n - 1) u) of
    // their exact sum (u = 2^-53; an addition with a subnormal result is exact): the in-order sum lies in
    // [sum (1 - r), sum (1 + r)] for r = 3 n u, even after the rounding of 1 - r, 1 + r and of those products. The
    // deviation is a chain of monotone roundings of its sum (quotient, root, float), so where both ends of that range
    // give the same float, so does the in-order sum; a sum too large for a float deviation gives infinity at both
    // ends and in order. Ends that straddle a float, or not-a-number, take the in-order chain.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; ++j) sums[j] += (dist[i + j] - median) * (dist[i + j] - median);
    }
    for (; i < n; ++i) sums[0] += (dist[i] - median) * (dist[i] - median);
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const double r = 3.0 * static_cast<double>(n) * 0x1p-53;
    const float low = static_cast<float>(std::sqrt(sum * (1.0 - r) / n));
    const float high = static_cast<float>(std::sqrt(sum * (1.0 + r) / n));
    if (low == high) return low;
    double spread = 0.0;
    for (int p = 0; p < n; ++p) spread += (dist[p] - median) * (dist[p] - median);
    return static_cast<float>(std::sqrt(spread / n));
}

void PairLengthStarts(int k, const std::vector<FeaturePoint>& preWarp, const std::vector<FeaturePoint>& curU, int n,
                      double* dist, double& median, double& keptMedian) {
    double sorted[kOrbMaxMatches];
    double kept[kOrbMaxMatches];
    int keptNum = 0;
    static_assert(sizeof(FeaturePoint) == 2 * sizeof(float), "pairs of points are read as four floats");
    // The lengths are never -0 (a square root of a sum of squares); a NaN (a coordinate not finite) is noted.
    bool anyNan = false;
    // The least and the greatest length (meaningful without NaN).
    double least = std::numeric_limits<double>::infinity();
    double greatest = 0.0;
    int i0 = 0;
#if defined(__SSE2__)
    {
        // Two pairs a step: the float differences in four lanes, then each pair's lengths in double lanes, the
        // scalar expression's operations lane by lane.
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128d nan = _mm_setzero_pd();
        __m128d low = _mm_set1_pd(least);
        __m128d high = _mm_set1_pd(greatest);
        for (; i0 + 2 <= n; i0 += 2) {
            const __m128 c = _mm_loadu_ps(&curU[static_cast<size_t>(i0)].x);
            const __m128 p = _mm_loadu_ps(&preWarp[static_cast<size_t>(i0)].x);
            const __m128 d = _mm_and_ps(_mm_sub_ps(c, p), magnitude);
            const __m128d first = _mm_cvtps_pd(d);
            const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(d, d));
            const __m128d sq1 = _mm_mul_pd(first, first);
            const __m128d sq2 = _mm_mul_pd(second, second);
            const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(sq1, sq2), _mm_unpackhi_pd(sq1, sq2)));
            nan = _mm_or_pd(nan, _mm_cmpunord_pd(length, length));
            low = _mm_min_pd(low, length);
            high = _mm_max_pd(high, length);
            _mm_storeu_pd(dist + i0, length);
            _mm_storeu_pd(sorted + i0, length);
        }
        anyNan = _mm_movemask_pd(nan) != 0;
        least = std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
        greatest = std::max(_mm_cvtsd_f64(high), _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
    }
#endif
    for (int i = i0; i < n; ++i) {
        const float dx = std::fabs(curU[static_cast<size_t>(i)].x - preWarp[static_cast<size_t>(i)].x);
        const float dy = std::fabs(curU[static_cast<size_t>(i)].y - preWarp[static_cast<size_t>(i)].y);
        dist[i] = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        sorted[i] = dist[i];
        anyNan = anyNan || std::isnan(dist[i]);
        least = std::min(least, dist[i]);
        greatest = std::max(greatest, dist[i]);
    }
    // Without NaN (and -0) the selection by the bits gives the full sort's value; sorted stays in pair order.
    LengthRanks ranks(sorted, anyNan ? 0 : n, least, greatest, kept);  // kept is filled after the median
    median = anyNan ? SortedValueAt(sorted, n, n / 2) : ranks.At(n / 2);
    const float stdDev = PairLengthDeviation(dist, n, median);
    const double threshold = stdDev > kMaxThreshold ? kMaxThreshold : median + 2.5 * stdDev;
    EIS_LOGD(SWITCH_GENERAL, "k=%d, diffMean %f, std %f, diffThreshold %f", k, median, stdDev, threshold);
    int placeholdersWithin = 0;  // pairs with a placeholder and a length within the threshold
    // Without branches on the pair (the outliers and placeholders lie anywhere in the list): every length is
    // written at the end of the kept ones and counted when kept.
    const FeaturePoint* const cur = curU.data();
    const FeaturePoint* const pre = preWarp.data();
    int i1 = 0;
#if defined(__SSE2__)
    {
        // Two pairs a step: the comparisons in double lanes, the points' x (lanes 0 and 2 of a pair of points)
        // against the placeholder in float lanes, moved to the pairs' double lanes.
        const __m128d limit = _mm_set1_pd(threshold);
        const __m128d rejected = _mm_set1_pd(kRejectedDist);
        const __m128 invalid = _mm_set1_ps(kInvalidFeatureCoord);
        for (; i1 + 2 <= n; i1 += 2) {
            const __m128d length = _mm_loadu_pd(dist + i1);
            const __m128d within = _mm_cmpngt_pd(length, limit);
            const __m128 marks = _mm_or_ps(_mm_cmpeq_ps(_mm_loadu_ps(&cur[i1].x), invalid),
                                           _mm_cmpeq_ps(_mm_loadu_ps(&pre[i1].x), invalid));
            const __m128d placeholder = _mm_castps_pd(_mm_shuffle_ps(marks, marks, _MM_SHUFFLE(2, 2, 0, 0)));
            const __m128d keep = _mm_andnot_pd(placeholder, within);
            const int kept2 = _mm_movemask_pd(keep);
            const int placed2 = _mm_movemask_pd(_mm_and_pd(placeholder, within));
            placeholdersWithin += (placed2 & 1) + (placed2 >> 1);
            _mm_storel_pd(kept + keptNum, length);
            keptNum += kept2 & 1;
            _mm_storeh_pd(kept + keptNum, length);
            keptNum += kept2 >> 1;
            _mm_storeu_pd(dist + i1, _mm_or_pd(_mm_and_pd(keep, length), _mm_andnot_pd(keep, rejected)));
        }
    }
#endif
    for (int i = i1; i < n; ++i) {
        const double length = dist[i];
        const bool within = !(length > threshold);
        const bool placeholder = IsPlaceholder(cur[i].x) || IsPlaceholder(pre[i].x);
        const bool keep = within && !placeholder;
        placeholdersWithin += within && placeholder ? 1 : 0;
        kept[keptNum] = length;
        keptNum += keep ? 1 : 0;
        dist[i] = keep ? length : kRejectedDist;
    }
    // With nothing kept the background starts at the median. Without a placeholder within the threshold the kept
    // lengths are all those within it, the keptNum least of all lengths: their median is the value at keptNum / 2 of
    // the full order (or the median itself). A NaN takes the full sorts throughout.
    keptMedian = median;
    if (keptNum > 0) {
        const int pos = keptNum / 2;
        if (anyNan) {
            keptMedian = SortedValueAt(kept, keptNum, pos);
        } else if (placeholdersWithin > 0) {
            keptMedian = SelectByBits(kept, keptNum, pos);
        } else if (pos < n / 2) {
            keptMedian = ranks.At(pos);  // kept, its work room, is not read after this
        }
    }
}

void FilterFrontPairByKmeans(int k, const std::vector<FeaturePoint>& preWarp, std::vector<FeaturePoint>& curU,
                             OrbResult& r, std::vector<int>& labels) {
    const size_t m = preWarp.size();
    if (m < static_cast<size_t>(kMinPairs) || m != curU.size() || m > static_cast<size_t>(kOrbMaxMatches) ||
        labels.size() < m) {
        EIS_LOGD(SWITCH_GENERAL, "kp1Warp.size() is %lu, less than %d", static_cast<unsigned long>(m), kMinPairs);
        return;
    }
    const int n = static_cast<int>(m);
    double dist[kOrbMaxMatches];
    double median = 0.0;
    double keptMedian = 0.0;
    PairLengthStarts(k, preWarp, curU, n, dist, median, keptMedian);
    double centres[kClusters] = {keptMedian, median, kRejectedDist};
    int counts[kClusters] = {0, 0, 0};
    int iterations = 0;
    const int ret = KMeansAlgo(1, n, kClusters, kMaxPasses, iterations, dist, labels.data(), centres, counts);
    if (ret != 0) {
        EIS_LOGE("kmeans algo execute failed. code %d", ret);
        return;
    }
    const double c0 = centres[0];
    const double c1 = centres[1];
    const double c2 = centres[2];
    int back = 0;
    if (c1 < c0) back = 1;
    if (c2 < std::min(c0, c1)) back = 2;
    int outlier = 0;
    if (c1 > c0) outlier = 1;
    if (c2 > std::max(c0, c1)) outlier = 2;
    int middle = 2;
    if (c2 > std::max(c0, c1)) {
        middle = c1 >= c0 ? 1 : 0;
    } else if (c2 < std::min(c0, c1)) {
        middle = c1 <= c0 ? 1 : 0;
    }
    EIS_LOGD(SWITCH_GENERAL, "cluster center: %lf %lf %lf, labelback: %d %d %d", c0, c1, c2, back, middle, outlier);
    const bool mergePre = std::fabs(centres[middle] - centres[back]) < kMergeDist;
    const bool mergeOutlier = std::fabs(centres[outlier] - centres[back]) < kMergeDist;
    if (mergePre) EIS_LOGD(SWITCH_GENERAL, "merge labelBackPre");
    if (mergeOutlier) EIS_LOGD(SWITCH_GENERAL, "merge labelBackOutlier");
    EIS_LOGD(SWITCH_GENERAL, "Before matchedNum:%d,mergeFlagPre:%d,mergeFlagOutlier:%d", r.matchedNum, mergePre,
             mergeOutlier);
    // The clusters' point counts are the counts of their labels; a pair is kept by its cluster's flag.
    const int middleNum = counts[middle];
    const int outlierNum = counts[outlier];
    bool keepCluster[kClusters];
    for (int c = 0; c < kClusters; ++c) {
        keepCluster[c] = c == back || (c == middle && mergePre) || (c == outlier && mergeOutlier);
    }
    const int* const label = labels.data();
    // The pairs before the first one dropped stay where they are (often all pairs: every cluster merged).
    int first = 0;
    if (keepCluster[0] && keepCluster[1] && keepCluster[2]) {
        // only a pair without a label is dropped
#if defined(__SSE2__)
        for (; first + 4 <= n; first += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(label + first));
            const int negative = _mm_movemask_ps(_mm_castsi128_ps(four));
            if (negative != 0) {
                first += __builtin_ctz(static_cast<unsigned>(negative));
                break;
            }
        }
#endif
        while (first < n && label[first] >= 0) ++first;
    } else {
        while (first < n && label[first] >= 0 && keepCluster[label[first]]) ++first;
    }
    int w = first;
    for (int i = first; i < n; ++i) {
        const int c = label[i];
        if (c < 0 || !keepCluster[c]) continue;
        r.preX[w] = r.preX[i];
        r.preY[w] = r.preY[i];
        r.curX[w] = r.curX[i];
        r.curY[w] = r.curY[i];
        ++w;
    }
    r.matchedNum = w;
    EIS_LOGD(SWITCH_GENERAL, "After FilterFrontPointsByRawRot: %d, pre %d, outlier %d", w, middleNum, outlierNum);
}

namespace {

// The OIS grid of frame's geometry and the stream's current OR_OT rows (identity rows while ORC is off) into warp.
void BuildRawRotOisGrid(const _stb_header_t* stb, const StbFrameInfo* frame, WarpParam& warp) {
    // The row table lives on the stack: rows beyond the frame's count stay zero, as the grids never read them.
    float table[kStbGridRows][kMatrixFloats] = {};
    const float* tableRows[kStbGridRows];
    const int rows = std::min(std::max(frame->gyro_grid_hnum, 0), kStbGridRows);
    for (int r = 0; r < kStbGridRows; ++r) tableRows[r] = table[r];
    for (int r = 0; r < rows; ++r) {
        // OR_OT is written only while ORC is on; otherwise the lens shift is left in (identity).
        if (stb->isOrcEnable != 0 && stb->OR_OT != nullptr && stb->OR_OT[r] != nullptr) {
            std::copy(stb->OR_OT[r], stb->OR_OT[r] + kMatrixFloats, table[r]);
        } else {
            static const float kIdentity[kMatrixFloats] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
            std::copy(kIdentity, kIdentity + kMatrixFloats, table[r]);
        }
    }
    WarpPointsGridsOis(WarpGridFrameOf(frame), tableRows, warp);
}

bool SameGridGeometry(const WarpGridFrame& a, const WarpGridFrame& b) {
    return a.gridHnum == b.gridHnum && a.gridWnum == b.gridWnum && a.cellExpH == b.cellExpH &&
           a.cellExpV == b.cellExpV && a.srcWidth == b.srcWidth && a.srcHeight == b.srcHeight &&
           a.padLeft == b.padLeft && a.padRight == b.padRight && a.padTop == b.padTop && a.padBottom == b.padBottom;
}

}  // namespace

void GetWarppedPointsOIS(_stb_header_t* stb, const StbFrameInfo* frame, std::vector<FeaturePoint>& in,
                         std::vector<FeaturePoint>& out) {
    // A started stream's grids are reused (each frame writes every grid point the backward warp reads); a
    // record without them gets grids for this call.
    WarpParam local(0, kWarpGridFloats);
    WarpParam& warp = stb->rawRotWarp != nullptr ? *stb->rawRotWarp : local;
    if (!warp.CreateWarpParam()) {
        // Without the grid arrays nothing can be placed: out keeps its placeholders.
        return;
    }
    BuildRawRotOisGrid(stb, frame, warp);
    WarpPointsInGridBackwardOis(frame, warp, in, out);
}

void GetWarppedPointsOISOfPair(_stb_header_t* stb, const StbFrameInfo* first, std::vector<FeaturePoint>& firstIn,
                               std::vector<FeaturePoint>& firstOut, const StbFrameInfo* second,
                               std::vector<FeaturePoint>& secondIn, std::vector<FeaturePoint>& secondOut) {
    if (stb->rawRotWarp == nullptr || first == nullptr || second == nullptr) {
        GetWarppedPointsOIS(stb, first, firstIn, firstOut);
        GetWarppedPointsOIS(stb, second, secondIn, secondOut);
        return;
    }
    WarpParam& warp = *stb->rawRotWarp;
    if (!warp.CreateWarpParam()) {
        return;
    }
    BuildRawRotOisGrid(stb, first, warp);
    // The grid depends on the frame's geometry and the stream's table alone, and the first warp only reads it: for
    // the second frame's equal geometry the arrays hold its grid already, and its search is the first warp's.
    const WarpGridFrame firstGrid = WarpGridFrameOf(first);
    const WarpGridFrame secondGrid = WarpGridFrameOf(second);
    if (SameGridGeometry(firstGrid, secondGrid)) {
        WarpPointsInGridBackwardOisTwice(firstGrid, secondGrid, warp, firstIn, firstOut, secondIn, secondOut);
        return;
    }
    WarpPointsInGridBackwardOis(first, warp, firstIn, firstOut);
    BuildRawRotOisGrid(stb, second, warp);
    WarpPointsInGridBackwardOis(second, warp, secondIn, secondOut);
}

void GetWarppedPointsPre2CurPerPair(const StbFrameInfo* previous, const StbFrameInfo* current,
                                    const std::vector<FeaturePoint>& preU, std::vector<FeaturePoint>& curU,
                                    std::vector<FeaturePoint>& out) {
    const size_t n = std::min({preU.size(), curU.size(), out.size()});
    const RowBands bands = RowBands::Of(current);
    const RowSteps preSteps(previous, bands);
    const RowSteps curSteps(current, bands);
    for (size_t i = 0; i < n; ++i) {
        const FeaturePoint& p = preU[i];
        const FeaturePoint& c = curU[i];
        if (IsPlaceholder(p.x) || IsPlaceholder(p.y) || IsPlaceholder(c.x) || IsPlaceholder(c.y)) continue;
        double preRot[3];
        double curRot[3];
        if (!RowRotation(previous, bands, preSteps, p.y, preRot) ||
            !RowRotation(current, bands, curSteps, c.y, curRot)) {
            continue;
        }
        float h[kMatrixFloats];
        RotMatOIS(h, static_cast<float>(preRot[0] - curRot[0]), static_cast<float>(preRot[1] - curRot[1]),
                  static_cast<float>(preRot[2] - curRot[2]), 0.0f, 0.0f, static_cast<float>(current->srcWidth),
                  static_cast<float>(current->srcHeight), current->focal_length);
        Project(h, p, out[i]);
    }
}

namespace {
// Up to four pairs gathered for the lane form of the prediction: their rotation differences, previous-frame
// points and indexes.
struct PairLanes {
    alignas(16) float rx[4];
    alignas(16) float ry[4];
    alignas(16) float rz[4];
    alignas(16) float px[4];
    alignas(16) float py[4];
    size_t index[4];
    int count = 0;
};

// The gathered pairs' points through their matrices into out, Project's arithmetic lane by lane. Lanes past the
// count repeat the first pair and are not written.
void PredictLanes(const RotMatCamera& camera, PairLanes& lanes, std::vector<FeaturePoint>& out) {
    for (int l = lanes.count; l < 4; ++l) {
        lanes.rx[l] = lanes.rx[0];
        lanes.ry[l] = lanes.ry[0];
        lanes.rz[l] = lanes.rz[0];
        lanes.px[l] = lanes.px[0];
        lanes.py[l] = lanes.py[0];
    }
    alignas(16) float h[kMatrixFloats][4];
    RotMatOISLanes(camera, lanes.rx, lanes.ry, lanes.rz, h);
    alignas(16) float x[4];
    alignas(16) float y[4];
#if defined(__SSE2__)
    const __m128 px = _mm_load_ps(lanes.px);
    const __m128 py = _mm_load_ps(lanes.py);
    auto row = [&](int e) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(h[e]), px), _mm_mul_ps(_mm_load_ps(h[e + 1]), py)),
                          _mm_load_ps(h[e + 2]));
    };
    const __m128 w = row(6);
    _mm_store_ps(x, _mm_div_ps(row(0), w));
    _mm_store_ps(y, _mm_div_ps(row(3), w));
#else
    for (int l = 0; l < 4; ++l) {
        float m[kMatrixFloats];
        for (int e = 0; e < kMatrixFloats; ++e) m[e] = h[e][l];
        FeaturePoint q;
        Project(m, FeaturePoint{lanes.px[l], lanes.py[l]}, q);
        x[l] = q.x;
        y[l] = q.y;
    }
#endif
    for (int l = 0; l < lanes.count; ++l) {
        out[lanes.index[l]].x = x[l];
        out[lanes.index[l]].y = y[l];
    }
    lanes.count = 0;
}

// What the prediction of a call shares: the frames, their bands and steps, the camera, the lists.
struct PredictionCall {
    const StbFrameInfo* previous;
    const StbFrameInfo* current;
    const RowBands& bands;
    const RowSteps& preSteps;
    const RowSteps& curSteps;
    const RotMatCamera& camera;
    const std::vector<FeaturePoint>& preU;
    std::vector<FeaturePoint>& out;
};

// Pair i gathered, its points in bands preBand and curBand at the offsets given; four gathered pairs are predicted.
inline void GatherPair(const PredictionCall& call, PairLanes& lanes, size_t i, int preBand, float preOffset,
                       int curBand, float curOffset) {
    double preRot[3];
    double curRot[3];
    RotationAt(call.previous, call.preSteps, preBand, preOffset, preRot);
    RotationAt(call.current, call.curSteps, curBand, curOffset, curRot);
    const int l = lanes.count;
    lanes.rx[l] = static_cast<float>(preRot[0] - curRot[0]);
    lanes.ry[l] = static_cast<float>(preRot[1] - curRot[1]);
    lanes.rz[l] = static_cast<float>(preRot[2] - curRot[2]);
    lanes.px[l] = call.preU[i].x;
    lanes.py[l] = call.preU[i].y;
    lanes.index[l] = i;
    if (++lanes.count == 4) PredictLanes(call.camera, lanes, call.out);
}

#if defined(__SSE2__)
// What the band search of four rows shares: the first start, the cell and its reciprocal, the last band and its
// end. The guess from the cell and the start and end of the guessed band are formed in lanes with the operations
// that built the bands.
struct BandLanes {
    explicit BandLanes(const RowBands& bands)
        : first(_mm_set1_ps(bands.start[0])),
          cell(_mm_set1_ps(bands.cell)),
          perCell(_mm_set1_ps(bands.perCell)),
          lastRow(_mm_set1_ps(static_cast<float>(bands.rows - 1))),
          lastEnd(_mm_set1_ps(bands.end[bands.rows - 1])) {}
    __m128 first;
    __m128 cell;
    __m128 perCell;
    __m128 lastRow;
    __m128 lastEnd;
};

// A frame's band rows and steps for four rows of one band, each value in both halves of a double vector: the
// frame's own values, widened at each use.
struct BandLoads {
    __m128d Grid(int j, int c) const { return _mm_load1_pd(&f->gridRots[j][c]); }
    __m128d Step(int j, int c) const { return _mm_load1_pd(&steps.step[j][c]); }
    const StbFrameInfo* f;
    const RowSteps& steps;
};

// The same values widened once per call, each taken by one load: for calls of many pairs, where the widening pays.
struct BandPairs {
    BandPairs(const StbFrameInfo* f, const RowSteps& steps, int rows) {
        for (int j = 0; j < rows; ++j) {
            for (int c = 0; c < 3; ++c) {
                grid[j][c] = _mm_set1_pd(f->gridRots[j][c]);
                step[j][c] = _mm_set1_pd(steps.step[j][c]);
            }
        }
    }
    __m128d Grid(int j, int c) const { return grid[j][c]; }
    __m128d Step(int j, int c) const { return step[j][c]; }
    __m128d grid[kStbGridRows][3];
    __m128d step[kStbGridRows][3];
};
constexpr size_t kPairsForBandPairs = 512;

// Bands of four rows (-1 for a row in none) and each row's offset in its band.
struct FourBands {
    __m128i band;
    __m128 offset;
};

// A row in the guessed band [start, end) is in it for Find too: the bands follow each other, so Find's walk from
// the same guess stays there. A row at or past the last band's end is in none, as Find says (its walk ends in the
// last band, which ends before the row), whatever the guess; any other row at or past the first start that is not
// in the guessed band takes Find itself (the guess was off by one at an edge, or a gap between bands).
inline FourBands FindFour(const RowBands& bands, const BandLanes& lanes, __m128 y) {
    const __m128 first = lanes.first;
    const __m128 inBands = _mm_cmpge_ps(y, first);  // false for NaN, as !(y >= start[0])
    const __m128 t = _mm_mul_ps(_mm_sub_ps(y, first), lanes.perCell);
    // t < rows - 1 ? trunc(t) : rows - 1, as Find guesses: the minimum takes its second operand, the last row, for
    // a NaN as well.
    const __m128i guess = _mm_cvttps_epi32(_mm_min_ps(t, lanes.lastRow));
    // start[j] = y0 + j * cell and end[j] = start[j] + cell, as the bands were formed (y0 is start[0]).
    const __m128 start = _mm_add_ps(first, _mm_mul_ps(_mm_cvtepi32_ps(guess), lanes.cell));
    const __m128 end = _mm_add_ps(start, lanes.cell);
    const __m128 hit = _mm_and_ps(inBands, _mm_and_ps(_mm_cmple_ps(start, y), _mm_cmplt_ps(y, end)));
    const __m128 walks = _mm_and_ps(_mm_andnot_ps(hit, inBands), _mm_cmplt_ps(y, lanes.lastEnd));
    FourBands r{_mm_or_si128(_mm_and_si128(_mm_castps_si128(hit), guess), _mm_andnot_si128(_mm_castps_si128(hit),
                                                                                            _mm_set1_epi32(-1))),
                _mm_sub_ps(y, start)};
    const int walking = _mm_movemask_ps(walks);
    if (walking != 0) {
        alignas(16) float rows[4];
        alignas(16) int band[4];
        alignas(16) float offset[4];
        _mm_store_ps(rows, y);
        _mm_store_si128(reinterpret_cast<__m128i*>(band), r.band);
        _mm_store_ps(offset, r.offset);
        for (int l = 0; l < 4; ++l) {
            if ((walking >> l) & 1) {
                band[l] = bands.Find(rows[l]);
                if (band[l] >= 0) offset[l] = rows[l] - bands.start[band[l]];
            }
        }
        r.band = _mm_load_si128(reinterpret_cast<const __m128i*>(band));
        r.offset = _mm_load_ps(offset);
    }
    return r;
}

// Component c of four pairs' row rotations of frame f, in bands band at the offsets given (RotationAt's
// arithmetic), two pairs a double vector: lanes 0 and 1 in lo, 2 and 3 in hi.
inline void RotationLanes(const StbFrameInfo* f, const RowSteps& steps, const int* band, __m128d offset01,
                          __m128d offset23, int c, __m128d& lo, __m128d& hi) {
    const __m128d grid01 = _mm_loadh_pd(_mm_load_sd(&f->gridRots[band[0]][c]), &f->gridRots[band[1]][c]);
    const __m128d grid23 = _mm_loadh_pd(_mm_load_sd(&f->gridRots[band[2]][c]), &f->gridRots[band[3]][c]);
    const __m128d step01 = _mm_loadh_pd(_mm_load_sd(&steps.step[band[0]][c]), &steps.step[band[1]][c]);
    const __m128d step23 = _mm_loadh_pd(_mm_load_sd(&steps.step[band[2]][c]), &steps.step[band[3]][c]);
    lo = _mm_add_pd(grid01, _mm_mul_pd(step01, offset01));
    hi = _mm_add_pd(grid23, _mm_mul_pd(step23, offset23));
}

// The same when all four rows lie in band j: the band's row and step taken once for the four lanes.
template <typename Bands>
inline void RotationLanesInBand(const Bands& pairs, int j, __m128d offset01, __m128d offset23, int c, __m128d& lo,
                                __m128d& hi) {
    const __m128d grid = pairs.Grid(j, c);
    const __m128d step = pairs.Step(j, c);
    lo = _mm_add_pd(grid, _mm_mul_pd(step, offset01));
    hi = _mm_add_pd(grid, _mm_mul_pd(step, offset23));
}

// Four pairs' row rotations of frame f in lanes (component c in lo[c], hi[c]), in one band or in several.
template <typename Bands>
inline void FrameRotations(const StbFrameInfo* f, const RowSteps& steps, const Bands& pairs, const FourBands& b,
                           __m128d* lo, __m128d* hi) {
    const __m128d offset01 = _mm_cvtps_pd(b.offset);
    const __m128d offset23 = _mm_cvtps_pd(_mm_movehl_ps(b.offset, b.offset));
    const __m128i firstBand = _mm_shuffle_epi32(b.band, _MM_SHUFFLE(0, 0, 0, 0));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(b.band, firstBand)) == 0xffff) {
        const int j = _mm_cvtsi128_si32(b.band);
        for (int c = 0; c < 3; ++c) RotationLanesInBand(pairs, j, offset01, offset23, c, lo[c], hi[c]);
        return;
    }
    alignas(16) int band[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(band), b.band);
    for (int c = 0; c < 3; ++c) RotationLanes(f, steps, band, offset01, offset23, c, lo[c], hi[c]);
}

// The band of four rows when they share one, else -1.
inline int OneBandOf(const FourBands& b) {
    const __m128i firstBand = _mm_shuffle_epi32(b.band, _MM_SHUFFLE(0, 0, 0, 0));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(b.band, firstBand)) == 0xffff ? _mm_cvtsi128_si32(b.band) : -1;
}

// The last four matrices formed in a call and their rotation differences. Under a steady turn, pairs that move
// alike have the same float difference; four differences with the bits of the last lane's take its matrix, which
// is what forming it again would give: a matrix depends only on its difference and the call's camera.
struct MatrixReuse {
    bool held = false;
    bool spread = false;  // last holds the last lane's matrix in every lane
    __m128 key[3];        // the last lane's difference in every lane
    __m128 h[kMatrixFloats];
    __m128 last[kMatrixFloats];
};

inline __m128 LastLane(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

// Pairs i .. i + 3, each placed in both frames (bands and offsets given, previous-frame points px, py): their
// rotation differences in lanes, as GatherPair forms them, through their matrices into out.
template <typename Bands>
void PredictFour(const PredictionCall& call, const Bands& prePairs, const Bands& curPairs, MatrixReuse& reuse, size_t i,
                 const FourBands& pre, const FourBands& cur, __m128 px, __m128 py) {
    __m128 diff[3];
    const int preBand = OneBandOf(pre);
    const int curBand = OneBandOf(cur);
    if (preBand >= 0 && curBand >= 0) {
        // Each frame's four rows in one band: a component of both frames at a time, so that few lanes are live.
        const __m128d pre01 = _mm_cvtps_pd(pre.offset);
        const __m128d pre23 = _mm_cvtps_pd(_mm_movehl_ps(pre.offset, pre.offset));
        const __m128d cur01 = _mm_cvtps_pd(cur.offset);
        const __m128d cur23 = _mm_cvtps_pd(_mm_movehl_ps(cur.offset, cur.offset));
        for (int c = 0; c < 3; ++c) {
            __m128d preLo;
            __m128d preHi;
            __m128d curLo;
            __m128d curHi;
            RotationLanesInBand(prePairs, preBand, pre01, pre23, c, preLo, preHi);
            RotationLanesInBand(curPairs, curBand, cur01, cur23, c, curLo, curHi);
            diff[c] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(preLo, curLo)), _mm_cvtpd_ps(_mm_sub_pd(preHi, curHi)));
        }
    } else {
        __m128d preLo[3];
        __m128d preHi[3];
        __m128d curLo[3];
        __m128d curHi[3];
        FrameRotations(call.previous, call.preSteps, prePairs, pre, preLo, preHi);
        FrameRotations(call.current, call.curSteps, curPairs, cur, curLo, curHi);
        for (int c = 0; c < 3; ++c) {
            diff[c] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(preLo[c], curLo[c])),
                                    _mm_cvtpd_ps(_mm_sub_pd(preHi[c], curHi[c])));
        }
    }
    __m128 h[kMatrixFloats];
    bool same = false;
    if (reuse.held) {
        // Compared by bits: -0 and 0 are kept apart (only the same bits are known to give the same matrix), and a
        // NaN matches itself.
        const __m128i eq =
            _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(diff[0]), _mm_castps_si128(reuse.key[0])),
                          _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(diff[1]), _mm_castps_si128(reuse.key[1])),
                                        _mm_cmpeq_epi32(_mm_castps_si128(diff[2]), _mm_castps_si128(reuse.key[2]))));
        same = _mm_movemask_ps(_mm_castsi128_ps(eq)) == 0xf;
    }
    if (same) {
        // The last lane spread once, at the first group that takes it (a group that forms its own pays nothing).
        if (!reuse.spread) {
            for (int e = 0; e < kMatrixFloats; ++e) reuse.last[e] = LastLane(reuse.h[e]);
            reuse.spread = true;
        }
        for (int e = 0; e < kMatrixFloats; ++e) h[e] = reuse.last[e];
    } else {
        RotMatOISLanes(call.camera, diff[0], diff[1], diff[2], reuse.h);
        for (int c = 0; c < 3; ++c) reuse.key[c] = LastLane(diff[c]);
        reuse.held = true;
        reuse.spread = false;
        for (int e = 0; e < kMatrixFloats; ++e) h[e] = reuse.h[e];
    }
    auto row = [&](int e) { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(h[e], px), _mm_mul_ps(h[e + 1], py)), h[e + 2]); };
    const __m128 w = row(6);
    const __m128 x = _mm_div_ps(row(0), w);
    const __m128 y = _mm_div_ps(row(3), w);
    float* o = &call.out[i].x;
    _mm_storeu_ps(o, _mm_unpacklo_ps(x, y));
    _mm_storeu_ps(o + 4, _mm_unpackhi_ps(x, y));
}

// Pairs i .. i + 3: the placeholder tests and the bands in lanes, then each pair placed in both frames gathered.
template <typename Bands>
void GatherFourPairs(const PredictionCall& call, const BandLanes& bandLanes, const Bands& prePairs,
                     const Bands& curPairs, PairLanes& lanes, MatrixReuse& reuse, const std::vector<FeaturePoint>& preU,
                     const std::vector<FeaturePoint>& curU, size_t i) {
    const float* pre = &preU[i].x;
    const float* cur = &curU[i].x;
    const __m128 pre01 = _mm_loadu_ps(pre);
    const __m128 pre23 = _mm_loadu_ps(pre + 4);
    const __m128 cur01 = _mm_loadu_ps(cur);
    const __m128 cur23 = _mm_loadu_ps(cur + 4);
    const __m128 mark = _mm_set1_ps(kInvalidFeatureCoord);
    // Bits 2k and 2k + 1: pair k has a placeholder coordinate.
    const int held = _mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(pre01, mark), _mm_cmpeq_ps(cur01, mark))) |
                     _mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(pre23, mark), _mm_cmpeq_ps(cur23, mark))) << 4;
    if (held == 0xff) return;
    const FourBands preBands = FindFour(call.bands, bandLanes, _mm_shuffle_ps(pre01, pre23, _MM_SHUFFLE(3, 1, 3, 1)));
    const FourBands curBands = FindFour(call.bands, bandLanes, _mm_shuffle_ps(cur01, cur23, _MM_SHUFFLE(3, 1, 3, 1)));
    // Bit k: pair k is in a band in both frames (a band of none is -1, the only one with its sign bit set).
    const int placed =
        ~(_mm_movemask_ps(_mm_castsi128_ps(preBands.band)) | _mm_movemask_ps(_mm_castsi128_ps(curBands.band))) & 0xf;
    if (held == 0 && placed == 0xf) {
        // All four placed in both frames: predicted in place, without gathering lane by lane.
        PredictFour(call, prePairs, curPairs, reuse, i, preBands, curBands,
                    _mm_shuffle_ps(pre01, pre23, _MM_SHUFFLE(2, 0, 2, 0)),
                    _mm_shuffle_ps(pre01, pre23, _MM_SHUFFLE(3, 1, 3, 1)));
        return;
    }
    alignas(16) int preBand[4];
    alignas(16) int curBand[4];
    alignas(16) float preOffset[4];
    alignas(16) float curOffset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(preBand), preBands.band);
    _mm_store_si128(reinterpret_cast<__m128i*>(curBand), curBands.band);
    _mm_store_ps(preOffset, preBands.offset);
    _mm_store_ps(curOffset, curBands.offset);
    for (int k = 0; k < 4; ++k) {
        if (((held >> (2 * k)) & 3) != 0 || ((placed >> k) & 1) == 0) continue;
        GatherPair(call, lanes, i + static_cast<size_t>(k), preBand[k], preOffset[k], curBand[k], curOffset[k]);
    }
}
#endif

// Every pair placed in both frames (no placeholder, each row in [start[0], end[rows - 1]) of bands that span their
// rows) through the one matrix h (entry e in every lane of h[e]), Project's arithmetic.
void PredictThroughOneMatrix(const RowBands& bands, const float (*h)[4], const std::vector<FeaturePoint>& preU,
                             const std::vector<FeaturePoint>& curU, std::vector<FeaturePoint>& out, size_t n) {
    const float first = bands.start[0];
    const float lastEnd = bands.end[bands.rows - 1];
    size_t i = 0;
#if defined(__SSE2__)
    __m128 m[kMatrixFloats];
    for (int e = 0; e < kMatrixFloats; ++e) m[e] = _mm_load_ps(h[e]);
    const __m128 mark = _mm_set1_ps(kInvalidFeatureCoord);
    const __m128 firstLanes = _mm_set1_ps(first);
    const __m128 endLanes = _mm_set1_ps(lastEnd);
    // The lists' points through plain pointers: the stores to out then need no reload of the lists' storage.
    const float* pre = n >= 4 ? &preU[0].x : nullptr;
    const float* cur = n >= 4 ? &curU[0].x : nullptr;
    float* o = n >= 4 ? &out[0].x : nullptr;
    for (; i + 4 <= n; i += 4, pre += 8, cur += 8, o += 8) {
        const __m128 pre01 = _mm_loadu_ps(pre);
        const __m128 pre23 = _mm_loadu_ps(pre + 4);
        const __m128 cur01 = _mm_loadu_ps(cur);
        const __m128 cur23 = _mm_loadu_ps(cur + 4);
        const __m128 px = _mm_shuffle_ps(pre01, pre23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 py = _mm_shuffle_ps(pre01, pre23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 cx = _mm_shuffle_ps(cur01, cur23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 cy = _mm_shuffle_ps(cur01, cur23, _MM_SHUFFLE(3, 1, 3, 1));
        // Bit k: pair k has no placeholder coordinate and its rows are in a band in both frames (false for NaN).
        const __m128 held = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(px, mark), _mm_cmpeq_ps(py, mark)),
                                      _mm_or_ps(_mm_cmpeq_ps(cx, mark), _mm_cmpeq_ps(cy, mark)));
        const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(py, firstLanes), _mm_cmplt_ps(py, endLanes)),
                                     _mm_and_ps(_mm_cmpge_ps(cy, firstLanes), _mm_cmplt_ps(cy, endLanes)));
        const int placed = _mm_movemask_ps(_mm_andnot_ps(held, in));
        auto row = [&](int e) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[e], px), _mm_mul_ps(m[e + 1], py)), m[e + 2]);
        };
        const __m128 w = row(6);
        const __m128 x = _mm_div_ps(row(0), w);
        const __m128 y = _mm_div_ps(row(3), w);
        if (placed == 0xf) {
            _mm_storeu_ps(o, _mm_unpacklo_ps(x, y));
            _mm_storeu_ps(o + 4, _mm_unpackhi_ps(x, y));
            continue;
        }
        alignas(16) float xs[4];
        alignas(16) float ys[4];
        _mm_store_ps(xs, x);
        _mm_store_ps(ys, y);
        for (int k = 0; k < 4; ++k) {
            if (((placed >> k) & 1) == 0) continue;
            o[2 * k] = xs[k];
            o[2 * k + 1] = ys[k];
        }
    }
#endif
    float hs[kMatrixFloats];
    for (int e = 0; e < kMatrixFloats; ++e) hs[e] = h[e][0];
    for (; i < n; ++i) {
        const FeaturePoint& p = preU[i];
        const FeaturePoint& c = curU[i];
        if (IsPlaceholder(p.x) || IsPlaceholder(p.y) || IsPlaceholder(c.x) || IsPlaceholder(c.y)) continue;
        if (!(p.y >= first && p.y < lastEnd && c.y >= first && c.y < lastEnd)) continue;
        Project(hs, p, out[i]);
    }
}
}  // namespace

void GetWarppedPointsPre2Cur(const StbFrameInfo* previous, const StbFrameInfo* current,
                             const std::vector<FeaturePoint>& preU, std::vector<FeaturePoint>& curU,
                             std::vector<FeaturePoint>& out) {
    const size_t n = std::min({preU.size(), curU.size(), out.size()});
    const RowBands bands = RowBands::Of(current);
    // Every pair's matrix has the current frame's camera; the pairs go through it four at a time.
    const RotMatCamera camera = MakeRotMatCamera(0.0f, 0.0f, static_cast<float>(current->srcWidth),
                                                 static_cast<float>(current->srcHeight), current->focal_length);
    double preRot[3];
    double curRot[3];
    if (OneRotation(previous, bands, preRot) && OneRotation(current, bands, curRot) && BandsSpanRows(bands)) {
        // Each frame's rows turn alike: every placed pair has one difference, so one matrix.
        alignas(16) float diff[3][4];
        for (int c = 0; c < 3; ++c) {
            const float d = static_cast<float>(preRot[c] - curRot[c]);
            for (int l = 0; l < 4; ++l) diff[c][l] = d;
        }
        alignas(16) float h[kMatrixFloats][4];
        RotMatOISLanes(camera, diff[0], diff[1], diff[2], h);
        PredictThroughOneMatrix(bands, h, preU, curU, out, n);
        return;
    }
    const RowSteps preSteps(previous, bands);
    const RowSteps curSteps(current, bands);
    const PredictionCall call{previous, current, bands, preSteps, curSteps, camera, preU, out};
    PairLanes lanes;
    size_t i = 0;
#if defined(__SSE2__)
    if (bands.ordered) {
        const BandLanes bandLanes(bands);
        MatrixReuse reuse;
        if (n >= kPairsForBandPairs) {
            const BandPairs prePairs(previous, preSteps, bands.rows);
            const BandPairs curPairs(current, curSteps, bands.rows);
            for (; i + 4 <= n; i += 4) {
                GatherFourPairs(call, bandLanes, prePairs, curPairs, lanes, reuse, preU, curU, i);
            }
        } else {
            const BandLoads preLoads{previous, preSteps};
            const BandLoads curLoads{current, curSteps};
            for (; i + 4 <= n; i += 4) {
                GatherFourPairs(call, bandLanes, preLoads, curLoads, lanes, reuse, preU, curU, i);
            }
        }
    }
#endif
    for (; i < n; ++i) {
        const FeaturePoint& p = preU[i];
        const FeaturePoint& c = curU[i];
        if (IsPlaceholder(p.x) || IsPlaceholder(p.y) || IsPlaceholder(c.x) || IsPlaceholder(c.y)) continue;
        const int preBand = bands.Find(p.y);
        if (preBand < 0) continue;
        const int curBand = bands.Find(c.y);
        if (curBand < 0) continue;
        GatherPair(call, lanes, i, preBand, p.y - bands.start[preBand], curBand, c.y - bands.start[curBand]);
    }
    if (lanes.count > 0) PredictLanes(camera, lanes, out);
}

void FilterFrontPointsByRawRot(_stb_header_t* stb, OrbResult& r) {
    StbStageTimer timer;
    const int n = std::min(std::max(r.matchedNum, 0), kOrbMaxMatches);
    EIS_LOGD(SWITCH_GENERAL, "kpInfo.matchedNum: %d", n);
    if (n < kMinPairs) {
        EIS_LOGD(SWITCH_GENERAL, "keypoint num is %d, less than %d", n, kMinPairs);
        return;
    }
    r.matchedNum = n;
    const FeaturePoint placeholder{kInvalidFeatureCoord, kInvalidFeatureCoord};
    // Lists of the host thread kept between frames: after the first frames they hold their room, so a frame
    // allocates nothing here.
    thread_local std::vector<FeaturePoint> pre;
    thread_local std::vector<FeaturePoint> cur;
    thread_local std::vector<FeaturePoint> preU;
    thread_local std::vector<FeaturePoint> curU;
    thread_local std::vector<FeaturePoint> preWarp;
    thread_local std::vector<int> labels;
    if (labels.capacity() < static_cast<size_t>(kOrbMaxMatches)) {
        for (auto* list : {&pre, &cur, &preU, &curU, &preWarp}) list->reserve(kOrbMaxMatches);
        labels.reserve(kOrbMaxMatches);
    }
    pre.resize(static_cast<size_t>(n));
    cur.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        pre[static_cast<size_t>(i)] = {r.preX[i], r.preY[i]};
        cur[static_cast<size_t>(i)] = {r.curX[i], r.curY[i]};
    }
    const StbFrameInfo* prev = StbFrameBack(stb, 1);
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    preU.assign(static_cast<size_t>(n), placeholder);
    curU.assign(static_cast<size_t>(n), placeholder);
    GetWarppedPointsOISOfPair(stb, prev, pre, preU, newest, cur, curU);
    preWarp.assign(static_cast<size_t>(n), placeholder);
    GetWarppedPointsPre2Cur(prev, newest, preU, curU, preWarp);
    EIS_LOGD(SWITCH_GENERAL, "k=%d, pre[%f %f] cur[%f %f] preU[%f %f] curU[%f %f] preWarp[%f %f]", stb->k, pre[0].x,
             pre[0].y, cur[0].x, cur[0].y, preU[0].x, preU[0].y, curU[0].x, curU[0].y, preWarp[0].x, preWarp[0].y);
    // Sized only: the k-means' first assignment writes every label before any is read, and nothing reads them
    // when the pair filter returns before it.
    labels.resize(static_cast<size_t>(n));
    FilterFrontPairByKmeans(stb->k, preWarp, curU, r, labels);
    timer.Report("FilterFrontPointsByRawRot");
}

void EraseKeyPointsByFilteredRecord(const std::vector<int>& keep, std::vector<FeaturePoint>& points1,
                                    std::vector<FeaturePoint>& points2, int& erased, int count) {
    const size_t used = count < 0 ? 0 : std::min(keep.size(), static_cast<size_t>(count));
    const size_t size = std::min(points1.size(), points2.size());
    size_t w = 0;
    size_t next = 0;
    for (size_t i = 0; i < size; ++i) {
        const long long index = static_cast<long long>(i);
        while (next < used && keep[next] < index) ++next;
        if (next < used && keep[next] == index) {
            points1[w] = points1[i];
            points2[w] = points2[i];
            ++w;
            ++next;
        }
    }
    erased += static_cast<int>(points1.size() - w);
    points1.resize(w);
    points2.resize(w);
}

void WarpFeaturePointsOfSingleFrame(FrameFeatureInfo& info, WarpParam& warp, const std::vector<double>& rot,
                                    std::vector<FeaturePoint> points, std::vector<FeaturePoint>& out, int eis3dEnable,
                                    int isOrcEnable) {
    unsigned pos = static_cast<unsigned>(std::max(warp.frameIdx, 0));
    unsigned total = static_cast<unsigned>(std::max(info.qptParam != nullptr ? info.qptParam->osqpInput + 1 : 1, 1));
    EIS_LOGD(SWITCH_GENERAL, "warpInfo.frameIdx %d, frameInfo.qptParam->osqpInput + 1 %u", warp.frameIdx, total);
    const unsigned len = info.oisFrameList.validLen;
    if (len < total) {
        total = len;
        EIS_LOGE("visit oisFrameList error: total > loopTableLen=%u, using total=%u", len, total);
    }
    if (total > 0 && pos >= total) {
        pos = total - 1;
        EIS_LOGE("visit oisFrameList error: pos >= total=%u, using pos=%u", total, pos);
    }
    if (pos >= info.infoSeq.size() || info.infoSeq[pos] == nullptr || pos >= info.rot.size() ||
        pos >= info.focal0.size() || pos >= info.zoomMatSeq.size()) {
        EIS_LOGE("window frame %u has no record", pos);
        return;
    }
    const double* oisSeq = total > 0 ? info.oisFrameList.At(pos, total) : nullptr;
    const StbFrameInfo* frame = info.infoSeq[pos];
    const FeaturePoint placeholder{kInvalidFeatureCoord, kInvalidFeatureCoord};
    if (eis3dEnable != 0 && isOrcEnable != 0) {
        EIS_LOGD(SWITCH_GENERAL, "enter OIS_mesh");
        const int folded = pos < info.isOis2GyroOnVec.size() ? info.isOis2GyroOnVec[pos] : 0;
        GetOROTReverse(frame, info.orotRes, oisSeq, folded);
        WarpPointsGridsOis(frame, info.orotRes, warp);
        GetHomographyRotCenterReverseOrc(frame, info.rot[pos], rot, info.focal0[pos], info.rotRes, oisSeq, 0);
        WarpBlockGrids(frame, info.rotRes, info.zoomMatSeq[pos], warp);
        std::vector<FeaturePoint> tmp(points.size(), placeholder);
        WarpPointsInGridBackwardOis(frame, warp, points, tmp);
        WarpPointsInGridBackward(frame, warp, tmp, out);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "did not enter OIS_mesh");
        GetHomographyRotCenterReverse(frame, info.rot[pos], rot, info.focal0[pos], info.rotRes, oisSeq, 0);
        WarpBlockGrids(frame, info.rotRes, info.zoomMatSeq[pos], warp);
        WarpPointsInGridBackward(frame, warp, points, out);
    }
}

void WarpFeaturePairByRawRot(FrameFeatureInfo& prevInfo, int prevIdx, FrameFeatureInfo& curInfo, int curIdx,
                             int keepLimit, int eis3dEnable, int isOrcEnable) {
    const size_t ci = static_cast<size_t>(curIdx);
    if (curIdx < 0 || prevIdx < 0 || ci >= curInfo.keyPoints1.size() || ci >= curInfo.keyPoints2.size() ||
        ci >= curInfo.kpThreshSeq.size() || ci >= curInfo.kpFinalSeq.size() || ci + 1 >= curInfo.infoSeq.size() ||
        curInfo.infoSeq[ci + 1] == nullptr) {
        EIS_LOGE("window frame %d outside the point buffers", curIdx);
        return;
    }
    const size_t n = curInfo.keyPoints2[ci].size();
    if (n == 0) {
        EIS_LOGD(SWITCH_GENERAL, "No valid features!");
        curInfo.kpThreshSeq[ci] = 0;
        curInfo.kpFinalSeq[ci] = 0;
        return;
    }
    WarpParam warp(curIdx + 1, kWarpGridFloats);
    if (!warp.CreateWarpParam()) {
        EIS_LOGD(SWITCH_GENERAL, "Fail to create warp param!");
        return;
    }
    const double* c = curInfo.infoSeq[ci + 1]->cetRot;
    const std::vector<double> rot{c[0], c[1], c[2]};
    const FeaturePoint placeholder{kInvalidFeatureCoord, kInvalidFeatureCoord};
    std::vector<FeaturePoint> warped2(n, placeholder);
    WarpFeaturePointsOfSingleFrame(curInfo, warp, rot, curInfo.keyPoints2[ci], warped2, eis3dEnable, isOrcEnable);
    // Both frames go with the current frame's centre rotation.
    std::vector<FeaturePoint> warped1(curInfo.keyPoints1[ci].size(), placeholder);
    warp.ResetWarpParam(prevIdx + 1);
    WarpFeaturePointsOfSingleFrame(prevInfo, warp, rot, curInfo.keyPoints1[ci], warped1, eis3dEnable, isOrcEnable);
    std::vector<int32_t> savePos(n);
    for (size_t i = 0; i < n; ++i) savePos[i] = static_cast<int32_t>(i);
    std::vector<FeaturePoint> aux1(n, placeholder);
    std::vector<FeaturePoint> aux2(n, placeholder);
    const bool ransac = ci < curInfo.isRansacOnSeq.size() && curInfo.isRansacOnSeq[ci];
    FilterFeaturePointPair(curInfo.k, curInfo.osqpIdx, curInfo.stdFactor, warped1, warped2, aux1, aux2,
                           &curInfo.kpThreshSeq[ci], &curInfo.kpFinalSeq[ci], savePos, ransac);
    int erased = 0;
    if (curInfo.kpFinalSeq[ci] != 0) {
        const std::vector<int> keep(savePos.begin(), savePos.end());
        EraseKeyPointsByFilteredRecord(keep, curInfo.keyPoints1[ci], curInfo.keyPoints2[ci], erased, keepLimit);
    } else {
        std::vector<FeaturePoint>().swap(curInfo.keyPoints1[ci]);
        std::vector<FeaturePoint>().swap(curInfo.keyPoints2[ci]);
        erased = static_cast<int>(n);
    }
    EIS_LOGD(SWITCH_FP, "WarpFeaturePairByRawRot Erase %d, savePos %zu, kpSize %zu, kpNum %d", erased, savePos.size(),
             curInfo.keyPoints1[ci].size(), curInfo.kpFinalSeq[ci]);
}

int FilterFeaturePointByRawRot(FrameFeatureInfo& info, FrameFeatureInfo& infoStep, bool useStep, int keepLimit,
                               int eis3dEnable, int isOrcEnable) {
    EIS_LOGD(SWITCH_FP, "WarpFeaturePairByRawRot frameInfo .size (%zu, %zu), frameInfoStep.size (%zu, %zu)",
             info.keyPoints1.size(), info.keyPoints2.size(), infoStep.keyPoints1.size(), infoStep.keyPoints2.size());
    if (!useStep) {
        WarpFeaturePairByRawRot(info, info.k - 2, info, info.k - 1, keepLimit, eis3dEnable, isOrcEnable);
        return 0;
    }
    int pos = 0;
    if (infoStep.delayBuffer == 0) {
        pos = infoStep.k - 1;
    } else if (infoStep.delayBuffer != -1) {
        pos = (infoStep.k - 1) % infoStep.delayBuffer;
    }
    if (pos > 0) {
        WarpFeaturePairByRawRot(infoStep, pos - 1, infoStep, pos, keepLimit, eis3dEnable, isOrcEnable);
    } else {
        WarpFeaturePairByRawRot(info, info.delayBuffer - 1, infoStep, pos, keepLimit, eis3dEnable, isOrcEnable);
    }
    return 0;
}
