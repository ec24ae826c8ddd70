#pragma once

#include <cstddef>

namespace lumora {

// Asks the system to back the whole 2 MiB pages inside a large block with huge pages, where it
// offers them on request: a movie-sized block then costs one page fault per 2 MiB instead of one
// per 4 KiB when it is first filled. Only a request: the block works the same either way.
void PreferLargePages(void* block, std::size_t bytes);

}  // namespace lumora
