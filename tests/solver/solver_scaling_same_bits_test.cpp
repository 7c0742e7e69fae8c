// The equilibration kernels of setup (the scaled P sweep with its column norms, the inverse-root scale factors)
// against their plain forms, bit for bit: ordinary programs, every size up to 12 (pairs and a last odd entry), the
// limits of the scale factors and their neighbours, and NaN, infinity, -0 and subnormal entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "solver/OsqpInternal.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3solver::InverseRootScales;
using ruvov3solver::InverseRootScalesPlain;
using ruvov3solver::SweepScaledP;
using ruvov3solver::SweepScaledPPlain;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSub = std::numeric_limits<double>::denorm_min();

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

double FromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// A NaN with a payload of its own and the sign bit set: fabs must clear the sign and keep the payload.
const double kNegPayloadNaN = FromBits(0xfff8000000001234ULL);

void ExpectSameBits(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(Bits(got[k]), Bits(want[k])) << what << "[" << k << "]: " << got[k] << " against " << want[k];
    }
}

struct SweepCase {
    std::string name;
    int n;
    double pending;
    // Entry (i, j) of the upper triangle placed into the symmetric P; the rest of P is symmetric by construction.
    std::vector<std::pair<int, double>> special;  // upper-triangle index (i * n + j, j >= i) and value
    std::vector<double> d;                        // empty: drawn
};
RUVOV3_PRINT_ROW_BY_NAME(SweepCase)

// A symmetric P with entries over 24 binades, either sign, and the row's specials.
std::vector<double> MakeP(const SweepCase& c, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-12, 12);
    const int n = c.n;
    std::vector<double> p(static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const double v = std::ldexp(mant(rng), expo(rng));
            p[static_cast<size_t>(i * n + j)] = v;
            p[static_cast<size_t>(j * n + i)] = v;
        }
    }
    for (const auto& s : c.special) {
        const int i = s.first / n;
        const int j = s.first % n;
        p[static_cast<size_t>(i * n + j)] = s.second;
        p[static_cast<size_t>(j * n + i)] = s.second;
    }
    return p;
}

std::vector<double> MakeD(const SweepCase& c, std::mt19937_64& rng) {
    if (!c.d.empty()) return c.d;
    std::uniform_real_distribution<double> u(0.01, 100.0);
    std::vector<double> d(static_cast<size_t>(c.n));
    for (double& v : d) v = 1.0 / std::sqrt(u(rng));
    return d;
}

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    for (int n = 1; n <= 12; ++n) {
        cases.push_back({"size" + std::to_string(n), n, 1.0, {}, {}});
        cases.push_back({"size" + std::to_string(n) + "Pending", n, 0.0123456789, {}, {}});
    }
    // Ties of the column maxima: equal magnitudes of either sign in one column.
    cases.push_back({"tiedMagnitudes", 4, 1.0, {{1, 0.5}, {2, -0.5}, {6, 0.5}, {11, -0.5}}, {1.0, 1.0, 1.0, 1.0}});
    cases.push_back({"zerosAndMinusZeros", 5, 1.0, {{0, 0.0}, {1, -0.0}, {7, -0.0}, {12, 0.0}, {24, -0.0}}, {}});
    cases.push_back({"subnormals", 6, 1e-3, {{0, kSub}, {3, -kSub}, {14, 4 * kSub}}, {}});
    cases.push_back({"infinity", 5, 1.0, {{2, kInf}, {18, -kInf}}, {}});
    // A NaN entry early in a column, then larger finite entries: Max(NaN, a) = a, so the order decides.
    cases.push_back({"nanFirstInColumn", 6, 1.0, {{1, kNaN}, {7, 3.0}}, {}});
    cases.push_back({"nanOnDiagonalOddTail", 7, 1.0, {{48, kNaN}}, {}});
    cases.push_back({"nanNegativePayload", 8, 1.0, {{10, kNegPayloadNaN}, {27, 2.0}}, {}});
    cases.push_back({"infTimesZeroScale", 4, 1.0, {{5, kInf}}, {1.0, 0.0, 1.0, 1.0}});
    return cases;
}

class ScaledPSweepSameBits : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ScaledPSweepSameBits, EqualsPlainForm) {
    const SweepCase& c = GetParam();
    std::mt19937_64 rng(0x5eed0000u + static_cast<unsigned>(c.n));
    const std::vector<double> p0 = MakeP(c, rng);
    const std::vector<double> d = MakeD(c, rng);
    std::vector<double> pFast = p0;
    std::vector<double> pPlain = p0;
    // colP arrives holding stale values; both forms set it.
    std::vector<double> colFast(static_cast<size_t>(c.n), kNaN);
    std::vector<double> colPlain(static_cast<size_t>(c.n), 7.0);
    SweepScaledP(pFast.data(), c.n, c.pending, d.data(), colFast.data());
    SweepScaledPPlain(pPlain.data(), c.n, c.pending, d.data(), colPlain.data());
    ExpectSameBits(pFast, pPlain, "P");
    ExpectSameBits(colFast, colPlain, "colP");
}

INSTANTIATE_TEST_SUITE_P(Tables, ScaledPSweepSameBits, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& i) { return i.param.name; });

struct RootCase {
    std::string name;
    std::vector<double> v;
};
RUVOV3_PRINT_ROW_BY_NAME(RootCase)

std::vector<RootCase> RootCases() {
    const double lo = 1e-4;  // the scale factors' limits
    const double hi = 1e4;
    std::vector<RootCase> cases = {
        {"limitsAndNeighbours",
         {lo, std::nextafter(lo, 0.0), std::nextafter(lo, 1.0), hi, std::nextafter(hi, 0.0), std::nextafter(hi, kInf),
          -lo, -std::nextafter(lo, 0.0), -hi, -std::nextafter(hi, kInf), 1.0}},
        {"zerosSubnormalsInfinities", {0.0, -0.0, kSub, -kSub, kInf, -kInf, std::numeric_limits<double>::max()}},
        {"nans", {kNaN, kNegPayloadNaN, 2.0, -kNaN, 0.5}},
        {"one", {3.0}},
        {"empty", {}},
    };
    std::mt19937_64 rng(0x5eed1234u);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-20, 20);
    RootCase spread{"spread", {}};
    for (int k = 0; k < 1001; ++k) spread.v.push_back(std::ldexp(mant(rng), expo(rng)));
    cases.push_back(spread);
    return cases;
}

class InverseRootScalesSameBits : public ::testing::TestWithParam<RootCase> {};

TEST_P(InverseRootScalesSameBits, EqualsPlainFormWithAndWithoutAbs) {
    const RootCase& c = GetParam();
    const c_int len = static_cast<c_int>(c.v.size());
    for (bool absFirst : {true, false}) {
        std::vector<double> fast(c.v.size(), 9.0);
        std::vector<double> plain(c.v.size(), 9.0);
        InverseRootScales(c.v.data(), fast.data(), len, absFirst);
        InverseRootScalesPlain(c.v.data(), plain.data(), len, absFirst);
        ExpectSameBits(fast, plain, absFirst ? "abs" : "plain");
        // In place, as setup forms the column factors.
        std::vector<double> inPlace = c.v;
        InverseRootScales(inPlace.data(), inPlace.data(), len, absFirst);
        ExpectSameBits(inPlace, plain, "in place");
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, InverseRootScalesSameBits, ::testing::ValuesIn(RootCases()),
                         [](const ::testing::TestParamInfo<RootCase>& i) { return i.param.name; });

}  // namespace
