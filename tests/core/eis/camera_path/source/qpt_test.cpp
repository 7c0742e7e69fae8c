// Bounded translation program: penalty matrices, compressed columns, bounded solves against exact optima.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "../numerical/ArrayTestValues.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/qpt.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/PenaltyPatterns.h"

namespace {

using zuvi::NdimArray;

// The solver stops at eps_abs = eps_rel = 1e-3, so its x is off the exact optimum by up to a few 1e-3 of the
// path's scale (pixels); equality rows carry a 1000 times larger step size and are met far more tightly.
constexpr double kOptimumTol = 5e-3;
// Fifty times tighter than kOptimumTol. MatchesExactOptimum applies it to the equality columns on
// top of the general check, so a solution can pass the first tolerance and still fail here.
constexpr double kEqualityTol = 1e-4;

using arraytest::Values;

// ---- Penalty matrices, rebuilt from their published row patterns ----

void SetPenalty(int order, NdimArray<double>& m, int n) {
    // An order outside 1 to 3 matches no branch and leaves m as it was.
    if (order == 1) qpt::SetQ1Lub(m, n);
    if (order == 2) qpt::SetQ2Lub(m, n);
    if (order == 3) qpt::SetQ3Lub(m, n);
}

// The parameter is the pair (order, n).
class PenaltyMatrix : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Non-zero entries are written; every other entry keeps what the caller left there.
TEST_P(PenaltyMatrix, WritesTheRowPatternsOnly) {
    const int order = std::get<0>(GetParam());
    const int n = std::get<1>(GetParam());
    NdimArray<double> m(static_cast<unsigned>(n), static_cast<unsigned>(n));
    // Entries of D_k' D_k are whole numbers, so 0.5 cannot be taken for a written one, and an
    // entry that was set to zero instead of being skipped shows up as well.
    m.fill(0.5);
    ruvov3test::LogCapture log;
    SetPenalty(order, m, n);
    EXPECT_TRUE(log.Lines().empty());
    std::vector<double> expected = ruvov3test::PatternPenalty(order, n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double e = expected[static_cast<size_t>(r * n + c)];
            // A zero in the pattern means the fill value must have survived. The comparison is
            // exact because small whole numbers have exact doubles.
            EXPECT_EQ(m.call(r, c), e == 0.0 ? 0.5 : e) << "row " << r << " col " << c;
        }
    }
}

// Three orders times two sizes give six instances, with names such as Q2_n6.
INSTANTIATE_TEST_SUITE_P(OrdersAndSizes, PenaltyMatrix,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Values(6, 7)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                             return "Q" + std::to_string(std::get<0>(i.param)) + "_n" +
                                    std::to_string(std::get<1>(i.param));
                         });

// The setters take a signed count, so both zero and a negative count are tried. The array has real
// 3 x 3 storage, so a stray write lands in it and is seen by the comparison.
TEST(PenaltyMatrixEdges, NothingWrittenBelowOneSample) {
    NdimArray<double> m = zuvi::zeros(3, 3);
    qpt::SetQ1Lub(m, 0);
    qpt::SetQ2Lub(m, -2);
    qpt::SetQ3Lub(m, 0);
    EXPECT_EQ(Values(m), std::vector<double>(9, 0.0));
}

// Below the sizes the row patterns need, each matrix is still D_k' D_k (by hand: outer products of the
// single difference row, or nothing when D_k has no row).
TEST(PenaltyMatrixEdges, ShortWindowsGiveTheExactPenalty) {
    NdimArray<double> q1 = zuvi::zeros(2, 2);
    qpt::SetQ1Lub(q1, 2);
    EXPECT_EQ(Values(q1), (std::vector<double>{1, -1, -1, 1}));
    NdimArray<double> q2 = zuvi::zeros(3, 3);
    // The one second-difference row over three samples is (1, -2, 1). Its outer product has -2 x
    // -2 = 4 in the centre and 1 x 1 = 1 in the corners.
    qpt::SetQ2Lub(q2, 3);
    EXPECT_EQ(Values(q2), (std::vector<double>{1, -2, 1, -2, 4, -2, 1, -2, 1}));
    // A third difference needs four samples, so three samples give no row and the zeros must stay.
    NdimArray<double> q3 = zuvi::zeros(3, 3);
    qpt::SetQ3Lub(q3, 3);
    EXPECT_EQ(Values(q3), std::vector<double>(9, 0.0));
}

TEST(PenaltyMatrixEdges, ArrayWithoutStorageTakesWritesInItsSentinel) {
    NdimArray<double> m(0u);
    ruvov3test::LogCapture log;
    qpt::SetQ1Lub(m, 6);
    // One line is logged for each refused access, so the count also shows that the setter goes
    // through call exactly once for each non-zero entry.
    EXPECT_EQ(log.Count("get call fail. Array is null. \n"), 16u);  // non-zero entries of Q1 at n = 6: 2 + 4 x 3 + 2
    EXPECT_EQ(m.mData, nullptr);
}

// The expected matrix is w0 I + w1 Q1 + w2 Q2 + w3 Q3. In the middle of seven samples the
// diagonals of Q1, Q2 and Q3 are 2, 6 and 20, so entry (3, 3) is about 0.8 + 5 x 2 + 50 x 6 + 200
// x 20 = 4310.8.
TEST(DiscretizedMatrix, WeightedSumOfPenalties) {
    const int n = 7;
    const float w[4] = {0.8f, 5.0f, 50.0f, 200.0f};
    NdimArray<double> p = qpt::BuildDisrectizedMatrixLub(n, w[0], w[1], w[2], w[3]);
    ASSERT_EQ(p.mShape.rows, 7u);
    ASSERT_EQ(p.mShape.cols, 7u);
    std::vector<double> q1 = ruvov3test::PatternPenalty(1, n);
    std::vector<double> q2 = ruvov3test::PatternPenalty(2, n);
    std::vector<double> q3 = ruvov3test::PatternPenalty(3, n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            size_t k = static_cast<size_t>(r * n + c);
            // The comparison below is exact, so this sum has to round as the tested one does:
            // weights are widened from float before multiplying (0.8f becomes about 0.800000012),
            // and the terms are added in the order identity, Q1, Q2, Q3.
            double e = ((r == c ? static_cast<double>(w[0]) : 0.0) + static_cast<double>(w[1]) * q1[k]);
            e = e + static_cast<double>(w[2]) * q2[k];
            e = e + static_cast<double>(w[3]) * q3[k];
            EXPECT_EQ(p.call(r, c), e) << "row " << r << " col " << c;
        }
    }
}

// ---- Compressed columns ----

struct CscCase {
    const char* name;
    long long rows;
    long long cols;
    // Stored row by row: entry (r, c) is at r * cols + c.
    std::vector<double> dense;
    // When true, entries below the diagonal (row greater than column) are left out, even if they
    // are not zero.
    bool upper;
    // The number of stored entries, which the converter returns.
    long long count;
    std::vector<double> values;
    std::vector<long long> rowIndex;
    std::vector<long long> colStart;  // as many entries as the call may write, then untouched ones (-7)
};

// Parameter shown by its name in test listings.
void PrintTo(const CscCase& c, std::ostream* os) { *os << c.name; }

class CscConversion : public ::testing::TestWithParam<CscCase> {};

// Each case through the public converters, and through the solve's form with room for every entry (no branch on
// the pattern) and without (the public converters' form).
TEST_P(CscConversion, ColumnsInOrderExactZerosDropped) {
    const CscCase& c = GetParam();
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form == 0 ? "public" : form == 1 ? "room for every entry" : "no room");
        std::vector<double> dense = c.dense;
        // Sixteen slots hold the largest case, 3 x 4 = 12 entries, with some left over. The filler
        // -7 occurs in no input matrix, so untouched slots can be told from written ones.
        std::vector<double> values(16, -7.0);
        std::vector<long long> rowIndex(16, -7);
        // Sized from the expected starts, so a case that lists a trailing -7 also checks that the
        // converter stops before that slot.
        std::vector<long long> colStart(c.colStart.size(), -7);
        // Both public converters share this signature, so the case picks one through a pointer.
        // ConvertToColumns takes the same choice as its upper argument.
        long long (*convert)(long long, long long, double*, double*, long long*, long long*) =
            c.upper ? qpt::matrix2cscUppertrLub : qpt::matrix2cscLub;
        // The last argument of ConvertToColumns is the room in entries: 16 covers all of the dense
        // matrix, and 0 asks for the form that needs no spare room.
        const long long count =
            form == 0 ? convert(c.rows, c.cols, dense.data(), values.data(), rowIndex.data(), colStart.data())
                      : qpt::ConvertToColumns(c.rows, c.cols, dense.data(), values.data(), rowIndex.data(),
                                              colStart.data(), c.upper, form == 1 ? 16 : 0);
        ASSERT_EQ(count, c.count);
        // Checks the table row itself before the loop and the iterator ranges below rely on its
        // count.
        ASSERT_EQ(c.values.size(), static_cast<size_t>(c.count));
        // By bits: the NaN entries compare too.
        for (size_t k = 0; k < c.values.size(); ++k) {
            EXPECT_EQ(std::memcmp(&values[k], &c.values[k], sizeof(double)), 0) << "entry " << k;
        }
        EXPECT_EQ(std::vector<long long>(rowIndex.begin(), rowIndex.begin() + c.count), c.rowIndex);
        EXPECT_EQ(colStart, c.colStart);
        // The form with room for every entry is exempt: slots past the count are not part of its
        // result, so nothing is required of them.
        if (form != 1) {
            // Only the stored entries are written.
            EXPECT_EQ(std::vector<double>(values.begin() + count, values.end()), std::vector<double>(16 - count, -7.0));
            EXPECT_EQ(std::vector<long long>(rowIndex.begin() + count, rowIndex.end()),
                      std::vector<long long>(16 - count, -7));
        }
    }
}

const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kMixed = {1, 0, 2, 0,  //
                                    0, 0, 3, 4,  //
                                    5, 0, 0, 6};

// Column j owns the entries from colStart[j] up to colStart[j + 1]. In "Full", column 0 holds 1
// and 5, column 1 is empty, and columns 2 and 3 hold two each, so the starts are 0, 2, 2, 4, 6.
// "UpperTriangle" loses the 5 at row 2, column 0, which leaves five entries. Negative zero
// compares equal to zero and is dropped, while NaN compares unequal and is kept. With no columns a
// single start is written; with no rows the three columns still get their four starts.
INSTANTIATE_TEST_SUITE_P(
    Matrices, CscConversion,
    ::testing::Values(CscCase{"Full", 3, 4, kMixed, false, 6, {1, 5, 2, 3, 4, 6}, {0, 2, 0, 1, 1, 2}, {0, 2, 2, 4, 6}},
                      CscCase{
                          "UpperTriangle", 3, 4, kMixed, true, 5, {1, 2, 3, 4, 6}, {0, 0, 1, 1, 2}, {0, 1, 1, 3, 5}},
                      CscCase{"UpperOfSquare",
                              3,
                              3,
                              {4, 1, 0, 1, 2, -1, 0, -1, 3},
                              true,
                              5,
                              {4, 1, 2, -1, 3},
                              {0, 0, 1, 1, 2},
                              {0, 1, 3, 5}},
                      CscCase{"Zeros", 2, 3, std::vector<double>(6, 0.0), false, 0, {}, {}, {0, 0, 0, 0}},
                      CscCase{"NegativeZeroDroppedNaNKept",
                              2,
                              3,
                              {-0.0, kQuietNaN, 0.0, 2.0, -0.0, -kQuietNaN},
                              false,
                              3,
                              {2.0, kQuietNaN, -kQuietNaN},
                              {1, 0, 1},
                              {0, 1, 2, 3}},
                      CscCase{"NoRows", 0, 3, {}, false, 0, {}, {}, {0, 0, 0, 0, -7}},
                      CscCase{"NoColumns", 3, 0, {}, false, 0, {}, {}, {0, -7}}),
    [](const ::testing::TestParamInfo<CscCase>& i) { return std::string(i.param.name); });

// ---- Bounded solves, built as the translation step builds them ----

constexpr int kFrames = 7;

// A path problem in the terms of the translation step. raw and pads run in parallel, one entry per
// frame, and Build indexes pads by the size of raw.
struct Program {
    std::vector<double> raw;
    std::vector<std::pair<double, double>> pads;     // (left, right): upper = raw + left, lower = raw - right
    float weights[4];                                // qr, q1, q2, q3
    std::vector<std::pair<int, double>> equalities;  // (column, value): continuity rows, then fixed frames
};

// Solver input made from a Program. Aeq and beq stay 1 x 1 when there are no equalities; Solve and
// Stack recognise this by Aeq having fewer columns than A, which works because these programs have
// more than one frame.
struct Built {
    NdimArray<double> P = zuvi::zeros(1, 1);
    NdimArray<double> q = zuvi::zeros(1, 1);
    NdimArray<double> A = zuvi::zeros(1, 1);
    NdimArray<double> u = zuvi::zeros(1, 1);
    NdimArray<double> Aeq = zuvi::zeros(1, 1);
    NdimArray<double> beq = zuvi::zeros(1, 1);
};

Built Build(const Program& p) {
    Built b;
    const int n = static_cast<int>(p.raw.size());
    // The cost is qr times the squared distance to raw plus the weighted squared differences. The
    // solver minimises x'Px / 2 + q'x, so the quadratic part is doubled here to cancel the half.
    b.P = qpt::BuildDisrectizedMatrixLub(n, p.weights[0], p.weights[1], p.weights[2], p.weights[3]).multi(2.0);
    b.q = zuvi::zeros(1, static_cast<unsigned>(n));
    // The linear term of qr (x - raw)^2 is -2 qr raw x. With qr = 1 and raw = 1.5 the entry of q
    // is -3. The constant qr raw^2 does not move the optimum and is left out.
    float factor = -2.0f * p.weights[0];
    for (int j = 0; j < n; ++j) b.q.call(0, j) = p.raw[static_cast<size_t>(j)] * static_cast<double>(factor);
    b.A = zuvi::zeros(static_cast<unsigned>(2 * n), static_cast<unsigned>(n));
    b.u = zuvi::zeros(1, static_cast<unsigned>(2 * n));
    // Each frame takes two one-sided rows: x <= raw + left, and -x <= -(raw - right), which is the
    // lower limit with its sign turned. For raw = 1.5 and pads of 2 the two limits are 3.5 and
    // 0.5, so x lies between -0.5 and 3.5.
    for (int j = 0; j < n; ++j) {
        b.A.call(2 * j, j) = 1.0;
        b.A.call(2 * j + 1, j) = -1.0;
        b.u.call(0, 2 * j) = p.raw[static_cast<size_t>(j)] + p.pads[static_cast<size_t>(j)].first;
        b.u.call(0, 2 * j + 1) = -(p.raw[static_cast<size_t>(j)] - p.pads[static_cast<size_t>(j)].second);
    }
    if (!p.equalities.empty()) {
        unsigned k = static_cast<unsigned>(p.equalities.size());
        b.Aeq = zuvi::zeros(k, static_cast<unsigned>(n));
        b.beq = zuvi::zeros(1, k);
        // A row with a single 1 in the frame's column sets that frame equal to the value. Rows
        // keep the order of the list.
        for (unsigned r = 0; r < k; ++r) {
            b.Aeq.call(static_cast<int>(r), p.equalities[r].first) = 1.0;
            b.beq.call(0, static_cast<int>(r)) = p.equalities[r].second;
        }
    }
    return b;
}

// Without equalities both pointers are null and the flag is 0, so the 1 x 1 placeholders never
// reach the solver.
NdimArray<double> Solve(Built& b) {
    bool eq = b.Aeq.mShape.cols == b.A.mShape.cols;
    return qpt::OsqpRunLub(b.P, b.q, b.A, b.u, eq ? &b.Aeq : nullptr, eq ? &b.beq : nullptr, eq ? 1 : 0);
}

const std::vector<double> kRamp = {0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0};
const std::vector<double> kStep = {0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0};
const std::vector<std::pair<double, double>> kPads2(kFrames, {2.0, 2.0});
// Uneven pads allow raw - 0.25 to raw + 0.75. In "PadsBind" the optimum touches both sides: frame
// 1 sits at 0 - 0.25 and frame 3 at 0 + 0.75.
const std::vector<std::pair<double, double>> kPadsTight(kFrames, {0.75, 0.25});
// The two rows of a frame now meet in one point, so the raw path is the sole feasible answer
// whatever the weights are.
const std::vector<std::pair<double, double>> kPads0(kFrames, {0.0, 0.0});

// A program with its expected path, one optimum value per frame.
struct ReferenceCase {
    const char* name;
    Program program;
    std::vector<double> optimum;  // qpt_reference.py, except ZeroPads: the single feasible point, the raw path
};

// Parameter shown by its name in test listings.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

// Other tests pick cases by position: 0 for bounds alone, 1 for two equalities, 2 for three. Add
// new cases at the end, or those tests will run a different program. In case 0 two bounds are
// active: frame 0 at 0 + 2 = 2 and frame 5 at 6.75 - 2 = 4.75.
const std::vector<ReferenceCase>& ReferenceCases() {
    static const std::vector<ReferenceCase> kCases = {
        {"FirstPeriod",
         {kRamp, kPads2, {1.0f, 10.0f, 50.0f, 200.0f}, {}},
         {2.000000000, 2.569439159, 3.135752801, 3.694169346, 4.235466011, 4.750000000, 5.230961541}},
        {"Continuity",
         {kRamp, kPads2, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 4.75}, {5, 5.5}}},
         {2.000000000, 2.636627530, 3.308281321, 4.014666502, 4.750000000, 5.500000000, 6.235376630}},
        {"ContinuityAndFixed",
         {kRamp, kPads2, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 4.75}, {5, 5.5}, {2, 2.25}}},
         {-0.457382002, 0.874803522, 2.250000000, 3.610063984, 4.750000000, 5.500000000, 5.925336386}},
        {"PadsBind",
         {kStep, kPadsTight, {1.0f, 10.0f, 50.0f, 200.0f}, {}},
         {-0.233459126, -0.250000000, 0.051435126, 0.750000000, 1.750000000, 2.463578611, 2.750000000}},
        {"PadsBindWithContinuity",
         {kStep, kPadsTight, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 1.9}, {5, 2.1}}},
         {0.025528993, -0.250000000, -0.052558565, 0.750000000, 1.900000000, 2.100000000, 1.750000000}},
        {"ZeroPads", {kStep, kPads0, {1.0f, 10.0f, 50.0f, 200.0f}, {}}, kStep},
        {"ZeroPadsWithContinuity", {kRamp, kPads0, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 4.5}, {5, 6.75}}}, kRamp},
    };
    return kCases;
}

class BoundedSolve : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(BoundedSolve, MatchesExactOptimum) {
    const ReferenceCase& c = GetParam();
    Built b = Build(c.program);
    ruvov3test::LogCapture log;
    NdimArray<double> x = Solve(b);
    ASSERT_EQ(x.mShape.rows, 1u);
    ASSERT_EQ(x.mShape.cols, static_cast<unsigned>(kFrames));
    // A successful solve is silent while the general debug switch is off.
    EXPECT_TRUE(log.Lines().empty());
    for (int j = 0; j < kFrames; ++j) {
        double v = x.call(0, j);
        ASSERT_TRUE(std::isfinite(v)) << "frame " << j;
        EXPECT_LE(std::fabs(v - c.optimum[static_cast<size_t>(j)]), kOptimumTol) << "frame " << j << ": " << v;
    }
    // These frames were already compared with the optimum; here they are held to the value that
    // their own row demands, with the tighter tolerance.
    for (const auto& e : c.program.equalities) {
        EXPECT_LE(std::fabs(x.call(0, e.first) - e.second), kEqualityTol) << "equality on frame " << e.first;
    }
}

INSTANTIATE_TEST_SUITE_P(SevenFrames, BoundedSolve, ::testing::ValuesIn(ReferenceCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& i) { return std::string(i.param.name); });

// The expected bits come from a solve on the main thread. Each worker builds its own input, so the
// threads can disturb one another only through state inside the solver.
TEST(BoundedSolveRuns, SameProgramGivesSameBitsOnTwoThreads) {
    Built reference = Build(ReferenceCases()[2].program);
    std::vector<double> expected = Values(Solve(reference));
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));
    std::vector<int> mismatches(2, 0);
    auto worker = [&](int id) {
        Built b = Build(ReferenceCases()[2].program);
        // Repeating the solve also reveals state that one run leaves behind for the next on the
        // same thread.
        for (int i = 0; i < 20; ++i) {
            const NdimArray<double> x = Solve(b);
            const std::vector<double> got = Values(x);
            // Each thread touches just the element with its own id, and the vector is read after
            // both joins, so no lock is needed.
            if (got != expected) ++mismatches[static_cast<size_t>(id)];
        }
    };
    std::thread t0(worker, 0);
    std::thread t1(worker, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
}

TEST(BoundedSolveRuns, DebugSwitchShowsIterationCount) {
    Built b = Build(ReferenceCases()[0].program);
    ruvov3test::LogCapture log;
    g_switch[SWITCH_GENERAL] = 1;
    NdimArray<double> x = Solve(b);
    // The switch is global, so it goes back to 0 straight after the solve. Left on, it would add
    // log lines to later tests that expect none.
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_EQ(x.mSize, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(log.Count("____osqpt_solve___ number of iterations taken: "), 1u);
    EXPECT_EQ(log.Count("osqpt_E solve pok status:"), 0u);
}

// ---- Programs answered with an empty result ----

void ExpectEmpty(const NdimArray<double>& a) {
    // An empty answer has both no elements and no storage, so a caller can recognise failure by
    // the size alone.
    EXPECT_EQ(a.mSize, 0u);
    EXPECT_EQ(a.mData, nullptr);
}

// The infeasible status leaves a finite sentinel in x; it must not come back as a solution.
TEST(BoundedSolveFailure, InfeasibleProgramAnswersEmpty) {
    NdimArray<double> P{1.0};
    NdimArray<double> q{0.0};
    NdimArray<double> A(2u, 1u);
    A.call(0, 0) = 1.0;
    A.call(1, 0) = -1.0;
    // The rows say x <= 1 and -x <= -2, that is x >= 2, which no x can meet.
    NdimArray<double> u{1.0, -2.0};
    ruvov3test::LogCapture log;
    ExpectEmpty(qpt::OsqpRunLub(P, q, A, u, nullptr, nullptr, 0));
    EXPECT_EQ(log.Count("osqp_E osqp_solve fail status:-3\n"), 1u);
    EXPECT_EQ(ruvov3test::FunctionOf(log, "osqp_E osqp_solve fail status:-3\n"), "OsqpRunLub");
}

TEST(BoundedSolveFailure, ContinuityOutsideThePadsAnswersEmpty) {
    // Frame 4 has raw 4.5 and a pad of 2, so its upper limit is 6.5 and the demanded 10 is out of
    // reach. Frame 5 asks for its own raw value and causes no conflict.
    Program p{kRamp, kPads2, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 10.0}, {5, 6.75}}};
    Built b = Build(p);
    ruvov3test::LogCapture log;
    ExpectEmpty(Solve(b));
    EXPECT_EQ(log.Count("osqp_E osqp_solve fail status:-3\n"), 1u);
}

// A NaN in q passes setup; the iterates turn NaN while the clipped z stays finite, so the solve runs to the
// iteration limit, a usable status, and only the finite test keeps the NaN path out.
TEST(BoundedSolveFailure, NonFiniteSolutionAnswersEmpty) {
    Built b = Build(ReferenceCases()[1].program);
    b.q.call(0, 3) = std::nan("");
    ruvov3test::LogCapture log;
    ExpectEmpty(Solve(b));
    // Status -2 in the line tells this path from the infeasible programs, which report -3 and also
    // answer empty.
    EXPECT_EQ(log.Count("osqp_E osqp_solve fail status:-2\n"), 1u);
}

// An upper limit below the rows' lower limit of -1e15 fails the solver's data validation.
TEST(BoundedSolveFailure, SetupFailureAnswersEmptyWithWarning) {
    Built b = Build(ReferenceCases()[0].program);
    // Row 3 is the lower-side row of frame 1 (2 x 1 + 1). Its limits become -1e15 from below and
    // -1e16 from above, so they cross.
    b.u.call(0, 3) = -1e16;
    ruvov3test::LogCapture log;
    ExpectEmpty(Solve(b));
    EXPECT_EQ(log.Count("osqp_E osqp_setup fail 1 "), 1u);
    EXPECT_EQ(ruvov3test::FunctionOfStart(log, "osqp_E osqp_setup fail 1 "), "OsqpRunLub");
    // Count looks at the text alone, so the level is checked by walking the captured lines.
    bool warned = false;
    for (const auto& line : log.Lines())
        warned = warned || (line.level == LOG_WARN && line.text.find("osqp_setup fail") != std::string::npos);
    EXPECT_TRUE(warned);
}

// A program that goes just past one limit of the work buffers while staying within the others
// named in the messages.
struct Oversize {
    const char* name;
    unsigned n;           // variables
    unsigned rows;        // inequality rows
    unsigned eqRows;      // equality rows
    bool denseA;          // every entry of A and Aeq is 1, else one 1 per row
    const char* message;  // expected in the error line
};

// Parameter shown by its name in test listings.
void PrintTo(const Oversize& c, std::ostream* os) { *os << c.name; }

class BoundedSolveRefusal : public ::testing::TestWithParam<Oversize> {};

TEST_P(BoundedSolveRefusal, RefusedBeforeSolving) {
    const Oversize& c = GetParam();
    NdimArray<double> P = zuvi::identity(c.n);
    NdimArray<double> q = zuvi::zeros(1, c.n);
    NdimArray<double> A = zuvi::zeros(c.rows, c.n);
    NdimArray<double> u = zuvi::zeros(1, c.rows);
    for (unsigned r = 0; r < c.rows; ++r) {
        if (c.denseA) {
            for (unsigned j = 0; j < c.n; ++j) A.call(static_cast<int>(r), static_cast<int>(j)) = 1.0;
        } else {
            // The column wraps around because there can be more rows than variables, as with 201
            // rows over 4 columns. Each row still gets exactly one non-zero.
            A.call(static_cast<int>(r), static_cast<int>(r % c.n)) = 1.0;
        }
    }
    // With no equality rows the arrays still get one row, so both pointers are valid in all cases
    // and the flag alone decides whether they count.
    NdimArray<double> Aeq = zuvi::zeros(c.eqRows == 0 ? 1 : c.eqRows, c.n);
    Aeq.fill(1.0);
    NdimArray<double> beq = zuvi::zeros(1, c.eqRows == 0 ? 1 : c.eqRows);
    ruvov3test::LogCapture log;
    ExpectEmpty(qpt::OsqpRunLub(P, q, A, u, &Aeq, &beq, c.eqRows == 0 ? 0 : 1));
    EXPECT_EQ(log.Count(c.message), 1u);
    // No setup line in the log means that the size check answered before the solver was set up.
    EXPECT_EQ(log.Count("osqp_setup"), 0u);
}

// The last case has variables and inequality rows exactly at their limits. Its non-zeros are 200 x
// 100 from A plus 1 x 100 from Aeq, 20100 in all, so the equality row is what tips it over.
INSTANTIATE_TEST_SUITE_P(Limits, BoundedSolveRefusal,
                         ::testing::Values(Oversize{"Variables101", 101, 2, 0, false,
                                                    "exceeds the work buffers: n=101/100"},
                                           Oversize{"InequalityRows201", 4, 201, 0, false, "rows=201/200"},
                                           Oversize{"ConstraintNonZeros20100", 100, 200, 1, true, "nnzA=20100/20000"}),
                         [](const ::testing::TestParamInfo<Oversize>& i) { return std::string(i.param.name); });

// The counterpart of the refusals: the limits are inclusive. Each row asks that the sum of all x
// be at most 1, which x = 0 meets with slack.
TEST(BoundedSolveLimits, ProgramAtEveryLimitIsSolved) {
    // 100 variables, 200 dense rows (20,000 non-zeros): x = 0 is optimal for P = I, q = 0 and u >= 0.
    NdimArray<double> P = zuvi::identity(100);
    NdimArray<double> q = zuvi::zeros(1, 100);
    NdimArray<double> A(200u, 100u);
    A.fill(1.0);
    NdimArray<double> u = zuvi::zeros(1, 200);
    u.fill(1.0);
    NdimArray<double> x = qpt::OsqpRunLub(P, q, A, u, nullptr, nullptr, 0);
    ASSERT_EQ(x.mSize, 100u);
    for (int j = 0; j < 100; ++j) EXPECT_LE(std::fabs(x.call(0, j)), kOptimumTol) << j;
}

TEST(BoundedSolveFailure, MismatchedShapesAreRefused) {
    Built b = Build(ReferenceCases()[0].program);
    NdimArray<double> shortQ = zuvi::zeros(1, kFrames - 1);
    ruvov3test::LogCapture log;
    ExpectEmpty(qpt::OsqpRunLub(b.P, shortQ, b.A, b.u, nullptr, nullptr, 0));
    EXPECT_EQ(log.Count("osqp run lub input shapes do not fit"), 1u);
    // The flag asks for equality rows but both pointers are null. This must be refused with its
    // own message, before either pointer is read.
    ExpectEmpty(qpt::OsqpRunLub(b.P, b.q, b.A, b.u, nullptr, nullptr, 1));
    EXPECT_EQ(log.Count("osqp run lub equality shapes do not fit"), 1u);
    EXPECT_EQ(ruvov3test::FunctionOfStart(log, "osqp run lub input shapes do not fit"), "OsqpRunLub");
    EXPECT_EQ(ruvov3test::FunctionOfStart(log, "osqp run lub equality shapes do not fit"), "OsqpRunLub");
}

}  // namespace

namespace {

// Dense rows of a built program as the reused-workspace path takes them: bound rows, then equality rows.
struct DenseRows {
    // Row by row, kFrames values per row, so rows can be appended at the end without moving
    // earlier ones.
    std::vector<double> a;
    std::vector<double> lower;
    std::vector<double> upper;
    long long rows = 0;
};

// Copies the arrays of b, so the result stays valid on its own. "Continuity" gives 14 bound rows
// and 2 equality rows: 16 rows with 112 entries.
DenseRows Stack(const Built& b) {
    DenseRows d;
    const bool eq = b.Aeq.mShape.cols == b.A.mShape.cols;
    d.a.assign(b.A.mData, b.A.mData + b.A.mSize);
    d.upper.assign(b.u.mData, b.u.mData + b.u.mSize);
    d.lower.assign(b.u.mSize, qpt::kQptLowerBound);
    if (eq) {
        // An equality row has beq as both lower and upper limit. The three arrays must grow
        // together, as row i of a belongs to entry i of lower and upper.
        d.a.insert(d.a.end(), b.Aeq.mData, b.Aeq.mData + b.Aeq.mSize);
        d.upper.insert(d.upper.end(), b.beq.mData, b.beq.mData + b.beq.mSize);
        d.lower.insert(d.lower.end(), b.beq.mData, b.beq.mData + b.beq.mSize);
    }
    d.rows = static_cast<long long>(d.upper.size());
    return d;
}

// One workspace set up again for every program gives the bits of a fresh setup, also after an infeasible program
// and after a smaller one; a program larger than the reserve falls back to a setup of its own.
TEST(BoundedSolveReuse, ReusedWorkspaceGivesTheBitsOfAFreshSetup) {
    qpt::QptSolveBuffers buffers;
    ASSERT_TRUE(buffers.Allocate());
    // Room for 23 rows. The largest program here has 14 bound rows and 3 equality rows, 17 in all,
    // so every program in the loop fits the reserve.
    ASSERT_TRUE(buffers.ReserveWorkspace(kFrames, 3 * kFrames + 2));
    std::vector<Program> programs;
    for (const ReferenceCase& c : ReferenceCases()) programs.push_back(c.program);
    programs.push_back({kRamp, kPads2, {1.0f, 10.0f, 50.0f, 200.0f}, {{4, 10.0}, {5, 6.75}}});  // infeasible
    // The infeasible program is last, so the second pass starts with a solvable one right after a
    // failed solve in the same workspace.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < programs.size(); ++i) {
            Built b = Build(programs[i]);
            NdimArray<double> fresh = Solve(b);
            DenseRows d = Stack(b);
            // The filler shows whether a failed solve wrote to the output; it must leave x alone.
            std::vector<double> x(kFrames, -7.0);
            const bool ok = qpt::SolveDenseProgram("OsqpRunLub", b.P.mData, b.q.mData, d.a.data(), d.rows, kFrames,
                                                   d.lower.data(), d.upper.data(), buffers, x.data());
            // Success has to agree with the fresh solve, where failure shows as an empty array.
            ASSERT_EQ(ok, fresh.mSize == static_cast<unsigned>(kFrames)) << "program " << i;
            if (!ok) {
                EXPECT_EQ(x, std::vector<double>(kFrames, -7.0));
                continue;
            }
            for (int j = 0; j < kFrames; ++j) {
                EXPECT_EQ(std::memcmp(&x[static_cast<size_t>(j)], &fresh.mData[j], sizeof(double)), 0)
                    << "program " << i << " frame " << j << ": " << x[static_cast<size_t>(j)] << " vs "
                    << fresh.mData[j];
            }
        }
    }
    EXPECT_TRUE(buffers.HasWorkspace());

    qpt::QptSolveBuffers small;
    ASSERT_TRUE(small.Allocate());
    // Two variables and four rows are too few for the 7 variables and 16 rows solved next, which
    // forces the fallback.
    ASSERT_TRUE(small.ReserveWorkspace(2, 4));
    Built b = Build(ReferenceCases()[1].program);
    NdimArray<double> fresh = Solve(b);
    DenseRows d = Stack(b);
    std::vector<double> x(kFrames, 0.0);
    ASSERT_TRUE(qpt::SolveDenseProgram("OsqpRunLub", b.P.mData, b.q.mData, d.a.data(), d.rows, kFrames, d.lower.data(),
                                       d.upper.data(), small, x.data()));
    EXPECT_EQ(std::memcmp(x.data(), fresh.mData, sizeof(double) * kFrames), 0);
}

// The solve for the previous solve's constraint rows gives the bits of a fresh setup: taking the kept columns when
// the rows are the same array and shape, converting again after a solve of fewer rows of that array and for
// another array of the same shape.
TEST(BoundedSolveReuse, SameRowsSolveGivesTheBitsOfAFreshSetup) {
    qpt::QptSolveBuffers buffers;
    ASSERT_TRUE(buffers.Allocate());
    ASSERT_TRUE(buffers.ReserveWorkspace(kFrames, 3 * kFrames + 2));
    // An ASSERT inside the lambda leaves the lambda and not the test. It guards the memcmp, which
    // would otherwise read from an empty result.
    auto expectBits = [](const std::vector<double>& x, const NdimArray<double>& fresh, const char* step) {
        ASSERT_EQ(fresh.mSize, static_cast<unsigned>(kFrames)) << step;
        EXPECT_EQ(std::memcmp(x.data(), fresh.mData, sizeof(double) * kFrames), 0) << step;
    };
    for (const ReferenceCase& c : ReferenceCases()) {
        // Without equality rows the bound rows would already be all the rows, and the step from
        // fewer rows to more would test nothing.
        if (c.program.equalities.empty()) continue;
        SCOPED_TRACE(c.name);
        Built b = Build(c.program);
        NdimArray<double> fresh = Solve(b);
        Program boundOnly = c.program;
        boundOnly.equalities.clear();
        Built b0 = Build(boundOnly);
        NdimArray<double> fresh0 = Solve(b0);
        Program moved = c.program;
        // Moves the last equality to the next frame, wrapping at the end, so the shape stays the
        // same while the matrix differs. In "Continuity" it goes from frame 5 to frame 6.
        moved.equalities.back().first = (moved.equalities.back().first + 1) % kFrames;
        Built b2 = Build(moved);
        NdimArray<double> fresh2 = Solve(b2);
        DenseRows d = Stack(b);
        DenseRows d2 = Stack(b2);
        const long long boundRows = 2 * kFrames;
        std::vector<double> x(kFrames, 0.0);

        // The first 14 rows of d are the bound rows, so passing a smaller row count over the same
        // array solves the program without equalities, to be compared with fresh0.
        ASSERT_TRUE(qpt::SolveDenseProgram("OsqpRunLub", b0.P.mData, b0.q.mData, d.a.data(), boundRows, kFrames,
                                           d.lower.data(), d.upper.data(), buffers, x.data()));
        expectBits(x, fresh0, "bound rows");
        // The array pointer is unchanged but the count grows from 14 to 16 or more, so columns
        // kept from the previous solve would lack the equality rows.
        ASSERT_TRUE(qpt::SolveDenseProgramSameRows("OsqpRunLub", b.P.mData, b.q.mData, d.a.data(), d.rows, kFrames,
                                                   d.lower.data(), d.upper.data(), buffers, x.data()));
        expectBits(x, fresh, "all rows after the bound rows");
        // Array and shape now both match the previous solve, so this is the call that can take the
        // kept columns.
        ASSERT_TRUE(qpt::SolveDenseProgramSameRows("OsqpRunLub", b.P.mData, b.q.mData, d.a.data(), d.rows, kFrames,
                                                   d.lower.data(), d.upper.data(), buffers, x.data()));
        expectBits(x, fresh, "the same rows again");
        // The moved equality can make the program infeasible. In "ZeroPadsWithContinuity" it asks
        // frame 6 for 6.75 while zero pads hold it at 7, so there is no solution to compare and
        // the step is skipped.
        if (fresh2.mSize == static_cast<unsigned>(kFrames)) {
            // d and d2 are alive together, so their arrays have different addresses even though
            // the shapes are equal.
            ASSERT_TRUE(qpt::SolveDenseProgramSameRows("OsqpRunLub", b2.P.mData, b2.q.mData, d2.a.data(), d2.rows,
                                                       kFrames, d2.lower.data(), d2.upper.data(), buffers, x.data()));
            expectBits(x, fresh2, "another array of the same shape");
        }
    }
}

}  // namespace
