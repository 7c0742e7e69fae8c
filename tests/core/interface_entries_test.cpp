// The C entries driven as a host drives them: argument and record checks, the handle lifecycle, failed starts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/VURAVAHandle.h"
#include "logging/EisLog.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RecordBuilders.h"
#include "support/TempFiles.h"

namespace {

using ruvov3test::CountMessage;
using ruvov3test::FakeAllocator;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;
using ruvov3test::StartRecord;

// Four of these bytes read as an int32_t give 0xABABABAB, the value the start tests compare
// startResult.result with to show that a failed start wrote nothing there.
constexpr uint8_t kUntouched = 0xAB;  // fill of host records that the engine must leave alone

// The debug switches are global and outlive a fixture, so this runs both before the create and at
// the end of TearDown. A switch that one test turns on would otherwise add log lines to the next
// test.
void ClearSwitches() { ResetDebugSwitches(); }

// A created handle and a complete set of valid host records for every entry.
class EntryTest : public ::testing::Test {
  protected:
    // Builds the state that the tests start from: switches reset, one live handle over the fake
    // allocator, records with known contents and an empty log. If a fatal assertion fails here,
    // GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        ClearSwitches();
        // The record carries a pointer to the fixture's own allocator, which is how the allocation
        // lists and Outstanding() come to reflect what the engine asks the host for.
        createParam = ruvov3test::MakeCreateParam(allocator.Record());
        ASSERT_EQ(CreateAlgo(&handle, &createParam, sizeof(createParam), &createResult, sizeof(createResult)), RC_OK);
        ASSERT_NE(handle, nullptr);
        warpParam = ruvov3test::MakeWarpParam(0, 2);
        std::memset(&warpResult, 0, sizeof(warpResult));
        std::memset(&imageParam, 0, sizeof(imageParam));
        std::memset(&imageResult, 0, sizeof(imageResult));
        // The start result gets the marker fill instead of zeros, so a refused start can be told
        // apart from one that wrote a zero code.
        std::memset(&startResult, kUntouched, sizeof(startResult));
        // Has to come after CreateAlgo, which logs lines of its own. The tests count messages
        // exactly, so their counts must cover only the calls they make themselves.
        capture.Clear();
    }
    // Stop comes before destroy, and the stop must answer RC_OK even for a test that has already
    // stopped the handle or has not started it. Any further handle a test creates is not known
    // here and must be destroyed in that test.
    void TearDown() override {
        // The handle is still null when the create in SetUp failed. Both entries answer
        // RC_NullPointer for null, which would add misleading failures to the real one.
        if (handle != nullptr) {
            EXPECT_EQ(StopAlgo(handle), RC_OK);
            EXPECT_EQ(DestroyAlgo(handle), RC_OK);
        }
        ClearSwitches();
        // Checked last, because memory the handle may hold is only due back once DestroyAlgo has
        // run. A leak anywhere in the test therefore fails that test.
        EXPECT_EQ(allocator.Outstanding(), 0u);
    }

    FakeAllocator allocator;
    LogCapture capture;
    // Starts as null so that TearDown can tell whether there is a handle to release.
    VURAVAHandle* handle = nullptr;
    VURAVACreateParam createParam;
    VURAVACreateResult createResult;
    // Holds the valid start record together with the sensor vectors its array pointers refer to. A
    // test that changes a vector must call Wire() before it passes the record on.
    StartRecord start;
    VURAVAStartResult startResult;
    CalculateWarpInfoParam warpParam;
    CalculateWarpInfoResult warpResult;
    ProcessImageParam imageParam;
    ProcessImageResult imageResult;
};

// ---- Entry argument checks --------------------------------------------------------------------------------

struct ArgumentCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and made of
    // letters, digits or underscores.
    std::string name;
    // Takes the fixture as an argument because the table is built before any fixture exists. The
    // handle and records can only be looked up when the test runs.
    std::function<ResultCode(EntryTest&)> call;
    ResultCode code;
    std::string message;
};

// WithParamInterface adds GetParam() without adding a second ::testing::Test base beside the one
// EntryTest already has.
class EntryArgumentTest : public EntryTest, public ::testing::WithParamInterface<ArgumentCase> {
  public:
    // Accessors for the table's lambdas (the fixture's members are protected).
    static VURAVAHandle* Handle(EntryTest& t) { return static_cast<EntryArgumentTest&>(t).handle; }
    // C++ allows a derived class to reach protected members only through its own type, hence the
    // cast from EntryTest&. The cast is valid because the table is instantiated for this fixture
    // alone, so the object passed in is an EntryArgumentTest.
    static VURAVACreateParam* CreateParam(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).createParam; }
    static VURAVACreateResult* CreateResult(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).createResult; }
    static VURAVAStartParam* StartParam(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).start.param; }
    static VURAVAStartResult* StartResult(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).startResult; }
    static CalculateWarpInfoParam* WarpParam(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).warpParam; }
    static CalculateWarpInfoResult* WarpResult(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).warpResult; }
    static ProcessImageParam* ImageParam(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).imageParam; }
    static ProcessImageResult* ImageResult(EntryTest& t) { return &static_cast<EntryArgumentTest&>(t).imageResult; }
};

using A = EntryArgumentTest;

// The expected sizes 380 and 64 are written as literals, not taken from sizeof, because they are
// part of the interface. A changed record layout then shows up as a failing test instead of being
// followed silently.
const char kCreateMessage[] =
    "handle or param or result could be nullptr, paramSize[%d] sizeof(VURAVACreateParam)[380]resultSize[%d] "
    "sizeof(VURAVACreateResult)[64]";
// The spacing differs from the create message: no blank after the first comma and two before the
// last sizeof. The text is compared with the logged line, so these details have to be kept.
const char kStartMessage[] =
    "handle or param or result could be nullptr,paramSize[%d] sizeof(VURAVAStartParam)[804]resultSize[%d]  "
    "sizeof(VURAVAStartResult)[68]";
const char kWarpMessage[] =
    "handle or param or result could be nullptr, paramSize[%d] sizeof(CalculateWarpInfoParam)[1176]resultSize[%d] "
    "sizeof(CalculateWarpInfoResult)[9279]";
const char kImageMessage[] =
    "handle or param or result could be nullptr, paramSize[%d] sizeof(ProcessImageResult)[699]resultSize[%d] "
    "sizeof(ProcessImageResult)[699]";

// Fills the two %d places in the order param size, result size, so a format passed here must have
// exactly those two. Sizes(kCreateMessage, 379, 64) yields "paramSize[379]
// sizeof(VURAVACreateParam)[380]resultSize[64]" within the line.
std::string Sizes(const char* format, int paramSize, int resultSize) {
    // Larger than the longest of the four messages with its numbers filled in. snprintf would cut
    // a longer text short, and the comparison with the log would then fail.
    char text[512];
    std::snprintf(text, sizeof(text), format, paramSize, resultSize);
    return text;
}

// Each case has a single fault: either one null pointer with correct sizes, or valid pointers with
// one wrong size. The wrong sizes lie on both sides of the right one, such as 379 for 380 and 65
// for 64, so the check must demand equality and not a minimum. Stop and destroy take only a handle
// and answer RC_NullPointer, where the entries with records answer RC_InvalidArgument.
std::vector<ArgumentCase> ArgumentCases() {
    return {
        {"CreateNullHandleOut",
         [](EntryTest& t) { return CreateAlgo(nullptr, A::CreateParam(t), 380, A::CreateResult(t), 64); },
         RC_InvalidArgument, Sizes(kCreateMessage, 380, 64)},
        {"CreateNullParam",
         [](EntryTest& t) {
             // A local out pointer keeps the fixture's handle out of reach. If the create wrongly
             // succeeded into that member, the handle from SetUp would be lost and TearDown could
             // not release it.
             VURAVAHandle* out = nullptr;
             return CreateAlgo(&out, nullptr, 380, A::CreateResult(t), 64);
         },
         RC_InvalidArgument, Sizes(kCreateMessage, 380, 64)},
        {"CreateNullResult",
         [](EntryTest& t) {
             VURAVAHandle* out = nullptr;
             return CreateAlgo(&out, A::CreateParam(t), 380, nullptr, 64);
         },
         RC_InvalidArgument, Sizes(kCreateMessage, 380, 64)},
        {"CreateParamSize",
         [](EntryTest& t) {
             // The pointers are all valid and only the stated size is one byte short, so the
             // refusal can come from nothing but the size comparison.
             VURAVAHandle* out = nullptr;
             return CreateAlgo(&out, A::CreateParam(t), 379, A::CreateResult(t), 64);
         },
         RC_InvalidArgument, Sizes(kCreateMessage, 379, 64)},
        {"CreateResultSize",
         [](EntryTest& t) {
             // One byte too many is refused as well, which shows that a larger result record is
             // not accepted as compatible.
             VURAVAHandle* out = nullptr;
             return CreateAlgo(&out, A::CreateParam(t), 380, A::CreateResult(t), 65);
         },
         RC_InvalidArgument, Sizes(kCreateMessage, 380, 65)},
        {"StartNullHandle",
         [](EntryTest& t) { return StartAlgo(nullptr, A::StartParam(t), 804, A::StartResult(t), 68); },
         RC_InvalidArgument, Sizes(kStartMessage, 804, 68)},
        {"StartNullParam", [](EntryTest& t) { return StartAlgo(A::Handle(t), nullptr, 804, A::StartResult(t), 68); },
         RC_InvalidArgument, Sizes(kStartMessage, 804, 68)},
        {"StartNullResult", [](EntryTest& t) { return StartAlgo(A::Handle(t), A::StartParam(t), 804, nullptr, 68); },
         RC_InvalidArgument, Sizes(kStartMessage, 804, 68)},
        {"StartParamSize",
         [](EntryTest& t) { return StartAlgo(A::Handle(t), A::StartParam(t), 805, A::StartResult(t), 68); },
         RC_InvalidArgument, Sizes(kStartMessage, 805, 68)},
        {"StartResultSize",
         [](EntryTest& t) { return StartAlgo(A::Handle(t), A::StartParam(t), 804, A::StartResult(t), 0); },
         RC_InvalidArgument, Sizes(kStartMessage, 804, 0)},
        {"WarpNullHandle",
         [](EntryTest& t) { return CalculateWarpInfo(nullptr, A::WarpParam(t), 1176, A::WarpResult(t), 9279); },
         RC_InvalidArgument, Sizes(kWarpMessage, 1176, 9279)},
        {"WarpNullParam",
         [](EntryTest& t) { return CalculateWarpInfo(A::Handle(t), nullptr, 1176, A::WarpResult(t), 9279); },
         RC_InvalidArgument, Sizes(kWarpMessage, 1176, 9279)},
        {"WarpNullResult",
         [](EntryTest& t) { return CalculateWarpInfo(A::Handle(t), A::WarpParam(t), 1176, nullptr, 9279); },
         RC_InvalidArgument, Sizes(kWarpMessage, 1176, 9279)},
        {"WarpParamSize",
         [](EntryTest& t) { return CalculateWarpInfo(A::Handle(t), A::WarpParam(t), 1175, A::WarpResult(t), 9279); },
         RC_InvalidArgument, Sizes(kWarpMessage, 1175, 9279)},
        {"WarpResultSize",
         [](EntryTest& t) { return CalculateWarpInfo(A::Handle(t), A::WarpParam(t), 1176, A::WarpResult(t), 9280); },
         RC_InvalidArgument, Sizes(kWarpMessage, 1176, 9280)},
        {"ImageNullHandle",
         [](EntryTest& t) { return ProcessImage(nullptr, A::ImageParam(t), 831, A::ImageResult(t), 699); },
         RC_InvalidArgument, Sizes(kImageMessage, 831, 699)},
        {"ImageNullParam",
         [](EntryTest& t) { return ProcessImage(A::Handle(t), nullptr, 831, A::ImageResult(t), 699); },
         RC_InvalidArgument, Sizes(kImageMessage, 831, 699)},
        {"ImageNullResult",
         [](EntryTest& t) { return ProcessImage(A::Handle(t), A::ImageParam(t), 831, nullptr, 699); },
         RC_InvalidArgument, Sizes(kImageMessage, 831, 699)},
        {"ImageParamSizeOfResult",
         [](EntryTest& t) { return ProcessImage(A::Handle(t), A::ImageParam(t), 699, A::ImageResult(t), 699); },
         RC_InvalidArgument, Sizes(kImageMessage, 699, 699)},
        {"ImageResultSize",
         [](EntryTest& t) { return ProcessImage(A::Handle(t), A::ImageParam(t), 831, A::ImageResult(t), 831); },
         RC_InvalidArgument, Sizes(kImageMessage, 831, 831)},
        {"StopNullHandle", [](EntryTest&) { return StopAlgo(nullptr); }, RC_NullPointer, "handle is nullptr"},
        {"DestroyNullHandle", [](EntryTest&) { return DestroyAlgo(nullptr); }, RC_NullPointer, "handle is nullptr"},
    };
}

// One body serves every entry, since the table supplies the call, the code and the log line.
// TearDown then stops and destroys the fixture's handle, which also shows that the refused call
// left it usable.
TEST_P(EntryArgumentTest, RefusedWithCodeAndOneErrorLine) {
    const ArgumentCase& c = GetParam();
    EXPECT_EQ(c.call(*this), c.code);
    // The count must be exactly one: zero would mean a silent refusal, and two would mean that the
    // same fault is reported twice.
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, c.message), 1u) << c.message;
}

// The generator names each test after its case, so a failure reads as StartNullHandle, for
// example, and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Entries, EntryArgumentTest, ::testing::ValuesIn(ArgumentCases()),
                         [](const ::testing::TestParamInfo<ArgumentCase>& p) { return p.param.name; });

// ---- CreateAlgo ------------------------------------------------------------------------------------------

TEST_F(EntryTest, CreateLogsLevelAndVersionLinesAndLeavesResultUntouched) {
    // Stream type 7 differs from the 1 used by the fixture's handle, so finding 7 in the new
    // handle later proves that it came from this record.
    VURAVACreateParam param = ruvov3test::MakeCreateParam(allocator.Record(), 7);
    VURAVACreateResult result;
    std::memset(&result, kUntouched, sizeof(result));
    // Turned on beforehand so that the zero read after the create must have been written by the
    // create. After the reset alone, a zero would prove nothing.
    g_switch[SWITCH_WORKFLOW] = 1;
    VURAVAHandle* second = nullptr;
    ASSERT_EQ(CreateAlgo(&second, &param, sizeof(param), &result, sizeof(result)), RC_OK);
    ASSERT_NE(second, nullptr);
    // This notice is logged at error level although the create succeeds, so an error line alone
    // does not mean that a create failed.
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "Enable all loglevels for ohos."));
    EXPECT_TRUE(
        HasMessage(capture, LOG_INFO, "EIS_rorizari version 3.9.5 - 231207:Tel CalibAngleZ Rot Tripod issue fix"));
    // Checks which function the line is attributed to, which must be the entry itself and not a
    // helper below it.
    EXPECT_EQ(ruvov3test::FunctionOf(capture, "Enable all loglevels for ohos."), "CreateAlgo");
    // The workflow byte is the property's answer, off on this platform, whatever it was before.
    EXPECT_EQ(g_switch[SWITCH_WORKFLOW], 0);
    // CreateAlgo requires a result record of the right size but writes nothing to it. Every byte
    // is compared, and the first one that differs ends the test with its index.
    for (size_t i = 0; i < sizeof(result); ++i) {
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&result)[i], kUntouched) << "byte " << i;
    }
    EXPECT_EQ(second->streamType, 7u);
    // The handle keeps the allocator record by value, so its bytes are compared with the host's
    // record rather than the two addresses.
    EXPECT_EQ(std::memcmp(&second->allocator, allocator.Record(), sizeof(zir_algo_mem_allocator_t)), 0);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // field that may be misaligned.
    const void* keptCaller = second->createCopy.callerHandle;  // packed fields: compared through copies
    const void* givenCaller = param.callerHandle;
    EXPECT_EQ(keptCaller, givenCaller);
    // A new handle starts with an error as its last result, not with RC_OK.
    EXPECT_EQ(second->lastResult, RC_Error);
    // Creating makes no stream yet; stbHandle becomes non-null only with a successful StartAlgo.
    EXPECT_EQ(second->stbHandle, nullptr);
    EXPECT_EQ(DestroyAlgo(second), RC_OK);
}

// Pins the byte layout independently of the struct declaration. The offsets 4, 20 and 116 are not
// multiples of 8, so the pointers are unaligned and go in through WriteAt instead of a plain
// pointer assignment.
TEST_F(EntryTest, CreateRecordAsRawBytesAtItsOffsets) {
    // A host that lays the record out by hand: allocator at 4, caller handle at 20, callback at 116.
    std::vector<uint8_t> bytes(380, 0);
    ruvov3test::WriteAt<const void*>(bytes.data(), 4, allocator.Record());
    ruvov3test::WriteAt<const void*>(bytes.data(), 20, &ruvov3test::g_hostCallerHandle);
    // The stream type sits at offset 0; the 5 is read back from the handle at the end.
    ruvov3test::WriteAt<uint32_t>(bytes.data(), 0, 5);
    const VURAVACreateParam* param = reinterpret_cast<const VURAVACreateParam*>(bytes.data());
    VURAVAHandle* second = nullptr;
    // The callback bytes at 116 are still zero, so this first create must be refused. Writing that
    // one pointer and repeating the call then makes it succeed, which proves that the check reads
    // the callback at 116.
    EXPECT_EQ(CreateAlgo(&second, param, bytes.size(), &createResult, sizeof(createResult)), RC_NullPointer);
    EXPECT_EQ(second, nullptr);
    ruvov3test::WriteAt<const void*>(bytes.data(), 116, &ruvov3test::g_hostCropCallback);
    ASSERT_EQ(CreateAlgo(&second, param, bytes.size(), &createResult, sizeof(createResult)), RC_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->streamType, 5u);
    EXPECT_EQ(DestroyAlgo(second), RC_OK);
}

// A record that is valid apart from the change mutate makes. A plain function pointer is enough
// because the lambdas capture nothing.
struct CreateRecordCase {
    std::string name;
    void (*mutate)(VURAVACreateParam&);
};

class CreateRecordTest : public EntryTest, public ::testing::WithParamInterface<CreateRecordCase> {};

// The log must hold two error lines: one from the check that names the candidate pointers, and one
// from the entry with the code it is about to return.
TEST_P(CreateRecordTest, NullHostPointerRefusedWithoutHandle) {
    VURAVACreateParam param = ruvov3test::MakeCreateParam(allocator.Record());
    GetParam().mutate(param);
    // A non-null marker address that is compared but not dereferenced. With null here, a create
    // that clears the out pointer on failure would go unnoticed.
    VURAVAHandle* out = reinterpret_cast<VURAVAHandle*>(&param);  // must stay as the host left it
    EXPECT_EQ(CreateAlgo(&out, &param, sizeof(param), &createResult, sizeof(createResult)), RC_NullPointer);
    EXPECT_EQ(out, reinterpret_cast<VURAVAHandle*>(&param));
    EXPECT_TRUE(
        HasMessage(capture, LOG_ERROR, "allocator or callerHandle or dynamicCropCallBackFunc could be nullptr"));
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "CheckCreateAlgoParam failed, ret[RC_NullPointer]"));
}

INSTANTIATE_TEST_SUITE_P(
    Create, CreateRecordTest,
    ::testing::Values(CreateRecordCase{"Allocator", [](VURAVACreateParam& p) { p.allocator = nullptr; }},
                      CreateRecordCase{"CallerHandle", [](VURAVACreateParam& p) { p.callerHandle = nullptr; }},
                      CreateRecordCase{"DynamicCropCallBack",
                                       [](VURAVACreateParam& p) { p.dynamicCropCallBackFunc = nullptr; }}),
    [](const ::testing::TestParamInfo<CreateRecordCase>& p) { return p.param.name; });

// ---- StopAlgo, ProcessImage, DestroyAlgo ---------------------------------------------------------------------

TEST_F(EntryTest, StopOnNeverStartedHandleTwiceAnswersOk) {
    // Stopping is harmless without a stream and may be repeated. TearDown relies on this, as it
    // stops the handle once more whatever the test did.
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(handle->stbHandle, nullptr);
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, ""), 0u);
}

// Both records carry the marker fill, so any write shows up. The result is checked byte by byte,
// and so is the input, which must not be used as scratch space.
TEST_F(EntryTest, ProcessImageAnswersOkAndTouchesNeitherRecord) {
    std::memset(&imageParam, kUntouched, sizeof(imageParam));
    std::memset(&imageResult, kUntouched, sizeof(imageResult));
    EXPECT_EQ(ProcessImage(handle, &imageParam, sizeof(imageParam), &imageResult, sizeof(imageResult)), RC_OK);
    for (size_t i = 0; i < sizeof(imageResult); ++i) {
        ASSERT_EQ(imageResult.reserved[i], kUntouched) << "byte " << i;
    }
    for (size_t i = 0; i < sizeof(imageParam); ++i) {
        ASSERT_EQ(imageParam.reserved[i], kUntouched) << "byte " << i;
    }
}

TEST_F(EntryTest, ProcessImageReportsItsTimeUnderTheTimeSwitch) {
    // Two switches control two different lines: this one the cost line, the workflow switch the
    // enter line. They are set here and not before the create, because CreateAlgo overwrites the
    // workflow switch.
    g_switch[SWITCH_TIME] = 1;
    g_switch[SWITCH_WORKFLOW] = 1;
    EXPECT_EQ(ProcessImage(handle, &imageParam, sizeof(imageParam), &imageResult, sizeof(imageResult)), RC_OK);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "enter[ProcessImage], streamType[1]"));
    // Only the start of the line is matched, since the measured time after "cost: " changes from
    // run to run. The padding before the name is part of the match.
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "[ALGOTIME]                         ProcessImage cost: "), 1u);
    // The line must be attributed to the measured entry, not to whatever helper prints the time.
    EXPECT_EQ(ruvov3test::FunctionOfStart(capture, "[ALGOTIME]"), "ProcessImage");
}

// Image processing does not depend on a running stream: the handle here was not started, has been
// stopped, and still gets RC_OK.
TEST_F(EntryTest, ProcessImageWorksOnAStoppedHandle) {
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(ProcessImage(handle, &imageParam, sizeof(imageParam), &imageResult, sizeof(imageResult)), RC_OK);
}

// ---- StartAlgo record checks -----------------------------------------------------------------------------

const char kPathMessage[] =
    "eisAlgo or eisPQParameter or mainCameraTNR or wideCameraTNR or teleCameraTNR orsuperTeleCameraTNR is nulltr";
// The accelerometer array is missing from the names because a null one is accepted;
// NullAccelerometerArrayPassesTheCheck covers that.
const char kArrayMessage[] = "camSensorConfig or oisSensorConfig or gyroSensorConfig or laserSensorConfig is nullptr";

// The line prints all five element sizes, whichever is wrong, so a case passes the valid ones 288,
// 152, 136, 140, 136 and changes one. A gyro size of 137 is expected as StructSizes(288, 152, 137,
// 140, 136).
std::string StructSizes(int cam, int ois, int gyro, int acc, int laser) {
    char text[600];
    std::snprintf(text, sizeof(text),
                  "camSensorConfigStructSize[%d] sizeof(CameraSensorConfig)[288]oisSensorConfigStructSize[%d] "
                  "sizeof(OISSensorConfig)[152] gyrosSensorConfigStructSize[%d] sizeof(GyroSensorConfig) [136] "
                  "accSensorConfigStructSize[%d] sizeof(AccSensorConfig) [140] laserSensorConfigStructSize[%d] "
                  "sizeof(LaserSensorConfig)[136]",
                  cam, ois, gyro, acc, laser);
    return text;
}

// Takes the lengths in the same order as StructSizes. The builder's record has one element per
// array, so an empty OIS array is expected as Lengths(1, 0, 1, 1, 1).
std::string Lengths(int cam, int ois, int gyro, int acc, int laser) {
    char text[400];
    std::snprintf(text, sizeof(text),
                  "camSensorConfigArrayLen[%d] oisSensorConfigArrayLen[%d] gyroSensorConfigArrayLen[%d] "
                  "accSensorConfigArrayLen[%d] laserSensorConfigArrayLen[%d]",
                  cam, ois, gyro, acc, laser);
    return text;
}

struct StartRecordCase {
    std::string name;
    void (*mutate)(VURAVAStartParam&);
    ResultCode code;
    std::string message;
};

class StartRecordTest : public EntryTest, public ::testing::WithParamInterface<StartRecordCase> {};

// A refused start must leave no trace: the handle, the result record and the allocator are
// compared with their state before the call.
TEST_P(StartRecordTest, RefusedBeforeAnyStateChange) {
    const StartRecordCase& c = GetParam();
    c.mutate(start.param);
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), c.code);
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, c.message), 1u) << c.message;
    EXPECT_TRUE(
        HasMessage(capture, LOG_ERROR, std::string("CheckStartAlgoParam failed, ret[") + ResultCodeName(c.code) + "]"));
    // A successful start with this builder copies algoType 1 into the handle, so 0 shows that the
    // copying had not begun.
    EXPECT_EQ(handle->algoType, 0);
    EXPECT_TRUE(handle->cameraSensorParams.empty());
    // The marker bytes are still in place, so on refusal the host learns the code from the return
    // value only.
    EXPECT_EQ(startResult.result, static_cast<int32_t>(0xABABABABu));
    // A successful start makes two allocations, one for each configuration file. None at all
    // places the refusal before the first read.
    EXPECT_EQ(allocator.allocs.size(), 0u);  // no configuration file was read
}

// The cases follow four groups: null paths, null arrays, wrong element sizes and zero lengths. Two
// of the wrong sizes are those of another sensor, 136 for the accelerometer and 140 for the laser,
// which catches a check that mixes the two up.
INSTANTIATE_TEST_SUITE_P(
    Start, StartRecordTest,
    ::testing::Values(
        StartRecordCase{"NullAlgoPath", [](VURAVAStartParam& p) { p.eisAlgo = nullptr; }, RC_NullPointer, kPathMessage},
        StartRecordCase{"NullPQPath", [](VURAVAStartParam& p) { p.eisPQParameter = nullptr; }, RC_NullPointer,
                        kPathMessage},
        StartRecordCase{"NullMainTNR", [](VURAVAStartParam& p) { p.mainCameraTNR = nullptr; }, RC_NullPointer,
                        kPathMessage},
        StartRecordCase{"NullWideTNR", [](VURAVAStartParam& p) { p.wideCameraTNR = nullptr; }, RC_NullPointer,
                        kPathMessage},
        StartRecordCase{"NullTeleTNR", [](VURAVAStartParam& p) { p.teleCameraTNR = nullptr; }, RC_NullPointer,
                        kPathMessage},
        StartRecordCase{"NullSuperTeleTNR", [](VURAVAStartParam& p) { p.superTeleCameraTNR = nullptr; }, RC_NullPointer,
                        kPathMessage},
        StartRecordCase{"NullPathBeforeWrongGyroSize",
                        [](VURAVAStartParam& p) {
                            // The one case with two faults. The path message and RC_NullPointer
                            // are expected, which fixes the order: the paths are checked before
                            // the element sizes.
                            p.eisAlgo = nullptr;
                            p.gyroSensorConfigs.gyrosSensorConfigStructSize = 1;
                        },
                        RC_NullPointer, kPathMessage},
        StartRecordCase{"NullCameraArray", [](VURAVAStartParam& p) { p.cameraSensorConfigs.camSensorConfig = nullptr; },
                        RC_NullPointer, kArrayMessage},
        StartRecordCase{"NullOisArray", [](VURAVAStartParam& p) { p.oisSensorConfigs.oisSensorConfig = nullptr; },
                        RC_NullPointer, kArrayMessage},
        StartRecordCase{"NullGyroArray", [](VURAVAStartParam& p) { p.gyroSensorConfigs.gyroSensorConfig = nullptr; },
                        RC_NullPointer, kArrayMessage},
        StartRecordCase{"NullLaserArray", [](VURAVAStartParam& p) { p.laserSensorConfigs.laserSensorConfig = nullptr; },
                        RC_NullPointer, kArrayMessage},
        StartRecordCase{"CameraElementSize",
                        [](VURAVAStartParam& p) { p.cameraSensorConfigs.camSensorConfigStructSize = 287; },
                        RC_InvalidArgument, StructSizes(287, 152, 136, 140, 136)},
        StartRecordCase{"OisElementSize", [](VURAVAStartParam& p) { p.oisSensorConfigs.oisSensorConfigStructSize = 0; },
                        RC_InvalidArgument, StructSizes(288, 0, 136, 140, 136)},
        StartRecordCase{"GyroElementSize",
                        [](VURAVAStartParam& p) { p.gyroSensorConfigs.gyrosSensorConfigStructSize = 137; },
                        RC_InvalidArgument, StructSizes(288, 152, 137, 140, 136)},
        StartRecordCase{"AccElementSize",
                        [](VURAVAStartParam& p) { p.accSensorConfigs.accSensorConfigStructSize = 136; },
                        RC_InvalidArgument, StructSizes(288, 152, 136, 136, 136)},
        StartRecordCase{"LaserElementSize",
                        [](VURAVAStartParam& p) { p.laserSensorConfigs.laserSensorConfigStructSize = 140; },
                        RC_InvalidArgument, StructSizes(288, 152, 136, 140, 140)},
        StartRecordCase{"CameraLengthZero",
                        [](VURAVAStartParam& p) { p.cameraSensorConfigs.camSensorConfigArrayLen = 0; },
                        RC_InvalidArgument, Lengths(0, 1, 1, 1, 1)},
        StartRecordCase{"OisLengthZero", [](VURAVAStartParam& p) { p.oisSensorConfigs.oisSensorConfigArrayLen = 0; },
                        RC_InvalidArgument, Lengths(1, 0, 1, 1, 1)},
        StartRecordCase{"GyroLengthZero", [](VURAVAStartParam& p) { p.gyroSensorConfigs.gyroSensorConfigArrayLen = 0; },
                        RC_InvalidArgument, Lengths(1, 1, 0, 1, 1)},
        StartRecordCase{"AccLengthZero", [](VURAVAStartParam& p) { p.accSensorConfigs.accSensorConfigArrayLen = 0; },
                        RC_InvalidArgument, Lengths(1, 1, 1, 0, 1)},
        StartRecordCase{"LaserLengthZero",
                        [](VURAVAStartParam& p) { p.laserSensorConfigs.laserSensorConfigArrayLen = 0; },
                        RC_InvalidArgument, Lengths(1, 1, 1, 1, 0)}),
    [](const ::testing::TestParamInfo<StartRecordCase>& p) { return p.param.name; });

TEST_F(EntryTest, LengthAboveThirtyTwoBitsIsNotZero) {
    // Only the whole 64-bit length is tested for zero; 2^32 counts as zero elements afterwards.
    start.param.laserSensorConfigs.laserSensorConfigArrayLen = 0x100000000ull;
    // The low 32 bits of 0x100000000 are all zero, so a check on a length already narrowed to 32
    // bits would refuse this record with RC_InvalidArgument.
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
    EXPECT_EQ(handle->laserSensorConfig.laserType, 1);
}

// Only the pointer is cleared; the element size and the length of 1 stay valid, since both are
// still checked for this array.
TEST_F(EntryTest, NullAccelerometerArrayPassesTheCheck) {
    start.param.accSensorConfigs.accSensorConfig = nullptr;
    g_switch[SWITCH_WORKFLOW] = 1;  // its elements are not printed either
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
    // The length still says 1, so printing must look at the pointer as well as the length, or it
    // would read through null.
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "AccSensorConfig: "), 0u);
    // With no element to take it from, the accelerometer type in the handle stays 0.
    EXPECT_EQ(handle->accSensorConfig.accType, 0);
}

TEST_F(EntryTest, WorkflowSwitchPrintsEachArrayOverItsOwnLength) {
    // The builder already holds one OIS module, so these two make three while the laser array
    // stays at one. Different lengths reveal a loop that runs over the wrong array's count.
    start.oisModules.push_back(ruvov3test::MakeOisModule(0, 8, 5, 1));
    start.oisModules.push_back(ruvov3test::MakeOisModule(0, 1, 5, 1));
    // push_back may move the vector's storage, and the record still states the old length. Without
    // this call the start could read freed memory or see one module only.
    start.Wire();
    g_switch[SWITCH_WORKFLOW] = 1;
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "laserSensorConfigArrayLen[1]"));
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "LaserSensorConfig: "), 1u);
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "LaserSensorConfig: laserType[1] delayTime[0.00000]"));
    EXPECT_EQ(ruvov3test::CountMessageStart(capture, "OISSensorConfig: "), 3u);
    // This is the first module added above: its arguments 0, 8, 5, 1 appear as camera position 0,
    // camera index 8, driver 5 and maximum period 1.
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG,
                           "OISSensorConfig: driveric[5] cameraPosition[0] cameraIndex[8] sampleInterval[0.50000] "
                           "oisIndexMaxPeriod[1]"));
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "algoType[1]"));
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "resolutionType[1]"));
    // The lines are the check's own.
    EXPECT_EQ(ruvov3test::FunctionOf(capture, "algoType[1]"), "CheckStartAlgoParam");
    EXPECT_EQ(ruvov3test::FunctionOfStart(capture, "OISSensorConfig: "), "CheckStartAlgoParam");
}

// ---- StartAlgo with the configuration files ----------------------------------------------------------------

TEST_F(EntryTest, StartWithSampleFilesStartsAStream) {
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, "handleTemp->stbHandle is nullptr"), 0u);
    EXPECT_NE(handle->stbHandle, nullptr);
    // Success writes the code over the marker fill, unlike the refused starts, which leave
    // 0xABABABAB in place.
    EXPECT_EQ(startResult.result, static_cast<int32_t>(RC_OK));
    // What the start built beside the stream stays in the handle.
    EXPECT_EQ(handle->algoType, 1);
    // The per-camera maps are keyed by number, and the sample files and sensor records lead to an
    // entry under key 2 in both.
    EXPECT_EQ(handle->cameraSensorParams.count(2u), 1u);
    EXPECT_EQ(handle->oisSensorParams.count(2u), 1u);
    EXPECT_EQ(handle->gyroSensorConfig.frequency, 500.0f);
    // Each file was read through the host allocator and given back at once.
    EXPECT_EQ(allocator.allocs.size(), 2u);
    // Each buffer has been returned by the time StartAlgo answers, so the running stream keeps no
    // host memory from the file reads.
    EXPECT_EQ(allocator.frees.size(), 2u);
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

TEST_F(EntryTest, StartRecordAsRawBytesAtItsOffsets) {
    // Arrays and paths from the builder, laid into a hand-made record at the interface offsets.
    std::vector<uint8_t> bytes(804, 0);
    using ruvov3test::WriteAt;
    // The value 3 differs from the builder's algoType of 1, so reading it back shows that it came
    // from offset 0 of this record.
    WriteAt<int32_t>(bytes.data(), 0, 3);
    WriteAt<uint8_t>(bytes.data(), 12, 1);
    WriteAt<const char*>(bytes.data(), 279, start.param.eisAlgo);
    WriteAt<const char*>(bytes.data(), 287, start.param.eisPQParameter);
    // Covers the four offsets 303, 311, 319 and 327, the camera TNR paths. One string serves them
    // all, as each only has to be non-null. The eight bytes at 295 stay zero, and the start must
    // succeed regardless.
    for (size_t offset = 303; offset <= 327; offset += 8) {
        WriteAt<const char*>(bytes.data(), offset, start.param.mainCameraTNR);
    }
    WriteAt<int32_t>(bytes.data(), 399, 0);
    WriteAt<int32_t>(bytes.data(), 403, 2);
    // The order camera, OIS, gyro, accelerometer, laser must match the sizes below. The arrays
    // still belong to the fixture's builder, and the record only points at them.
    const void* arrays[5] = {start.cameras.data(), start.oisModules.data(), start.gyros.data(), start.accs.data(),
                             start.lasers.data()};
    const uint64_t sizes[5] = {288, 152, 136, 140, 136};
    for (int i = 0; i < 5; ++i) {
        // Each array is described by 24 packed bytes: pointer, element size, element count. For
        // the gyro, i = 2, they lie at 475, 483 and 491.
        WriteAt<const void*>(bytes.data(), 427 + 24 * i, arrays[i]);
        WriteAt<uint64_t>(bytes.data(), 435 + 24 * i, sizes[i]);
        WriteAt<uint64_t>(bytes.data(), 443 + 24 * i, 1);
    }
    // Offset 548 is the camera scene and 552 the resolution type, read back from the handle below
    // as 6 and 2.
    WriteAt<int32_t>(bytes.data(), 548, 6);
    WriteAt<int32_t>(bytes.data(), 552, 2);
    const VURAVAStartParam* param = reinterpret_cast<const VURAVAStartParam*>(bytes.data());
    EXPECT_EQ(StartAlgo(handle, param, bytes.size(), &startResult, sizeof(startResult)), RC_OK);
    EXPECT_EQ(handle->algoType, 3);
    EXPECT_EQ(handle->tnrFlag, 1);
    EXPECT_EQ(handle->startCopy.eisAlgoConfig.isWarpInSubThread, 1);
    EXPECT_EQ(handle->cameraScene, 6);
    EXPECT_EQ(handle->resolutionType, 2);
    EXPECT_EQ(handle->cameraSensorParams.count(2u), 1u);
}

// The second round shows that StopAlgo brings the handle back to a state from which it can start
// again: the stream pointer is null after each stop and set after each start.
TEST_F(EntryTest, StartCanFollowAStopOnTheSameHandle) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), RC_OK);
        EXPECT_NE(handle->stbHandle, nullptr);
        EXPECT_EQ(StopAlgo(handle), RC_OK);
        EXPECT_EQ(handle->stbHandle, nullptr);
    }
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, "handleTemp->stbHandle is nullptr"), 0u);
}

// Describes one unusable configuration file, the code StartAlgo must return for it and the line
// the reader logs about it.
struct ConfigFileCase {
    std::string name;
    bool algoFile;        // which file is broken: the algorithm file, else the PQ file
    const char* content;  // null: the file does not exist
    ResultCode code;
    std::string readerMessage;
};

class ConfigFileTest : public EntryTest, public ::testing::WithParamInterface<ConfigFileCase> {};

TEST_P(ConfigFileTest, StartFailsWithTheReadersCode) {
    const ConfigFileCase& c = GetParam();
    ruvov3test::TempDir dir;
    // With null content only a path is formed and nothing is written, so the reader meets a file
    // that does not exist.
    std::string broken = c.content != nullptr ? dir.Write("broken.xml", c.content) : dir.PathOf("missing.xml");
    // The other path stays on the sample file, so the failure can only come from the broken one.
    if (c.algoFile) {
        start.SetPaths(broken, "config/param_pq.xml");
    } else {
        start.SetPaths("config/algo_config.xml", broken);
    }
    EXPECT_EQ(StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult)), c.code);
    // The reader's code goes unchanged into both the log line and the return value. A missing PQ
    // file gives "pqConfigParse.Parse failed, ret[RC_OpenFailed]".
    const std::string stepMessage = std::string(c.algoFile ? "algoConfigParse" : "pqConfigParse") +
                                    ".Parse failed, ret[" + ResultCodeName(c.code) + "]";
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, stepMessage), 1u) << stepMessage;
    // The reader's own line is needed to tell causes apart, because some share a code: a missing
    // PQ file and one with unclosed tags both end in RC_OpenFailed.
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, c.readerMessage)) << c.readerMessage;
    EXPECT_EQ(startResult.result, static_cast<int32_t>(0xABABABABu));
    EXPECT_EQ(handle->stbHandle, nullptr);
    // Checked right after the failed start, before TearDown destroys the handle, so the read
    // buffer must be given back on the failure path itself.
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileTest,
    ::testing::Values(ConfigFileCase{"MissingAlgorithmFile", true, nullptr, RC_OpenFailed, "open failed"},
                      ConfigFileCase{"EmptyAlgorithmFile", true, "", RC_Error, "fileSize 0"},
                      ConfigFileCase{"AlgorithmFileWithoutRoot", true, "<?xml version=\"1.0\"?><!-- nothing -->",
                                     RC_RWFailed, "xml find RootElement failed!"},
                      ConfigFileCase{"AlgorithmFileLackingLastKey", true, "<A><productIdCap>3</productIdCap></A>",
                                     RC_NullPointer, "read xml fail! ret[RC_NullPointer]"},
                      ConfigFileCase{"MissingPQFile", false, nullptr, RC_OpenFailed, "open failed"},
                      ConfigFileCase{"PQFileNotXml", false, "<PQParam><AF>", RC_OpenFailed,
                                     "Config::ReadConfig failed! ret[RC_OpenFailed]"}),
    [](const ::testing::TestParamInfo<ConfigFileCase>& p) { return p.param.name; });

// ---- Result codes ------------------------------------------------------------------------------------------

struct CodeName {
    // ResultCode accepts plain integers such as 2 and -1, so ResultCodeName can be handed values
    // that have no name and must answer for them too.
    ResultCode code;
    const char* name;
};

// Needs no handle or records, so it builds on TestWithParam directly instead of on EntryTest.
class ResultCodeNameTest : public ::testing::TestWithParam<CodeName> {};

TEST_P(ResultCodeNameTest, NamesEveryCodeAndNothingElse) {
    // Compares the characters, not the pointers. Codes without a name must give the fallback text
    // "unknow error code", spelled exactly so.
    EXPECT_STREQ(ResultCodeName(GetParam().code), GetParam().name);
}

// The tests are named by index here, because the fallback text occurs four times and contains
// blanks, and GoogleTest accepts neither in test names.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultCodeNameTest,
    ::testing::Values(CodeName{RC_OK, "RC_OK"}, CodeName{RC_NG, "RC_NG"}, CodeName{RC_Error, "RC_Error"},
                      CodeName{RC_NoImplementation, "RC_NoImplementation"}, CodeName{RC_NullPointer, "RC_NullPointer"},
                      CodeName{RC_OutOfMemory, "RC_OutOfMemory"}, CodeName{RC_NoEntity, "RC_NoEntity"},
                      CodeName{RC_NoInterface, "RC_NoInterface"}, CodeName{RC_Busy, "RC_Busy"},
                      CodeName{RC_InvalidArgument, "RC_InvalidArgument"},
                      CodeName{RC_IndexOutOfRange, "RC_IndexOutOfRange"}, CodeName{RC_OutOfTime, "RC_OutOfTime"},
                      CodeName{RC_Retry, "RC_Retry"}, CodeName{RC_OpenFailed, "RC_OpenFailed"},
                      CodeName{RC_RWFailed, "RC_RWFailed"}, CodeName{RC_InitFailed, "RC_InitFailed"},
                      CodeName{RC_Error + 0xB, "unknow error code"}, CodeName{2, "unknow error code"},
                      CodeName{RC_Error + 0xF, "unknow error code"}, CodeName{-1, "unknow error code"}),
    [](const ::testing::TestParamInfo<CodeName>& p) { return "Code" + std::to_string(p.index); });

}  // namespace
