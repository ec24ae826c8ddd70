#include "display/sdl/x11_pointer.h"

// SDL_syswm.h brings in Xlib with its macros (None, Bool, Status, ...); they stay in this file.
#include <SDL_syswm.h>

namespace lumora {

bool ReadX11Pointer(SDL_Window* window, int& x, int& y) {
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y, &window_x,
                       &window_y, &buttons)) {
        return false;
    }
    x = root_x;
    y = root_y;
    return true;
}

}  // namespace lumora
