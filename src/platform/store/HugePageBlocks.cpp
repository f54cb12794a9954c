#include "platform/store/HugePageBlocks.h"

#include <QThread>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Mapped one huge page larger, then cut to an aligned start, so the kernel can back each
// 2 MB with one page.
char* mapAligned(std::size_t length) {
    constexpr std::size_t huge = HugePageBlocks::blockSize;
    void* mapped =
        mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* const start = static_cast<char*>(mapped);
    auto* const aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~std::uintptr_t(huge - 1));
    if (aligned > start) munmap(start, std::size_t(aligned - start));
    if (const std::size_t after = huge - std::size_t(aligned - start))
        munmap(aligned + length, after);
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

// Keeps a few blocks mapped and touched ahead of need, on threads of their own. They start with
// the first block asked for and lives as long as the process (it is never destroyed, so no
// exit order matters); while its blocks wait it holds `depth` blocks of memory.
class Reserve {
public:
    static Reserve& instance() {
        static Reserve* const reserve = new Reserve;
        return *reserve;
    }

    void start() {
        std::lock_guard lock(mutex_);
        startLocked();
    }

    // A touched block, or null when none is ready (the caller maps one itself).
    char* take() {
        std::lock_guard lock(mutex_);
        startLocked();
        if (ready_.empty()) return nullptr;
        char* block = ready_.back();
        ready_.pop_back();
        wake_.notify_one();
        return block;
    }

private:
    static constexpr std::size_t depth = 6;
    void startLocked() {
        if (started_) return;
        started_ = true;
        // One thread fell behind a full load (a touched huge page takes a few milliseconds
        // here); on two cores a second one would take the load's own core.
        const int threads = QThread::idealThreadCount() > 2 ? 2 : 1;
        for (int thread = 0; thread < threads; ++thread)
            std::thread([this] { run(); }).detach();
    }

    void run() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return ready_.size() + touching_ < depth; });
                ++touching_;
            }
            char* block = nullptr;
            try {
                block = mapAligned(HugePageBlocks::blockSize);
            } catch (const std::bad_alloc&) {
                std::lock_guard lock(mutex_);
                --touching_;
                return; // the loads map their own blocks
            }
            touchPages(block, block + HugePageBlocks::blockSize);
            std::lock_guard lock(mutex_);
            --touching_;
            ready_.push_back(block);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<char*> ready_;
    std::size_t touching_ = 0; // blocks being touched now
    bool started_ = false;
};

} // namespace

void touchPages(char* begin, char* end) {
    static const auto pageSize = std::ptrdiff_t(sysconf(_SC_PAGESIZE));
    for (volatile char* at = begin; at < end; at += pageSize)
        *at = 0;
}

char* HugePageBlocks::take(std::size_t size) {
    const std::size_t length = rounded(size);
    if (length == blockSize)
        if (char* block = Reserve::instance().take()) return block;
    return mapAligned(length);
}

void HugePageBlocks::prepare() {
    static std::once_flag heapKept;
    std::call_once(heapKept, [] {
        // The heap keeps up to 128 MB it frees for the next large request instead of giving it
        // back at once: a drop on a tag or a save over 100,000 objects asks for megabytes of
        // lists, and fresh pages for them cost their first touch again (3,000 faults in a
        // drop, each slow in a virtual machine). Blocks up to the largest threshold the heap
        // allows come from it too, not from mappings of their own.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    });
    Reserve::instance().start();
}

void HugePageBlocks::release(char* block, std::size_t size) noexcept {
    munmap(block, rounded(size));
}

} // namespace platform
