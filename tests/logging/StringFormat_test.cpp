// Formatting into a measured buffer: lengths around the old buffer steps and the cap, what a text costs, and
// formats that cannot succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <ostream>
#include <string>

#include "LogTestHelpers.h"
#include "support/CountingNew.h"

namespace {

constexpr size_t kCap = ZEZ::StringFormat::MAX_TEXT_LENGTH;

struct LengthCase {
    const char* name;
    size_t length;
    size_t sent;  // characters that come out: the whole text up to the cap
};
void PrintTo(const LengthCase& row, std::ostream* os) { *os << row.name << " (" << row.length << " characters)"; }

class StringFormatLength : public ::testing::TestWithParam<LengthCase> {};

// Each text is one character pattern, so a cut shows as a prefix of exactly the cap's length.
TEST_P(StringFormatLength, TextUpToTheCapIsComplete) {
    std::string text(GetParam().length, 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string out = logtest::Format("%s", text.c_str());
    EXPECT_EQ(out.size(), GetParam().sent);
    EXPECT_EQ(out, text.substr(0, GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringFormatLength,
                         ::testing::Values(LengthCase{"Empty", 0, 0}, LengthCase{"Text1023", 1023, 1023},
                                           LengthCase{"Text1024", 1024, 1024}, LengthCase{"Text5000", 5000, 5000},
                                           LengthCase{"Text8191", 8191, 8191}, LengthCase{"AtTheCap", kCap, kCap},
                                           LengthCase{"OneOverTheCap", kCap + 1, kCap},
                                           LengthCase{"TwoMiB", size_t{2} << 20, kCap}),
                         [](const ::testing::TestParamInfo<LengthCase>& p) { return p.param.name; });

// One allocation of the text's size at most, and never more than the cap, whatever the text needs.
TEST(StringFormat, TextCostsOneAllocationBoundedByTheCap) {
    const std::string big(size_t{2} << 20, 'b');
    const std::string medium(3000, 'm');
    for (const std::string* text : {&medium, &big}) {
        ruvov3test::AllocationCounter counter;
        const std::string out = logtest::Format("%s", text->c_str());
        EXPECT_EQ(counter.Count(), 1u) << text->size();
        EXPECT_LE(counter.Largest(), kCap + 1) << text->size();
        EXPECT_EQ(out.size(), std::min(text->size(), kCap));
    }
}

TEST(StringFormat, ConversionsAreThePrintfOnes) {
    EXPECT_EQ(logtest::Format("%d|%5.2f|%s|%x|%%", -7, 3.14159, "ab", 255u), "-7| 3.14|ab|ff|%");
}

// A wide character outside the C locale's charset cannot be encoded: the result is the empty text, at once and
// without a buffer.
TEST(StringFormat, EncodingFailureGivesEmptyTextAtOnce) {
    ruvov3test::AllocationCounter counter;
    EXPECT_EQ(logtest::Format("x%lcy", static_cast<wint_t>(0x100)), "");
    EXPECT_EQ(counter.Count(), 0u);
}

TEST(StringFormat, NullFormatGivesEmptyText) { EXPECT_EQ(logtest::Format(nullptr), ""); }

}  // namespace
