// KMeansAlgo against the transfer loop that stores every point's cost and refreshes both changed clusters' costs
// after each transfer: labels, centres, counts and passes must match bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/eis/camera_path/source/KmeansFilter.h"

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
    bool rounded;  // values on a 0.5 grid: many exact ties between points and between gains
    bool withNan;  // every 17th value not a number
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
        data[i] = v;
    }
    std::vector<double> start(static_cast<size_t>(c.k) * static_cast<size_t>(c.dim));
    for (size_t j = 0; j < start.size(); ++j) start[j] = data[(j * 7919) % total];
    if (c.withNan) {
        for (size_t j = 0; j < start.size(); ++j) {
            if (std::isnan(start[j])) start[j] = 1.0 + static_cast<double>(j);
        }
    }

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
    EXPECT_GT(itB, 1) << "the case must make transfers to test them";
}

INSTANTIATE_TEST_SUITE_P(Cases, KMeansAlgoSameBits,
                         ::testing::Values(SameBitsCase{"FrameOfThousandTwoHundred", 1, 1200, 3, 300, 1u, false, false},
                                           SameBitsCase{"FrameSecondSeed", 1, 1200, 3, 300, 7u, false, false},
                                           SameBitsCase{"TiesOnHalfPixels", 1, 900, 3, 300, 3u, true, false},
                                           SameBitsCase{"NanPointsJoinNone", 1, 600, 3, 300, 11u, false, true},
                                           SameBitsCase{"TwoDimsFiveClusters", 2, 500, 5, 300, 5u, false, false},
                                           SameBitsCase{"PassLimitTwo", 1, 800, 3, 2, 13u, false, false},
                                           SameBitsCase{"SmallTies", 1, 12, 3, 300, 17u, true, false}),
                         [](const ::testing::TestParamInfo<SameBitsCase>& row) { return row.param.name; });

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
