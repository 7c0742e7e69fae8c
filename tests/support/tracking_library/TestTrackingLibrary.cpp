// Stand-in for the external tracking library: the three entries the engine binds by name, answering what the
// controls set and remembering what they were given. Built twice: in full, and without the destroy entry.
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/tracking_library/TestTrackerControls.h"

namespace {

// The initial values here are the reset state: TestTrackerReset assigns a fresh State, so a new
// field needs its default here.
struct State {
    int createResult = 0;
    int createDelayMs = 0;
    int processDelayMs = 0;
    int processResult = 0;
    int destroyResult = 0;
    ZoRudezIvurodEveOutput answer{};
    ZoRudezIvurodEveOutput queue[kTestTrackerQueueCap]{};
    // Ring buffer: queueHead is the oldest waiting answer and queueSize the number waiting.
    int queueHead = 0;
    int queueSize = 0;
    int nextHandle = 0;
    TestTrackerCalls calls{};
};

// Guards g_state. It stays outside State, so that a reset does not assign over the mutex it holds.
std::mutex g_mutex;
State g_state;
// Only the addresses matter, as distinct non-null handles. They repeat after 64 successful
// creates, and start over after a reset.
int g_handles[64];  // tracker handles point into this array

unsigned long ThisThread() { return static_cast<unsigned long>(pthread_self()); }

}  // namespace

extern "C" {

// The delay is read under the lock but slept without it, so that other entries and controls can
// run meanwhile. The call is counted after the sleep, and a result set during the sleep still
// applies to it.
__attribute__((visibility("default"))) int ZoRudezIvurodEveCreat(void** handle, const ZoRudezIvurodEveCreatPara* para) {
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        delayMs = g_state.createDelayMs;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::lock_guard<std::mutex> lock(g_mutex);
    TestTrackerCalls& c = g_state.calls;
    ++c.createCalls;
    c.createThread = ThisThread();
    if (para != nullptr) {
        c.createPara = *para;
        c.xmlName[0] = '\0';
        // The struct copy keeps just the pointer to the name, so the text is copied too, cut to
        // 127 characters, and can be read after the caller's string is gone.
        if (para->xml_name != nullptr) {
            std::strncpy(c.xmlName, para->xml_name, sizeof(c.xmlName) - 1);
            c.xmlName[sizeof(c.xmlName) - 1] = '\0';
        }
    }
    // A failed create is still counted and recorded, but neither *handle nor createdHandle
    // changes.
    if (g_state.createResult != 0) return g_state.createResult;
    void* made = &g_handles[g_state.nextHandle++ % 64];
    c.createdHandle = made;
    *handle = made;
    return 0;
}

// Delay and locking work as in the create entry. The handle is recorded, not checked.
__attribute__((visibility("default"))) int ZoRudezIvurodEveProcess(void* handle, ZoRudezIvurodEveProcessPara* para,
                                                                   void* out) {
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        delayMs = g_state.processDelayMs;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::lock_guard<std::mutex> lock(g_mutex);
    TestTrackerCalls& c = g_state.calls;
    ++c.processCalls;
    c.processThread = ThisThread();
    c.processHandle = handle;
    c.processOut = out;
    c.lastProcess = *para;
    // -1 returns before the output is touched and takes nothing from the queue, so a queued answer
    // waits for a later call. Other non-zero results still deliver an output.
    if (g_state.processResult == -1) return -1;
    if (g_state.queueSize > 0) {
        para->output = g_state.queue[g_state.queueHead];
        // Wraps at the end of the array: after entry 31 comes 0.
        g_state.queueHead = (g_state.queueHead + 1) % kTestTrackerQueueCap;
        --g_state.queueSize;
    } else {
        para->output = g_state.answer;
    }
    return g_state.processResult;
}

#ifndef TEST_TRACKER_NO_DESTROY
// Nothing is freed, since handles are addresses in a static array. A build with
// TEST_TRACKER_NO_DESTROY lacks this symbol, so a lookup by name finds none.
__attribute__((visibility("default"))) int ZoRudezIvurodEveDestory(void* handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_state.calls.destroyCalls;
    g_state.calls.destroyHandle = handle;
    return g_state.destroyResult;
}
#endif

// Also drops delays, queued answers and the call record, so read the calls before resetting.
__attribute__((visibility("default"))) void TestTrackerReset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State{};
}

__attribute__((visibility("default"))) void TestTrackerSetCreateResult(int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.createResult = result;
}

__attribute__((visibility("default"))) void TestTrackerSetProcessResult(int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.processResult = result;
}

__attribute__((visibility("default"))) void TestTrackerSetDestroyResult(int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.destroyResult = result;
}

__attribute__((visibility("default"))) void TestTrackerSetCreateDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.createDelayMs = ms;
}

__attribute__((visibility("default"))) void TestTrackerSetProcessDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.processDelayMs = ms;
}

// Stored by value, so the caller's record may go away. Answers already queued are still served
// first.
__attribute__((visibility("default"))) void TestTrackerSetAnswer(const ZoRudezIvurodEveOutput* answer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.answer = *answer;
}

__attribute__((visibility("default"))) bool TestTrackerQueueAnswer(const ZoRudezIvurodEveOutput* answer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state.queueSize == kTestTrackerQueueCap) return false;
    // First free slot behind the waiting answers: head 30 with 3 waiting gives 33 % 32 = 1. The
    // full check above keeps it from overwriting the oldest.
    g_state.queue[(g_state.queueHead + g_state.queueSize) % kTestTrackerQueueCap] = *answer;
    ++g_state.queueSize;
    return true;
}

// Copies the whole record under one lock, so counts and pointers belong to the same moment.
__attribute__((visibility("default"))) void TestTrackerGetCalls(TestTrackerCalls* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *out = g_state.calls;
}

}  // extern "C"
