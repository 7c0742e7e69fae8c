// The camera path's axis order: the swap into it and back undo each other and put every axis where the path reads
// it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/EngineFacts.h"
#include "support/RowPrinter.h"

namespace {

struct AxisRow {
    const char* name;
    double rot[3];   // gyro axes
    double path[3];  // the same rotation in the path's axes
};
RUVOV3_PRINT_ROW_BY_NAME(AxisRow)

class PathAxesTest : public ::testing::TestWithParam<AxisRow> {};

// Bits compared, so that a zero's sign is kept too.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_P(PathAxesTest, IntoThePathAndBack) {
    const AxisRow& r = GetParam();
    double path[3];
    ToPathAxes(r.rot, path[0], path[1], path[2]);
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(SameBits(path[a], r.path[a])) << "path axis " << a << ": " << path[a];
    double back[3];
    FromPathAxes(path, back);
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(SameBits(back[a], r.rot[a])) << "gyro axis " << a << ": " << back[a];
}

TEST_P(PathAxesTest, FromThePathAndBack) {
    const AxisRow& r = GetParam();
    double rot[3];
    FromPathAxes(r.path, rot);
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(SameBits(rot[a], r.rot[a])) << "gyro axis " << a << ": " << rot[a];
    double path[3];
    ToPathAxes(rot, path[0], path[1], path[2]);
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(SameBits(path[a], r.path[a])) << "path axis " << a << ": " << path[a];
}

constexpr double kTiny = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(Rotations, PathAxesTest,
                         ::testing::Values(AxisRow{"XOnlyBecomesMinusY", {0.25, 0.0, 0.0}, {-0.0, -0.25, -0.0}},
                                           AxisRow{"YOnlyBecomesMinusX", {0.0, -0.5, 0.0}, {0.5, -0.0, -0.0}},
                                           AxisRow{"ZOnlyStaysZNegated", {0.0, 0.0, 0.125}, {-0.0, -0.0, -0.125}},
                                           AxisRow{"ThreeDistinctAxes", {0.01, 0.02, -0.03}, {-0.02, -0.01, 0.03}},
                                           AxisRow{"SubnormalAndLarge", {kTiny, -1e300, 3.0}, {1e300, -kTiny, -3.0}}),
                         [](const ::testing::TestParamInfo<AxisRow>& i) { return std::string(i.param.name); });

}  // namespace
