/*
 * Accepts a failure message and discards it, showing nothing.
 */
#include "app/error_box.h"

namespace lumora {

void ShowErrorBox(const std::string& message) { static_cast<void>(message); }

}  // namespace lumora
