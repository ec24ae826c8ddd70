#pragma once

// The foveate module's last error on the calling thread, the text GetFoveateError and the reason
// GetFoveateErrorReason return: set by the module's files (pyramids, mask set, reconstruction,
// vision-loss fill), and by the frame's work that hands a worker's failure back to the caller's
// thread.

#include "platform/last_error.h"

namespace lumora {

LastError& FoveateError();

}  // namespace lumora
