#pragma once

#include <cstddef>
#include <new>

namespace platform {

// Memory for the store's many small blocks of one kind each (objects, their values, their
// change flags, the registry's entries): carved from huge-page blocks, by size class, and
// reused through a free list per class. A load of 100,000 objects made several hundred
// thousand heap allocations, most of them the first touch of a fresh small page; from here
// they come out of huge pages touched ahead of need (see HugePageBlocks). The blocks are
// kept for reuse and not given back to the system, as the heap mostly does not either.
// Thread-safe. Larger requests go to the ordinary heap.
class ObjectPool {
public:
    static constexpr std::size_t largest = 4096;

    static void* allocate(std::size_t size);
    // `size` is the size given to allocate.
    static void deallocate(void* memory, std::size_t size) noexcept;
};

// A standard allocator over ObjectPool, for containers of the store's own types.
template <class T> struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if constexpr (alignof(T) > alignof(std::max_align_t))
            return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(alignof(T))));
        else
            return static_cast<T*>(ObjectPool::allocate(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        if constexpr (alignof(T) > alignof(std::max_align_t))
            ::operator delete(memory, std::align_val_t(alignof(T)));
        else
            ObjectPool::deallocate(memory, count * sizeof(T));
    }

    template <class U> bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};

} // namespace platform
