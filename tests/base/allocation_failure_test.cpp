/*
 * Installs the program's new-handler and calls it directly, as operator new would when memory runs
 * out, and checks that it throws an AllocationFailure: a std::bad_alloc that carries the program's
 * message.
 */
#include "base/allocation_failure.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumora {
namespace {

TEST(AllocationFailure, FailedAllocationRaisesABadAllocWithTheProgramsMessage) {
    InstallAllocationFailureHandler();
    const std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    try {
        handler();  // what operator new calls when it finds no memory
        FAIL() << "the handler returned";
    } catch (const std::bad_alloc& failure) {
        EXPECT_STREQ(failure.what(), "Memory allocation error");
        EXPECT_NE(dynamic_cast<const AllocationFailure*>(&failure), nullptr);
    }
    // Clears the handler again so that allocations in later tests get the standard behaviour back.
    std::set_new_handler(nullptr);
}

}  // namespace
}  // namespace lumora
