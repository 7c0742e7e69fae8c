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
