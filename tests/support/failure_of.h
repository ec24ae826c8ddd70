#pragma once

#include <functional>
#include <string>

#include "base/failure.h"

namespace lumora::test {

// The message an action fails with, or "(no failure)" when it succeeds.
inline std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

}  // namespace lumora::test
