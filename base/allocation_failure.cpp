#include "base/allocation_failure.h"

namespace lumora {
namespace {

// Installs a new-handler, so failed allocations raise the program's own message.
[[noreturn]] void RaiseAllocationFailure() { throw AllocationFailure(); }

}  // namespace

void InstallAllocationFailureHandler() { std::set_new_handler(RaiseAllocationFailure); }

}  // namespace lumora
