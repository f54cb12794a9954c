#pragma once

#include <cstddef>

namespace platform {

// Blocks of whole huge pages (2 MB, aligned and marked for them) for the store's bulk memory:
// loaded texts and objects. A full load fills hundreds of megabytes of fresh memory, and in
// this kind of virtual machine the first touch of a fresh page costs far more than the bytes
// written to it (a small page about 5 µs, a huge page about 2 ms), so the blocks are huge
// pages and background threads touch the next few before they are asked for: the load's
// thread finds them ready and does not wait on the faults. Where huge pages are not to be had
// the kernel uses small ones.
class HugePageBlocks {
public:
    static constexpr std::size_t blockSize = 2 * 1024 * 1024;

    // A block of `size` bytes rounded up to whole huge pages; one of the touched blocks kept
    // ready when `size` is one block. Throws std::bad_alloc.
    static char* take(std::size_t size);
    // Starts touching blocks ahead, before a large load asks for them (an open of a store),
    // and has the heap keep what it frees for reuse (see the definition).
    static void prepare();
    // Gives back a block from take with the same size.
    static void release(char* block, std::size_t size) noexcept;
    // The bytes take maps for `size`.
    static std::size_t rounded(std::size_t size) {
        return (size + blockSize - 1) / blockSize * blockSize;
    }
};

// Writes a byte into each page of [begin, end), so that the kernel backs them now: the first
// touch of fresh memory (see above) then falls on the thread that calls this, and several
// threads touching their own parts do it faster than one.
void touchPages(char* begin, char* end);

} // namespace platform
