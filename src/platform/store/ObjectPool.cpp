#include "platform/store/ObjectPool.h"

#include "platform/store/HugePageBlocks.h"

#include <array>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define LUMETRA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMETRA_POOL_ASAN 1
#endif
#endif

#ifdef LUMETRA_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POOL_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define POOL_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define POOL_POISON(at, size) ((void)(at), (void)(size))
#define POOL_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace platform {

namespace {

constexpr std::size_t granule = 16; // the heap's alignment, which every pooled type fits

struct Pool {
    std::mutex mutex;
    std::array<void*, ObjectPool::largest / granule> free{}; // by class: a list through the blocks
    char* next = nullptr;
    char* end = nullptr;
};

Pool& pool() {
    static Pool* const made = new Pool; // never destroyed: objects may outlive static destructors
    return *made;
}

} // namespace

void* ObjectPool::allocate(std::size_t size) {
    if (size > largest) return ::operator new(size);
    const std::size_t index = size == 0 ? 0 : (size - 1) / granule;
    const std::size_t rounded = (index + 1) * granule;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (void* reused = p.free[index]) {
        POOL_UNPOISON(reused, rounded);
        p.free[index] = *static_cast<void**>(reused);
        return reused;
    }
    if (std::size_t(p.end - p.next) < rounded) {
        // The rest of the old block (less than `largest`) is left unused.
        p.next = HugePageBlocks::take(HugePageBlocks::blockSize);
        p.end = p.next + HugePageBlocks::blockSize;
#ifdef LUMETRA_POOL_ASAN
        // The leak checker does not scan mapped memory by itself; the objects here hold the
        // only pointers to their heap blocks.
        __lsan_register_root_region(p.next, HugePageBlocks::blockSize);
#endif
        POOL_POISON(p.next, HugePageBlocks::blockSize);
    }
    void* carved = p.next;
    p.next += rounded;
    POOL_UNPOISON(carved, rounded);
    return carved;
}

void ObjectPool::deallocate(void* memory, std::size_t size) noexcept {
    if (!memory) return;
    if (size > largest) {
        ::operator delete(memory, size);
        return;
    }
    const std::size_t index = size == 0 ? 0 : (size - 1) / granule;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    *static_cast<void**>(memory) = p.free[index];
    p.free[index] = memory;
    POOL_POISON(memory, (index + 1) * granule);
}

} // namespace platform
