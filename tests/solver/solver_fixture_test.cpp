// The two published OSQP 0.6 logs, reproduced to every printed digit, and determinism of repeated solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "QpProgram.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using qptest::DenseProgram;
using qptest::SolveResult;

// Digits of the published logs: x printed to 5 decimals, objective to 4, rho estimate to 3 significant digits.
constexpr double kXTol = 1e-5;
// Relative: an objective of 1.8800 passes within 0.000188 either way.
constexpr double kObjRelTol = 1e-4;
// A rho estimate of 1.38 passes from about 1.366 to 1.394, so the third digit may move by one.
constexpr double kRhoRelTol = 1e-2;

// One row drives three tests: the numbers, the printed lines and the repeat run. Its name becomes
// part of the test's name, so it has to be unique and hold only letters, digits and underscores.
struct LogFixture {
    const char* name;
    DenseProgram (*program)();
    double epsAbs;
    // Also what ends the two 25-iteration rows: the limit falls on the first termination check, at
    // interval 25.
    c_int maxIter;
    c_int status;
    c_int iter;
    std::vector<double> x;  // empty: solution, objective and rho estimate not checked
    double obj;
    double rhoEstimate;
    std::vector<std::string> lines;  // verbose lines that must appear exactly once
};
RUVOV3_PRINT_ROW_BY_NAME(LogFixture)

std::vector<LogFixture> Fixtures() {
    return {
        {"Demo",
         qptest::DemoProgram,
         1e-4,
         10000,
         OSQP_SOLVED,
         50,
         {0.30019, 0.69981},
         1.8800,
         1.38,
         {"problem:  variables n = 2, constraints m = 3", "          nnz(P) + nnz(A) = 7",
          "          eps_abs = 1.0e-04, eps_rel = 1.0e-03,",
          "          eps_prim_inf = 1.0e-04, eps_dual_inf = 1.0e-04,", "          rho = 1.00e-01 (adaptive),",
          "          sigma = 1.00e-06, alpha = 1.60, max_iter = 10000",
          "          check_termination: on (interval 25),", "          scaling: on, scaled_termination: off",
          "          warm start: on, polish: off,", "iter   objective    pri res    dua res    rho",
          "   1  -7.8808e-03   1.01e+00   2.00e+02   1.00e-01", "  50   1.8800e+00   1.90e-04   3.80e-06   1.00e-01",
          "status:               solved", "number of iterations: 50", "optimal objective:    1.8800",
          "optimal rho estimate: 1.38e+00"}},
        {"ThreeVariable",
         qptest::ThreeVariableProgram,
         1e-3,
         4000,
         OSQP_SOLVED,
         50,
         {4.09913, 9.14661, 4.49725},
         200.5642,
         0.172,
         {"problem:  variables n = 3, constraints m = 7", "          nnz(P) + nnz(A) = 18",
          "          sigma = 1.00e-06, alpha = 1.60, max_iter = 4000",
          "   1  -3.5142e+01   7.71e+00   1.70e+01   1.00e-01", "  50   2.0056e+02   3.91e-03   3.97e-03   1.00e-01",
          "status:               solved", "number of iterations: 50", "optimal objective:    200.5642",
          "optimal rho estimate: 1.72e-01"}},
        // Stopped at the first check, whose row is the demo's published iteration-25 row (and, for the
        // three-variable program, the row this algorithm gives there); the tenfold tolerances accept it. Only the
        // status, the count and the printed digits are checked.
        {"DemoAt25",
         qptest::DemoProgram,
         1e-4,
         25,
         OSQP_SOLVED_INACCURATE,
         25,
         {},
         0.0,
         0.0,
         {"  25   1.8797e+00   1.60e-03   9.48e-04   1.00e-01", "status:               solved inaccurate",
          "number of iterations: 25", "optimal objective:    1.8797"}},
        {"ThreeVariableAt25",
         qptest::ThreeVariableProgram,
         1e-3,
         25,
         OSQP_SOLVED_INACCURATE,
         25,
         {},
         0.0,
         0.0,
         {"  25   1.8572e+02   1.07e-01   1.08e-01   1.00e-01", "status:               solved inaccurate"}},
    };
}

// Sets only the absolute tolerance and the iteration limit; the rest keeps the solver's defaults,
// which the expected settings lines depend on. Verbose stays at its default too, so a test that
// wants it off clears it itself.
OSQPSettings FixtureSettings(const LogFixture& f) {
    OSQPSettings s;
    osqp_set_default_settings(&s);
    s.eps_abs = f.epsAbs;
    s.max_iter = f.maxIter;
    return s;
}

// The margin scales with want, so a want of 0 accepts only an exact 0. A NaN in got fails, since
// its comparison is false.
bool EqualRel(double got, double want, double rel) { return std::fabs(got - want) <= rel * std::fabs(want); }

class PublishedLog : public ::testing::TestWithParam<LogFixture> {};

TEST_P(PublishedLog, StatusIterationsSolutionObjectiveAndRhoEstimate) {
    const LogFixture& f = GetParam();
    OSQPSettings s = FixtureSettings(f);
    s.verbose = 0;
    const SolveResult r = qptest::SetupAndSolve(f.program(), s);
    ASSERT_EQ(r.setupFlag, 0);
    EXPECT_EQ(r.solveFlag, 0);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.iter, f.iter);
    // Rows stopped at iteration 25 end here, with flags, status and count already checked.
    if (f.x.empty()) return;
    // Fatal on a mismatch, because the loop below indexes r.x by the size of f.x.
    ASSERT_EQ(r.x.size(), f.x.size());
    for (size_t i = 0; i < f.x.size(); ++i) EXPECT_NEAR(r.x[i], f.x[i], kXTol) << "x[" << i << "]";
    EXPECT_TRUE(EqualRel(r.obj, f.obj, kObjRelTol)) << r.obj;
    EXPECT_TRUE(EqualRel(r.rhoEstimate, f.rhoEstimate, kRhoRelTol)) << r.rhoEstimate;
}

TEST_P(PublishedLog, VerboseLinesReachTheDebugLogWithThePublishedDigits) {
    const LogFixture& f = GetParam();
    // Switch and capture are both in place before setup, because the problem and settings header
    // is printed then. They unwind in reverse, so the capture ends before the switch is put back.
    qptest::DebugSwitchOn on;
    ruvov3test::LogCapture capture;
    const SolveResult r = qptest::SetupAndSolve(f.program(), FixtureSettings(f));
    ASSERT_EQ(r.setupFlag, 0);
    for (const std::string& line : f.lines) {
        // Each line ends the captured text (after the house prefix) and appears once: no row is printed twice.
        size_t hits = 0;
        for (const ruvov3test::LogLine& l : capture.Lines()) {
            // Compares only the tail of the captured text: a 40-character text and a 24-character
            // line compare from position 16. The length test comes first, since the unsigned
            // subtraction would wrap round for a shorter text.
            if (l.text.size() >= line.size() && l.text.compare(l.text.size() - line.size(), line.size(), line) == 0) {
                EXPECT_EQ(l.level, LOG_DEBUG);
                ++hits;
            }
        }
        EXPECT_EQ(hits, 1u) << line;
    }
    EXPECT_EQ(capture.Count("-----------------------------------------------------------------"), 2u);
    EXPECT_EQ(capture.Count("OSQP v0.6.0"), 1u);
}

// Each call builds its own program, data and workspace, so this catches state carried over from
// one solve to the next.
TEST_P(PublishedLog, SecondSetupAndSolveIsBitIdentical) {
    const LogFixture& f = GetParam();
    const OSQPSettings s = FixtureSettings(f);
    const SolveResult a = qptest::SetupAndSolve(f.program(), s);
    const SolveResult b = qptest::SetupAndSolve(f.program(), s);
    ASSERT_EQ(a.x.size(), b.x.size());
    // Compares bytes, not values, so -0.0 and 0.0 count as different. The size check above has to
    // pass first, as memcmp reads the byte count of a.x from both.
    EXPECT_EQ(std::memcmp(a.x.data(), b.x.data(), a.x.size() * sizeof(c_float)), 0);
    EXPECT_EQ(a.iter, b.iter);
}

INSTANTIATE_TEST_SUITE_P(Osqp060, PublishedLog, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<LogFixture>& p) { return p.param.name; });

// Output needs both the switch and verbose. The first block keeps verbose at its default and
// relies on the switch being off already; the second turns the switch on but clears verbose. Each
// block closes its capture before the next one opens.
TEST(VerboseOutput, NothingIsLoggedWithTheSwitchOffOrVerboseOff) {
    OSQPSettings s;
    osqp_set_default_settings(&s);
    {
        ruvov3test::LogCapture capture;
        qptest::SetupAndSolve(qptest::DemoProgram(), s);
        EXPECT_TRUE(capture.Lines().empty());
    }
    {
        qptest::DebugSwitchOn on;
        ruvov3test::LogCapture capture;
        s.verbose = 0;
        qptest::SetupAndSolve(qptest::DemoProgram(), s);
        EXPECT_TRUE(capture.Lines().empty());
    }
}

// Flips five settings away from what the demo fixture prints, so the lines must come from the
// settings and not from fixed text.
TEST(VerboseOutput, SettingsLinesFollowTheSettings) {
    qptest::DebugSwitchOn on;
    ruvov3test::LogCapture capture;
    OSQPSettings s;
    osqp_set_default_settings(&s);
    s.adaptive_rho = 0;
    // With no periodic checks and a limit of 3, the run does not stop early as solved, which leads
    // to the maximum-iterations status expected below.
    s.check_termination = 0;
    s.scaling = 0;
    s.warm_start = 0;
    s.polish = 1;
    s.max_iter = 3;
    const SolveResult r = qptest::SetupAndSolve(qptest::DemoProgram(), s);
    ASSERT_EQ(r.setupFlag, 0);
    EXPECT_TRUE(capture.Contains("          rho = 1.00e-01,"));
    EXPECT_FALSE(capture.Contains("(adaptive)"));
    EXPECT_TRUE(capture.Contains("          check_termination: off,"));
    EXPECT_TRUE(capture.Contains("          scaling: off, scaled_termination: off"));
    EXPECT_TRUE(capture.Contains("          warm start: off, polish: on,"));
    // Polishing was asked for, but the run did not end as solved, so it is reported as not
    // performed.
    EXPECT_TRUE(capture.Contains("solution polish:      not performed"));
    // Status -2 reports no objective.
    EXPECT_EQ(r.status, OSQP_MAX_ITER_REACHED);
    EXPECT_TRUE(capture.Contains("status:               maximum iterations reached"));
    EXPECT_FALSE(capture.Contains("optimal objective:"));
}

}  // namespace
