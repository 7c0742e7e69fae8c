// The k-means filter against the plain forms it replaces (stored costs, full sorts, band scans), bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/EisHomography.h"
#include "core/eis/OrbResult.h"
#include "core/eis/camera_path/source/KmeansFilter.h"
#include "support/RowPrinter.h"

namespace {

double Dist(const double* a, const double* b, int dim) {
    double s = 0.0;
    for (int j = 0; j < dim; ++j) s += (a[j] - b[j]) * (a[j] - b[j]);
    return s;
}

// The stored-cost form: the same assignment, mean and transfer arithmetic, costs kept in an array.
void StoredCostKmeans(int dim, int n, int k, int maxIter, int& iterations, const double* data, int* labels,
                      double* centres, int* counts) {
    iterations = 0;
    const size_t d = static_cast<size_t>(dim);
    std::vector<double> cost(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double best = 1e28;
        labels[i] = -1;
        for (int c = 0; c < k; ++c) {
            const double dist = Dist(data + i * d, centres + c * d, dim);
            if (dist < best) {
                best = dist;
                labels[i] = c;
            }
        }
    }
    std::fill(counts, counts + k, 0);
    std::fill(centres, centres + k * d, 0.0);
    for (int i = 0; i < n; ++i) {
        if (labels[i] < 0) continue;
        counts[labels[i]] += 1;
        for (int j = 0; j < dim; ++j) centres[labels[i] * d + j] += data[i * d + j];
    }
    for (int c = 0; c < k; ++c) {
        if (counts[c] == 0) continue;
        for (int j = 0; j < dim; ++j) centres[c * d + j] /= counts[c];
    }
    auto costOf = [&](int i) {
        const int l = labels[i];
        const double dist = Dist(data + i * d, centres + l * d, dim);
        return counts[l] >= 2 ? dist * counts[l] / (counts[l] - 1) : dist;
    };
    for (int i = 0; i < n; ++i) cost[i] = labels[i] >= 0 ? costOf(i) : 0.0;
    while (iterations < maxIter) {
        iterations += 1;
        bool moved = false;
        for (int i = 0; i < n; ++i) {
            const int l = labels[i];
            if (l < 0 || counts[l] < 2) continue;
            double best = cost[i];
            int target = -1;
            for (int c = 0; c < k; ++c) {
                if (c == l) continue;
                const double gain = Dist(data + i * d, centres + c * d, dim) * counts[c] / (counts[c] + 1);
                if (gain < best) {
                    best = gain;
                    target = c;
                }
            }
            if (target < 0) continue;
            const double* x = data + i * d;
            double* cl = centres + l * d;
            double* ct = centres + target * d;
            for (int j = 0; j < dim; ++j) {
                cl[j] = (cl[j] * counts[l] - x[j]) / (counts[l] - 1);
                ct[j] = (ct[j] * counts[target] + x[j]) / (counts[target] + 1);
            }
            counts[target] += 1;
            counts[l] -= 1;
            labels[i] = target;
            for (int p = 0; p < n; ++p) {
                if (labels[p] == l || labels[p] == target) cost[p] = costOf(p);
            }
            moved = true;
        }
        if (!moved) break;
    }
}

struct SameBitsCase {
    std::string name;
    int dim;
    int n;
    int k;
    int maxIter;
    unsigned seed;
    bool rounded;        // values on a 0.5 grid: many exact ties between points and between gains
    bool withNan;        // every 17th value not a number
    double scale = 1.0;  // lengths times this: squared distances in the subnormal range
    int twinOf = 0;      // 1 or 2: that cluster starts at the first one's centre (the filter's start, often)
};

void PrintTo(const SameBitsCase& row, std::ostream* os) { *os << row.name; }

class KMeansAlgoSameBits : public ::testing::TestWithParam<SameBitsCase> {};

TEST_P(KMeansAlgoSameBits, MatchesStoredCosts) {
    const SameBitsCase& c = GetParam();
    std::mt19937 rng(c.seed);
    // Frame-like motion lengths: a background near 3 pixels, a subject near 60, a few far outliers.
    std::normal_distribution<double> back(3.0, 1.5);
    std::normal_distribution<double> subject(60.0, 8.0);
    std::uniform_real_distribution<double> far(100.0, 500.0);
    std::uniform_int_distribution<int> pick(0, 9);
    const size_t total = static_cast<size_t>(c.n) * static_cast<size_t>(c.dim);
    std::vector<double> data(total);
    for (size_t i = 0; i < total; ++i) {
        const int p = pick(rng);
        double v = p < 7 ? back(rng) : (p < 9 ? subject(rng) : far(rng));
        if (c.rounded) v = std::round(v * 2.0) / 2.0;
        if (c.withNan && i % 17 == 5) v = std::nan("");
        data[i] = v * c.scale;
    }
    std::vector<double> start(static_cast<size_t>(c.k) * static_cast<size_t>(c.dim));
    for (size_t j = 0; j < start.size(); ++j) start[j] = data[(j * 7919) % total];
    if (c.withNan) {
        for (size_t j = 0; j < start.size(); ++j) {
            if (std::isnan(start[j])) start[j] = 1.0 + static_cast<double>(j);
        }
    }
    if (c.twinOf > 0) start[static_cast<size_t>(c.twinOf)] = start[0];

    std::vector<int> labelsA(static_cast<size_t>(c.n)), labelsB(static_cast<size_t>(c.n));
    std::vector<double> centresA(start), centresB(start);
    std::vector<int> countsA(static_cast<size_t>(c.k)), countsB(static_cast<size_t>(c.k));
    int itA = 0;
    int itB = 0;
    ASSERT_EQ(KMeansAlgo(c.dim, c.n, c.k, c.maxIter, itA, data.data(), labelsA.data(), centresA.data(), countsA.data()),
              0);
    StoredCostKmeans(c.dim, c.n, c.k, c.maxIter, itB, data.data(), labelsB.data(), centresB.data(), countsB.data());
    EXPECT_EQ(itA, itB);
    EXPECT_EQ(labelsA, labelsB);
    EXPECT_EQ(countsA, countsB);
    EXPECT_EQ(std::memcmp(centresA.data(), centresB.data(), centresA.size() * sizeof(double)), 0);
    // (a pass limit of 0 leaves the first assignment's labels and means alone)
    if (c.maxIter > 0) {
        EXPECT_GT(itB, 1) << "the case must make transfers to test them";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KMeansAlgoSameBits,
    ::testing::Values(SameBitsCase{"FrameOfThousandTwoHundred", 1, 1200, 3, 300, 1u, false, false},
                      SameBitsCase{"FrameSecondSeed", 1, 1200, 3, 300, 7u, false, false},
                      SameBitsCase{"TiesOnHalfPixels", 1, 900, 3, 300, 3u, true, false},
                      SameBitsCase{"NanPointsJoinNone", 1, 600, 3, 300, 11u, false, true},
                      SameBitsCase{"TwoDimsFiveClusters", 2, 500, 5, 300, 5u, false, false},
                      SameBitsCase{"PassLimitTwo", 1, 800, 3, 2, 13u, false, false},
                      SameBitsCase{"FirstAssignmentOnly", 1, 1200, 3, 0, 19u, false, false},
                      SameBitsCase{"FirstAssignmentOnlyWithNan", 1, 1200, 3, 0, 23u, false, true},
                      SameBitsCase{"SmallTies", 1, 12, 3, 300, 17u, true, false},
                      SameBitsCase{"SubnormalLengths", 1, 1200, 3, 300, 1u, false, false, 1e-160},
                      SameBitsCase{"TwinStartFirstAssignmentOnly", 1, 1200, 3, 0, 29u, false, false, 1.0, 1},
                      SameBitsCase{"TwinStartWithNan", 1, 1200, 3, 300, 31u, false, true, 1.0, 1},
                      SameBitsCase{"FirstAndThirdStartTogether", 1, 1200, 3, 0, 37u, false, false, 1.0, 2}),
    [](const ::testing::TestParamInfo<SameBitsCase>& row) { return row.param.name; });

// A point on the edge of a transfer: m points at 0, q < m at 10 and, visited first, one point x below 5 that
// starts in the home cluster (with the m points). Its cost (x - x / (m + 1))^2 (m + 1) / m grows with x and its gain
// (x - 10)^2 q / (q + 1) falls; x is taken a few doubles either side of where the divided forms flip, where the
// two differ by a few units of their last bit. With three clusters, 20 points at 1000 make the third, and the
// cluster numbers of home, target and far cluster put the target in each place the passes keep for it.
struct EdgeCase {
    std::string name;
    int m;
    int q;
    int home = 0;
    int target = 1;
    int far = -1;  // cluster of the points at 1000; -1: two clusters
};

void PrintTo(const EdgeCase& row, std::ostream* os) {
    *os << row.name << " (" << row.m << " points at 0 in cluster " << row.home << ", " << row.q << " at 10 in "
        << row.target;
    if (row.far >= 0) *os << ", 20 at 1000 in " << row.far;
    *os << ")";
}

class KMeansAlgoTransferEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(KMeansAlgoTransferEdge, MatchesStoredCostsEitherSideOfTheFlip) {
    const EdgeCase& e = GetParam();
    const int m = e.m;
    const int q = e.q;
    const int r = e.far >= 0 ? 20 : 0;
    const int k = e.far >= 0 ? 3 : 2;
    const int n = m + q + r + 1;
    auto moves = [m, q](double x) {
        const double c0 = x / (m + 1);
        const double cost = Dist(&x, &c0, 1) * (m + 1) / m;
        const double ten = 10.0;
        return Dist(&x, &ten, 1) * q / (q + 1) < cost;
    };
    double lo = 0.0;                      // stays
    double hi = std::nextafter(5.0, 0.0);  // moves
    ASSERT_FALSE(moves(lo));
    ASSERT_TRUE(moves(hi));
    while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid == lo || mid == hi) break;
        (moves(mid) ? hi : lo) = mid;
    }
    std::vector<double> start(static_cast<size_t>(k), 0.0);
    start[static_cast<size_t>(e.home)] = 0.0;
    start[static_cast<size_t>(e.target)] = 10.0;
    if (e.far >= 0) start[static_cast<size_t>(e.far)] = 1000.0;
    int moved = 0;
    int stayed = 0;
    double x = hi;
    for (int s = 0; s < 12; ++s) x = std::nextafter(x, 0.0);
    for (int s = 0; s < 24; ++s, x = std::nextafter(x, 10.0)) {
        std::vector<double> data(static_cast<size_t>(n), 0.0);
        data[0] = x;
        for (int i = 0; i < q; ++i) data[static_cast<size_t>(1 + m + i)] = 10.0;
        for (int i = 0; i < r; ++i) data[static_cast<size_t>(1 + m + q + i)] = 1000.0;
        std::vector<int> labelsA(static_cast<size_t>(n)), labelsB(static_cast<size_t>(n));
        std::vector<double> centresA(start), centresB(start);
        std::vector<int> countsA(static_cast<size_t>(k)), countsB(static_cast<size_t>(k));
        int itA = 0;
        int itB = 0;
        ASSERT_EQ(KMeansAlgo(1, n, k, 300, itA, data.data(), labelsA.data(), centresA.data(), countsA.data()), 0);
        StoredCostKmeans(1, n, k, 300, itB, data.data(), labelsB.data(), centresB.data(), countsB.data());
        EXPECT_EQ(labelsA, labelsB) << "x = " << x;
        EXPECT_EQ(countsA, countsB) << "x = " << x;
        EXPECT_EQ(std::memcmp(centresA.data(), centresB.data(), static_cast<size_t>(k) * sizeof(double)), 0)
            << "x = " << x;
        (labelsB[0] == e.target ? moved : stayed) += 1;
    }
    EXPECT_GT(moved, 0) << "the window must hold points that move";
    EXPECT_GT(stayed, 0) << "and points that stay";
}

INSTANTIATE_TEST_SUITE_P(Cases, KMeansAlgoTransferEdge,
                         ::testing::Values(EdgeCase{"ThreeAndOne", 3, 1}, EdgeCase{"FiveAndTwo", 5, 2},
                                           EdgeCase{"SevenAndSix", 7, 6}, EdgeCase{"HundredAndTen", 100, 10},
                                           EdgeCase{"FrameSized", 900, 300},
                                           EdgeCase{"ThreeClustersTargetNext", 100, 10, 0, 1, 2},
                                           EdgeCase{"ThreeClustersTargetLast", 100, 10, 0, 2, 1},
                                           EdgeCase{"ThreeClustersTargetFirst", 7, 6, 1, 0, 2},
                                           EdgeCase{"ThreeClustersHomeLast", 900, 300, 2, 0, 1}),
                         [](const ::testing::TestParamInfo<EdgeCase>& row) { return row.param.name; });

// The same edge over many sizes of the two clusters, with every length times a scale: the first pass decides a
// transfer from products of the gain's and the cost's parts where they are far enough apart, so points at the flip
// (gains and costs a few units of their last bit apart) must take the quotients; a scale whose squares are subnormal
// must take them throughout.
struct FlipSweepCase {
    std::string name;
    int mMax;  // m from 2 to mMax points at 0, q from 1 to m - 1 at 10
    int home;
    int target;
    int far;       // cluster of 20 points at 1000
    double scale;  // every value times this
};

void PrintTo(const FlipSweepCase& row, std::ostream* os) {
    *os << row.name << " (up to " << row.mMax << " points at 0 in cluster " << row.home << ", 10 in " << row.target
        << ", 1000 in " << row.far << ", times " << row.scale << ")";
}

class KMeansAlgoFlipSweep : public ::testing::TestWithParam<FlipSweepCase> {};

TEST_P(KMeansAlgoFlipSweep, MatchesStoredCostsAtTheFlipOfEverySize) {
    const FlipSweepCase& e = GetParam();
    const double ten = 10.0 * e.scale;
    const double far = 1000.0 * e.scale;
    int checked = 0;
    for (int m = 2; m <= e.mMax; ++m) {
        for (int q = 1; q < m; ++q) {
            auto moves = [m, q, ten](double x) {
                const double c0 = x / (m + 1);
                const double cost = Dist(&x, &c0, 1) * (m + 1) / m;
                return Dist(&x, &ten, 1) * q / (q + 1) < cost;
            };
            double lo = 0.0;
            double hi = std::nextafter(ten / 2.0, 0.0);
            if (moves(lo) || !moves(hi)) continue;
            while (std::nextafter(lo, hi) < hi) {
                const double mid = lo + (hi - lo) / 2.0;
                if (mid == lo || mid == hi) break;
                (moves(mid) ? hi : lo) = mid;
            }
            const int n = m + q + 21;
            std::vector<double> start(3, 0.0);
            start[static_cast<size_t>(e.target)] = ten;
            start[static_cast<size_t>(e.far)] = far;
            double x = hi;
            for (int s = 0; s < 3; ++s) x = std::nextafter(x, 0.0);
            for (int s = 0; s < 6; ++s, x = std::nextafter(x, ten)) {
                std::vector<double> data(static_cast<size_t>(n), 0.0);
                data[0] = x;
                for (int i = 0; i < q; ++i) data[static_cast<size_t>(1 + m + i)] = ten;
                for (int i = 0; i < 20; ++i) data[static_cast<size_t>(1 + m + q + i)] = far;
                std::vector<int> labelsA(static_cast<size_t>(n)), labelsB(static_cast<size_t>(n));
                std::vector<double> centresA(start), centresB(start);
                std::vector<int> countsA(3), countsB(3);
                int itA = 0;
                int itB = 0;
                ASSERT_EQ(KMeansAlgo(1, n, 3, 300, itA, data.data(), labelsA.data(), centresA.data(), countsA.data()),
                          0);
                StoredCostKmeans(1, n, 3, 300, itB, data.data(), labelsB.data(), centresB.data(), countsB.data());
                ASSERT_EQ(labelsA, labelsB) << "m = " << m << ", q = " << q << ", x = " << x;
                ASSERT_EQ(std::memcmp(centresA.data(), centresB.data(), 3 * sizeof(double)), 0)
                    << "m = " << m << ", q = " << q << ", x = " << x;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KMeansAlgoFlipSweep,
                         ::testing::Values(FlipSweepCase{"TargetNext", 60, 0, 1, 2, 1.0},
                                           FlipSweepCase{"TargetLast", 60, 0, 2, 1, 1.0},
                                           FlipSweepCase{"TargetFirst", 60, 1, 0, 2, 1.0},
                                           FlipSweepCase{"HomeLast", 60, 2, 1, 0, 1.0},
                                           FlipSweepCase{"SubnormalSquares", 40, 0, 1, 2, 0x1p-530},
                                           FlipSweepCase{"HugeSquares", 40, 0, 1, 2, 0x1p+505}),
                         [](const ::testing::TestParamInfo<FlipSweepCase>& row) { return row.param.name; });

// The same edge in a later pass: after x is visited, a point z (last) leaves the home cluster for the target (or,
// with x on the home cluster's far side, the target for the far cluster), so x meets the flip of the new state when
// the next pass visits it, a pass that follows one of a single transfer.
// The flip is found with the stored-cost form itself, between a value of x that stays and one that moves.
struct LaterPassCase {
    std::string name;
    int m;         // points at 0 (home)
    int q;         // points at 10 (target)
    double z;      // the point that moves in the first pass, last in the data
    double stays;  // x here stays
    double moves;  // x here moves
};

void PrintTo(const LaterPassCase& row, std::ostream* os) {
    *os << row.name << " (" << row.m << " at 0, " << row.q << " at 10, 20 at 1000, z = " << row.z << ")";
}

class KMeansAlgoLaterPassEdge : public ::testing::TestWithParam<LaterPassCase> {};

TEST_P(KMeansAlgoLaterPassEdge, MatchesStoredCostsEitherSideOfTheFlip) {
    const LaterPassCase& e = GetParam();
    const int n = e.m + e.q + 20 + 2;
    auto dataFor = [&](double x) {
        std::vector<double> data(static_cast<size_t>(n), 0.0);
        data[0] = x;
        for (int i = 0; i < e.q; ++i) data[static_cast<size_t>(1 + e.m + i)] = 10.0;
        for (int i = 0; i < 20; ++i) data[static_cast<size_t>(1 + e.m + e.q + i)] = 1000.0;
        data[static_cast<size_t>(n - 1)] = e.z;
        return data;
    };
    auto run = [&](double x, bool reference, std::vector<int>& labels, std::vector<double>& centres,
                   std::vector<int>& counts, int& iterations) {
        const std::vector<double> data = dataFor(x);
        labels.assign(static_cast<size_t>(n), 0);
        centres = {0.0, 10.0, 1000.0};
        counts.assign(3, 0);
        if (reference) {
            StoredCostKmeans(1, n, 3, 300, iterations, data.data(), labels.data(), centres.data(), counts.data());
        } else {
            KMeansAlgo(1, n, 3, 300, iterations, data.data(), labels.data(), centres.data(), counts.data());
        }
    };
    auto moves = [&](double x) {
        std::vector<int> labels;
        std::vector<double> centres;
        std::vector<int> counts;
        int iterations = 0;
        run(x, true, labels, centres, counts, iterations);
        return labels[0] == 1;
    };
    double lo = e.stays;
    double hi = e.moves;
    ASSERT_FALSE(moves(lo));
    ASSERT_TRUE(moves(hi));
    for (int s = 0; s < 200 && std::nextafter(lo, hi) != hi; ++s) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid == lo || mid == hi) break;
        (moves(mid) ? hi : lo) = mid;
    }
    int moved = 0;
    int stayed = 0;
    int laterPass = 0;
    double x = hi;
    for (int s = 0; s < 12; ++s) x = std::nextafter(x, lo);
    for (int s = 0; s < 24; ++s, x = std::nextafter(x, hi + (hi - lo))) {
        std::vector<int> labelsA, labelsB, countsA, countsB;
        std::vector<double> centresA, centresB;
        int itA = 0;
        int itB = 0;
        run(x, false, labelsA, centresA, countsA, itA);
        run(x, true, labelsB, centresB, countsB, itB);
        EXPECT_EQ(itA, itB) << "x = " << x;
        EXPECT_EQ(labelsA, labelsB) << "x = " << x;
        EXPECT_EQ(countsA, countsB) << "x = " << x;
        EXPECT_EQ(std::memcmp(centresA.data(), centresB.data(), 3 * sizeof(double)), 0) << "x = " << x;
        (labelsB[0] == 1 ? moved : stayed) += 1;
        laterPass += itB >= 3 ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the window must hold points that move";
    EXPECT_GT(stayed, 0) << "and points that stay";
    EXPECT_GT(laterPass, 0) << "x must move in the second pass";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KMeansAlgoLaterPassEdge,
    ::testing::Values(LaterPassCase{"HundredAndTen", 100, 10, 4.95, 3.0, 4.99},
                      LaterPassCase{"FiveHundredAndHundred", 500, 100, 4.999, 3.0, 4.999},
                      LaterPassCase{"ThirtyAndEight", 30, 8, 4.99, 3.0, 4.99},
                      LaterPassCase{"SixteenAndFour", 16, 4, 4.95, 3.0, 4.95},
                      // x beyond the home cluster on the side away from the target;
                      // z leaves the target for the far cluster
                      LaterPassCase{"AwaySideFiveHundredAndHundred", 500, 100, 504.0, -1.0, -1e4},
                      LaterPassCase{"AwaySideFourHundredAndHundredTwenty", 400, 120, 504.0, -1.0, -1e4},
                      LaterPassCase{"AwaySideThousandAndHundredFifty", 1000, 150, 504.0, -1.0, -1e4}),
    [](const ::testing::TestParamInfo<LaterPassCase>& row) { return row.param.name; });

// Runs of the filter's kind against the stored-cost form: motion lengths of a background, a moving subject and
// far outliers, some rejected (500), the start the filter takes (the kept median twice, 500), over many seeds. The
// sizes take the passes with and without blocks (more than 1,200 points); the rows on a 1/8-pixel grid give exact
// ties of points and of gains, and a start that leaves the first and the last cluster empty gives equal gains of 0
// to both for the first points visited.
struct StreamCase {
    std::string name;
    int n;
    int seeds;
    double grid;      // lengths rounded to multiples of this (0: not rounded)
    bool middleOnly;  // start (1e6, median, 1e6): every point in the middle cluster
    double rejected;  // share of lengths set to 500
};

void PrintTo(const StreamCase& row, std::ostream* os) {
    *os << row.name << " (" << row.n << " points, " << row.seeds << " seeds)";
}

class KMeansAlgoStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(KMeansAlgoStreams, MatchesStoredCosts) {
    const StreamCase& c = GetParam();
    int laterPasses = 0;
    for (int seed = 1; seed <= c.seeds; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed * 7919 + c.n));
        std::gamma_distribution<double> back(4.0, 0.4);
        std::normal_distribution<double> subject(6.0 + seed % 5, 1.0 + 0.2 * (seed % 3));
        std::uniform_real_distribution<double> far(20.0, 150.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> data(static_cast<size_t>(c.n));
        for (double& v : data) {
            const double p = unit(rng);
            v = p < c.rejected ? 500.0 : (p < 0.75 ? back(rng) : (p < 0.95 ? subject(rng) : far(rng)));
            if (c.grid > 0.0 && v != 500.0) v = std::round(v / c.grid) * c.grid;
        }
        std::vector<double> sorted(data);
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        const std::vector<double> start =
            c.middleOnly ? std::vector<double>{1e6, median, 1e6} : std::vector<double>{median, median, 500.0};
        std::vector<int> labelsA(data.size()), labelsB(data.size());
        std::vector<double> centresA(start), centresB(start);
        std::vector<int> countsA(3), countsB(3);
        int itA = 0;
        int itB = 0;
        ASSERT_EQ(KMeansAlgo(1, c.n, 3, 300, itA, data.data(), labelsA.data(), centresA.data(), countsA.data()), 0);
        StoredCostKmeans(1, c.n, 3, 300, itB, data.data(), labelsB.data(), centresB.data(), countsB.data());
        ASSERT_EQ(itA, itB) << "seed " << seed;
        ASSERT_EQ(labelsA, labelsB) << "seed " << seed;
        ASSERT_EQ(countsA, countsB) << "seed " << seed;
        ASSERT_EQ(std::memcmp(centresA.data(), centresB.data(), 3 * sizeof(double)), 0) << "seed " << seed;
        laterPasses += itB >= 4 ? 1 : 0;
    }
    EXPECT_GT(laterPasses, 0) << "the runs must reach the passes of few transfers";
}

INSTANTIATE_TEST_SUITE_P(Cases, KMeansAlgoStreams,
                         ::testing::Values(StreamCase{"FrameSized", 1200, 40, 0.0, false, 0.02},
                                           StreamCase{"FrameSizedOnEighthPixels", 1200, 40, 0.125, false, 0.02},
                                           StreamCase{"FrameSizedMiddleOnly", 1200, 20, 0.0, true, 0.0},
                                           StreamCase{"PartBlock", 1187, 20, 0.0, false, 0.05},
                                           StreamCase{"BeyondTheBlocks", 1500, 20, 0.0, false, 0.02},
                                           StreamCase{"SmallOnQuarterPixels", 40, 200, 0.25, false, 0.05},
                                           StreamCase{"SmallMiddleOnly", 25, 200, 0.5, true, 0.0}),
                         [](const ::testing::TestParamInfo<StreamCase>& row) { return row.param.name; });

// Fixed runs found by search against the stored-cost form, each for a path the random tables seldom reach. Values
// in eighths; the first three start the centres.
struct FixedRunCase {
    std::string name;
    std::vector<int> eighths;
};

void PrintTo(const FixedRunCase& row, std::ostream* os) { *os << row.name << " (" << row.eighths.size() << " points)"; }

class KMeansAlgoFixedRuns : public ::testing::TestWithParam<FixedRunCase> {};

TEST_P(KMeansAlgoFixedRuns, MatchesStoredCosts) {
    const FixedRunCase& c = GetParam();
    std::vector<double> data;
    for (const int v : c.eighths) data.push_back(v / 8.0);
    const int n = static_cast<int>(data.size());
    std::vector<int> labelsA(data.size()), labelsB(data.size());
    std::vector<double> centresA(data.begin(), data.begin() + 3), centresB(centresA);
    std::vector<int> countsA(3), countsB(3);
    int itA = 0;
    int itB = 0;
    ASSERT_EQ(KMeansAlgo(1, n, 3, 300, itA, data.data(), labelsA.data(), centresA.data(), countsA.data()), 0);
    StoredCostKmeans(1, n, 3, 300, itB, data.data(), labelsB.data(), centresB.data(), countsB.data());
    EXPECT_EQ(itA, itB);
    EXPECT_EQ(labelsA, labelsB);
    EXPECT_EQ(countsA, countsB);
    EXPECT_EQ(std::memcmp(centresA.data(), centresB.data(), 3 * sizeof(double)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KMeansAlgoFixedRuns,
    ::testing::Values(
        // a point moves in a pass of few transfers; the next passes over its block only if its extremes follow it
        FixedRunCase{"PointMovingOnInTheNextPass",
                     {23, 3,  7,  -2, 8,  4,  -2, 0, 24, -10, -1, 25, 1,  5,  25, 1,  -8, 16, 4,
                      6,  12, 10, 0,  14, 13, 18, 9, 19, 19,  38, 15, -2, 22, 18, 16, 25, -5}},
        // in a later divided pass, the centres move further than the loose intervals allow (the point's own, or any)
        FixedRunCase{"CentresDriftPastTheLooseIntervals",
                     {59,  43,  25, 54, 14,  41, 10, 55,  55,  32,  23, 64, 23, 37,  36,  756, 933, 14, 43,
                      936, 23,  33, 62, 822, 16, 56, 42,  44,  26,  65, 63, 19, 905, 311, 24,  23,  45, 58,
                      648, 44,  49, 64, 528, 11, 28, 731, 29,  736, 52, 10, 20, 18,  9,   17,  603, 53, 61,
                      11,  17,  18, 59, 18,  55, 28, 668, 23,  12,  54, 49, 37, 6,   23,  501, 800, 33, 417,
                      251, 831, 10, 45, 709, 28, 26, 34,  317, 35,  55, 52, 22, 893, 58,  9,   957}},
        FixedRunCase{"OwnCentreDriftsPastTheLooseIntervals",
                     {8,   8,   10, 11, 13, 70, 10, 15, 13, 72, 17, 25, 60, 33, 79, 4,  13, 72, 11, 81, 65, 11,
                      82,  75,  65, 13, 18, 7,  24, 67, 5,  15, 81, 14, 14, 11, 8,  73, 77, 9,  9,  23, 66, 10,
                      443, 77,  80, 17, 29, 9,  10, 9,  85, 66, 16, 10, 24, 19, 13, 9,  67, 79, 8,  23, 9,  27,
                      67,  499, 71, 24, 66, 8,  11, 11, 8,  7,  20, 84, 9,  6,  10, 6,  66, 6,  469}}),
    [](const ::testing::TestParamInfo<FixedRunCase>& row) { return row.param.name; });

// The later divided passes pass over a point inside its cluster's loose interval while the centres and sizes stay
// within reach of those it was formed from. Each end of each interval is held to that: in every corner of the
// states within reach (each centre moved by the drift either way or not at all, each size less the transfers or
// not), the point at the end takes no transfer by the passes' own arithmetic (the plain form above). Rows without
// room for the intervals answer them empty.
struct LooseCase {
    std::string name;
    double centres[3];
    double sizes[3];
    int transfers;
    bool formed;  // the intervals are not empty
};

RUVOV3_PRINT_ROW_BY_NAME(LooseCase)

// Whether a point at x of cluster l moves in the state (c, m): some gain below the cost.
bool Moves(double x, int l, const double* c, const int* m) {
    if (m[l] < 2) return false;
    const double cost = (x - c[l]) * (x - c[l]) * m[l] / (m[l] - 1);
    for (int o = 0; o < 3; ++o) {
        if (o != l && (x - c[o]) * (x - c[o]) * m[o] / (m[o] + 1) < cost) return true;
    }
    return false;
}

// The double x farthest from centre on the side of end whose computed x - centre still lies within end.
double EndPoint(double centre, double end) {
    const double away = end > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    auto within = [&](double x) { return end > 0.0 ? x - centre <= end : x - centre >= end; };
    double x = centre + end;
    for (int s = 0; s < 64 && !within(x); ++s) x = std::nextafter(x, -away);
    for (int s = 0; s < 64 && within(std::nextafter(x, away)); ++s) x = std::nextafter(x, away);
    return x;
}

class LooseStayIntervalsHold : public ::testing::TestWithParam<LooseCase> {};

TEST_P(LooseStayIntervalsHold, NoPointAtAnEndMovesInAnyStateWithinReach) {
    const LooseCase& row = GetParam();
    double lows[3];
    double highs[3];
    const double drift = LooseStayIntervals(row.centres, row.sizes, row.transfers, lows, highs);
    if (!row.formed) {
        EXPECT_EQ(drift, 0.0);
        for (int l = 0; l < 3; ++l) EXPECT_GT(lows[l], highs[l]) << "cluster " << l;
        return;
    }
    ASSERT_GT(drift, 0.0);
    const double step = drift * (1.0 - 0x1p-30);  // the passes' own test of a centre's move
    int states = 0;
    for (int l = 0; l < 3; ++l) {
        ASSERT_LT(lows[l], 0.0) << "cluster " << l;
        ASSERT_GT(highs[l], 0.0) << "cluster " << l;
        for (const double end : {lows[l], highs[l]}) {
            const double x = EndPoint(row.centres[l], end);
            for (int corner = 0; corner < 27 * 8; ++corner) {
                double c[3];
                int m[3];
                for (int k = 0, code = corner; k < 3; ++k, code /= 3) c[k] = row.centres[k] + (code % 3 - 1) * step;
                for (int k = 0; k < 3; ++k) {
                    m[k] = static_cast<int>(row.sizes[k]) - ((corner / 27 >> k) & 1) * row.transfers;
                }
                EXPECT_FALSE(Moves(x, l, c, m))
                    << "cluster " << l << ", x = " << x << " (end " << end << "), centres " << c[0] << " " << c[1]
                    << " " << c[2] << ", sizes " << m[0] << " " << m[1] << " " << m[2];
                ++states;
            }
        }
    }
    EXPECT_EQ(states, 3 * 2 * 27 * 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, LooseStayIntervalsHold,
                         ::testing::Values(LooseCase{"FrameLike", {2.6, 3.0, 3.5}, {400, 380, 420}, 16, true},
                                           LooseCase{"ThirdFarAway", {2.9, 3.1, 500.0}, {580, 600, 20}, 16, true},
                                           LooseCase{"CentresOutOfOrder", {60.0, 3.0, 20.0}, {100, 900, 60}, 16, true},
                                           LooseCase{"FewPointsEach", {0.0, 10.0, 25.0}, {18, 20, 19}, 16, true},
                                           LooseCase{"NoTransfers", {2.6, 3.0, 3.5}, {400, 380, 420}, 0, true},
                                           LooseCase{"NegativeAndHuge", {-4e97, 1e98, 3e97}, {50, 70, 40}, 16, true},
                                           LooseCase{"TinyDistances", {1e-130, 2e-130, 4e-130}, {30, 40, 50}, 16, true},
                                           LooseCase{"TooFewPoints", {2.6, 3.0, 3.5}, {17, 400, 420}, 16, false},
                                           LooseCase{"TwoCentresTogether", {3.0, 3.0, 3.5}, {400, 380, 420}, 16, false},
                                           LooseCase{"CentreTooFar", {1e100, 0.0, 1.0}, {400, 380, 420}, 16, false},
                                           LooseCase{
                                               "CentresTooClose", {1e-141, 0.0, 3.0}, {400, 380, 420}, 16, false}),
                         [](const ::testing::TestParamInfo<LooseCase>& row) { return row.param.name; });

// The pair filter as it was: lengths, the median and the kept lengths' median by SortedValueAt, the k-means and the
// compaction by the clusters' roles.
void PlainLengthStarts(const std::vector<FeaturePoint>& preWarp, const std::vector<FeaturePoint>& curU,
                       std::vector<double>& dist, double& median, double& keptMedian) {
    const int n = static_cast<int>(preWarp.size());
    dist.assign(preWarp.size(), 0.0);
    std::vector<double> sorted(preWarp.size());
    std::vector<double> kept;
    for (int i = 0; i < n; ++i) {
        const float dx = std::fabs(curU[static_cast<size_t>(i)].x - preWarp[static_cast<size_t>(i)].x);
        const float dy = std::fabs(curU[static_cast<size_t>(i)].y - preWarp[static_cast<size_t>(i)].y);
        dist[static_cast<size_t>(i)] = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        sorted[static_cast<size_t>(i)] = dist[static_cast<size_t>(i)];
    }
    median = SortedValueAt(sorted.data(), n, n / 2);
    double spread = 0.0;
    for (const double d : dist) spread += (d - median) * (d - median);
    const float stdDev = static_cast<float>(std::sqrt(spread / n));
    const double threshold = stdDev > 150.0 ? 150.0 : median + 2.5 * stdDev;
    for (int i = 0; i < n; ++i) {
        double& d = dist[static_cast<size_t>(i)];
        if (curU[static_cast<size_t>(i)].x == kInvalidFeatureCoord ||
            preWarp[static_cast<size_t>(i)].x == kInvalidFeatureCoord || d > threshold) {
            d = 500.0;
        } else {
            kept.push_back(d);
        }
    }
    keptMedian = kept.empty()
                     ? median
                     : SortedValueAt(kept.data(), static_cast<int>(kept.size()), static_cast<int>(kept.size()) / 2);
}

void PlainFilterFrontPair(const std::vector<FeaturePoint>& preWarp, const std::vector<FeaturePoint>& curU, OrbResult& r,
                          std::vector<int>& labels) {
    const int n = static_cast<int>(preWarp.size());
    std::vector<double> dist;
    double median = 0.0;
    double keptMedian = 0.0;
    PlainLengthStarts(preWarp, curU, dist, median, keptMedian);
    double centres[3] = {keptMedian, median, 500.0};
    int counts[3] = {0, 0, 0};
    int iterations = 0;
    ASSERT_EQ(KMeansAlgo(1, n, 3, 300, iterations, dist.data(), labels.data(), centres, counts), 0);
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
    const bool mergePre = std::fabs(centres[middle] - centres[back]) < 15.0;
    const bool mergeOutlier = std::fabs(centres[outlier] - centres[back]) < 15.0;
    int w = 0;
    for (int i = 0; i < n; ++i) {
        const int c = labels[static_cast<size_t>(i)];
        if (c < 0 || !(c == back || (c == middle && mergePre) || (c == outlier && mergeOutlier))) continue;
        r.preX[w] = r.preX[i];
        r.preY[w] = r.preY[i];
        r.curX[w] = r.curX[i];
        r.curY[w] = r.curY[i];
        ++w;
    }
    r.matchedNum = w;
}

// The pair filter against that form (the lengths, both medians and the filtered pairs): pairs of the filter's kind
// with lengths drawn per row, some pairs with a placeholder on one side or on both (their length then 0, within the
// threshold), some coordinates NaN.
struct PairFilterCase {
    std::string name;
    int n;
    double lengthLow;  // background lengths uniform in [low, high)
    double lengthHigh;
    double subject;   // share of pairs moving 40 to 60 pixels
    double outliers;  // share of pairs moving 100 to 900 pixels
    double onePlaceholder;
    double bothPlaceholders;
    double nan;
    double grid;  // lengths rounded to multiples of this (0: not rounded)
};

void PrintTo(const PairFilterCase& row, std::ostream* os) { *os << row.name << " (" << row.n << " pairs)"; }

class PairFilterSameBits : public ::testing::TestWithParam<PairFilterCase> {};

TEST_P(PairFilterSameBits, MatchesThePlainForm) {
    const PairFilterCase& c = GetParam();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed * 131u + static_cast<unsigned>(c.n));
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const size_t n = static_cast<size_t>(c.n);
        std::vector<FeaturePoint> curU(n);
        std::vector<FeaturePoint> preWarp(n);
        for (size_t i = 0; i < n; ++i) {
            curU[i] = {static_cast<float>(4000.0 * unit(rng)), static_cast<float>(3000.0 * unit(rng))};
            const double p = unit(rng);
            double length = c.lengthLow + (c.lengthHigh - c.lengthLow) * unit(rng);
            if (p < c.subject) length = 40.0 + 20.0 * unit(rng);
            if (p > 1.0 - c.outliers) length = 100.0 + 800.0 * unit(rng);
            if (c.grid > 0.0) length = std::round(length / c.grid) * c.grid;
            const double angle = 6.283185307179586 * unit(rng);
            preWarp[i] = {curU[i].x - static_cast<float>(length * std::cos(angle)),
                          curU[i].y - static_cast<float>(length * std::sin(angle))};
            const double q = unit(rng);
            if (q < c.onePlaceholder) {
                preWarp[i] = {kInvalidFeatureCoord, kInvalidFeatureCoord};
            } else if (q < c.onePlaceholder + c.bothPlaceholders) {
                preWarp[i] = {kInvalidFeatureCoord, kInvalidFeatureCoord};
                curU[i] = {kInvalidFeatureCoord, kInvalidFeatureCoord};
            } else if (q < c.onePlaceholder + c.bothPlaceholders + c.nan) {
                curU[i].y = std::nanf("");
            }
        }
        std::vector<double> distGot(n);
        std::vector<double> distWant;
        double got2[2] = {0.0, 0.0};
        double want2[2] = {0.0, 0.0};
        PairLengthStarts(3, preWarp, curU, c.n, distGot.data(), got2[0], got2[1]);
        PlainLengthStarts(preWarp, curU, distWant, want2[0], want2[1]);
        ASSERT_EQ(std::memcmp(distGot.data(), distWant.data(), n * sizeof(double)), 0) << "seed " << seed;
        ASSERT_EQ(std::memcmp(got2, want2, sizeof(got2)), 0) << "seed " << seed << ": medians " << got2[0] << ", "
                                                             << got2[1] << " against " << want2[0] << ", " << want2[1];
        auto got = std::make_unique<OrbResult>();
        std::memset(got.get(), 0, sizeof(OrbResult));
        got->matchedNum = c.n;
        for (int i = 0; i < c.n; ++i) {
            got->curX[i] = static_cast<float>(i);
            got->preX[i] = static_cast<float>(i) + 0.5f;
            got->curY[i] = static_cast<float>(2 * i);
            got->preY[i] = static_cast<float>(3 * i);
        }
        auto want = std::make_unique<OrbResult>();
        std::memcpy(want.get(), got.get(), sizeof(OrbResult));
        std::vector<int> labelsGot(n, 1);
        std::vector<int> labelsWant(n, 1);
        FilterFrontPairByKmeans(3, preWarp, curU, *got, labelsGot);
        PlainFilterFrontPair(preWarp, curU, *want, labelsWant);
        ASSERT_EQ(labelsGot, labelsWant) << "seed " << seed;
        ASSERT_EQ(got->matchedNum, want->matchedNum) << "seed " << seed;
        ASSERT_EQ(std::memcmp(got.get(), want.get(), sizeof(OrbResult)), 0) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairFilterSameBits,
    ::testing::Values(PairFilterCase{"FrameSized", 1200, 0.5, 5.0, 0.15, 0.05, 0.0, 0.0, 0.0, 0.0},
                      PairFilterCase{"AllWithinTheThreshold", 1200, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                      PairFilterCase{"PlaceholdersOnOneSide", 1200, 0.5, 5.0, 0.15, 0.05, 0.05, 0.0, 0.0, 0.0},
                      PairFilterCase{"PlaceholdersOnBothSides", 1200, 0.5, 5.0, 0.15, 0.05, 0.0, 0.02, 0.0, 0.0},
                      PairFilterCase{"NotANumber", 1200, 0.5, 5.0, 0.15, 0.05, 0.0, 0.0, 0.1, 0.0},
                      PairFilterCase{"NotANumberAllMerged", 1200, 0.5, 5.0, 0.0, 0.0, 0.0, 0.0, 0.01, 0.0},
                      PairFilterCase{"NotANumberAllMergedFew", 11, 0.5, 5.0, 0.0, 0.0, 0.0, 0.0, 0.2, 0.0},
                      PairFilterCase{"SpreadAboveTheCap", 1200, 200.0, 900.0, 0.0, 0.3, 0.0, 0.0, 0.0, 0.0},
                      PairFilterCase{"TiesOnWholePixels", 1199, 0.5, 5.0, 0.15, 0.05, 0.0, 0.0, 0.0, 1.0},
                      PairFilterCase{"Fewest", 10, 0.5, 5.0, 0.2, 0.1, 0.0, 0.0, 0.0, 0.0},
                      PairFilterCase{"OddAndFew", 11, 0.5, 5.0, 0.2, 0.1, 0.1, 0.1, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<PairFilterCase>& row) { return row.param.name; });

// The lengths and both medians against that form for lengths laid out by hand: pairs along x from x = 0, so a
// length is the row's float exactly and ties, clusters of neighbouring values and equal lengths are what the row
// says.
struct PairLengthsCase {
    std::string name;
    std::vector<float> lengths;
    int placeholders;  // every step-th pair (from the first) a placeholder
    int step;
    // The placeholders on both points (length 0), on the earlier (1) or the current one (2) with the other point
    // the row's length away (within the threshold as other lengths are).
    int side;
};

void PrintTo(const PairLengthsCase& row, std::ostream* os) {
    *os << row.name << " (" << row.lengths.size() << " pairs, " << row.placeholders << " placeholders)";
}

class PairLengthsSameBits : public ::testing::TestWithParam<PairLengthsCase> {};

TEST_P(PairLengthsSameBits, MatchesThePlainForm) {
    const PairLengthsCase& c = GetParam();
    const size_t n = c.lengths.size();
    std::vector<FeaturePoint> curU(n);
    std::vector<FeaturePoint> preWarp(n);
    for (size_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(i) * 2.0f;
        curU[i] = {c.lengths[i], y};
        preWarp[i] = {0.0f, y};
    }
    for (int p = 0; p < c.placeholders; ++p) {
        const size_t i = static_cast<size_t>(p * c.step);
        const FeaturePoint placeholder = {kInvalidFeatureCoord, kInvalidFeatureCoord};
        const FeaturePoint near = {kInvalidFeatureCoord + c.lengths[i], kInvalidFeatureCoord};
        preWarp[i] = c.side == 2 ? near : placeholder;
        curU[i] = c.side == 1 ? near : placeholder;
    }
    std::vector<double> distGot(n);
    std::vector<double> distWant;
    double got[2] = {0.0, 0.0};
    double want[2] = {0.0, 0.0};
    PairLengthStarts(3, preWarp, curU, static_cast<int>(n), distGot.data(), got[0], got[1]);
    PlainLengthStarts(preWarp, curU, distWant, want[0], want[1]);
    EXPECT_EQ(std::memcmp(distGot.data(), distWant.data(), n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0)
        << "medians " << got[0] << ", " << got[1] << " against " << want[0] << ", " << want[1];
}

// count lengths: whole pixels 0 to range - 1 drawn per seed (ties throughout).
std::vector<float> WholePixels(unsigned seed, int count, int range) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pixel(0, range - 1);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v) x = static_cast<float>(pixel(rng));
    return v;
}

// count lengths among the few floats next to 5 (differing in the lowest bits only), some far ones among them.
std::vector<float> NeighbouringFloats(unsigned seed, int count, int far) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(0, 40);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v) {
        x = 5.0f;
        for (int s = step(rng); s > 0; --s) x = std::nextafter(x, 6.0f);
    }
    for (int i = 0; i < far; ++i) v[static_cast<size_t>(i * 37 % count)] = 300.0f + static_cast<float>(i);
    return v;
}

// count lengths spread like a frame's: most in [0.5, 5), a share at 40 to 60, a few far.
std::vector<float> FrameLike(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v) {
        const float p = unit(rng);
        x = p < 0.8f ? 0.5f + 4.5f * unit(rng) : p < 0.95f ? 40.0f + 20.0f * unit(rng) : 100.0f + 800.0f * unit(rng);
    }
    return v;
}

std::vector<float> With(std::vector<float> v, size_t every, float value) {
    for (size_t i = 0; i < v.size(); i += every) v[i] = value;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairLengthsSameBits,
    ::testing::Values(PairLengthsCase{"FrameLike", FrameLike(1u, 1200), 0, 1, 0},
                      PairLengthsCase{"FrameLikeOdd", FrameLike(2u, 1199), 0, 1, 0},
                      PairLengthsCase{"AllEqual", std::vector<float>(1200, 3.5f), 0, 1, 0},
                      PairLengthsCase{"AllZero", std::vector<float>(1200, 0.0f), 0, 1, 0},
                      PairLengthsCase{"AllEqualButOne", With(std::vector<float>(1200, 2.0f), 1200, 700.0f), 0, 1, 0},
                      PairLengthsCase{"TwoValues", With(std::vector<float>(1200, 1.0f), 2, 2.0f), 0, 1, 0},
                      PairLengthsCase{"WholePixelTies", WholePixels(3u, 1200, 9), 0, 1, 0},
                      PairLengthsCase{"WholePixelTiesWide", WholePixels(4u, 1200, 700), 0, 1, 0},
                      PairLengthsCase{"NeighbouringFloats", NeighbouringFloats(5u, 1200, 0), 0, 1, 0},
                      PairLengthsCase{"NeighbouringFloatsAndFarOnes", NeighbouringFloats(6u, 1200, 30), 0, 1, 0},
                      PairLengthsCase{"ZerosAmongLengths", With(FrameLike(7u, 1200), 3, 0.0f), 0, 1, 0},
                      PairLengthsCase{"NegativeZeroDifferences", With(FrameLike(8u, 1200), 3, -0.0f), 0, 1, 0},
                      PairLengthsCase{"Infinite", With(FrameLike(9u, 1200), 100, INFINITY), 0, 1, 0},
                      PairLengthsCase{"NotANumber", With(WholePixels(10u, 1200, 6), 97, NAN), 0, 1, 0},
                      PairLengthsCase{"FiveHundredPlaceholdersBothSides", FrameLike(11u, 1200), 500, 2, 0},
                      PairLengthsCase{"FiveHundredPlaceholdersTied", WholePixels(12u, 1200, 5), 500, 2, 0},
                      PairLengthsCase{"FiveHundredPlaceholdersEarlierSide", FrameLike(13u, 1200), 500, 2, 1},
                      PairLengthsCase{"FiveHundredPlaceholdersCurrentSide", FrameLike(18u, 1200), 500, 2, 2},
                      PairLengthsCase{"TenPairs", FrameLike(14u, 10), 0, 1, 0},
                      PairLengthsCase{"TenPairsTied", WholePixels(15u, 10, 3), 0, 1, 0},
                      PairLengthsCase{"ElevenPairs", FrameLike(16u, 11), 0, 1, 0},
                      PairLengthsCase{"ElevenPairsPlaceholders", FrameLike(17u, 11), 3, 3, 0},
                      PairLengthsCase{"ElevenPairsPlaceholderOnOneSide", FrameLike(19u, 11), 1, 1, 1}),
    [](const ::testing::TestParamInfo<PairLengthsCase>& row) { return row.param.name; });

// The deviation of the lengths from their median against the in-order sum, on the row's lengths and, where the row
// asks, around a change of the in-order deviation: its last length set, by bisection, to each side of where the
// float deviation steps, and the doubles near there, where a sum in another order lands on either side.
float PlainDeviation(const std::vector<double>& dist, double median) {
    double spread = 0.0;
    for (double d : dist) spread += (d - median) * (d - median);
    return static_cast<float>(std::sqrt(spread / static_cast<double>(dist.size())));
}

struct DeviationCase {
    std::string name;
    std::vector<double> lengths;
    bool step;  // also around a step of the deviation
};

void PrintTo(const DeviationCase& row, std::ostream* os) {
    *os << row.name << " (" << row.lengths.size() << " lengths)";
}

class PairLengthDeviationSameBits : public ::testing::TestWithParam<DeviationCase> {};

uint32_t FloatBits(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

TEST_P(PairLengthDeviationSameBits, MatchesTheInOrderSum) {
    const DeviationCase& c = GetParam();
    std::vector<double> dist = c.lengths;
    const int n = static_cast<int>(dist.size());
    std::vector<double> order = dist;
    std::sort(order.begin(), order.end());
    const double median = std::isnan(order[order.size() / 2]) ? 3.0 : order[order.size() / 2];
    EXPECT_EQ(FloatBits(PairLengthDeviation(dist.data(), n, median)), FloatBits(PlainDeviation(dist, median)));
    if (!c.step) return;
    // The first step of the in-order deviation as the last length grows from the median.
    double below = median;
    double above = median + 50.0;
    dist.back() = below;
    const float first = PlainDeviation(dist, median);
    while (std::nextafter(below, above) < above) {
        dist.back() = below + (above - below) / 2.0;
        if (dist.back() <= below || dist.back() >= above) dist.back() = std::nextafter(below, above);
        (PlainDeviation(dist, median) == first ? below : above) = dist.back();
    }
    int mismatches = 0;
    int steps = 0;
    double v = below;
    for (int s = 0; s < 4000; ++s) v = std::nextafter(v, 0.0);
    float last = 0.0f;
    for (int s = 0; s < 8000; ++s, v = std::nextafter(v, 1e9)) {
        dist.back() = v;
        const float want = PlainDeviation(dist, median);
        mismatches += FloatBits(PairLengthDeviation(dist.data(), n, median)) != FloatBits(want) ? 1 : 0;
        steps += s > 0 && want != last ? 1 : 0;
        last = want;
    }
    EXPECT_EQ(mismatches, 0) << "near the step at " << below;
    EXPECT_EQ(steps, 1) << "the row must step once near there";
}

std::vector<double> Doubles(const std::vector<float>& v, double scale = 1.0) {
    std::vector<double> d(v.size());
    for (size_t i = 0; i < v.size(); ++i) d[i] = static_cast<double>(v[i]) * scale;
    return d;
}

// count lengths of a frame spread in doubles: sqrt of a sum of squares, as the pair filter forms them.
std::vector<double> FrameLengths(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> motion(0.0f, 2.0f);
    std::vector<double> d(static_cast<size_t>(count));
    for (double& x : d) {
        const double dx = motion(rng);
        const double dy = motion(rng);
        x = std::sqrt(dx * dx + dy * dy);
    }
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairLengthDeviationSameBits,
    ::testing::Values(DeviationCase{"Frame", FrameLengths(1u, 1200), true},
                      DeviationCase{"FrameSecondSeed", FrameLengths(2u, 1200), true},
                      DeviationCase{"FrameThirdSeed", FrameLengths(3u, 1200), true},
                      DeviationCase{"FrameOdd", FrameLengths(4u, 1199), true},
                      DeviationCase{"FrameTwoOver", FrameLengths(5u, 1202), true},
                      DeviationCase{"FrameLikeWithFarOnes", Doubles(FrameLike(6u, 1200)), true},
                      DeviationCase{"TenLengths", FrameLengths(7u, 10), true},
                      DeviationCase{"ElevenLengths", FrameLengths(8u, 11), true},
                      DeviationCase{"OneLength", FrameLengths(9u, 1), false},
                      DeviationCase{"ThreeLengths", FrameLengths(10u, 3), false},
                      DeviationCase{"AllEqual", std::vector<double>(1200, 3.5), false},
                      DeviationCase{"WholePixelTies", Doubles(WholePixels(11u, 1200, 9)), true},
                      DeviationCase{"SubnormalSquares", Doubles(FrameLike(12u, 1200), 1e-160), false},
                      DeviationCase{"SquaresBeyondFloats", Doubles(FrameLike(13u, 1200), 1e40), false},
                      DeviationCase{"SquaresBeyondDoubles", Doubles(FrameLike(14u, 1200), 1e160), false},
                      DeviationCase{"Infinite", Doubles(With(FrameLike(15u, 1200), 100, INFINITY)), false},
                      DeviationCase{"NotANumber", Doubles(With(FrameLike(16u, 1200), 97, NAN)), false}),
    [](const ::testing::TestParamInfo<DeviationCase>& row) { return row.param.name; });

}  // namespace

namespace {

struct SortedValueCase {
    std::string name;
    std::vector<double> values;
    int pos;
};

void PrintTo(const SortedValueCase& row, std::ostream* os) { *os << row.name; }

class SortedValueSameBits : public ::testing::TestWithParam<SortedValueCase> {};

TEST_P(SortedValueSameBits, MatchesTheFullSort) {
    const SortedValueCase& c = GetParam();
    std::vector<double> sorted(c.values);
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> work(c.values);
    const double got = SortedValueAt(work.data(), static_cast<int>(work.size()), c.pos);
    EXPECT_EQ(std::memcmp(&got, &sorted[static_cast<size_t>(c.pos)], sizeof(double)), 0)
        << got << " against " << sorted[static_cast<size_t>(c.pos)];
}

std::vector<double> Lengths(unsigned seed, int n, bool halfPixels) {
    std::mt19937 rng(seed);
    std::gamma_distribution<double> length(2.0, 3.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) x = halfPixels ? std::round(length(rng) * 2.0) / 2.0 : length(rng);
    return v;
}

std::vector<double> WithZeros(bool negative) {
    std::vector<double> v = Lengths(9u, 301, true);
    for (size_t i = 0; i < v.size(); i += 2) v[i] = negative && i % 4 == 0 ? -0.0 : 0.0;
    return v;
}

std::vector<double> WithNan() {
    std::vector<double> v = Lengths(4u, 500, false);
    v[17] = std::nan("");
    v[250] = std::nan("");
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, SortedValueSameBits,
                         ::testing::Values(SortedValueCase{"MedianOfThousandTwoHundred", Lengths(1u, 1200, false), 600},
                                           SortedValueCase{"MedianOfOdd", Lengths(2u, 1081, false), 540},
                                           SortedValueCase{"TiesOnHalfPixels", Lengths(3u, 1200, true), 600},
                                           SortedValueCase{"ZerosAndTies", WithZeros(false), 150},
                                           SortedValueCase{"NegativeZerosTieWithZeros", WithZeros(true), 100},
                                           SortedValueCase{"NanPresent", WithNan(), 250},
                                           SortedValueCase{"Single", {4.5}, 0},
                                           SortedValueCase{"Infinity", {3.0, INFINITY, 1.0, 2.0, INFINITY}, 4}),
                         [](const ::testing::TestParamInfo<SortedValueCase>& row) { return row.param.name; });

}  // namespace

namespace {

// GetWarppedPointsPre2Cur with the per-point band scan it replaces: bands found by testing each in order.
void ScanPre2Cur(const StbFrameInfo* previous, const StbFrameInfo* current, const std::vector<FeaturePoint>& preU,
                 const std::vector<FeaturePoint>& curU, std::vector<FeaturePoint>& out) {
    const int rows = std::min(std::max(current->gyro_grid_hnum, 1), kStbGridRows);
    const float cell = static_cast<float>(1 << std::min(std::max(current->cgsize_exp_v, 0), 30));
    const float y0 = (static_cast<float>(current->srcHeight) - cell * static_cast<float>(rows - 1)) / 2.0f;
    auto rowRotation = [&](const StbFrameInfo* f, float y, double* rot) {
        for (int j = 0; j < rows; ++j) {
            const float yj = y0 + static_cast<float>(j) * cell;
            if (y >= yj && y < yj + cell) {
                const int j1 = std::min(j + 1, rows - 1);
                const float offset = y - yj;
                for (int c = 0; c < 3; ++c) {
                    rot[c] = f->gridRots[j][c] + (f->gridRots[j1][c] - f->gridRots[j][c]) / cell * offset;
                }
                return true;
            }
        }
        return false;
    };
    const size_t n = std::min({preU.size(), curU.size(), out.size()});
    for (size_t i = 0; i < n; ++i) {
        const FeaturePoint& p = preU[i];
        const FeaturePoint& c = curU[i];
        if (p.x == kInvalidFeatureCoord || p.y == kInvalidFeatureCoord || c.x == kInvalidFeatureCoord ||
            c.y == kInvalidFeatureCoord) {
            continue;
        }
        double preRot[3];
        double curRot[3];
        if (!rowRotation(previous, p.y, preRot) || !rowRotation(current, c.y, curRot)) continue;
        float h[9];
        RotMatOIS(h, static_cast<float>(preRot[0] - curRot[0]), static_cast<float>(preRot[1] - curRot[1]),
                  static_cast<float>(preRot[2] - curRot[2]), 0.0f, 0.0f, static_cast<float>(current->srcWidth),
                  static_cast<float>(current->srcHeight), current->focal_length);
        const float w = h[6] * p.x + h[7] * p.y + h[8];
        out[i].x = (h[0] * p.x + h[1] * p.y + h[2]) / w;
        out[i].y = (h[3] * p.x + h[4] * p.y + h[5]) / w;
    }
}

struct BandCase {
    std::string name;
    int rows;
    int cellExp;
    int height;
};

void PrintTo(const BandCase& row, std::ostream* os) { *os << row.name; }

class Pre2CurSameBits : public ::testing::TestWithParam<BandCase> {};

TEST_P(Pre2CurSameBits, MatchesTheBandScan) {
    const BandCase& c = GetParam();
    auto previous = std::make_unique<StbFrameInfo>();
    auto current = std::make_unique<StbFrameInfo>();
    std::mt19937 rng(static_cast<unsigned>(c.rows * 131 + c.cellExp));
    std::uniform_real_distribution<double> angle(-0.02, 0.02);
    for (StbFrameInfo* f : {previous.get(), current.get()}) {
        f->gyro_grid_hnum = c.rows;
        f->cgsize_exp_v = c.cellExp;
        f->srcHeight = c.height;
        f->srcWidth = 4000;
        f->focal_length = 3100.0f;
        for (int j = 0; j < kStbGridRows; ++j) {
            for (int k = 0; k < 3; ++k) f->gridRots[j][k] = angle(rng);
        }
    }
    // Points over and beyond the bands, on band edges, just below them, placeholders and NaN.
    const int rows = std::min(std::max(c.rows, 1), kStbGridRows);
    const float cell = static_cast<float>(1 << c.cellExp);
    const float y0 = (static_cast<float>(c.height) - cell * static_cast<float>(rows - 1)) / 2.0f;
    std::uniform_real_distribution<float> ys(y0 - 2.0f * cell, y0 + cell * static_cast<float>(rows + 1));
    std::uniform_real_distribution<float> xs(0.0f, 4000.0f);
    std::vector<FeaturePoint> preU;
    std::vector<FeaturePoint> curU;
    for (int i = 0; i < 600; ++i) {
        preU.push_back({xs(rng), ys(rng)});
        curU.push_back({xs(rng), ys(rng)});
    }
    for (int j = 0; j <= rows; ++j) {
        const float edge = y0 + static_cast<float>(j) * cell;
        preU.push_back({100.0f, edge});
        curU.push_back({200.0f, std::nextafter(edge, -1e9f)});
        preU.push_back({300.0f, std::nextafter(edge, -1e9f)});
        curU.push_back({400.0f, edge});
    }
    preU.push_back({kInvalidFeatureCoord, 10.0f});
    curU.push_back({10.0f, 10.0f});
    preU.push_back({10.0f, std::nanf("")});
    curU.push_back({10.0f, 20.0f});
    preU.push_back({10.0f, 30.0f});
    curU.push_back({10.0f, INFINITY});
    const FeaturePoint start{kInvalidFeatureCoord, kInvalidFeatureCoord};
    std::vector<FeaturePoint> got(preU.size(), start);
    std::vector<FeaturePoint> want(preU.size(), start);
    GetWarppedPointsPre2Cur(previous.get(), current.get(), preU, curU, got);
    ScanPre2Cur(previous.get(), current.get(), preU, curU, want);
    int placed = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(FeaturePoint)), 0)
            << "point " << i << ": (" << got[i].x << ", " << got[i].y << ") against (" << want[i].x << ", " << want[i].y
            << ")";
        placed += want[i].x != kInvalidFeatureCoord ? 1 : 0;
    }
    EXPECT_GT(placed, 20) << "the case must place points to compare them";
}

INSTANTIATE_TEST_SUITE_P(Cases, Pre2CurSameBits,
                         ::testing::Values(BandCase{"TelephotoSeventeenRows", 17, 7, 3000},
                                           BandCase{"FullGrid", 32, 7, 3000}, BandCase{"CoarseCells", 12, 8, 2999},
                                           BandCase{"OneRow", 1, 7, 3000}, BandCase{"RowsBeyondTheCap", 40, 6, 1080},
                                           BandCase{"NoRowsCountAsOne", 0, 7, 480}),
                         [](const ::testing::TestParamInfo<BandCase>& row) { return row.param.name; });

}  // namespace
