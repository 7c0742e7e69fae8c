// Heap blocks of the stream, from the C library.
#include "core/StbMemory.h"

#include <cstdlib>

extern "C" void* StbCalloc(size_t count, size_t size) { return std::calloc(count, size); }

extern "C" void* StbMalloc(size_t size) { return std::malloc(size); }

extern "C" void StbFree(void* block) { std::free(block); }
