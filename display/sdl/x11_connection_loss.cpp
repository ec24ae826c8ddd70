#include "display/sdl/x11_connection_loss.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

// Xlib's macros (None, Bool, Status, ...) stay in this file.
#include <X11/Xlib.h>

namespace lumora {
namespace {

constexpr const char* kLostConnection = "The connection to the X server was lost: the run ends here\n";

int OnLostConnection(Display*) {
    std::fflush(nullptr);
    // The status of a run that failed; Xlib must not get the process back, since it would exit().
    const ssize_t written = ::write(STDOUT_FILENO, kLostConnection, std::strlen(kLostConnection));
    static_cast<void>(written);
    ::_exit(255);
}

}  // namespace

void EndProcessOnLostX11Connection() { XSetIOErrorHandler(OnLostConnection); }

}  // namespace lumora
