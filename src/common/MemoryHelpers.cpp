// Memory helpers: host-allocator wrappers, checked allocation, 2-D arrays, size rounding.
#include "common/MemoryHelpers.h"

#include <climits>
#include <cstdlib>

#include "logging/EisLog.h"

namespace {
// Attribute pair of every host-allocator request.
constexpr zir_alloc_attr kHostAttr = {1, 1};

// safeNew for a size formed in 64 bits: one that does not fit safeNew's int is a bad size too.
void* AllocChecked(int64_t size) {
    if (size > INT_MAX || size < INT_MIN) {
        EIS_LOGE("th e memory size %lld you want to malloced is negative!!", static_cast<long long>(size));
        return nullptr;
    }
    return safeNew(static_cast<int>(size));
}

// Byte size rows x cols x elemSize; INT64_MAX when it does not fit 64 bits (a bad size either way).
int64_t Size2D(int rows, int cols, int64_t elemSize) {
    int64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(rows), static_cast<int64_t>(cols), &bytes) ||
        __builtin_mul_overflow(bytes, elemSize, &bytes)) {
        return INT64_MAX;
    }
    return bytes;
}

// Null on failure; the caller logs its own failure text. Nothing stays allocated then.
template <typename T>
T** Alloc2D(int rows, int cols) {
    T** ptrs = static_cast<T**>(AllocChecked(static_cast<int64_t>(rows) * static_cast<int64_t>(sizeof(T*))));
    if (ptrs == nullptr) return nullptr;
    T* data = static_cast<T*>(AllocChecked(Size2D(rows, cols, static_cast<int64_t>(sizeof(T)))));
    if (data == nullptr) {
        ptrs[0] = nullptr;
        std::free(ptrs);
        return nullptr;
    }
    for (int r = 0; r < rows; ++r) ptrs[r] = data + static_cast<int64_t>(r) * cols;
    return ptrs;
}

template <typename T>
void Release2D(T** array) {
    if (array == nullptr) return;
    if (array[0] != nullptr) std::free(array[0]);
    std::free(array);
}
}  // namespace

extern "C" {

void* iMalloc(uint64_t size, const zir_algo_mem_allocator_t* allocator) {
    if (size == 0 || size > MAX_MALLOC_SIZE) {
        EIS_LOGE("size == 0 or size > MAX_MALLOC_SIZE");
        return nullptr;
    }
    if (allocator == nullptr) return std::malloc(static_cast<size_t>(size));
    // 64-bit rounding; a size within a page of the limit no longer fits the allocator's 32-bit size.
    const uint64_t rounded = (size + HOST_ALLOC_PAGE - 1) / HOST_ALLOC_PAGE * HOST_ALLOC_PAGE;
    if (rounded > MAX_MALLOC_SIZE) {
        EIS_LOGE("size == 0 or size > MAX_MALLOC_SIZE");
        return nullptr;
    }
    if (allocator->malloc == nullptr) return nullptr;
    return allocator->malloc(static_cast<uint32_t>(rounded), HOST_ALLOC_TAG, kHostAttr);
}

void iFree(void* block, const zir_algo_mem_allocator_t* allocator) {
    if (block == nullptr) return;
    if (allocator != nullptr) {
        if (allocator->free != nullptr) allocator->free(block, HOST_ALLOC_TAG, 0);
        return;
    }
    std::free(block);
}

int iFlushCache(void* block, const zir_algo_mem_allocator_t* allocator) {
    if (block == nullptr || allocator == nullptr) return 0;
    zir_ibuf* buf = allocator->get_ibuf != nullptr ? allocator->get_ibuf(block) : nullptr;
    if (buf == nullptr) {
        EIS_LOGE("get ibuf Failed!");
        return -30;
    }
    if (buf->flushCache == nullptr || !buf->flushCache(buf)) {
        EIS_LOGE("buf->flushCache(buf) fail!");
        return -1;
    }
    return 0;
}

int iInvalidCache(void* block, const zir_algo_mem_allocator_t* allocator) {
    if (block == nullptr || allocator == nullptr) return 0;
    zir_ibuf* buf = allocator->get_ibuf != nullptr ? allocator->get_ibuf(block) : nullptr;
    if (buf == nullptr) {
        EIS_LOGE("get ibuf Failed!");
        return -30;
    }
    if (buf->invalidateCache == nullptr || !buf->invalidateCache(buf)) {
        EIS_LOGE("buf->invalidateCache(buf) fail!");
        return -1;
    }
    return 0;
}

void* safeNew(int size) {
    if (size <= 0) {
        EIS_LOGE("th e memory size %d you want to malloced is negative!!", size);
        return nullptr;
    }
    return std::malloc(static_cast<size_t>(size));
}

void safeDelete(void* block) {
    if (block != nullptr) std::free(block);
}

void* packed_SafeNew(int size) { return safeNew(size); }

void packed_SafeDelete(void* block) { safeDelete(block); }

float** float2D(int rows, int cols) {
    float** array = Alloc2D<float>(rows, cols);
    if (array == nullptr) EIS_LOGE("float2D failed!!");
    return array;
}

int** int2D(int rows, int cols) {
    int** array = Alloc2D<int>(rows, cols);
    if (array == nullptr) EIS_LOGE("malloced memory for int2D failed!!");
    return array;
}

// short2D and uchar2D share int2D's failure text.
short** short2D(int rows, int cols) {
    short** array = Alloc2D<short>(rows, cols);
    if (array == nullptr) EIS_LOGE("malloced memory for int2D failed!!");
    return array;
}

unsigned char** uchar2D(int rows, int cols) {
    unsigned char** array = Alloc2D<unsigned char>(rows, cols);
    if (array == nullptr) EIS_LOGE("malloced memory for int2D failed!!");
    return array;
}

void float2D_release(float** array) { Release2D(array); }
void int2D_release(int** array) { Release2D(array); }
void short2D_release(short** array) { Release2D(array); }
void uchar2D_release(unsigned char** array) { Release2D(array); }

int getNearestMaxBoundry(int value, int boundary) {
    if (boundary <= 0) {
        EIS_LOGE("BoundrySize <= 0");
        return value;
    }
    // The remainder takes the sign of value (C division truncates toward zero).
    const int remainder = value % boundary;
    if (remainder == 0) return value;
    return static_cast<int>(static_cast<int64_t>(value) + boundary - remainder);
}

}  // extern "C"
