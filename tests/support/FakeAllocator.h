// A host allocator for tests: serves blocks from malloc and records every call.
#ifndef RUVOV3_TESTS_SUPPORT_FAKEALLOCATOR_H
#define RUVOV3_TESTS_SUPPORT_FAKEALLOCATOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "ruvov3.h"

namespace ruvov3test {

struct AllocCall {
    uint32_t size;
    std::string tag;
    int32_t attrFirst;
    int32_t attrSecond;
};

struct FreeCall {
    void* block;
    std::string tag;
    int32_t flag;
};

// Only one FakeAllocator may be alive at a time: the record's operations are plain C functions.
class FakeAllocator {
public:
    FakeAllocator();
    ~FakeAllocator();
    FakeAllocator(const FakeAllocator&) = delete;
    FakeAllocator& operator=(const FakeAllocator&) = delete;

    const zir_algo_mem_allocator_t* Record() const { return &record_; }
    zir_algo_mem_allocator_t* MutableRecord() { return &record_; }

    std::vector<AllocCall> allocs;
    std::vector<FreeCall> frees;
    std::vector<void*> ibufQueries;
    bool failNextMalloc = false;  // the next malloc answers null
    zir_ibuf* ibufAnswer = nullptr;  // what get_ibuf answers
    size_t Outstanding() const { return live_.size(); }

private:
    static void* Malloc(uint32_t size, const char* tag, zir_alloc_attr attr);
    static void Free(void* block, const char* tag, int32_t flag);
    static zir_ibuf* GetIbuf(void* block);
    zir_algo_mem_allocator_t record_;
    std::vector<void*> live_;
};

}  // namespace ruvov3test

#endif
