// ORB front end: records, checks, crop, conversion and luma copies by hand-worked cases, and the job on worker 0
// of a stream's pool with a test matcher.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/EisInitRelease.h"
#include "core/STBHeader.h"
#include "core/orb/ORBProcess.h"
#include "support/EntryStream.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using ruvov3test::FakeAllocator;
using ruvov3test::LogCapture;
using ruvov3test::NewStream;

// ---- records ------------------------------------------------------------------------------------------------

struct LayoutRow {
    const char* name;
    size_t actual;
    // Byte counts as literals, so a field that is moved, added or resized shows up as a failed row
    // instead of a silent mismatch with the host's records.
    size_t expected;
};
RUVOV3_PRINT_ROW_BY_NAME(LayoutRow)

class OrbRecordLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(OrbRecordLayout, MatchesTheHostsLayout) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// The numbers hold for 8-byte pointers: matches sits at 192 and matchNum follows at 200. The
// request and reply sizes, 1132 and 1228, are not multiples of 8 although both records hold a
// pointer, so these records must stay packed to an alignment of 4 or less. Natural alignment would
// round them up to 1136 and 1232.
INSTANTIATE_TEST_SUITE_P(
    Rows, OrbRecordLayout,
    ::testing::Values(LayoutRow{"init_size", sizeof(OrbInitParam), 72},
                      LayoutRow{"init_max_width", offsetof(OrbInitParam, orbImageMaxWidth), 4},
                      LayoutRow{"init_max_height", offsetof(OrbInitParam, orbImageMaxHeight), 8},
                      LayoutRow{"init_thread", offsetof(OrbInitParam, thread), 16},
                      LayoutRow{"init_callback_handle", offsetof(OrbInitParam, callbackHandle), 24},
                      LayoutRow{"init_orbprc", offsetof(OrbInitParam, orbprc), 32},
                      LayoutRow{"init_allocator", offsetof(OrbInitParam, allocator), 40},
                      LayoutRow{"init_ransac", offsetof(OrbInitParam, isRansacOn), 64},
                      LayoutRow{"thread_pool_word", offsetof(OrbThreadRecord, pool), 8},
                      LayoutRow{"request_size", sizeof(OrbMatchRequest), 1132},
                      LayoutRow{"request_height", offsetof(OrbMatchRequest, height), 4},
                      LayoutRow{"request_image", offsetof(OrbMatchRequest, image), 8},
                      LayoutRow{"reply_size", sizeof(OrbMatchReply), 1228},
                      LayoutRow{"reply_matches", offsetof(OrbMatchReply, matches), 192},
                      LayoutRow{"reply_count", offsetof(OrbMatchReply, matchNum), 200},
                      LayoutRow{"frame_size", sizeof(OpenClFrameInfoTag), 192},
                      LayoutRow{"frame_stride", offsetof(OpenClFrameInfoTag, stride), 24},
                      LayoutRow{"frame_format", offsetof(OpenClFrameInfoTag, frameFormat), 32},
                      LayoutRow{"frame_result", offsetof(OpenClFrameInfoTag, orbResultPointer), 48},
                      LayoutRow{"crop_size", sizeof(OrbImagePosRes), 20},
                      LayoutRow{"result_size", sizeof(OrbResult), 28848},
                      LayoutRow{"selection_size", sizeof(FrontSelectInfo), 28}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- test matcher ---------------------------------------------------------------------------------------

// Answers its match list; records what it saw. Runs on worker 0: read it only after waiting for the worker.
struct TestMatcher {
    // Four floats per match in the order previous x, previous y, current x, current y. The reply
    // points straight into this vector, so it must not be resized or destroyed while a job may
    // still read the answer.
    std::vector<float> matches;
    // Makes the call return -1 with the reply left as it came. The call is still counted and its
    // arguments are still recorded.
    bool answerNothing = false;
    int calls = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    const zir_ibuf* image = nullptr;
    uint32_t requestSize = 0;
    uint32_t replySize = 0;
    std::string thread;
    std::vector<int> countsByCall;  // when set, call i answers countsByCall[i % size] of the matches

    // Has the signature of the orbprc callback; self is the callbackHandle given at creation,
    // which InitRecord sets to the TestMatcher. A return of 0 means the reply was filled in.
    static int Call(void* self, OrbMatchRequest* request, uint32_t requestSize, OrbMatchReply* reply,
                    uint32_t replySize) {
        TestMatcher* m = static_cast<TestMatcher*>(self);
        char name[32] = {0};
        // The name is taken inside the call because it identifies the thread that runs it; a test
        // can then tell the worker from its own thread.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        m->thread = name;
        m->width = request->width;
        m->height = request->height;
        m->image = request->image;
        m->requestSize = requestSize;
        m->replySize = replySize;
        // The index is the count before this call, so the first call has index 0 and picks
        // countsByCall[0].
        const int call = m->calls++;
        if (m->answerNothing) return -1;
        reply->matches = m->matches.data();
        reply->matchNum = static_cast<int32_t>(m->matches.size() / 4);
        if (!m->countsByCall.empty()) {
            // Overrides the count but not the list, so an entry must not exceed matches.size() /
            // 4, or the front end would read past the vector.
            reply->matchNum = m->countsByCall[static_cast<size_t>(call) % m->countsByCall.size()];
        }
        return 0;
    }
};

// Matches in 1/64 luma pixel, all well inside a 1280 x 720 crop.
std::vector<float> GridMatches(int n) {
    // Match 0 is previous (640, 640) and current (704, 768), which is pixel (10, 10) moving by 1
    // right and 2 down. There are 100 matches to a row, so match 1199 starts at pixel (109, 21),
    // and even 1500 matches reach no further down than row 24 before the movement is added.
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(10 + i % 100) * 64.0f;
        const float y = static_cast<float>(10 + i / 100) * 64.0f;
        v.insert(v.end(), {x, y, x + 64.0f, y + 128.0f});
    }
    return v;
}

// Builds a record that OrbInit accepts, from which tests spoil one field at a time. It holds plain
// pointers to the thread record, matcher and allocator, so the caller must keep all three alive as
// long as they can be used.
OrbInitParam InitRecord(const OrbThreadRecord* thread, TestMatcher* matcher, const zir_algo_mem_allocator_t* alloc) {
    OrbInitParam p;
    // Clears the fields not set below as well as the padding, so the record has no indeterminate
    // bytes.
    std::memset(&p, 0, sizeof(p));
    p.maxMatchedNum = 1200;
    p.orbImageMaxWidth = 1280;
    p.orbImageMaxHeight = 720;
    p.thread = thread;
    p.callbackHandle = matcher;
    p.orbprc = &TestMatcher::Call;
    p.allocator = alloc;
    p.isRansacOn = 1;
    return p;
}

// ---- creation and per-frame checks ------------------------------------------------------------------------

struct InitRow {
    const char* name;
    size_t size;
    uint32_t maxWidth;
    bool nullMatcher;
    bool accepted;
    const char* line;  // error line when refused
};
RUVOV3_PRINT_ROW_BY_NAME(InitRow)

class OrbInitCheck : public ::testing::TestWithParam<InitRow> {};

// Checks a refusal three ways: no handle, the specific log line followed by the general one, and
// the same verdict from CheckOrbInitParam called directly.
TEST_P(OrbInitCheck, AcceptsOrRefusesWithItsLine) {
    const InitRow& r = GetParam();
    FakeAllocator alloc;
    TestMatcher matcher;
    // No pool is needed to create a handle: the width_128 row is accepted with this null one.
    const OrbThreadRecord thread{0, nullptr};
    OrbInitParam p = InitRecord(&thread, &matcher, alloc.Record());
    p.orbImageMaxWidth = r.maxWidth;
    if (r.nullMatcher) p.orbprc = nullptr;
    LogCapture log;
    // The size is passed apart from the record, so that a caller built with another record layout
    // can be refused; the size_71 row is one byte short.
    ORBHandle* handle = OrbInit(&p, r.size);
    EXPECT_EQ(handle != nullptr, r.accepted);
    if (!r.accepted) {
        EXPECT_TRUE(log.Contains(r.line)) << r.line;
        EXPECT_TRUE(log.Contains("check param failed, -2147483641"));
        EXPECT_EQ(CheckOrbInitParam(&p, r.size), RC_InvalidArgument);
    } else {
        EXPECT_EQ(handle->cfg.width, r.maxWidth);
        EXPECT_EQ(handle->orbCurProc, 0u);
        // The last slot must start out empty because it is the one handed out after the first job,
        // when no earlier result exists.
        EXPECT_EQ(handle->orbResultList[49].matchedNum, 0);
        // Creation allocates no image buffer; that waits for the first frame, whose size decides
        // the crop.
        EXPECT_EQ(handle->image.buffer, nullptr);
    }
    // Reached for refused rows too, so OrbDestroy has to accept a null handle.
    OrbDestroy(handle);
}

// 127 and 128 straddle the smallest accepted width. The 720 in the expected text is the height
// left in place by InitRecord.
INSTANTIATE_TEST_SUITE_P(Rows, OrbInitCheck,
                         ::testing::Values(InitRow{"size_71", 71, 1280, false, false, "input size 71, algo size 72"},
                                           InitRow{"width_127", 72, 127, false, false,
                                                   "orb image max width(127) and height(720) are invalid"},
                                           InitRow{"width_128", 72, 128, false, true, ""},
                                           InitRow{"no_matcher", 72, 1280, true, false,
                                                   "init param check failed, thread"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct FrameCheckRow {
    const char* name;
    int64_t width;
    int64_t height;
    bool buffer;
    // What CheckOrbProcessParam returns. OrbProcess reports the same refusal under a different
    // code, RC_InvalidArgument, so the two are compared separately.
    ResultCode check;
};
RUVOV3_PRINT_ROW_BY_NAME(FrameCheckRow)

class OrbFrameCheck : public ::testing::TestWithParam<FrameCheckRow> {};

// The side limits are exclusive: 512 and 10240 are refused while 513 and 10239 pass. The height
// has a row for its lower limit.
TEST_P(OrbFrameCheck, RefusesSidesOutsideTheRangeAndMissingImages) {
    const FrameCheckRow& r = GetParam();
    FakeAllocator alloc;
    TestMatcher matcher;
    const OrbThreadRecord thread{0, nullptr};
    const OrbInitParam p = InitRecord(&thread, &matcher, alloc.Record());
    ORBHandle* handle = OrbInit(&p, sizeof(p));
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image(16, 0);
    OpenClFrameInfoTag frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.width = r.width;
    frame.height = r.height;
    frame.stride = r.width;
    frame.frameFormat = 2;  // no luma copy, so the tiny buffer is never read
    frame.buffer = r.buffer ? image.data() : nullptr;
    EXPECT_EQ(CheckOrbProcessParam(handle, &frame), r.check);
    const ResultCode process = OrbProcess(handle, &frame, 1, 8, "preview");
    EXPECT_EQ(process, r.check == RC_OK ? RC_OK : RC_InvalidArgument);
    // A refused frame must not advance the count, since the result slots are chosen by job order
    // and a skipped number would shift them.
    EXPECT_EQ(handle->count, r.check == RC_OK ? 1u : 0u);
    OrbDestroy(handle);
}

INSTANTIATE_TEST_SUITE_P(Rows, OrbFrameCheck,
                         ::testing::Values(FrameCheckRow{"width_512", 512, 600, true, RC_Error},
                                           FrameCheckRow{"width_513", 513, 600, true, RC_OK},
                                           FrameCheckRow{"width_10239", 10239, 600, true, RC_OK},
                                           FrameCheckRow{"width_10240", 10240, 600, true, RC_Error},
                                           FrameCheckRow{"height_512", 1000, 512, true, RC_Error},
                                           FrameCheckRow{"no_image", 1000, 600, false, RC_Error}),
                         [](const auto& row) { return std::string(row.param.name); });

// The codes differ by function: UpdateOrbResult answers a null handle with RC_Error, the other two
// with RC_InvalidArgument.
TEST(OrbFrameCheck, NullHandleOrFrameIsAnInvalidArgument) {
    OpenClFrameInfoTag frame;
    std::memset(&frame, 0, sizeof(frame));
    EXPECT_EQ(CheckOrbProcessParam(nullptr, &frame), RC_InvalidArgument);
    EXPECT_EQ(OrbProcess(nullptr, &frame, 0, 0, "preview"), RC_InvalidArgument);
    EXPECT_EQ(UpdateOrbResult(nullptr, &frame), RC_Error);
}

TEST(GetOrbResult, WritesNothing) {
    // An arbitrary non-null marker that is compared but not dereferenced; a call that stored null
    // or a real result would change it.
    OrbResult* out = reinterpret_cast<OrbResult*>(0x1234);
    EXPECT_EQ(GetOrbResult(5, 1, 8, "preview", &out), RC_OK);
    EXPECT_EQ(out, reinterpret_cast<OrbResult*>(0x1234));
    EXPECT_EQ(GetOrbResult(5, 1, 8, "preview", nullptr), RC_InvalidArgument);
}

// ---- crop and conversion ------------------------------------------------------------------------------

struct CropRow {
    const char* name;
    int64_t srcWidth, srcHeight;
    uint32_t maxWidth, maxHeight;
    // The expected crop: its size, then its top left corner in source pixels.
    uint32_t width, height, startX, startY;
};
RUVOV3_PRINT_ROW_BY_NAME(CropRow)

class OrbCrop : public ::testing::TestWithParam<CropRow> {};

// The crop width is rounded down to a multiple of 128 and the height is just limited to the
// maximum. Each start is half of what is left over, rounded down.
TEST_P(OrbCrop, IsCentredAndOfWholeBlocksWide) {
    const CropRow& r = GetParam();
    OrbImagePosRes pos{};
    CalcOrbImagePosRes(r.srcWidth, r.srcHeight, OrbImageCfg{r.maxWidth, r.maxHeight}, pos);
    EXPECT_EQ(pos.downScale, 1);
    EXPECT_EQ(pos.width, r.width);
    EXPECT_EQ(pos.height, r.height);
    EXPECT_EQ(pos.startX, r.startX);
    EXPECT_EQ(pos.startY, r.startY);
}

// Full HD leaves 640 columns and 360 rows, hence start (320, 180). The 1000 wide frame fits 7
// blocks of 128, which is 896, and (1000 - 896) / 2 = 52; its 600 rows are below the maximum, so
// startY is 0. For 4001 x 3001 the margins 2977 and 1977 are odd and halve to 1488 and 988.
INSTANTIATE_TEST_SUITE_P(Rows, OrbCrop,
                         ::testing::Values(CropRow{"full_hd_into_720p", 1920, 1080, 1280, 720, 1280, 720, 320, 180},
                                           CropRow{"narrow_frame", 1000, 600, 1280, 720, 896, 600, 52, 0},
                                           CropRow{"odd_margins", 4001, 3001, 1024, 1024, 1024, 1024, 1488, 988}),
                         [](const auto& row) { return std::string(row.param.name); });

// A coordinate becomes value / 64 plus the crop's start, so 128 in x gives 2 + 320 = 322. Both
// ends of a match must lie strictly inside the frame; one end on the border drops the pair.
TEST(ConvertOrbResult, MovesMatchesIntoSourcePixelsAndDropsThoseOnTheBorder) {
    const OrbImagePosRes pos{1, 320, 180, 1280, 720};
    const std::vector<float> matches = {0,         64,  128,       64,    // pre (320, 181), cur (322, 181)
                                        -320 * 64, 64,  128,       64,    // pre x lands on 0: dropped
                                        64,        64,  1600 * 64, 64,    // cur x lands on 1920, the width: dropped
                                        640,       320, 704,       384};  // pre (330, 185), cur (331, 186)
    auto out = std::make_unique<OrbResult>();
    // The return value is a status, not the number of matches kept; that number is in matchedNum.
    EXPECT_EQ(ConvertOrbResult(matches.data(), 4, 1920, 1080, pos, *out), 0);
    ASSERT_EQ(out->matchedNum, 2);
    EXPECT_FLOAT_EQ(out->preX[0], 320.0f);
    EXPECT_FLOAT_EQ(out->preY[0], 181.0f);
    EXPECT_FLOAT_EQ(out->curX[0], 322.0f);
    EXPECT_FLOAT_EQ(out->curY[0], 181.0f);
    // Kept matches are packed without gaps: the fourth input lands at index 1 because the two
    // before it were dropped.
    EXPECT_FLOAT_EQ(out->preX[1], 330.0f);
    EXPECT_FLOAT_EQ(out->curY[1], 186.0f);
}

// None of these matches falls on a border, so the limit alone shortens the list. Index 1199
// holding x 10 + 99 shows that the first matches are kept in input order.
TEST(ConvertOrbResult, TakesAtMostTheRecordsCapacity) {
    const std::vector<float> matches = GridMatches(1500);
    auto out = std::make_unique<OrbResult>();
    ConvertOrbResult(matches.data(), 1500, 1920, 1080, OrbImagePosRes{1, 320, 180, 1280, 720}, *out);
    EXPECT_EQ(out->matchedNum, kOrbMaxMatches);
    EXPECT_FLOAT_EQ(out->preX[1199], 320.0f + 10.0f + 99.0f);
}

// ---- luma copies ----------------------------------------------------------------------------------------

// Luma of pixel (r, c) is 10 r + c + 1; chroma and row padding are 0xEE.
std::vector<uint8_t> Nv21(int width, int height, int stride) {
    // Sized by the larger of stride and width, because some rows deliberately give a stride below
    // the width and the fill loop must still stay within the vector. Luma takes width x height
    // bytes and the chroma half as much again.
    std::vector<uint8_t> v(static_cast<size_t>(std::max(stride, width)) * height * 3 / 2, 0xEE);
    for (int r = 0; r < height; ++r) {
        // The value wraps at 256 on large images: row 180, column 320 gives 2121, stored as 73.
        // Expectations on such images need the same cast.
        for (int c = 0; c < width; ++c) v[static_cast<size_t>(r * stride + c)] = static_cast<uint8_t>(10 * r + c + 1);
    }
    return v;
}

// Two bytes per pixel with luma in the odd ones. The stride counts pixels, not bytes, so row r
// starts at byte r * 2 * stride.
std::vector<uint8_t> Uyvy(int width, int height, int stride) {
    std::vector<uint8_t> v(static_cast<size_t>(std::max(stride, width)) * height * 2, 0xEE);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            v[static_cast<size_t>(r * 2 * stride + 2 * c + 1)] = static_cast<uint8_t>(10 * r + c + 1);
    }
    return v;
}

using CopyFunc = int (*)(uint8_t*, const uint8_t*, int, int, int, int, int, int, int, int, int, int);

struct CopyRow {
    const char* name;
    CopyFunc copy;
    int format;
    int srcWidth, srcHeight, srcStride;
    int dstWidth, dstHeight, startX, startY;
    // For DownSampleAndCropCPU the start is counted in scaled pixels: output (i, j) reads source
    // column (startX + i) * 2 and row (startY + j) * 2 at scale 2. The copies that do not scale
    // are given 0 here.
    int downScale;
    int result;
    // An empty list goes with a refused copy, where the destination must keep its fill bytes.
    std::vector<uint8_t> expected;  // dstHeight x dstWidth; empty: untouched
};
RUVOV3_PRINT_ROW_BY_NAME(CopyRow)

class LumaCopy : public ::testing::TestWithParam<CopyRow> {};

// Fills the destination with 0x55, unlike the 0xEE of chroma and padding, so a partial write
// before a refusal and a read from the wrong source bytes both show.
TEST_P(LumaCopy, CopiesTheCropsLumaOrNothing) {
    const CopyRow& r = GetParam();
    const std::vector<uint8_t> src = r.format == kOrbFormatUYVY ? Uyvy(r.srcWidth, r.srcHeight, r.srcStride)
                                                                : Nv21(r.srcWidth, r.srcHeight, r.srcStride);
    const size_t dstBytes = static_cast<size_t>(std::max(r.dstWidth, 1) * std::max(r.dstHeight, 1));
    std::vector<uint8_t> dst(dstBytes, 0x55);
    // The argument order is height before width, the reverse of the row's fields, and the stride
    // comes between the source's two. dstWidth is passed twice, as the destination has no row
    // padding.
    EXPECT_EQ(r.copy(dst.data(), src.data(), r.srcHeight, r.srcStride, r.srcWidth, r.dstHeight, r.dstWidth, r.dstWidth,
                     r.startX, r.startY, r.downScale, r.format),
              r.result);
    EXPECT_EQ(dst, r.expected.empty() ? std::vector<uint8_t>(dstBytes, 0x55) : r.expected);
}

// nv21_crop starts at column 2 of row 1, so its first byte is 10 + 2 + 1 = 13. The by_format rows
// end exactly at the last column and row and must pass. Column 5 plus 4 is 9, beyond the width of
// 8, and is refused although the stride of 10 would hold it. scaled_by_two reads columns 2, 4, 6
// of rows 0 and 2. scaled_clamped wants column 8 and row 4, which are pulled back to 7 and 3,
// giving 27, 28, 37, 38.
INSTANTIATE_TEST_SUITE_P(
    Rows, LumaCopy,
    ::testing::Values(
        CopyRow{"nv21_crop",
                DownSampleAndCropCPUScaleOneNV21,
                0,
                8,
                4,
                10,
                4,
                2,
                2,
                1,
                0,
                0,
                {13, 14, 15, 16, 23, 24, 25, 26}},
        CopyRow{"uyvy_crop",
                DownSampleAndCropCPUScaleOneUYVY,
                4,
                8,
                4,
                10,
                4,
                2,
                2,
                1,
                0,
                0,
                {13, 14, 15, 16, 23, 24, 25, 26}},
        CopyRow{"uyvy_whole", DownSampleAndCropCPUScaleOneUYVY, 4, 3, 2, 3, 3, 2, 0, 0, 0, 0, {1, 2, 3, 11, 12, 13}},
        CopyRow{"by_format_uyvy", DownSampleAndCropCPUScaleOne, 4, 8, 4, 8, 2, 1, 6, 3, 0, 0, {37, 38}},
        CopyRow{"by_format_plain", DownSampleAndCropCPUScaleOne, 0, 8, 4, 8, 2, 1, 6, 3, 0, 0, {37, 38}},
        CopyRow{"nv21_rows_past_the_end", DownSampleAndCropCPUScaleOneNV21, 0, 8, 4, 10, 4, 2, 0, 3, 0, -1, {}},
        CopyRow{"nv21_columns_past_the_end", DownSampleAndCropCPUScaleOneNV21, 0, 8, 4, 10, 4, 2, 5, 0, 0, -1, {}},
        CopyRow{"nv21_negative_start", DownSampleAndCropCPUScaleOneNV21, 0, 8, 4, 10, 4, 2, -1, 0, 0, -1, {}},
        CopyRow{"nv21_stride_below_width", DownSampleAndCropCPUScaleOneNV21, 0, 8, 4, 6, 4, 2, 2, 1, 0, -1, {}},
        CopyRow{"uyvy_stride_below_width", DownSampleAndCropCPUScaleOneUYVY, 4, 8, 4, 6, 4, 2, 2, 1, 0, -1, {}},
        CopyRow{"scaled_by_two", DownSampleAndCropCPU, 0, 8, 4, 8, 3, 2, 1, 0, 2, 0, {3, 5, 7, 23, 25, 27}},
        CopyRow{"scaled_clamped", DownSampleAndCropCPU, 4, 8, 4, 8, 2, 2, 3, 1, 2, 0, {27, 28, 37, 38}},
        CopyRow{"scaled_stride_below_width", DownSampleAndCropCPU, 0, 8, 4, 6, 3, 2, 1, 0, 2, -1, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- the front end on a stream --------------------------------------------------------------------------

constexpr int kFrameW = 1920;
constexpr int kFrameH = 1080;

// A started stream whose ORB handle slot holds a front end over the stream's pool and a test matcher.
class OrbOnStream : public ::testing::Test {
  protected:
    // Relies on alloc_ being declared before stream_, as members are initialised in declaration
    // order.
    OrbOnStream() : stream_(alloc_.Record()) {}

    void SetUp() override {
        stb_ = stream_.get();
        ASSERT_NE(stb_, nullptr);
        // Unlike the creation tests, this record carries the stream's real pool, so jobs do run.
        thread_ = OrbThreadRecord{stb_->subThreadNum, stb_->threadPool};
        // The image record the allocator answers with; a null here makes the buffer's creation
        // fail.
        alloc_.ibufAnswer = &ibuf_;
        // A recognisable pattern, so a test can tell that the record was copied into the handle
        // byte for byte.
        std::memset(&ibuf_, 0x5A, sizeof(ibuf_));
        matcher_.matches = GridMatches(8);
        const OrbInitParam p = InitRecord(&thread_, &matcher_, alloc_.Record());
        stb_->ORBHandle = OrbInit(&p, sizeof(p));  // released by the stream
        ASSERT_NE(stb_->ORBHandle, nullptr);
        handle_ = stb_->ORBHandle;
        // The schedule starts a job only when the current frame has ORB switched on.
        StbFrameBack(stb_, 0)->orbEnable = 1;
        image_ = Nv21(kFrameW, kFrameH, kFrameW);
    }

    // Stores just the pointer to the pixels and assumes rows without padding. The caller keeps the
    // pixels alive until the job has been waited for.
    OpenClFrameInfoTag MakeFrame(int64_t width, int64_t height, int format, uint8_t* buffer) {
        OpenClFrameInfoTag f;
        std::memset(&f, 0, sizeof(f));
        f.buffer = buffer;
        f.width = width;
        f.height = height;
        f.stride = width;
        f.frameFormat = format;
        return f;
    }

    // Places the frame in the interface slot the job schedule reads and runs the schedule.
    int Schedule(const OpenClFrameInfoTag& frame) {
        InterfaceFrameBlock& block = stb_->interfaceFrames;
        // The slot before writeIndex in the ring of 50; adding 49 instead of subtracting 1 keeps
        // the index from going negative, so 0 gives 49 and 5 gives 4. writeIndex itself is not
        // moved, so repeated calls reuse the same slot.
        block.frames[(block.writeIndex + 49) % 50] = frame;
        return OrbProcessSchedule(stb_);
    }
    // Needed before reading the matcher, the image buffer or job.status, which the worker writes.
    void Wait() { WaitForSubThreadDone(stb_->threadPool, SUB_THREAD_ORB); }
    // No job may outlive the matcher it calls.
    void TearDown() override {
        if (stb_ != nullptr) Wait();
    }

    // The order of these members matters. The allocator is destroyed last, after the stream has
    // released the ORB handle through it, while the matcher goes before the stream, which is why
    // TearDown waits for the worker.
    FakeAllocator alloc_;
    NewStream stream_;
    _stb_header_t* stb_ = nullptr;
    OrbThreadRecord thread_{};
    zir_ibuf ibuf_{};
    TestMatcher matcher_;
    ORBHandle* handle_ = nullptr;
    std::vector<uint8_t> image_;
};

TEST_F(OrbOnStream, RunsTheMatcherOnWorkerZeroAndConvertsItsAnswer) {
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(matcher_.calls, 1);
    EXPECT_EQ(matcher_.thread, "EIS_Sub");
    EXPECT_EQ(matcher_.width, 1280u);
    EXPECT_EQ(matcher_.height, 720u);
    EXPECT_EQ(matcher_.requestSize, 1132u);
    EXPECT_EQ(matcher_.replySize, 1228u);
    // The matcher is given the handle's own copy of the image record, not the allocator's.
    EXPECT_EQ(matcher_.image, &handle_->image.ibuf);
    EXPECT_EQ(std::memcmp(&handle_->image.ibuf, &ibuf_, sizeof(ibuf_)), 0);
    EXPECT_EQ(handle_->job.status, 0);
    const OrbResult& slot = handle_->orbResultList[0];
    EXPECT_EQ(slot.srcWidth, kFrameW);
    EXPECT_EQ(slot.srcHeight, kFrameH);
    ASSERT_EQ(slot.matchedNum, 8);
    EXPECT_FLOAT_EQ(slot.preX[0], 320.0f + 10.0f);
    EXPECT_FLOAT_EQ(slot.curY[0], 180.0f + 10.0f + 2.0f);
    // The luma of the centred crop, row 0 of the buffer being source row 180 from column 320.
    ASSERT_NE(handle_->image.buffer, nullptr);
    // 10 * 180 + 320 + 1 = 2121, which wraps to 73.
    EXPECT_EQ(handle_->image.buffer[0], static_cast<uint8_t>(10 * 180 + 320 + 1));
    // The last byte of the crop: source row 180 + 719 = 899 and column 320 + 1279 = 1599. The rows
    // in the buffer are packed at the crop's width of 1280.
    EXPECT_EQ(handle_->image.buffer[1280 * 719 + 1279], static_cast<uint8_t>(10 * 899 + 1599 + 1));
    EXPECT_EQ(StbFrameBack(stb_, 0)->frameCameraId, stb_->cameraId);
    ASSERT_EQ(alloc_.allocs.size(), 1u);
    EXPECT_EQ(alloc_.allocs[0].size, 1280u * 720u);  // already a whole number of 4096-byte pages
    EXPECT_EQ(alloc_.allocs[0].tag, "ViVedidIravODA");
}

TEST_F(OrbOnStream, CapsTheAnswerAtTheRecordsCapacity) {
    matcher_.matches = GridMatches(1500);
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(handle_->orbResultList[0].matchedNum, kOrbMaxMatches);
}

// The schedule still returns 0, because the matcher runs later on the worker; its failure can be
// seen only in job.status and in the empty slot.
TEST_F(OrbOnStream, AFailedMatcherLeavesTheSlotEmpty) {
    matcher_.answerNothing = true;
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(handle_->job.status, RC_Error);
    EXPECT_EQ(handle_->orbResultList[0].matchedNum, 0);
}

TEST_F(OrbOnStream, NoJobWithoutAHandleOrWithTheFramesOrbOff) {
    StbFrameBack(stb_, 0)->orbEnable = 0;
    EXPECT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(handle_->count, 0u);
    StbFrameBack(stb_, 0)->orbEnable = 1;
    // 512 is the widest refused width at the lower end, so this frame gets past the switch and is
    // stopped by the frame check, again without being counted.
    EXPECT_EQ(Schedule(MakeFrame(512, kFrameH, kOrbFormatNV21, image_.data())), RC_Error);
    EXPECT_EQ(handle_->count, 0u);
}

TEST_F(OrbOnStream, ReusesTheBufferWhileTheCropStaysAndCopiesNoLumaForOtherFormats) {
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    std::vector<uint8_t> other(image_.size(), 0x11);
    // Same size, so the same crop and buffer, but a format without a luma copy: the matcher runs
    // again and the 0x11 bytes must not appear in the buffer.
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, 2, other.data())), 0);
    Wait();
    EXPECT_EQ(matcher_.calls, 2);
    EXPECT_EQ(alloc_.allocs.size(), 1u);
    EXPECT_EQ(handle_->image.buffer[0], static_cast<uint8_t>(10 * 180 + 320 + 1));  // the first frame's luma
    ASSERT_EQ(Schedule(MakeFrame(1000, 600, kOrbFormatNV21, image_.data())), 0);
    Wait();
    // The new crop of 896 x 600 replaces the old buffer: one block freed and a second one
    // allocated.
    EXPECT_EQ(alloc_.allocs.size(), 2u);
    EXPECT_EQ(alloc_.frees.size(), 1u);
    EXPECT_EQ(handle_->image.head.width, 896u);
    EXPECT_EQ(handle_->image.head.startX, 52u);
    // The pixels were laid out with a stride of 1920 while this frame claims 1000. That does not
    // matter here, because the crop starts in row 0 and its first byte is column 52 under either
    // stride.
    EXPECT_EQ(handle_->image.buffer[0], static_cast<uint8_t>(52 + 1));
}

TEST_F(OrbOnStream, CreatesTheBufferAgainAfterAFailedCreation) {
    // Fails a single allocation, so the next frame finds the allocator working again.
    alloc_.failNextMalloc = true;
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(handle_->job.status, RC_OutOfMemory);
    EXPECT_EQ(handle_->image.buffer, nullptr);
    // A width of 0 matches no real crop, so the next frame of the same size cannot be mistaken for
    // one whose buffer already exists.
    EXPECT_EQ(handle_->image.head.width, 0u);
    EXPECT_EQ(matcher_.calls, 0);
    EXPECT_EQ(handle_->orbResultList[0].matchedNum, 0);

    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    Wait();
    // The failed request is counted as well, hence 2 after one failure and one success.
    EXPECT_EQ(alloc_.allocs.size(), 2u);
    ASSERT_NE(handle_->image.buffer, nullptr);
    EXPECT_EQ(handle_->image.buffer[0], static_cast<uint8_t>(10 * 180 + 320 + 1));
    // The failed job used up slot 0, so the next one writes slot 1.
    EXPECT_EQ(handle_->orbResultList[1].matchedNum, 8);

    // A missing image record fails the creation as well, and frees the block it got.
    alloc_.ibufAnswer = nullptr;
    // The changed frame size forces a new buffer; with the old crop the existing one would be
    // reused and the missing record would go unnoticed.
    ASSERT_EQ(Schedule(MakeFrame(1000, 600, kOrbFormatNV21, image_.data())), 0);
    Wait();
    EXPECT_EQ(handle_->job.status, RC_Error);
    EXPECT_EQ(handle_->image.buffer, nullptr);
    // Covers both blocks: the old buffer released for the new crop and the new block given back
    // after the failure.
    EXPECT_EQ(alloc_.Outstanding(), 0u);
}

// Counting calls from 0, call i writes slot i % 50 with 1 + i % 7 matches. After frame c the slot
// of call c - 2 is handed out: frame 2 gets slot 0 with 1 match, frame 51 gets slot 49 with 1 + 49
// % 7 = 1, and frame 52 gets slot 0 again, now with 1 + 50 % 7 = 2. Seven counts do not divide
// evenly into 50 slots, so a stale slot would show a different number.
TEST_F(OrbOnStream, HandsOutTheSlotOfTheJobBeforeTheLatestOverFiftyFrames) {
    matcher_.matches = GridMatches(7);
    matcher_.countsByCall = {1, 2, 3, 4, 5, 6, 7};
    OpenClFrameInfoTag frame = MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data());
    OpenClFrameInfoTag resultFrame = frame;
    for (int c = 1; c <= 53; ++c) {
        ASSERT_EQ(OrbProcess(handle_, &frame, 1, 8, "preview"), RC_OK);
        ASSERT_EQ(UpdateOrbResult(handle_, &resultFrame), RC_OK);
        // The same as c - 2 modulo 50, written so that frame 1 gives 49 instead of a negative
        // index.
        const int slot = (c + 48) % 50;
        ASSERT_EQ(resultFrame.orbResultPointer, &handle_->orbResultList[slot]) << "frame " << c;
        // Slot 49 is first written by job 49; before that it is empty.
        const int expected = c == 1 ? 0 : 1 + (c - 2) % 7;
        // Read without a Wait, so the job before the latest must already be finished by this
        // point, even if the latest is still running.
        EXPECT_EQ(resultFrame.orbResultPointer->matchedNum, expected) << "frame " << c;
    }
    EXPECT_EQ(handle_->count, 53u);
    // count keeps the running total while orbCurProc wraps at 50, so 53 leaves 3.
    EXPECT_EQ(handle_->orbCurProc, 3u);
    Wait();
}

TEST_F(OrbOnStream, ResultScheduleFillsTheInterfaceSlotTwoBack) {
    InterfaceFrameBlock& block = stb_->interfaceFrames;
    // With 5, both schedules place their frame in slot 4, and the result must go to slot 3, two
    // behind writeIndex. Two jobs are needed so that the one before the latest is a real job, the
    // one that wrote result slot 0.
    block.writeIndex = 5;
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    ASSERT_EQ(Schedule(MakeFrame(kFrameW, kFrameH, kOrbFormatNV21, image_.data())), 0);
    EXPECT_EQ(UpdateOrbResultSchedule(stb_), RC_OK);
    EXPECT_EQ(block.frames[3].orbResultPointer, &handle_->orbResultList[0]);
    EXPECT_EQ(block.frames[3].orbResultPointer->matchedNum, 8);
    Wait();
    stb_->ORBHandle = nullptr;
    EXPECT_EQ(UpdateOrbResultSchedule(stb_), RC_Error);
    // Puts the handle back so that the stream can release it; left null, it would leak.
    stb_->ORBHandle = handle_;
}

}  // namespace
