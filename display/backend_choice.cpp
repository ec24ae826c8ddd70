#include "display/backend_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/headless/headless_backend.h"
#include "display/sdl/sdl_backend.h"

namespace lumora {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::unique_ptr<DisplayBackend> ChooseDisplayBackend() {
    const char* chosen = std::getenv("LUMORA_DISPLAY");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (std::strcmp(chosen, "sdl") == 0) return std::make_unique<SdlBackend>();
        if (std::strcmp(chosen, "headless") == 0) return std::make_unique<HeadlessBackend>();
        std::printf("LUMORA_DISPLAY is \"%.64s\"; it must be sdl or headless\n", chosen);
        return nullptr;
    }
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return std::make_unique<SdlBackend>();
    std::printf("No display found (DISPLAY and WAYLAND_DISPLAY are unset): using the headless display\n");
    return std::make_unique<HeadlessBackend>();
}

bool RealDisplayChosen() {
    const char* chosen = std::getenv("LUMORA_DISPLAY");
    if (chosen != nullptr && chosen[0] != '\0') return std::strcmp(chosen, "sdl") == 0;
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

}  // namespace lumora
