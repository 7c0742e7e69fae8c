// Array factories, stacking and appending: results and failure conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/eis/camera_path/numerical/append.h"
#include "core/eis/camera_path/numerical/stack.h"
#include "ArrayTestValues.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "support/LogCapture.h"

namespace {

using zuvi::NdimArray;

using arraytest::Make;
using arraytest::Values;

// Index of the first captured line at or after `from` holding needle, or -1.
int FindLine(const std::vector<ruvov3test::LogLine>& lines, const std::string& needle, int from) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
        if (lines[i].text.find(needle) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

TEST(Zeros, FillsEveryElement) {
    NdimArray<double> z = zuvi::zeros(3, 2);
    EXPECT_EQ(z.mShape.rows, 3u);
    EXPECT_EQ(z.mShape.cols, 2u);
    EXPECT_EQ(Values(z), std::vector<double>(6, 0.0));
}

// An array of the asked shape keeps its storage and every entry becomes +0.0 (no -0.0, no stale NaN); another
// shape gets fresh storage.
TEST(Zeros, InPlaceClearsEveryEntryOfTheSameShape) {
    NdimArray<double> a = Make(3, 5, {1, -0.0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15});
    a.mData[7] = std::nan("");
    const double* storage = a.mData;
    zuvi::zerosInPlace(a, 3, 5);
    EXPECT_EQ(a.mData, storage);
    ASSERT_EQ(a.mSize, 15u);
    for (uint32_t k = 0; k < a.mSize; ++k) {
        EXPECT_FALSE(std::signbit(a.mData[k])) << k;
        EXPECT_EQ(a.mData[k], 0.0) << k;
    }
    zuvi::zerosInPlace(a, 5, 3);
    EXPECT_EQ(a.mShape.rows, 5u);
    EXPECT_EQ(a.mShape.cols, 3u);
    EXPECT_EQ(Values(a), std::vector<double>(15, 0.0));
}

TEST(Zeros, ZeroRowsFailWithTheFourLinesInOrder) {
    ruvov3test::LogCapture log;
    NdimArray<double> z = zuvi::zeros(0, 4);
    EXPECT_EQ(z.mSize, 0u);
    EXPECT_EQ(z.mData, nullptr);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    int a = FindLine(lines, "NdimArray new fail. mSize=0\n", 0);
    int b = FindLine(lines, "get data fail. Array is null. \n", a + 1);
    int c = FindLine(lines, "zeros memory set fail. ret=34 dstMax:0, count=0", b + 1);
    int d = FindLine(lines, "NdimArray new fail. mSize=0\n", c + 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 3);
    EXPECT_NE(lines[2].text.find("zeros.cpp, zeros, "), std::string::npos) << lines[2].text;
}

TEST(Identity, OnesOnTheDiagonal) {
    EXPECT_EQ(Values(zuvi::identity(3)), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(Vstack, StacksRowsInListOrder) {
    NdimArray<double> r = zuvi::vstack({Make(2, 3, {1, 2, 3, 4, 5, 6}), Make(1, 3, {7, 8, 9})});
    EXPECT_EQ(r.mShape.rows, 3u);
    EXPECT_EQ(r.mShape.cols, 3u);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Vstack, EmptyArraysAtTheHeadTakeNoReference) {
    NdimArray<double> r = zuvi::vstack({NdimArray<double>(0u), Make(1, 2, {1, 2}), Make(1, 2, {3, 4})});
    EXPECT_EQ(r.mShape.rows, 2u);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 2, 3, 4}));
}

struct StackMismatch {
    const char* name;
    bool vertical;
    std::vector<NdimArray<double>> list;
    unsigned rows, cols;  // of the answered copy
    std::vector<double> values;
};

// Parameter shown by its name in test listings.
void PrintTo(const StackMismatch& c, std::ostream* os) { *os << c.name; }

class StackMismatchTest : public ::testing::TestWithParam<StackMismatch> {};

// A failed stack answers a copy of the first input whose count differs from the reference.
TEST_P(StackMismatchTest, AnswersCopyOfFirstMismatchingInput) {
    const StackMismatch& c = GetParam();
    ruvov3test::LogCapture log;
    NdimArray<double> r = c.vertical ? zuvi::vstack(c.list) : zuvi::hstack(c.list);
    EXPECT_EQ(r.mShape.rows, c.rows);
    EXPECT_EQ(r.mShape.cols, c.cols);
    EXPECT_EQ(Values(r), c.values);
    EXPECT_EQ(log.Count(c.vertical ? "row_stack fail. the list clos is not same."
                                   : "column_stack fail. the list row is not same."),
              1u);
}

std::vector<StackMismatch> MismatchCases() {
    return {
        {"VstackEmptyInMiddle",
         true,
         {Make(2, 3, {1, 2, 3, 4, 5, 6}), NdimArray<double>(0u), Make(1, 3, {7, 8, 9})},
         0,
         0,
         {}},
        {"VstackNarrowThird",
         true,
         {Make(1, 2, {1, 2}), Make(1, 2, {3, 4}), Make(2, 1, {5, 6}), Make(1, 3, {7, 8, 9})},
         2,
         1,
         {5, 6}},
        {"HstackShortSecond", false, {Make(2, 1, {1, 2}), Make(1, 2, {3, 4})}, 1, 2, {3, 4}},
    };
}

INSTANTIATE_TEST_SUITE_P(Lists, StackMismatchTest, ::testing::ValuesIn(MismatchCases()),
                         [](const ::testing::TestParamInfo<StackMismatch>& i) { return std::string(i.param.name); });

TEST(Hstack, PlacesColumnsAfterThoseBefore) {
    NdimArray<double> r = zuvi::hstack({Make(2, 1, {1, 2}), Make(2, 2, {3, 4, 5, 6}), Make(2, 1, {7, 8})});
    EXPECT_EQ(r.mShape.rows, 2u);
    EXPECT_EQ(r.mShape.cols, 4u);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 3, 4, 7, 2, 5, 6, 8}));
}

TEST(Stack, EmptyListAnswersEmptyArray) {
    EXPECT_EQ(zuvi::vstack({}).mSize, 0u);
    EXPECT_EQ(zuvi::hstack({}).mSize, 0u);
}

struct AppendCase {
    const char* name;
    NdimArray<double> a;
    NdimArray<double> b;
    int axis;
    unsigned rows, cols;
    std::vector<double> values;
    const char* message;  // error line of a refusal, or ""
};

// Parameter shown by its name in test listings.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, ResultOrRefusal) {
    const AppendCase& c = GetParam();
    ruvov3test::LogCapture log;
    NdimArray<double> r = zuvi::append(c.a, c.b, static_cast<zuvi::Axis>(c.axis));
    EXPECT_EQ(r.mShape.rows, c.rows);
    EXPECT_EQ(r.mShape.cols, c.cols);
    EXPECT_EQ(Values(r), c.values);
    if (c.message[0] != '\0') {
        EXPECT_EQ(log.Count(c.message), 1u);
    }
}

std::vector<AppendCase> AppendCases() {
    return {
        {"FlatTwoShapes", Make(2, 2, {1, 2, 3, 4}), Make(1, 3, {5, 6, 7}), 0, 1, 7, {1, 2, 3, 4, 5, 6, 7}, ""},
        {"FlatSkipsEmpty", Make(1, 2, {1, 2}), NdimArray<double>(0u), 0, 1, 2, {1, 2}, ""},
        {"Rows", Make(1, 2, {1, 2}), Make(2, 2, {3, 4, 5, 6}), 1, 3, 2, {1, 2, 3, 4, 5, 6}, ""},
        {"Cols", Make(2, 1, {1, 2}), Make(2, 2, {3, 4, 5, 6}), 2, 2, 3, {1, 3, 4, 2, 5, 6}, ""},
        {"RowsMismatch", Make(1, 2, {1, 2}), Make(1, 3, {3, 4, 5}), 1, 0, 0, {}, "row append fail cols1 != cols2\n"},
        {"ColsMismatch", Make(1, 2, {1, 2}), Make(2, 1, {3, 4}), 2, 0, 0, {}, "row append fail rows1 != rows2\n"},
        {"UnknownAxis", Make(1, 2, {1, 2}), Make(1, 2, {3, 4}), 3, 0, 0, {}, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Axes, AppendTest, ::testing::ValuesIn(AppendCases()),
                         [](const ::testing::TestParamInfo<AppendCase>& i) { return std::string(i.param.name); });

}  // namespace
