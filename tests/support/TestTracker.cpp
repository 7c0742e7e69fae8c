/*
 * Loads the test tracking library, looks up its control functions by name and resets it, so that a
 * test starts from the default answers. The function pointers belong to the object, but the
 * answers and the call record live in the library and are shared by its users in the process. The
 * setters call through the pointers without a check, so Loaded() must be true before they are
 * used.
 */
#include "support/TestTracker.h"

#include <dlfcn.h>

#include <cstring>

namespace ruvov3test {

namespace {
template <typename Fn>
Fn Find(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}
}  // namespace

TestTracker::TestTracker() : lib_(dlopen(kTrackingLibraryName, RTLD_NOW)) {
    if (lib_ == nullptr) return;
    setCreate_ = Find<TestTrackerSetResultFn>(lib_, "TestTrackerSetCreateResult");
    setProcess_ = Find<TestTrackerSetResultFn>(lib_, "TestTrackerSetProcessResult");
    setDestroy_ = Find<TestTrackerSetResultFn>(lib_, "TestTrackerSetDestroyResult");
    setDelay_ = Find<TestTrackerSetResultFn>(lib_, "TestTrackerSetCreateDelayMs");
    setProcessDelay_ = Find<TestTrackerSetResultFn>(lib_, "TestTrackerSetProcessDelayMs");
    setAnswer_ = Find<TestTrackerSetAnswerFn>(lib_, "TestTrackerSetAnswer");
    queue_ = Find<TestTrackerQueueAnswerFn>(lib_, "TestTrackerQueueAnswer");
    calls_ = Find<TestTrackerGetCallsFn>(lib_, "TestTrackerGetCalls");
    const auto reset = Find<TestTrackerResetFn>(lib_, "TestTrackerReset");
    // All or nothing: one missing control closes the library, and Loaded() then answers false.
    if (setCreate_ == nullptr || setProcess_ == nullptr || setDestroy_ == nullptr || setDelay_ == nullptr ||
        setProcessDelay_ == nullptr || setAnswer_ == nullptr || queue_ == nullptr || calls_ == nullptr ||
        reset == nullptr) {
        Close();
        return;
    }
    reset();
}

TestTracker::~TestTracker() { Close(); }

void TestTracker::Close() {
    if (lib_ != nullptr) dlclose(lib_);
    // Null makes a second Close, such as the destructor's, do nothing.
    lib_ = nullptr;
}

bool TestTracker::InProcess() {
    // RTLD_NOLOAD loads nothing, but a handle it finds counts as a new reference, which the
    // dlclose below gives back.
    void* lib = dlopen(kTrackingLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return false;
    dlclose(lib);
    return true;
}

// All zeros when the control was never found.
TestTrackerCalls TestTracker::Calls() const {
    TestTrackerCalls calls;
    std::memset(&calls, 0, sizeof(calls));
    if (calls_ != nullptr) calls_(&calls);
    return calls;
}

}  // namespace ruvov3test
