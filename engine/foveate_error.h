#pragma once

// For the files of the foveate module only: sets the module's last-error text that GetFoveateError
// returns. `text` must be a string with static storage (the module's fixed messages).

namespace lumora {

void SetFoveateError(const char* text);

}  // namespace lumora
