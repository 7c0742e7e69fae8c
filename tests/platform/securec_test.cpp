// Bounds-checked functions: one row per check, in the order the checks run, with the code and the
// destination bytes afterwards.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "platform/securec/securec.h"

namespace {

// Runs the bounds-checked memory and string functions over tables of cases and checks both the
// return value and the destination. A row states the inputs and the outcome; the code for each
// group of functions fills a buffer with a known pattern, makes the call and compares. Where the
// destination is compared as a whole buffer, a write outside the allowed range shows as well.
// CaseName takes the test names from the rows, so a row type needs a name field, and its values
// must be unique within a suite.
template <typename T>
std::string CaseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}

// This is 2^31. As a destMax it is refused, and the refusal has to come before destMax bytes are
// touched, because the buffers here are far smaller. As a count, vsnprintf_s accepts 2^31 - 2 and
// refuses 2^31 - 1.
constexpr size_t kAboveLimit = size_t{0x80000000};

// ---- memcpy_s / memmove_s ----

// Where the source lies relative to the destination (dest is buf + 16 in a 64-byte buffer).
enum class Src { Separate, Null, Same, Plus4, Minus4, Plus16, Minus8 };
// What the destination holds afterwards.
enum class After { Untouched, Zeroed, Copied };

struct MemCase {
    const char* name;
    bool nullDest;
    // The size told to the function, which need not be the real one. From dest to the end of the
    // buffer there are 48 bytes, so a row marked Zeroed must stay at or below 48.
    size_t destMax;
    Src src;
    size_t count;
    errno_t code;
    // Untouched also fits calls that succeed without changing a byte, such as SameRegion and
    // CountZero.
    After after;
};
void PrintTo(const MemCase& row, std::ostream* os) { *os << row.name; }

using MemFn = errno_t (*)(void*, size_t, const void*, size_t);

// Runs one row against memcpy_s or memmove_s, which share a signature. The expected image of all
// 64 bytes is built before the call and differs from buf only where the row says so, which makes a
// stray write on either side of the destination fail. A row marked Copied needs a source with
// count readable bytes.
void RunMemCase(MemFn fn, const MemCase& c) {
    unsigned char buf[64];
    unsigned char other[64];
    for (size_t i = 0; i < sizeof(buf); ++i) {
        // The patterns have no value in common: buf holds 0x40 to 0x7F and other holds 0xA0 to
        // 0xDF. A copied byte therefore shows where it came from, and a zero can only come from a
        // reset.
        buf[i] = static_cast<unsigned char>(0x40 + i);
        other[i] = static_cast<unsigned char>(0xA0 + i);
    }
    // The 16 bytes in front leave room for sources at dest - 4 and dest - 8; the 48 from here on
    // hold a source at dest + 16 with 16 bytes.
    unsigned char* dest = buf + 16;
    const unsigned char* src = nullptr;
    switch (c.src) {
        case Src::Separate:
            src = other;
            break;
        case Src::Null:
            src = nullptr;
            break;
        case Src::Same:
            src = dest;
            break;
        case Src::Plus4:
            src = dest + 4;
            break;
        case Src::Minus4:
            src = dest - 4;
            break;
        case Src::Plus16:
            src = dest + 16;
            break;
        case Src::Minus8:
            src = dest - 8;
            break;
    }
    unsigned char expected[64];
    std::memcpy(expected, buf, sizeof(buf));
    // A reset clears destMax bytes, not count: with destMax 16 and count 8, bytes 16 to 31 of buf
    // all become 0.
    if (c.after == After::Zeroed) std::memset(expected + 16, 0, c.destMax);
    if (c.after == After::Copied) {
        // With Plus4 and count 8, bytes 20 to 27 of buf (0x54 to 0x5B) are expected at 16 to 23.
        // Read after the call, the first four of them would already be overwritten.
        std::vector<unsigned char> snapshot(src, src + c.count);  // what the source held before the call
        std::memcpy(expected + 16, snapshot.data(), c.count);
    }
    EXPECT_EQ(fn(c.nullDest ? nullptr : dest, c.destMax, src, c.count), c.code);
    EXPECT_EQ(std::memcmp(buf, expected, sizeof(buf)), 0);
}

class MemcpyS : public ::testing::TestWithParam<MemCase> {};
TEST_P(MemcpyS, CodeAndDestination) { RunMemCase(&memcpy_s, GetParam()); }
// NullSrcBeforeCount breaks two rules, a null source and 17 > 16, and expects EINVAL_AND_RESET,
// which fixes the null check as the earlier one. A source 4 bytes away with count 8 overlaps and
// resets the destination, while AdjacentBefore, 8 bytes away with count 8, only touches it and is
// copied.
INSTANTIATE_TEST_SUITE_P(
    Checks, MemcpyS,
    ::testing::Values(MemCase{"DestMaxZero", false, 0, Src::Separate, 4, ERANGE, After::Untouched},
                      MemCase{"DestMaxAboveLimit", false, kAboveLimit, Src::Separate, 4, ERANGE, After::Untouched},
                      MemCase{"NullDest", true, 16, Src::Separate, 4, EINVAL, After::Untouched},
                      MemCase{"NullSrc", false, 16, Src::Null, 4, EINVAL_AND_RESET, After::Zeroed},
                      MemCase{"NullSrcBeforeCount", false, 16, Src::Null, 17, EINVAL_AND_RESET, After::Zeroed},
                      MemCase{"CountAboveDestMax", false, 16, Src::Separate, 17, ERANGE_AND_RESET, After::Zeroed},
                      MemCase{"OverlapAhead", false, 16, Src::Plus4, 8, EOVERLAP_AND_RESET, After::Zeroed},
                      MemCase{"OverlapBehind", false, 16, Src::Minus4, 8, EOVERLAP_AND_RESET, After::Zeroed},
                      MemCase{"SameRegion", false, 16, Src::Same, 8, EOK, After::Untouched},
                      MemCase{"CountZero", false, 16, Src::Plus4, 0, EOK, After::Untouched},
                      MemCase{"Copy", false, 16, Src::Separate, 16, EOK, After::Copied},
                      MemCase{"AdjacentAfter", false, 16, Src::Plus16, 16, EOK, After::Copied},
                      MemCase{"AdjacentBefore", false, 16, Src::Minus8, 8, EOK, After::Copied}),
    CaseName<MemCase>);

class MemmoveS : public ::testing::TestWithParam<MemCase> {};
TEST_P(MemmoveS, CodeAndDestination) { RunMemCase(&memmove_s, GetParam()); }
// Overlap is allowed here, unlike in the memcpy_s table. OverlapBehind copies bytes 12 to 23 of
// buf to 16 to 27, so 8 bytes are both source and destination and must arrive with their old
// values.
INSTANTIATE_TEST_SUITE_P(
    Checks, MemmoveS,
    ::testing::Values(MemCase{"DestMaxZero", false, 0, Src::Separate, 4, ERANGE, After::Untouched},
                      MemCase{"DestMaxAboveLimit", false, kAboveLimit, Src::Separate, 4, ERANGE, After::Untouched},
                      MemCase{"NullDest", true, 16, Src::Separate, 4, EINVAL, After::Untouched},
                      MemCase{"NullSrc", false, 16, Src::Null, 4, EINVAL_AND_RESET, After::Zeroed},
                      MemCase{"CountAboveDestMax", false, 16, Src::Separate, 17, ERANGE_AND_RESET, After::Zeroed},
                      MemCase{"OverlapAhead", false, 16, Src::Plus4, 8, EOK, After::Copied},
                      MemCase{"OverlapBehind", false, 16, Src::Minus4, 12, EOK, After::Copied},
                      MemCase{"SameRegion", false, 16, Src::Same, 8, EOK, After::Untouched},
                      MemCase{"CountZero", false, 16, Src::Separate, 0, EOK, After::Untouched},
                      MemCase{"Copy", false, 16, Src::Separate, 16, EOK, After::Copied}),
    CaseName<MemCase>);

// ---- memset_s ----

struct SetCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    size_t count;
    errno_t code;
    size_t filled;  // leading destination bytes that hold c afterwards
};
void PrintTo(const SetCase& row, std::ostream* os) { *os << row.name; }

class MemsetS : public ::testing::TestWithParam<SetCase> {};
TEST_P(MemsetS, CodeAndDestination) {
    const SetCase& c = GetParam();
    unsigned char buf[48];
    std::memset(buf, 0x11, sizeof(buf));
    unsigned char expected[48];
    std::memcpy(expected, buf, sizeof(buf));
    // Offset 8 leaves 8 bytes of 0x11 in front and, with a destMax of 16, 24 behind, where a stray
    // write would show.
    std::memset(expected + 8, 0x5A, c.filled);
    EXPECT_EQ(memset_s(c.nullDest ? nullptr : buf + 8, c.destMax, 0x5A, c.count), c.code);
    EXPECT_EQ(std::memcmp(buf, expected, sizeof(buf)), 0);
}
INSTANTIATE_TEST_SUITE_P(Checks, MemsetS,
                         ::testing::Values(SetCase{"DestMaxZero", false, 0, 4, ERANGE, 0},
                                           SetCase{"DestMaxAboveLimit", false, kAboveLimit, 4, ERANGE, 0},
                                           SetCase{"NullDest", true, 16, 4, EINVAL, 0},
                                           // The whole destination takes c, not 0.
                                           SetCase{"CountAboveDestMax", false, 16, 17, ERANGE_AND_RESET, 16},
                                           SetCase{"Fill", false, 16, 9, EOK, 9},
                                           SetCase{"FillAll", false, 16, 16, EOK, 16},
                                           SetCase{"CountZero", false, 16, 0, EOK, 0}),
                         CaseName<SetCase>);

// ---- strcat_s ----

enum class CatSrc { Text, Null, InsideDest, Dest, LaterInBuffer };
// FirstCleared is less than the reset of the memory functions: the old text stays in place behind
// a zero first byte.
enum class CatAfter { Untouched, FirstCleared, Result };

struct CatCase {
    const char* name;
    const char* initial;  // null: destMax bytes of 'x' without terminator
    bool nullDest;
    size_t destMax;
    CatSrc src;
    // Takes effect only with CatSrc::Text; the other kinds replace it with null or a position in
    // buf.
    const char* text;
    errno_t code;
    CatAfter after;
    const char* result;
};
void PrintTo(const CatCase& row, std::ostream* os) { *os << row.name; }

class StrcatS : public ::testing::TestWithParam<CatCase> {};
TEST_P(StrcatS, CodeAndDestination) {
    const CatCase& c = GetParam();
    char buf[32];
    std::memset(buf, 'x', sizeof(buf));
    // The + 1 copies the terminator, which strcat_s needs to find the end of the text. Without an
    // initial text the first zero is at offset 22, beyond that row's destMax of 8.
    if (c.initial != nullptr) std::memcpy(buf, c.initial, std::strlen(c.initial) + 1);
    // Puts a source in the same array but behind a destMax of 16, for LaterInBuffer. It must be
    // written before the snapshot, or the comparisons with before would fail.
    std::memcpy(buf + 20, "zz", 3);
    char before[32];
    std::memcpy(before, buf, sizeof(buf));
    const char* src = c.text;
    if (c.src == CatSrc::Null) src = nullptr;
    // With "ab" in buf this is "b", which shares its terminator with the destination: appending
    // would overwrite the zero that ends the source.
    if (c.src == CatSrc::InsideDest) src = buf + 1;
    if (c.src == CatSrc::Dest) src = buf;
    if (c.src == CatSrc::LaterInBuffer) src = buf + 20;
    EXPECT_EQ(strcat_s(c.nullDest ? nullptr : buf, c.destMax, src), c.code);
    switch (c.after) {
        case CatAfter::Untouched:
            EXPECT_EQ(std::memcmp(buf, before, sizeof(buf)), 0);
            break;
        case CatAfter::FirstCleared:
            EXPECT_EQ(buf[0], '\0');
            EXPECT_EQ(std::memcmp(buf + 1, before + 1, sizeof(buf) - 1), 0);  // only the first byte
            break;
        case CatAfter::Result:
            // Only the string counts here; bytes behind its terminator are not compared.
            EXPECT_STREQ(buf, c.result);
            break;
    }
}
// JustFits and JustTooLong mark the border: "abc" and "def" make 6 characters and a terminator, so
// destMax 7 succeeds and 6 gives ERANGE_AND_RESET.
INSTANTIATE_TEST_SUITE_P(
    Checks, StrcatS,
    ::testing::Values(
        CatCase{"DestMaxZero", "ab", false, 0, CatSrc::Text, "cd", ERANGE, CatAfter::Untouched, nullptr},
        CatCase{"DestMaxAboveLimit", "ab", false, kAboveLimit, CatSrc::Text, "cd", ERANGE, CatAfter::Untouched,
                nullptr},
        CatCase{"NullDest", "ab", true, 16, CatSrc::Text, "cd", EINVAL, CatAfter::Untouched, nullptr},
        CatCase{"NullSrc", "ab", false, 16, CatSrc::Null, nullptr, EINVAL_AND_RESET, CatAfter::FirstCleared, nullptr},
        CatCase{"DestWithoutTerminator", nullptr, false, 8, CatSrc::Text, "cd", EINVAL_AND_RESET,
                CatAfter::FirstCleared, nullptr},
        CatCase{"JustTooLong", "abc", false, 6, CatSrc::Text, "def", ERANGE_AND_RESET, CatAfter::FirstCleared, nullptr},
        CatCase{"SourceInsideDest", "ab", false, 16, CatSrc::InsideDest, nullptr, EOVERLAP_AND_RESET,
                CatAfter::FirstCleared, nullptr},
        CatCase{"SourceIsDest", "ab", false, 16, CatSrc::Dest, nullptr, EOVERLAP_AND_RESET, CatAfter::FirstCleared,
                nullptr},
        CatCase{"JustFits", "abc", false, 7, CatSrc::Text, "def", EOK, CatAfter::Result, "abcdef"},
        CatCase{"EmptySource", "ab", false, 16, CatSrc::Text, "", EOK, CatAfter::Result, "ab"},
        CatCase{"SourceLaterInBuffer", "ab", false, 16, CatSrc::LaterInBuffer, nullptr, EOK, CatAfter::Result, "abzz"},
        CatCase{"Append", "ab", false, 16, CatSrc::Text, "cd", EOK, CatAfter::Result, "abcd"}),
    CaseName<CatCase>);

// ---- sprintf_s / vsprintf_s / vsnprintf_s ----

enum class Fmt { Text, Null, BadWide };

struct PrintCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    size_t count;  // vsnprintf_s only
    Fmt fmt;
    const char* text;
    // The number of characters without the terminator, or -1 for a failure, which includes a text
    // that was cut.
    int ret;
    const char* content;  // null: destination untouched
};
void PrintTo(const PrintCase& row, std::ostream* os) { *os << row.name; }

// Takes the format as a value, so that the row with a null format goes through the same call as
// the others.
int CallSprintf(char* dest, size_t destMax, const char* fmt, const char* text) {
    return sprintf_s(dest, destMax, fmt, text);
}

// Builds the va_list for vsnprintf_s. count limits the characters without the terminator, destMax
// the buffer including it.
int CallVsnprintf(char* dest, size_t destMax, size_t count, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf_s(dest, destMax, count, fmt, args);
    va_end(args);
    return n;
}

// Runs one row against vsnprintf_s when truncating is true and against sprintf_s otherwise, where
// count is ignored. Null content means that all 16 bytes must be as before; otherwise only the
// string is compared.
void CheckPrint(const PrintCase& c, bool truncating) {
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    char before[16];
    std::memcpy(before, buf, sizeof(buf));
    char* dest = c.nullDest ? nullptr : buf;
    int ret;
    if (c.fmt == Fmt::BadWide) {
        // BadWide has calls of its own because %lc takes a wint_t while text is a const char*, and
        // a variadic argument of the wrong type is undefined behaviour. The leading "a" can be
        // formatted without trouble, yet the rows expect an empty text and not "a".
        ret = truncating ? CallVsnprintf(dest, c.destMax, c.count, "a%lc", static_cast<wint_t>(0x100))
                         : sprintf_s(dest, c.destMax, "a%lc", static_cast<wint_t>(0x100));
    } else {
        const char* fmt = c.fmt == Fmt::Null ? nullptr : "%s";
        ret = truncating ? CallVsnprintf(dest, c.destMax, c.count, fmt, c.text)
                         : CallSprintf(dest, c.destMax, fmt, c.text);
    }
    EXPECT_EQ(ret, c.ret);
    if (c.content == nullptr) {
        EXPECT_EQ(std::memcmp(buf, before, sizeof(buf)), 0);
    } else {
        EXPECT_STREQ(buf, c.content);
    }
}

class SprintfS : public ::testing::TestWithParam<PrintCase> {};
TEST_P(SprintfS, ResultAndDestination) { CheckPrint(GetParam(), false); }
// "abc" needs 4 bytes with its terminator, so destMax 4 returns 3 and destMax 3 returns -1.
INSTANTIATE_TEST_SUITE_P(Checks, SprintfS,
                         ::testing::Values(PrintCase{"Fits", false, 8, 0, Fmt::Text, "abc", 3, "abc"},
                                           PrintCase{"FillsExactly", false, 4, 0, Fmt::Text, "abc", 3, "abc"},
                                           // Truncation is an error: the text is dropped, not cut.
                                           PrintCase{"OneTooLong", false, 3, 0, Fmt::Text, "abc", -1, ""},
                                           PrintCase{"NullFormat", false, 8, 0, Fmt::Null, "abc", -1, ""},
                                           PrintCase{"EncodingError", false, 8, 0, Fmt::BadWide, nullptr, -1, ""},
                                           PrintCase{"DestMaxZero", false, 0, 0, Fmt::Text, "abc", -1, nullptr},
                                           PrintCase{"DestMaxAboveLimit", false, kAboveLimit, 0, Fmt::Text, "abc", -1,
                                                     nullptr},
                                           PrintCase{"NullDest", true, 8, 0, Fmt::Text, "abc", -1, nullptr}),
                         CaseName<PrintCase>);

class VsnprintfS : public ::testing::TestWithParam<PrintCase> {};
TEST_P(VsnprintfS, ResultAndDestination) { CheckPrint(GetParam(), true); }
// The limit that is hit decides what remains. Count 3 with destMax 8 cuts "abcde" to "abc", while
// "abcdefgh" with count 8 and destMax 8 needs 9 bytes and leaves "". Both return -1, so the return
// value alone does not tell a cut text from a dropped one.
INSTANTIATE_TEST_SUITE_P(
    Checks, VsnprintfS,
    ::testing::Values(PrintCase{"CountBelowDestMaxFits", false, 8, 5, Fmt::Text, "abcde", 5, "abcde"},
                      // The logger's form: longer output keeps the cut, terminated text.
                      PrintCase{"CountBelowDestMaxCuts", false, 8, 3, Fmt::Text, "abcde", -1, "abc"},
                      PrintCase{"CountZeroCutsAll", false, 8, 0, Fmt::Text, "a", -1, ""},
                      PrintCase{"CountZeroEmptyText", false, 8, 0, Fmt::Text, "", 0, ""},
                      PrintCase{"CountEqualsDestMaxFits", false, 8, 8, Fmt::Text, "abcdefg", 7, "abcdefg"},
                      PrintCase{"CountEqualsDestMaxOverflows", false, 8, 8, Fmt::Text, "abcdefgh", -1, ""},
                      PrintCase{"CountAboveDestMaxOverflows", false, 4, 100, Fmt::Text, "abcd", -1, ""},
                      PrintCase{"EncodingError", false, 8, 7, Fmt::BadWide, nullptr, -1, ""},
                      PrintCase{"NullFormat", false, 8, 7, Fmt::Null, "abc", -1, ""},
                      PrintCase{"DestMaxZero", false, 0, 7, Fmt::Text, "abc", -1, nullptr},
                      PrintCase{"DestMaxAboveLimit", false, kAboveLimit, 7, Fmt::Text, "abc", -1, nullptr},
                      PrintCase{"NullDest", true, 8, 7, Fmt::Text, "abc", -1, nullptr},
                      PrintCase{"CountLongestString", false, 8, kAboveLimit - 2, Fmt::Text, "abc", 3, "abc"},
                      PrintCase{"CountAboveLongestString", false, 8, kAboveLimit - 1, Fmt::Text, "abc", -1, ""}),
    CaseName<PrintCase>);

int CallVsprintf(char* dest, size_t destMax, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = vsprintf_s(dest, destMax, fmt, args);
    va_end(args);
    return n;
}

TEST(VsprintfS, SameRulesAsSprintfS) {
    char buf[8];
    EXPECT_EQ(CallVsprintf(buf, sizeof(buf), "%d-%d", 12, 34), 5);
    EXPECT_STREQ(buf, "12-34");
    // Eight characters and a terminator need 9 bytes, one more than buf has; the "12-34" from the
    // call before must not remain.
    EXPECT_EQ(CallVsprintf(buf, sizeof(buf), "%s", "12345678"), -1);
    EXPECT_STREQ(buf, "");
}

// The reset codes are the plain codes plus 128: 22 + 128 = 150 and 34 + 128 = 162. 182 has the
// same bit set.
TEST(SecurecCodes, LibboundscheckValues) {
    EXPECT_EQ(EOK, 0);
    EXPECT_EQ(EINVAL, 22);
    EXPECT_EQ(ERANGE, 34);
    EXPECT_EQ(EINVAL_AND_RESET, 150);
    EXPECT_EQ(ERANGE_AND_RESET, 162);
    EXPECT_EQ(EOVERLAP_AND_RESET, 182);
}

}  // namespace
