// Replacement of the ordinary operator new and delete that counts allocations while a counter is alive. Blocks come
// from malloc and go back to free, so allocation and release stay matched under the sanitizers.
#include "support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_largest{0};
}  // namespace

namespace {
void* CountedMalloc(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_count.fetch_add(1, std::memory_order_relaxed);
        size_t largest = g_largest.load(std::memory_order_relaxed);
        while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
        }
    }
    return std::malloc(size != 0 ? size : 1);
}
}  // namespace

// Every form is replaced, so that no block of one form reaches the release of another. The non-throwing forms are
// weak: a test's own replacement (one that fails on request and allocates through the ordinary form) wins.
void* operator new(std::size_t size) {
    void* block = CountedMalloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) {
    void* block = CountedMalloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
__attribute__((weak)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}
__attribute__((weak)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace ruvov3test {

AllocationCounter::AllocationCounter() {
    Reset();
    g_counting.store(true);
}

AllocationCounter::~AllocationCounter() { g_counting.store(false); }

size_t AllocationCounter::Count() const { return g_count.load(); }

size_t AllocationCounter::Largest() const { return g_largest.load(); }

void AllocationCounter::Reset() {
    g_count.store(0);
    g_largest.store(0);
}

}  // namespace ruvov3test
