// Set-up steps against their plain forms, bit for bit. The reduced system's factorisation with its size fixed at
// compile time (the convexity test and the factor going column by column together): every size it serves,
// single-entry and two-entry rows, a set-up and a refactorisation, a P that is not positive definite, a reduced
// matrix that fails after the test passed, and NaN entries; every array the factorisation writes is compared, also
// where it stops early. A's row form straight from its compressed columns against the one through the dense copy:
// stored zeros of either sign, NaN, empty rows and columns, and (the dense way only) repeated or descending rows.
// The products A x and A' y of single-entry rows against the general row loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solver/OsqpInternal.h"
#include "solver/osqp.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3solver::BuildRowForm;
using ruvov3solver::BuildRowFormFromColumns;
using ruvov3solver::FactorKkt;
using ruvov3solver::FactorKktPlain;
using ruvov3solver::MultiplyA;
using ruvov3solver::MultiplyAt;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

enum class Twist {
    kNone,
    kNotDefinite,     // P + sigma I has a negative pivot at column `at`
    kReducedRefuses,  // the test passes; a negative step size on a row of column `at` makes the reduced pivot fail
    kNaNInP,          // P entry (at, 0) and (0, at) NaN
};

struct FactorCase {
    std::string name;
    int n;
    bool twoEntryRows;   // every third row also holds the next variable
    bool convexChecked;  // a refactorisation: the test already passed
    Twist twist;
    int at;
};
RUVOV3_PRINT_ROW_BY_NAME(FactorCase)

// The workspace arrays of one factorisation, every one of them filled with the same stale values.
struct Linsys {
    std::vector<c_float> P, L, Lt, Dinv, rhs, Minv, rowVal;
    std::vector<c_int> rowStart, rowCol;
    std::vector<c_float> rho, rhoInv;
    OSQPDenseLinsys s{};

    Linsys(const FactorCase& c, uint32_t seed) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const int n = c.n;
        // P = B'B + n I, a positive definite matrix with entries over a few binades.
        std::vector<double> b(static_cast<size_t>(n * n));
        for (double& v : b) v = std::ldexp(u(rng), static_cast<int>(rng() % 7) - 3);
        P.assign(static_cast<size_t>(n * n), 0.0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                double v = i == j ? static_cast<double>(n) : 0.0;
                for (int k = 0; k < n; ++k) v += b[static_cast<size_t>(k * n + i)] * b[static_cast<size_t>(k * n + j)];
                P[static_cast<size_t>(i * n + j)] = v;
            }
        }
        if (c.twist == Twist::kNotDefinite) P[static_cast<size_t>(c.at * n + c.at)] = -1e3;
        if (c.twist == Twist::kNaNInP) P[static_cast<size_t>(c.at * n)] = P[static_cast<size_t>(c.at)] = kNaN;
        // Two rows per variable, then three more; with two-entry rows every third row also holds the next variable.
        const int m = 2 * n + 3;
        rowStart.push_back(0);
        for (int r = 0; r < m; ++r) {
            const int j = r < 2 * n ? r / 2 : (r - 2 * n) % n;
            rowCol.push_back(j);
            rowVal.push_back(std::ldexp(u(rng), static_cast<int>(rng() % 5) - 2));
            if (c.twoEntryRows && r % 3 == 0 && j + 1 < n) {
                rowCol.push_back(j + 1);
                rowVal.push_back(u(rng));
            }
            rowStart.push_back(static_cast<c_int>(rowCol.size()));
        }
        for (int r = 0; r < m; ++r) {
            rho.push_back(r % 4 == 3 ? 100.0 : 0.1 * (1.0 + u(rng) * 0.5));
            rhoInv.push_back(1.0 / rho.back());
        }
        if (c.twist == Twist::kReducedRefuses) {
            // The first row of variable `at` (a single entry there) takes a step size that makes its pivot negative.
            const int r = 2 * c.at;
            rho[static_cast<size_t>(r)] = -1e6 / (rowVal[static_cast<size_t>(rowStart[static_cast<size_t>(r)])] *
                                                  rowVal[static_cast<size_t>(rowStart[static_cast<size_t>(r)])]);
            rhoInv[static_cast<size_t>(r)] = 1.0 / rho[static_cast<size_t>(r)];
        }
        const size_t sq = static_cast<size_t>(n * n);
        L.assign(sq, 3.25);
        Lt.assign(sq, -7.5);
        Dinv.assign(static_cast<size_t>(n), 11.0);
        rhs.assign(static_cast<size_t>(n), -13.0);
        const int stride = n + (n & 1);
        Minv.assign(static_cast<size_t>(n * stride), 17.0);
        s.n = n;
        s.m = m;
        s.kktCapable = false;  // the reduced form whatever the step sizes
        s.singleEntryRows = !c.twoEntryRows;
        s.convexChecked = c.convexChecked;
        s.sigma = 1e-6;
        s.P = P.data();
        s.rowStart = rowStart.data();
        s.rowCol = rowCol.data();
        s.rowVal = rowVal.data();
        s.L = L.data();
        s.Lt = Lt.data();
        s.Dinv = Dinv.data();
        s.rhs = rhs.data();
        s.Minv = Minv.data();
        s.minvStride = stride;
    }
};

void ExpectSameBits(const std::vector<c_float>& got, const std::vector<c_float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(Bits(got[k]), Bits(want[k])) << what << "[" << k << "]: " << got[k] << " against " << want[k];
    }
}

std::vector<FactorCase> FactorCases() {
    std::vector<FactorCase> cases;
    for (int n = 1; n <= 9; ++n) {
        const std::string size = "n" + std::to_string(n);
        cases.push_back({size, n, false, false, Twist::kNone, 0});
        cases.push_back({size + "Refactor", n, false, true, Twist::kNone, 0});
        cases.push_back({size + "TwoEntryRows", n, true, false, Twist::kNone, 0});
    }
    for (int n : {1, 4, 7, 8}) {
        const std::string size = "n" + std::to_string(n);
        for (int at : {0, n / 2, n - 1}) {
            if ((at == n / 2 && at == 0) || (at == n - 1 && at == n / 2)) continue;  // sizes with fewer columns
            const std::string col = "At" + std::to_string(at);
            cases.push_back({size + "NotDefinite" + col, n, false, false, Twist::kNotDefinite, at});
            cases.push_back({size + "ReducedRefuses" + col, n, false, false, Twist::kReducedRefuses, at});
            cases.push_back({size + "RefactorRefuses" + col, n, false, true, Twist::kReducedRefuses, at});
        }
        if (n > 1) cases.push_back({size + "NaNInP", n, false, false, Twist::kNaNInP, n - 1});
    }
    return cases;
}

class ReducedFactorSameBits : public ::testing::TestWithParam<FactorCase> {};

TEST_P(ReducedFactorSameBits, EqualsPlainForm) {
    const FactorCase& c = GetParam();
    const uint32_t seed = 0x5eed2000u + static_cast<uint32_t>(c.n * 16 + c.at);
    Linsys fast(c, seed);
    Linsys plain(c, seed);
    const bool okFast = FactorKkt(&fast.s, fast.rho.data(), fast.rhoInv.data());
    const bool okPlain = FactorKktPlain(&plain.s, plain.rho.data(), plain.rhoInv.data());
    EXPECT_EQ(okFast, okPlain);
    if (c.twist == Twist::kNone) {
        EXPECT_TRUE(okPlain) << "the case must factorise";
    } else if (c.twist != Twist::kNaNInP) {
        EXPECT_FALSE(okPlain) << "the case must stop at a pivot";
    }
    EXPECT_EQ(fast.s.convexChecked, plain.s.convexChecked);
    EXPECT_EQ(fast.s.reduced, plain.s.reduced);
    EXPECT_EQ(fast.s.dim, plain.s.dim);
    ExpectSameBits(fast.L, plain.L, "L");
    ExpectSameBits(fast.Dinv, plain.Dinv, "Dinv");
    ExpectSameBits(fast.rhs, plain.rhs, "rhs");
    ExpectSameBits(fast.Lt, plain.Lt, "Lt");
    ExpectSameBits(fast.Minv, plain.Minv, "Minv");
}

INSTANTIATE_TEST_SUITE_P(Tables, ReducedFactorSameBits, ::testing::ValuesIn(FactorCases()),
                         [](const ::testing::TestParamInfo<FactorCase>& i) { return i.param.name; });

struct RowFormCase {
    std::string name;
    c_int m;
    c_int n;
    std::vector<c_int> p;
    std::vector<c_int> i;
    std::vector<c_float> x;
    bool direct;  // the rows strictly ascend in every column
};
RUVOV3_PRINT_ROW_BY_NAME(RowFormCase)

// The row arrays of one build, filled with the same stale values.
struct RowForm {
    std::vector<c_int> start, col;
    std::vector<c_float> val, dense;
    OSQPDenseLinsys s{};
    explicit RowForm(const RowFormCase& c)
        : start(static_cast<size_t>(c.m + 1), -5),
          col(static_cast<size_t>(c.m * c.n + 1), -6),
          val(static_cast<size_t>(c.m * c.n + 1), 19.0),
          dense(static_cast<size_t>(c.m * c.n), 0.0) {
        s.n = c.n;
        s.m = c.m;
        s.A = dense.data();
        s.rowStart = start.data();
        s.rowCol = col.data();
        s.rowVal = val.data();
        s.singleEntryRows = true;
        s.pairedRows = true;
    }
};

// A signalling NaN: the dense copy's 0 + x quiets it.
double SignallingNaN() {
    const uint64_t b = 0x7ff0000000000001ULL;
    double v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

std::vector<RowFormCase> RowFormCases() {
    std::vector<RowFormCase> cases = {
        // Two rows per variable, then a pinned row: the translation programs' pattern.
        {"pairedWithPinnedRow",
         7,
         3,
         {0, 2, 5, 7},
         {0, 1, 2, 3, 6, 4, 5},
         {1.0, -1.0, 1.0, -1.0, 1.0, 1.0, -1.0},
         true},
        {"zerosOfEitherSignAndNaN", 4, 2, {0, 3, 6}, {0, 1, 2, 1, 2, 3}, {1.0, -0.0, 0.0, kNaN, 2.0, 0.0}, true},
        {"signallingNaN", 2, 2, {0, 1, 2}, {0, 1}, {SignallingNaN(), 3.0}, true},
        {"emptyRowsAndColumns", 5, 4, {0, 0, 2, 2, 3}, {1, 4, 1}, {0.5, -2.0, 8.0}, true},
        {"denseRows", 3, 3, {0, 3, 6, 9}, {0, 1, 2, 0, 1, 2, 0, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true},
        {"noEntries", 2, 2, {0, 0, 0}, {}, {}, true},
        // A row twice in one column adds up in the dense copy; a descending column is taken the same way.
        {"repeatedRow", 3, 2, {0, 3, 4}, {0, 1, 1, 2}, {1.0, 2.0, -2.0, 4.0}, false},
        {"descendingRows", 3, 2, {0, 2, 3}, {2, 0, 1}, {1.0, 3.0, 5.0}, false},
    };
    // Every third column holds its rows in a random ascending subset, with stored zeros among them.
    std::mt19937_64 rng(0x5eed3000u);
    RowFormCase wide{"drawn", 23, 9, {0}, {}, {}, true};
    for (int j = 0; j < wide.n; ++j) {
        for (int r = 0; r < wide.m; ++r) {
            if (rng() % 3 != 0) continue;
            wide.i.push_back(r);
            wide.x.push_back(rng() % 5 == 0 ? 0.0 : static_cast<double>(static_cast<int64_t>(rng() % 200) - 100));
        }
        wide.p.push_back(static_cast<c_int>(wide.i.size()));
    }
    cases.push_back(wide);
    return cases;
}

class RowFormFromColumns : public ::testing::TestWithParam<RowFormCase> {};

TEST_P(RowFormFromColumns, EqualsTheFormThroughTheDenseCopy) {
    const RowFormCase& c = GetParam();
    RowForm direct(c);
    RowForm dense(c);
    for (c_int j = 0; j < c.n; ++j) {
        for (c_int k = c.p[static_cast<size_t>(j)]; k < c.p[static_cast<size_t>(j + 1)]; ++k) {
            dense.dense[static_cast<size_t>(c.i[static_cast<size_t>(k)] * c.n + j)] += c.x[static_cast<size_t>(k)];
        }
    }
    BuildRowForm(&dense.s);
    const bool taken = BuildRowFormFromColumns(&direct.s, c.p.data(), c.i.data(), c.x.data());
    EXPECT_EQ(taken, c.direct);
    if (!taken) {
        // Nothing written: the caller goes the dense way.
        EXPECT_EQ(direct.start, std::vector<c_int>(static_cast<size_t>(c.m + 1), -5));
        EXPECT_EQ(direct.col, std::vector<c_int>(static_cast<size_t>(c.m * c.n + 1), -6));
        return;
    }
    EXPECT_EQ(direct.start, dense.start);
    const size_t nnz = static_cast<size_t>(dense.start[static_cast<size_t>(c.m)]);
    EXPECT_EQ(std::vector<c_int>(direct.col.begin(), direct.col.begin() + static_cast<long>(nnz)),
              std::vector<c_int>(dense.col.begin(), dense.col.begin() + static_cast<long>(nnz)));
    ExpectSameBits(std::vector<c_float>(direct.val.begin(), direct.val.begin() + static_cast<long>(nnz)),
                   std::vector<c_float>(dense.val.begin(), dense.val.begin() + static_cast<long>(nnz)), "rowVal");
    EXPECT_EQ(direct.s.singleEntryRows, dense.s.singleEntryRows);
    EXPECT_EQ(direct.s.pairedRows, dense.s.pairedRows);
}

INSTANTIATE_TEST_SUITE_P(Tables, RowFormFromColumns, ::testing::ValuesIn(RowFormCases()),
                         [](const ::testing::TestParamInfo<RowFormCase>& i) { return i.param.name; });

struct ProductCase {
    std::string name;
    std::vector<c_int> col;  // each row's column
    std::vector<c_float> val;
    std::vector<c_float> x;
    std::vector<c_float> y;
};
RUVOV3_PRINT_ROW_BY_NAME(ProductCase)

std::vector<ProductCase> ProductCases() {
    std::vector<ProductCase> cases = {
        // -0 products: the row loop's 0 + a x gives +0, A' y's sums start at +0.
        {"minusZeroProducts", {0, 0, 1, 1}, {1.0, -1.0, -2.0, 0.5}, {-0.0, 0.0}, {-0.0, 0.0, 0.0, -0.0}},
        {"nan", {0, 1, 1}, {kNaN, 1.0, -1.0}, {2.0, kNaN}, {1.0, kNaN, 3.0}},
        // Three rows on one column whose sum's rounding depends on the order of additions.
        {"orderOfAdditions", {0, 0, 1, 0}, {1.0, 1.0, 1.0, 1.0}, {1.0, 2.0}, {1e16, 1.0, 5.0, 1.0}},
    };
    std::mt19937_64 rng(0x5eed4000u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ProductCase drawn{"drawnPairedWithExtraRows", {}, {}, {}, {}};
    const int n = 7;
    for (int r = 0; r < 2 * n + 3; ++r) {
        drawn.col.push_back(r < 2 * n ? r / 2 : (r * 5) % n);
        drawn.val.push_back(std::ldexp(u(rng), static_cast<int>(rng() % 30) - 15));
        drawn.y.push_back(std::ldexp(u(rng), static_cast<int>(rng() % 30) - 15));
    }
    for (int j = 0; j < n; ++j) drawn.x.push_back(std::ldexp(u(rng), static_cast<int>(rng() % 30) - 15));
    cases.push_back(drawn);
    return cases;
}

class SingleEntryProducts : public ::testing::TestWithParam<ProductCase> {};

TEST_P(SingleEntryProducts, EqualTheRowLoop) {
    const ProductCase& c = GetParam();
    const c_int m = static_cast<c_int>(c.col.size());
    const c_int n = static_cast<c_int>(c.x.size());
    std::vector<c_int> start(static_cast<size_t>(m + 1));
    for (c_int r = 0; r <= m; ++r) start[static_cast<size_t>(r)] = r;
    std::vector<c_int> col = c.col;
    std::vector<c_float> val = c.val;
    OSQPDenseLinsys single{};
    single.n = n;
    single.m = m;
    single.rowStart = start.data();
    single.rowCol = col.data();
    single.rowVal = val.data();
    single.singleEntryRows = true;
    OSQPDenseLinsys general = single;
    general.singleEntryRows = false;
    std::vector<c_float> axSingle(static_cast<size_t>(m), 23.0);
    std::vector<c_float> axGeneral(static_cast<size_t>(m), 29.0);
    MultiplyA(&single, c.x.data(), axSingle.data());
    MultiplyA(&general, c.x.data(), axGeneral.data());
    ExpectSameBits(axSingle, axGeneral, "A x");
    std::vector<c_float> atySingle(static_cast<size_t>(n), 23.0);
    std::vector<c_float> atyGeneral(static_cast<size_t>(n), 29.0);
    MultiplyAt(&single, c.y.data(), atySingle.data());
    MultiplyAt(&general, c.y.data(), atyGeneral.data());
    ExpectSameBits(atySingle, atyGeneral, "A' y");
}

INSTANTIATE_TEST_SUITE_P(Tables, SingleEntryProducts, ::testing::ValuesIn(ProductCases()),
                         [](const ::testing::TestParamInfo<ProductCase>& i) { return i.param.name; });

}  // namespace
