// Memory helpers: host-allocator blocks and cache upkeep, checked allocation, 2-D arrays, size rounding.
#ifndef RUVOV3_COMMON_MEMORYHELPERS_H
#define RUVOV3_COMMON_MEMORYHELPERS_H

#include <stdint.h>

#include "ruvov3.h"

#ifdef __cplusplus
extern "C" {
#endif

// Largest block iMalloc hands out, in bytes.
#define MAX_MALLOC_SIZE 0xFFFFFFFFULL
// Host-allocator blocks are asked for in whole pages of this many bytes.
#define HOST_ALLOC_PAGE 4096ULL
// Tag of every host-allocator block.
#define HOST_ALLOC_TAG "ViVedidIravODA"

// size 1 .. MAX_MALLOC_SIZE: malloc(size) without an allocator, else the allocator's malloc with the size
// rounded up to a whole page (a size whose rounding passes MAX_MALLOC_SIZE is refused). Null otherwise.
void* iMalloc(uint64_t size, const zir_algo_mem_allocator_t* allocator);
// Gives a block back where it came from; null is ignored.
void iFree(void* block, const zir_algo_mem_allocator_t* allocator);
// Cache upkeep of a host block's image buffer: 0 (also for a null block or allocator), -30 without
// an image buffer, -1 when the operation fails.
int iFlushCache(void* block, const zir_algo_mem_allocator_t* allocator);
int iInvalidCache(void* block, const zir_algo_mem_allocator_t* allocator);

// malloc for sizes above 0 (not zeroed); a size of 0 or less is refused with an error line.
void* safeNew(int size);
void safeDelete(void* block);
void* packed_SafeNew(int size);
void packed_SafeDelete(void* block);

// rows pointers into one contiguous rows x cols block (not initialised); null on a bad size or no memory.
// Release with the matching *_release, which frees the block through the first row pointer.
float** float2D(int rows, int cols);
int** int2D(int rows, int cols);
short** short2D(int rows, int cols);
unsigned char** uchar2D(int rows, int cols);
void float2D_release(float** array);
void int2D_release(int** array);
void short2D_release(short** array);
void uchar2D_release(unsigned char** array);

// A multiple of boundary: value itself, else value + boundary - (value % boundary). A positive value
// rounds up to the next multiple; a negative one, whose remainder is negative, lands one multiple
// past zero-ward (-5, 4 gives 0). A boundary of 0 or less logs an error and answers value.
int getNearestMaxBoundry(int value, int boundary);

#ifdef __cplusplus
}
#endif

#endif
