#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/cursor_access.h"
#include "tests/support/failure_of.h"
#include "tests/support/free_port.h"
#include "tests/support/test_folder.h"

namespace lumora::test {

// A port that nothing listens on right now, chosen by the kernel.
inline std::uint16_t UnusedPort() { return static_cast<std::uint16_t>(FreePort()); }

// Stands in for the screen's pointer: a position in desktop pixels, and every move recorded.
class RecordingCursor : public CursorAccess {
public:
    bool GetCursorPosition(int& x, int& y) override {
        if (fail_get) return false;
        x = this->x;
        y = this->y;
        return true;
    }
    bool SetCursorPosition(int new_x, int new_y) override {
        if (fail_set) return false;
        x = new_x;
        y = new_y;
        moves.emplace_back(new_x, new_y);
        return true;
    }

    int x = 0;
    int y = 0;
    bool fail_get = false;
    bool fail_set = false;
    std::vector<std::pair<int, int>> moves;
};

}  // namespace lumora::test
