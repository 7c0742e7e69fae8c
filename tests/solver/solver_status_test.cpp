// Solutions against exact optima, infeasibility statuses with the 0.6 sentinel, iteration limits, warm start and
// concurrent solves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QpProgram.h"
#include "solver/OsqpInternal.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using qptest::DenseProgram;
using qptest::SolveResult;

// Finite and within tol of want; NaN and infinity fail.
::testing::AssertionResult Near(double got, double want, double tol) {
    if (std::isfinite(got) && std::fabs(got - want) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not within " << tol << " of " << want;
}

// Appends whole rows, which works because A is stored row by row. Repeating a constraint does not
// change the feasible set, so the optimum stays that of p. times must be at least 1.
DenseProgram WithRowsRepeated(DenseProgram p, int times) {
    DenseProgram r = p;
    for (int k = 1; k < times; ++k) {
        r.A.insert(r.A.end(), p.A.begin(), p.A.end());
        r.l.insert(r.l.end(), p.l.begin(), p.l.end());
        r.u.insert(r.u.end(), p.u.begin(), p.u.end());
    }
    r.m = p.m * times;
    return r;
}

DenseProgram Unconstrained() {
    DenseProgram p;
    p.n = 2;
    p.m = 0;
    p.P = {1, 0, 0, 2};
    // Here -P^-1 q = (1/1, 4/2) = (1, 2). With m = 0, the vectors A, l and u stay empty.
    p.q = {-1, -4};
    return p;
}

// Exact optima from reference_optima.py (programs A to E); the unconstrained one is -P^-1 q by hand.
struct ExactCase {
    const char* name;
    DenseProgram (*program)();
    double rho;
    c_int adaptiveRho;
    double eps;
    std::vector<double> x;
    double tol;
    std::vector<int> equalityRows;  // rows with l = u, met to kEqualityTol
    void (*tweak)(OSQPSettings&);   // further settings, or null
};
RUVOV3_PRINT_ROW_BY_NAME(ExactCase)

constexpr double kEqualityTol = 1e-4;
// OSQP_NAN of 0.6: (c_float)0x7fc00000, a finite number.
constexpr double kSentinel = 2143289344.0;

// The program has 7 rows, so 73 copies make the 511 rows.
DenseProgram ThreeVariableRepeated() { return WithRowsRepeated(qptest::ThreeVariableProgram(), 73); }

std::vector<ExactCase> ExactCases() {
    const std::vector<double> a = {0.3, 0.7};
    const std::vector<double> b = {4.1111111111, 9.1555555556, 4.5002222222};
    const std::vector<double> e = {0.25, 0.75};
    return {
        {"DemoReducedSystem", qptest::DemoProgram, 0.1, 1, 1e-6, a, 1e-5, {0}, nullptr},
        {"EqualityRowReducedSystem", qptest::EqualityOnlyProgram, 0.1, 1, 1e-6, e, 1e-5, {0}, nullptr},
        // rho 1e4 gives the equality row 1e7: beyond the reduced-system limit, so the KKT matrix is factorised.
        {"EqualityRowKktMatrix", qptest::EqualityOnlyProgram, 1e4, 0, 1e-6, e, 1e-5, {0}, nullptr},
        {"ThreeVariable", qptest::ThreeVariableProgram, 0.1, 1, 1e-6, b, 1e-4, {}, nullptr},
        {"ThreeVariableUnscaled",
         qptest::ThreeVariableProgram,
         0.1,
         1,
         1e-6,
         b,
         1e-4,
         {},
         [](OSQPSettings& s) { s.scaling = 0; }},
        {"ThreeVariableScaledTermination",
         qptest::ThreeVariableProgram,
         0.1,
         1,
         1e-6,
         b,
         1e-4,
         {},
         [](OSQPSettings& s) { s.scaled_termination = 1; }},
        // 3 + 511 rows exceed the dense KKT size: the reduced system serves every rho.
        {"ThreeVariableLarge", ThreeVariableRepeated, 0.1, 1, 1e-6, b, 1e-4, {}, nullptr},
        // The engine's tolerances: about 1e-3 of the data scale, equality rows much tighter.
        {"SevenFrameBindingPads",
         qptest::BindingPadsProgram,
         0.1,
         1,
         0.0010000000474974513,
         {1.0000000000, 2.0771477576, 3.0194262673, 3.9000000000, 5.0000000000, 7.0000000000, 9.0000000000},
         5e-3,
         {14, 15},
         nullptr},
        {"SevenFrameLongRun",
         qptest::LongRunProgram,
         0.1,
         1,
         0.0010000000474974513,
         {0.3000000000, 1.9000000000, 3.2109743575, 4.2701170570, 5.1210803407, 5.8000000000, 6.3269011108},
         5e-3,
         {14, 15},
         nullptr},
        {"Unconstrained", Unconstrained, 0.1, 1, 1e-6, {1.0, 2.0}, 1e-5, {}, nullptr},
    };
}

class ExactOptimum : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactOptimum, SolvedNearTheExactOptimum) {
    const ExactCase& c = GetParam();
    const DenseProgram prog = c.program();
    OSQPSettings s = qptest::QuietDefaults();
    s.rho = c.rho;
    s.adaptive_rho = c.adaptiveRho;
    s.eps_abs = s.eps_rel = c.eps;
    s.max_iter = 5000;
    // Runs after the common settings, so a row can override them.
    if (c.tweak != nullptr) c.tweak(s);
    const SolveResult r = qptest::SetupAndSolve(prog, s);
    ASSERT_EQ(r.setupFlag, 0);
    EXPECT_EQ(r.status, OSQP_SOLVED) << r.statusText;
    ASSERT_EQ(r.x.size(), c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i) EXPECT_TRUE(Near(r.x[i], c.x[i], c.tol)) << "x[" << i << "]";
    for (int row : c.equalityRows) {
        double ax = 0.0;
        // A is row-major: row 14 of a program with 7 variables starts at index 98. Since l = u on
        // these rows, comparing the product with u alone is enough.
        for (c_int j = 0; j < prog.n; ++j) ax += prog.A[static_cast<size_t>(row * prog.n + j)] * r.x[j];
        EXPECT_TRUE(Near(ax, prog.u[row], kEqualityTol)) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExactOptimum, ::testing::ValuesIn(ExactCases()),
                         [](const ::testing::TestParamInfo<ExactCase>& p) { return p.param.name; });

// The tolerances are 0.001 and 0.0001 rounded to float and widened to double, so they differ
// slightly from the decimal values. Tests that need the long run's iteration counts depend on
// them.
OSQPSettings EngineSettings() {
    OSQPSettings s = qptest::QuietDefaults();
    s.max_iter = 5000;
    s.eps_abs = s.eps_rel = 0.0010000000474974513;
    s.eps_prim_inf = 0.00009999999747378752;
    return s;
}

TEST(AdaptiveRho, UpdatesOnTheFixedIntervalAndRepeatsBitForBit) {
    const SolveResult a = qptest::SetupAndSolve(qptest::LongRunProgram(), EngineSettings());
    ASSERT_EQ(a.status, OSQP_SOLVED);
    // Past iteration 100, the first update point of the automatic interval (4 x 25).
    EXPECT_GT(a.iter, 100);
    EXPECT_GE(a.rhoUpdates, 1);
    // A run can only end as solved at a check, and checks come every 25 iterations.
    EXPECT_EQ(a.iter % 25, 0);
    const SolveResult b = qptest::SetupAndSolve(qptest::LongRunProgram(), EngineSettings());
    EXPECT_EQ(a.iter, b.iter);
    // memcmp is stricter than ==: it also tells 0 from -0, so the repeat must match in every bit.
    EXPECT_EQ(std::memcmp(a.x.data(), b.x.data(), a.x.size() * sizeof(c_float)), 0);
}

TEST(AdaptiveRho, AnExplicitIntervalIsUsedAsGiven) {
    OSQPSettings s = EngineSettings();
    s.adaptive_rho_interval = 10;
    const SolveResult r = qptest::SetupAndSolve(qptest::LongRunProgram(), s);
    ASSERT_EQ(r.status, OSQP_SOLVED);
    // Comparing with a run that never updates shows that the updates act on the iterates: updates
    // that were counted but had no effect would give both runs the same iteration count.
    const SolveResult off = [] {
        OSQPSettings t = EngineSettings();
        t.adaptive_rho = 0;
        return qptest::SetupAndSolve(qptest::LongRunProgram(), t);
    }();
    EXPECT_EQ(off.rhoUpdates, 0);
    EXPECT_GE(r.rhoUpdates, 1);
    EXPECT_NE(r.iter, off.iter);
}

// A step-size update on the last iteration of a run, whether or not a check came just before it: the new rho is the
// estimate of the iterate the run ends with, formed here from the workspace's scaled data.
struct UpdateCase {
    std::string name;
    c_int checkEvery;
    c_int interval;  // also the run's iteration limit
};
RUVOV3_PRINT_ROW_BY_NAME(UpdateCase)

c_float EstimateOf(const OSQPWorkspace* w, c_float rho) {
    const OSQPDenseLinsys* s = w->linsys_solver;
    const c_int n = s->n;
    const c_int m = s->m;
    std::vector<c_float> ax(static_cast<size_t>(m), 0.0), px(static_cast<size_t>(n), 0.0),
        aty(static_cast<size_t>(n), 0.0);
    // One pass over the sparse rows gives both products: an entry a at row r and column c adds a *
    // x[c] to element r of A x and a * y[r] to element c of A' y.
    for (c_int r = 0; r < m; ++r) {
        for (c_int k = s->rowStart[r]; k < s->rowStart[r + 1]; ++k) {
            ax[static_cast<size_t>(r)] += s->rowVal[k] * w->x[s->rowCol[k]];
            aty[static_cast<size_t>(s->rowCol[k])] += s->rowVal[k] * w->y[r];
        }
    }
    // P is read as a full n by n row-major matrix, both triangles, so no mirroring is needed.
    for (c_int i = 0; i < n; ++i) {
        for (c_int j = 0; j < n; ++j) px[static_cast<size_t>(i)] += s->P[i * n + j] * w->x[j];
    }
    // The two loops gather inf-norms: the primal residual A x - z with the larger of |A x| and |z|
    // as its reference, then the dual residual P x + q + A' y with the largest of its three terms.
    c_float pri = 0.0, priRef = 0.0, dua = 0.0, duaRef = 0.0;
    for (c_int r = 0; r < m; ++r) {
        pri = std::max(pri, std::fabs(ax[static_cast<size_t>(r)] - w->z[r]));
        priRef = std::max({priRef, std::fabs(ax[static_cast<size_t>(r)]), std::fabs(w->z[r])});
    }
    for (c_int j = 0; j < n; ++j) {
        const size_t k = static_cast<size_t>(j);
        dua = std::max(dua, std::fabs(px[k] + w->data->q[j] + aty[k]));
        duaRef = std::max({duaRef, std::fabs(px[k]), std::fabs(aty[k]), std::fabs(w->data->q[j])});
    }
    // The old rho is multiplied by the square root of the relative primal residual over the
    // relative dual one. With 0.04 against 0.01 the ratio is 4 and rho doubles. The 1e-30 terms
    // keep the denominators from being zero.
    return rho * std::sqrt((pri / (priRef + 1e-30)) / (dua / (duaRef + 1e-30) + 1e-30));
}

class RhoUpdate : public ::testing::TestWithParam<UpdateCase> {};

// The iteration limit equals the update interval, so the only update falls on the last iteration
// and the workspace still holds the iterate it was computed from. This needs runs that do not
// converge earlier: the long-run program takes more than 100 iterations with the engine settings,
// and the limits here are 30 and 50.
TEST_P(RhoUpdate, TakesTheEstimateOfTheCurrentIterate) {
    const UpdateCase& c = GetParam();
    qptest::ProgramData data(qptest::LongRunProgram());
    OSQPSettings s = EngineSettings();
    s.check_termination = c.checkEvery;
    s.adaptive_rho_interval = c.interval;
    s.max_iter = c.interval;
    OSQPWorkspace* w = nullptr;
    ASSERT_EQ(osqp_setup(&w, data.Data(), &s), 0);
    // Read before the solve, because the update writes the new rho into the same field.
    const c_float rho0 = w->settings->rho;
    ASSERT_EQ(osqp_solve(w), 0);
    ASSERT_EQ(w->info->rho_updates, 1);
    const c_float want = EstimateOf(w, rho0);
    EXPECT_TRUE(Near(w->settings->rho, want, 1e-9 * want));
    osqp_cleanup(w);
}

INSTANTIATE_TEST_SUITE_P(Intervals, RhoUpdate,
                         ::testing::Values(UpdateCase{"FiveStepsAfterACheck", 25, 30},
                                           UpdateCase{"RightAfterACheck", 25, 50}, UpdateCase{"NoChecks", 0, 30}),
                         [](const ::testing::TestParamInfo<UpdateCase>& i) { return i.param.name; });

// Each thread runs 200 solves with workspaces of its own and writes only to its own flag, which
// the main thread reads after the joins. ref is only read while they run. State shared between
// solves inside the solver could show up as a differing iteration count or bit.
TEST(AdaptiveRho, ConcurrentSolvesMatchASequentialOne) {
    const SolveResult ref = qptest::SetupAndSolve(qptest::LongRunProgram(), EngineSettings());
    bool same[2] = {true, true};
    auto run = [&ref](bool* ok) {
        for (int k = 0; k < 200; ++k) {
            const SolveResult r = qptest::SetupAndSolve(qptest::LongRunProgram(), EngineSettings());
            if (r.iter != ref.iter || std::memcmp(r.x.data(), ref.x.data(), ref.x.size() * sizeof(c_float)) != 0) {
                *ok = false;
            }
        }
    };
    std::thread t0(run, &same[0]);
    std::thread t1(run, &same[1]);
    t0.join();
    t1.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

// x <= 1 and -x <= -2 cannot both hold.
DenseProgram PrimalInfeasible() {
    DenseProgram p;
    p.n = 1;
    p.m = 2;
    p.P = {1};
    p.q = {0};
    p.A = {1, -1};
    p.l = {-1e15, -1e15};
    // The lower bounds are far enough out to leave just the two upper bounds to conflict. With dy
    // = (1, 1), u' dy = 1 - 2 = -1, the negative value that proves infeasibility.
    p.u = {1, -2};
    return p;
}

// Unbounded below along x -> +inf: P = 0, q = -1, x >= 0.
DenseProgram DualInfeasible() {
    DenseProgram p;
    p.n = 1;
    p.m = 1;
    p.P = {0};
    p.q = {-1};
    p.A = {1};
    p.l = {0};
    // Moving along dx = 1 keeps x >= 0, leaves P dx = 0 and changes the objective by q dx = -1 per
    // unit, so it falls without limit.
    p.u = {OSQP_INFTY};
    return p;
}

TEST(Infeasibility, PrimalInfeasibleGivesStatusMinus3AndTheSentinel) {
    qptest::ProgramData data(PrimalInfeasible());
    OSQPSettings s = EngineSettings();
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(osqp_setup(&work, data.Data(), &s), 0);
    // Infeasibility is an outcome, not an error: the return flag is 0 and the status says what
    // happened.
    EXPECT_EQ(osqp_solve(work), 0);
    EXPECT_EQ(work->info->status_val, OSQP_PRIMAL_INFEASIBLE);
    EXPECT_STREQ(work->info->status, "primal infeasible");
    EXPECT_EQ(work->info->obj_val, OSQP_INFTY);
    EXPECT_EQ(work->solution->x[0], kSentinel);
    EXPECT_EQ(work->solution->y[0], kSentinel);
    EXPECT_EQ(work->solution->y[1], kSentinel);
    // Certificate: unit inf-norm, A' dy = dy0 - dy1 = 0 and u' dy < 0, so dy = (1, 1).
    EXPECT_TRUE(Near(work->delta_y[0], 1.0, 1e-4));
    EXPECT_TRUE(Near(work->delta_y[1], 1.0, 1e-4));
    // The iterates restart from zero: a second solve takes the same path.
    const c_int iter = work->info->iter;
    EXPECT_EQ(osqp_solve(work), 0);
    EXPECT_EQ(work->info->status_val, OSQP_PRIMAL_INFEASIBLE);
    EXPECT_EQ(work->info->iter, iter);
    osqp_cleanup(work);
}

TEST(Infeasibility, PrimalInfeasibleLogShowsTheInfiniteObjectiveAndNoOptimalObjective) {
    qptest::DebugSwitchOn on;
    ruvov3test::LogCapture capture;
    OSQPSettings s = EngineSettings();
    s.verbose = 1;
    const SolveResult r = qptest::SetupAndSolve(PrimalInfeasible(), s);
    ASSERT_EQ(r.status, OSQP_PRIMAL_INFEASIBLE);
    EXPECT_TRUE(capture.Contains("   1.0000e+30  "));
    EXPECT_TRUE(capture.Contains("status:               primal infeasible"));
    EXPECT_FALSE(capture.Contains("optimal objective:"));
}

TEST(Infeasibility, DualInfeasibleGivesStatusMinus4AndTheSentinel) {
    qptest::ProgramData data(DualInfeasible());
    OSQPSettings s = qptest::QuietDefaults();
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(osqp_setup(&work, data.Data(), &s), 0);
    EXPECT_EQ(osqp_solve(work), 0);
    EXPECT_EQ(work->info->status_val, OSQP_DUAL_INFEASIBLE);
    EXPECT_STREQ(work->info->status, "dual infeasible");
    EXPECT_EQ(work->info->obj_val, -OSQP_INFTY);
    EXPECT_EQ(work->solution->x[0], kSentinel);
    EXPECT_TRUE(Near(work->delta_x[0], 1.0, 1e-9));
    osqp_cleanup(work);
}

TEST(IterationLimit, StatusMinus2KeepsTheLastIterate) {
    OSQPSettings s = qptest::QuietDefaults();
    // The limit lies below the check interval of 25, so no periodic check is reached; the status
    // and the objective must be filled in all the same.
    s.max_iter = 1;
    const SolveResult r = qptest::SetupAndSolve(qptest::DemoProgram(), s);
    EXPECT_EQ(r.solveFlag, 0);
    EXPECT_EQ(r.status, OSQP_MAX_ITER_REACHED);
    EXPECT_STREQ(r.statusText.c_str(), "maximum iterations reached");
    EXPECT_EQ(r.iter, 1);
    // The first iterate itself: its objective is the published iteration-1 objective -7.8808e-03.
    EXPECT_TRUE(Near(r.obj, -7.8808e-03, 5e-8));
    for (c_float v : r.x) {
        EXPECT_TRUE(std::isfinite(v));
        // The sentinel is itself a finite number, so the isfinite test alone would let it pass.
        EXPECT_NE(v, kSentinel);
    }
}

TEST(IterationLimit, WithoutPeriodicChecksTheSolveStopsAtMaxIter) {
    OSQPSettings s = qptest::QuietDefaults();
    s.check_termination = 0;
    s.eps_abs = 1e-4;
    // With checks every 25 iterations the demo stops at 50. Without them it runs on to this limit,
    // and the status must still come out as solved.
    s.max_iter = 120;
    const SolveResult r = qptest::SetupAndSolve(qptest::DemoProgram(), s);
    EXPECT_EQ(r.status, OSQP_SOLVED);
    EXPECT_EQ(r.iter, 120);
}

// P = [[2, 5], [5, 1]] has the eigenvalues 1.5 +- sqrt(25.25), one of them negative, while P + sigma I with sigma 5 is
// positive definite, so setup accepts the program. The iterates then grow without bound.
qptest::DenseProgram NonConvexProgram() {
    qptest::DenseProgram p;
    p.n = 2;
    p.m = 2;
    // The smaller eigenvalue is about -3.525, so sigma 5 shifts it to about 1.475. As a
    // cross-check, det(P + 5 I) = 7 * 6 - 25 = 17.
    p.P = {2, 5, 5, 1};
    p.q = {1, 1};
    p.A = {1, 0, 0, 1};
    p.l = {-OSQP_INFTY, -OSQP_INFTY};
    p.u = {OSQP_INFTY, OSQP_INFTY};
    return p;
}

TEST(NonConvex, DivergingIteratesGiveStatusMinus7WithANaNObjective) {
    OSQPSettings s = qptest::QuietDefaults();
    s.sigma = 5.0;
    const SolveResult r = qptest::SetupAndSolve(NonConvexProgram(), s);
    ASSERT_EQ(r.setupFlag, 0);
    EXPECT_EQ(r.solveFlag, 0);
    EXPECT_EQ(r.status, OSQP_NON_CVX);
    EXPECT_STREQ(r.statusText.c_str(), "problem non convex");
    EXPECT_TRUE(std::isnan(r.obj)) << r.obj;
    EXPECT_LT(r.iter, s.max_iter);
    for (c_float v : r.x) EXPECT_EQ(v, kSentinel);
}

// The fixture solves the demo once from cold and keeps copies of x and y, so each test starts from
// a workspace with a finished 50-iteration solve. A fatal failure in SetUp skips the test body but
// not TearDown, which may then see a null or partial work_; osqp_cleanup accepts both.
class WarmStart : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = new qptest::ProgramData(qptest::DemoProgram());
        OSQPSettings s = qptest::QuietDefaults();
        s.eps_abs = 1e-4;
        ASSERT_EQ(osqp_setup(&work_, data_->Data(), &s), 0);
        ASSERT_EQ(osqp_solve(work_), 0);
        ASSERT_EQ(work_->info->iter, 50);
        // Copied out because the next solve writes its result into the same solution arrays.
        x_.assign(work_->solution->x, work_->solution->x + 2);
        y_.assign(work_->solution->y, work_->solution->y + 3);
    }
    void TearDown() override {
        osqp_cleanup(work_);
        delete data_;
    }
    qptest::ProgramData* data_ = nullptr;
    OSQPWorkspace* work_ = nullptr;
    std::vector<c_float> x_;
    std::vector<c_float> y_;
};

TEST_F(WarmStart, ASecondSolveContinuesFromTheLastSolution) {
    ASSERT_EQ(osqp_solve(work_), 0);
    EXPECT_EQ(work_->info->status_val, OSQP_SOLVED);
    EXPECT_EQ(work_->info->iter, 25);
}

TEST_F(WarmStart, ColdStartRepeatsTheFirstSolveBitForBit) {
    // The workspace has its own settings, so the change is made there and not in the struct passed
    // to setup. The demo ends at 50 iterations, before the first automatic rho update at 100, so
    // the second run starts with the same rho.
    work_->settings->warm_start = 0;
    ASSERT_EQ(osqp_solve(work_), 0);
    EXPECT_EQ(work_->info->iter, 50);
    EXPECT_EQ(std::memcmp(work_->solution->x, x_.data(), 2 * sizeof(c_float)), 0);
}

TEST_F(WarmStart, StartingFromTheSolutionConvergesAtTheFirstCheck) {
    work_->settings->warm_start = 0;
    // Supplying a start also turns warm_start back on; left at 0, the solve would begin from zero
    // and discard the given point.
    ASSERT_EQ(osqp_warm_start(work_, x_.data(), y_.data()), 0);
    EXPECT_EQ(work_->settings->warm_start, 1);
    ASSERT_EQ(osqp_solve(work_), 0);
    EXPECT_EQ(work_->info->status_val, OSQP_SOLVED);
    EXPECT_EQ(work_->info->iter, 25);
    // At least as close to the exact optimum (0.3, 0.7) as the first answer.
    EXPECT_TRUE(Near(work_->solution->x[0], 0.3, 2e-4));
    EXPECT_TRUE(Near(work_->solution->x[1], 0.7, 2e-4));
}

// The workspace holds scaled values, so each comparison undoes the scaling: x = D x_bar, z = E^-1
// z_bar and y = cinv E y_bar. For x0 = (0.25, -0.5), A x0 is (-0.25, 0.25, -0.5).
TEST_F(WarmStart, XHalfSetsZToAxAndYHalfLeavesZAlone) {
    const c_float x0[2] = {0.25, -0.5};
    ASSERT_EQ(osqp_warm_start_x(work_, x0), 0);
    // Unscaled z = E^-1 z_bar must equal A x0 = (x0 + x1, x0, x1).
    const double ax[3] = {x0[0] + x0[1], x0[0], x0[1]};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(work_->scaling->Einv[i] * work_->z[i], ax[i], 1e-12)) << i;
    for (int j = 0; j < 2; ++j) EXPECT_TRUE(Near(work_->scaling->D[j] * work_->x[j], x0[j], 1e-12)) << j;
    const std::vector<c_float> z(work_->z, work_->z + 3);
    const c_float y0[3] = {1.0, -2.0, 0.5};
    ASSERT_EQ(osqp_warm_start_y(work_, y0), 0);
    EXPECT_EQ(std::memcmp(work_->z, z.data(), 3 * sizeof(c_float)), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Near(work_->scaling->cinv * work_->scaling->E[i] * work_->y[i], y0[i], 1e-12)) << i;
    }
}

TEST(WarmStartEntries, NullWorkspaceGivesFlag7) {
    // One element is enough, because the null workspace has to be detected before the vectors are
    // read.
    const c_float v[1] = {0};
    EXPECT_EQ(osqp_warm_start(nullptr, v, v), OSQP_WORKSPACE_NOT_INIT_ERROR);
    EXPECT_EQ(osqp_warm_start_x(nullptr, v), OSQP_WORKSPACE_NOT_INIT_ERROR);
    EXPECT_EQ(osqp_warm_start_y(nullptr, v), OSQP_WORKSPACE_NOT_INIT_ERROR);
}

}  // namespace
