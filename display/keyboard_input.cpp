#include "display/keyboard_input.h"

#include "display/backend.h"
#include "display/display.h"

namespace lumora {

namespace {

constexpr int kBufferSize = 32;

struct KeyEvent {
    int code;
    bool down;
};

// The keyboard's event buffer: the oldest events first; once it is full, newer events are lost
// and the next read reports the overflow.
struct Keyboard {
    bool open = false;
    bool acquired = false;
    KeyEvent events[kBufferSize] = {};
    int first = 0;
    int count = 0;
    bool overflowed = false;
};

Keyboard& TheKeyboard() {
    static Keyboard keyboard;
    return keyboard;
}

void Gather(Keyboard& keyboard, DisplayBackend& backend) {
    backend.PumpEvents();
    int code = 0;
    bool down = false;
    while (backend.NextKeyEvent(code, down)) {
        if (keyboard.count == kBufferSize) {
            keyboard.overflowed = true;
            continue;
        }
        keyboard.events[(keyboard.first + keyboard.count) % kBufferSize] = {code, down};
        ++keyboard.count;
    }
}

// One event out of the buffer, as a read of the device gives it: false when none is waiting.
bool TakeEvent(Keyboard& keyboard, KeyEvent& event) {
    if (keyboard.count == 0) return false;
    event = keyboard.events[keyboard.first];
    keyboard.first = (keyboard.first + 1) % kBufferSize;
    --keyboard.count;
    return true;
}

}  // namespace

int InitKeyboard() {
    DisplayBackend* backend = CurrentDisplayBackend();
    if (backend == nullptr) return 0;
    Keyboard& keyboard = TheKeyboard();
    keyboard = Keyboard();
    backend->DiscardKeyEvents();
    keyboard.open = true;
    return 1;
}

int ReadKey(int* key) {
    Keyboard& keyboard = TheKeyboard();
    DisplayBackend* backend = CurrentDisplayBackend();
    if (!keyboard.open || key == nullptr || backend == nullptr) return 0;
    Gather(keyboard, *backend);
    // The first read acquires the keyboard. A read that finds the buffer overflowed takes its
    // event out with the overflow report; the event returned is the one the second read takes.
    keyboard.acquired = true;
    KeyEvent event{0, false};
    if (keyboard.overflowed) {
        TakeEvent(keyboard, event);
        keyboard.overflowed = false;
    }
    *key = (TakeEvent(keyboard, event) && event.down) ? event.code : -1;
    return 1;
}

int ReleaseKeyboard() {
    Keyboard& keyboard = TheKeyboard();
    if (!keyboard.open) return 0;
    keyboard = Keyboard();
    return 1;
}

}  // namespace lumora
