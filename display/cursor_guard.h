#pragma once

namespace lumora {

class DisplayBackend;

// The crosshair pointer for the length of a run: shown or hidden by the cursor parameter, toggled
// by the frame loop, and the previous pointer back at the end.
class CursorGuard {
public:
    // cursor 1 (the default) leaves visibility alone; any other value shows (non-zero) or hides (0)
    // the pointer. Throws "Could not load cursor" when there is no crosshair to be had.
    explicit CursorGuard(int cursor);
    // Puts the previous pointer back and shows the pointer again if it is hidden.
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

    // Hidden becomes shown, anything else hidden.
    void Toggle();

    int visible() const { return visible_; }

private:
    DisplayBackend* backend_;
    void* cross_ = nullptr;
    void* previous_ = nullptr;
    int visible_ = 1;
};

}  // namespace lumora
