// Memory helpers: host-allocator rounding and refusals, cache upkeep, checked allocation, 2-D arrays,
// size rounding and the path check.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "common/MemoryHelpers.h"
#include "common/PathCheck.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"

namespace {

// Checks the memory helpers and the path check by their results, their log lines and the requests
// they pass on. FakeAllocator records allocations, frees and buffer queries, so the tests can see
// whether a helper reached the allocator and with which arguments. Cache operations go through two
// callbacks whose answer and call counts are file globals, set again for each case. Most of the
// behaviour is laid out in case tables, and this template turns each row's name field into the
// test name. Rows therefore need unique names made of letters, digits or underscores.
template <typename T>
std::string CaseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}

struct RoundCase {
    const char* name;
    uint64_t size;
    // Narrower than the requested size, because the rounded size has to fit the allocator's 32-bit
    // field.
    uint32_t asked;  // size the allocator receives
};
void PrintTo(const RoundCase& row, std::ostream* os) { *os << row.name; }

class IMallocRounding : public ::testing::TestWithParam<RoundCase> {};

// A size that is already a multiple of 4096 stays as it is, others go up to the next one: 4097
// becomes 8192. 0xFFFFF000 is the largest multiple of 4096 that 32 bits can hold, so it is the
// last size that passes.
TEST_P(IMallocRounding, AsksTheAllocatorForWholePages) {
    ruvov3test::FakeAllocator allocator;
    allocator.failNextMalloc = true;  // record the request without serving it
    ruvov3test::LogCapture capture;
    EXPECT_EQ(iMalloc(GetParam().size, allocator.Record()), nullptr);
    // Fatal, because the checks below index the first record.
    ASSERT_EQ(allocator.allocs.size(), 1u);
    EXPECT_EQ(allocator.allocs[0].size, GetParam().asked);
    EXPECT_EQ(allocator.allocs[0].tag, "ViVedidIravODA");
    EXPECT_EQ(allocator.allocs[0].attrFirst, 1);
    EXPECT_EQ(allocator.allocs[0].attrSecond, 1);
    EXPECT_TRUE(capture.Lines().empty());  // a null answer has no message of iMalloc's own
}

INSTANTIATE_TEST_SUITE_P(Sizes, IMallocRounding,
                         ::testing::Values(RoundCase{"OneByte", 1, 4096}, RoundCase{"PageLessOne", 4095, 4096},
                                           RoundCase{"OnePage", 4096, 4096}, RoundCase{"PagePlusOne", 4097, 8192},
                                           RoundCase{"LargestRoundable", 0xFFFFF000ULL, 0xFFFFF000u}),
                         CaseName<RoundCase>);

struct RefuseCase {
    const char* name;
    uint64_t size;
    bool withAllocator;
};
void PrintTo(const RefuseCase& row, std::ostream* os) { *os << row.name; }

class IMallocRefusal : public ::testing::TestWithParam<RefuseCase> {};

// The size is judged whether or not an allocator is given, hence the rows with a null one.
// 0xFFFFF001 fits 32 bits itself, but its next page boundary is 0x100000000, which does not.
TEST_P(IMallocRefusal, BadSizeGivesErrorAndNullWithoutAllocating) {
    ruvov3test::FakeAllocator allocator;
    ruvov3test::LogCapture capture;
    EXPECT_EQ(iMalloc(GetParam().size, GetParam().withAllocator ? allocator.Record() : nullptr), nullptr);
    EXPECT_TRUE(allocator.allocs.empty());
    EXPECT_EQ(capture.Count("size == 0 or size > MAX_MALLOC_SIZE"), 1u);
}

// Sizes within a page of the limit would round past the allocator's 32-bit size: refused as bad sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, IMallocRefusal,
                         ::testing::Values(RefuseCase{"ZeroWithAllocator", 0, true},
                                           RefuseCase{"ZeroWithoutAllocator", 0, false},
                                           RefuseCase{"AboveLimit", 0x100000000ULL, true},
                                           RefuseCase{"AboveLimitWithoutAllocator", 0x100000000ULL, false},
                                           RefuseCase{"RoundingOverflows", 0xFFFFF001ULL, true},
                                           RefuseCase{"Limit", 0xFFFFFFFFULL, true}),
                         CaseName<RefuseCase>);

// The block has to go back through the same allocator record, with the tag it was requested under;
// the outstanding count returns to zero only then.
TEST(IMalloc, ServesAndFreesThroughTheAllocator) {
    ruvov3test::FakeAllocator allocator;
    void* block = iMalloc(100, allocator.Record());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.Outstanding(), 1u);
    iFree(block, allocator.Record());
    ASSERT_EQ(allocator.frees.size(), 1u);
    EXPECT_EQ(allocator.frees[0].block, block);
    EXPECT_EQ(allocator.frees[0].tag, "ViVedidIravODA");
    EXPECT_EQ(allocator.frees[0].flag, 0);
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

TEST(IMalloc, WithoutAllocatorUsesMallocAndFree) {
    auto* block = static_cast<unsigned char*>(iMalloc(3, nullptr));
    ASSERT_NE(block, nullptr);
    // Any request rounded up to a page would report at least 4096 usable bytes.
    EXPECT_LT(malloc_usable_size(block), 4096u);  // not rounded to a page
    block[2] = 7;                                 // the sanitizer build checks the size and the matching free
    iFree(block, nullptr);
}

TEST(IFree, NullBlockCallsNothing) {
    ruvov3test::FakeAllocator allocator;
    iFree(nullptr, allocator.Record());
    // With both arguments null there is nothing to observe, so the check is that the call returns
    // normally.
    iFree(nullptr, nullptr);
    EXPECT_TRUE(allocator.frees.empty());
}

// ---- cache upkeep ----

bool g_cacheAnswer = true;
// The callbacks are plain functions without a context argument of their own, so their counters
// live at file scope.
int g_flushCalls = 0;
int g_invalidateCalls = 0;
bool Flush(zir_ibuf*) {
    ++g_flushCalls;
    return g_cacheAnswer;
}
bool Invalidate(zir_ibuf*) {
    ++g_invalidateCalls;
    return g_cacheAnswer;
}

// What the allocator's buffer lookup leads to: None answers the lookup with null, Fails gives a
// buffer whose callbacks return false, Works gives one whose callbacks return true.
enum class Ibuf { None, Fails, Works };

struct CacheCase {
    const char* name;
    bool flush;  // iFlushCache, else iInvalidCache
    bool nullBlock;
    bool nullAllocator;
    Ibuf ibuf;
    // 0 for success or a null argument, -30 when no buffer is found, -1 when the buffer's callback
    // reports failure.
    int ret;
    const char* message;  // null: no line
};
void PrintTo(const CacheCase& row, std::ostream* os) { *os << row.name; }

class CacheUpkeep : public ::testing::TestWithParam<CacheCase> {};

// Follows one call through its stages: argument check, buffer lookup, then the callback. For
// FlushFails the lookup is recorded once, Flush runs once and returns false, and the result is -1
// with its message.
TEST_P(CacheUpkeep, ResultAndMessage) {
    const CacheCase& c = GetParam();
    ruvov3test::FakeAllocator allocator;
    zir_ibuf buf{};
    buf.flushCache = &Flush;
    buf.invalidateCache = &Invalidate;
    // These globals outlive a case, so the answer and both counters are set before each call.
    g_cacheAnswer = c.ibuf == Ibuf::Works;
    g_flushCalls = 0;
    g_invalidateCalls = 0;
    allocator.ibufAnswer = c.ibuf == Ibuf::None ? nullptr : &buf;
    // Only its address matters: it is the non-null block whose buffer is looked up.
    int block = 0;
    void* b = c.nullBlock ? nullptr : &block;
    const zir_algo_mem_allocator_t* a = c.nullAllocator ? nullptr : allocator.Record();
    ruvov3test::LogCapture capture;
    EXPECT_EQ(c.flush ? iFlushCache(b, a) : iInvalidCache(b, a), c.ret);
    if (c.message == nullptr) {
        EXPECT_TRUE(capture.Lines().empty());
    } else {
        EXPECT_EQ(capture.Count(c.message), 1u);
    }
    // A null block or a null allocator must end the call before the lookup, with result 0 and no
    // log line.
    const bool asked = !c.nullBlock && !c.nullAllocator;
    EXPECT_EQ(allocator.ibufQueries.size(), asked ? 1u : 0u);
    // A failing callback still counts as one call; only a missing buffer or a null argument keeps
    // it from running.
    const int expectedOps = asked && c.ibuf != Ibuf::None ? 1 : 0;
    EXPECT_EQ(c.flush ? g_flushCalls : g_invalidateCalls, expectedOps);
    // The opposite operation must stay untouched, which would expose swapped callbacks.
    EXPECT_EQ(c.flush ? g_invalidateCalls : g_flushCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheUpkeep,
    ::testing::Values(CacheCase{"FlushNullBlock", true, true, false, Ibuf::Works, 0, nullptr},
                      CacheCase{"FlushNullAllocator", true, false, true, Ibuf::Works, 0, nullptr},
                      CacheCase{"FlushNoIbuf", true, false, false, Ibuf::None, -30, "get ibuf Failed!"},
                      CacheCase{"FlushFails", true, false, false, Ibuf::Fails, -1, "buf->flushCache(buf) fail!"},
                      CacheCase{"FlushWorks", true, false, false, Ibuf::Works, 0, nullptr},
                      CacheCase{"InvalidateNullBlock", false, true, false, Ibuf::Works, 0, nullptr},
                      CacheCase{"InvalidateNoIbuf", false, false, false, Ibuf::None, -30, "get ibuf Failed!"},
                      CacheCase{"InvalidateFails", false, false, false, Ibuf::Fails, -1,
                                "buf->invalidateCache(buf) fail!"},
                      CacheCase{"InvalidateWorks", false, false, false, Ibuf::Works, 0, nullptr}),
    CaseName<CacheCase>);

// ---- checked allocation ----

TEST(SafeNew, SizeNotAboveZeroIsRefusedWithItsSize) {
    ruvov3test::LogCapture capture;
    EXPECT_EQ(safeNew(0), nullptr);
    EXPECT_EQ(safeNew(-4), nullptr);
    EXPECT_EQ(packed_SafeNew(-1), nullptr);
    const auto lines = capture.Lines();
    // Fatal, since the three lines are indexed below in call order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].text.find("th e memory size 0 you want to malloced is negative!!"), std::string::npos);
    EXPECT_NE(lines[1].text.find("th e memory size -4 you want to malloced is negative!!"), std::string::npos);
    // The packed form reports as safeNew.
    EXPECT_EQ(lines[2].text.rfind("MemoryHelpers.cpp, safeNew, ", 0), 0u) << lines[2].text;
    EXPECT_EQ(lines[2].level, LOG_ERROR);
}

TEST(SafeNew, PositiveSizeAllocates) {
    auto* a = static_cast<char*>(safeNew(16));
    auto* b = static_cast<char*>(packed_SafeNew(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Touches the last of the 16 bytes, so a memory checker would notice a block that is too
    // short.
    a[15] = 1;
    b[0] = 1;
    safeDelete(a);
    packed_SafeDelete(b);
    // Both release forms have to accept null.
    safeDelete(nullptr);
    packed_SafeDelete(nullptr);
}

// ---- 2-D arrays ----

template <typename T>
void CheckLayout(T** rows, int r, int c) {
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < r; ++i) {
        // Each row starts c elements after the previous one, so the whole array can also be walked
        // from rows[0] as a flat run of r * c elements.
        EXPECT_EQ(rows[i], rows[0] + i * c);
        // Each cell gets its flat index; in a 3 x 4 array the last cell holds 2 * 4 + 3 = 11,
        // which is r * c - 1.
        for (int j = 0; j < c; ++j) rows[i][j] = static_cast<T>(i * c + j);
    }
    EXPECT_EQ(rows[r - 1][c - 1], static_cast<T>(r * c - 1));
}

TEST(Array2D, RowsPointIntoOneContiguousBlock) {
    float** f = float2D(3, 4);
    CheckLayout(f, 3, 4);
    float2D_release(f);
    int** i = int2D(5, 2);
    CheckLayout(i, 5, 2);
    int2D_release(i);
    short** s = short2D(1, 7);
    CheckLayout(s, 1, 7);
    short2D_release(s);
    unsigned char** u = uchar2D(4, 3);
    CheckLayout(u, 4, 3);
    uchar2D_release(u);
    // Releasing a null array must be harmless for all four element types.
    float2D_release(nullptr);
    int2D_release(nullptr);
    short2D_release(nullptr);
    uchar2D_release(nullptr);
}

enum class Kind { Float, Int, Short, Uchar };

// One refused array request with the two log texts it must produce, in order: the rejected byte
// size, then the failure of the array function.
struct BadArrayCase {
    const char* name;
    Kind kind;
    int rows;
    int cols;
    // Byte size of whichever block is rejected first, with the row-pointer block before the data
    // block. For -1 x 5 shorts it is -1 * 8 = -8 from the pointers, not -10 from the data. For 2 x
    // -3 bytes the pointers pass with 16, so the data's -6 is reported. For 32768 x 32768 floats
    // the data needs 4294967296 bytes, which is above the int range.
    const char* sizeText;  // the size reported by the bad-size line
    const char* failure;
};
void PrintTo(const BadArrayCase& row, std::ostream* os) { *os << row.name; }

class Array2DBadSize : public ::testing::TestWithParam<BadArrayCase> {};

TEST_P(Array2DBadSize, BadSizeLineThenFailureAndNull) {
    const BadArrayCase& c = GetParam();
    ruvov3test::LogCapture capture;
    // An untyped pointer can take the row table of each element type, so one null check serves all
    // four.
    void* result = nullptr;
    switch (c.kind) {
        case Kind::Float:
            result = float2D(c.rows, c.cols);
            break;
        case Kind::Int:
            result = int2D(c.rows, c.cols);
            break;
        case Kind::Short:
            result = short2D(c.rows, c.cols);
            break;
        case Kind::Uchar:
            result = uchar2D(c.rows, c.cols);
            break;
    }
    EXPECT_EQ(result, nullptr);
    const auto lines = capture.Lines();
    // Exactly two lines means that the function stops at the first rejected block. With 2^30 int
    // rows both blocks would be too large, yet only the pointer block's 8589934592 is reported.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find(std::string("th e memory size ") + c.sizeText + " you want to malloced is negative!!"),
              std::string::npos)
        << lines[0].text;
    // The short and uchar forms report under the int2D text, so the expected failure does not name
    // the element type that was asked for.
    EXPECT_NE(lines[1].text.find(c.failure), std::string::npos) << lines[1].text;
}

// Sizes are formed in 64 bits: 65536 x 65536 x 1 would wrap to 0 in 32 bits and is a bad size here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Array2DBadSize,
    ::testing::Values(
        BadArrayCase{"IntNoColumns", Kind::Int, 3, 0, "0", "malloced memory for int2D failed!!"},
        BadArrayCase{"FloatNoRows", Kind::Float, 0, 3, "0", "float2D failed!!"},
        BadArrayCase{"ShortNegativeRows", Kind::Short, -1, 5, "-8", "malloced memory for int2D failed!!"},
        BadArrayCase{"UcharNegativeColumns", Kind::Uchar, 2, -3, "-6", "malloced memory for int2D failed!!"},
        BadArrayCase{"UcharWrapsIn32Bits", Kind::Uchar, 65536, 65536, "4294967296",
                     "malloced memory for int2D failed!!"},
        BadArrayCase{"FloatAboveIntRange", Kind::Float, 1 << 15, 1 << 15, "4294967296", "float2D failed!!"},
        BadArrayCase{"PointerBlockAboveIntRange", Kind::Int, 1 << 30, 1, "8589934592",
                     "malloced memory for int2D failed!!"}),
    CaseName<BadArrayCase>);

// ---- size rounding ----

struct BoundaryCase {
    const char* name;
    int value;
    int boundary;
    int expected;
    // True for a boundary of zero or less: the value then comes back unchanged and the error line
    // is logged once.
    bool error;
};
void PrintTo(const BoundaryCase& row, std::ostream* os) { *os << row.name; }

class NearestMaxBoundary : public ::testing::TestWithParam<BoundaryCase> {};

// The expected values equal value - value % boundary + boundary when the remainder is not zero:
// 4097 - 1 + 4096 = 8192. In C++ the remainder takes the sign of the value, so -5 with boundary 4
// gives -5 + 1 + 4 = 0, although -4 is the nearer multiple above it.
TEST_P(NearestMaxBoundary, RoundsUpToAMultiple) {
    ruvov3test::LogCapture capture;
    EXPECT_EQ(getNearestMaxBoundry(GetParam().value, GetParam().boundary), GetParam().expected);
    EXPECT_EQ(capture.Count("BoundrySize <= 0"), GetParam().error ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NearestMaxBoundary,
                         ::testing::Values(BoundaryCase{"PagePlusOne", 4097, 4096, 8192, false},
                                           BoundaryCase{"Multiple", 8192, 4096, 8192, false},
                                           BoundaryCase{"Zero", 0, 16, 0, false},
                                           BoundaryCase{"NegativeRemainder", -5, 4, 0, false},
                                           BoundaryCase{"NegativePastTheZeroWardMultiple", -9, 4, -4, false},
                                           BoundaryCase{"NegativeMultiple", -8, 4, -8, false},
                                           BoundaryCase{"BoundaryZero", 5, 0, 5, true},
                                           BoundaryCase{"BoundaryNegative", 5, -3, 5, true}),
                         CaseName<BoundaryCase>);

// ---- path check ----

struct PathCase {
    const char* name;
    const char* path;
    // 0 when the path is accepted, -1 when it is refused.
    int expected;
    const char* message;
};
void PrintTo(const PathCase& row, std::ostream* os) { *os << row.name; }

class RelativePath : public ::testing::TestWithParam<PathCase> {};

// The check looks for the characters "./" and not for a leading slash. "/vendor/../etc/x.xml" is
// caught through the second dot of its parent component, and "/a/b./c" is refused too although b.
// is an ordinary name.
TEST_P(RelativePath, DotSlashAnywhereIsRefused) {
    ruvov3test::LogCapture capture;
    EXPECT_EQ(IsRelativePath(GetParam().path), GetParam().expected);
    if (GetParam().message == nullptr) {
        EXPECT_TRUE(capture.Lines().empty());
    } else {
        EXPECT_EQ(capture.Count(GetParam().message), 1u);
    }
}

// "cfg/x.xml" and the empty path are accepted because neither contains "./", so a result of 0 does
// not mean that the path is absolute or non-empty. Dots inside names, as in "c..d", pass because
// no slash follows them directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePath,
    ::testing::Values(PathCase{"Null", nullptr, -1, "Input selflearn path is null"},
                      PathCase{"Absolute", "/vendor/etc/camera/eis.xml", 0, nullptr},
                      PathCase{"ParentComponent", "/vendor/../etc/x.xml", -1, "it is not absulate path"},
                      PathCase{"LeadingDotSlash", "./x.xml", -1, "it is not absulate path"},
                      PathCase{"DotSlashInside", "/a/./b", -1, "it is not absulate path"},
                      PathCase{"NameEndingInDot", "/a/b./c", -1, "it is not absulate path"},
                      PathCase{"RelativeWithoutDots", "cfg/x.xml", 0, nullptr},
                      PathCase{"DotsInNames", "/a.b/c..d/e.xml", 0, nullptr}, PathCase{"Empty", "", 0, nullptr}),
    CaseName<PathCase>);

}  // namespace
