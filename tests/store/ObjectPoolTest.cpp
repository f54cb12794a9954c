#include "platform/store/ObjectPool.h"
#include "platform/store/HugePageBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace platform;

// Several threads take and give back blocks of every size class and beyond at once; each block
// is filled with its owner's mark and checked before it goes back, so two live blocks that
// overlap, a size class that hands out too little, or a free list broken by a race shows.
TEST(ObjectPoolTest, LiveBlocksNeverOverlapAcrossThreadsAndSizes) {
    constexpr int threads = 4;
    std::vector<std::thread> workers;
    std::vector<int> faults(threads, 0);
    for (int worker = 0; worker < threads; ++worker)
        workers.emplace_back([worker, &faults] {
            struct Held {
                unsigned char* memory;
                std::size_t size;
                unsigned char mark;
            };
            std::vector<Held> held;
            const auto intact = [](const Held& block) {
                for (std::size_t at = 0; at < block.size; ++at)
                    if (block.memory[at] != block.mark) return false;
                return true;
            };
            std::uint32_t random = 12345u + std::uint32_t(worker);
            for (int round = 0; round < 20000; ++round) {
                random = random * 1664525u + 1013904223u;
                if (!held.empty() && random % 3 == 0) {
                    const Held block = held[(random >> 8) % held.size()];
                    std::erase_if(held, [&](const Held& h) { return h.memory == block.memory; });
                    if (!intact(block)) ++faults[size_t(worker)];
                    ObjectPool::deallocate(block.memory, block.size);
                    continue;
                }
                const std::size_t size = (random >> 4) % (ObjectPool::largest + 200);
                auto* memory = static_cast<unsigned char*>(ObjectPool::allocate(size));
                if (reinterpret_cast<std::uintptr_t>(memory) % alignof(std::max_align_t) != 0)
                    ++faults[size_t(worker)];
                const auto mark = static_cast<unsigned char>(worker * 50 + round % 50);
                std::memset(memory, mark, size);
                held.push_back({memory, size, mark});
            }
            for (const Held& block : held) {
                if (!intact(block)) ++faults[size_t(worker)];
                ObjectPool::deallocate(block.memory, block.size);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(faults, std::vector<int>(threads, 0));
}

// Blocks come aligned to the huge page and writable over their whole length, ready ones (from
// the thread that touches them ahead) as well as those mapped on the spot, and larger sizes too.
TEST(ObjectPoolTest, HugePageBlocksAreAlignedAndWholeWhateverTheirSource) {
    for (const std::size_t size :
         {HugePageBlocks::blockSize, HugePageBlocks::blockSize, std::size_t(1),
          HugePageBlocks::blockSize * 2 + 5, HugePageBlocks::blockSize}) {
        char* block = HugePageBlocks::take(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HugePageBlocks::blockSize, 0u);
        std::memset(block, 7, HugePageBlocks::rounded(size));
        EXPECT_EQ(block[HugePageBlocks::rounded(size) - 1], 7);
        HugePageBlocks::release(block, size);
    }
}
