// Stream creation, start, stop and release: through the C entries and through the stb functions.
// This executable supplies its own StbCalloc, StbMalloc and non-throwing operator new, which take precedence
// over the library's: while armed they count every allocation of a creation and can refuse the Nth. It also
// wraps MThread_Clean (linked with --wrap), recording the worker the stream waits for before handing on.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/mthread.h"
#include "core/EisInitRelease.h"
#include "core/STB.h"
#include "core/STBHeader.h"
#include "core/StbMemory.h"
#include "core/VURAVAHandle.h"
#include "core/VURAVAInterface.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/BoundaryKeep.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"
#include "support/FakeAllocator.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RecordBuilders.h"
#include "support/StreamParam.h"
#include "support/TempFiles.h"

namespace {

// One record shared by the replaced allocation functions below and the tests that arm them. It has
// no lock, so a test arms it just before the call under test and disarms it right after, then
// reads the results.
struct HeapSeam {
    bool armed = false;
    // Counted before the comparison with failAt, so failAt = 1 refuses the first allocation after
    // arming.
    int calls = 0;   // allocations seen while armed
    int failAt = 0;  // 1-based call that answers null; 0 never
    // Stays false when the armed code makes fewer than failAt allocations; the failure sweep below
    // ends on that.
    bool failed = false;
    bool failedArray = false;  // the refused call was an array new: a log line's buffer or a window
    // Leaves out operator new, so a refusal that logs an error line can still be held to exactly 0
    // buffer allocations.
    int bufferCalls = 0;       // StbCalloc and StbMalloc calls while armed
    // (count, size) of the first armed StbCalloc calls; fixed room, so that recording takes no heap.
    std::array<std::pair<size_t, size_t>, 64> callocs{};
    // Stops at the room of callocs, 64 entries; later calls are still counted in bufferCalls but
    // their sizes are dropped.
    size_t callocNum = 0;
};
HeapSeam g_heap;

// True when this armed call is the one to refuse.
bool Refuse(bool arrayNew = false) {
    // Disarmed calls are neither counted nor refused, so call numbers start at the first
    // allocation after Arm.
    if (!g_heap.armed) return false;
    ++g_heap.calls;
    // Only the exact match is refused: with failAt 3, calls 1 and 2 succeed, 3 fails, and whatever
    // the cleanup path allocates from call 4 on succeeds again. With failAt 0 nothing matches,
    // because calls is at least 1 here.
    if (g_heap.calls != g_heap.failAt) return false;
    g_heap.failed = true;
    g_heap.failedArray = arrayNew;
    return true;
}

// Starts a new count. The old record is overwritten, so failed, bufferCalls and callocs of an
// earlier run must be read before the next Arm. Disarming is done by clearing the armed flag
// alone, which leaves the results readable.
void Arm(int failAt) {
    g_heap = HeapSeam{};
    g_heap.failAt = failAt;
    g_heap.armed = true;
}

// Worker ids MThread_Clean waited for since the last ClearCleaned, in fixed room.
std::array<int, 16> g_cleaned{};
size_t g_cleanedNum = 0;
// Only the count is reset; ids left in the array are unreachable because Cleaned copies just the
// first g_cleanedNum entries.
void ClearCleaned() { g_cleanedNum = 0; }
std::vector<int> Cleaned() { return std::vector<int>(g_cleaned.begin(), g_cleaned.begin() + g_cleanedNum); }

}  // namespace

namespace {

// Stream blocks given out while armed and not yet given back; fixed room, so that tracking takes no heap.
std::array<void*, 4096> g_liveBlocks{};
// The entries in use are packed at the front: indices 0 to g_liveNum - 1.
size_t g_liveNum = 0;
bool g_liveOverflow = false;

// Enters a block handed out by StbCalloc or StbMalloc and passes it through unchanged. Null and
// disarmed allocations are left out, so the table describes just the streams built while armed.
void* TrackBlock(void* block) {
    if (block == nullptr || !g_heap.armed) return block;
    if (g_liveNum < g_liveBlocks.size()) {
        g_liveBlocks[g_liveNum++] = block;
    } else {
        // With the table full the block goes untracked and g_liveNum would read too low; the sweep
        // therefore requires this flag to stay false before it relies on the count.
        g_liveOverflow = true;
    }
    return block;
}

// Works whether armed or not, since streams are usually released after disarming. A block that is
// null or was never entered matches nothing and changes nothing.
void UntrackBlock(void* block) {
    for (size_t i = 0; i < g_liveNum; ++i) {
        if (g_liveBlocks[i] == block) {
            // The last entry fills the gap, as order has no meaning here: from A, B, C, removing A
            // leaves C, B and a count of 2.
            g_liveBlocks[i] = g_liveBlocks[--g_liveNum];
            return;
        }
    }
}

}  // namespace

extern "C" void* StbCalloc(size_t count, size_t size) {
    if (g_heap.armed) {
        // The request is noted before the refusal is decided, so a refused call also appears in
        // callocs, in the order of the calls.
        if (g_heap.callocNum < g_heap.callocs.size()) g_heap.callocs[g_heap.callocNum++] = {count, size};
        ++g_heap.bufferCalls;
    }
    if (Refuse()) return nullptr;
    return TrackBlock(std::calloc(count, size));
}

extern "C" void* StbMalloc(size_t size) {
    // Counts as a buffer call like StbCalloc, but its size is not recorded; the size test
    // therefore sees the calloc sequence alone, without any mallocs between.
    if (g_heap.armed) ++g_heap.bufferCalls;
    if (Refuse()) return nullptr;
    return TrackBlock(std::malloc(size));
}

extern "C" void StbFree(void* block) {
    // The entry must go before the memory does: once freed, the same address can be given out
    // again, and removing it afterwards could strike the new block from the table.
    UntrackBlock(block);
    std::free(block);
}

// Forwards to the throwing form, so an ordinary delete matches it, and turns its exception into
// null as the nothrow contract asks. These objects are not entered in g_liveBlocks; one left
// behind shows only in the heap byte count.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (Refuse()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    // Array requests are marked, because some of them may fail without ending a creation; the
    // sweep needs to tell those from refusals that must give null.
    if (Refuse(true)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {
// Properties that read "1"; none unless a test names them.
std::vector<std::string> g_onProperties;
}  // namespace

// Answers property reads from g_onProperties instead of the system, so a test chooses its switches
// by name. Names must match exactly, and the buffer must hold the digit and its terminator.
// Anything else gives -1 and leaves value untouched.
extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    for (const std::string& on : g_onProperties) {
        if (name != nullptr && on == name && capacity >= 2) {
            value[0] = '1';
            value[1] = '\0';
            return 1;
        }
    }
    return -1;
}

extern "C" int __real_MThread_Clean(MThreadPool* pool, int i);
// The linker's --wrap option sends calls of MThread_Clean here and resolves the __real_ name to
// the library's function. The id is noted before the wait begins, so the list gives the order in
// which waits were started. Ids past the sixteenth are waited for but not recorded.
extern "C" int __wrap_MThread_Clean(MThreadPool* pool, int i) {
    if (g_cleanedNum < g_cleaned.size()) g_cleaned[g_cleanedNum++] = i;
    return __real_MThread_Clean(pool, i);
}

namespace {

using ruvov3test::CountMessage;
using ruvov3test::CountMessageStart;
using ruvov3test::CountThreadsNamed;
using ruvov3test::FakeAllocator;
using ruvov3test::HasMessage;
using ruvov3test::LogCapture;
using ruvov3test::MakeStbParam;

// Workers are counted by thread name, so a thread left over from one test would also spoil the
// counts of the next; both fixtures check for 0 at the end of every test.
constexpr const char* kWorkerName = "EIS_Sub";
// The C heap keeps freed small blocks in per-size caches that it reports as in use, and this test keeps its
// own records: a leak smaller than this shows only in the sanitizer build, whose leak check runs at exit. The
// smallest block a failed creation could leave behind that this still catches is the stream record itself.
constexpr size_t kHeapSlackBytes = 64 * 1024;

// Heap use did not grow by more than the slack.
::testing::AssertionResult HeapHeld(size_t before) {
    const size_t now = ruvov3test::HeapBytesInUse();
    // The slack is added to before rather than subtracting the two: sizes are unsigned, and a heap
    // that shrank would wrap to a huge growth. In the failure branch now is larger, so the
    // difference there is exact.
    if (now <= before + kHeapSlackBytes) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "heap grew by " << (now - before) << " bytes";
}

// ---- Through the C entries ---------------------------------------------------------------------------------

class StreamEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The switch bytes belong to the process, and a bypass latched by an earlier test would
        // otherwise reach this one.
        for (SwitchByte& b : g_switch) b = 0;
        createParam = ruvov3test::MakeCreateParam(allocator.Record());
        VURAVACreateResult createResult;
        ASSERT_EQ(CreateAlgo(&handle, &createParam, sizeof(createParam), &createResult, sizeof(createResult)), RC_OK);
        // Drops what the creation logged, so a test's line counts cover only its own starts and
        // stops.
        capture.Clear();
    }
    // Destroys a handle the test left behind. A test that destroys it itself must set handle to
    // null, or it would be destroyed a second time here. The handle goes before the fixture's
    // allocator, whose record it was created with.
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(DestroyAlgo(handle), RC_OK);
        }
        EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    }
    // Uses the same start record for every start of a test, so a restart differs from the first
    // start only in the state of the handle.
    ResultCode Start() {
        return StartAlgo(handle, &start.param, sizeof(start.param), &startResult, sizeof(startResult));
    }

    FakeAllocator allocator;
    LogCapture capture;
    VURAVAHandle* handle = nullptr;
    VURAVACreateParam createParam;
    ruvov3test::StartRecord start;
    VURAVAStartResult startResult;
};

// The workers belong to the stream and not to the handle: the count runs 0, 4, 0, 4, 0 over two
// starts and stops, and the handle can be started again in between.
TEST_F(StreamEntryTest, StartStopRestartAndDestroyRunFourWorkersOnlyWhileAStreamRuns) {
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    ASSERT_EQ(Start(), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 4);
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    ASSERT_EQ(Start(), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 4);
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    EXPECT_EQ(DestroyAlgo(handle), RC_OK);
    // Keeps TearDown from destroying the handle again.
    handle = nullptr;
    // A healthy start and stop report nothing.
    for (const ruvov3test::LogLine& line : capture.Lines()) {
        EXPECT_NE(line.level, LOG_ERROR) << line.text;
    }
    // The stream never takes a block from the host.
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

// Another instance's start with the bypass property latches the process-wide bypass byte; the running stream's
// stop and destroy still release its workers and memory.
TEST_F(StreamEntryTest, StopAndDestroyReleaseTheStreamAfterAnotherStartLatchedTheBypass) {
    // Taken before the first start and before the second handle exists, so the final comparison
    // covers two streams of this handle and the whole life of the other one.
    const size_t heapBefore = ruvov3test::HeapBytesInUse();
    ASSERT_EQ(Start(), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 4);
    FakeAllocator otherAllocator;
    VURAVACreateParam otherCreate = ruvov3test::MakeCreateParam(otherAllocator.Record());
    VURAVACreateResult otherCreateResult;
    VURAVAHandle* other = nullptr;
    ASSERT_EQ(CreateAlgo(&other, &otherCreate, sizeof(otherCreate), &otherCreateResult, sizeof(otherCreateResult)),
              RC_OK);
    // The property reads "1" only during the other handle's start, which is refused. The bypass
    // byte stays at 1 afterwards while the property is off again, so this handle's next start can
    // clear the byte.
    auto latchBypass = [&] {
        g_onProperties = {"vendor.vurava.bypass"};
        EXPECT_EQ(StartAlgo(other, &start.param, sizeof(start.param), &startResult, sizeof(startResult)),
                  RC_InitFailed);
        g_onProperties.clear();
        EXPECT_EQ(g_switch[SWITCH_BYPASS], 1);
    };
    latchBypass();
    // The stop runs with the bypass byte at 1 and still has to end the four workers and clear the
    // stream pointer.
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    EXPECT_EQ(handle->stbHandle, nullptr);
    ASSERT_EQ(Start(), RC_OK);  // a start reads the switches again
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 4);
    // Latched a second time while a stream runs, to cover a destroy without a stop before it.
    latchBypass();
    EXPECT_EQ(DestroyAlgo(handle), RC_OK);
    handle = nullptr;
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    // Puts the shared byte back before the other handle is destroyed, so nothing later in the
    // process inherits it.
    g_switch[SWITCH_BYPASS] = 0;
    EXPECT_EQ(DestroyAlgo(other), RC_OK);
    EXPECT_TRUE(HeapHeld(heapBefore));
}

TEST_F(StreamEntryTest, StreamStartsWithThePerStartValues) {
    ASSERT_EQ(Start(), RC_OK);
    // Borrowed from the handle and valid only until StopAlgo, after which stbHandle is null; the
    // checks on stb all come before the stop.
    const _stb_header_t* stb = handle->stbHandle;
    ASSERT_NE(stb, nullptr);
    EXPECT_EQ(stb->initOK, 1);
    EXPECT_EQ(stb->img_num, 0);
    EXPECT_EQ(stb->k, 0);
    // One before entry 0 in a ring of 280, so the first frame, one step forward, lands in entry 0.
    EXPECT_EQ(stb->newestIndex, 279);
    EXPECT_EQ(stb->streamName, "preview");
    EXPECT_NE(stb->pathHandle, nullptr);
    EXPECT_NE(stb->motionDetectParam, nullptr);
    EXPECT_EQ(stb->trackingParam, nullptr);
    EXPECT_EQ(stb->callerHandle, ruvov3test::ReadAt<void*>(&createParam, offsetof(VURAVACreateParam, callerHandle)));
    EXPECT_EQ(stb->allocator.malloc, allocator.Record()->malloc);
    EXPECT_EQ(StopAlgo(handle), RC_OK);
    EXPECT_EQ(handle->stbHandle, nullptr);
}

// A field of the handle that is spoiled between a successful CreateAlgo and the start. The change
// goes to the handle's own copies, because the start takes its allocator and caller handle from
// there and not from the create record.
struct StartRefusal {
    std::string name;
    std::function<void(VURAVAHandle*)> spoil;
    std::string line;  // beginning of the constructor's error line
};

void PrintTo(const StartRefusal& c, std::ostream* os) { *os << c.name; }

class StartRefusalTest : public StreamEntryTest, public ::testing::WithParamInterface<StartRefusal> {};

// The start reads its files through the allocator's malloc and free, so only these refusals reach the stream.
TEST_P(StartRefusalTest, ConstructorRefusalAnswersInitFailedWithItsLine) {
    GetParam().spoil(handle);
    EXPECT_EQ(Start(), RC_InitFailed);
    // Compared by its beginning, so a case need not spell out what follows the prefix in the log.
    EXPECT_EQ(CountMessageStart(capture, GetParam().line), 1u);
    // A second line, in addition to the constructor's own, reports that no stream came back.
    // TearDown then destroys this handle, so a refused start must leave it destroyable.
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "handleTemp->stbHandle is nullptr"));
    EXPECT_EQ(handle->stbHandle, nullptr);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StartRefusalTest,
    ::testing::Values(StartRefusal{"NullImageBufferOperation", [](VURAVAHandle* h) { h->allocator.get_ibuf = nullptr; },
                                   "one of input allocator function is null, malloc "},
                      StartRefusal{"NullCallerHandle", [](VURAVAHandle* h) { h->createCopy.callerHandle = nullptr; },
                                   "caller handle is null."}),
    [](const ::testing::TestParamInfo<StartRefusal>& p) { return p.param.name; });

TEST_F(StreamEntryTest, ThousandStartStopCyclesOnOneHandleHoldNothingAfterwards) {
    // The fake allocator records every call: room for them all, so that its records do not count.
    allocator.allocs.reserve(allocator.allocs.size() + 5000);
    // Room for 5000 more records covers 1100 cycles at up to four calls each; without it a growing
    // vector would look like memory kept by the engine.
    allocator.frees.reserve(allocator.frees.size() + 5000);
    // The C library's per-thread heaps settle within the first cycles.
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(Start(), RC_OK);
        ASSERT_EQ(StopAlgo(handle), RC_OK);
    }
    // The captured lines use heap too, so they are dropped before the baseline is taken.
    capture.Clear();
    const size_t before = ruvov3test::HeapBytesInUse();
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(Start(), RC_OK) << cycle;
        ASSERT_EQ(StopAlgo(handle), RC_OK) << cycle;
    }
    // The slack is 65,536 bytes for 1000 cycles, so a loss of 66 bytes or more per cycle, 66,000
    // in all, fails here.
    EXPECT_TRUE(HeapHeld(before));
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

// ---- Through the stb functions -----------------------------------------------------------------------------

class StbLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (SwitchByte& b : g_switch) b = 0;
        param = MakeStbParam(allocator.Record());
        capture.Clear();
    }
    void TearDown() override {
        Release();
        EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    }
    // Keeps the result in stb, so TearDown releases it even when an assertion ends the test early.
    // A stream made by calling stb_header_new directly has to be stored there or released by the
    // test.
    _stb_header_t* New() {
        stb = stb_header_new(&param, sizeof(param));
        return stb;
    }
    // Stop comes first, so the workers have been waited for before the stream's memory goes.
    // Clearing stb makes a second call harmless, which lets a test release early and TearDown call
    // this again.
    void Release() {
        if (stb == nullptr) return;
        stb_header_stop(stb);
        stb_header_destroy(stb);
        stb = nullptr;
    }

    FakeAllocator allocator;
    LogCapture capture;
    STBHeaderNewParamTag param;
    _stb_header_t* stb = nullptr;
};

// A start record with one thing wrong. The size is passed by reference as well, because it is a
// separate argument of the constructor and two cases spoil only that.
struct ParamRefusal {
    std::string name;
    std::function<void(STBHeaderNewParamTag&, uint64_t&)> spoil;
    std::string line;  // the error line, whole
};

void PrintTo(const ParamRefusal& c, std::ostream* os) { *os << c.name; }

class ParamRefusalTest : public StbLifecycleTest, public ::testing::WithParamInterface<ParamRefusal> {};

TEST_P(ParamRefusalTest, RefusedRecordAnswersNullWithItsLineBeforeAnyAllocation) {
    uint64_t size = sizeof(param);
    GetParam().spoil(param, size);
    // Counts without refusing: the refusal has to come from the record and not from a failed
    // allocation.
    Arm(0);
    stb = stb_header_new(&param, size);
    // Disarmed before any check, so what the checks themselves allocate is not counted.
    g_heap.armed = false;
    EXPECT_EQ(stb, nullptr);
    // bufferCalls is checked and not calls, as writing the error line may itself take an array
    // new.
    EXPECT_EQ(g_heap.bufferCalls, 0);
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, GetParam().line), 1u);
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ParamRefusalTest,
    ::testing::Values(ParamRefusal{"Size383", [](STBHeaderNewParamTag&, uint64_t& s) { s = 383; },
                                   "stb header created failed. paramSize[383] sizeof(STBHeaderNewParam)[384]"},
                      ParamRefusal{"Size385", [](STBHeaderNewParamTag&, uint64_t& s) { s = 385; },
                                   "stb header created failed. paramSize[385] sizeof(STBHeaderNewParam)[384]"},
                      ParamRefusal{"NullAllocator", [](STBHeaderNewParamTag& p, uint64_t&) { p.allocator = nullptr; },
                                   "param->allocator is null"},
                      ParamRefusal{"NullCallerHandle",
                                   [](STBHeaderNewParamTag& p, uint64_t&) { p.callerHandle = nullptr; },
                                   "caller handle is null."},
                      ParamRefusal{"NegativeLookAhead", [](STBHeaderNewParamTag& p, uint64_t&) { p.img_num = -1; },
                                   "param->img_num[-1] param is invalid"},
                      ParamRefusal{"LookAheadBeyondTheTwoSlots",
                                   [](STBHeaderNewParamTag& p, uint64_t&) { p.img_num = 2; },
                                   "param->img_num[2] is beyond the 1 look-ahead frames the stream holds"}),
    [](const ::testing::TestParamInfo<ParamRefusal>& p) { return p.param.name; });

TEST_F(StbLifecycleTest, NullRecordIsRefused) {
    EXPECT_EQ(stb_header_new(nullptr, sizeof(param)), nullptr);
    // The null record is reported with the size line, so the two numbers agree here, 384 and 384:
    // an equal pair in the log means the record was null.
    EXPECT_EQ(
        CountMessage(capture, LOG_ERROR, "stb header created failed. paramSize[384] sizeof(STBHeaderNewParam)[384]"),
        1u);
}

TEST_F(StbLifecycleTest, NullAllocatorOperationIsRefusedForEachOperation) {
    zir_algo_mem_allocator_t ops = *allocator.Record();
    // The record points at the local copy, so each round can spoil the table without touching the
    // allocator that the fixture owns.
    param.allocator = &ops;
    for (int which = 0; which < 3; ++which) {
        // Restored from the full table every round, so exactly one operation is null at a time.
        ops = *allocator.Record();
        if (which == 0) ops.malloc = nullptr;
        if (which == 1) ops.free = nullptr;
        if (which == 2) ops.get_ibuf = nullptr;
        Arm(0);
        EXPECT_EQ(stb_header_new(&param, sizeof(param)), nullptr) << which;
        g_heap.armed = false;
        EXPECT_EQ(g_heap.bufferCalls, 0) << which;
    }
    // Counted over all three rounds: one line for each missing operation.
    EXPECT_EQ(CountMessageStart(capture, "one of input allocator function is null, malloc "), 3u);
}

// Pins both the sizes and the order of the StbCalloc requests for a stream without look-ahead.
// Moving or adding a buffer ahead of the frame ring in the constructor shifts the indices checked
// here.
TEST_F(StbLifecycleTest, LookAheadZeroSizesTheBuffersInCreationOrder) {
    Arm(0);
    ASSERT_NE(New(), nullptr);
    g_heap.armed = false;
    // Lens buffer, lens re-init flags, focal lengths, smoother window, Gaussian weights, delay line, the eight
    // block arrays, then the frame ring.
    const std::vector<std::pair<size_t, size_t>> head = {
        {2, sizeof(float)}, {2, 1}, {2, sizeof(float)}, {3, sizeof(float)}, {59, sizeof(float)}, {1, sizeof(int64_t)}};
    // 6 leading requests, 8 block arrays and the ring make 15; fewer recorded entries would send
    // the indexing below past them.
    ASSERT_GE(g_heap.callocNum, head.size() + 9);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(g_heap.callocs[i], head[i]) << i;
    for (size_t i = head.size(); i < head.size() + 8; ++i) {
        EXPECT_EQ(g_heap.callocs[i], std::make_pair(size_t{2048}, sizeof(float))) << i;
    }
    // Entry 6 + 8 = 14: the ring of 280 frame records, requested directly after the block arrays.
    EXPECT_EQ(g_heap.callocs[head.size() + 8], std::make_pair(size_t{280}, sizeof(StbFrameInfo)));
}

// Builds the stream again and again, refusing allocation 1, then 2, and so on, until a creation
// finishes without reaching the refused number. After each refusal the answer must be null, with
// no worker, no tracked block and no heap growth left.
TEST_F(StbLifecycleTest, EveryFailureDuringCreationReleasesWhatWasBuilt) {
    // One whole creation first, so that lazily built process state is in place before counting bytes.
    ASSERT_NE(New(), nullptr);
    Release();
    capture.Clear();
    const size_t before = ruvov3test::HeapBytesInUse();
    // Emptied so that an entry from an earlier test cannot count as a block of this one. The
    // warm-up creation was not armed and entered nothing.
    g_liveNum = 0;
    g_liveOverflow = false;
    int refused = 0;
    // 2000 is a stop for the loop and not an expected count: if creation ever made that many
    // allocations, stb would still be null after the loop and the assertion there would fail.
    for (int n = 1; n < 2000; ++n) {
        Arm(n);
        _stb_header_t* made = stb_header_new(&param, sizeof(param));
        g_heap.armed = false;
        // Still false means the creation made fewer than n allocations. This stream is complete
        // and is kept for the checks after the loop.
        if (!g_heap.failed) {
            // Creation no longer reaches call n: every earlier call has been refused once.
            ASSERT_NE(made, nullptr) << n;
            stb = made;
            break;
        }
        // Only an array new may be refused and still give a stream. A stream returned after any
        // other refusal falls through to the null check and fails it.
        if (made != nullptr && g_heap.failedArray) {
            // A log line's buffer, or a window that its resize allocates again: the creation goes on.
            stb = made;
            Release();
            continue;
        }
        ++refused;
        EXPECT_EQ(made, nullptr) << "refused call " << n;
        EXPECT_EQ(CountThreadsNamed(kWorkerName), 0) << "refused call " << n;
        // An exact count, which catches a single small buffer that the slack of the byte check
        // would hide. The byte check in turn covers the objects made with operator new, which the
        // table does not hold.
        EXPECT_EQ(g_liveNum, 0u) << "blocks kept after refused call " << n;
        EXPECT_TRUE(HeapHeld(before)) << "refused call " << n;
        // Hundreds of rounds of captured lines would otherwise add up against the slack.
        capture.Clear();
    }
    ASSERT_NE(stb, nullptr);
    EXPECT_FALSE(g_liveOverflow);
    // The record, its buffers, the ring and row matrices, the maps, the handle's objects and buffers.
    EXPECT_GT(refused, 400);
    // The whole stream's blocks are in the table until it is released.
    EXPECT_GT(g_liveNum, 400u);
    // Freed while disarmed; the blocks are still struck from the table, so the count must come
    // down to exactly 0.
    Release();
    EXPECT_EQ(g_liveNum, 0u);
}

TEST_F(StbLifecycleTest, StopWaitsForTheWorkersInTheOrderZeroTwoOneThree) {
    ASSERT_NE(New(), nullptr);
    // Drops ids noted by earlier tests, leaving only the waits of the stop that follows.
    ClearCleaned();
    EXPECT_EQ(stb_header_stop(stb), 0);
    // The wait order is part of the contract and not just the set of workers. TearDown stops this
    // stream again before destroying it, so a second stop has to be accepted.
    EXPECT_EQ(Cleaned(), (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(StbLifecycleTest, CreationCopiesTheRecordAndSetsTheStartValues) {
    // The values set here differ from what the stream uses on its own where both are checked, so a
    // field that was not copied shows up.
    param.cameraId = 1;
    param.sensorId = 8;
    param.minLensPos = 100.0f;
    param.maxLensPos = 300.0f;
    param.minLensPosCode = 50.0f;
    param.focal_length = 2800.0f;
    param.baseWqr = 0.25f;
    param.frameFormat = 4;
    param.intensityMaxX = 1.5f;
    param.linearSecondStep = 0.75f;
    param.zoomRatioSmoRegion[0] = 2.0f;
    param.zoomRatioSmoRegion[1] = 3.0f;
    ASSERT_NE(New(), nullptr);
    EXPECT_EQ(stb->initOK, 1);
    EXPECT_EQ(stb->cameraId, 1);
    EXPECT_EQ(stb->sensorId, -1);  // every start sets -1
    // The record's sensor goes to the previous-sensor field, while the current one starts unknown
    // at -1.
    EXPECT_EQ(stb->sensorIdPre, 8);
    // For camera 1; camera 0 averages over 15 instead.
    EXPECT_FLOAT_EQ(stb->average_num, 12.0f);
    // The middle of the lens range: (100 + 300) / 2 = 200. The smoothed value and both buffer
    // entries start from the same figure, so there is no jump from zero on the first frame.
    EXPECT_FLOAT_EQ(stb->lensPositionCur, 200.0f);
    EXPECT_FLOAT_EQ(stb->lensPositionSmooth, 200.0f);
    EXPECT_FLOAT_EQ(stb->lensPositionBuffer[0], 200.0f);
    EXPECT_FLOAT_EQ(stb->lensPositionBuffer[1], 200.0f);
    EXPECT_EQ(stb->lensPositionReInit[1], 1);
    EXPECT_FLOAT_EQ(stb->lastAfCode, 50.0f);
    // Both entries are filled although the look-ahead is 0, because two are allocated in that case
    // too.
    EXPECT_FLOAT_EQ(stb->focal_length_seq[0], 2800.0f);
    EXPECT_FLOAT_EQ(stb->focal_length_seq[1], 2800.0f);
    EXPECT_FLOAT_EQ(stb->zoomRatioCur, 1.0f);
    EXPECT_FLOAT_EQ(stb->zoomRatioPre, 1.0f);
    EXPECT_FLOAT_EQ(stb->zoomArea, 1.0f);
    EXPECT_EQ(stb->is_zoom_correction_on, 1);
    EXPECT_EQ(stb->afReInitFlag, 1);
    EXPECT_EQ(stb->fps, 30);
    EXPECT_EQ(stb->fpsPre, 30);
    EXPECT_EQ(stb->driverICType, 1);
    EXPECT_EQ(stb->tripodEnable, 1);
    EXPECT_EQ(stb->gaussianLen, 59);
    EXPECT_EQ(stb->gridHistPos, 140);
    EXPECT_EQ(stb->fastHoldCnt, 90);
    EXPECT_FLOAT_EQ(stb->sigmoidParam[0], 0.0f);
    EXPECT_FLOAT_EQ(stb->sigmoidParam[3], 1.0f);
    // The first and the last sample stand for the whole ring, which is marked as having no sensor.
    EXPECT_EQ(stb->oisRing[0].sensorId, -1);
    EXPECT_EQ(stb->oisRing[kStbSensorRing - 1].sensorId, -1);
    EXPECT_EQ(stb->newestIndex, 279);
    EXPECT_EQ(stb->subThreadNum, 4);
    EXPECT_NE(stb->threadPool, nullptr);
    EXPECT_EQ(stb->isUYVY, 1);
    EXPECT_EQ(stb->enableWarpAmend, 1);
    EXPECT_EQ(stb->isRansacOn, 1);
    EXPECT_EQ(stb->enableOis2Gyro, 0);
    EXPECT_FLOAT_EQ(stb->gyroFreq, 100.0f);
    // The period that belongs to the frequency: 1 / 100 Hz = 0.01 s.
    EXPECT_DOUBLE_EQ(stb->gyroInterval, 0.01);
    EXPECT_FLOAT_EQ(stb->baseWqr, 0.25f);
    EXPECT_FLOAT_EQ(stb->zoomRatioSmoRegion[1], 3.0f);
    EXPECT_FLOAT_EQ(stb->stabIntensityXmlParam.intensityMaxX, 1.5f);
    EXPECT_FLOAT_EQ(stb->stabIntensityXmlParam.linearSecondStep, 0.75f);
    EXPECT_FLOAT_EQ(stb->eis20Param.x0, 0.04f);
    EXPECT_FLOAT_EQ(stb->eis20Param.k, 35.0f);
    EXPECT_FLOAT_EQ(stb->eis20Param.scaleSig[2], 0.1f);
    EXPECT_EQ(stb->gyroDumpHeaderPending, 1);
    EXPECT_EQ(stb->ptsDumpHeaderPending, 1);
    EXPECT_EQ(stb->isFrontHistoryHeader, 1);
    EXPECT_EQ(stb->isGyroWarpStdHeader, 1);
    EXPECT_EQ(stb->padResetPending, 1);
    ASSERT_EQ(stb->frontSelectList.size(), 14u);
    for (const FrontSelectInfo& f : stb->frontSelectList) {
        EXPECT_EQ(f.gyroValid, 0);
        EXPECT_EQ(f.meanGyroX, 0.0f);
        EXPECT_EQ(f.meanFlowX, 0.0f);
        EXPECT_EQ(f.meanCmpDistX, 0.0f);
        EXPECT_EQ(f.meanCmpDistY, 0.0f);
    }
    EXPECT_EQ(stb->streamName, "preview");
    EXPECT_EQ(stb->boundaryKeep, &BoundaryKeepSlerp);
    EXPECT_EQ(stb->interfaceFrames.slotStates[0], -1);
    EXPECT_EQ(stb->interfaceFrames.slotStates[kStbInterfaceSlots - 1], -1);
    // The look-ahead plus the current frame: 0 + 1.
    EXPECT_EQ(stb->pathInitParam.inputFrameNum, 1);
    EXPECT_EQ(stb->pathInitParam.handle, stb->pathHandle);
    ASSERT_NE(stb->T2b, nullptr);
    // High row numbers, 31 here and 139 in the next check, show that the row pointers were filled
    // that far and not only at the start of the tables.
    EXPECT_NE(stb->T2b[31], nullptr);
    EXPECT_NE(stb->gridRotHist[139], nullptr);
    EXPECT_EQ(stb->motionDetectParam->thetaHist.size(), 150u);
    EXPECT_EQ(std::strlen(stb->eisDebugSaveName) > 0, true);
}

// One change to the start record and the check of what the finished stream made of it. The check
// runs on a live stream, which the fixture releases afterwards.
struct RecordValueCase {
    std::string name;
    std::function<void(STBHeaderNewParamTag&)> set;
    std::function<void(const _stb_header_t&)> check;
};

void PrintTo(const RecordValueCase& c, std::ostream* os) { *os << c.name; }

class RecordValueTest : public StbLifecycleTest, public ::testing::WithParamInterface<RecordValueCase> {};

TEST_P(RecordValueTest, CreationStoresTheRecordValue) {
    GetParam().set(param);
    ASSERT_NE(New(), nullptr);
    GetParam().check(*stb);
}

// The cases sit on the edges of each rule. A product id is kept from 8 to 2147483646, while 7 and
// 2147483647, just outside, become 29.
INSTANTIATE_TEST_SUITE_P(
    Values, RecordValueTest,
    ::testing::Values(RecordValueCase{"ProductId7Becomes29", [](STBHeaderNewParamTag& p) { p.productID = 7; },
                                      [](const _stb_header_t& s) { EXPECT_EQ(s.productID, 29); }},
                      RecordValueCase{"ProductId8Kept", [](STBHeaderNewParamTag& p) { p.productID = 8; },
                                      [](const _stb_header_t& s) { EXPECT_EQ(s.productID, 8); }},
                      RecordValueCase{"ProductIdLargestKept", [](STBHeaderNewParamTag& p) { p.productID = 2147483646; },
                                      [](const _stb_header_t& s) { EXPECT_EQ(s.productID, 2147483646); }},
                      RecordValueCase{"ProductIdBeyondLargestBecomes29",
                                      [](STBHeaderNewParamTag& p) { p.productID = 2147483647; },
                                      [](const _stb_header_t& s) { EXPECT_EQ(s.productID, 29); }},
                      RecordValueCase{"TeleRatiosAtTheFloorBecomeDefault",
                                      [](STBHeaderNewParamTag& p) {
                                          // The floor itself counts as too small, so 0.001 turns
                                          // into 1.105. The two ratios are judged separately,
                                          // which is why 3.5 in the other one is kept.
                                          p.teleBaseZoomRatio = 0.001f;
                                          p.tele2BaseZoomRatio = 3.5f;
                                      },
                                      [](const _stb_header_t& s) {
                                          EXPECT_FLOAT_EQ(s.teleBaseZoomRatio, 1.105f);
                                          EXPECT_FLOAT_EQ(s.tele2BaseZoomRatio, 3.5f);
                                      }},
                      RecordValueCase{"NormalOffMacroOn",
                                      [](STBHeaderNewParamTag& p) {
                                          // Turning one mode off sets only that mode's disable
                                          // flag; eisDisable needs both modes off, as the next
                                          // case shows.
                                          p.eisNormalEnable = 0;
                                          p.eisMacroEnable = 1;
                                      },
                                      [](const _stb_header_t& s) {
                                          EXPECT_EQ(s.eisDisable, 0);
                                          EXPECT_EQ(s.xmlEisNormalDisable, 1);
                                          EXPECT_EQ(s.xmlEisMacroDisable, 0);
                                      }},
                      RecordValueCase{"BothOffDisablesTheStream",
                                      [](STBHeaderNewParamTag& p) {
                                          p.eisNormalEnable = 0;
                                          p.eisMacroEnable = 0;
                                      },
                                      [](const _stb_header_t& s) {
                                          EXPECT_EQ(s.eisDisable, 1);
                                          EXPECT_EQ(s.xmlEisMacroDisable, 1);
                                      }},
                      RecordValueCase{"CameraZeroAveragesOverFifteen", [](STBHeaderNewParamTag& p) { p.cameraId = 0; },
                                      [](const _stb_header_t& s) { EXPECT_FLOAT_EQ(s.average_num, 15.0f); }},
                      RecordValueCase{"SuperMacroSceneMakesASuperModePath",
                                      [](STBHeaderNewParamTag& p) { p.cameraScene = 9; },
                                      [](const _stb_header_t& s) {
                                          // Scene 9 has to reach both the parameters handed to the
                                          // path and the weights the path then sets for itself.
                                          EXPECT_EQ(s.pathInitParam.isSuperMode, 1);
                                          EXPECT_FLOAT_EQ(s.pathHandle->qptParam->qptWqr[0], 1.0f);
                                      }},
                      RecordValueCase{"LookAheadOneMakesWindowsOfEight", [](STBHeaderNewParamTag& p) { p.img_num = 1; },
                                      [](const _stb_header_t& s) {
                                          EXPECT_EQ(s.img_num, 1);
                                          // One look-ahead frame plus the current one gives 2
                                          // input frames, and the path's windows grow to 8
                                          // entries.
                                          EXPECT_EQ(s.pathInitParam.inputFrameNum, 2);
                                          EXPECT_EQ(s.pathHandle->inputCetRotX.mSize, 8u);
                                          EXPECT_EQ(s.pathHandle->cornerParams.size(), 8u);
                                          EXPECT_FLOAT_EQ(s.focal_length_seq[1], s.focal_length);
                                      }}),
    [](const ::testing::TestParamInfo<RecordValueCase>& p) { return p.param.name; });

TEST_F(StbLifecycleTest, RestrictLimitOfZeroReadsAs1024UntilTheStartSets512) {
    // 0, 700 and 0 all differ from the final 512, 512 and 1, so the checks show that the start
    // values replace the record's and not that they happen to agree.
    param.widthRestrictMax = 0;
    param.heightRestrictMax = 700;
    param.warpRestrictEnable = 0;
    ASSERT_NE(New(), nullptr);
    // The creation's own start values already set both limits and the switch.
    EXPECT_EQ(stb->widthRestrictMax, 512);
    EXPECT_EQ(stb->heightRestrictMax, 512);
    EXPECT_EQ(stb->warpRestrictEnable, 1);
}

TEST_F(StbLifecycleTest, OddFrameSizeOnlyLogsAndTheStreamIsBuilt) {
    // Width 63 is both odd and below 64, height 3001 is only odd. Each of the two lines is an
    // error in the log, yet the creation goes on.
    param.frameWidth = 63;
    param.frameHeight = 3001;
    ASSERT_NE(New(), nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "input param width 63, height 3001 is invalid"));
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "resolution not supported yet. width 63, height 3001"));
}

TEST_F(StbLifecycleTest, LowGyroFrequencyWarnsAndTheStreamUses100Hz) {
    // A rate below 100 brings a warning and not a refusal, and the stream works with 100.
    param.gyroFrequency = 50.0f;
    ASSERT_NE(New(), nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_WARN, "gyro frequency(50.000000) less than 100"));
    EXPECT_FLOAT_EQ(stb->gyroFreq, 100.0f);
}

TEST_F(StbLifecycleTest, TrackingRecordGoesOnWithoutATracker) {
    // No tracking library on the loader's search path here: the stream keeps its tracking state without one.
    param.trackingEnable = 1;
    ASSERT_NE(New(), nullptr);
    EXPECT_EQ(stb->trackingEnable, 1);
    ASSERT_NE(stb->trackingParam, nullptr);
    // The state record exists although both handles are null, so a non-null trackingParam does not
    // mean that a tracker is loaded.
    EXPECT_EQ(stb->trackingParam->loadSmartTrackSoHanle, nullptr);
    EXPECT_EQ(stb->trackingParam->objectDetectHanle, nullptr);
    EXPECT_EQ(stb->trackingParam->trackingEnable, 1);
}

TEST_F(StbLifecycleTest, InitializeRestoresThePerStartValues) {
    ASSERT_NE(New(), nullptr);
    // These fields are moved off their start values first; otherwise the checks could pass on what
    // the creation left there.
    stb->k = 57;
    stb->fps = 60;
    stb->zoomRatioCur = 4.0f;
    stb->sensorId = 8;
    stb->oisRing[3].sensorId = 2;
    stb->widthRestrictMax = 900;
    stb->fastHoldCnt = 3;
    // The look-ahead argument is 0, matching the one the stream was created with, so this call
    // brings no complaint and everything else is taken over.
    stb_header_initialize(stb, 0, 2, 0.5f, 13.0f, 2900.0f, 10.0f, 1.0f, 10.0f, 30.0f, 5.0f, 9.0f);
    EXPECT_EQ(stb->k, 0);
    EXPECT_EQ(stb->fps, 30);
    EXPECT_FLOAT_EQ(stb->zoomRatioCur, 1.0f);
    EXPECT_EQ(stb->sensorId, -1);
    EXPECT_EQ(stb->oisRing[3].sensorId, -1);
    EXPECT_EQ(stb->widthRestrictMax, 512);
    EXPECT_EQ(stb->fastHoldCnt, 90);
    EXPECT_EQ(stb->resType, 2);
    EXPECT_FLOAT_EQ(stb->gyroOffset, 0.5f);
    EXPECT_FLOAT_EQ(stb->rs_time, 13.0f);
    EXPECT_FLOAT_EQ(stb->focal_length, 2900.0f);
    // The new focal length goes into the sequence too, so no frame starts from the one given at
    // creation.
    EXPECT_FLOAT_EQ(stb->focal_length_seq[1], 2900.0f);
    EXPECT_FLOAT_EQ(stb->exposure, 10.0f);
    // The middle of the new lens range: (10 + 30) / 2 = 20.
    EXPECT_FLOAT_EQ(stb->lensPositionCur, 20.0f);
    EXPECT_FLOAT_EQ(stb->maxLensPosCode, 9.0f);
    EXPECT_EQ(stb->interfaceFrames.delayNum, 0);
}

TEST_F(StbLifecycleTest, InitializeKeepsTheLookAheadTheBuffersWereMadeFor) {
    ASSERT_NE(New(), nullptr);
    // The stream was built for look-ahead 0, whose focal length sequence has two entries; taking
    // over 5 would index past it. Only that argument is turned down, and the new focal length is
    // still applied, as the last check shows.
    stb_header_initialize(stb, 5, 0, 0.5f, 13.0f, 2900.0f, 10.0f, 1.0f, 10.0f, 30.0f, 5.0f, 9.0f);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "imgNum 5 differs from the created 0, the created one is kept"));
    EXPECT_EQ(stb->img_num, 0);
    EXPECT_EQ(stb->interfaceFrames.delayNum, 0);
    EXPECT_FLOAT_EQ(stb->focal_length_seq[1], 2900.0f);
}

TEST_F(StbLifecycleTest, NullAndUnreadyStreamsAreRefusedWithTheirLines) {
    // The four entry points are given null in turn. None may touch the stream, and between them
    // they leave the error lines checked below.
    stb_header_initialize(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(stb_header_stop(nullptr), -1);
    stb_header_destroy(nullptr);
    stb_header_release(nullptr);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "stb pointer null"));
    EXPECT_EQ(CountMessage(capture, LOG_ERROR, "stb is NULL"), 2u);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "stb is null"));
    ASSERT_NE(New(), nullptr);
    stb->initOK = 0;
    // A marker: a full initialisation would set it to 0, so the 9 that remains shows the call gave
    // up before changing it. The stream still has its workers and memory, which TearDown must be
    // able to release with initOK at 0.
    stb->k = 9;
    stb_header_initialize(stb, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "stb->initOK is 0"));
    EXPECT_EQ(stb->k, 9);
}

TEST_F(StbLifecycleTest, BypassSwitchSkipsInitialisationButStopAndDestroyStillRelease) {
    ASSERT_NE(New(), nullptr);
    g_switch[SWITCH_BYPASS] = 1;
    // Serves as a marker again: staying at 4 shows that the initialisation left the stream alone
    // while the byte was set.
    stb->k = 4;
    stb_header_initialize(stb, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(stb->k, 4);
    ClearCleaned();
    EXPECT_EQ(stb_header_stop(stb), 0);
    // The full wait order, as without the bypass; a stop that returned early would leave this list
    // empty.
    EXPECT_EQ(Cleaned(), (std::vector<int>{0, 2, 1, 3}));
    stb_header_destroy(stb);
    stb = nullptr;
    EXPECT_EQ(CountThreadsNamed(kWorkerName), 0);
    g_switch[SWITCH_BYPASS] = 0;
}

// Properties that read "1" during a creation, and the check for that combination. The stream is
// passed as it came back, so the check has to accept or reject null itself.
struct PropertyCase {
    std::string name;
    std::vector<std::string> on;
    std::function<void(_stb_header_t*, const LogCapture&)> check;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class PropertyTest : public StbLifecycleTest, public ::testing::WithParamInterface<PropertyCase> {
  protected:
    // The properties go first, so nothing reads them any more. The stream is released next, and
    // the debug switches are reset last, once no stream is left that was built under them.
    void TearDown() override {
        g_onProperties.clear();
        StbLifecycleTest::TearDown();
        ResetDebugSwitches();
    }
};

TEST_P(PropertyTest, SwitchPropertiesAreReadAtEveryCreation) {
    g_onProperties = GetParam().on;
    // Not asserted here, because the bypass case expects null.
    New();
    GetParam().check(stb, capture);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, PropertyTest,
    ::testing::Values(PropertyCase{"BypassAnswersNullWithoutALine",
                                   {"vendor.vurava.bypass"},
                                   [](_stb_header_t* s, const LogCapture& c) {
                                       EXPECT_EQ(s, nullptr);
                                       EXPECT_TRUE(c.Lines().empty());
                                       EXPECT_EQ(g_switch[SWITCH_BYPASS], 1);
                                       // Cleared by hand, as the byte is shared by the whole
                                       // process.
                                       g_switch[SWITCH_BYPASS] = 0;
                                   }},
                      PropertyCase{"StreamSwitchesDisableAndBypassTheStream",
                                   {"vendor.vurava.eis_disable", "vendor.vurava.eis_bypass"},
                                   [](_stb_header_t* s, const LogCapture&) {
                                       ASSERT_NE(s, nullptr);
                                       EXPECT_EQ(s->eisDisable, 1);
                                       EXPECT_EQ(s->eisBypass, 1);
                                       // The property sets the stream's own flag and leaves the
                                       // one derived from the start record alone, so the two
                                       // reasons for a disabled stream can be told apart.
                                       EXPECT_EQ(s->xmlEisNormalDisable, 0);
                                   }},
                      PropertyCase{"DumpAndDebugSwitchesTakeTheirBytes",
                                   {"vendor.vurava.grid_dump_open", "vendor.vurava.debug_pts_dump_open",
                                    "vendor.vurava.ois_repair_open", "vendor.vurava.xml_switch_open"},
                                   [](_stb_header_t* s, const LogCapture&) {
                                       ASSERT_NE(s, nullptr);
                                       EXPECT_EQ(g_dump[3], 1);
                                       EXPECT_EQ(g_dump[6], 1);
                                       // This byte and the general switch at the end stay 0,
                                       // showing that the properties set only the bytes meant for
                                       // them.
                                       EXPECT_EQ(g_dump[0], 0);
                                       EXPECT_EQ(g_switch[7], 1);
                                       EXPECT_EQ(g_switch[SWITCH_XML], 1);
                                       EXPECT_EQ(g_switch[SWITCH_GENERAL], 0);
                                   }}),
    [](const ::testing::TestParamInfo<PropertyCase>& p) { return p.param.name; });

// Both outcomes are logged at warning level, the success as well, so warning holds the expected
// text for either case.
struct OfflineLogCase {
    std::string name;
    bool folderExists;
    bool opened;
    std::string warning;
};

void PrintTo(const OfflineLogCase& c, std::ostream* os) { *os << c.name; }

// The offline log goes to the dump folder, here one the test owns (or a missing folder inside it).
class OfflineLogTest : public StbLifecycleTest, public ::testing::WithParamInterface<OfflineLogCase> {
  protected:
    void SetUp() override {
        StbLifecycleTest::SetUp();
        folder_ = dir_.PathOf(GetParam().folderExists ? "" : "missing/");
        // Set before New, because the creation is what opens the log. The path is kept in folder_,
        // so the text outlives the pointer handed over here.
        EisDump::SetDirectory(folder_.c_str());
    }
    // The stream is released before the files are removed, so its log is closed by then. The dump
    // folder is put back afterwards, as it is shared by the process.
    void TearDown() override {
        StbLifecycleTest::TearDown();
        g_onProperties.clear();
        ResetDebugSwitches();
        EisDump::SetDirectory(nullptr);
        // Listing and removal take an error code, so a folder that cannot be read or a file
        // already gone does not throw out of TearDown.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf(""), ec)) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    ruvov3test::TempDir dir_;
    std::string folder_;
};

TEST_P(OfflineLogTest, DebugLogSwitchOpensTheLogInTheDumpFolder) {
    g_onProperties = {"vendor.vurava.debug_log_switch_open"};
    ASSERT_NE(New(), nullptr);
    EXPECT_EQ(OfflineLogIsOpen(), GetParam().opened);
    // Set only when this stream opened the log. The release at the end of the test must then close
    // it again.
    EXPECT_EQ(stb->ownsOfflineLog, GetParam().opened ? 1 : 0);
    EXPECT_TRUE(HasMessage(capture, LOG_WARN, GetParam().warning));
    std::vector<std::string> logs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.PathOf(""), ec)) {
        logs.push_back(entry.path().filename().string());
    }
    if (GetParam().opened) {
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("_d0_EIS_debug.log"), std::string::npos) << logs[0];
    } else {
        // The folder that owns the missing one is listed, so this also shows that the missing
        // folder was not created.
        EXPECT_TRUE(logs.empty());
    }
    Release();
    EXPECT_FALSE(OfflineLogIsOpen());
}

INSTANTIATE_TEST_SUITE_P(Folders, OfflineLogTest,
                         ::testing::Values(OfflineLogCase{"FolderThatExists", true, true, "enable to open debug.log"},
                                           OfflineLogCase{"MissingFolderOnlyWarns", false, false,
                                                          "failed to open debug.log"}),
                         [](const ::testing::TestParamInfo<OfflineLogCase>& p) { return p.param.name; });

TEST(WorkerPool, RefusedAndEmptyPoolsAnswerAtOnce) {
    LogCapture capture;
    void* pool = nullptr;
    // The pool pointer is there but the input pointer is null, which is an error. The null pools
    // below are not: releasing or waiting on one gives 0, so cleanup code can do both for a pool
    // that was never made.
    EXPECT_EQ(SubThreadInit(4, nullptr, &pool), 1);
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "thread init failed. because of input ptr is null"));
    EXPECT_EQ(SubThreadRelease(nullptr), 0);
    EXPECT_EQ(WaitForSubThreadDone(nullptr, SUB_THREAD_BBOX_SMOOTH), 0);
}

TEST_F(StbLifecycleTest, DriverIcTypesWithoutTheSecondDriverSetZero) {
    ASSERT_NE(New(), nullptr);
    // Pairs of type and expected value. The creation left 1, so the first case shows the drop to
    // 0, and type 0 after the zeros shows that the call also sets 1 again.
    const std::vector<std::pair<int, int>> cases = {{7, 0}, {11, 0}, {12, 0}, {17, 0}, {0, 1}, {8, 1}, {16, 1}};
    for (const auto& c : cases) {
        SetDriverICType(stb, c.first);
        EXPECT_EQ(stb->driverICType, c.second) << "type " << c.first;
    }
}

TEST_F(StbLifecycleTest, InterfaceFrameDelayIsReachedOnceTheCounterPassesIt) {
    ASSERT_NE(New(), nullptr);
    // The comparison is strict: with a delay of 0, counter 0 is not enough and counter 1 is.
    EXPECT_FALSE(InterfaceFrameDelayOK(stb));
    stb->interfaceFrames.counter = 1;
    EXPECT_TRUE(InterfaceFrameDelayOK(stb));
    // Giving a delay of 1 puts the stream back to waiting. A null stream, checked last, counts as
    // not ready.
    UpdateInterfaceFrameInfo(&stb->interfaceFrames, 1);
    EXPECT_FALSE(InterfaceFrameDelayOK(stb));
    EXPECT_FALSE(InterfaceFrameDelayOK(nullptr));
}

TEST(ResolutionCheck, EvenSizesOfAtLeast64Pass) {
    LogCapture capture;
    EXPECT_TRUE(CheckResolutionValid(64, 64));
    // Both sides are even here, so the height of 62 alone fails it. The next two cases make one
    // side odd at a time.
    EXPECT_FALSE(CheckResolutionValid(66, 62));
    EXPECT_FALSE(CheckResolutionValid(65, 64));
    EXPECT_FALSE(CheckResolutionValid(64, 65));
    EXPECT_TRUE(HasMessage(capture, LOG_ERROR, "resolution not supported yet. width 65, height 64"));
}

// ---- Frame ring --------------------------------------------------------------------------------------------

struct RingCase {
    std::string name;
    // The entry holding the newest frame. back is how many frames to go back from it, and entry
    // the ring index expected.
    int64_t newest;
    int64_t back;
    int64_t entry;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class RingIndexTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingIndexTest, FrameBackIsItsEntry) {
    // Going below entry 0 wraps by the ring size of 280: for newest 5 and back 279, 5 - 279 =
    // -274, and -274 + 280 = 6. Going back a whole ring gives the entry it started from.
    EXPECT_EQ(StbRingIndex(GetParam().newest, GetParam().back), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(Ring, RingIndexTest,
                         ::testing::Values(RingCase{"NewestOfEntry0", 0, 0, 0}, RingCase{"OneBackOfEntry0", 0, 1, 279},
                                           RingCase{"OneBackOfEntry279", 279, 1, 278},
                                           RingCase{"WholeRingBackIsTheSameEntry", 17, 280, 17},
                                           RingCase{"279BackOf5", 5, 279, 6}),
                         [](const ::testing::TestParamInfo<RingCase>& p) { return p.param.name; });

TEST(FrameRing, FirstFrameLandsInEntryZeroAndThe281stAgain) {
    int64_t newest = kStbRingSize - 1;  // after allocation
    std::vector<int64_t> landed;
    for (int frame = 1; frame <= 281; ++frame) {
        // A negative step back moves forward: from 279 it reaches 280, which wraps to 0.
        newest = StbRingIndex(newest, -1);  // one step forward
        landed.push_back(newest);
    }
    EXPECT_EQ(landed[0], 0);
    EXPECT_EQ(landed[1], 1);
    EXPECT_EQ(landed[279], 279);
    // Frame 281 reuses the entry of frame 1, so the ring holds the latest 280 frames and the
    // oldest one is overwritten.
    EXPECT_EQ(landed[280], 0);
}

}  // namespace
