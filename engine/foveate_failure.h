#pragma once

// How the engine's application objects turn a failed foveate operation into a message: the
// module's own text as it is, and on the line before it the reason, when the failure reports one
// of the filter or the mask module beneath (the filter's "Invalid parameters" before "Could not
// expand the image"). The foveate text alone would not say what went wrong underneath.

#include "base/log_file.h"

namespace lumora {

// Throws GetFoveateError() as a Failure, the reason printed first as a failure's reason is.
[[noreturn]] void ThrowFoveateFailure(LogFile& log);

// Prints the reason and the text, each on a line, for a release in a destructor, which must not
// throw.
void PrintFoveateFailure(LogFile& log);

}  // namespace lumora
