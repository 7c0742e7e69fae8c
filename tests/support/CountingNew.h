// Replacement of the test process's operator new and delete, for the tests that link it: counts allocations, to show
// that a path allocates nothing or stays under a size, and makes a chosen non-throwing allocation fail, to reach the
// allocation-failure paths. Every form takes its block from malloc and gives it back to free, so allocation and
// release stay matched under the sanitizers.
#ifndef RUVOV3_TESTS_SUPPORT_COUNTINGNEW_H
#define RUVOV3_TESTS_SUPPORT_COUNTINGNEW_H

#include <cstddef>

namespace ruvov3test {

// While alive, every allocation of any thread (scalar or array, throwing or not) is counted; one at a time.
class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations since construction or the last Reset, and the largest size requested among them.
    size_t Count() const;
    size_t Largest() const;
    void Reset();
};

// While alive, the n-th (0-based) scalar `new (std::nothrow)` from now answers null; the others succeed.
class FailNothrowNew {
  public:
    explicit FailNothrowNew(int n);
    ~FailNothrowNew();
    FailNothrowNew(const FailNothrowNew&) = delete;
    FailNothrowNew& operator=(const FailNothrowNew&) = delete;
    // Scalar non-throwing allocations seen since construction.
    int Seen() const;
};

}  // namespace ruvov3test

#endif
