/*
 * Allocates zero-filled blocks aligned to 2 MiB and advises the kernel to use huge pages for them
 * before the zeroing first touches the memory. The deleter frees a block with the same alignment
 * that the allocation used.
 */
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace lumora {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::align_val_t kBlockAlignment{kHugePage};

}  // namespace

void PreferLargePages(void* block, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // The start is rounded up and the end rounded down to 2 MiB, so only whole huge pages inside
    // the block are advised. For example, 5 MiB starting at 0x300000 gives the range 0x400000 to
    // 0x800000.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (block == nullptr || end <= first) return;
    // Refused where the kernel has no such pages (or never hands them out): nothing is lost.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void FreeLargePageBlock::operator()(std::uint8_t* block) const { ::operator delete[](block, kBlockAlignment); }

LargePageBlock AllocateLargePageBlock(std::size_t bytes) {
    // A request for zero bytes still allocates one byte, so a null result means only that memory
    // ran out.
    const std::size_t size = bytes > 0 ? bytes : 1;
    void* block = ::operator new[](size, kBlockAlignment, std::nothrow);
    if (block == nullptr) return nullptr;
    PreferLargePages(block, size);
    std::memset(block, 0, size);
    return LargePageBlock(static_cast<std::uint8_t*>(block));
}

}  // namespace lumora
