// Formatting into a growing buffer: lengths around the buffer steps, and formats that cannot succeed.
#include <gtest/gtest.h>

#include <cwchar>
#include <ostream>
#include <string>

#include "LogTestHelpers.h"

namespace {

struct LengthCase {
    const char* name;
    size_t length;
};
void PrintTo(const LengthCase& row, std::ostream* os) { *os << row.name; }

class StringFormatLength : public ::testing::TestWithParam<LengthCase> {};

// Texts just below, at and above the 1024-byte start (1023 characters fit with the terminator), and one
// that needs three doublings.
TEST_P(StringFormatLength, TextIsComplete) {
    const std::string text(GetParam().length, 'a');
    const std::string out = logtest::Format("%s", text.c_str());
    EXPECT_EQ(out.size(), text.size());
    EXPECT_EQ(out, text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringFormatLength,
                         ::testing::Values(LengthCase{"Empty", 0}, LengthCase{"Fits1023", 1023},
                                           LengthCase{"Needs2048", 1024}, LengthCase{"Text5000", 5000},
                                           LengthCase{"Exactly8191", 8191}),
                         [](const ::testing::TestParamInfo<LengthCase>& p) { return p.param.name; });

TEST(StringFormat, ConversionsAreThePrintfOnes) {
    EXPECT_EQ(logtest::Format("%d|%5.2f|%s|%x|%%", -7, 3.14159, "ab", 255u), "-7| 3.14|ab|ff|%");
}

// A wide character outside the C locale's charset makes every attempt fail: the result is empty
// after the largest buffer, and the call comes back.
TEST(StringFormat, FormatThatNeverSucceedsGivesEmptyText) {
    EXPECT_EQ(logtest::Format("x%lcy", static_cast<wint_t>(0x100)), "");
}

TEST(StringFormat, NullFormatGivesEmptyText) { EXPECT_EQ(logtest::Format(nullptr), ""); }

}  // namespace
