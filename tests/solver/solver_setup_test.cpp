// Setup: defaults, validation flags and messages, the partial workspace after a failed factorisation, own copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QpProgram.h"
#include "solver/OsqpInternal.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using qptest::DenseProgram;

// The comparisons are exact, so each default must be the very double its literal gives. A value
// that had passed through a float would fail: 0.1f widened to double is not equal to 0.1.
TEST(Defaults, MatchOsqp060) {
    OSQPSettings s;
    osqp_set_default_settings(&s);
    EXPECT_EQ(s.rho, 0.1);
    EXPECT_EQ(s.sigma, 1e-6);
    EXPECT_EQ(s.scaling, 10);
    EXPECT_EQ(s.adaptive_rho, 1);
    EXPECT_EQ(s.adaptive_rho_interval, 0);
    EXPECT_EQ(s.adaptive_rho_tolerance, 5.0);
    EXPECT_EQ(s.adaptive_rho_fraction, 0.4);
    EXPECT_EQ(s.max_iter, 4000);
    EXPECT_EQ(s.eps_abs, 1e-3);
    EXPECT_EQ(s.eps_rel, 1e-3);
    EXPECT_EQ(s.eps_prim_inf, 1e-4);
    EXPECT_EQ(s.eps_dual_inf, 1e-4);
    EXPECT_EQ(s.alpha, 1.6);
    EXPECT_EQ(s.linsys_solver, QDLDL_SOLVER);
    EXPECT_EQ(s.delta, 1e-6);
    EXPECT_EQ(s.polish, 0);
    EXPECT_EQ(s.polish_refine_iter, 3);
    EXPECT_EQ(s.verbose, 1);
    EXPECT_EQ(s.scaled_termination, 0);
    EXPECT_EQ(s.check_termination, 25);
    EXPECT_EQ(s.warm_start, 1);
    EXPECT_EQ(s.time_limit, 0.0);
}

TEST(CscMatrix, WrapsTheCallersArraysWithoutCopying) {
    c_float x[2] = {1, 2};
    c_int i[2] = {0, 1};
    c_int p[3] = {0, 1, 2};
    csc* M = csc_matrix(2, 2, 2, x, i, p);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->m, 2);
    EXPECT_EQ(M->n, 2);
    EXPECT_EQ(M->nzmax, 2);
    EXPECT_EQ(M->nz, -1);
    EXPECT_EQ(M->x, x);
    EXPECT_EQ(M->i, i);
    EXPECT_EQ(M->p, p);
    // The three arrays live on the stack, so only the struct itself may go to free.
    std::free(M);
}

// One row of the failure table: mutate breaks a valid demo setup in one place, and the other
// fields say what osqp_setup must then report. mutate is a plain function pointer, so the lambdas
// in the table capture nothing and the replacement matrices have to be globals.
struct SetupError {
    const char* name;
    void (*mutate)(DenseProgram&, OSQPData&, OSQPSettings&);
    c_int flag;
    std::vector<std::string> messages;  // in order
    bool partialWorkspace;              // a failure after validation leaves one for osqp_cleanup
};
RUVOV3_PRINT_ROW_BY_NAME(SetupError)

// P of the demo program with its lower entry stored as well.
c_float g_fullPx[4] = {4, 1, 1, 2};
// With column pointers 0, 2, 4, column 0 owns the first two entries, in rows 0 and 1. The second
// of them, value 1 at row 1 of column 0, lies below the diagonal and is what validation rejects.
c_int g_fullPi[4] = {0, 1, 0, 1};
c_int g_fullPp[3] = {0, 2, 4};
csc g_fullP = {4, 2, 2, g_fullPp, g_fullPi, g_fullPx, -1};
// diag(1, -1): not convex.
c_float g_indefPx[2] = {1, -1};
// Both entries sit on the diagonal, so this matrix passes the upper-triangle check and setup gets
// as far as the factorisation, where the -1 makes it fail.
c_int g_indefPi[2] = {0, 1};
c_int g_indefPp[3] = {0, 1, 2};
csc g_indefP = {2, 2, 2, g_indefPp, g_indefPi, g_indefPx, -1};

std::vector<SetupError> SetupErrors() {
    return {
        {"MissingQ",
         [](DenseProgram&, OSQPData& d, OSQPSettings&) { d.q = nullptr; },
         OSQP_DATA_VALIDATION_ERROR,
         {"ERROR in validate_data: Missing vector q", "ERROR in osqp_setup: Problem data validation."},
         false},
        {"PBelowDiagonal",
         [](DenseProgram&, OSQPData& d, OSQPSettings&) { d.P = &g_fullP; },
         OSQP_DATA_VALIDATION_ERROR,
         {"ERROR in validate_data: P is not upper triangular", "ERROR in osqp_setup: Problem data validation."},
         false},
        {"LowerAboveUpper",
         [](DenseProgram&, OSQPData& d, OSQPSettings&) { d.l[1] = 0.8; },
         OSQP_DATA_VALIDATION_ERROR,
         {"ERROR in validate_data: Lower bound at index 1 is greater than upper bound: 8.0000e-01 > 7.0000e-01",
          "ERROR in osqp_setup: Problem data validation."},
         false},
        {"AlphaTwo",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.alpha = 2.0; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: alpha must be strictly between 0 and 2",
          "ERROR in osqp_setup: Solver settings validation."},
         false},
        {"MaxIterZero",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.max_iter = 0; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: max_iter must be positive", "ERROR in osqp_setup: Solver settings validation."},
         false},
        {"VerboseTwo",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.verbose = 2; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: verbose must be either 0 or 1"},
         false},
        {"NegativeEpsAbs",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.eps_abs = -1.0; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: eps_abs must be nonnegative"},
         false},
        {"NegativeEpsPrimInf",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.eps_prim_inf = -1e-9; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: eps_prim_inf must be positive",
          "ERROR in osqp_setup: Solver settings validation."},
         false},
        {"NegativeEpsDualInf",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.eps_dual_inf = -1e-9; },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: eps_dual_inf must be positive"},
         false},
        {"UnknownLinsysSolver",
         // As a C caller would store it: an int outside the enumerators.
         [](DenseProgram&, OSQPData&, OSQPSettings& s) {
             // Copying the bytes puts 7 into the field without an enum conversion, which can be
             // undefined for a value outside the enumeration's range. The copy relies on the enum
             // being at least as large as an int.
             const int seven = 7;
             std::memcpy(&s.linsys_solver, &seven, sizeof(seven));
         },
         OSQP_SETTINGS_VALIDATION_ERROR,
         {"ERROR in validate_settings: linsys_solver not recognized"},
         false},
        {"PardisoUnavailable",
         [](DenseProgram&, OSQPData&, OSQPSettings& s) { s.linsys_solver = MKL_PARDISO_SOLVER; },
         OSQP_LINSYS_SOLVER_LOAD_ERROR,
         {"ERROR in osqp_setup: Linear system solver not available."},
         false},
        {"NonConvexP",
         [](DenseProgram&, OSQPData& d, OSQPSettings&) { d.P = &g_indefP; },
         OSQP_NONCVX_ERROR,
         {"ERROR in LDL_factor: ",
          "ERROR in osqp_setup: KKT matrix factorization. The problem seems to be non-convex."},
         true},
    };
}

class SetupValidation : public ::testing::TestWithParam<SetupError> {};

TEST_P(SetupValidation, FailsWithItsFlagAndMessages) {
    const SetupError& e = GetParam();
    // The messages reach the log only while the debug switch is on; without this line the search
    // below would find nothing.
    qptest::DebugSwitchOn on;
    DenseProgram prog = qptest::DemoProgram();
    qptest::ProgramData data(prog);
    OSQPSettings s = qptest::QuietDefaults();
    e.mutate(prog, *data.Data(), s);
    ruvov3test::LogCapture capture;
    OSQPWorkspace* work = nullptr;
    EXPECT_EQ(osqp_setup(&work, data.Data(), &s), e.flag);
    EXPECT_EQ(work != nullptr, e.partialWorkspace);
    EXPECT_EQ(osqp_cleanup(work), 0);
    const std::vector<ruvov3test::LogLine> lines = capture.Lines();
    // The search position is kept from one message to the next, so the messages must appear in the
    // listed order, with other lines allowed between them. Once one message is missing, at reaches
    // the end of the log and the later ones fail too.
    size_t at = 0;
    for (const std::string& m : e.messages) {
        while (at < lines.size() && lines[at].text.find(m) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, SetupValidation, ::testing::ValuesIn(SetupErrors()),
                         [](const ::testing::TestParamInfo<SetupError>& p) { return p.param.name; });

// The infeasibility tolerances accept 0 (their messages say "positive"): the demo still solves as published.
TEST(SetupSettings, ZeroInfeasibilityTolerancesAreAccepted) {
    OSQPSettings s = qptest::QuietDefaults();
    s.eps_abs = 1e-4;
    s.eps_prim_inf = 0.0;
    s.eps_dual_inf = 0.0;
    const qptest::SolveResult r = qptest::SetupAndSolve(qptest::DemoProgram(), s);
    ASSERT_EQ(r.setupFlag, 0);
    EXPECT_EQ(r.status, OSQP_SOLVED);
    EXPECT_EQ(r.iter, 50);
}

// With the switch on, the same missing q logs two messages, as the MissingQ row expects. Here the
// flag is still returned, nothing is logged, and no workspace is left to clean up.
TEST(SetupMessages, AreSilentWhileTheDebugSwitchIsOff) {
    qptest::ProgramData data(qptest::DemoProgram());
    data.Data()->q = nullptr;
    OSQPSettings s = qptest::QuietDefaults();
    ruvov3test::LogCapture capture;
    OSQPWorkspace* work = nullptr;
    EXPECT_EQ(osqp_setup(&work, data.Data(), &s), OSQP_DATA_VALIDATION_ERROR);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(Setup, TheWorkspaceKeepsItsOwnCopies) {
    DenseProgram prog = qptest::DemoProgram();
    qptest::CscArrays P = qptest::ToCsc(prog.P, 2, 2, true);
    qptest::CscArrays A = qptest::ToCsc(prog.A, 3, 2, false);
    OSQPData d{};
    d.n = 2;
    d.m = 3;
    // For compressed columns the last column pointer is the number of stored entries. The struct
    // only wraps the arrays, so the overwriting further down reaches d.P and d.A as well.
    d.P = csc_matrix(2, 2, P.p.back(), P.x.data(), P.i.data(), P.p.data());
    d.A = csc_matrix(3, 2, A.p.back(), A.x.data(), A.i.data(), A.p.data());
    d.q = prog.q.data();
    d.l = prog.l.data();
    d.u = prog.u.data();
    OSQPSettings s = qptest::QuietDefaults();
    s.eps_abs = 1e-4;
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(osqp_setup(&work, &d, &s), 0);
    // Overwrite everything the caller handed in; the solve must not see it.
    for (c_float& v : P.x) v = -100.0;
    for (c_float& v : A.x) v = 0.0;
    // Assigning the same number of elements reuses the vectors' storage, so d.q, d.l and d.u stay
    // valid and now point at values of 1e3.
    for (std::vector<c_float>* v : {&prog.q, &prog.l, &prog.u}) v->assign(v->size(), 1e3);
    // If the solve read this, it would stop at iteration 1 rather than 50.
    s.max_iter = 1;  // the caller's settings too
    ASSERT_EQ(osqp_solve(work), 0);
    EXPECT_EQ(work->info->status_val, OSQP_SOLVED);
    EXPECT_EQ(work->info->iter, 50);
    // This is the iterate after 50 iterations, still 1.9e-4 from the exact 0.3, so the check pins
    // the path taken and not just the optimum.
    EXPECT_NEAR(work->solution->x[0], 0.30019, 1e-5);
    osqp_cleanup(work);
    std::free(d.P);
    std::free(d.A);
}

// The rows of A as the solve takes them: stored entries that are 0 (of either sign: the dense gather adds them to
// 0) are no entries, a NaN is one; rows of one entry each, row r's being entry r, are marked as such.
TEST(SetupRowForm, StoredZerosAreNoEntriesNaNIsOne) {
    // Column 0: rows 0 (1), 1 (-0), 2 (0); column 1: rows 1 (NaN), 2 (2), 3 (0).
    std::vector<c_float> ax = {1.0, -0.0, 0.0, std::nan(""), 2.0, 0.0};
    std::vector<c_int> ai = {0, 1, 2, 1, 2, 3};
    std::vector<c_int> ap = {0, 3, 6};
    std::vector<c_float> px = {1.0, 1.0};
    std::vector<c_int> pi = {0, 1};
    std::vector<c_int> pp = {0, 1, 2};
    std::vector<c_float> q = {0.0, 0.0};
    std::vector<c_float> l(4, -1.0);
    std::vector<c_float> u(4, 1.0);
    csc P{2, 2, 2, pp.data(), pi.data(), px.data(), -1};
    csc A{6, 4, 2, ap.data(), ai.data(), ax.data(), -1};
    OSQPData d{2, 4, &P, &A, q.data(), l.data(), u.data()};
    OSQPSettings s = qptest::QuietDefaults();
    // With scaling off, the stored row values are the caller's own and can be compared with 1 and
    // 2 directly.
    s.scaling = 0;
    for (int rows = 3; rows <= 4; ++rows) {
        d.m = rows;
        A.m = rows;
        // With 3 rows, column 1 ends at entry 5, which drops the stored 0 of row 3. With 4 rows
        // that entry is included but does not count, so row 3 exists and is empty.
        ap[2] = rows == 3 ? 5 : 6;
        OSQPWorkspace* work = nullptr;
        osqp_setup(&work, &d, &s);  // the NaN fails the factorisation; the rows are formed before it
        ASSERT_NE(work, nullptr);
        const OSQPDenseLinsys* ls = work->linsys_solver;
        // Rows 0 to 2 keep one entry each, so the starts rise by one: 0, 1, 2, 3. The empty row 3
        // repeats the 3, and that one row is enough to clear singleEntryRows below.
        EXPECT_EQ(std::vector<c_int>(ls->rowStart, ls->rowStart + rows + 1),
                  rows == 3 ? (std::vector<c_int>{0, 1, 2, 3}) : (std::vector<c_int>{0, 1, 2, 3, 3}));
        EXPECT_EQ(std::vector<c_int>(ls->rowCol, ls->rowCol + 3), (std::vector<c_int>{0, 1, 1}));
        EXPECT_EQ(ls->rowVal[0], 1.0);
        EXPECT_TRUE(std::isnan(ls->rowVal[1]));
        EXPECT_EQ(ls->rowVal[2], 2.0);
        EXPECT_EQ(ls->singleEntryRows, rows == 3);
        osqp_cleanup(work);
    }
}

TEST(NullEntries, SolveGives7AndCleanupAccepts) {
    EXPECT_EQ(osqp_solve(nullptr), OSQP_WORKSPACE_NOT_INIT_ERROR);
    EXPECT_EQ(osqp_cleanup(nullptr), 0);
}

TEST(SetupData, BoundsBeyondInfinityActAsInfinity) {
    DenseProgram minusInf = qptest::ThreeVariableProgram();
    // On IEEE doubles HUGE_VAL is infinity. The lower bounds as the program gives them and true
    // minus infinity must lead to the same iteration count and to equal x, compared without a
    // tolerance.
    minusInf.l.assign(7, -HUGE_VAL);
    OSQPSettings s = qptest::QuietDefaults();
    const qptest::SolveResult a = qptest::SetupAndSolve(qptest::ThreeVariableProgram(), s);
    const qptest::SolveResult b = qptest::SetupAndSolve(minusInf, s);
    ASSERT_EQ(a.status, OSQP_SOLVED);
    EXPECT_EQ(a.iter, b.iter);
    EXPECT_EQ(a.x, b.x);
}

}  // namespace
