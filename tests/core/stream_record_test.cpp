// The stream parameter record a start hands to the stream constructor, and the handle's stream lifecycle.
// This executable supplies its own stream lifecycle functions, which take precedence over the library's: they
// record every call and answer a token stream when a test asks for one. Its non-throwing operator new can be
// made to fail once, for one allocation size.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/STB.h"
#include "core/VURAVAHandle.h"
#include "core/VURAVAInterface.h"
#include "logging/EisLog.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RecordBuilders.h"
#include "support/TempFiles.h"

namespace {

// The arguments of one stb_header_initialize call. The nine floats sit in values in parameter
// order, from gyroOffset at 0 to maxLensPosCode at 8, so a test can compare them with one array.
struct InitializeCall {
    _stb_header_t* stb;
    int imgNum;
    int resType;
    float values[9];
};

// Shared state between the replaced stream functions and the tests. SetUp assigns a fresh value,
// so call order, token numbers and the chosen answer start again for every fixture test.
struct StreamSeam {
    std::vector<std::string> calls;  // "new", "initialize", "stop:<n>", "destroy:<n>" in call order
    // A copy of the bytes, so they stay readable after StartAlgo has returned. A second start
    // replaces them.
    std::vector<uint8_t> record;     // the last record handed to the constructor
    uint64_t recordSize = 0;
    // While this is false the constructor answers null and a start ends with RC_InitFailed, yet
    // the record is captured all the same. The tests that look at record contents rely on this.
    bool answerStream = false;
    // Index of the next token in g_streams. One test may make at most eight streams, the size of
    // that array.
    int made = 0;
    InitializeCall initialize{};
};

StreamSeam g_seam;
uint8_t g_streams[8];  // token streams: never dereferenced

// Turns a token back into its number by its distance from the array's start: &g_streams[1] gives
// 1. The pointer must be one that stb_header_new handed out; null has no number.
int TokenNumber(_stb_header_t* stb) { return static_cast<int>(reinterpret_cast<uint8_t*>(stb) - g_streams); }

}  // namespace

// Defined outside the unnamed namespace because it needs external linkage to take the library
// function's place. The record is saved before the answer is chosen, so a failed construction can
// be inspected too.
_stb_header_t* stb_header_new(STBHeaderNewParamTag* param, uint64_t paramSize) {
    g_seam.calls.push_back("new");
    g_seam.recordSize = paramSize;
    // The caller's paramSize decides how many bytes are read and kept, so param must point to at
    // least that many. Tests check for 384 before they read by offset.
    g_seam.record.assign(reinterpret_cast<const uint8_t*>(param), reinterpret_cast<const uint8_t*>(param) + paramSize);
    if (!g_seam.answerStream) return nullptr;
    // The post-increment makes the first stream token 0 and the second token 1, which is how a
    // test tells an old stream from its successor.
    return reinterpret_cast<_stb_header_t*>(&g_streams[g_seam.made++]);
}

void stb_header_initialize(_stb_header_t* stb, int imgNum, int resType, float gyroOffset, float rsTime,
                           float focalLength, float exposure, float unused, float minLensPos, float maxLensPos,
                           float minLensPosCode, float maxLensPosCode) {
    g_seam.calls.push_back("initialize");
    // The order of the floats must match the expected array in
    // SuccessfulStartInitialisesTheStreamAndWritesTheResult.
    g_seam.initialize = InitializeCall{
        stb,
        imgNum,
        resType,
        {gyroOffset, rsTime, focalLength, exposure, unused, minLensPos, maxLensPos, minLensPosCode, maxLensPosCode}};
}

int stb_header_stop(_stb_header_t* stb) {
    // The token number goes into the entry, so a test sees which stream was stopped as well as
    // when: stopping the second stream records "stop:1".
    g_seam.calls.push_back("stop:" + std::to_string(TokenNumber(stb)));
    return 0;
}

void stb_header_destroy(_stb_header_t* stb) { g_seam.calls.push_back("destroy:" + std::to_string(TokenNumber(stb))); }

namespace {
// Atomic because allocations may come from several threads at once.
// HandleAllocationFailureStoresNull arms it with the size of the handle.
std::atomic<size_t> g_failNothrowSize{0};  // the next non-throwing allocation of this size answers null
}  // namespace

// Forwards to the ordinary operator new, so the memory can be released by the ordinary operator
// delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // On a mismatch compare_exchange_strong overwrites its first argument with the value it found,
    // so a copy is passed and size stays intact for the real allocation below.
    size_t failing = size;
    // Matching and disarming happen in one atomic step, so a single request fails. Armed with 100,
    // a request for 64 goes through, the first for 100 gets null and the next for 100 is served.
    if (g_failNothrowSize.compare_exchange_strong(failing, 0)) return nullptr;
    try {
        // The throwing form reports failure by exception. The handler turns that into null, since
        // an exception leaving a noexcept function would end the program.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using ruvov3test::HasMessage;
using ruvov3test::ReadAt;
using ruvov3test::StartRecord;

// These five variables lend their addresses as recognisable non-null pointers. The tests compare
// addresses or count the hooks that are set, and do not look at the values.
int g_hook0 = 0;
int g_hook1 = 0;
int g_hook2 = 0;
int g_reservedA = 0;
int g_reservedB = 0;

// Gives every test a freshly created handle. A test fills a StartRecord, passes it to Start and
// then reads the captured bytes through Record() or the handle's own fields. TearDown runs before
// the members are destroyed, so the allocator still exists when the handle is released.
class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDebugSwitches();
        g_seam = StreamSeam{};
        // The 7 returns later as the streamType word at offset 192 and as streamType[7] in the log
        // line that ends a start.
        createParam = ruvov3test::MakeCreateParam(allocator.Record(), 7);
        createParam.warpPlatformHooks[0] = &g_hook0;
        createParam.warpPlatformHooks[1] = &g_hook1;
        createParam.warpPlatformHooks[2] = &g_hook2;
        createParam.reservedParamA = &g_reservedA;
        createParam.reservedParamB = &g_reservedB;
        VURAVACreateResult createResult;
        ASSERT_EQ(CreateAlgo(&handle, &createParam, sizeof(createParam), &createResult, sizeof(createResult)), RC_OK);
        // The fill pattern shows which result bytes a start writes. After a failed start the
        // result field still reads 0xABABABAB; after a successful one it is 0 while reserved4
        // keeps 0xAB.
        std::memset(&startResult, 0xAB, sizeof(startResult));
        // Drops what creation logged, so message checks and counts see just what the test itself
        // causes.
        capture.Clear();
    }
    void TearDown() override {
        // A test that destroys the handle itself sets it to null, which keeps this from destroying
        // it a second time.
        if (handle != nullptr) {
            EXPECT_EQ(DestroyAlgo(handle), RC_OK);
        }
        ResetDebugSwitches();
    }
    ResultCode Start(StartRecord& record) {
        return StartAlgo(handle, &record.param, sizeof(record.param), &startResult, sizeof(startResult));
    }
    // Points into the captured vector, so fetch it again after another start: assigning the new
    // record may move the storage.
    const uint8_t* Record() const { return g_seam.record.data(); }

    ruvov3test::FakeAllocator allocator;
    ruvov3test::LogCapture capture;
    VURAVAHandle* handle = nullptr;
    VURAVACreateParam createParam;
    VURAVAStartResult startResult;
};

// ---- Every field of the record, filled from a start record and the sample configuration files -----------

enum class Kind { Int, Float, Pointer, Byte };

// One expected field of the record. The name also becomes the test name, so it must be unique and
// made of letters, digits and underscores. A double holds any int32 or float exactly, so casting
// value back loses nothing.
struct Field {
    std::string name;
    size_t offset;
    Kind kind;
    double value;         // Int, Float, Byte
    const void* pointer;  // Pointer; null means "the handle's allocator copy"
};

// The sample files hold the built-in defaults; the start record sets every field it can to its own value.
void SampleStartRecord(StartRecord& start) {
    // Algorithm type 3 together with the fixture's three hooks leads to tnrFlag 1 and warpPlatform
    // 4.
    start.param.algoType = 3;
    // The record carries the opposite sense: 1 here is expected as warpInMainThread 0 at offset
    // 80.
    start.param.eisAlgoConfig.isWarpInSubThread = 1;
    start.param.curCamPos = 0;
    // The camera key has the position in its upper 16 bits and the index in the lower ones:
    // position 0 and index 2 give key 2, position 1 and index 1 give 0x10001.
    start.param.curCamIndex = 2;
    start.param.imageColorSpace = 4;
    start.param.imageInOutSize = ImageInOutSize{4000, 3000, 3840, 2160};
    start.param.cameraScene = 9;
    start.param.resolutionType = 2;
    // The camera with key 8 makes teleBaseZoomRatio 1.105, not the 2.0 given here. The camera with
    // key 16 below passes on its own rate, so tele2BaseZoomRatio becomes 9.5.
    start.cameras.push_back(ruvov3test::MakeCamera(0, 8, 1, 2.0f));
    start.cameras.push_back(ruvov3test::MakeCamera(0, 16, 1, 9.5f));
    // The period is wider than its 32-bit field, so the low word is what arrives: 0x1234567890
    // becomes 0x34567890 at offset 180.
    start.oisModules.push_back(ruvov3test::MakeOisModule(0, 8, 5, 0x1234567890ull));
    // Comes after the last change to the lists, because push_back may move their storage.
    start.Wire();
}

// Expected values for SampleStartRecord. These entries and the ranges in BytesNoStepWritesStayZero
// together cover the 384 bytes without a gap, so a new field needs an entry here and its bytes
// taken out of those ranges. The float literals keep their f suffix so that the double holds the
// already rounded float.
std::vector<Field> SampleFields() {
    return {
        {"gyroOffset", 0, Kind::Float, 0.0, nullptr},
        {"img_num", 4, Kind::Int, 0, nullptr},
        {"frameWidth", 8, Kind::Int, 4000, nullptr},
        {"frameHeight", 12, Kind::Int, 3000, nullptr},
        {"outWidth", 16, Kind::Int, 3840, nullptr},
        {"outHeight", 20, Kind::Int, 2160, nullptr},
        {"rs_time", 24, Kind::Float, 0.0, nullptr},
        {"focal_length", 28, Kind::Float, 0.5f, nullptr},
        {"exposure_time", 32, Kind::Float, 0.0, nullptr},
        {"word36", 36, Kind::Float, 0.0, nullptr},
        {"minLensPos", 40, Kind::Float, 5.68f, nullptr},
        {"maxLensPos", 44, Kind::Float, 6.06f, nullptr},
        {"minLensPosCode", 48, Kind::Float, 234.0f, nullptr},
        {"maxLensPosCode", 52, Kind::Float, 897.0f, nullptr},
        {"allocator", 56, Kind::Pointer, 0, nullptr},
        {"tnrFlag", 64, Kind::Int, 1, nullptr},
        {"isStrideFixed", 68, Kind::Int, 1, nullptr},
        {"cameraId", 72, Kind::Int, 0, nullptr},
        {"sensorId", 76, Kind::Int, 2, nullptr},
        {"warpInMainThread", 80, Kind::Int, 0, nullptr},
        {"productID", 84, Kind::Int, 24, nullptr},
        {"word88", 88, Kind::Int, 20, nullptr},
        {"oisAxisSwapFlag", 92, Kind::Int, 0, nullptr},
        {"warpPlatform", 96, Kind::Int, 4, nullptr},
        {"teleBaseZoomRatio", 104, Kind::Float, 1.105f, nullptr},
        {"word108", 108, Kind::Int, 0, nullptr},
        {"tele2BaseZoomRatio", 112, Kind::Float, 9.5f, nullptr},
        {"callerHandle", 120, Kind::Pointer, 0, &ruvov3test::g_hostCallerHandle},
        {"reservedParamA", 128, Kind::Pointer, 0, &g_reservedA},
        {"orbImageMaxWidthCap", 140, Kind::Int, 1024, nullptr},
        {"orbImageMaxHeightCap", 144, Kind::Int, 1024, nullptr},
        {"forceSwitchTele", 164, Kind::Float, 10.0f, nullptr},
        {"oisAxisAngle", 168, Kind::Float, 0.0, nullptr},
        {"cameraScene", 176, Kind::Int, 9, nullptr},
        {"teleOisIndexMaxPeriod", 180, Kind::Int, 0x34567890, nullptr},
        {"mainLensType", 184, Kind::Int, 3, nullptr},
        {"frameFormat", 188, Kind::Int, 4, nullptr},
        {"streamType", 192, Kind::Int, 7, nullptr},
        {"enableRansac", 200, Kind::Int, 1, nullptr},
        {"enableORC", 204, Kind::Int, 1, nullptr},
        {"enableFrontFilter", 208, Kind::Int, 1, nullptr},
        {"enableITS", 212, Kind::Int, 0, nullptr},
        {"resType", 216, Kind::Int, 2, nullptr},
        {"gyroFrequency", 220, Kind::Float, 500.0f, nullptr},
        {"reservedParamB", 224, Kind::Pointer, 0, &g_reservedB},
        {"warpRestrictEnable", 232, Kind::Int, 1, nullptr},
        {"widthRestrictMax", 236, Kind::Int, 512, nullptr},
        {"heightRestrictMax", 240, Kind::Int, 512, nullptr},
        {"word244", 244, Kind::Float, 8.333f, nullptr},
        {"enableOis2Gyro", 248, Kind::Int, 0, nullptr},
        {"zoomRatioSmoStart", 252, Kind::Float, 10.0f, nullptr},
        {"zoomRatioSmoEnd", 256, Kind::Float, 12.5f, nullptr},
        {"enable2dZoomRatio", 260, Kind::Float, 15.0f, nullptr},
        {"eisNormalEnable", 264, Kind::Byte, 1, nullptr},
        {"eisMacroEnable", 268, Kind::Int, 1, nullptr},
        {"usingRealOisData", 272, Kind::Int, 0, nullptr},
        {"enableRSC", 276, Kind::Int, 0, nullptr},
        {"enableControlStabIntensity", 280, Kind::Int, 0, nullptr},
        {"intensityMaxX", 284, Kind::Float, 0.5f, nullptr},
        {"intensityMaxY", 288, Kind::Float, 0.5f, nullptr},
        {"intensityMinX", 292, Kind::Float, 0.01f, nullptr},
        {"intensityMinY", 296, Kind::Float, 0.01f, nullptr},
        {"linearFirstStep", 300, Kind::Float, 10.0f, nullptr},
        {"linearSecondStep", 304, Kind::Float, 100.0f, nullptr},
        {"trackingEnable", 308, Kind::Int, 0, nullptr},
        {"qptPadding", 348, Kind::Float, 180.0f, nullptr},
        {"qptWqrX", 352, Kind::Float, 0.1f, nullptr},
        {"qptWqrY", 356, Kind::Float, 0.1f, nullptr},
        {"baseWqr", 360, Kind::Float, 0.1f, nullptr},
        {"qptWq1", 364, Kind::Float, 20.0f, nullptr},
        {"qptWq2", 368, Kind::Float, 10.0f, nullptr},
        {"qptWq3", 372, Kind::Float, 5.0f, nullptr},
        {"meanFeatrueThresh", 376, Kind::Int, 180, nullptr},
        {"stdFactor", 380, Kind::Float, 1.8f, nullptr},
    };
}

// Reads the field with the type its kind names and adds the field's name to a failure. The offsets
// are plain byte positions, so the caller must have checked the record's size first.
void ExpectField(const uint8_t* record, const Field& f, const void* allocatorCopy) {
    switch (f.kind) {
        case Kind::Int:
            EXPECT_EQ(ReadAt<int32_t>(record, f.offset), static_cast<int32_t>(f.value)) << f.name;
            break;
        case Kind::Byte:
            EXPECT_EQ(ReadAt<uint8_t>(record, f.offset), static_cast<uint8_t>(f.value)) << f.name;
            break;
        case Kind::Float: {
            const float got = ReadAt<float>(record, f.offset);
            // Stops this field's check early, so a NaN or infinity is reported as such and not as
            // an unequal number.
            ASSERT_TRUE(std::isfinite(got)) << f.name;
            EXPECT_EQ(got, static_cast<float>(f.value)) << f.name;  // copied values: exact
            break;
        }
        case Kind::Pointer:
            // The record must point at the handle's copy of the allocator and not at the caller's.
            // The allocator entry is the one in SampleFields that leaves its pointer null.
            EXPECT_EQ(ReadAt<const void*>(record, f.offset), f.pointer != nullptr ? f.pointer : allocatorCopy)
                << f.name;
            break;
    }
}

// Runs as one test per field, each with its own handle and start, so a shifted layout is reported
// by field name and one failure does not hide the others.
class SampleRecordTest : public StreamTest, public ::testing::WithParamInterface<Field> {};

TEST_P(SampleRecordTest, FieldAtItsOffset) {
    StartRecord start;
    SampleStartRecord(start);
    // The failure is expected: the replaced constructor answers null, but only after it has
    // captured the record.
    EXPECT_EQ(Start(start), RC_InitFailed);
    // Fatal on a mismatch, because the last field starts at 380 and needs the full 384 bytes.
    ASSERT_EQ(g_seam.recordSize, 384u);
    ExpectField(Record(), GetParam(), &handle->allocator);
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleRecordTest, ::testing::ValuesIn(SampleFields()),
                         [](const ::testing::TestParamInfo<Field>& p) { return p.param.name; });

TEST_F(StreamTest, BytesNoStepWritesStayZero) {
    StartRecord start;
    SampleStartRecord(start);
    EXPECT_EQ(Start(start), RC_InitFailed);
    ASSERT_EQ(g_seam.record.size(), 384u);
    // Pairs of first byte and length. The 36 bytes from 312 are the nine tracking values after
    // trackingEnable, 9 times 4 bytes, which a start leaves alone. Zeros here depend on the record
    // being cleared before it is filled; otherwise leftover memory would show.
    const std::vector<std::pair<size_t, size_t>> unwritten = {{100, 4}, {116, 4}, {136, 4}, {148, 16},
                                                              {172, 4}, {196, 4}, {265, 3}, {312, 36}};
    for (const auto& range : unwritten) {
        for (size_t i = range.first; i < range.first + range.second; ++i) {
            EXPECT_EQ(Record()[i], 0) << "byte " << i;
        }
    }
}

// ---- Values that travel from the algorithm file and the PQ file --------------------------------------------

const char kDistinctAlgorithmFile[] = R"(<Cfg>
  <productIdCap>3</productIdCap><orbImageMaxWidthCap>640</orbImageMaxWidthCap>
  <orbImageMaxHeightCap>480</orbImageMaxHeightCap><eisNormalEnable>5</eisNormalEnable>
  <eisMacroEnable>7</eisMacroEnable><usingRealOisData>2</usingRealOisData><enableRSC>3</enableRSC>
  <enableRansac>4</enableRansac><enableFrontFilter>6</enableFrontFilter><enableORC>8</enableORC>
  <enableITS>9</enableITS><enableOis2Gyro>10</enableOis2Gyro><zoomRatioSmoStart>11.5</zoomRatioSmoStart>
  <zoomRatioSmoEnd>13.25</zoomRatioSmoEnd><zoomRatioVis2dEnable>16.5</zoomRatioVis2dEnable>
  <isWarpRestrictEnableCap>2</isWarpRestrictEnableCap><widthRestrictMaxCap>300</widthRestrictMaxCap>
  <heightRestrictMaxCap>200</heightRestrictMaxCap></Cfg>)";

// Replaces the first occurrence. When the text is missing the test fails and the input comes back
// unchanged, so an edit to the sample file is noticed here and not as a puzzling default further
// on.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(StreamTest, FileValuesReachTheirFields) {
    ruvov3test::TempDir dir;
    std::string pq = ruvov3test::ReadWholeFile("config/param_pq.xml");
    ASSERT_FALSE(pq.empty());
    // X and Y get different values so that the source of baseWqr can be told: 0.3 at offset 360
    // means qptWqrX, 0.2 would mean qptWqrY.
    pq = Replace(pq, "<qptWqrX>0.1</qptWqrX>", "<qptWqrX>0.3</qptWqrX>");
    pq = Replace(pq, "<qptWqrY>0.1</qptWqrY>", "<qptWqrY>0.2</qptWqrY>");
    // 180.9 separates truncation from rounding: the record must hold 180, where rounding would
    // give 181.
    pq = Replace(pq, "<meanFeatrueThresh>180.0</meanFeatrueThresh>", "<meanFeatrueThresh>180.9</meanFeatrueThresh>");
    pq = Replace(pq, "<stdFactor>1.8</stdFactor>", "<stdFactor>2.5</stdFactor>");
    pq = Replace(pq, "<enableControlStabIntensity>0</enableControlStabIntensity>",
                 "<enableControlStabIntensity>1</enableControlStabIntensity>");
    pq = Replace(pq, "<linearSecondStep>100.0</linearSecondStep>", "<linearSecondStep>50.0</linearSecondStep>");
    StartRecord start(dir.Write("algo.xml", kDistinctAlgorithmFile), dir.Write("pq.xml", pq));
    EXPECT_EQ(Start(start), RC_InitFailed);
    const uint8_t* r = Record();
    ASSERT_EQ(g_seam.record.size(), 384u);
    EXPECT_EQ(ReadAt<int32_t>(r, 84), 3);
    EXPECT_EQ(ReadAt<int32_t>(r, 140), 640);
    EXPECT_EQ(ReadAt<int32_t>(r, 144), 480);
    EXPECT_EQ(ReadAt<int32_t>(r, 200), 4);
    EXPECT_EQ(ReadAt<int32_t>(r, 204), 8);
    EXPECT_EQ(ReadAt<int32_t>(r, 208), 6);
    EXPECT_EQ(ReadAt<int32_t>(r, 212), 9);
    EXPECT_EQ(ReadAt<int32_t>(r, 232), 1);  // any non-zero cap enables the restriction
    EXPECT_EQ(ReadAt<int32_t>(r, 236), 300);
    EXPECT_EQ(ReadAt<int32_t>(r, 240), 200);
    EXPECT_EQ(ReadAt<int32_t>(r, 248), 10);
    EXPECT_EQ(ReadAt<float>(r, 252), 11.5f);
    EXPECT_EQ(ReadAt<float>(r, 256), 13.25f);
    EXPECT_EQ(ReadAt<float>(r, 260), 16.5f);
    EXPECT_EQ(ReadAt<uint8_t>(r, 264), 1);  // a flag byte, whatever the file's number
    EXPECT_EQ(ReadAt<int32_t>(r, 268), 7);  // passed on unchanged
    EXPECT_EQ(ReadAt<int32_t>(r, 272), 2);
    EXPECT_EQ(ReadAt<int32_t>(r, 276), 3);
    EXPECT_EQ(ReadAt<int32_t>(r, 280), 1);
    EXPECT_EQ(ReadAt<float>(r, 304), 50.0f);
    EXPECT_EQ(ReadAt<int32_t>(r, 308), 0);  // tracking stays off whatever the file says
    EXPECT_EQ(ReadAt<float>(r, 352), 0.3f);
    EXPECT_EQ(ReadAt<float>(r, 356), 0.2f);
    EXPECT_EQ(ReadAt<float>(r, 360), 0.3f);   // baseWqr takes qptWqrX
    EXPECT_EQ(ReadAt<int32_t>(r, 376), 180);  // truncated toward zero
    EXPECT_EQ(ReadAt<float>(r, 380), 2.5f);
    // The handle keeps the restriction as well, and its two sizes must agree with the words at 236
    // and 240.
    EXPECT_TRUE(handle->ispWarpRestrict.enable);
    EXPECT_EQ(handle->ispWarpRestrict.widthRestrictMax, 300);
    EXPECT_EQ(handle->ispWarpRestrict.heightRestrictMax, 200);
}

// Shows that settings and cameras persist in the handle between starts. The second algorithm file
// names one value, so the product id must still be 3 from the first file and not the 24 of the
// sample configuration.
TEST_F(StreamTest, LaterStartKeepsWhatItsFilesDoNotName) {
    ruvov3test::TempDir dir;
    StartRecord first(dir.Write("first.xml", kDistinctAlgorithmFile), "config/param_pq.xml");
    EXPECT_EQ(Start(first), RC_InitFailed);
    StartRecord second(dir.Write("second.xml", "<Cfg><heightRestrictMaxCap>100</heightRestrictMaxCap></Cfg>"),
                       "config/param_pq.xml");
    // Replaces the whole list, so the second start brings key 8 and no camera with key 2.
    second.cameras = {ruvov3test::MakeCamera(0, 8, 1, 2.0f)};
    second.Wire();
    EXPECT_EQ(Start(second), RC_InitFailed);
    EXPECT_EQ(ReadAt<int32_t>(Record(), 84), 3);     // productIdCap of the first file
    EXPECT_EQ(ReadAt<int32_t>(Record(), 236), 300);  // widthRestrictMaxCap of the first file
    EXPECT_EQ(ReadAt<int32_t>(Record(), 240), 100);
    // Both starts' cameras stay in the table: key 2 from the first, key 8 from the second.
    EXPECT_EQ(handle->cameraSensorParams.count(2u), 1u);
    EXPECT_EQ(handle->cameraSensorParams.count(8u), 1u);
    EXPECT_EQ(ReadAt<float>(Record(), 104), 1.105f);
    EXPECT_EQ(ReadAt<int32_t>(Record(), 184), 3);  // key 2 still holds the first start's main camera
}

// Calls the append function directly, because a start leaves trackingEnable at 0 whatever the file
// says and would not show these values.
TEST(TrackingAppendTest, TenTrackingValuesInOrderAndNothingElse) {
    Config::TrackingParams tracking;
    tracking.trackingEnable.second = 1;
    tracking.startZoomRatio.second = 2.5f;
    tracking.ux_show_scence.second = 3;
    tracking.window_size.second = 4;
    tracking.track_ok_size.second = 5;
    tracking.smo_ok_size.second = 6;
    tracking.in_ok_size.second = 7;
    tracking.out_ok_size.second = 8;
    tracking.in_step.second = 9;
    tracking.out_step.second = 10;
    STBHeaderNewParamTag header;
    // Starting from zeros makes a non-zero byte outside the tracking block proof of a stray write.
    std::memset(&header, 0, sizeof(header));
    AppendEISCapTrackingParam(header, tracking);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&header);
    EXPECT_EQ(ReadAt<int32_t>(r, 308), 1);
    EXPECT_EQ(ReadAt<float>(r, 312), 2.5f);
    // The eight integers follow the float at 312: i = 0 reads offset 316 and expects 3, i = 7
    // reads 344 and expects 10.
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(ReadAt<int32_t>(r, 316 + 4 * static_cast<size_t>(i)), 3 + i) << "word " << i;
    }
    for (size_t i = 0; i < sizeof(header); ++i) {
        // Ten values of 4 bytes fill 308 up to 347, so every other byte must still be zero.
        if (i < 308 || i >= 348) {
            ASSERT_EQ(r[i], 0) << "byte " << i;
        }
    }
}

struct ThresholdCase {
    std::string name;
    float fileValue;
    int32_t threshold;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ThresholdCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.name << " (" << c.fileValue << " -> " << c.threshold << ")";
}

class FeatureThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

// Converting a float outside the int range is undefined in C++, so the limits must apply before
// the cast. 2147483647 has no exact float and rounds up to 2^31, which is why that input is a case
// of its own. A value of -2.5 gives -2, not -3, and NaN gives 180.
TEST_P(FeatureThresholdTest, TruncatedAndClampedIntoTheIntRange) {
    Config::OrbParams orb;
    orb.meanFeatrueThresh.second = GetParam().fileValue;
    // The neighbouring field at 380 must come through unchanged whatever happens to the threshold.
    orb.stdFactor.second = 2.5f;
    STBHeaderNewParamTag header;
    std::memset(&header, 0, sizeof(header));
    AppendOrbParam(header, orb);
    EXPECT_EQ(ReadAt<int32_t>(reinterpret_cast<const uint8_t*>(&header), 376), GetParam().threshold);
    EXPECT_EQ(ReadAt<float>(reinterpret_cast<const uint8_t*>(&header), 380), 2.5f);
}

// 2147483520 is the largest float below 2^31; -2147483648 is exactly -2^31.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, FeatureThresholdTest,
    ::testing::Values(ThresholdCase{"Fraction", 180.9f, 180}, ThresholdCase{"NegativeFraction", -2.5f, -2},
                      ThresholdCase{"LargestBelowLimit", 2147483520.0f, 2147483520},
                      ThresholdCase{"TwoToThe31", 2147483648.0f, std::numeric_limits<int32_t>::max()},
                      ThresholdCase{"ThreeBillion", 3.0e9f, std::numeric_limits<int32_t>::max()},
                      ThresholdCase{"Infinity", INFINITY, std::numeric_limits<int32_t>::max()},
                      ThresholdCase{"MinusTwoToThe31", -2147483648.0f, std::numeric_limits<int32_t>::min()},
                      ThresholdCase{"MinusThreeBillion", -3.0e9f, std::numeric_limits<int32_t>::min()},
                      ThresholdCase{"MinusInfinity", -INFINITY, std::numeric_limits<int32_t>::min()},
                      ThresholdCase{"NaNKeepsTheDefault", NAN, 180}),
    [](const ::testing::TestParamInfo<ThresholdCase>& p) { return p.param.name; });

// ---- Platform, result delay flag and camera keys -----------------------------------------------------------

struct PlatformCase {
    std::string name;
    int32_t algoType;
    int hooks;  // how many of the three warp hooks are set
    uint32_t platform;
    int32_t tnrFlag;
};

class PlatformTest : public StreamTest, public ::testing::WithParamInterface<PlatformCase> {};

// Over the listed cases, type 4 gives platform 0; the other types give 4 when all three hooks are
// set and 3 when one is missing. The flag is 1 for types 2 and 3 and 0 for the rest.
TEST_P(PlatformTest, ChosenFromAlgoTypeAndHooks) {
    const PlatformCase& c = GetParam();
    // The hooks are passed at creation, so the fixture's handle is released and a new one made
    // with the case's hooks. TearDown then destroys the new one.
    EXPECT_EQ(DestroyAlgo(handle), RC_OK);
    for (int i = 0; i < 3; ++i) {
        // Fills from the front: with two hooks, entries 0 and 1 are set and entry 2 is null. The
        // same address serves for each, as it is the number of set hooks that varies.
        createParam.warpPlatformHooks[i] = i < c.hooks ? &g_hook0 : nullptr;
    }
    VURAVACreateResult createResult;
    ASSERT_EQ(CreateAlgo(&handle, &createParam, sizeof(createParam), &createResult, sizeof(createResult)), RC_OK);
    StartRecord start;
    start.param.algoType = c.algoType;
    EXPECT_EQ(Start(start), RC_InitFailed);
    EXPECT_EQ(ReadAt<uint32_t>(Record(), 96), c.platform);
    EXPECT_EQ(ReadAt<int32_t>(Record(), 64), c.tnrFlag);
    // The handle and the record must agree on the flag.
    EXPECT_EQ(handle->tnrFlag, c.tnrFlag);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PlatformTest,
                         ::testing::Values(PlatformCase{"Type1AllHooks", 1, 3, 4, 0},
                                           PlatformCase{"Type1TwoHooks", 1, 2, 3, 0},
                                           PlatformCase{"Type4AllHooks", 4, 3, 0, 0},
                                           PlatformCase{"Type2NoHooks", 2, 0, 3, 1},
                                           PlatformCase{"Type3AllHooks", 3, 3, 4, 1}, PlatformCase{"Type5", 5, 3, 4, 0},
                                           PlatformCase{"Type0", 0, 0, 3, 0}),
                         [](const ::testing::TestParamInfo<PlatformCase>& p) { return p.param.name; });

TEST_F(StreamTest, StartCameraMissingFromTheArraysGetsZeroEntries) {
    StartRecord start;
    start.param.curCamPos = 1;
    start.param.curCamIndex = 1;  // key 0x10001: not in the arrays, and no keys 8, 16 or 2 either
    start.cameras = {ruvov3test::MakeCamera(0, 3, 4, 1.0f)};
    start.oisModules = {ruvov3test::MakeOisModule(0, 3, 5, 77)};
    start.Wire();
    EXPECT_EQ(Start(start), RC_InitFailed);
    const uint8_t* r = Record();
    // Offsets 40 to 52 are the lens positions and their codes, and 168 is the OIS axis angle. With
    // no entry for the start camera they are zero.
    for (size_t offset : {40u, 44u, 48u, 52u, 168u}) {
        EXPECT_EQ(ReadAt<float>(r, offset), 0.0f) << offset;
    }
    // The fallbacks when the arrays lack keys 8 and 16: 3.0 for the first tele ratio, 10.0 for the
    // second, and 0xffff for the period.
    EXPECT_EQ(ReadAt<float>(r, 104), 3.0f);
    EXPECT_EQ(ReadAt<float>(r, 112), 10.0f);
    EXPECT_EQ(ReadAt<int32_t>(r, 180), 0xffff);
    EXPECT_EQ(ReadAt<int32_t>(r, 184), 0);
    // Must come before the subscript below, because operator[] on a map inserts a missing key and
    // would make this check pass by itself.
    ASSERT_EQ(handle->cameraSensorParams.count(0x10001u), 1u);
    EXPECT_EQ(handle->cameraSensorParams[0x10001u].config.cameraIndex, 0);
    EXPECT_EQ(handle->oisSensorParams.count(0x10001u), 1u);
    const OISSensorParam& module = handle->oisSensorParams[3u];
    EXPECT_EQ(module.ORC_ratio, -6.314e-5f);
    EXPECT_EQ(module.offsetTime, 0.0f);
}

TEST_F(StreamTest, LaterCameraWithTheSameKeyWins) {
    StartRecord start;
    // Has the same key 2 as the camera a StartRecord already holds and comes after it in the list,
    // so its lens type 6 must replace the earlier one.
    start.cameras.push_back(ruvov3test::MakeCamera(0, 2, 6, 1.0f));
    start.Wire();
    // Turns on the debug lines checked below. The camera line is expected twice, once for each
    // camera with key 2, although one table entry remains.
    g_switch[SWITCH_WORKFLOW] = 1;
    EXPECT_EQ(Start(start), RC_InitFailed);
    EXPECT_EQ(ReadAt<int32_t>(Record(), 184), 6);
    EXPECT_EQ(handle->cameraSensorParams[2u].config.lensType, 6);
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "CameraSensorParam: camKey[2] cameraid[0] sensorId[2] "), 2u);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "headerParam.teleBaseZoomRatio:3.000000"));
}

TEST_F(StreamTest, TeleCameraSetsItsRatioWhateverItsBaseZoomRate) {
    StartRecord start;
    // The rate 7.0 shows up in the log but not in the record, where key 8 alone leads to 1.105.
    start.cameras.push_back(ruvov3test::MakeCamera(0, 8, 1, 7.0f));
    start.Wire();
    g_switch[SWITCH_WORKFLOW] = 1;
    EXPECT_EQ(Start(start), RC_InitFailed);
    EXPECT_EQ(ReadAt<float>(Record(), 104), 1.105f);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "camSensorTemp.config.baseZoomRate:7.000000"));
    EXPECT_EQ(ReadAt<int32_t>(Record(), 180), 0xffff);  // key 8 has a camera but no OIS module
}

TEST_F(StreamTest, HandleAllocationFailureStoresNull) {
    // A separate variable, so the fixture's handle stays valid for TearDown while the call
    // overwrites this one.
    VURAVAHandle* out = handle;  // any non-null value: the entry must overwrite it
    VURAVACreateResult createResult;
    g_failNothrowSize = sizeof(VURAVAHandle);
    EXPECT_EQ(CreateAlgo(&out, &createParam, sizeof(createParam), &createResult, sizeof(createResult)), RC_NullPointer);
    // Disarms the failure in case the call did not use it up, so that no later allocation of the
    // same size fails.
    g_failNothrowSize = 0;
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "VURAVAHandle new failed!"));
}

// ---- Stream lifecycle ----------------------------------------------------------------------------------------

TEST_F(StreamTest, SuccessfulStartInitialisesTheStreamAndWritesTheResult) {
    g_seam.answerStream = true;
    g_switch[SWITCH_WORKFLOW] = 1;
    g_switch[SWITCH_GENERAL] = 1;
    g_switch[SWITCH_TIME] = 1;
    StartRecord start;
    start.param.resolutionType = 3;
    EXPECT_EQ(Start(start), RC_OK);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG,
                           "before stb_header_initialize img_num:0,imageDelayCount:0,resType:3,streamFormat:7,"
                           "rollingShutterTime:13.000000"));
    // Two timing lines are expected: this one with the bare name, and one with the name
    // right-aligned in 36 columns. For the 9 letters of StartAlgo the second has 27 spaces in
    // front, and its 54 characters fit the buffer of 64.
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "[ALGOTIME] StartAlgo cost: "), 1u);
    char timeLine[64];
    std::snprintf(timeLine, sizeof(timeLine), "[ALGOTIME] %36s cost: ", "StartAlgo");
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, timeLine), 1u);
    EXPECT_EQ(ruvov3test::FunctionOfStart(capture, timeLine), "StartAlgo");
    EXPECT_EQ(startResult.result, 0);
    EXPECT_EQ(startResult.reserved4[0], 0xAB);
    // Fatal on a mismatch, since the saved arguments below mean something only if the initialise
    // call took place.
    ASSERT_EQ(g_seam.calls, (std::vector<std::string>{"new", "initialize"}));
    const InitializeCall& call = g_seam.initialize;
    EXPECT_EQ(call.stb, handle->stbHandle);
    EXPECT_EQ(call.imgNum, 0);
    EXPECT_EQ(call.resType, 3);
    // Several of these reach the stream through this call and not through the record. The sample
    // record has 0 for gyroOffset, rs_time and exposure_time, while the call passes 0.558, 13 and
    // 10.
    const float expected[9] = {0.558f, 13.0f, 0.5f, 10.0f, 1.0f, 5.68f, 6.06f, 234.0f, 897.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(call.values[i], expected[i]) << i;
    }
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "exit[StartAlgo], streamType[7] ret[RC_OK]"));
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    // A second stop finds no stream: it still answers RC_OK and adds no entry to the calls.
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(g_seam.calls, (std::vector<std::string>{"new", "initialize", "stop:0", "destroy:0"}));
    EXPECT_EQ(handle->stbHandle, nullptr);
}

TEST_F(StreamTest, StartOnARunningStreamStopsAndReleasesItFirst) {
    g_seam.answerStream = true;
    StartRecord start;
    EXPECT_EQ(Start(start), RC_OK);
    // The old stream must be stopped and destroyed before the new one is constructed, so token 0
    // is released first and the handle ends up with token 1.
    EXPECT_EQ(Start(start), RC_OK);
    EXPECT_EQ(g_seam.calls,
              (std::vector<std::string>{"new", "initialize", "stop:0", "destroy:0", "new", "initialize"}));
    EXPECT_EQ(TokenNumber(handle->stbHandle), 1);
    EXPECT_TRUE(HasMessage(capture, LOG_WARN, "stream still running, stopped before the new start"));
}

TEST_F(StreamTest, RefusedStartLeavesTheRunningStreamAlone) {
    g_seam.answerStream = true;
    StartRecord start;
    EXPECT_EQ(Start(start), RC_OK);
    // A null eisAlgo must be refused before the running stream is touched. Otherwise a bad request
    // would end a stream that was working.
    start.param.eisAlgo = nullptr;
    EXPECT_EQ(Start(start), RC_NullPointer);
    EXPECT_EQ(g_seam.calls, (std::vector<std::string>{"new", "initialize"}));
    EXPECT_EQ(TokenNumber(handle->stbHandle), 0);
}

TEST_F(StreamTest, DestroyStopsAndReleasesARunningStream) {
    g_seam.answerStream = true;
    StartRecord start;
    EXPECT_EQ(Start(start), RC_OK);
    EXPECT_EQ(DestroyAlgo(handle), RC_OK);
    // Keeps TearDown from destroying the handle again.
    handle = nullptr;
    EXPECT_EQ(g_seam.calls, (std::vector<std::string>{"new", "initialize", "stop:0", "destroy:0"}));
    EXPECT_TRUE(HasMessage(capture, LOG_WARN, "stream still running, stopped before destroy"));
}

TEST_F(StreamTest, FailedConstructionSkipsInitialisation) {
    StartRecord start;
    EXPECT_EQ(Start(start), RC_InitFailed);
    EXPECT_EQ(g_seam.calls, (std::vector<std::string>{"new"}));
    // The result record still holds the fill from SetUp, so a failed start does not write to it.
    EXPECT_EQ(startResult.result, static_cast<int32_t>(0xABABABABu));
    // Stopping after a failed start succeeds without a stop or destroy call, as there is no stream
    // to release.
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(g_seam.calls, (std::vector<std::string>{"new"}));
}

}  // namespace
