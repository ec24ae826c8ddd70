#pragma once

// For the files of the foveate module, and for the frame's work that runs the module's operations
// on worker threads and reports a worker's failure on the caller's thread: sets the calling thread's
// last-error text that GetFoveateError returns. `text` must be a string with static storage (the
// module's fixed messages).

namespace lumora {

void SetFoveateError(const char* text);

}  // namespace lumora
