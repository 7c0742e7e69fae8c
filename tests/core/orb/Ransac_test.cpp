// RANSAC homography filter: generator, iteration count, subset tests and the linear solve by worked cases, and
// the filter on synthetic pairs from known models with outliers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/orb/FindHomography.h"
#include "core/orb/ORBProcess.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3test::LogCapture;

// Golden generator values: a short Python model of the multiply-with-carry rule,
//   s = ((s & 0xFFFFFFFF) * 4164903690 + (s >> 32)) % 2**64, starting from 2**64 - 1.
TEST(RansacGenerator, FirstStatesFromAllOnes) {
    // The state is updated in place and its low 32 bits are returned. From all ones the step gives
    // 4164903690 * 2^32 + (4294967295 - 4164903690): the high half becomes 4164903690 (0xF83F630A)
    // and the low half 130063605, the first value expected.
    uint64_t state = kRansacSeed;
    EXPECT_EQ(MbrRandomNext(state), 130063605u);
    EXPECT_EQ(state, 0xF83F630A07C09CF5ULL);
    EXPECT_EQ(MbrRandomNext(state), 3133359004u);
    EXPECT_EQ(state, 0x07848374BAC3439CULL);
    MbrRandomNext(state);
    EXPECT_EQ(state, 0xB51B67CD99AE7B8CULL);
}

struct SubsetRow {
    const char* name;
    int m;
    int draws;  // subsets drawn before the one checked
    // Indexes stand in the order drawn, not sorted. The state is the one after the last draw, so
    // it also fixes how many numbers the redraws used up.
    int idx[4];
    uint64_t state;
};
RUVOV3_PRINT_ROW_BY_NAME(SubsetRow)

class RansacSubsets : public ::testing::TestWithParam<SubsetRow> {};

TEST_P(RansacSubsets, DistinctIndicesRedrawnOnRepeats) {
    const SubsetRow& r = GetParam();
    uint64_t state = kRansacSeed;
    int idx[4];
    // Runs draws + 1 times and overwrites idx each time, so only the last subset is compared.
    for (int d = 0; d <= r.draws; ++d) MbrDrawSubset(state, r.m, idx);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(idx[k], r.idx[k]) << "index " << k;
    EXPECT_EQ(state, r.state);
}

// The indexes are the generator's values modulo m: 130063605 % 30 = 15, then 3133359004 % 30 = 4.
// With m = 4 the same two values give 1 and 0, and the third, 2578348940, gives 0 again and is
// redrawn. That row has to use up all four pairs, the tightest case for distinct indexes.
INSTANTIATE_TEST_SUITE_P(Rows, RansacSubsets,
                         ::testing::Values(SubsetRow{"thirty_first", 30, 0, {15, 4, 20, 3}, 0x9507151537275F45ULL},
                                           SubsetRow{"thirty_second", 30, 1, {21, 2, 20, 23}, 0x84DCA00411E43195ULL},
                                           SubsetRow{"four_pairs", 4, 0, {1, 0, 3, 2}, 0x11597E1D029E2ED6ULL}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ItersRow {
    const char* name;
    float confidence;
    float outlierRatio;
    int maxIters;
    int iters;
};
RUVOV3_PRINT_ROW_BY_NAME(ItersRow)

class RansacIters : public ::testing::TestWithParam<ItersRow> {};

// The count is log(1 - confidence) / log(1 - (1 - ratio)^4), with the fraction not rounded up:
// 19.3 gives 19 and 82.1 gives 82. The cap is returned when more would be needed, when only
// outliers remain (the divisor is log(1) = 0) and for a confidence of 1 (log of 0). A negative or
// NaN ratio counts as no outliers and gives 0.
TEST_P(RansacIters, ReachTheConfidenceWithFourPointSamples) {
    const ItersRow& r = GetParam();
    EXPECT_EQ(RANSACUpdateNumIters(r.confidence, r.outlierRatio, 4, r.maxIters), r.iters);
}

// log(0.005) / log(1 - 0.7^4) = 19.3; log(0.005) / log(0.9375) = 82.1; 0.7 outliers would need 651.
INSTANTIATE_TEST_SUITE_P(
    Rows, RansacIters,
    ::testing::Values(ItersRow{"no_outliers", 0.995f, 0.0f, 100, 0}, ItersRow{"thirty_percent", 0.995f, 0.3f, 100, 19},
                      ItersRow{"half", 0.995f, 0.5f, 100, 82}, ItersRow{"seventy_percent", 0.995f, 0.7f, 100, 100},
                      ItersRow{"half_below_cap", 0.995f, 0.5f, 50, 50},
                      ItersRow{"all_outliers", 0.995f, 1.0f, 100, 100},
                      ItersRow{"ratio_clamped_up", 0.995f, -0.5f, 100, 0},
                      ItersRow{"nan_ratio", 0.995f, std::numeric_limits<float>::quiet_NaN(), 100, 0},
                      ItersRow{"certainty", 1.0f, 0.5f, 100, 100}),
    [](const auto& row) { return std::string(row.param.name); });

struct EliminationRow {
    const char* name;
    // Columns per row: n - 1 coefficients and the right-hand side, so n is one more than the
    // number of unknowns.
    int n;
    std::vector<float> a;  // n - 1 rows of n
    std::vector<float> solution;
};
RUVOV3_PRINT_ROW_BY_NAME(EliminationRow)

class Elimination : public ::testing::TestWithParam<EliminationRow> {};

TEST_P(Elimination, LeavesTheSolutionInTheLastColumn) {
    const EliminationRow& r = GetParam();
    // The elimination works in place, so it gets a copy of the row's matrix.
    std::vector<float> a = r.a;
    GaussianElimination(a.data(), r.n);
    for (int k = 0; k < r.n - 1; ++k) {
        // Row k must end up holding unknown k even after a swap: in zero_first_pivot the first row
        // starts as 2y = 4 but has to finish with x = 1. The other columns are left unchecked.
        EXPECT_NEAR(a[static_cast<size_t>(k * r.n + r.n - 1)], r.solution[static_cast<size_t>(k)], 1e-5f) << k;
    }
}

// x + y + z = 6, 2y + 5z = -4, 2x + 5y - z = 27: (5, 3, -2). 2y = 4, x + y = 3 needs a row swap: (1, 2).
INSTANTIATE_TEST_SUITE_P(
    Rows, Elimination,
    ::testing::Values(EliminationRow{"three_unknowns", 4, {1, 1, 1, 6, 0, 2, 5, -4, 2, 5, -1, 27}, {5, 3, -2}},
                      EliminationRow{"zero_first_pivot", 3, {0, 2, 4, 1, 1, 3}, {1, 2}},
                      EliminationRow{"one_unknown", 2, {4, 10}, {2.5f}}),
    [](const auto& row) { return std::string(row.param.name); });

struct SubsetCheckRow {
    const char* name;
    std::vector<float> sx, sy, dx, dy;
    bool usable;
};
RUVOV3_PRINT_ROW_BY_NAME(SubsetCheckRow)

class SubsetCheck : public ::testing::TestWithParam<SubsetCheckRow> {};

// A homography may turn over all triangles of the subset or none. In one_corner_across the
// triangle of the first three points keeps its orientation while the three that use the moved
// corner flip, so it is refused; the mirrored square flips all four and passes. The two line rows
// show that source and destination are each tested for collinearity, since last_on_a_line_after is
// straight only in the destination.
TEST_P(SubsetCheck, RefusesCollinearLastPointsAndPartialFlips) {
    const SubsetCheckRow& r = GetParam();
    EXPECT_EQ(NewCheckSubset(r.sx.data(), r.sy.data(), r.dx.data(), r.dy.data(), 4), r.usable);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SubsetCheck,
    ::testing::Values(
        SubsetCheckRow{"square_moved", {0, 10, 0, 10}, {0, 0, 10, 10}, {5, 15, 5, 15}, {2, 2, 12, 12}, true},
        SubsetCheckRow{"square_mirrored", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, -10, 0, -10}, {0, 0, 10, 10}, true},
        SubsetCheckRow{"one_corner_across", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 10, 0, -5}, {0, 0, 10, -5}, false},
        SubsetCheckRow{"last_on_a_line", {0, 10, 0, 20}, {0, 0, 10, 0}, {0, 10, 0, 20}, {1, 1, 11, 1}, false},
        SubsetCheckRow{"last_on_a_line_after", {0, 10, 0, 10}, {0, 0, 10, 10}, {0, 10, 0, 20}, {0, 0, 10, 0}, false},
        // The first three on a line: only the last point is tested against the others, so the subset is scored.
        SubsetCheckRow{"first_three_on_a_line", {0, 10, 20, 0}, {0, 0, 0, 10}, {0, 10, 20, 0}, {0, 0, 0, 10}, true}),
    [](const auto& row) { return std::string(row.param.name); });

// The count picks which point is the last one: with 3 it is (2, 3), and (5, 5) is ignored. With 1
// there is no earlier pair to form a line, so the answer is false.
TEST(CollinearPoints, LastPointAgainstEveryEarlierPair) {
    const float x[] = {0, 1, 2, 5};
    const float y[] = {0, 1, 3, 5};
    EXPECT_TRUE(HaveCollinearPoints(x, y, 4));   // (5, 5) on the line through (0, 0) and (1, 1)
    EXPECT_FALSE(HaveCollinearPoints(x, y, 3));  // (2, 3) off the line of the first two
    EXPECT_FALSE(HaveCollinearPoints(x, y, 1));
}

// ---- the filter -----------------------------------------------------------------------------------------

struct Model {
    // Row-major 3 x 3 matrix; the last row yields the divisor w, which is 1 for a pure
    // translation.
    float h[9];
    void Apply(float x, float y, float& u, float& v) const {
        const float w = h[6] * x + h[7] * y + h[8];
        u = (h[0] * x + h[1] * y + h[2]) / w;
        v = (h[3] * x + h[4] * y + h[5]) / w;
    }
};

// Over the points used here w stays between about 0.98 and 1.02, so the division in Apply never
// nears zero.
constexpr Model kProjective = {{1.02f, 0.01f, 12.0f, -0.015f, 0.98f, -7.0f, 1e-5f, -2e-5f, 1.0f}};
constexpr Model kTranslation = {{1, 0, 10, 0, 1, 5, 0, 0, 1}};

// n pairs over a 1920 x 1080 frame mapped by the model; every pair whose index is in outliers is displaced.
std::unique_ptr<OrbResult> Pairs(const Model& model, int n, const std::vector<bool>& outlier, float displacement) {
    auto r = std::make_unique<OrbResult>();
    // Zeroing the whole record gives the fields not set below a known value, which the byte
    // comparisons of whole records depend on.
    std::memset(r.get(), 0, sizeof(OrbResult));
    r->matchedNum = n;
    for (int i = 0; i < n; ++i) {
        // Index 12 falls in column 1, row 1: x = 60 + 173 + 3 = 236, y = 40 + 91 + 14 = 145. Rows
        // repeat after 121 pairs, but the 3-pixel shift keeps growing, so no two of 1200 pairs
        // share an x. The 7-pixel stagger keeps a row from being a straight line.
        const float x = 60.0f + 173.0f * static_cast<float>(i % 11) + 3.0f * static_cast<float>(i / 11);
        const float y = 40.0f + 91.0f * static_cast<float>(i / 11 % 11) + 7.0f * static_cast<float>(i % 5);
        float u, v;
        model.Apply(x, y, u, v);
        if (outlier[static_cast<size_t>(i)]) {
            // The direction turns with the index while the length stays fixed, so the outliers do
            // not agree on a common shift that could pass for a second model.
            const float angle = 0.7f * static_cast<float>(i);
            u += displacement * std::cos(angle);
            v += displacement * std::sin(angle);
        }
        r->preX[i] = x;
        r->preY[i] = y;
        r->curX[i] = u;
        r->curY[i] = v;
    }
    return r;
}

// Every third-or-so pair: 30 of 100 (and of each first 10 of a longer list, 3).
std::vector<bool> ThirtyPercent(int n) {
    std::vector<bool> v(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i % 10 == 1 || i % 10 == 4 || i % 10 == 8;
    return v;
}

// Walks the input in order with k as the output slot, so the kept pairs must be the inliers,
// closed up without reordering.
void ExpectKept(const OrbResult& out, const OrbResult& in, const std::vector<bool>& outlier) {
    int k = 0;
    for (int i = 0; i < in.matchedNum; ++i) {
        if (outlier[static_cast<size_t>(i)]) continue;
        // Stops before a slot past the new count is read, where old contents could still match.
        ASSERT_LT(k, out.matchedNum);
        EXPECT_EQ(out.preX[k], in.preX[i]) << "pair " << i;
        EXPECT_EQ(out.curY[k], in.curY[i]) << "pair " << i;
        ++k;
    }
    // Catches the opposite error, outliers left over after the last inlier.
    EXPECT_EQ(out.matchedNum, k);
}

struct FilterRow {
    const char* name;
    Model model;
    int n;
    float displacement;
    bool outliersKept;
};
RUVOV3_PRINT_ROW_BY_NAME(FilterRow)

class RansacFilter : public ::testing::TestWithParam<FilterRow> {};

TEST_P(RansacFilter, KeepsThePairsOfTheModel) {
    const FilterRow& r = GetParam();
    const std::vector<bool> outliers = ThirtyPercent(r.n);
    const auto in = Pairs(r.model, r.n, outliers, r.displacement);
    auto out = std::make_unique<OrbResult>(*in);
    bool found = false;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_TRUE(found);
    if (r.outliersKept) {
        // With nothing to remove the record must come back untouched, bytes outside the pairs
        // included.
        EXPECT_EQ(std::memcmp(out.get(), in.get(), sizeof(OrbResult)), 0);
    } else {
        ExpectKept(*out, *in, outliers);
    }
}

// Outliers 50 pixels off stay and those 150 or more off go, so the cut lies between the two. With
// 30 pairs, 9 are outliers and 21 inliers remain, just above the 20 a model has to gather.
INSTANTIATE_TEST_SUITE_P(Rows, RansacFilter,
                         ::testing::Values(FilterRow{"projective_far_outliers", kProjective, 100, 180.0f, false},
                                           FilterRow{"translation_far_outliers", kTranslation, 100, 150.0f, false},
                                           FilterRow{"translation_30_pairs", kTranslation, 30, 150.0f, false},
                                           FilterRow{"near_outliers_kept", kTranslation, 30, 50.0f, true},
                                           FilterRow{"full_record", kProjective, 1200, 180.0f, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A generator state carried over from the first call would draw other subsets in the second; each
// call has to start afresh.
TEST(RansacFilter, EqualInputGivesEqualOutput) {
    const std::vector<bool> outliers = ThirtyPercent(100);
    const auto in = Pairs(kProjective, 100, outliers, 180.0f);
    auto first = std::make_unique<OrbResult>(*in);
    auto second = std::make_unique<OrbResult>(*in);
    bool foundFirst = false, foundSecond = false;
    FilterOrbKPByRansac(*first, &foundFirst);
    FilterOrbKPByRansac(*second, &foundSecond);
    EXPECT_EQ(foundFirst, foundSecond);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(OrbResult)), 0);
}

// Six of the 20 pairs are 150 pixels off and still stay, as the count is too small for a search.
// found starts true here, so a reset to false ahead of the count check would show.
TEST(RansacFilter, TwentyPairsAreLeftAloneAndFoundUnwritten) {
    const auto in = Pairs(kTranslation, 20, ThirtyPercent(20), 150.0f);
    auto out = std::make_unique<OrbResult>(*in);
    bool found = true;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::memcmp(out.get(), in.get(), sizeof(OrbResult)), 0);
}

// The smallest count that is searched. found starts false, so true can only come from the filter,
// and with all pairs in agreement none is dropped.
TEST(RansacFilter, TwentyOnePairsAreSearched) {
    const auto in = Pairs(kTranslation, 21, std::vector<bool>(21, false), 0.0f);
    auto out = std::make_unique<OrbResult>(*in);
    bool found = false;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(out->matchedNum, 21);
}

// The points lie on y = 2x + 1 and are shifted alike, so any four are collinear on both sides and
// no subset is usable. The search ends with the record and found as they were, unlike a search
// that runs but finds no model, which sets found to false.
TEST(RansacFilter, CollinearPairsEndTheSearchAtItsFirstIteration) {
    auto in = std::make_unique<OrbResult>();
    std::memset(in.get(), 0, sizeof(OrbResult));
    in->matchedNum = 40;
    for (int i = 0; i < 40; ++i) {
        in->preX[i] = 10.0f * static_cast<float>(i + 1);
        in->preY[i] = 2.0f * in->preX[i] + 1.0f;
        in->curX[i] = in->preX[i] + 3.0f;
        in->curY[i] = in->preY[i] + 1.0f;
    }
    auto out = std::make_unique<OrbResult>(*in);
    bool found = true;
    // Has to exist before the filter runs, so that the message is captured.
    LogCapture log;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(log.Contains("iter = 0 RunRANSAC return error!"));
    EXPECT_EQ(std::memcmp(out.get(), in.get(), sizeof(OrbResult)), 0);
}

TEST(RansacFilter, NoModelOfTwentyLeavesTheRecordAndSaysSo) {
    // 25 pairs moved independently by 300 to 600 pixels: no model gathers 20 of them within 100 pixels.
    auto in = std::make_unique<OrbResult>();
    std::memset(in.get(), 0, sizeof(OrbResult));
    in->matchedNum = 25;
    for (int i = 0; i < 25; ++i) {
        in->preX[i] = 100.0f + 70.0f * static_cast<float>(i % 5) + 11.0f * static_cast<float>(i / 5);
        in->preY[i] = 100.0f + 60.0f * static_cast<float>(i / 5) + 13.0f * static_cast<float>(i % 5);
        // This step is the golden angle in radians, about 137.5 degrees, which spreads the
        // directions evenly without repeating one.
        const float angle = 2.39996f * static_cast<float>(i);
        const float length = 300.0f + 12.0f * static_cast<float>(i);
        in->curX[i] = in->preX[i] + length * std::cos(angle);
        in->curY[i] = in->preY[i] + length * std::sin(angle);
    }
    auto out = std::make_unique<OrbResult>(*in);
    bool found = true;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(std::memcmp(out.get(), in.get(), sizeof(OrbResult)), 0);
}

TEST(RansacFilter, ACountAboveTheCapacityIsTakenAsFull) {
    const std::vector<bool> none(1200, false);
    const auto in = Pairs(kTranslation, 1200, none, 0.0f);
    auto out = std::make_unique<OrbResult>(*in);
    // Only the copy's count is raised; all 1200 slots hold real pairs, so reading a full record is
    // valid and none is dropped.
    out->matchedNum = 5000;
    bool found = false;
    FilterOrbKPByRansac(*out, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(out->matchedNum, kOrbMaxMatches);
    EXPECT_EQ(std::memcmp(out->reserved, in->reserved, sizeof(in->reserved)), 0);
}

TEST(RansacPairs, RecordAndParameters) {
    // Starting at -1 shows that the call itself writes the 0 reported for success.
    int status = -1;
    MbrMatchPair* pairs = MbrMatchPairInit(status, 8);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pairs->count, 8);
    MbrMatchPairdestroy(pairs);
    // Destroying a null record must be harmless.
    MbrMatchPairdestroy(nullptr);
    MbrRansacParams p;
    ParamsIni(&p);
    EXPECT_EQ(p.maxIters, 100);
    EXPECT_FLOAT_EQ(p.reprojThreshold, 3.0f);
    EXPECT_EQ(p.maxSubsetAttempts, 100);
    EXPECT_FLOAT_EQ(p.confidence, 0.995f);
}

// A homography has eight unknowns and each pair gives two equations, so three pairs fall short.
// The refusal has to come before any draw or write: the generator state and the count keep their
// start values.
TEST(RansacIteration, FewerThanFourPairsAnswerNoModel) {
    int status = 0;
    MbrMatchPair* pairs = MbrMatchPairInit(status, 3);
    float h[9];
    uint8_t mask[3];
    int32_t counts[1] = {-1};
    uint64_t state = kRansacSeed;
    float err = 0.0f;
    MbrRansacParams p;
    ParamsIni(&p);
    EXPECT_EQ(RunRANSAC(pairs, h, mask, counts, nullptr, state, 0, p, err), -1);
    EXPECT_EQ(state, kRansacSeed);
    EXPECT_EQ(counts[0], -1);
    MbrMatchPairdestroy(pairs);
}

}  // namespace
