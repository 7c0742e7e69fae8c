// Float clamp, float comparison and the debug-switch query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>

#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"

namespace {

// Checks four small helpers: a clamp, a float comparison with an absolute tolerance, a rounding
// function and a query of debug switches by name. The first three are driven by tables whose named
// rows reach the parameterised tests through GetParam; the rounding is also swept over
// neighbouring and random bit patterns. Rounding results are compared as bit patterns, because ==
// holds for -0 and +0 and fails for two equal NaNs. The switch test writes the global g_switch and
// resets it before it ends.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ClipCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    float value;
    // May exceed high: in the row with value 1.5, low 2 and high 1 both bounds are violated, and
    // the result 1 shows that high wins.
    float low;
    float high;
    float expected;  // NaN: the result must be NaN
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type; without it a failure would print the struct's raw bytes.
void PrintTo(const ClipCase& row, std::ostream* os) { *os << row.name; }

class ClipValueTable : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipValueTable, ClampsToTheBounds) {
    const ClipCase& c = GetParam();
    const float out = ClipValue(c.value, c.low, c.high);
    // NaN is unequal even to itself, so EXPECT_EQ would reject a correct NaN result; those rows
    // need their own branch.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(out)) << out;
    } else {
        EXPECT_FALSE(std::isnan(out));
        EXPECT_EQ(out, c.expected);  // a clamp returns one of its inputs exactly
    }
}

// With low > high, a value above high gives high and any other value below low gives low.
INSTANTIATE_TEST_SUITE_P(Cases, ClipValueTable,
                         ::testing::Values(ClipCase{"NaNPassesThrough", kNaN, 0, 1, kNaN},
                                           ClipCase{"AboveHigh", 5, 0, 1, 1}, ClipCase{"BelowLow", -1, 0, 1, 0},
                                           ClipCase{"Inside", 0.25f, 0, 1, 0.25f}, ClipCase{"AtHigh", 1, 0, 1, 1},
                                           ClipCase{"AtLow", 0, 0, 1, 0}, ClipCase{"PlusInfinity", kInf, 0, 1, 1},
                                           ClipCase{"MinusInfinity", -kInf, 0, 1, 0},
                                           ClipCase{"SwappedAboveHigh", 5, 2, 1, 1},
                                           ClipCase{"SwappedBetween", 1.5f, 2, 1, 1},
                                           ClipCase{"SwappedBelowBoth", 0.5f, 2, 1, 2}),
                         [](const ::testing::TestParamInfo<ClipCase>& p) { return p.param.name; });

struct EqualCase {
    const char* name;
    float a;
    float b;
    bool expected;
};
void PrintTo(const EqualCase& row, std::ostream* os) { *os << row.name; }

class IsFloatEqualTable : public ::testing::TestWithParam<EqualCase> {};

TEST_P(IsFloatEqualTable, StrictlyWithinOneMillionth) {
    // A NaN operand gives false even against itself, so this comparison is not reflexive for every
    // float.
    EXPECT_EQ(IsFloatEqual(GetParam().a, GetParam().b), GetParam().expected);
}

// 1.0000005f is 1 + 4 ulp (4.77e-7 away); 1.000002f is 1 + 17 ulp (2.03e-6 away). 1e-6f is
// 9.99999997e-7, below one millionth; the next float up, 1.00000011e-6, is above it. The difference
// 1.00000011e-6f - 8e-14f is above one millionth too, although in floats it rounds to 1e-6f.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsFloatEqualTable,
    ::testing::Values(EqualCase{"Same", 1, 1, true}, EqualCase{"WithinEps", 1, 1.0000005f, true},
                      EqualCase{"BeyondEps", 1, 1.000002f, false}, EqualCase{"Symmetric", 1.000002f, 1, false},
                      EqualCase{"NaNLeft", kNaN, 1, false}, EqualCase{"NaNBoth", kNaN, kNaN, false},
                      EqualCase{"SignedZeros", 0.0f, -0.0f, true},
                      EqualCase{"FloatNearestOneMillionth", 1e-6f, 0, true},
                      EqualCase{"NextFloatAboveOneMillionth", 1.00000011e-6f, 0, false},
                      EqualCase{"ExactDifferenceAboveOneMillionth", 1.00000011e-6f, 8e-14f, false}),
    [](const ::testing::TestParamInfo<EqualCase>& p) { return p.param.name; });

// memcpy reads the representation without breaking the aliasing rules, as a pointer cast would. +0
// gives 0 and -0 gives 0x80000000.
uint32_t Bits(float v) {
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Inverse of Bits. For positive finite floats, adding 1 to the pattern gives the next float up,
// which the sweeps below rely on.
float FromBits(uint32_t b) {
    float v = 0.0f;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The inline rounding must give std::round's bits (sign of zero, halves, the 2^23 edge, NaN) for every input.
struct RoundCase {
    const char* name;
    // Tested with both signs, so the rows list only non-negative values.
    float value;
};
void PrintTo(const RoundCase& row, std::ostream* os) { *os << row.name; }

class RoundHalfAwayTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfAwayTable, BitsOfStdRound) {
    const float v = GetParam().value;
    EXPECT_EQ(Bits(RoundHalfAway(v)), Bits(std::round(v))) << v;
    EXPECT_EQ(Bits(RoundHalfAway(-v)), Bits(std::round(-v))) << -v;
}

// 0.49999997f must round to 0, yet adding 0.5f to it already gives 1.0f in float arithmetic, so a
// plain floor(v + 0.5f) fails that row. 8388607.5f is the last float with a fraction; from 2^23 up
// every float is an integer and must come back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, RoundHalfAwayTable,
                         ::testing::Values(RoundCase{"Zero", 0.0f}, RoundCase{"SmallestSubnormal", FromBits(1u)},
                                           RoundCase{"BelowHalf", 0.49999997f}, RoundCase{"Half", 0.5f},
                                           RoundCase{"AboveHalf", 0.50000006f}, RoundCase{"One", 1.0f},
                                           RoundCase{"OneAndAHalf", 1.5f}, RoundCase{"TwoAndAHalf", 2.5f},
                                           RoundCase{"JustBelowAHalfStep", 2.4999998f},
                                           RoundCase{"LastHalf", 8388607.5f}, RoundCase{"LastBelow2To23", 8388607.0f},
                                           RoundCase{"At2To23", 8388608.0f}, RoundCase{"Above2To23", 8388609.0f},
                                           RoundCase{"Large", 3e38f}, RoundCase{"Infinity", kInf},
                                           RoundCase{"NaN", kNaN}, RoundCase{"LargestBelowOne", 0.99999994f},
                                           RoundCase{"Sixteenths", 16.0f * 0.03125f}),
                         [](const ::testing::TestParamInfo<RoundCase>& p) { return p.param.name; });

TEST(RoundHalfAway, BitsOfStdRoundAroundEveryHalfAndOverRandomBits) {
    int mismatches = 0;
    auto check = [&mismatches](float v) {
        // The count rises only on a mismatch, since && evaluates it last, and only the first five
        // are reported; the rest still reach the final check.
        if (Bits(RoundHalfAway(v)) != Bits(std::round(v)) && ++mismatches <= 5) {
            // The bits identify the input, since the default six digits print neighbouring floats
            // alike.
            ADD_FAILURE() << "value " << v << " (bits " << Bits(v) << ")";
        }
    };
    // 64 floats either side of each half k + 0.5 up to 4096, and of each power of two up to 2^24.
    for (int k = 0; k < 4096; ++k) {
        // The sum is exact for every k here. The smallest pattern, 0x3F000000 for 0.5, is far
        // above 64, so the subtraction below cannot wrap.
        const uint32_t b = Bits(static_cast<float>(k) + 0.5f);
        // 129 patterns from b - 64 to b + 64; d = 64 is the half itself.
        for (uint32_t d = 0; d <= 128; ++d) {
            check(FromBits(b - 64u + d));
            check(-FromBits(b - 64u + d));
        }
    }
    for (int e = 0; e <= 24; ++e) {
        // Patterns run on across a power of two although the float spacing changes there: for e =
        // 23, b - 1 is 8388607.5.
        const uint32_t b = Bits(std::ldexp(1.0f, e));
        for (uint32_t d = 0; d <= 128; ++d) {
            check(FromBits(b - 64u + d));
            check(-FromBits(b - 64u + d));
        }
    }
    // Random bit patterns: every exponent, subnormals, infinities and NaNs.
    std::mt19937 rng(7u);
    // The fixed seed repeats the same inputs on each run. About one pattern in 256 has the
    // all-ones exponent, so some 7800 are infinities or NaNs; the sign bit is random too, so no
    // negated call is needed.
    for (int i = 0; i < 2000000; ++i) check(FromBits(static_cast<uint32_t>(rng())));
    EXPECT_EQ(mismatches, 0);
}

TEST(IsAdbSetProperty, EverySwitchReadsOff) {
    // Must exist before the first query, so that a line logged by any of them is caught.
    ruvov3test::LogCapture capture;
    g_switch[SWITCH_GENERAL] = 1;  // a switch that read on would log "%s = 1!"
    for (const char* name : {"vendor.vurava.eis_switch_open",
                             "vendor.vurava.workflow_switch_open",
                             "vendor.vurava.time_switch_open",
                             "vendor.vurava.detail_time_switch_open",
                             "vendor.vurava.ois_switch_open",
                             "vendor.vurava.ois_repair_open",
                             "vendor.vurava.fp_switch_open",
                             "vendor.vurava.xml_switch_open",
                             "vendor.vurava.bypass",
                             "vendor.vurava.debug_log_switch_open",
                             "vendor.vurava.eis_dump_open",
                             "vendor.vurava.others_dump_open",
                             "vendor.vurava.frame_dump_open",
                             "vendor.vurava.grid_dump_open",
                             "vendor.vurava.featurePoint_dump_open",
                             "vendor.vurava.debug_csv_dump_open",
                             "vendor.vurava.debug_pts_dump_open",
                             "vendor.vurava.eis_disable",
                             "vendor.vurava.eis_bypass",
                             "vendor.vurava.feature2d_disable",
                             "",
                             "1"}) {
        // EXPECT rather than ASSERT: a failing name does not leave the test, so the other names
        // are still tried and the reset of g_switch is reached.
        EXPECT_FALSE(IsAdbSetProperty(name)) << name;
    }
    // A null name must also read as off, without a log line.
    EXPECT_FALSE(IsAdbSetProperty(nullptr));
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
