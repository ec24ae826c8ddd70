#include "display/error_box.h"

#include <memory>

#include "display/backend.h"
#include "display/backend_choice.h"
#include "display/display.h"

namespace lumora {

void ShowErrorBox(const char* message) {
    // A failure before the display layer chose its backend is shown where the run would have been.
    std::unique_ptr<DisplayBackend> chosen_now;
    DisplayBackend* backend = CurrentDisplayBackend();
    if (backend == nullptr) {
        chosen_now = ChooseDisplayBackendQuietly();
        backend = chosen_now.get();
    }
    if (backend != nullptr) backend->ShowErrorBox("Lumora", message != nullptr ? message : "");
}

}  // namespace lumora
