// A thread-safe host allocator that counts bytes in use: each block carries its size in a header before it.
#include "support/CountingHostAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ruvov3test {
namespace {

constexpr size_t kHeader = 16;  // keeps the block 16-byte aligned, as malloc's

std::atomic<int64_t> g_bytes{0};
std::atomic<int64_t> g_blocks{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_mallocs{0};

void* Malloc(uint32_t size, const char*, zir_alloc_attr) {
    auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (raw == nullptr) return nullptr;
    const uint64_t stored = size;
    std::memcpy(raw, &stored, sizeof(stored));
    // fetch_add returns the old total, so adding size gives the total just after this block.
    const int64_t now = g_bytes.fetch_add(size) + size;
    int64_t peak = g_peak.load();
    // On failure the exchange reloads peak with the current value, so the loop ends once this
    // total is stored or another thread has stored one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    g_blocks.fetch_add(1);
    g_mallocs.fetch_add(1);
    return raw + kHeader;
}

void Free(void* block, const char*, int32_t) {
    if (block == nullptr) return;
    // Steps back to the header, so block must be a pointer that Malloc returned.
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    uint64_t stored = 0;
    std::memcpy(&stored, raw, sizeof(stored));
    g_bytes.fetch_sub(static_cast<int64_t>(stored));
    g_blocks.fetch_sub(1);
    std::free(raw);
}

zir_ibuf* NoIbuf(void*) { return nullptr; }

const zir_algo_mem_allocator_t kRecord = {Malloc, Free, NoIbuf, nullptr};

}  // namespace

const zir_algo_mem_allocator_t* CountingHostAllocator::Record() { return &kRecord; }

// Blocks still in use at a reset are forgotten but subtract when freed later, so the totals stay
// right only if nothing is outstanding here.
void CountingHostAllocator::Reset() {
    g_bytes = 0;
    g_blocks = 0;
    g_peak = 0;
    g_mallocs = 0;
}

int64_t CountingHostAllocator::BytesInUse() { return g_bytes.load(); }
int64_t CountingHostAllocator::BlocksInUse() { return g_blocks.load(); }
int64_t CountingHostAllocator::PeakBytes() { return g_peak.load(); }
int64_t CountingHostAllocator::Mallocs() { return g_mallocs.load(); }

}  // namespace ruvov3test
