// RangeMeanStd against the masked statistics the filters form (entries outside the range flagged), bit for bit,
// over ranges of every alignment and values whose sums round differently in any other order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/orb/OrbFeatureFilter.h"
#include "support/RowPrinter.h"

namespace {

// The filters' plain form: a pass over all n entries, flagged ones skipped.
RangeStats MaskedPlain(const std::vector<float>& x, const std::vector<float>& y, int begin, int end) {
    const int n = static_cast<int>(x.size());
    float sumX = 0.0f;
    float sumY = 0.0f;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // A reversed range such as begin 5, end 2 skips every entry, since each i is either below
        // 5 or at least 2; count stays 0 and the range acts as an empty one.
        if (i < begin || i >= end) continue;
        sumX += x[i];
        sumY += y[i];
        ++count;
    }
    // The divisor is the count, not count - 1, so this is the population deviation. Below two
    // entries it is 1: an empty range yields zeros where 0 / 0 would give NaN, and a single finite
    // entry is its own mean with deviation 0.
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    RangeStats s;
    s.meanX = sumX / e;
    s.meanY = sumY / e;
    // Deviations are taken from the already rounded float means. A one-pass formula or double
    // accumulators could differ in the last bits, which the byte comparison would reject.
    float sqX = 0.0f;
    float sqY = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (i < begin || i >= end) continue;
        sqX += (x[i] - s.meanX) * (x[i] - s.meanX);
        sqY += (y[i] - s.meanY) * (y[i] - s.meanY);
    }
    s.stdX = std::sqrt(sqX / e);
    s.stdY = std::sqrt(sqY / e);
    return s;
}

enum class Values { Motions, Magnitudes, WithNaN, WithInfinity, NegativeZeros };

// n entries of x and y: motions, or motions over 24 binades (any other summation order rounds differently).
void FillValues(unsigned seed, int n, bool magnitudes, std::vector<float>& x, std::vector<float>& y) {
    // The standard leaves the distributions' output to the library, so expected results are
    // computed from the same lists and not stored as constants.
    std::mt19937 rng(seed);
    std::normal_distribution<float> motion(1.5f, 20.0f);
    std::uniform_real_distribution<float> exponent(-12.0f, 12.0f);
    x.assign(static_cast<size_t>(n), 0.0f);
    y.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        x[i] = motion(rng);
        y[i] = motion(rng);
        if (magnitudes) {
            // The factor runs from 2^-12 (about 0.00024) to 2^12 (4096), so small entries lose low
            // bits against a large running sum, and how many depends on the order.
            x[i] *= std::exp2(exponent(rng));
            y[i] *= std::exp2(exponent(rng));
        }
    }
}

// Bytes are compared because == would call two NaN results different and +0 and -0 equal.
bool SameBits(const RangeStats& a, const RangeStats& b) { return std::memcmp(&a, &b, sizeof(RangeStats)) == 0; }

// Six decimals are printed, so results that differ only in their last bits can read the same in a
// failure message.
std::string Show(const RangeStats& s) {
    return "(" + std::to_string(s.meanX) + ", " + std::to_string(s.meanY) + ", " + std::to_string(s.stdX) + ", " +
           std::to_string(s.stdY) + ")";
}

struct RangeRow {
    std::string name;
    int n;
    // The range is half-open: begin is included, end is not. A begin equal to or above end means
    // no entries.
    int begin;
    int end;
    Values values;
};
RUVOV3_PRINT_ROW_BY_NAME(RangeRow)

class RangeStatsSameBits : public ::testing::TestWithParam<RangeRow> {};

TEST_P(RangeStatsSameBits, MatchTheMaskedForm) {
    const RangeRow& row = GetParam();
    std::mt19937 rng(static_cast<unsigned>(row.n * 31 + row.begin));
    std::normal_distribution<float> motion(1.5f, 20.0f);
    std::uniform_real_distribution<float> exponent(-12.0f, 12.0f);
    std::vector<float> x(static_cast<size_t>(row.n));
    std::vector<float> y(static_cast<size_t>(row.n));
    for (int i = 0; i < row.n; ++i) {
        x[i] = motion(rng);
        y[i] = motion(rng);
        if (row.values == Values::Magnitudes) {
            // Values over 24 binades: any other summation order rounds differently.
            x[i] *= std::exp2(exponent(rng));
            y[i] *= std::exp2(exponent(rng));
        }
    }
    // For the range 5 to 190 this is 97, well inside. A NaN in x must leave the y results finite,
    // so mixing up the components shows. Minus infinity in y makes meanY infinite, and subtracting
    // that mean from the entry itself makes stdY NaN.
    const int mid = (row.begin + row.end) / 2;
    if (row.values == Values::WithNaN && mid < row.n) x[mid] = std::numeric_limits<float>::quiet_NaN();
    if (row.values == Values::WithInfinity && mid < row.n) y[mid] = -std::numeric_limits<float>::infinity();
    // A sum that starts at +0 stays +0 when -0 is added, so meanX must be +0. A sum seeded with
    // the first entry would end at -0, which only a byte comparison tells apart.
    if (row.values == Values::NegativeZeros) {
        for (int i = 0; i < row.n; ++i) {
            x[i] = -0.0f;
            if (i % 3 != 0) y[i] = -0.0f;
        }
    }
    const RangeStats want = MaskedPlain(x, y, row.begin, row.end);
    const RangeStats got = RangeMeanStd(x.data(), y.data(), row.begin, row.end);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(RangeStats)), 0)
        << "got (" << got.meanX << ", " << got.meanY << ", " << got.stdX << ", " << got.stdY << ") want ("
        << want.meanX << ", " << want.meanY << ", " << want.stdX << ", " << want.stdY << ")";
}

// Ranges starting and ending at every residue of four; the second filter's trimmed range of a frame; empty,
// single-entry and reversed ranges.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeStatsSameBits,
    ::testing::Values(RangeRow{"Empty", 8, 3, 3, Values::Motions}, RangeRow{"Reversed", 8, 5, 2, Values::Motions},
                      RangeRow{"OneEntry", 8, 2, 3, Values::Motions},
                      RangeRow{"ThreeEntries", 3, 0, 3, Values::Magnitudes},
                      RangeRow{"FourEntries", 4, 0, 4, Values::Magnitudes},
                      RangeRow{"FiveEntries", 5, 0, 5, Values::Magnitudes},
                      RangeRow{"WholeFrameMotions", 1187, 0, 1187, Values::Motions},
                      RangeRow{"WholeFrameMagnitudes", 1200, 0, 1200, Values::Magnitudes},
                      RangeRow{"TrimmedFrame", 1103, 77, 1027, Values::Magnitudes},
                      RangeRow{"StartOneEndTwo", 301, 1, 298, Values::Magnitudes},
                      RangeRow{"StartTwoEndThree", 301, 2, 299, Values::Magnitudes},
                      RangeRow{"StartThreeEndZero", 301, 3, 300, Values::Magnitudes},
                      RangeRow{"NaNInside", 203, 5, 190, Values::WithNaN},
                      RangeRow{"InfinityInside", 203, 5, 190, Values::WithInfinity},
                      RangeRow{"NegativeZeros", 41, 1, 39, Values::NegativeZeros}),
    [](const ::testing::TestParamInfo<RangeRow>& row) { return row.param.name; });

// Two ranges at once: a over one list, b over another (the first filter's whole list and the second filter's trimmed
// sorted one), of every order of lengths and alignments, against the masked form of each.
struct TwoRangeRow {
    std::string name;
    int nA;
    int beginA;
    int endA;
    int nB;
    int beginB;
    int endB;
    Values values;
};
RUVOV3_PRINT_ROW_BY_NAME(TwoRangeRow)

class RangeStatsTwoSameBits : public ::testing::TestWithParam<TwoRangeRow> {};

TEST_P(RangeStatsTwoSameBits, MatchTheMaskedFormOfEach) {
    const TwoRangeRow& row = GetParam();
    const bool magnitudes = row.values == Values::Magnitudes;
    std::vector<float> xa, ya, xb, yb;
    // The two seeds differ, 8484 and 15601 for the first row, so a and b hold different lists and
    // a result taken from the wrong one shows.
    FillValues(static_cast<unsigned>(row.nA * 7 + row.beginB), row.nA, magnitudes, xa, ya);
    FillValues(static_cast<unsigned>(row.nB * 13 + row.beginA + 1), row.nB, magnitudes, xb, yb);
    if (row.values == Values::WithNaN) {
        // Index 102 lies inside b's range. Index 202 is the last of a's 203 entries, one of the
        // three left over after fifty groups of four, so the infinity tests the end of the range.
        xb[static_cast<size_t>((row.beginB + row.endB) / 2)] = std::numeric_limits<float>::quiet_NaN();
        ya[static_cast<size_t>(row.endA - 1)] = -std::numeric_limits<float>::infinity();
    }
    // Neither result is set beforehand: both must be written even for an empty range, where zeros
    // are expected.
    RangeStats a;
    RangeStats b;
    RangeMeanStdTwo(xa.data(), ya.data(), row.beginA, row.endA, xb.data(), yb.data(), row.beginB, row.endB, a, b);
    const RangeStats wantA = MaskedPlain(xa, ya, row.beginA, row.endA);
    const RangeStats wantB = MaskedPlain(xb, yb, row.beginB, row.endB);
    EXPECT_TRUE(SameBits(a, wantA)) << "a " << Show(a) << " want " << Show(wantA);
    EXPECT_TRUE(SameBits(b, wantB)) << "b " << Show(b) << " want " << Show(wantB);
    // With a's sums in double as well: the same statistics, and the widened entries added in entry order.
    RangeStats a2;
    RangeStats b2;
    // The start values of -1 show that the sums are overwritten, not added onto; for FirstEmpty
    // both must come back as 0.
    double sums[2] = {-1.0, -1.0};
    RangeMeanStdTwo(xa.data(), ya.data(), row.beginA, row.endA, xb.data(), yb.data(), row.beginB, row.endB, a2, b2,
                    sums);
    EXPECT_TRUE(SameBits(a2, wantA)) << "a " << Show(a2) << " want " << Show(wantA);
    EXPECT_TRUE(SameBits(b2, wantB)) << "b " << Show(b2) << " want " << Show(wantB);
    double wantSums[2] = {0.0, 0.0};
    for (int k = row.beginA; k < row.endA; ++k) {
        // Widening a float to double is exact, so rounding happens only in the additions, and
        // entry order makes them comparable bit for bit.
        wantSums[0] += xa[static_cast<size_t>(k)];
        wantSums[1] += ya[static_cast<size_t>(k)];
    }
    EXPECT_EQ(std::memcmp(sums, wantSums, sizeof(sums)), 0)
        << "sums (" << sums[0] << ", " << sums[1] << ") want (" << wantSums[0] << ", " << wantSums[1] << ")";
}

// The trimmed rows fit t = n * 0.07 cut to an integer and a range from t up to, but not including,
// n - t + 1: 1187 gives t = 83 and end 1105. Other rows make b the longer range or give both 287
// entries, so neither may be assumed to outlast the other.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeStatsTwoSameBits,
    ::testing::Values(TwoRangeRow{"FrameAndItsTrimmedRange", 1200, 0, 1200, 1200, 84, 1117, Values::Magnitudes},
                      TwoRangeRow{"OddFrameAndItsTrimmedRange", 1187, 0, 1187, 1187, 83, 1105, Values::Magnitudes},
                      TwoRangeRow{"SecondLonger", 301, 2, 203, 400, 1, 398, Values::Magnitudes},
                      TwoRangeRow{"EqualLengths", 300, 3, 290, 300, 0, 287, Values::Magnitudes},
                      TwoRangeRow{"FirstEmpty", 50, 7, 7, 60, 3, 58, Values::Motions},
                      TwoRangeRow{"SecondEmpty", 60, 1, 59, 50, 9, 4, Values::Motions},
                      TwoRangeRow{"ShorterThanFour", 9, 1, 8, 9, 2, 5, Values::Magnitudes},
                      TwoRangeRow{"SingleEntries", 5, 2, 3, 5, 4, 5, Values::Motions},
                      TwoRangeRow{"NaNAndInfinity", 203, 0, 203, 203, 14, 190, Values::WithNaN}),
    [](const ::testing::TestParamInfo<TwoRangeRow>& row) { return row.param.name; });

}  // namespace
