// The equilibration kernels of setup (the scaled P sweep with its column norms, the inverse-root scale factors)
// against their plain forms, bit for bit: ordinary programs, every size up to 12 (pairs and a last odd entry), the
// limits of the scale factors and their neighbours, and NaN, infinity, -0 and subnormal entries. The whole
// equilibration against its plain form. The small reduced step with its variable count fixed at compile time
// against the same step reading it at run time, for every count it serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "QpProgram.h"
#include "solver/OsqpInternal.h"
#include "support/RowPrinter.h"

namespace {

using qptest::DenseProgram;
using qptest::ProgramData;
using ruvov3solver::InverseRootScales;
using ruvov3solver::InverseRootScalesPlain;
using ruvov3solver::ScaleWorkspace;
using ruvov3solver::StepSmall;
using ruvov3solver::StepSmallPlain;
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

struct StepCase {
    std::string name;
    int n;
    double qScale;   // spread of the linear term
    bool pinned;     // an equality row on the middle variable
    bool shuffled;   // rows reordered: the pinned row first, then every variable's upper side, then the lower sides
};
RUVOV3_PRINT_ROW_BY_NAME(StepCase)

// A smoothing cost over n variables (closeness and the first two differences), two one-sided rows per variable
// around a drawn path, and optionally an equality row: single-entry rows, as the translation programs have. In
// their order (rows 2j and 2j + 1 on variable j, then the equality row) the fixed-count step takes two variables'
// rows a step; shuffled, it takes them row by row.
DenseProgram SmallProgram(const StepCase& c) {
    std::mt19937_64 rng(0x5eed2000u + static_cast<unsigned>(c.n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    DenseProgram p;
    p.n = c.n;
    p.m = 2 * c.n + (c.pinned ? 1 : 0);
    const int n = c.n;
    p.P.assign(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        p.P[static_cast<size_t>(i * n + i)] = 2.0 * (1.0 + 20.0 + 60.0) + (i == 0 || i == n - 1 ? -30.0 : 0.0);
        if (i + 1 < n) p.P[static_cast<size_t>(i * n + i + 1)] = p.P[static_cast<size_t>((i + 1) * n + i)] = -40.0;
        if (i + 2 < n) p.P[static_cast<size_t>(i * n + i + 2)] = p.P[static_cast<size_t>((i + 2) * n + i)] = 10.0;
    }
    p.A.assign(static_cast<size_t>(p.m * n), 0.0);
    for (int j = 0; j < n; ++j) {
        const double raw = c.qScale * u(rng);
        p.q.push_back(-2.0 * raw);
        p.A[static_cast<size_t>((2 * j) * n + j)] = 1.0;
        p.A[static_cast<size_t>((2 * j + 1) * n + j)] = -1.0;
        const double pad = 0.05 * c.qScale + 0.01;
        p.l.push_back(-1e15);
        p.u.push_back(raw + pad);
        p.l.push_back(-1e15);
        p.u.push_back(-(raw - pad));
    }
    if (c.pinned) {
        p.A[static_cast<size_t>((2 * n) * n + n / 2)] = 1.0;
        p.l.push_back(0.25 * c.qScale);
        p.u.push_back(0.25 * c.qScale);
    }
    if (c.shuffled) {
        // Neighbouring rows then mostly lie on different variables, and a variable's rows lie apart.
        std::vector<int> order;
        if (c.pinned) order.push_back(2 * n);
        for (int j = 0; j < n; ++j) order.push_back(2 * j);
        for (int j = 0; j < n; ++j) order.push_back(2 * j + 1);
        DenseProgram q = p;
        for (size_t r = 0; r < order.size(); ++r) {
            const size_t from = static_cast<size_t>(order[r]);
            std::copy(p.A.begin() + static_cast<long>(from * n), p.A.begin() + static_cast<long>((from + 1) * n),
                      q.A.begin() + static_cast<long>(r * n));
            q.l[r] = p.l[from];
            q.u[r] = p.u[from];
        }
        return q;
    }
    return p;
}

std::vector<StepCase> StepCases() {
    std::vector<StepCase> cases;
    for (int n = 1; n <= 16; ++n) {
        cases.push_back({"n" + std::to_string(n), n, 100.0, false, false});
        cases.push_back({"n" + std::to_string(n) + "Pinned", n, 1e-3, true, false});
        cases.push_back({"n" + std::to_string(n) + "PinnedShuffled", n, 10.0, true, true});
    }
    return cases;
}

void ExpectSameIterates(const OSQPWorkspace* a, const OSQPWorkspace* b, int step, bool keep) {
    const size_t n = static_cast<size_t>(a->data->n);
    const size_t m = static_cast<size_t>(a->data->m);
    auto same = [&](const c_float* x, const c_float* y, size_t len, const char* what) {
        for (size_t k = 0; k < len; ++k) {
            EXPECT_EQ(Bits(x[k]), Bits(y[k])) << what << "[" << k << "] after step " << step;
        }
    };
    same(a->x, b->x, n, "x");
    same(a->z, b->z, m, "z");
    same(a->y, b->y, m, "y");
    if (keep) {
        same(a->delta_x, b->delta_x, n, "delta_x");
        same(a->delta_y, b->delta_y, m, "delta_y");
    }
}

class SmallStepSameBits : public ::testing::TestWithParam<StepCase> {};

TEST_P(SmallStepSameBits, FixedCountEqualsCountReadAtRunTime) {
    const StepCase& c = GetParam();
    ProgramData fast(SmallProgram(c));
    ProgramData plain(SmallProgram(c));
    const OSQPSettings settings = qptest::QuietDefaults();
    OSQPWorkspace* wFast = nullptr;
    OSQPWorkspace* wPlain = nullptr;
    ASSERT_EQ(osqp_setup(&wFast, fast.Data(), &settings), 0);
    ASSERT_EQ(osqp_setup(&wPlain, plain.Data(), &settings), 0);
    for (int step = 1; step <= 60; ++step) {
        const bool keep = step % 5 == 0;
        ASSERT_TRUE(StepSmall(wFast, keep)) << "step " << step;
        ASSERT_TRUE(StepSmallPlain(wPlain, keep)) << "step " << step;
        ExpectSameIterates(wFast, wPlain, step, keep);
        if (::testing::Test::HasFailure()) break;
    }
    osqp_cleanup(wFast);
    osqp_cleanup(wPlain);
}

INSTANTIATE_TEST_SUITE_P(Tables, SmallStepSameBits, ::testing::ValuesIn(StepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& i) { return i.param.name; });

// The whole equilibration (ten passes) of a workspace set up without scaling against its plain form: the current
// form leaves out the sweeps that would rewrite P with its own bits (no pending cost factor, every column factor 1),
// the cost scaling of such passes after the first and every pass after one whose row factors are all 1 too, and
// takes neighbouring rows' column maxima in a register. Every scaled array and factor
// agrees bit for bit, on the translation programs above (whose small linear terms reach such passes) and on
// programs with a zero linear term, a NaN or an infinity in a row, a NaN in P (also where the first pass has unit
// factors), a row of two entries.
struct ScalingCase {
    std::string name;
    DenseProgram (*make)();
};
RUVOV3_PRINT_ROW_BY_NAME(ScalingCase)

class WholeScalingSameBits : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(WholeScalingSameBits, EqualsThePlainForm) {
    const DenseProgram prog = GetParam().make();
    ProgramData fastData(prog);
    ProgramData plainData(prog);
    OSQPSettings settings = qptest::QuietDefaults();
    settings.scaling = 0;
    OSQPWorkspace* fast = nullptr;
    OSQPWorkspace* plain = nullptr;
    // A NaN makes the factorisation fail; the data are in the workspace all the same.
    osqp_setup(&fast, fastData.Data(), &settings);
    osqp_setup(&plain, plainData.Data(), &settings);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(plain, nullptr);
    ScaleWorkspace(fast, 10, false);
    ScaleWorkspace(plain, 10, true);
    const size_t n = static_cast<size_t>(prog.n);
    const size_t m = static_cast<size_t>(prog.m);
    auto values = [](const c_float* v, size_t len) { return std::vector<double>(v, v + len); };
    ExpectSameBits(values(fast->scaling->D, n), values(plain->scaling->D, n), "D");
    ExpectSameBits(values(fast->scaling->Dinv, n), values(plain->scaling->Dinv, n), "Dinv");
    ExpectSameBits(values(fast->scaling->E, m), values(plain->scaling->E, m), "E");
    ExpectSameBits(values(fast->scaling->Einv, m), values(plain->scaling->Einv, m), "Einv");
    ExpectSameBits({fast->scaling->c, fast->scaling->cinv}, {plain->scaling->c, plain->scaling->cinv}, "c");
    ExpectSameBits(values(fast->data->q, n), values(plain->data->q, n), "q");
    ExpectSameBits(values(fast->data->l, m), values(plain->data->l, m), "l");
    ExpectSameBits(values(fast->data->u, m), values(plain->data->u, m), "u");
    ExpectSameBits(values(fast->linsys_solver->P, n * n), values(plain->linsys_solver->P, n * n), "P");
    const size_t nnz = static_cast<size_t>(plain->linsys_solver->rowStart[m]);
    ExpectSameBits(values(fast->linsys_solver->rowVal, nnz), values(plain->linsys_solver->rowVal, nnz), "A");
    osqp_cleanup(fast);
    osqp_cleanup(plain);
}

DenseProgram Translation7() { return SmallProgram({"n7", 7, 100.0, false, false}); }
DenseProgram Translation7SmallPull() { return SmallProgram({"n7", 7, 1e-3, true, false}); }
DenseProgram Translation16Shuffled() { return SmallProgram({"n16", 16, 1e-2, true, true}); }
DenseProgram Translation5NoPull() {
    DenseProgram p = SmallProgram({"n5", 5, 1.0, true, false});
    for (double& v : p.q) v = 0.0;
    return p;
}
DenseProgram WithRow(double value, int row) {
    DenseProgram p = SmallProgram({"n6", 6, 1e-3, false, false});
    p.A[static_cast<size_t>(row * p.n + row / 2)] = value;
    return p;
}
DenseProgram NaNInASecondRow() { return WithRow(kNaN, 3); }
DenseProgram NaNInAFirstRow() { return WithRow(kNegPayloadNaN, 4); }
DenseProgram InfinityInARow() { return WithRow(-kInf, 5); }
DenseProgram NaNInP() {
    DenseProgram p = SmallProgram({"n6", 6, 1e-3, false, false});
    p.P[2 * 6 + 3] = p.P[3 * 6 + 2] = kNaN;
    return p;
}
// Unit column maxima and unit rows: every column factor of the first pass is 1; a NaN before the diagonal.
DenseProgram NaNInPUnitColumns() {
    DenseProgram p = SmallProgram({"n3", 3, 1e-3, false, false});
    p.P = {kNaN, 1.0, 0.5, 1.0, 1.0, 0.25, 0.5, 0.25, 1.0};
    return p;
}
// The 2-D path's window program: P = 2 (I + 10 D1'D1 + 20 D2'D2 + 5 D3'D3) over 7 frames (D_k the k-th difference),
// each frame held between its two bound rows, the last two frames pinned. Its scaling reaches passes whose factors
// are all 1 after a few passes.
DenseProgram PathWindow7() {
    DenseProgram p = SmallProgram({"n7", 7, 30.0, false, false});
    const int n = p.n;
    const std::vector<std::vector<double>> differences = {{-1.0, 1.0}, {1.0, -2.0, 1.0}, {-1.0, 3.0, -3.0, 1.0}};
    const double weights[3] = {10.0, 20.0, 5.0};
    p.P.assign(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) p.P[static_cast<size_t>(i * n + i)] = 2.0;
    for (size_t k = 0; k < differences.size(); ++k) {
        const std::vector<double>& c = differences[k];
        const int width = static_cast<int>(c.size());
        for (int r = 0; r + width <= n; ++r) {
            for (int a = 0; a < width; ++a) {
                for (int b = 0; b < width; ++b) {
                    p.P[static_cast<size_t>((r + a) * n + r + b)] +=
                        2.0 * weights[k] * c[static_cast<size_t>(a)] * c[static_cast<size_t>(b)];
                }
            }
        }
    }
    for (int j = 5; j < n; ++j) {
        std::vector<double> row(static_cast<size_t>(n), 0.0);
        row[static_cast<size_t>(j)] = 1.0;
        p.A.insert(p.A.end(), row.begin(), row.end());
        p.l.push_back(p.u[static_cast<size_t>(2 * j)]);
        p.u.push_back(p.u[static_cast<size_t>(2 * j)]);
        ++p.m;
    }
    return p;
}
// Unit column maxima and unit rows with a large linear term: the first pass's factors are all 1 while its cost
// factor is not.
DenseProgram UnitColumnsLargePull() {
    DenseProgram p = SmallProgram({"n3", 3, 1e-3, false, false});
    p.P = {1.0, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 1.0};
    p.q = {12.0, -3.0, 40.0};
    return p;
}
// The pinned row after the paired rows holds its variable with a coefficient of its own, so that it, not P or the
// pair, sets the column's maximum.
DenseProgram PinnedRowOfItsOwnScale() {
    DenseProgram p = SmallProgram({"n7", 7, 1e-3, true, false});
    p.A[static_cast<size_t>(2 * p.n * p.n + p.n / 2)] = 4096.0;
    return p;
}
DenseProgram RowOfTwoEntries() {
    DenseProgram p = SmallProgram({"n6", 6, 1e-3, true, false});
    p.A[static_cast<size_t>(2 * p.n + 3)] = 0.5;
    return p;
}

INSTANTIATE_TEST_SUITE_P(Programs, WholeScalingSameBits,
                         ::testing::Values(ScalingCase{"Translation7", Translation7},
                                           ScalingCase{"Translation7SmallPull", Translation7SmallPull},
                                           ScalingCase{"Translation16Shuffled", Translation16Shuffled},
                                           ScalingCase{"ZeroLinearTerm", Translation5NoPull},
                                           ScalingCase{"NaNInASecondRow", NaNInASecondRow},
                                           ScalingCase{"NegativeNaNInAFirstRow", NaNInAFirstRow},
                                           ScalingCase{"InfinityInARow", InfinityInARow}, ScalingCase{"NaNInP", NaNInP},
                                           ScalingCase{"NaNInPUnitColumns", NaNInPUnitColumns},
                                           ScalingCase{"RowOfTwoEntries", RowOfTwoEntries},
                                           ScalingCase{"PathWindow7", PathWindow7},
                                           ScalingCase{"PinnedRowOfItsOwnScale", PinnedRowOfItsOwnScale},
                                           ScalingCase{"UnitColumnsLargePull", UnitColumnsLargePull}),
                         [](const ::testing::TestParamInfo<ScalingCase>& i) { return i.param.name; });

// Seventeen variables, or a row of two entries: no small step, and the workspace is left as it was.
TEST(SmallStep, RefusedBeyondItsPrograms) {
    DenseProgram wide = SmallProgram({"n17", 17, 1.0, false, false});
    DenseProgram twoEntries = SmallProgram({"n5", 5, 1.0, false, false});
    twoEntries.A[1] = 0.5;
    for (const DenseProgram* p : {&wide, &twoEntries}) {
        ProgramData data(*p);
        const OSQPSettings settings = qptest::QuietDefaults();
        OSQPWorkspace* w = nullptr;
        ASSERT_EQ(osqp_setup(&w, data.Data(), &settings), 0);
        const std::vector<c_float> x(w->x, w->x + p->n);
        EXPECT_FALSE(StepSmall(w, true));
        EXPECT_FALSE(StepSmallPlain(w, true));
        EXPECT_EQ(std::vector<c_float>(w->x, w->x + p->n), x);
        osqp_cleanup(w);
    }
}

}  // namespace
