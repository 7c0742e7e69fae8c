// The tests' side of the test tracking library: opens it by the name the engine uses (the loader's search path
// decides which variant, see tests/support/tracking_library) and reaches its controls.
#ifndef RUVOV3_TESTS_SUPPORT_TESTTRACKER_H
#define RUVOV3_TESTS_SUPPORT_TESTTRACKER_H

#include "support/tracking_library/TestTrackerControls.h"

namespace ruvov3test {

class TestTracker {
  public:
    // Opens the library and resets it; Loaded() is false when the search path holds none.
    TestTracker();
    ~TestTracker();
    TestTracker(const TestTracker&) = delete;
    TestTracker& operator=(const TestTracker&) = delete;

    bool Loaded() const { return lib_ != nullptr; }
    // Drops this object's reference (the controls cannot be used afterwards).
    void Close();
    // True while some reference of the process keeps the library loaded.
    static bool InProcess();

    void SetCreateResult(int result) const { setCreate_(result); }
    void SetProcessResult(int result) const { setProcess_(result); }
    void SetDestroyResult(int result) const { setDestroy_(result); }
    void SetCreateDelayMs(int ms) const { setDelay_(ms); }
    void SetProcessDelayMs(int ms) const { setProcessDelay_(ms); }
    void SetAnswer(const ZoRudezIvurodEveOutput& answer) const { setAnswer_(&answer); }
    bool QueueAnswer(const ZoRudezIvurodEveOutput& answer) const { return queue_(&answer); }
    TestTrackerCalls Calls() const;

  private:
    void* lib_ = nullptr;
    TestTrackerSetResultFn setCreate_ = nullptr;
    TestTrackerSetResultFn setProcess_ = nullptr;
    TestTrackerSetResultFn setDestroy_ = nullptr;
    TestTrackerSetResultFn setDelay_ = nullptr;
    TestTrackerSetResultFn setProcessDelay_ = nullptr;
    TestTrackerSetAnswerFn setAnswer_ = nullptr;
    TestTrackerQueueAnswerFn queue_ = nullptr;
    TestTrackerGetCallsFn calls_ = nullptr;
};

}  // namespace ruvov3test

#endif
