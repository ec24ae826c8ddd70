#pragma once

#include <memory>

#include "display/backend.h"

namespace lumora {

// The real-screen backend, for the backend table: this header leaves the SDL headers out, so the
// rest of the display layer compiles without them.
std::unique_ptr<DisplayBackend> MakeSdlBackend();

}  // namespace lumora
