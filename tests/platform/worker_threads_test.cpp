#include "platform/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace lumora {
namespace {

TEST(WorkerThreads, TheDefaultIsTheCoresUpToAHandful) {
    const int count = DefaultWorkerThreadCount();
    EXPECT_GE(count, 1);
    EXPECT_LE(count, kMaxWorkerThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores != 0) {
        EXPECT_EQ(count, std::min<int>(static_cast<int>(cores), kMaxWorkerThreads));
    }
    EXPECT_EQ(WorkerThreads(0).count(), 1);
    EXPECT_EQ(WorkerThreads(3).count(), 3);
    EXPECT_EQ(WorkerThreads(kMaxWorkerThreads + 5).count(), kMaxWorkerThreads);
}

// Every chunk runs exactly once, on a thread named 0 to count - 1, 0 being the caller; with one
// chunk or one thread the caller does them all.
TEST(WorkerThreads, RunEveryChunkOnceAndNameTheirThreads) {
    const std::thread::id caller = std::this_thread::get_id();
    for (int count : {1, 2, 3, 8}) {
        WorkerThreads threads(count);
        for (int chunks : {0, 1, 2, 7, 1000}) {
            SCOPED_TRACE(testing::Message() << count << " threads, " << chunks << " chunks");
            std::vector<int> runs(static_cast<std::size_t>(chunks), 0);
            std::vector<int> thread_of(static_cast<std::size_t>(chunks), -1);
            std::vector<std::thread::id> id_of(static_cast<std::size_t>(chunks));
            threads.ForEachChunk(chunks, [&](int chunk, int thread) {
                ++runs[static_cast<std::size_t>(chunk)];
                thread_of[static_cast<std::size_t>(chunk)] = thread;
                id_of[static_cast<std::size_t>(chunk)] = std::this_thread::get_id();
            });
            for (int chunk = 0; chunk < chunks; ++chunk) {
                const auto at = static_cast<std::size_t>(chunk);
                ASSERT_EQ(runs[at], 1) << "chunk " << chunk;
                ASSERT_GE(thread_of[at], 0);
                ASSERT_LT(thread_of[at], count);
                ASSERT_EQ(id_of[at] == caller, thread_of[at] == 0) << "chunk " << chunk;
                if (chunks == 1 || count == 1) {
                    ASSERT_EQ(id_of[at], caller);
                }
            }
        }
    }
}

// Hand-over after hand-over, each chunk reads what another chunk wrote in the one before and the
// caller what all of them wrote: every write is seen where the next hand-over needs it.
TEST(WorkerThreads, EachHandOverSeesWhatTheOneBeforeWrote) {
    constexpr int kChunks = 16;
    for (int count : {2, 3}) {
        WorkerThreads threads(count);
        std::vector<long> buffers[2] = {std::vector<long>(kChunks, 0), std::vector<long>(kChunks, 0)};
        for (long round = 1; round <= 3000; ++round) {
            const std::vector<long>& before = buffers[(round - 1) % 2];
            std::vector<long>& now = buffers[round % 2];
            threads.ForEachChunk(kChunks, [&](int chunk, int) {
                now[static_cast<std::size_t>(chunk)] = before[static_cast<std::size_t>((chunk + 1) % kChunks)] + 1;
            });
            for (int chunk = 0; chunk < kChunks; ++chunk) {
                ASSERT_EQ(now[static_cast<std::size_t>(chunk)], round) << count << " threads, chunk " << chunk;
            }
        }
    }
}

}  // namespace
}  // namespace lumora
