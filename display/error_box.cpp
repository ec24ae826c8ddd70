#include "display/error_box.h"

#include <cstring>

#include <SDL.h>

#include "display/backend.h"
#include "display/backend_choice.h"
#include "display/display.h"

namespace lumora {

void ShowErrorBox(const char* message) {
    const DisplayBackend* backend = CurrentDisplayBackend();
    const bool real = backend != nullptr ? std::strcmp(backend->Name(), "sdl") == 0 : RealDisplayChosen();
    if (!real) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Lumora", message != nullptr ? message : "", nullptr);
}

}  // namespace lumora
