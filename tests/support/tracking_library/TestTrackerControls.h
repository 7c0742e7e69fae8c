// Controls of the test tracking library, found with dlsym by the tests: what its entries answer and what they
// received. Shared by the library and the tests.
#ifndef RUVOV3_TESTS_SUPPORT_TRACKING_LIBRARY_TESTTRACKERCONTROLS_H
#define RUVOV3_TESTS_SUPPORT_TRACKING_LIBRARY_TESTTRACKERCONTROLS_H

#include <cstddef>

#include "core/tracking/TrackingLibrary.h"

constexpr int kTestTrackerQueueCap = 32;  // per-call answers waiting
constexpr int kTestTrackerXmlCopyLen = 128;

// What the entries saw, copied out under the library's lock.
struct TestTrackerCalls {
    int createCalls;
    int processCalls;
    int destroyCalls;
    void* createdHandle;          // written through the engine's address by the last successful create
    void* processHandle;          // handle of the last process call
    void* processOut;             // pass-through pointer of the last process call
    void* destroyHandle;          // handle of the last destroy call
    unsigned long createThread;   // pthread_self() of the last create call
    unsigned long processThread;  // pthread_self() of the last process call
    ZoRudezIvurodEveCreatPara createPara;
    char xmlName[kTestTrackerXmlCopyLen];
    ZoRudezIvurodEveProcessPara lastProcess;  // as received, before the answer was written into it
};

extern "C" {
// Back to the start: create answers 0 with a fresh handle, process answers 0 with an all-zero output part, destroy
// answers 0, nothing queued, no calls seen.
void TestTrackerReset();
// Result of the create entry; the handle is written only for 0.
void TestTrackerSetCreateResult(int result);
void TestTrackerSetProcessResult(int result);
void TestTrackerSetDestroyResult(int result);
// The create entry sleeps this long before it answers (0 after a reset).
void TestTrackerSetCreateDelayMs(int ms);
// The process entry sleeps this long before it answers (0 after a reset).
void TestTrackerSetProcessDelayMs(int ms);
// The output part every process call writes once the queue is empty.
void TestTrackerSetAnswer(const ZoRudezIvurodEveOutput* answer);
// An output part for the next process call (after those already queued); false when the queue is full.
bool TestTrackerQueueAnswer(const ZoRudezIvurodEveOutput* answer);
void TestTrackerGetCalls(TestTrackerCalls* out);
}

using TestTrackerResetFn = void (*)();
using TestTrackerSetResultFn = void (*)(int);
using TestTrackerSetAnswerFn = void (*)(const ZoRudezIvurodEveOutput*);
using TestTrackerQueueAnswerFn = bool (*)(const ZoRudezIvurodEveOutput*);
using TestTrackerGetCallsFn = void (*)(TestTrackerCalls*);

#endif
