// Heap blocks of the stream: every buffer of a stream comes from here, so a test can make one refuse.
#ifndef RUVOV3_CORE_STBMEMORY_H
#define RUVOV3_CORE_STBMEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// calloc(count, size): zero-filled, null on failure.
void* StbCalloc(size_t count, size_t size);
// malloc(size): not filled, null on failure.
void* StbMalloc(size_t size);
// Gives back a block of StbCalloc or StbMalloc; null is ignored.
void StbFree(void* block);

#ifdef __cplusplus
}

// Gives back a block and clears the pointer that held it, so a second release does nothing.
template <typename T>
void StbFreeAndClear(T*& block) {
    if (block != nullptr) {
        StbFree(block);
        block = nullptr;
    }
}
#endif

#endif
