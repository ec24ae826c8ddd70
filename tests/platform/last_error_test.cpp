#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lumora {
namespace {

thread_local LastError module_error;

// Failures met on worker threads stay theirs until they are handed back; then the waiting thread
// reads the lowest-numbered chunk's text, whatever order the workers met theirs in.
TEST(ChunkFailures, AWorkersFailureReachesTheWaitingThreadAsTheFirstChunks) {
    ChunkFailures failures;
    EXPECT_EQ(failures.HandBack(module_error), 1);
    EXPECT_STREQ(module_error.text(), "No error");

    const struct {
        int chunk;
        const char* text;
    } met[] = {{7, "Could not expand the image"}, {2, "Could not reduce the image"}, {5, "Out of memory"}};
    std::vector<std::thread> workers;
    for (const auto& failure : met) {
        workers.emplace_back([&failures, failure] {
            module_error.Fail(failure.text);
            failures.Record(failure.chunk, module_error);
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_STREQ(module_error.text(), "No error");

    EXPECT_EQ(failures.HandBack(module_error), 0);
    EXPECT_STREQ(module_error.text(), "Could not reduce the image");
    // Handed back once: the next run starts without failures, and its success keeps the text.
    EXPECT_EQ(failures.HandBack(module_error), 1);
    EXPECT_STREQ(module_error.text(), "Could not reduce the image");
}

}  // namespace
}  // namespace lumora
