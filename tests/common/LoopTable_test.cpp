// LoopTable: reads by age after wrapping, refusals before Init and after Release, size checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include "common/LoopTable.h"
#include "support/LogCapture.h"

namespace {

// Drives LoopTable<double> through Init, PushData, At and Release and checks the returned slots,
// the return codes, the public state fields and the captured log text. Tables are built as (slots,
// elements per slot, largest expected slot count). Init has to succeed before pushes and reads are
// answered, and Release takes the table back to the refusing state. LogCapture counts lines
// holding a given text, so where a capture is created decides which calls it judges. Two
// parameterised suites cover reads by age and bad sizes, while the single tests cover state
// changes.
constexpr unsigned kElems = 2;
const char* const kParamError = "param error or init is not ok";

// Slot values {v, v + 0.5} tell the pushes apart.
void Push(LoopTable<double>& table, double v) {
    // Both elements are exact in binary for the small values used here, so the tests can compare
    // with EXPECT_EQ and need no tolerance.
    const double values[kElems] = {v, v + 0.5};
    // A fatal assertion returns only from Push, so the calling test carries on after a refused
    // push.
    ASSERT_EQ(table.PushData(values), RC_OK);
}

// One read of the wrapped table. A negative expected value can stand for a null answer because the
// pushed values are positive.
struct AgeCase {
    const char* name;
    unsigned pos;
    unsigned total;
    double expected;  // first value of the slot; < 0: null answer
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const AgeCase& row, std::ostream* os) { *os << row.name; }

class LoopTableByAge : public ::testing::TestWithParam<AgeCase> {};

// Three slots after pushes A=1, B=2, C=3, D=4: writePos is 1 and D overwrote A.
TEST_P(LoopTableByAge, ReadsThePosthOldestOfTheNewestTotal) {
    LoopTable<double> table(3, kElems, 3);
    ASSERT_EQ(table.Init(), RC_OK);
    for (double v : {1.0, 2.0, 3.0, 4.0}) Push(table, v);
    ASSERT_EQ(table.writePos, 1u);
    // Created after Init and the pushes, so only what At logs is counted.
    ruvov3test::LogCapture capture;
    const double* slot = table.At(GetParam().pos, GetParam().total);
    if (GetParam().expected < 0) {
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(capture.Count(kParamError), 1u);
        // Leaves before the slot is dereferenced, which would be invalid for a null answer.
        return;
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], GetParam().expected);
    EXPECT_EQ(slot[1], GetParam().expected + 0.5);
    EXPECT_TRUE(capture.Lines().empty());
}

// The table holds 2, 3, 4 from oldest to newest. With total 2 the window is 3, 4, so pos 0 reads
// 3.0 and pos 1 reads 4.0. A pos equal to total, a total above the three slots and a total of zero
// are refused.
INSTANTIATE_TEST_SUITE_P(Reads, LoopTableByAge,
                         ::testing::Values(AgeCase{"NewestOfThree", 2, 3, 4.0}, AgeCase{"OldestOfThree", 0, 3, 2.0},
                                           AgeCase{"MiddleOfThree", 1, 3, 3.0}, AgeCase{"NewestOfTwo", 1, 2, 4.0},
                                           AgeCase{"OldestOfTwo", 0, 2, 3.0}, AgeCase{"OnlyOfOne", 0, 1, 4.0},
                                           AgeCase{"PosEqualsTotal", 3, 3, -1}, AgeCase{"TotalAboveSlots", 0, 4, -1},
                                           AgeCase{"TotalZero", 0, 0, -1}),
                         [](const ::testing::TestParamInfo<AgeCase>& p) { return p.param.name; });

// A block of the table's size is filled and freed first, so an uncleared allocation would likely hand its bytes on.
TEST(LoopTable, SlotsReadZeroBeforeTheirFirstPushAfterEveryInit) {
    constexpr unsigned kSlots = 8;
    constexpr unsigned kElements = 6;
    constexpr size_t kBytes = sizeof(double) * kSlots * kElements;
    void* dirty = std::malloc(kBytes);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAB, kBytes);
    std::free(dirty);
    LoopTable<double> table(kSlots, kElements, kSlots);
    ASSERT_EQ(table.Init(), RC_OK);
    for (unsigned slot = 0; slot < kSlots; ++slot) {
        // Asking for all eight slots before any push is answered with a pointer: the number of
        // pushes so far does not limit a read.
        const double* values = table.At(slot, kSlots);
        ASSERT_NE(values, nullptr);
        for (unsigned i = 0; i < kElements; ++i) EXPECT_EQ(values[i], 0.0) << "slot " << slot << " value " << i;
    }
    const double pushed[kElements] = {1, 2, 3, 4, 5, 6};
    // Eight pushes overwrite all eight slots with non-zero values, so anything the second Init
    // left behind would show up below.
    for (unsigned slot = 0; slot < kSlots; ++slot) ASSERT_EQ(table.PushData(pushed), RC_OK);
    ASSERT_EQ(table.Init(), RC_OK);
    for (unsigned slot = 0; slot < kSlots; ++slot) {
        for (unsigned i = 0; i < kElements; ++i) EXPECT_EQ(table.At(slot, kSlots)[i], 0.0) << "slot " << slot;
    }
}

TEST(LoopTable, ErrorLineCarriesTheArguments) {
    LoopTable<double> table(3, kElems, 3);
    ASSERT_EQ(table.Init(), RC_OK);
    ruvov3test::LogCapture capture;
    EXPECT_EQ(table.At(3, 3), nullptr);
    // The status 1 in the line shows that pos caused the refusal here, not a missing Init.
    EXPECT_EQ(capture.Count("param error or init is not ok, init status 1, total 3, pos 3, loop len 3"), 1u);
}

TEST(LoopTable, PushBeforeInitOrWithoutValuesIsRefused) {
    LoopTable<double> table(3, kElems, 3);
    const double values[kElems] = {1, 2};
    ruvov3test::LogCapture capture;
    // The pointer is valid here, yet the line still says nullptr: one text serves both refusals,
    // and the init status is what tells them apart.
    EXPECT_EQ(table.PushData(values), RC_InvalidArgument);
    EXPECT_EQ(capture.Count("ptr is nullptr, init status 0"), 1u);
    ASSERT_EQ(table.Init(), RC_OK);
    EXPECT_EQ(table.PushData(nullptr), RC_InvalidArgument);
    EXPECT_EQ(capture.Count("ptr is nullptr, init status 1"), 1u);
    // Neither refused push may advance the write position or clear the empty flag.
    EXPECT_TRUE(table.isEmpty);
    EXPECT_EQ(table.writePos, 0u);
}

TEST(LoopTable, ReleaseRefusesReadsUntilInitAgain) {
    LoopTable<double> table(2, kElems, 2);
    EXPECT_FALSE(table.initStatus);
    EXPECT_TRUE(table.isEmpty);
    ASSERT_EQ(table.Init(), RC_OK);
    EXPECT_TRUE(table.initStatus);
    Push(table, 1);
    EXPECT_FALSE(table.isEmpty);
    table.Release();
    EXPECT_EQ(table.data, nullptr);
    EXPECT_EQ(table.writePos, 0u);
    EXPECT_TRUE(table.isEmpty);
    EXPECT_FALSE(table.initStatus);
    ruvov3test::LogCapture capture;
    EXPECT_EQ(table.At(0, 1), nullptr);
    EXPECT_EQ(capture.Count("init status 0"), 1u);
    ASSERT_EQ(table.Init(), RC_OK);
    Push(table, 7);
    ASSERT_NE(table.At(0, 1), nullptr);
    // With total 1 the read returns the newest slot, so the 7 pushed after the second Init must
    // appear and not the 1 from before Release.
    EXPECT_EQ(table.At(0, 1)[0], 7.0);
}

struct InitCase {
    const char* name;
    unsigned validLen;
    unsigned elementNum;
    const char* message;
};
void PrintTo(const InitCase& row, std::ostream* os) { *os << row.name; }

class LoopTableInitRefusal : public ::testing::TestWithParam<InitCase> {};

// The slot count is also passed as the maximum, so the constructor's length warning plays no part.
// For the largest case 65536 x 65537 is 4295032832, which would wrap to 65536 in 32 bits and look
// like a usable size.
TEST_P(LoopTableInitRefusal, BadSizeFailsInit) {
    LoopTable<double> table(GetParam().validLen, GetParam().elementNum, GetParam().validLen);
    ruvov3test::LogCapture capture;
    EXPECT_EQ(table.Init(), RC_InitFailed);
    EXPECT_EQ(capture.Count(GetParam().message), 1u);
    EXPECT_FALSE(table.initStatus);
    EXPECT_EQ(table.data, nullptr);
}

// A slot count beyond 32 bits is a bad size rather than a wrapped product.
INSTANTIATE_TEST_SUITE_P(Sizes, LoopTableInitRefusal,
                         ::testing::Values(InitCase{"NoSlots", 0, 96, "init error. table len 0, element num 96"},
                                           InitCase{"NoElements", 8, 0, "init error. table len 8, element num 0"},
                                           InitCase{"ProductAbove32Bits", 65536, 65537,
                                                    "init error. table len 65536, element num 65537"}),
                         [](const ::testing::TestParamInfo<InitCase>& p) { return p.param.name; });

TEST(LoopTable, MoreSlotsThanMaxIsReportedAndStillWorks) {
    // Has to exist before the table, because the warning comes from the constructor.
    ruvov3test::LogCapture capture;
    LoopTable<double> table(10, kElems, 8);
    EXPECT_EQ(capture.Count("valid len(10) bigger than max len(8)"), 1u);
    ASSERT_EQ(table.Init(), RC_OK);
    for (int v = 1; v <= 10; ++v) Push(table, v);
    ASSERT_NE(table.At(0, 10), nullptr);
    // The first of ten pushes is still readable, so the table keeps ten slots and does not cut
    // them down to the maximum of 8.
    EXPECT_EQ(table.At(0, 10)[0], 1.0);
    EXPECT_EQ(table.At(9, 10)[0], 10.0);
}

TEST(LoopTable, ConstructorDebugLineUnderTheWorkflowSwitch) {
    ruvov3test::LogCapture capture;
    { LoopTable<double> quiet(3, 96, 4); }
    EXPECT_TRUE(capture.Lines().empty());
    g_switch[SWITCH_WORKFLOW] = 1;
    { LoopTable<double> table(3, 96, 4); }
    // The switch is global, so it is cleared before the first fatal assertion; an early return
    // would otherwise leave it on for later tests.
    g_switch[SWITCH_WORKFLOW] = 0;
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_DEBUG);
    // A result of 0 from rfind with start 0 means that the line begins with this text.
    EXPECT_EQ(lines[0].text.rfind("LoopTable.h, LoopTable, ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("valid len 3, max Len 4, elementNum 96"), std::string::npos);
}

static_assert(!std::is_copy_constructible<LoopTable<double>>::value, "one owner per block");
static_assert(!std::is_copy_assignable<LoopTable<double>>::value, "one owner per block");

}  // namespace
