// Dense array class: construction and its failures, element access and its checks, slices, arithmetic.
// This executable's non-throwing array new can be made to fail once.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "ArrayTestValues.h"
#include "core/eis/camera_path/numerical/nd_array.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"

namespace {
std::atomic<bool> g_failNextArrayNew{false};
}  // namespace

// Goes to the ordinary array new, so allocation and release stay matched under the sanitizers.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNextArrayNew.exchange(false)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// While alive, the next non-throwing array allocation answers null.
struct FailNextArrayNew {
    FailNextArrayNew() { g_failNextArrayNew = true; }
    ~FailNextArrayNew() { g_failNextArrayNew = false; }
};

using zuvi::NdimArray;
using zuvi::Slice;

using arraytest::Make;
using arraytest::Values;

void ExpectEmpty(const NdimArray<double>& a) {
    EXPECT_EQ(a.mSize, 0u);
    EXPECT_EQ(a.mData, nullptr);
    EXPECT_EQ(a.mShape.rows, 0u);
    EXPECT_EQ(a.mShape.cols, 0u);
    EXPECT_FALSE(a.mOwnData);
}

TEST(NdimArrayConstruction, SizedArrayOwnsStorageWithoutMessages) {
    ruvov3test::LogCapture log;
    NdimArray<double> a(2u, 3u);
    EXPECT_EQ(a.mShape.rows, 2u);
    EXPECT_EQ(a.mShape.cols, 3u);
    EXPECT_EQ(a.mSize, 6u);
    EXPECT_NE(a.mData, nullptr);
    EXPECT_TRUE(a.mOwnData);
    EXPECT_EQ(a.mSpare, 0u);
    EXPECT_EQ(a.mInvalid, -1.0);
    EXPECT_TRUE(log.Lines().empty());
}

struct RefusedSize {
    const char* name;
    unsigned rows;
    unsigned cols;
    const char* message;
};

// Parameter shown by its name in test listings.
void PrintTo(const RefusedSize& c, std::ostream* os) { *os << c.name; }

class NdimArrayRefusedSize : public ::testing::TestWithParam<RefusedSize> {};

// A zero count is reported; a count beyond 32 bits (which a 32-bit product would wrap to a small or zero
// size) is refused before any allocation.
TEST_P(NdimArrayRefusedSize, ConstructorAndRenewalLeaveEmptyArray) {
    const RefusedSize& c = GetParam();
    ruvov3test::LogCapture log;
    NdimArray<double> a(c.rows, c.cols);
    ExpectEmpty(a);
    EXPECT_EQ(log.Count(std::string("NdimArray new fail. mSize=") + c.message), 1u);

    NdimArray<double> b(2u, 2u);
    b.renewArray(zuvi::Shape{c.rows, c.cols});
    ExpectEmpty(b);
    std::string renewed = std::string(c.message) == "-1" ? "4294967295" : c.message;
    EXPECT_EQ(log.Count("NdimArray renewArray fail. mSize=" + renewed), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NdimArrayRefusedSize,
                         ::testing::Values(RefusedSize{"ZeroRows", 0, 5, "0"}, RefusedSize{"ZeroCols", 4, 0, "0"},
                                           RefusedSize{"WrapsToZero", 0x10000, 0x10000, "-1"},
                                           RefusedSize{"WrapsToSmall", 0x10001, 0x10000, "-1"},
                                           RefusedSize{"Largest", 0xFFFFFFFFu, 0xFFFFFFFFu, "-1"}),
                         [](const ::testing::TestParamInfo<RefusedSize>& i) { return std::string(i.param.name); });

TEST(NdimArrayConstruction, InitializerListIsOneRow) {
    NdimArray<double> a{1.5, -2.0, 3.25};
    EXPECT_EQ(a.mShape.rows, 1u);
    EXPECT_EQ(a.mShape.cols, 3u);
    EXPECT_EQ(Values(a), (std::vector<double>{1.5, -2.0, 3.25}));
}

TEST(NdimArrayConstruction, CopiesAreDeep) {
    NdimArray<double> a = Make(2, 2, {1, 2, 3, 4});
    a.mSpare = 7;
    NdimArray<double> b(a);
    b.call(0, 0) = 9;
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Values(b), (std::vector<double>{9, 2, 3, 4}));
    EXPECT_EQ(b.mSpare, 7u);
    EXPECT_NE(a.mData, b.mData);

    NdimArray<double> c(1u, 1u);
    c = a;
    a.call(1, 1) = -4;
    EXPECT_EQ(Values(c), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(c.mShape.rows, 2u);
}

// Nothing is allocated for an empty source, so no allocation fails: only the source's own line is written.
TEST(NdimArrayConstruction, CopyOfEmptyArrayIsEmptyAfterTheSourceLine) {
    NdimArray<double> empty(0u);
    ruvov3test::LogCapture log;
    NdimArray<double> copy(empty);
    ExpectEmpty(copy);
    NdimArray<double> assigned = Make(1, 2, {1, 2});
    assigned = empty;
    ExpectEmpty(assigned);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.text.find("get data fail. Array is null. \n"), std::string::npos) << line.text;
    }
    EXPECT_EQ(log.Count("NdimArray new fail."), 0u);
}

// A copy whose storage cannot be allocated reports it under the copy constructor's name, by assignment too.
TEST(NdimArrayConstruction, FailedCopyAllocationIsReportedByTheCopyConstructor) {
    NdimArray<double> a = Make(1, 3, {1, 2, 3});
    NdimArray<double> assigned = Make(1, 1, {5});
    ruvov3test::LogCapture log;
    {
        FailNextArrayNew fail;
        NdimArray<double> copy(a);
        ExpectEmpty(copy);
    }
    {
        FailNextArrayNew fail;
        assigned = a;
        ExpectEmpty(assigned);
    }
    EXPECT_EQ(ruvov3test::CountMessage(log, LOG_ERROR, "NdimArray new fail. \n"), 2u);
    EXPECT_EQ(ruvov3test::FunctionOf(log, "NdimArray new fail. \n"), "NdimArray");
}

TEST(NdimArrayConstruction, MovedFromArrayIsEmpty) {
    NdimArray<double> a = Make(1, 3, {1, 2, 3});
    const double* storage = a.mData;
    NdimArray<double> b(std::move(a));
    EXPECT_EQ(b.mData, storage);
    ExpectEmpty(a);
}

TEST(NdimArrayAccess, PosWrapsNegativeIndexesOnceAndRejectsTheRest) {
    NdimArray<double> a = Make(3, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
    ruvov3test::LogCapture log;
    EXPECT_EQ(*a.pos(-2, 0), 10.0);
    EXPECT_EQ(*a.pos(-1, -1), 23.0);
    EXPECT_EQ(*a.pos(2, 3), 23.0);
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(a.pos(-3, 0), a.mData);
    EXPECT_EQ(log.Count("pos fail . inRowIndex is greater than array rows\n"), 1u);
    EXPECT_EQ(a.pos(3, 0), a.mData);
    EXPECT_EQ(a.pos(0, 4), a.mData);
    EXPECT_EQ(a.pos(0, -4), a.mData);
    EXPECT_EQ(log.Count("pos fail . inRowIndex is greater than array rows\n"), 2u);
    EXPECT_EQ(log.Count("pos fail . inColIndex is greater than array cols\n"), 2u);

    NdimArray<double> empty(0u);
    log.Clear();
    EXPECT_EQ(*empty.pos(0, 0), -1.0);
    EXPECT_TRUE(log.Lines().empty());
}

struct BadIndex {
    const char* name;
    int row;
    int col;
    const char* message;
};

// Parameter shown by its name in test listings.
void PrintTo(const BadIndex& c, std::ostream* os) { *os << c.name; }

class NdimArrayCallOutOfRange : public ::testing::TestWithParam<BadIndex> {};

// An index pos rejects lands in the sentinel for call: reads give -1 and writes are lost.
TEST_P(NdimArrayCallOutOfRange, AnswersSentinelAfterErrorLine) {
    const BadIndex& c = GetParam();
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    ruvov3test::LogCapture log;
    double& slot = a.call(c.row, c.col);
    EXPECT_EQ(slot, -1.0);
    slot = 42.0;
    EXPECT_EQ(a.call(c.row, c.col), -1.0);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(log.Count(c.message), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, NdimArrayCallOutOfRange,
    ::testing::Values(BadIndex{"RowPastEnd", 2, 0, "call fail . inRowIndex is greater than array rows\n"},
                      BadIndex{"RowWrappedTwice", -2, 0, "call fail . inRowIndex is greater than array rows\n"},
                      BadIndex{"ColPastEnd", 0, 3, "call fail . inColIndex is greater than array cols\n"},
                      BadIndex{"ColWrappedTwice", 1, -3, "call fail . inColIndex is greater than array cols\n"}),
    [](const ::testing::TestParamInfo<BadIndex>& i) { return std::string(i.param.name); });

TEST(NdimArrayAccess, CallAndAtAddressInRangeElements) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    ruvov3test::LogCapture log;
    EXPECT_EQ(a.call(-1, -1), 6.0);
    a.call(1, -2) = 40;
    EXPECT_EQ(a.at(4), 40.0);
    a.at(5) = 60;
    EXPECT_EQ(a.call(1, 2), 60.0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(NdimArrayAccess, AtOutOfRangeAnswersSentinel) {
    NdimArray<double> a = Make(2, 2, {1, 2, 3, 4});
    ruvov3test::LogCapture log;
    EXPECT_EQ(a.at(4), -1.0);
    a.at(-1) = 8;
    EXPECT_EQ(a.at(-1), -1.0);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(log.Count("at fail . inIndex"), 3u);
}

TEST(NdimArrayAccess, ArrayWithoutStorageAnswersSentinelOrNull) {
    NdimArray<double> a(0u);
    ruvov3test::LogCapture log;
    a.call(0, 0) = 5;
    EXPECT_EQ(a.call(0, 0), -1.0);
    EXPECT_EQ(log.Count("get call fail. Array is null. \n"), 2u);
    EXPECT_EQ(a.at(0), -1.0);
    EXPECT_EQ(log.Count("get at fail. Array is null. \n"), 1u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(log.Count("get data fail. Array is null. \n"), 1u);
    EXPECT_EQ(a.begin(0), nullptr);
    EXPECT_EQ(log.Count("get begin fail. Array is null. \n"), 1u);
    a.fill(0.0);
    EXPECT_EQ(log.Count("get fill fail. Array is null. \n"), 1u);
}

TEST(NdimArrayAccess, RowIteratorsClampRowPastEnd) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    ruvov3test::LogCapture log;
    EXPECT_EQ(a.begin(1), a.mData + 3);
    EXPECT_EQ(a.cbegin(1), a.mData + 3);
    EXPECT_EQ(a.cend(1), a.mData + 6);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(a.begin(2), a.mData);
    EXPECT_EQ(a.cbegin(2), a.mData);
    EXPECT_EQ(a.cend(2), a.mData);
    EXPECT_EQ(log.Count("begin fail . inRow is greater than array rows\n"), 2u);
    EXPECT_EQ(log.Count("cend fail . inRow is greater than array rows\n"), 1u);
}

TEST(NdimArrayInPlace, ResizeFastZeroesNewStorageAndKeepsSentinel) {
    NdimArray<double> a = Make(1, 2, {3, 4});
    a.mSpare = 9;
    NdimArray<double>& same = a.resizeFast(3, 2);
    EXPECT_EQ(&same, &a);
    EXPECT_EQ(a.mShape.rows, 3u);
    EXPECT_EQ(a.mSpare, 0u);
    EXPECT_EQ(Values(a), std::vector<double>(6, 0.0));

    ruvov3test::LogCapture log;
    a.resizeFast(0, 2);
    ExpectEmpty(a);
    EXPECT_EQ(log.Count("NdimArray renewArray fail. mSize=0\n"), 1u);
    EXPECT_EQ(log.Count("get resizeFast fail. Array is null. \n"), 1u);
}

TEST(NdimArrayInt, WindowOperations) {
    NdimArray<int> a(2u, 2u);
    a.resizeFast(2, 3);
    EXPECT_EQ(a.mSize, 6u);
    for (uint32_t i = 0; i < a.mSize; ++i) EXPECT_EQ(a.data()[i], 0);
    a.call(1, -1) = 7;
    EXPECT_EQ(a.data()[5], 7);
    EXPECT_EQ(*a.pos(-1, 2), 7);
    ruvov3test::LogCapture log;
    EXPECT_EQ(a.call(2, 0), -1);
    EXPECT_EQ(log.Count("call fail . inRowIndex is greater than array rows\n"), 1u);
    NdimArray<int> b(a);
    EXPECT_EQ(b.call(1, 2), 7);
}

struct SliceCase {
    const char* name;
    Slice slice;
    std::vector<double> expected;  // columns of a row holding 0 .. 6
};

// Parameter shown by its name in test listings.
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class NdimArraySlice : public ::testing::TestWithParam<SliceCase> {};

TEST_P(NdimArraySlice, RowSliceSelectsColumns) {
    const SliceCase& c = GetParam();
    NdimArray<double> a = Make(2, 7, {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16});
    NdimArray<double> r = a.call(0, c.slice);
    EXPECT_EQ(r.mShape.rows, 1u);
    EXPECT_EQ(Values(r), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Slices, NdimArraySlice,
                         ::testing::Values(SliceCase{"Forward", {1, 4, 1}, {1, 2, 3}},
                                           SliceCase{"Swapped", {5, 2, 1}, {2, 3, 4}},
                                           SliceCase{"NegativeStart", {-1, 0, 1}, {0, 1, 2, 3, 4, 5}},
                                           SliceCase{"NegativeBoth", {-3, -1, 1}, {4, 5}},
                                           SliceCase{"Whole", {0, 7, 1}, {0, 1, 2, 3, 4, 5, 6}},
                                           SliceCase{"StepDivides", {0, 6, 2}, {0, 2, 4}},
                                           SliceCase{"StepLeavesRemainder", {0, 7, 2}, {0, 2, 4, 6}},
                                           SliceCase{"StepThree", {1, 6, 3}, {1, 4}}),
                         [](const ::testing::TestParamInfo<SliceCase>& i) { return std::string(i.param.name); });

TEST(NdimArraySliceBlock, TwoSlicesWithRemainderFitTheResult) {
    NdimArray<double> a = Make(3, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
    NdimArray<double> r = a.call(Slice{0, 3, 2}, Slice{-1, 0, 2});
    ASSERT_EQ(r.mShape.rows, 2u);
    ASSERT_EQ(r.mShape.cols, 2u);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 2, 20, 22}));
}

TEST(NdimArraySliceBlock, IndexesOutsideAreReadThroughPosChecks) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    ruvov3test::LogCapture log;
    NdimArray<double> r = a.call(1, Slice{2, 5, 1});
    EXPECT_EQ(Values(r), (std::vector<double>{6, 1, 1}));
    EXPECT_EQ(log.Count("pos fail . inColIndex is greater than array cols\n"), 2u);
}

TEST(NdimArraySliceBlock, StepBelowOneIsRefused) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    ruvov3test::LogCapture log;
    ExpectEmpty(a.call(0, Slice{0, 3, 0}));
    ExpectEmpty(a.call(Slice{0, 2, 1}, Slice{0, 3, -1}));
    EXPECT_EQ(log.Count("is below 1"), 2u);
    NdimArray<double> empty(0u);
    log.Clear();
    ExpectEmpty(empty.call(Slice{0, 1, 1}, Slice{0, 1, 1}));
    EXPECT_EQ(log.Count("get call fail. Array is null. \n"), 1u);
}

TEST(NdimArrayArithmetic, ScalarOperationsLeaveReceiver) {
    NdimArray<double> a = Make(1, 3, {1, -2, 4});
    EXPECT_EQ(Values(a.multi(-0.5)), (std::vector<double>{-0.5, 1, -2}));
    EXPECT_EQ(Values(a.add(1.5)), (std::vector<double>{2.5, -0.5, 5.5}));
    EXPECT_EQ(Values(a), (std::vector<double>{1, -2, 4}));
}

struct StoragelessOp {
    const char* name;
    NdimArray<double> (*op)(const NdimArray<double>& empty, const NdimArray<double>& full);
    const char* message;
};

// Parameter shown by its name in test listings.
void PrintTo(const StoragelessOp& c, std::ostream* os) { *os << c.name; }

class NdimArrayWithoutStorage : public ::testing::TestWithParam<StoragelessOp> {};

// Every operation on a receiver without storage answers an empty array after its own error line.
TEST_P(NdimArrayWithoutStorage, OperationAnswersEmptyAfterItsMessage) {
    const StoragelessOp& c = GetParam();
    NdimArray<double> empty(0u);
    NdimArray<double> full = Make(1, 1, {3});
    ruvov3test::LogCapture log;
    ExpectEmpty(c.op(empty, full));
    EXPECT_EQ(log.Count(c.message), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NdimArrayWithoutStorage,
    ::testing::Values(
        StoragelessOp{"Multi", [](const NdimArray<double>& e, const NdimArray<double>&) { return e.multi(2.0); },
                      "get multi fail. Array is null. \n"},
        StoragelessOp{"AddScalar", [](const NdimArray<double>& e, const NdimArray<double>&) { return e.add(2.0); },
                      "get add2 fail. Array is null. \n"},
        StoragelessOp{"AddArray", [](const NdimArray<double>& e, const NdimArray<double>& f) { return e.add(f); },
                      "get add1 fail. Array is null. \n"},
        StoragelessOp{"Transpose", [](const NdimArray<double>& e, const NdimArray<double>&) { return e.transpose(); },
                      "get transpose fail. Array is null. \n"},
        StoragelessOp{"Dot", [](const NdimArray<double>& e, const NdimArray<double>& f) { return e.dot(f); },
                      "get dot fail. Array is null. \n"},
        StoragelessOp{"RowSlice",
                      [](const NdimArray<double>& e, const NdimArray<double>&) {
                          return e.call(0, Slice{0, 1, 1});
                      },
                      "get call fail. Array is null. \n"}),
    [](const ::testing::TestParamInfo<StoragelessOp>& i) { return std::string(i.param.name); });

TEST(NdimArrayArithmetic, AddOfMismatchedShapesAnswersFirstUnchanged) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    NdimArray<double> b = Make(3, 2, {10, 20, 30, 40, 50, 60});
    ruvov3test::LogCapture log;
    NdimArray<double> r = a.add(b);
    EXPECT_EQ(r.mShape.rows, 2u);
    EXPECT_EQ(r.mShape.cols, 3u);
    EXPECT_EQ(Values(r), Values(a));
    EXPECT_EQ(log.Count("Array operator+ dimensions do not match."), 1u);

    NdimArray<double> c = Make(2, 3, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(Values(a.add(c)), (std::vector<double>{11, 22, 33, 44, 55, 66}));
}

TEST(NdimArrayArithmetic, TransposeSwapsIndexes) {
    NdimArray<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    NdimArray<double> t = a.transpose();
    EXPECT_EQ(t.mShape.rows, 3u);
    EXPECT_EQ(t.mShape.cols, 2u);
    EXPECT_EQ(Values(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

struct DotCase {
    const char* name;
    unsigned ar, ac;
    std::vector<double> a;
    unsigned br, bc;
    std::vector<double> b;
    unsigned rr, rc;
    std::vector<double> expected;  // by hand
};

// Parameter shown by its name in test listings.
void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }

class NdimArrayDot : public ::testing::TestWithParam<DotCase> {};

TEST_P(NdimArrayDot, Products) {
    const DotCase& c = GetParam();
    ruvov3test::LogCapture log;
    NdimArray<double> r = Make(c.ar, c.ac, c.a).dot(Make(c.br, c.bc, c.b));
    EXPECT_EQ(r.mShape.rows, c.rr);
    EXPECT_EQ(r.mShape.cols, c.rc);
    EXPECT_EQ(Values(r), c.expected);
    EXPECT_EQ(log.Count("the input is invalid, can not dot.\n"), c.expected.empty() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NdimArrayDot,
    ::testing::Values(DotCase{"RowVectors", 1, 3, {1, 2, 3}, 1, 3, {4, -5, 6}, 1, 1, {12}},
                      DotCase{"ColumnVectors", 3, 1, {1, 2, 3}, 3, 1, {4, -5, 6}, 1, 1, {12}},
                      DotCase{"RowTimesColumn", 1, 3, {1, 2, 3}, 3, 1, {4, -5, 6}, 1, 1, {12}},
                      DotCase{"ColumnTimesRow", 2, 1, {1, 2}, 1, 2, {3, 4}, 2, 2, {3, 4, 6, 8}},
                      DotCase{
                          "Matrices", 2, 3, {1, 2, 3, 4, 5, 6}, 3, 2, {7, 8, 9, 10, 11, 12}, 2, 2, {58, 64, 139, 154}},
                      DotCase{"Mismatch", 2, 3, {1, 2, 3, 4, 5, 6}, 2, 3, {1, 2, 3, 4, 5, 6}, 0, 0, {}}),
    [](const ::testing::TestParamInfo<DotCase>& i) { return std::string(i.param.name); });

}  // namespace
