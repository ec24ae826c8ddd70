#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora {

// Asks the system to back the whole 2 MiB pages inside a large block with huge pages, where it
// offers them on request: a movie-sized block then costs one page fault per 2 MiB instead of one
// per 4 KiB when it is first filled. Only a request: the block works the same either way.
void PreferLargePages(void* block, std::size_t bytes);

// Gives back a block of AllocateLargePageBlock.
struct FreeLargePageBlock {
    void operator()(std::uint8_t* block) const;
};
using LargePageBlock = std::unique_ptr<std::uint8_t[], FreeLargePageBlock>;

// A zero-filled block of `bytes` (at least 1) aligned to 2 MiB, so that a large one can have huge
// pages, which are asked for before the zeros touch it: a 4K plane then takes a few page faults
// instead of thousands, and the passes over it miss the address cache far less. Null when the
// memory cannot be had.
LargePageBlock AllocateLargePageBlock(std::size_t bytes);

}  // namespace lumora
