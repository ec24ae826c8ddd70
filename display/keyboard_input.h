#pragma once

namespace lumora {

// The keyboard, one per process. Keys are reported as PC scan-code set 1 make codes (Escape 0x01,
// R 0x13, T 0x14, C 0x2E, Space 0x39; keys with an 0xE0 prefix as 0x80 + code). Up to 32 events
// wait between reads. Each function returns 1 for success and 0 for failure.

// Opens the keyboard of the display in use (enumerate the display first); events from before are
// forgotten.
int InitKeyboard();
// Takes one event: key = the make code of a key that went down, -1 for a release or when nothing
// is waiting. 0 when the keyboard is not open or key is null.
int ReadKey(int* key);
// 0 when the keyboard was not open.
int ReleaseKeyboard();

}  // namespace lumora
