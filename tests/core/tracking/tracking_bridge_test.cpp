// Bridge to the tracking library: loading by name, binding, creation on worker 2, the enable test, the detection
// job on worker 1 with its intake, the history and the corner motion. Suites named FullLibrary, NoDestroyLibrary
// and AbsentLibrary run with the loader's search path on that variant of the test library (see CMakeLists.txt);
// TrackingBridge suites need no library.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TrackingHostStream.h"
#include "core/EisInitRelease.h"
#include "core/STB.h"
#include "core/STBHeader.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingLibrary.h"
#include "core/tracking/TrackingParam.h"
#include "ruvov3.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RowPrinter.h"
#include "support/StreamBuilder.h"
#include "support/StreamParam.h"
#include "support/TestTracker.h"

// The general debug lines are on for every stream these tests create.
extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    // The shortest usable buffer has two bytes, one for the digit and one for the terminator. On
    // success the answer is the length of the value without its terminator, so 1; a null name, a
    // smaller buffer or another property name answers -1 and leaves the buffer untouched.
    if (name == nullptr || capacity < 2 || std::strcmp(name, "vendor.vurava.eis_switch_open") != 0) return -1;
    value[0] = '1';
    value[1] = '\0';
    return 1;
}

namespace {

using ruvov3test::CountMessageStart;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;
using ruvov3test::TestTracker;

// Path the tracker creation is expected to hand to the library; the creation test compares it with
// the name the test library received.
constexpr const char* kXmlName = "/chip_prod/etc/camera/smartTracking/tele_track_config.xml";
constexpr int32_t kLibDstOutWidth = 200;  // output size the canned answers report, small enough to clamp
constexpr int32_t kLibDstOutHeight = 1000;

// Level of the first captured line whose message (after the house prefix) begins with head; -1 when none.
int LevelOf(const LogCapture& capture, const std::string& head) {
    // Each captured line begins with a prefix of three fields ended by ", ", so the message starts
    // just after the third separator. The first matching line decides, even when a later one has
    // another level.
    for (const ruvov3test::LogLine& line : capture.Lines()) {
        size_t pos = 0;
        for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
            pos = line.text.find(", ", pos);
            // The step past the separator is taken only when one was found: npos + 2 would wrap
            // round to 1, and the search would go on from the start of the line as if nothing were
            // missing.
            if (pos != std::string::npos) pos += 2;
        }
        // A line with fewer than three separators leaves pos at npos and is passed over. The
        // comparison covers just the length of head, so callers may leave out a tail that varies,
        // such as the loader's error text.
        if (pos != std::string::npos && line.text.compare(pos, head.size(), head) == 0) return line.level;
    }
    return -1;
}

// The camera application's records as ProceedDataForTracking leaves them.
struct HostRecords {
    ObjectDetectionInputParam input{};
    ObjectDetectionOutputParam output{};
    int libraryOut = 0;
    // The process record points at the three members above it in the same object. A copied
    // HostRecords would still point into the one it was copied from, so pass it by reference and
    // keep it alive for as long as a detection may read it.
    ObjectDetectionProcessPara process{&input, &output, &libraryOut};
    // The enable test refuses a mode of 0, so the records start from a value that passes; single
    // tests then set it to 0 or to other non-zero values.
    HostRecords() { input.pushPullMode = 1; }
};

ZoRudezIvurodEveBody Body(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, uint8_t tracked) {
    // Fields not named here stay zero. A width or id of 0, or a negative width, makes a body the
    // intake leaves out, and several rows build such bodies on purpose.
    ZoRudezIvurodEveBody b{};
    b.x = x;
    b.y = y;
    b.width = w;
    b.height = h;
    b.id = id;
    b.isTracked = tracked;
    return b;
}

// bodyNum is given apart from the list, so that a test can report more or fewer bodies than it
// fills in, for example twenty with ten slots, or -5 with one body.
ZoRudezIvurodEveOutput Answer(const std::vector<ZoRudezIvurodEveBody>& bodies, int32_t bodyNum) {
    ZoRudezIvurodEveOutput out{};
    out.dstOutWidth = kLibDstOutWidth;
    out.dstOutHeight = kLibDstOutHeight;
    // Two different values with different signs, so that swapped axes or a lost sign would show
    // when the intake test looks for 11 and -12 in the frame's records.
    out.humanShiftX = 11;
    out.humanShiftY = -12;
    out.bodyNum = bodyNum;
    out.FovCropInfo = {30, 40, 500, 600};
    // Bodies past the record's fixed slots are dropped here, so a long list cannot write beyond
    // the array; the reported count is left as the caller gave it.
    for (size_t i = 0; i < bodies.size() && i < static_cast<size_t>(kTrackingBodySlots); ++i)
        out.bodyInfo[i] = bodies[i];
    return out;
}

// A stream creation record with tracking on and the tracking values a configuration would give.
STBHeaderNewParamTag TrackingRecord(const zir_algo_mem_allocator_t* allocator) {
    STBHeaderNewParamTag p = trackingtest::MakeTrackingStbParam(allocator, 20);
    // A value the creation test can recognise when it checks that the camera id reached the
    // library.
    p.cameraId = 3;
    return p;
}

// Waits for worker 2's tracker creation.
int WaitForCreation(_stb_header_t* stb) { return WaitForSubThreadDone(stb->threadPool, SUB_THREAD_TRACKER_CREATE); }

// The counter names the slot after the newest one. The slot count is added before one is taken
// off, so that a counter of 0 wraps to the end of the ring instead of giving a negative remainder.
int NewestSlot(const _stb_header_t* stb) { return (stb->interfaceFrames.counter + kStbInterfaceSlots - 1) % 50; }

// A stream made by the stream constructor, stopped and released with the object (or by Destroy).
class TrackingStream {
  public:
    // The record is copied into the object first, and the stream is made from that copy. This
    // relies on param being declared before stb, because members are initialised in order of
    // declaration. The stream can be null, which the tests check before they use it.
    explicit TrackingStream(const STBHeaderNewParamTag& p) : param(p), stb(stb_header_new(&param, sizeof(param))) {}
    ~TrackingStream() { Destroy(); }
    // The object owns the stream; a copy would hold the same pointer and release it a second time.
    TrackingStream(const TrackingStream&) = delete;
    TrackingStream& operator=(const TrackingStream&) = delete;

    void Destroy() {
        // Makes a second call harmless: a test may destroy the stream early to look at the
        // library's counters, and the destructor then finds nothing left to do.
        if (stb == nullptr) return;
        // The stop comes before the release here. The test of a creation still running leaves the
        // stop out, and so calls the stream functions directly instead of using this class.
        stb_header_stop(stb);
        stb_header_destroy(stb);
        stb = nullptr;
    }
    // The worker pool's thread of a worker.
    unsigned long Worker(SubThreadID id) const {
        // Converted to the integer type in which the test library reports its calling thread, so
        // the two can be compared. The pool must still exist, so ask before Destroy.
        return static_cast<unsigned long>(stb->threadPool->slots[static_cast<int>(id)].thread);
    }
    // The newest frame ready for detection: the telephoto camera at zoom 20, the host's records handed in and an
    // image in the newest interface slot.
    void MakeDetectable(HostRecords& host) {
        // Product 29 is served by sensor 8, and zoom 20 lies above the default threshold of 17.65,
        // so the enable test passes. Nothing here waits for the tracker: a caller that needs it
        // created must wait itself or rely on the detection start to do so.
        stb->productID = 29;
        stb->sensorId = 8;
        stb->zoomRatioCur = 20.0f;
        stb->fps = 24;
        // Only the address is kept. The host's records must stay in place while a detection can
        // still read them.
        stb->trackingParam->smartTrackingProcessPara = &host.process;
        // Set before NewestSlot is called below, because the slot is worked out from this counter.
        stb->interfaceFrames.counter = 7;
        OpenClFrameInfoTag& f = stb->interfaceFrames.frames[NewestSlot(stb)];
        f.buffer = image;
        f.width = 1920;
        f.height = 1080;
        f.stride = 2048;
        f.frameFormat = 4;
        // The time stamp lies in a separate array and must go into the same slot as the image, or
        // the process record would carry the time of another frame.
        stb->interfaceFrames.companions[NewestSlot(stb)].timeStamp = 123456789;
        StbFrameInfo* frame = StbFrameBack(stb, 0);
        // Source and output sizes differ on purpose: the process record's valid area must come out
        // as 3840 x 2160, and not as the 4000 x 3000 source or the 1920 x 1080 image.
        frame->srcWidth = 4000;
        frame->srcHeight = 3000;
        frame->dstWidth = 3840;
        frame->dstHeight = 2160;
    }

    // Declared ahead of stb, since the constructor hands its address to the stream constructor.
    STBHeaderNewParamTag param;
    _stb_header_t* stb;
    // Only 64 bytes stand behind a frame described as 1920 x 1080. The buffer serves as an address
    // to compare, so the test library must not read pixels through it.
    unsigned char image[64] = {};
};

// One frame's detection as the stb layer's tracking step drives it: start the job, then collect it.
ResultCode DetectOnce(_stb_header_t* stb) {
    // The start's answer is kept and returned only after the wait, so on return the job has ended
    // and its records can be read. The wait is checked with EXPECT, because ASSERT cannot be used
    // in a function that returns a value.
    const ResultCode rc = GetBboxProcessSchedule(stb);
    EXPECT_EQ(WaitAndGetLastTrackerBbox(stb), 0);
    return rc;
}

// ---- Loading, binding, creation and destruction -----------------------------------------------------------

TEST(FullLibrary, LoadedBoundCreatedOnWorker2AndUnloadedWithTheStream) {
    // Opened before the stream and held past its release, so the library stays in the process and
    // its call counters can still be read after the stream has closed its own reference.
    TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    ruvov3test::FakeAllocator allocator;
    LogCapture capture;
    TrackingStream s(TrackingRecord(allocator.Record()));
    ASSERT_NE(s.stb, nullptr);
    // Worker 2 writes the tracker handle and the success flag; they may be read here only once
    // this wait has returned.
    ASSERT_EQ(WaitForCreation(s.stb), 0);
    TrackingParam* tp = s.stb->trackingParam;
    ASSERT_NE(tp, nullptr);
    EXPECT_NE(tp->loadSmartTrackSoHanle, nullptr);
    EXPECT_NE(tp->zoRudezIvurodEveCreateFunc, nullptr);
    EXPECT_NE(tp->zoRudezIvurodEveProcessFunc, nullptr);
    EXPECT_NE(tp->zoRudezIvurodEveDestoryFunc, nullptr);
    EXPECT_EQ(tp->subThreadPool, static_cast<void*>(s.stb->threadPool));
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "load davivEdediRevAvav.so success!"));

    // A copy of the counters and arguments as they stand now. The handle in it is compared again
    // after the stream is gone, when the tracking state no longer exists.
    const TestTrackerCalls created = tracker.Calls();
    EXPECT_EQ(created.createCalls, 1);
    // Comparing thread ids shows that creation ran on worker 2 itself and not on the thread that
    // made the stream.
    EXPECT_EQ(created.createThread, s.Worker(SUB_THREAD_TRACKER_CREATE));
    EXPECT_NE(created.createdHandle, nullptr);
    EXPECT_EQ(tp->objectDetectHanle, created.createdHandle);
    EXPECT_EQ(s.stb->trackingCreateParam.isCreateSuccess, 1);
    EXPECT_EQ(created.createPara.frameWidth, 4000u);
    EXPECT_EQ(created.createPara.frameHeight, 3000u);
    EXPECT_EQ(created.createPara.dstOutWidth, 3840u);
    EXPECT_EQ(created.createPara.dstOutHeight, 2160u);
    EXPECT_EQ(created.createPara.img_num, 0);
    EXPECT_EQ(created.createPara.cameraId, 3);
    EXPECT_STREQ(created.xmlName, kXmlName);
    // The library is given the address of the stream's own allocator field, not the test's record,
    // so that pointer is good only for as long as the stream lives.
    EXPECT_EQ(created.createPara.allocator, &s.stb->allocator);
    EXPECT_EQ(tp->trackingEnable, 1);
    EXPECT_FLOAT_EQ(tp->startZoomRatio, 17.65f);

    // Releasing the stream must destroy exactly the tracker that was created: one call, with the
    // same handle.
    s.Destroy();
    const TestTrackerCalls destroyed = tracker.Calls();
    EXPECT_EQ(destroyed.destroyCalls, 1);
    EXPECT_EQ(destroyed.destroyHandle, created.createdHandle);
    // Only this test's own reference is left: dropping it unloads the library.
    tracker.Close();
    EXPECT_FALSE(TestTracker::InProcess());
}

TEST(FullLibrary, StreamWithoutTrackingLoadsNothing) {
    // No TestTracker here: its own reference would keep the library in the process, and the
    // InProcess check below could no longer tell whether the stream had loaded it.
    ruvov3test::FakeAllocator allocator;
    LogCapture capture;
    STBHeaderNewParamTag p = TrackingRecord(allocator.Record());
    p.trackingEnable = 0;
    TrackingStream s(p);
    ASSERT_NE(s.stb, nullptr);
    EXPECT_EQ(s.stb->trackingParam, nullptr);
    EXPECT_FALSE(TestTracker::InProcess());
    EXPECT_TRUE(HasMessage(capture, LOG_DEBUG, "stb->trackingEnable:0, tk5d not enabled"));
    // With tracking off there is no tracking state at all, so both calls must answer from the null
    // pointer without reading through it.
    EXPECT_EQ(isTrackingEnable(s.stb), kTrackingNotEnabled);
    EXPECT_EQ(BboxDetectProcess(s.stb), RC_Error);
}

// A set-up that stops early: the stream works, without a tracker, and says why.
struct SetupStopCase {
    const char* name;
    int32_t frameWidth;
    int32_t frameHeight;
    // What the library's create entry answers; it matters only in rows whose frame sizes let
    // creation get that far.
    int createResult;
    LogLevel level;
    const char* line;
    // 0 when the set-up stops on a zero size before it reaches the library, 1 when the library was
    // called and its answer refused.
    int createCalls;
};
RUVOV3_PRINT_ROW_BY_NAME(SetupStopCase)

class FullLibrarySetupStops : public ::testing::TestWithParam<SetupStopCase> {};

TEST_P(FullLibrarySetupStops, StreamRunsWithoutATrackerAndLogsIt) {
    const SetupStopCase& c = GetParam();
    TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    // Must be set before the stream is made, because making the stream already starts creation on
    // worker 2.
    tracker.SetCreateResult(c.createResult);
    ruvov3test::FakeAllocator allocator;
    LogCapture capture;
    STBHeaderNewParamTag p = TrackingRecord(allocator.Record());
    p.frameWidth = c.frameWidth;
    p.frameHeight = c.frameHeight;
    TrackingStream s(p);
    ASSERT_NE(s.stb, nullptr);
    // A creation that stops early still counts as ended, so the wait answers 0 in every row;
    // success has to be read from the flag and the handle.
    ASSERT_EQ(WaitForCreation(s.stb), 0);
    ASSERT_NE(s.stb->trackingParam, nullptr);
    EXPECT_EQ(s.stb->trackingParam->objectDetectHanle, nullptr);
    EXPECT_EQ(s.stb->trackingCreateParam.isCreateSuccess, 0);
    EXPECT_EQ(LevelOf(capture, c.line), c.level);
    EXPECT_EQ(tracker.Calls().createCalls, c.createCalls);
    // Detection is refused for want of a tracker, and the stream is released as any other.
    HostRecords host;
    s.MakeDetectable(host);
    EXPECT_EQ(BboxDetectProcess(s.stb), RC_Error);
    EXPECT_EQ(tracker.Calls().processCalls, 0);
    s.Destroy();
    // No tracker exists, so the library's destroy entry is not called; the stream still closes its
    // reference, which the last check shows.
    EXPECT_EQ(tracker.Calls().destroyCalls, 0);
    tracker.Close();
    EXPECT_FALSE(TestTracker::InProcess());
}

// Both -1 and 1 are failures of the create entry, and both log the same fixed text with -1 in it.
// The process entry follows another rule: there 1 is taken as an answer.
INSTANTIATE_TEST_SUITE_P(
    Stops, FullLibrarySetupStops,
    ::testing::Values(SetupStopCase{"ZeroWidth", 0, 3000, 0, LOG_ERROR,
                                    "param->frameHeight or frameWidth is 0, early returned without tracker create.", 0},
                      SetupStopCase{"ZeroHeight", 4000, 0, 0, LOG_ERROR,
                                    "param->frameHeight or frameWidth is 0, early returned without tracker create.", 0},
                      SetupStopCase{"FailedCreate", 4000, 3000, -1, LOG_ERROR,
                                    "CreateFunc return -1. tracker do not create.", 1},
                      SetupStopCase{"CreateAnsweringOne", 4000, 3000, 1, LOG_ERROR,
                                    "CreateFunc return -1. tracker do not create.", 1}),
    [](const ::testing::TestParamInfo<SetupStopCase>& p) { return p.param.name; });

TEST(FullLibrary, FailedDestroyIsLoggedAndTheLibraryClosedAllTheSame) {
    TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    // Set before the release so that the library reports a failure; any non-zero value that is not
    // -1 would make the same point.
    tracker.SetDestroyResult(5);
    ruvov3test::FakeAllocator allocator;
    TrackingStream s(TrackingRecord(allocator.Record()));
    ASSERT_NE(s.stb, nullptr);
    ASSERT_EQ(WaitForCreation(s.stb), 0);
    LogCapture capture;
    TrackingParam* tp = s.stb->trackingParam;
    // The failure is logged and not passed on. The handle and the entries are cleared all the
    // same, so no later call can use an entry of a library that has been closed.
    EXPECT_EQ(TrackerDestoryAll(tp), 0);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "zoRudezIvurodEveDestoryFunc return failed."));
    EXPECT_EQ(tp->objectDetectHanle, nullptr);
    EXPECT_EQ(tp->loadSmartTrackSoHanle, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveCreateFunc, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveProcessFunc, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveDestoryFunc, nullptr);
    // Unloaded once: the stream's own destruction has nothing left to close.
    EXPECT_EQ(TrackerDestoryAll(tp), 0);
    s.Destroy();
    EXPECT_EQ(tracker.Calls().destroyCalls, 1);
    tracker.Close();
    EXPECT_FALSE(TestTracker::InProcess());
}

// Destruction without a stop while worker 2 is still creating: the pool is released first, so the tracker the
// creation writes is the one destroyed, and nothing writes into the tracking state after it is gone.
TEST(FullLibrary, DestructionWaitsForACreationStillRunning) {
    TestTracker tracker;
    ASSERT_TRUE(tracker.Loaded());
    // Long enough for the release below to arrive while worker 2 is still inside the create entry.
    // It is set first, since creation starts as soon as the stream is made.
    tracker.SetCreateDelayMs(150);
    ruvov3test::FakeAllocator allocator;
    STBHeaderNewParamTag p = TrackingRecord(allocator.Record());
    _stb_header_t* stb = stb_header_new(&p, sizeof(p));
    ASSERT_NE(stb, nullptr);
    stb_header_destroy(stb);
    // Read after the release has returned. One create and one destroy with the same handle show
    // that the release waited for the creation to finish before it looked for a tracker to
    // destroy.
    const TestTrackerCalls calls = tracker.Calls();
    EXPECT_EQ(calls.createCalls, 1);
    ASSERT_NE(calls.createdHandle, nullptr);
    EXPECT_EQ(calls.destroyCalls, 1);
    EXPECT_EQ(calls.destroyHandle, calls.createdHandle);
    tracker.Close();
    EXPECT_FALSE(TestTracker::InProcess());
}

TEST(NoDestroyLibrary, CreateAndProcessStayBoundAndNoTrackerIsMade) {
    TestTracker tracker;
    // The library itself loads in this variant; a single entry is missing from it. That sets this
    // case apart from the absent library, where even the handle stays null.
    ASSERT_TRUE(tracker.Loaded());
    ruvov3test::FakeAllocator allocator;
    LogCapture capture;
    TrackingStream s(TrackingRecord(allocator.Record()));
    ASSERT_NE(s.stb, nullptr);
    ASSERT_EQ(WaitForCreation(s.stb), 0);
    const TrackingParam* tp = s.stb->trackingParam;
    ASSERT_NE(tp, nullptr);
    EXPECT_NE(tp->loadSmartTrackSoHanle, nullptr);
    EXPECT_NE(tp->zoRudezIvurodEveCreateFunc, nullptr);
    EXPECT_NE(tp->zoRudezIvurodEveProcessFunc, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveDestoryFunc, nullptr);
    // The missing destroy entry stops the set-up before create is called, so no tracker comes into
    // being that nothing could release.
    EXPECT_EQ(tp->objectDetectHanle, nullptr);
    // Only the beginning is compared, because the bracket holds the loader's own error text.
    EXPECT_EQ(CountMessageStart(capture,
                                "enter TestSmartCameraMovFuncExists(), find zoRudezIvurodEveDestoryFunc "
                                "failed!, error["),
              1u);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "testFucExistPass failed"));
    EXPECT_EQ(tracker.Calls().createCalls, 0);
    HostRecords host;
    s.MakeDetectable(host);
    // The host's records and the image are in place and the process entry is bound, yet the start
    // is refused because there is no tracker.
    EXPECT_EQ(BboxDetectProcess(s.stb), RC_Error);
    s.Destroy();
    tracker.Close();
    EXPECT_FALSE(TestTracker::InProcess());
}

TEST(AbsentLibrary, StreamKeepsItsTrackingStateWithoutALibrary) {
    TestTracker tracker;
    // Guards the set-up of the run: if the loader could find a library here, the rest of the test
    // would prove nothing.
    ASSERT_FALSE(tracker.Loaded());
    ruvov3test::FakeAllocator allocator;
    LogCapture capture;
    TrackingStream s(TrackingRecord(allocator.Record()));
    ASSERT_NE(s.stb, nullptr);
    TrackingParam* tp = s.stb->trackingParam;
    // The tracking state is made whether or not the library loads. Code that finds it non-null
    // must therefore still check the handle and the entries.
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->loadSmartTrackSoHanle, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveCreateFunc, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveProcessFunc, nullptr);
    EXPECT_EQ(tp->zoRudezIvurodEveDestoryFunc, nullptr);
    EXPECT_EQ(tp->objectDetectHanle, nullptr);
    // A library that cannot be found is reported at debug level, whereas a library that lacks an
    // entry gives an error line.
    EXPECT_EQ(LevelOf(capture, "load davivEdediRevAvav.so failed. error["), LOG_DEBUG);
    // The loader's own text names the file.
    EXPECT_EQ(CountMessageStart(capture, "load davivEdediRevAvav.so failed. error[davivEdediRevAvav.so"), 1u);
    // With nothing loaded and nothing created the release has no work, and it still answers 0.
    EXPECT_EQ(TrackerDestoryAll(tp), 0);
    HostRecords host;
    // Zoom, sensor and host records all pass, so what refuses the detection is the null process
    // entry, as the line below confirms.
    s.MakeDetectable(host);
    EXPECT_EQ(BboxDetectProcess(s.stb), RC_Error);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "Early returned: zoRudezIvurodEveProcessFunc is null."));
}

// ---- Enable test --------------------------------------------------------------------------------------------

// A hand-built stream on which every check of the enable test passes until a row spoils some.
class EnableFixture {
  public:
    // stb is a reference into the stream that built owns, so built must stay declared before it.
    // The body then sets every value the enable test looks at while the tracker checks are off.
    EnableFixture() : built(ruvov3test::StreamOptions{}), stb(*built.stb) {
        stb.trackingParam = &tp;
        stb.trackingEnable = 1;
        tp.trackingEnable = 1;
        stb.productID = 29;
        stb.sensorId = 8;
        // Exactly the default threshold, so the untouched fixture also shows that equality passes,
        // and a row can go one float below it.
        stb.zoomRatioCur = 17.65f;
        tp.smartTrackingProcessPara = &host.process;
    }
    ruvov3test::BuiltStream built;
    _stb_header_t& stb;
    TrackingParam tp;
    HostRecords host;
    // Stands for a loaded library or a created tracker. The enable test compares these pointers
    // with null, so any valid address will do.
    int dummy = 0;
};

struct EnableCase {
    const char* name;
    // Changes a fixture that passes as it stands. Many rows spoil two values at once, so that the
    // line logged shows which of the two checks comes first.
    std::function<void(EnableFixture&)> spoil;
    // 0 when tracking is enabled, 1 when it is not.
    int answer;
    LogLevel level;
    const char* line;  // beginning of the one line the test writes
};
RUVOV3_PRINT_ROW_BY_NAME(EnableCase)

class TrackingBridgeEnable : public ::testing::TestWithParam<EnableCase> {
  protected:
    // The debug rows need the general debug lines, which this hand-built stream does not turn on
    // by itself. The switch is global, so it is set back after each row to keep it from reaching
    // other tests.
    void SetUp() override { g_switch[SWITCH_GENERAL] = 1; }
    void TearDown() override { g_switch[SWITCH_GENERAL] = 0; }
};

TEST_P(TrackingBridgeEnable, FirstFailingCheckAnswersWithItsLine) {
    const EnableCase& c = GetParam();
    EnableFixture f;
    c.spoil(f);
    // Begun after the row's changes, so that the line counted below can only come from the enable
    // test.
    LogCapture capture;
    EXPECT_EQ(isTrackingEnable(&f.stb), c.answer);
    EXPECT_EQ(LevelOf(capture, c.line), c.level);
    EXPECT_EQ(capture.Lines().size(), 1u);  // one check answers, the later ones are not reached
}

// The rows follow the order of the checks. A NaN zoom passes because the test asks whether the
// zoom is below the threshold, and any comparison with NaN is false.
INSTANTIATE_TEST_SUITE_P(
    Checks, TrackingBridgeEnable,
    ::testing::Values(
        EnableCase{"NoTrackingStateFirst",
                   [](EnableFixture& f) {
                       // Both values would refuse. The line about the null tracking state shows
                       // that it is checked before the stream's enable byte.
                       f.stb.trackingParam = nullptr;
                       f.stb.trackingEnable = 0;
                   },
                   1, LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam is nullptr"},
        EnableCase{"TrackingOffBeforeZoom",
                   [](EnableFixture& f) {
                       // The stream's enable byte decides, while the number printed comes from the
                       // tracking state: hence the 7 in the line. The low zoom shows that this
                       // check precedes the zoom check.
                       f.stb.trackingEnable = 0;
                       f.tp.trackingEnable = 7;
                       f.stb.zoomRatioCur = 1.0f;
                   },
                   1, LOG_DEBUG, "Tracking NOT Enabled: trackingEnable from XML:7"},
        EnableCase{"ZoomJustBelowBeforeHostRecord",
                   [](EnableFixture& f) {
                       // The largest float below the threshold, printed as 17.649998. The missing
                       // host record would refuse as well, so the zoom line shows which check is
                       // first.
                       f.stb.zoomRatioCur = std::nextafter(17.65f, 0.0f);
                       f.tp.smartTrackingProcessPara = nullptr;
                   },
                   1, LOG_DEBUG,
                   "Tracking NOT Enabled: zoomRatio:17.649998, threshold(17.650000), stb->sensorId:8, teleTag: (8)"},
        EnableCase{"ZoomAtThresholdPasses", [](EnableFixture&) {}, 0, LOG_DEBUG,
                   "Tracking Enabled: zoomRatio:17.650000, stb->sensorId:8, == 8"},
        EnableCase{"NaNZoomPasses",
                   [](EnableFixture& f) { f.stb.zoomRatioCur = std::numeric_limits<float>::quiet_NaN(); }, 0, LOG_DEBUG,
                   "Tracking Enabled: zoomRatio:nan"},
        EnableCase{"ConfiguredThreshold",
                   [](EnableFixture& f) {
                       // A zoom of 20 passes the default threshold of 17.65 and fails this one, so
                       // the value in use must be the configured one.
                       f.tp.startZoomRatio = 30.0f;
                       f.stb.zoomRatioCur = 20.0f;
                   },
                   1, LOG_DEBUG, "Tracking NOT Enabled: zoomRatio:20.000000, threshold(30.000000)"},
        EnableCase{"NoHostRecordBeforeInput", [](EnableFixture& f) { f.tp.smartTrackingProcessPara = nullptr; }, 1,
                   LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam->smartTrackingProcessPara is nullptr."},
        EnableCase{"NoInputRecord", [](EnableFixture& f) { f.host.process.inputParam = nullptr; }, 1, LOG_ERROR,
                   "Tracking NOT Enabled: stb->trackingParam->->inputParam is nullptr."},
        EnableCase{"PushPullOff", [](EnableFixture& f) { f.host.input.pushPullMode = 0; }, 1, LOG_DEBUG,
                   "Tracking NOT Enabled: pushPullMode:0 != 1"},
        EnableCase{"AnyPushPullPasses", [](EnableFixture& f) { f.host.input.pushPullMode = -3; }, 0, LOG_DEBUG,
                   "Tracking Enabled: "},
        EnableCase{"UncheckedTrackerIgnored",
                   [](EnableFixture& f) {
                       // With the tracker checks off, a null library handle does not matter to
                       // this test; the detection start has checks of its own for that.
                       f.stb.trackerCheckEnable = 0;
                       f.tp.loadSmartTrackSoHanle = nullptr;
                   },
                   0, LOG_DEBUG, "Tracking Enabled: "},
        EnableCase{"CheckedNoLibraryBeforeZoom",
                   [](EnableFixture& f) {
                       // With the tracker checks on they come before the zoom: 1.0 would refuse
                       // too, but the library line is the one logged.
                       f.stb.trackerCheckEnable = 1;
                       f.stb.zoomRatioCur = 1.0f;
                   },
                   1, LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam->loadSmartTrackSoHanle is nullptr"},
        EnableCase{"CheckedNoTracker",
                   [](EnableFixture& f) {
                       f.stb.trackerCheckEnable = 1;
                       f.tp.loadSmartTrackSoHanle = &f.dummy;
                   },
                   1, LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam->objectDetectHanle is nullptr"},
        EnableCase{"CheckedCreationNotDone",
                   [](EnableFixture& f) {
                       // Library and tracker handles are both set and only the creation flag is
                       // still 0, so a non-null handle alone is not enough.
                       f.stb.trackerCheckEnable = 1;
                       f.tp.loadSmartTrackSoHanle = &f.dummy;
                       f.tp.objectDetectHanle = &f.dummy;
                   },
                   1, LOG_ERROR, "Tracking NOT Enabled: stb->trackingCreateParam.isCreateSuccess:0"},
        EnableCase{"CheckedHostInfoNotLoaded",
                   [](EnableFixture& f) {
                       f.stb.trackerCheckEnable = 1;
                       f.tp.loadSmartTrackSoHanle = &f.dummy;
                       f.tp.objectDetectHanle = &f.dummy;
                       f.stb.trackingCreateParam.isCreateSuccess = 1;
                       // Only 1 counts as loaded: 2 is refused here, and the next row passes with
                       // 1.
                       f.tp.odInfoLoadSuccess = 2;
                   },
                   1, LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam->odInfoLoadSuccess = 2"},
        EnableCase{"CheckedAllSetPasses",
                   [](EnableFixture& f) {
                       f.stb.trackerCheckEnable = 1;
                       f.tp.loadSmartTrackSoHanle = &f.dummy;
                       f.tp.objectDetectHanle = &f.dummy;
                       f.stb.trackingCreateParam.isCreateSuccess = 1;
                       f.tp.odInfoLoadSuccess = 1;
                   },
                   0, LOG_DEBUG, "Tracking Enabled: "}),
    [](const ::testing::TestParamInfo<EnableCase>& p) { return p.param.name; });

// The telephoto sensor a product's tracking needs.
struct TeleSensorCase {
    int32_t productId;
    int32_t sensorId;
    int answer;
};
void PrintTo(const TeleSensorCase& c, std::ostream* os) {
    *os << "productId " << c.productId << " sensorId " << c.sensorId;
}

class TrackingBridgeTeleSensor : public ::testing::TestWithParam<TeleSensorCase> {};

TEST_P(TrackingBridgeTeleSensor, ProductDecidesTheTelephotoSensor) {
    // Everything except product and sensor passes in the fixture, so the answer depends on this
    // pair alone.
    const TeleSensorCase& c = GetParam();
    EnableFixture f;
    f.stb.productID = c.productId;
    f.stb.sensorId = c.sensorId;
    EXPECT_EQ(isTrackingEnable(&f.stb), c.answer);
}

// Products 19, 22 and 23 go with sensor 16; the other ids listed go with sensor 8, the extreme
// ones included, so 8 is what an unlisted product gets. The smallest int is written as a
// difference because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Products, TrackingBridgeTeleSensor,
                         ::testing::Values(TeleSensorCase{19, 16, 0}, TeleSensorCase{19, 8, 1},
                                           TeleSensorCase{20, 8, 0}, TeleSensorCase{20, 16, 1},
                                           TeleSensorCase{21, 8, 0}, TeleSensorCase{22, 16, 0},
                                           TeleSensorCase{23, 16, 0}, TeleSensorCase{23, 8, 1},
                                           TeleSensorCase{18, 8, 0}, TeleSensorCase{18, 16, 1},
                                           TeleSensorCase{24, 8, 0}, TeleSensorCase{-2147483647 - 1, 8, 0},
                                           TeleSensorCase{2147483647, 8, 0}));

// ---- Detection job through the test library -------------------------------------------------------------------

// A tracking stream with its tracker created and the newest frame ready for detection.
class FullLibraryDetection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tracker.Loaded());
        // Creation on worker 2 may still be running when SetUp returns. Tests that change the
        // tracker state themselves must wait for it first.
        s = std::make_unique<TrackingStream>(TrackingRecord(allocator.Record()));
        ASSERT_NE(s->stb, nullptr);
        ASSERT_NE(s->stb->trackingParam, nullptr);
        s->MakeDetectable(host);
    }
    StbFrameInfo& Newest() { return *StbFrameBack(s->stb, 0); }

    TestTracker tracker;
    ruvov3test::FakeAllocator allocator;
    HostRecords host;
    // Declared last and so destroyed first: the stream goes while the host's records, the
    // allocator and the test library are still there for it.
    std::unique_ptr<TrackingStream> s;
};

TEST_F(FullLibraryDetection, DetectionWaitsForTheTrackerToBeCreated) {
    // A slow creation: the first detection, started at once, must still find the tracker.
    s.reset();
    // The fixture's stream was made without a delay, so a new one is needed. The delay has to be
    // in place before it is made, since creation starts with the stream.
    tracker.SetCreateDelayMs(300);
    s = std::make_unique<TrackingStream>(TrackingRecord(allocator.Record()));
    ASSERT_NE(s->stb, nullptr);
    s->MakeDetectable(host);
    // Started without waiting for creation. Had the start not waited by itself, the handle would
    // still be null and the answer RC_Error.
    EXPECT_EQ(BboxDetectProcess(s->stb), RC_OK);
    EXPECT_EQ(WaitAndGetLastTrackerBbox(s->stb), 0);
    const TestTrackerCalls calls = tracker.Calls();
    EXPECT_EQ(calls.processCalls, 1);
    EXPECT_NE(calls.processHandle, nullptr);
    EXPECT_EQ(calls.processHandle, calls.createdHandle);
}

TEST_F(FullLibraryDetection, CheckedEnableTestWaitsForTheTrackerToBeCreated) {
    s.reset();
    tracker.SetCreateDelayMs(300);
    s = std::make_unique<TrackingStream>(TrackingRecord(allocator.Record()));
    ASSERT_NE(s->stb, nullptr);
    s->MakeDetectable(host);
    // With the tracker checks on, the enable test reads what worker 2 writes, so it has to wait
    // for the creation to end before it reads.
    s->stb->trackerCheckEnable = 1;
    LogCapture capture;
    // The tracker exists once creation has ended; only the host's detection info is still missing.
    EXPECT_EQ(isTrackingEnable(s->stb), kTrackingNotEnabled);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "Tracking NOT Enabled: stb->trackingParam->odInfoLoadSuccess = 0"));
    // The only value still missing. That the next call passes shows the handle and the creation
    // flag had already been found good.
    s->stb->trackingParam->odInfoLoadSuccess = 1;
    EXPECT_EQ(isTrackingEnable(s->stb), kTrackingEnabled);
}

TEST_F(FullLibraryDetection, BackToBackDetectionsEachWaitForTheLastJob) {
    // Without the tracking step's wait in between, a start still finds worker 1 idle before it fills the job.
    constexpr int kJobs = 5;
    // All the starts share one job record. A start that did not wait would overwrite the record
    // while worker 1 was still reading it, and a detection would be lost or mixed with the next.
    for (int n = 0; n < kJobs; ++n) EXPECT_EQ(BboxDetectProcess(s->stb), RC_OK) << "job " << n;
    EXPECT_EQ(WaitAndGetLastTrackerBbox(s->stb), 0);
    EXPECT_EQ(tracker.Calls().processCalls, kJobs);
}

TEST_F(FullLibraryDetection, ProcessRecordCarriesTheFrameAndTheHostInput) {
    // Nearly every value differs from the others, so a field copied into the wrong place shows up.
    // The mode is 2 to show that any non-zero mode passes the enable test and is handed on as it
    // is.
    host.input.rotation = 90;
    host.input.lastTime = 77;
    host.input.pushPullMode = 2;
    host.input.isPTZConnected = 1;
    host.input.inputCropPara[0] = {1, 2, 3, 4};
    host.input.inputCropPara[1] = {5, 6, 7, 8};
    host.input.touchPoint = {310, 620};
    ASSERT_EQ(DetectOnce(s->stb), RC_OK);
    const TestTrackerCalls calls = tracker.Calls();
    ASSERT_EQ(calls.processCalls, 1);
    EXPECT_EQ(calls.processThread, s->Worker(SUB_THREAD_BBOX_DETECT));
    EXPECT_EQ(calls.processHandle, calls.createdHandle);
    // The library gets the host's own output pointer, so what it writes there goes straight to the
    // host and not through the frame's records.
    EXPECT_EQ(calls.processOut, &host.libraryOut);
    const ZoRudezIvurodEveProcessPara& p = calls.lastProcess;
    EXPECT_EQ(p.image, s->image);
    EXPECT_EQ(p.dataFormat, 4);
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    EXPECT_EQ(p.stride, 2048);
    EXPECT_EQ(p.timestamp, 123456789);
    EXPECT_FLOAT_EQ(p.zoomRatio, 20.0f);
    EXPECT_EQ(p.curFPS, 24);
    EXPECT_EQ(p.validRect.x, 0);
    EXPECT_EQ(p.validRect.y, 0);
    // The valid area starts at the origin and has the frame's output size, whatever the size of
    // the image.
    EXPECT_EQ(p.validRect.height, 2160);
    EXPECT_EQ(p.validRect.width, 3840);
    EXPECT_EQ(p.rotation, 90);
    EXPECT_EQ(p.lastTime, 77);
    EXPECT_EQ(p.pushPullMode, 2);
    EXPECT_EQ(p.isPTZConnected, 1);
    EXPECT_EQ(p.inputCropPara[0].height, 4);
    EXPECT_EQ(p.inputCropPara[1].x, 5);
    EXPECT_EQ(p.point.x, 310);
    EXPECT_EQ(p.point.y, 620);
    for (double m : p.stabMotion) EXPECT_EQ(m, 0.0);
    // The host's rotation goes with three of the frame's records.
    EXPECT_EQ(Newest().bboxInfo.rotation, 90);
    EXPECT_EQ(Newest().bboxOriInfo.rotation, 90);
    EXPECT_EQ(Newest().bboxSmoInfo.rotation, 90);
    EXPECT_EQ(Newest().bbox3dInfo.rotation, 0);
}

// A job that cannot start: nothing reaches the library.
struct RefusalCase {
    const char* name;
    // Takes away one thing the start needs, from a stream that could otherwise detect.
    std::function<void(_stb_header_t&, HostRecords&)> spoil;
    LogLevel level;
    const char* line;
};
RUVOV3_PRINT_ROW_BY_NAME(RefusalCase)

class FullLibraryRefusal : public FullLibraryDetection, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FullLibraryRefusal, RefusedWithItsLineAndNoLibraryCall) {
    const RefusalCase& c = GetParam();
    // Worker 2 has to be done before a row changes the state; a creation ending later would write
    // the tracker handle back over the null one of the last row.
    ASSERT_EQ(WaitForCreation(s->stb), 0);
    c.spoil(*s->stb, host);
    LogCapture capture;
    EXPECT_EQ(BboxDetectProcess(s->stb), RC_Error);
    // Waiting when no job was started must answer 0 at once, since the tracking step makes this
    // call whether or not its last start was refused.
    EXPECT_EQ(WaitAndGetLastTrackerBbox(s->stb), 0);
    EXPECT_EQ(LevelOf(capture, c.line), c.level);
    EXPECT_EQ(tracker.Calls().processCalls, 0);
}

// Each row removes one condition: the mode, the process entry, the image, the tracker. The refusal
// by the enable test is logged at debug level, the other three as errors.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FullLibraryRefusal,
    ::testing::Values(
        RefusalCase{"NotEnabled", [](_stb_header_t&, HostRecords& h) { h.input.pushPullMode = 0; }, LOG_DEBUG,
                    "Early returned: isTrackingEnable return no."},
        RefusalCase{"NoProcessEntry",
                    [](_stb_header_t& stb, HostRecords&) { stb.trackingParam->zoRudezIvurodEveProcessFunc = nullptr; },
                    LOG_ERROR, "Early returned: zoRudezIvurodEveProcessFunc is null."},
        RefusalCase{
            "NoImage",
            [](_stb_header_t& stb, HostRecords&) { stb.interfaceFrames.frames[NewestSlot(&stb)].buffer = nullptr; },
            LOG_ERROR, "Early returned: get null yuv."},
        RefusalCase{"NoTracker",
                    [](_stb_header_t& stb, HostRecords&) { stb.trackingParam->objectDetectHanle = nullptr; }, LOG_ERROR,
                    "Early returned: objectDetectHanle is null, no tracker was created."}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

TEST_F(FullLibraryDetection, LibraryFailureLeavesTheRecordsCleared) {
    TrackingBodyInfoStuct& info = Newest().bboxInfo;
    // Left-over values from an earlier use of the ring entry, so the zeros checked below show that
    // the record was really cleared.
    info.hero = TrackingBodyBox{1, 2, 3, 4, 5, 1};
    info.bboxCenterX = 99.0;
    info.fovCropX = 7.0;
    tracker.SetProcessResult(-1);
    // A valid body comes along with the failure. If the result were not checked, id 9 would appear
    // in the record.
    tracker.SetAnswer(Answer({Body(10, 20, 30, 40, 9, 1)}, 1));
    LogCapture capture;
    // The start itself succeeded, so the answer is RC_OK. The library's failure happens later, on
    // worker 1, and can be seen only in the log and in the cleared records.
    ASSERT_EQ(DetectOnce(s->stb), RC_OK);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "zoRudezIvurodEveProcessFunc return -1. bbox info do not update."));
    EXPECT_EQ(info.hero.id, 0);
    EXPECT_EQ(info.hero.isTracked, 0);
    EXPECT_EQ(info.bboxCenterX, 0.0);
    EXPECT_EQ(info.fovCropX, 0.0);
    // Clearing does not take the sizes away: source and output size are filled in from the frame
    // even when the library fails.
    EXPECT_EQ(info.srcWidth, 4000);
    EXPECT_EQ(info.dstHeight, 2160);
    EXPECT_EQ(Newest().bboxOriInfo.hero.id, 0);
}

// Only -1 is a failure of the process entry: any other result is taken as an answer.
TEST_F(FullLibraryDetection, AnyResultOtherThanMinusOneIsAnAnswer) {
    for (const int result : {1, -2, 7}) {
        SCOPED_TRACE(result);
        tracker.SetProcessResult(result);
        tracker.SetAnswer(Answer({Body(10, 20, 30, 40, 9, 1)}, 1));
        ASSERT_EQ(DetectOnce(s->stb), RC_OK);
        // A failure would have left the record cleared, with a count of 0, so a count of 1 shows
        // that this round's result was taken.
        EXPECT_EQ(Newest().bboxInfo.bodyNum, 1);
        EXPECT_EQ(Newest().bboxInfo.hero.id, 9);
    }
}

// The library's field-of-view corner is read as unsigned: a negative corner becomes a large one.
TEST_F(FullLibraryDetection, FovCornerIsReadAsUnsigned) {
    ZoRudezIvurodEveOutput answer = Answer({Body(10, 20, 30, 40, 9, 1)}, 1);
    answer.FovCropInfo = {-8, -1, 50, 60};
    tracker.SetAnswer(answer);
    ASSERT_EQ(DetectOnce(s->stb), RC_OK);
    // -8 read as a 32-bit unsigned number is 4294967296 - 8 = 4294967288, which a double holds
    // exactly.
    EXPECT_EQ(Newest().bboxInfo.fovCropX, 4294967288.0);
    EXPECT_EQ(Newest().bboxInfo.fovCropY, 4294967295.0);
}

// One library answer and what the frame's records receive.
struct IntakeCase {
    const char* name;
    int32_t rotation;
    std::vector<ZoRudezIvurodEveBody> bodies;
    int32_t bodyNum;             // the library's count
    ZoRudezIvurodEveRect fov;    // {0, 0, 0, 0}: the answer's default
    // Matters in the row with twenty bodies. Read as an eleventh body, the fov would give x 8, y
    // 9, width 50 and height 60, and the roi's first two values id 77 and the tracked flag.
    ZoRudezIvurodEveRect roi;    // trackRoi, just after the fov in the record
    std::vector<int32_t> taken;  // ids of bodies in bboxInfo, in order
    // In HeroLooksAmongTheLibrarysFirstEntries two bodies are taken, so the library's first two
    // entries are searched. The second, id 5, is tracked and becomes the hero although its width
    // of 0 kept it out of the list.
    int32_t heroId;              // 0: no hero written
    int32_t keptWidth;
    // Height after the clamp. In Rotation0TallBodyClamped the body is 1200 high and the output
    // 1000, so 1000 is kept; at 90 and 270 it is the width that is cut, from 300 to 200.
    int32_t keptHeight;
    double centerX;
    // For the body at (100, 200), 300 x 1200, rotation 0 gives 200 + 0.4 * 1000 = 600. Rotation
    // 180 measures from the far edge: 1400 - 0.4 * 1000 = 1000. At 90 the rule moves to x, 100 +
    // 0.4 * 200 = 180, and at 270 to 400 - 0.4 * 200 = 320.
    double centerY;
    bool oriHero;  // bboxOriInfo received the hero, with the plain centre
};
RUVOV3_PRINT_ROW_BY_NAME(IntakeCase)

class FullLibraryIntake : public FullLibraryDetection, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(FullLibraryIntake, AnswerLandsInTheFramesRecords) {
    const IntakeCase& c = GetParam();
    host.input.rotation = c.rotation;
    ZoRudezIvurodEveOutput answer = Answer(c.bodies, c.bodyNum);
    // A row that leaves the fov empty keeps the answer's default; a width of 0 marks such a row.
    if (c.fov.width != 0) answer.FovCropInfo = c.fov;
    answer.trackRoi = c.roi;
    tracker.SetAnswer(answer);
    ASSERT_EQ(DetectOnce(s->stb), RC_OK);
    ASSERT_EQ(tracker.Calls().processCalls, 1);
    const StbFrameInfo& f = Newest();
    const TrackingBodyInfoStuct& info = f.bboxInfo;
    // An ASSERT, so that a wrong count ends the test before the loop compares entries that were
    // never filled.
    ASSERT_EQ(info.bodyNum, static_cast<int32_t>(c.taken.size()));
    for (size_t i = 0; i < c.taken.size(); ++i) EXPECT_EQ(info.bodies[i].id, c.taken[i]) << "body " << i;
    EXPECT_EQ(info.fovCropX, static_cast<double>(answer.FovCropInfo.x));
    EXPECT_EQ(info.fovCropY, static_cast<double>(answer.FovCropInfo.y));
    // The shifts belong to the whole answer and not to a body, so all four records get them, even
    // when no hero is found.
    for (const TrackingBodyInfoStuct* r : {&f.bboxOriInfo, &f.bboxInfo, &f.bbox3dInfo, &f.bboxSmoInfo}) {
        EXPECT_EQ(r->humanShiftX, 11);
        EXPECT_EQ(r->humanShiftY, -12);
    }
    for (const TrackingBodyInfoStuct* r : {&f.bboxInfo, &f.bbox3dInfo, &f.bboxSmoInfo}) {
        EXPECT_EQ(r->hero.id, c.heroId);
        // Without a hero the id must be 0; there is no size or centre to compare in such rows.
        if (c.heroId == 0) continue;
        EXPECT_EQ(r->hero.width, c.keptWidth);
        EXPECT_EQ(r->hero.height, c.keptHeight);
        EXPECT_DOUBLE_EQ(r->bboxCenterX, c.centerX);
        EXPECT_DOUBLE_EQ(r->bboxCenterY, c.centerY);
    }
    // This record receives a hero only when a tracked body was found. When the first body is
    // merely the fallback, as in NoneTrackedFirstIsTheHero, it stays empty while the other three
    // are filled.
    if (c.oriHero) {
        const TrackingBodyBox& h = f.bboxOriInfo.hero;
        EXPECT_EQ(h.id, c.heroId);
        EXPECT_EQ(h.isTracked, 1);
        // The middle of the box held in this record, whatever the rotation: the 0.4 rule is not
        // applied here.
        EXPECT_DOUBLE_EQ(f.bboxOriInfo.bboxCenterX, h.x + h.width / 2.0);
        EXPECT_DOUBLE_EQ(f.bboxOriInfo.bboxCenterY, h.y + h.height / 2.0);
    } else {
        EXPECT_EQ(f.bboxOriInfo.hero.id, 0);
    }
}

// Bodies 100 x 200 at (100, 200) unless said otherwise; the answer's output size is 200 x 1000.
INSTANTIATE_TEST_SUITE_P(
    Answers, FullLibraryIntake,
    ::testing::Values(
        IntakeCase{"WidthZeroAndIdZeroLeftOut",
                   45,
                   {Body(100, 200, 100, 200, 4, 0), Body(1, 1, 0, 50, 5, 0), Body(1, 1, 50, 50, 0, 0),
                    Body(1, 1, -3, 50, 6, 0), Body(300, 400, 100, 200, 7, 0)},
                   5,
                   {},
                   {},
                   {4, 7},
                   4,
                   100,
                   200,
                   150.0,
                   300.0,
                   false},
        // The tracked flag is looked for among the library's first entries, as many as were taken, so a body
        // that was left out can still be the hero.
        IntakeCase{"HeroLooksAmongTheLibrarysFirstEntries",
                   45,
                   {Body(100, 200, 100, 200, 4, 0), Body(1, 1, 0, 50, 5, 1), Body(300, 400, 100, 200, 7, 0)},
                   3,
                   {},
                   {},
                   {4, 7},
                   5,
                   0,
                   50,
                   1.0,
                   26.0,
                   true},
        IntakeCase{"FirstLibraryBodyInvalidSetsNoHero",
                   45,
                   {Body(1, 1, 0, 50, 5, 1), Body(300, 400, 100, 200, 7, 1)},
                   2,
                   {},
                   {},
                   {7},
                   0,
                   0,
                   0,
                   0.0,
                   0.0,
                   false},
        IntakeCase{"NoneRemains",
                   45,
                   {Body(1, 1, 0, 50, 5, 1), Body(1, 1, 50, 50, 0, 1)},
                   2,
                   {},
                   {},
                   {},
                   0,
                   0,
                   0,
                   0.0,
                   0.0,
                   false},
        IntakeCase{"SecondTrackedIsTheHero",
                   45,
                   {Body(100, 200, 100, 200, 4, 0), Body(300, 400, 60, 80, 7, 1)},
                   2,
                   {},
                   {},
                   {4, 7},
                   7,
                   60,
                   80,
                   330.0,
                   440.0,
                   true},
        IntakeCase{"FirstOfTwoTrackedIsTheHero",
                   45,
                   {Body(100, 200, 100, 200, 4, 1), Body(300, 400, 60, 80, 7, 1)},
                   2,
                   {},
                   {},
                   {4, 7},
                   4,
                   100,
                   200,
                   150.0,
                   300.0,
                   true},
        IntakeCase{"NoneTrackedFirstIsTheHero",
                   45,
                   {Body(100, 200, 100, 200, 4, 0), Body(300, 400, 60, 80, 7, 0)},
                   2,
                   {},
                   {},
                   {4, 7},
                   4,
                   100,
                   200,
                   150.0,
                   300.0,
                   false},
        IntakeCase{"CountBelowZeroLooksAtNothing",
                   45,
                   {Body(100, 200, 100, 200, 4, 1)},
                   -5,
                   {},
                   {},
                   {},
                   0,
                   0,
                   0,
                   0.0,
                   0.0,
                   false},
        IntakeCase{"CountBelowEntriesLooksAtThatMany",
                   45,
                   {Body(100, 200, 100, 200, 4, 0), Body(300, 400, 60, 80, 7, 1)},
                   1,
                   {},
                   {},
                   {4},
                   4,
                   100,
                   200,
                   150.0,
                   300.0,
                   false},
        // Twenty reported, ten held: the fov and trackRoi after the tenth slot would read as a body with id 77.
        IntakeCase{"TwentyBodiesNeverReadPastTen",
                   45,
                   {Body(100, 200, 100, 200, 4, 1), Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0),
                    Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0),
                    Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0), Body(0, 0, 0, 0, 0, 0)},
                   20,
                   {8, 9, 50, 60},
                   {77, 1, 0, 0},
                   {4},
                   4,
                   100,
                   200,
                   150.0,
                   300.0,
                   true},
        IntakeCase{"TenValidAllTaken",
                   45,
                   {Body(0, 0, 9, 9, 1, 0), Body(0, 0, 9, 9, 2, 0), Body(0, 0, 9, 9, 3, 0), Body(0, 0, 9, 9, 4, 0),
                    Body(0, 0, 9, 9, 5, 0), Body(0, 0, 9, 9, 6, 0), Body(0, 0, 9, 9, 7, 0), Body(0, 0, 9, 9, 8, 0),
                    Body(0, 0, 9, 9, 9, 0), Body(0, 0, 10, 10, 10, 1)},
                   10,
                   {},
                   {},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                   10,
                   10,
                   10,
                   5.0,
                   5.0,
                   true},
        // Rotation 0 and 180 keep the height within the output height, 90 and 270 the width within the output
        // width; the point lies 0.4 of the kept length from the head end.
        IntakeCase{"Rotation0TallBodyClamped",
                   0,
                   {Body(100, 200, 300, 1200, 4, 1)},
                   1,
                   {},
                   {},
                   {4},
                   4,
                   300,
                   1000,
                   250.0,
                   600.0,
                   true},
        IntakeCase{
            "Rotation0ShortBody", 0, {Body(100, 200, 300, 500, 4, 1)}, 1, {}, {}, {4}, 4, 300, 500, 250.0, 400.0, true},
        IntakeCase{"Rotation45PlainCentreNoClamp",
                   45,
                   {Body(100, 200, 300, 1200, 4, 1)},
                   1,
                   {},
                   {},
                   {4},
                   4,
                   300,
                   1200,
                   250.0,
                   800.0,
                   true},
        IntakeCase{
            "Rotation180", 180, {Body(100, 200, 300, 1200, 4, 1)}, 1, {}, {}, {4}, 4, 300, 1000, 250.0, 1000.0, true},
        IntakeCase{"Rotation90WideBodyClamped",
                   90,
                   {Body(100, 200, 300, 1200, 4, 1)},
                   1,
                   {},
                   {},
                   {4},
                   4,
                   200,
                   1200,
                   180.0,
                   800.0,
                   true},
        IntakeCase{
            "Rotation270", 270, {Body(100, 200, 300, 1200, 4, 1)}, 1, {}, {}, {4}, 4, 200, 1200, 320.0, 800.0, true}),
    [](const ::testing::TestParamInfo<IntakeCase>& p) { return p.param.name; });

// The touch flag sent with a frame follows the display status of the last two host calls.
struct TouchCase {
    const char* name;
    int32_t lastUxStatus;
    int32_t uxStatus;
    // 1 only in the frame where the status changes between out and touching; it stays 0 while the
    // status holds.
    uint8_t isTouch;
    int32_t sentX;
    int32_t sentY;
};
RUVOV3_PRINT_ROW_BY_NAME(TouchCase)

class FullLibraryTouch : public FullLibraryDetection, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(FullLibraryTouch, TouchFlagAndPointFollowTheStatusChange) {
    const TouchCase& c = GetParam();
    host.input.touchPoint = {500, 600};
    // The flag comes from comparing these two, so both are set by hand to stand for the last two
    // host calls.
    s->stb->trackingParam->lastUxStatus = c.lastUxStatus;
    s->stb->trackingParam->uxStatus = c.uxStatus;
    ASSERT_EQ(DetectOnce(s->stb), RC_OK);
    const ZoRudezIvurodEveProcessPara p = tracker.Calls().lastProcess;
    EXPECT_EQ(p.isTouch, c.isTouch);
    EXPECT_EQ(p.point.x, c.sentX);
    EXPECT_EQ(p.point.y, c.sentY);
    // Sending a frame makes the current status the last one, so a touch is reported once and not
    // again with the next frame.
    EXPECT_EQ(s->stb->trackingParam->lastUxStatus, c.uxStatus);
}

// Going from 0 to 3 sends the flag with the point, and going from 3 to 0 sends the flag with the
// point (0, 0). The change from 5 to 3 does not count as a touch, so status 5 must not be treated
// like 0.
INSTANTIATE_TEST_SUITE_P(Statuses, FullLibraryTouch,
                         ::testing::Values(TouchCase{"TouchStarts", 0, 3, 1, 500, 600},
                                           TouchCase{"TouchExits", 3, 0, 1, 0, 0},
                                           TouchCase{"StillTouching", 3, 3, 0, 500, 600},
                                           TouchCase{"StillOut", 0, 0, 0, 500, 600},
                                           TouchCase{"FromStartStatus", 5, 3, 0, 500, 600}),
                         [](const ::testing::TestParamInfo<TouchCase>& p) { return p.param.name; });

// ---- History ------------------------------------------------------------------------------------------------

// A box reaching past INT_MAX: the far edge of the half-turn rules is formed in 64 bits (UBSan reported the
// 32-bit sum as an overflow).
TEST(TrackingBridgeReferencePoint, FarEdgeOfAHugeBoxDoesNotOverflow) {
    ZoRudezIvurodEveProcessPara para{};
    // Far larger than the 100 x 200 box, so the clamp leaves both sizes alone and only the far
    // edge is under test.
    para.output.dstOutWidth = 3840;
    para.output.dstOutHeight = 2160;
    // With a width of 100 the far edge lies at INT_MAX + 90, and with a height of 200 at INT_MAX +
    // 180: both sums are beyond a 32-bit int.
    const int x = INT_MAX - 10;
    const int y = INT_MAX - 20;
    // These two rotations measure from the far edge and so need the sum; 0 and 90 measure from x
    // and y themselves.
    for (const int rotation : {180, 270}) {
        int width = 100;
        int height = 200;
        double cx = 0.0;
        double cy = 0.0;
        GetAdjustBboxPosition(&para, 0, rotation, x, y, &width, &height, &cx, &cy);
        // Summed in 64 bits and only then turned into float. Floats of this size lie 128 or more
        // apart, so the exact comparison below holds only because the expected value goes through
        // the same rounding steps.
        const float farX = static_cast<float>(static_cast<int64_t>(x) + 100);
        const float farY = static_cast<float>(static_cast<int64_t>(y) + 200);
        const float expectX = rotation == 180 ? farX - 0.5f * 100.0f : farX - 0.4f * 100.0f;
        const float expectY = rotation == 180 ? farY - 0.4f * 200.0f : farY - 0.5f * 200.0f;
        EXPECT_EQ(cx, static_cast<double>(expectX)) << "rotation " << rotation;
        EXPECT_EQ(cy, static_cast<double>(expectY)) << "rotation " << rotation;
    }
}

TEST(TrackingBridgeHistory, FirstUpdateFillsEveryEntryLaterOnesShiftIn) {
    TrackingParam tp;
    TrackingBodyInfoStuct first{};
    first.bboxCenterX = 1.0;
    first.hero.id = 1;
    TrackingBodyInfoStuct second{};
    second.bboxCenterX = 2.0;
    second.hero.id = 2;
    TrackingBodyInfoStuct third{};
    third.hero.id = 3;
    // Kept to show at the end that no update moved the vector's storage to another place.
    const TrackingBodyInfoStuct* storage = tp.trackingInfoVec.data();

    tp.UpdateTrackingVecInfo(first);
    ASSERT_EQ(tp.trackingInfoVec.size(), 7u);
    // The first update copies its record into all seven entries, so a reader of the window never
    // meets an empty one.
    for (const TrackingBodyInfoStuct& e : tp.trackingInfoVec) EXPECT_EQ(e.hero.id, 1);
    EXPECT_EQ(tp.isFirstTrackingVecUpdate, 0);

    tp.UpdateTrackingVecInfo(second);
    ASSERT_EQ(tp.trackingInfoVec.size(), 7u);
    // Each later update drops the oldest entry at the front and puts the new one last, so index 6
    // is the newest.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(tp.trackingInfoVec[i].hero.id, 1) << "entry " << i;
    EXPECT_EQ(tp.trackingInfoVec[6].hero.id, 2);
    EXPECT_EQ(tp.trackingInfoVec[6].bboxCenterX, 2.0);

    tp.UpdateTrackingVecInfo(third);
    EXPECT_EQ(tp.trackingInfoVec[4].hero.id, 1);
    EXPECT_EQ(tp.trackingInfoVec[5].hero.id, 2);
    EXPECT_EQ(tp.trackingInfoVec[6].hero.id, 3);
    EXPECT_EQ(tp.trackingInfoVec.data(), storage);  // shifted in place
}

TEST(TrackingBridgeHistory, ConfigurationValuesAreCopied) {
    ruvov3test::FakeAllocator allocator;
    STBHeaderNewParamTag p = TrackingRecord(allocator.Record());
    // Each setting has a value of its own, so two of them copied crosswise would be noticed.
    p.startZoomRatio = 12.5f;
    p.ux_show_scence = 1;
    p.window_size = 6;
    p.track_ok_size = 7;
    p.smo_ok_size = 8;
    p.in_ok_size = 9;
    p.out_ok_size = 10;
    p.in_step = 11;
    p.out_step = 12;
    TrackingParam tp;
    tp.UpdateTrackingConfigParam(&p);
    EXPECT_EQ(tp.trackingEnable, 1);
    EXPECT_FLOAT_EQ(tp.startZoomRatio, 12.5f);
    EXPECT_EQ(tp.uxShowScence, 1);
    EXPECT_EQ(tp.windowSize, 6);
    EXPECT_EQ(tp.trackOkSize, 7);
    EXPECT_EQ(tp.smoOkSize, 8);
    EXPECT_EQ(tp.inOkSize, 9);
    EXPECT_EQ(tp.outOkSize, 10);
    EXPECT_EQ(tp.inStep, 11);
    EXPECT_EQ(tp.outStep, 12);
}

// ---- Corner motion --------------------------------------------------------------------------------------------

// Row r of the per-row homographies shifts x by 10 (r + 1), so the answer names the row used.
class CornerStream {
  public:
    CornerStream() : built(Options()) {
        // Entry [2] of a row's matrix is its shift in x. Counting from 10 and not from 0 keeps the
        // first row's answer apart from an identity matrix that was never changed.
        for (int r = 0; r < kStbGridRows; ++r) built.stb->T2b[r][2] = 10.0f * static_cast<float>(r + 1);
    }
    // Static, because the constructor calls it while building the first member, before the rest of
    // the object exists.
    static ruvov3test::StreamOptions Options() {
        ruvov3test::StreamOptions o;
        o.t2b = true;
        o.identityRows = true;
        return o;
    }
    ruvov3test::BuiltStream built;
};

struct CornerCase {
    const char* name;
    double rowHeight;
    int rowCount;
    TouchPoint corner;
    int row;
};
RUVOV3_PRINT_ROW_BY_NAME(CornerCase)

class TrackingBridgeCorner : public ::testing::TestWithParam<CornerCase> {};

TEST_P(TrackingBridgeCorner, RowIsClampedIntoTheGrid) {
    const CornerCase& c = GetParam();
    CornerStream s;
    // Start values no row can produce, so an output that was not written would be noticed.
    double dx = -1.0;
    double dy = -1.0;
    getConnerDiff(s.built.stb.get(), c.rowHeight, c.rowCount, c.corner, &dx, &dy);
    // The shift leads back to the row: 40 means row 3.
    EXPECT_DOUBLE_EQ(dx, 10.0 * (c.row + 1));
    EXPECT_DOUBLE_EQ(dy, 0.0);
}

// y 350 with rows 100 high falls into row 3. y 100000 would give row 1000 and is held at the last
// row of the frame, or of the matrices when the frame claims more. With a row height of 0 the
// division gives infinity or NaN, neither of which can be turned into an index, so row 0 is used.
INSTANTIATE_TEST_SUITE_P(
    Rows, TrackingBridgeCorner,
    ::testing::Values(CornerCase{"InsideTheGrid", 100.0, 32, {80, 350}, 3},
                      CornerCase{"NegativeYTakesTheFirstRow", 100.0, 32, {80, -250}, 0},
                      CornerCase{"BelowTheLastRowOfTheFrame", 100.0, 10, {80, 100000}, 9},
                      CornerCase{"RowCountBeyondTheMatrices", 100.0, 50, {80, 100000}, kStbGridRows - 1},
                      CornerCase{"NoRowsTakesTheFirstRow", 100.0, 0, {80, 350}, 0},
                      CornerCase{"ZeroRowHeight", 0.0, 32, {80, 350}, 0},
                      CornerCase{"ZeroRowHeightAtTheTop", 0.0, 32, {80, 0}, 0},
                      CornerCase{"NaNRowHeight", std::numeric_limits<double>::quiet_NaN(), 32, {80, 350}, 0}),
    [](const ::testing::TestParamInfo<CornerCase>& p) { return p.param.name; });

TEST(TrackingBridgeCornerMotion, FourOutputCornersFillTheFirstEightEntries) {
    CornerStream s;
    StbFrameInfo frame{};
    frame.srcWidth = 4000;
    frame.srcHeight = 3000;
    frame.dstWidth = 3840;
    frame.dstHeight = 2160;
    frame.gridStepH = 100.0f;
    frame.gyro_grid_hnum = 32;
    ZoRudezIvurodEveProcessPara para{};
    // A left-over in the ninth entry, which no corner fills; it must come back as 0, so the whole
    // array is reset.
    para.stabMotion[8] = 5.0;
    // The output area is centred in the source: (4000 - 3840) / 2 = 80 and (3000 - 2160) / 2 =
    // 420. With rows 100 high, y 420 lies in row 4, which shifts by 50, and y 2580 in row 25,
    // which shifts by 260.
    GetDstConnerDiff(s.built.stb.get(), &frame, &para);
    // Corners (80, 420), (3920, 420), (80, 2580), (3920, 2580): rows 4, 4, 25, 25.
    const double expected[9] = {50.0, 0.0, 50.0, 0.0, 260.0, 0.0, 260.0, 0.0, 0.0};
    // Each corner takes two entries, x then y, in the order top left, top right, bottom left,
    // bottom right.
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(para.stabMotion[i], expected[i]) << "entry " << i;
}

// ---- Many frames with the workers -----------------------------------------------------------------------------

TEST_F(FullLibraryDetection, HundredFramesOfDetectionThenDestruction) {
    constexpr int kFrames = 100;
    tracker.SetAnswer(Answer({Body(100, 200, 300, 500, 4, 1), Body(900, 200, 100, 100, 6, 0)}, 2));
    TrackingParam* tp = s->stb->trackingParam;
    for (int n = 0; n < kFrames; ++n) {
        // The tracking step of a frame: collect the last job, start this frame's, then take the last frame's
        // result into the history.
        ASSERT_EQ(WaitAndGetLastTrackerBbox(s->stb), 0);
        // Moved only after the wait above: the job that has just ended wrote into the entry that
        // was the newest until now.
        s->stb->newestIndex = (s->stb->newestIndex + 1) % kStbRingSize;
        StbFrameInfo* frame = StbFrameBack(s->stb, 0);
        // The sizes go in before the start, since detection takes its valid area and the record's
        // sizes from the frame.
        frame->srcWidth = 4000;
        frame->srcHeight = 3000;
        frame->dstWidth = 3840;
        frame->dstHeight = 2160;
        ASSERT_EQ(GetBboxProcessSchedule(s->stb), RC_OK) << "frame " << n;
        // Takes the frame before the newest one, whose job the wait at the top of the loop has
        // collected. The newest record may still be being written by worker 1. In the first round
        // there is no earlier detection to take.
        if (n > 0) tp->UpdateTrackingVecInfo(StbFrameBack(s->stb, 1)->bboxInfo);
    }
    ASSERT_EQ(WaitAndGetLastTrackerBbox(s->stb), 0);
    EXPECT_EQ(tracker.Calls().processCalls, kFrames);
    // Looks back over all hundred frames, so the ring must hold at least that many entries; with
    // fewer, the same frames would be read twice.
    for (int back = 0; back < kFrames; ++back) {
        const StbFrameInfo* f = StbFrameBack(s->stb, back);
        EXPECT_EQ(f->bboxInfo.bodyNum, 2) << "frame " << back << " back";
        EXPECT_EQ(f->bboxInfo.hero.id, 4) << "frame " << back << " back";
    }
    // The last entry comes from the frame before the newest, because the history runs one frame
    // behind the detection.
    EXPECT_EQ(tp->trackingInfoVec.back().hero.id, 4);
    s->Destroy();
    EXPECT_EQ(tracker.Calls().destroyCalls, 1);
}

}  // namespace
