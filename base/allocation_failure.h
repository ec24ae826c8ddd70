#pragma once

#include <new>

namespace lumora {

inline constexpr const char* kAllocationFailureMessage = "Memory allocation error";

// What a failed allocation of the program's own objects raises: a std::bad_alloc, as the language
// requires of a new-handler, whose text is the program's message.
class AllocationFailure : public std::bad_alloc {
public:
    const char* what() const noexcept override { return kAllocationFailureMessage; }
};

// Makes every failing operator new raise AllocationFailure.
void InstallAllocationFailureHandler();

}  // namespace lumora
