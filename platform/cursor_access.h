#pragma once

namespace lumora {

// Reads and moves the pointer, in desktop pixels (a second screen's pixels include its origin).
// Each display backend implements it, and the fixation sources are handed one, so that fixation
// input does not depend on the display layer.
class CursorAccess {
public:
    virtual ~CursorAccess() = default;
    // False when the position can't be read.
    virtual bool GetCursorPosition(int& x, int& y) = 0;
    // False when the pointer can't be moved.
    virtual bool SetCursorPosition(int x, int y) = 0;
};

}  // namespace lumora
