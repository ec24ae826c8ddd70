#include "platform/available_memory.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(AvailableMemory, ReadsMemAvailableInBytes) {
    const struct {
        const char* meminfo;
        int64_t bytes;
    } cases[] = {
        {"MemTotal:       24683500 kB\nMemFree:        22633556 kB\nMemAvailable:   24131676 kB\nBuffers: 1 kB\n",
         24131676LL * 1024},
        {"MemAvailable: 12 kB", 12 * 1024},
        // Kernels before 3.14 have no such line; a line in another unit is not understood.
        {"MemTotal:       24683500 kB\nMemFree:        22633556 kB\n", -1},
        {"MemAvailable:   24131676 MB\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.meminfo), c.bytes) << c.meminfo;
    EXPECT_EQ(ParseMemAvailable(nullptr), -1);
    EXPECT_GT(AvailableMemoryBytes(), 0);
}

}  // namespace
}  // namespace lumora
