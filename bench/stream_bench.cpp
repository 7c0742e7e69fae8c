// Stream creation and release: time of one stb_header_new + stop + destroy, and what a started stream holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/STB.h"
#include "core/STBHeaderNewParam.h"

namespace {

// Measures how long a stream takes to create, stop and destroy, and how much memory one holds
// while alive. The memory is measured once before the timed loop, as the difference between
// readings taken before and after a creation. Three figures are kept: heap bytes in use, resident
// pages and bytes requested through the host allocator. The last are also in the heap figure,
// since HostMalloc draws on malloc, so the figures must not be added up.
size_t g_hostBytes = 0;  // bytes the host allocator has handed out and not got back

void* HostMalloc(uint32_t size, const char*, zir_alloc_attr) {
    g_hostBytes += size;
    return std::malloc(size);
}
void HostFree(void* block, const char*, int32_t) { std::free(block); }
zir_ibuf* HostIbuf(void*) { return nullptr; }

const zir_algo_mem_allocator_t kHost = {HostMalloc, HostFree, HostIbuf, nullptr};
int g_caller = 0;

STBHeaderNewParamTag Param() {
    STBHeaderNewParamTag p;
    // Fields not listed below stay zero.
    std::memset(&p, 0, sizeof(p));
    p.frameWidth = 4000;
    p.frameHeight = 3000;
    p.outWidth = 3840;
    p.outHeight = 2160;
    p.allocator = &kHost;
    p.callerHandle = &g_caller;
    p.eisNormalEnable = 1;
    p.eisMacroEnable = 1;
    p.gyroFrequency = 500.0f;
    return p;
}

size_t HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    // glibc counts large blocks that it maps separately in hblkhd and not in uordblks, so both are
    // needed for the total.
    return m.uordblks + m.hblkhd;
}

size_t ResidentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    // The first two fields of statm are total and resident size in pages. A file that cannot be
    // opened or parsed gives 0.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void BM_StreamNewDestroy(benchmark::State& state) {
    STBHeaderNewParamTag p = Param();
    // What one started stream holds, measured once with the stream alive.
    _stb_header_t* warm = stb_header_new(&p, sizeof(p));
    // This first round lets one-time allocations happen before the baseline is read, so they are
    // not charged to the stream measured next.
    stb_header_stop(warm);
    stb_header_destroy(warm);
    const size_t heapBefore = HeapBytes();
    const size_t residentBefore = ResidentBytes();
    g_hostBytes = 0;
    _stb_header_t* held = stb_header_new(&p, sizeof(p));
    // The three readings come before stop and destroy, while the stream still holds its memory.
    const double heapHeld = static_cast<double>(HeapBytes() - heapBefore);
    const double residentHeld = static_cast<double>(ResidentBytes() - residentBefore);
    const double hostHeld = static_cast<double>(g_hostBytes);
    stb_header_stop(held);
    stb_header_destroy(held);
    for (auto _ : state) {
        _stb_header_t* stb = stb_header_new(&p, sizeof(p));
        benchmark::DoNotOptimize(stb);
        stb_header_stop(stb);
        stb_header_destroy(stb);
    }
    state.counters["heap_bytes_held"] = heapHeld;
    state.counters["resident_bytes_held"] = residentHeld;
    state.counters["host_bytes_held"] = hostHeld;
}
BENCHMARK(BM_StreamNewDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
