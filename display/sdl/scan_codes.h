#pragma once

namespace lumora {

// The PC scan-code set 1 make code of an SDL scan code (keys with an 0xE0 prefix as 0x80 + the
// second byte, as keyboard drivers number them); 0 for a key without one.
int Set1MakeCode(int sdl_scancode);

}  // namespace lumora
