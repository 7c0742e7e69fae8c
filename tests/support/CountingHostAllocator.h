// A thread-safe host allocator for tests that counts the bytes it has handed out and not yet been given back.
#ifndef RUVOV3_TESTS_SUPPORT_COUNTINGHOSTALLOCATOR_H
#define RUVOV3_TESTS_SUPPORT_COUNTINGHOSTALLOCATOR_H

#include <cstddef>
#include <cstdint>

#include "ruvov3.h"

namespace ruvov3test {

// The counts are process-wide (the record's operations are plain C functions); Reset() before a test.
class CountingHostAllocator {
  public:
    static const zir_algo_mem_allocator_t* Record();
    static void Reset();
    static int64_t BytesInUse();
    static int64_t BlocksInUse();
    static int64_t PeakBytes();
    static int64_t Mallocs();
};

}  // namespace ruvov3test

#endif
