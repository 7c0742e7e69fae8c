/*
 * Serves blocks from std::malloc while logging each request, release and buffer query in call
 * order. The plain C operations receive no object pointer, so they find the allocator through
 * g_current, which the constructor sets and the destructor clears; with none set they answer null
 * or do nothing. live_ holds the blocks not yet given back, and the destructor frees what is left
 * in it.
 */
#include "support/FakeAllocator.h"

#include <algorithm>
#include <cstdlib>

namespace ruvov3test {
namespace {
FakeAllocator* g_current = nullptr;
}

FakeAllocator::FakeAllocator() : record_{&FakeAllocator::Malloc, &FakeAllocator::Free, &FakeAllocator::GetIbuf, nullptr} {
    g_current = this;
}

FakeAllocator::~FakeAllocator() {
    for (void* p : live_) std::free(p);
    if (g_current == this) g_current = nullptr;
}

void* FakeAllocator::Malloc(uint32_t size, const char* tag, zir_alloc_attr attr) {
    FakeAllocator* self = g_current;
    if (self == nullptr) return nullptr;
    // The call is logged before the failure check, so a refused request also appears in allocs.
    self->allocs.push_back({size, tag != nullptr ? tag : "", attr.first, attr.second});
    if (self->failNextMalloc) {
        self->failNextMalloc = false;
        return nullptr;
    }
    // A request for 0 bytes takes one byte, so a null answer means failure and not an empty block.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) self->live_.push_back(p);
    return p;
}

void FakeAllocator::Free(void* block, const char* tag, int32_t flag) {
    FakeAllocator* self = g_current;
    if (self == nullptr) return;
    self->frees.push_back({block, tag != nullptr ? tag : "", flag});
    // Only a block still in live_ is freed; a null, foreign or already released pointer is logged
    // and otherwise ignored.
    auto it = std::find(self->live_.begin(), self->live_.end(), block);
    if (it != self->live_.end()) {
        std::free(*it);
        self->live_.erase(it);
    }
}

zir_ibuf* FakeAllocator::GetIbuf(void* block) {
    FakeAllocator* self = g_current;
    if (self == nullptr) return nullptr;
    self->ibufQueries.push_back(block);
    return self->ibufAnswer;
}

}  // namespace ruvov3test
