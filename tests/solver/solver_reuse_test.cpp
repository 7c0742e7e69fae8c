// Setup inside an existing workspace: the state and the solve of a fresh setup, refusals that leave it usable.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "QpProgram.h"

namespace {

using qptest::DenseProgram;
using qptest::ProgramData;

struct ReuseCase {
    std::string name;
    DenseProgram (*make)();
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

const ReuseCase kReuseCases[] = {
    {"Demo", qptest::DemoProgram},
    {"ThreeVariables", qptest::ThreeVariableProgram},
    {"BindingPads", qptest::BindingPadsProgram},
    {"LongRunWithRhoUpdates", qptest::LongRunProgram},
    {"EqualityOnly", qptest::EqualityOnlyProgram},
};

class SetupReuse : public ::testing::TestWithParam<ReuseCase> {};

// A workspace made for the largest program, used first by another program, answers each program bit for bit as
// a fresh setup does.
TEST_P(SetupReuse, SolvesAsAFreshSetup) {
    const OSQPSettings settings = qptest::QuietDefaults();
    DenseProgram large = qptest::LongRunProgram();
    ProgramData largeData(large);
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(osqp_setup(&work, largeData.Data(), &settings), 0);
    ASSERT_EQ(osqp_solve(work), 0);

    const DenseProgram prog = GetParam().make();
    ProgramData data(prog);
    ASSERT_EQ(osqp_setup_reuse(work, data.Data(), &settings), 0);
    ASSERT_EQ(osqp_solve(work), 0);
    const qptest::SolveResult fresh = qptest::SetupAndSolve(prog, settings);
    EXPECT_EQ(work->info->status_val, fresh.status);
    EXPECT_EQ(work->info->iter, fresh.iter);
    EXPECT_EQ(work->info->rho_updates, fresh.rhoUpdates);
    ASSERT_EQ(fresh.x.size(), static_cast<size_t>(prog.n));
    EXPECT_EQ(std::memcmp(work->solution->x, fresh.x.data(), sizeof(c_float) * fresh.x.size()), 0);
    EXPECT_EQ(std::memcmp(work->solution->y, fresh.y.data(), sizeof(c_float) * fresh.y.size()), 0);
    osqp_cleanup(work);
}

INSTANTIATE_TEST_SUITE_P(Programs, SetupReuse, ::testing::ValuesIn(kReuseCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& row) { return row.param.name; });

// A's compressed columns with a row stored twice in a column go through the dense copy, whose entries add up; in
// a workspace whose dense copy last held another such program, the answer is that of the same A stored once.
TEST(SetupReuse, RepeatedEntriesAddUpAfterAnotherProgram) {
    const OSQPSettings settings = qptest::QuietDefaults();
    const DenseProgram demo = qptest::DemoProgram();
    const qptest::CscArrays p = qptest::ToCsc(demo.P, demo.n, demo.n, true);
    struct Columns {
        std::vector<c_float> x;
        std::vector<c_int> i;
        std::vector<c_int> p;
    };
    // Row 0 of column 0 twice: 0.5 + 0.5, then 1.25 + 0.75; the last A stored once.
    const Columns first{{0.5, 0.5, 1.0, 1.0, 1.0}, {0, 0, 1, 0, 2}, {0, 3, 5}};
    const Columns repeated{{1.25, 0.75, 1.0, 1.0, 3.0}, {0, 0, 1, 0, 2}, {0, 3, 5}};
    const Columns once{{2.0, 1.0, 1.0, 3.0}, {0, 1, 0, 2}, {0, 2, 4}};
    auto setup = [&](OSQPWorkspace** work, const Columns& a, bool reuse) {
        std::vector<c_float> px = p.x;
        std::vector<c_int> pi = p.i;
        std::vector<c_int> pp = p.p;
        std::vector<c_float> ax = a.x;
        std::vector<c_int> ai = a.i;
        std::vector<c_int> ap = a.p;
        std::vector<c_float> q = demo.q;
        std::vector<c_float> l = demo.l;
        std::vector<c_float> u = demo.u;
        csc pm{static_cast<c_int>(px.size()), demo.n, demo.n, pp.data(), pi.data(), px.data(), -1};
        csc am{static_cast<c_int>(ax.size()), demo.m, demo.n, ap.data(), ai.data(), ax.data(), -1};
        OSQPData d{demo.n, demo.m, &pm, &am, q.data(), l.data(), u.data()};
        return reuse ? osqp_setup_reuse(*work, &d, &settings) : osqp_setup(work, &d, &settings);
    };
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(setup(&work, first, false), 0);
    ASSERT_EQ(osqp_solve(work), 0);
    ASSERT_EQ(setup(&work, repeated, true), 0);
    ASSERT_EQ(osqp_solve(work), 0);
    OSQPWorkspace* fresh = nullptr;
    ASSERT_EQ(setup(&fresh, once, false), 0);
    ASSERT_EQ(osqp_solve(fresh), 0);
    EXPECT_EQ(work->info->status_val, fresh->info->status_val);
    EXPECT_EQ(work->info->iter, fresh->info->iter);
    EXPECT_EQ(std::memcmp(work->solution->x, fresh->solution->x, sizeof(c_float) * 2), 0);
    EXPECT_EQ(std::memcmp(work->solution->y, fresh->solution->y, sizeof(c_float) * 3), 0);
    osqp_cleanup(work);
    osqp_cleanup(fresh);
}

TEST(SetupReuseRefusals, LargerProgramOrBadDataLeavesTheWorkspaceAsItWas) {
    const OSQPSettings settings = qptest::QuietDefaults();
    DenseProgram small = qptest::DemoProgram();
    ProgramData smallData(small);
    OSQPWorkspace* work = nullptr;
    ASSERT_EQ(osqp_setup(&work, smallData.Data(), &settings), 0);
    DenseProgram large = qptest::LongRunProgram();
    ProgramData largeData(large);
    EXPECT_EQ(osqp_setup_reuse(work, largeData.Data(), &settings), OSQP_MEM_ALLOC_ERROR);
    DenseProgram bad = qptest::DemoProgram();
    bad.l[0] = bad.u[0] + 1.0;  // l > u
    ProgramData badData(bad);
    EXPECT_EQ(osqp_setup_reuse(work, badData.Data(), &settings), OSQP_DATA_VALIDATION_ERROR);
    EXPECT_EQ(osqp_setup_reuse(nullptr, smallData.Data(), &settings), OSQP_WORKSPACE_NOT_INIT_ERROR);
    // Still the demo program's workspace.
    ASSERT_EQ(osqp_solve(work), 0);
    const qptest::SolveResult fresh = qptest::SetupAndSolve(small, settings);
    EXPECT_EQ(std::memcmp(work->solution->x, fresh.x.data(), sizeof(c_float) * fresh.x.size()), 0);
    osqp_cleanup(work);
}

}  // namespace
