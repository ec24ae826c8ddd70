#pragma once

#include <string>

namespace lumora {

// Shows a failure's message to a user who may not be watching the console. The console line has
// already been printed by the caller; until the display layer provides a message box there is nothing
// more to show.
void ShowErrorBox(const std::string& message);

}  // namespace lumora
