// An allocator for the per-frame queues of the C entries: blocks given back are kept (a few per thread) and handed
// out again for a request of the same size, so that a queue that takes one frame's record in and one out per call
// reaches the heap only while it grows.
#ifndef RUVOV3_CORE_RECYCLINGALLOCATOR_H
#define RUVOV3_CORE_RECYCLINGALLOCATOR_H

#include <cstddef>
#include <new>

namespace ruvov3 {

// The blocks kept by one thread, released when the thread ends.
class BlockCache {
  public:
    static void* Take(size_t bytes) {
        BlockCache& c = Mine();
        for (size_t i = 0; i < c.count_; ++i) {
            if (c.sizes_[i] == bytes) {
                void* block = c.blocks_[i];
                --c.count_;
                c.blocks_[i] = c.blocks_[c.count_];
                c.sizes_[i] = c.sizes_[c.count_];
                return block;
            }
        }
        return ::operator new(bytes);
    }
    static void Give(void* block, size_t bytes) {
        BlockCache& c = Mine();
        if (c.count_ < kBlocks) {
            c.blocks_[c.count_] = block;
            c.sizes_[c.count_] = bytes;
            ++c.count_;
            return;
        }
        ::operator delete(block);
    }

    BlockCache() = default;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache() {
        for (size_t i = 0; i < count_; ++i) ::operator delete(blocks_[i]);
    }

  private:
    static constexpr size_t kBlocks = 8;
    static BlockCache& Mine() {
        thread_local BlockCache cache;
        return cache;
    }
    void* blocks_[kBlocks] = {};
    size_t sizes_[kBlocks] = {};
    size_t count_ = 0;
};

template <typename T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() noexcept = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
    T* allocate(size_t n) { return static_cast<T*>(BlockCache::Take(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { BlockCache::Give(p, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const RecyclingAllocator<T>&, const RecyclingAllocator<U>&) noexcept {
    return true;
}
template <typename T, typename U>
bool operator!=(const RecyclingAllocator<T>&, const RecyclingAllocator<U>&) noexcept {
    return false;
}

}  // namespace ruvov3

#endif
