// Counts the test process's ordinary allocations (operator new, and new[] through it), to show that a path
// allocates nothing or stays under a size. Linked only into the tests that use it: it replaces operator new.
#ifndef RUVOV3_TESTS_SUPPORT_COUNTINGNEW_H
#define RUVOV3_TESTS_SUPPORT_COUNTINGNEW_H

#include <cstddef>

namespace ruvov3test {

// While alive, every allocation of any thread is counted; one counter at a time.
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

}  // namespace ruvov3test

#endif
