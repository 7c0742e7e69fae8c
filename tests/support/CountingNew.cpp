// Counting, failing-on-request operator new and delete over malloc and free.
#include "support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_largest{0};
std::atomic<int> g_failAt{-1};
std::atomic<int> g_nothrowSeen{0};

void* Allocate(std::size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_count.fetch_add(1, std::memory_order_relaxed);
        size_t largest = g_largest.load(std::memory_order_relaxed);
        while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
        }
    }
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    const int index = g_nothrowSeen.fetch_add(1);
    const int failAt = g_failAt.load();
    if (failAt >= 0 && index == failAt) return nullptr;
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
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

FailNothrowNew::FailNothrowNew(int n) {
    g_nothrowSeen.store(0);
    g_failAt.store(n);
}

FailNothrowNew::~FailNothrowNew() { g_failAt.store(-1); }

int FailNothrowNew::Seen() const { return g_nothrowSeen.load(); }

}  // namespace ruvov3test
