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
        if (i < begin || i >= end) continue;
        sumX += x[i];
        sumY += y[i];
        ++count;
    }
    const float e = count >= 2 ? static_cast<float>(count) : 1.0f;
    RangeStats s;
    s.meanX = sumX / e;
    s.meanY = sumY / e;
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

struct RangeRow {
    std::string name;
    int n;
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
    const int mid = (row.begin + row.end) / 2;
    if (row.values == Values::WithNaN && mid < row.n) x[mid] = std::numeric_limits<float>::quiet_NaN();
    if (row.values == Values::WithInfinity && mid < row.n) y[mid] = -std::numeric_limits<float>::infinity();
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

}  // namespace
