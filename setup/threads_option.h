#pragma once

#include "options/option_set.h"

namespace lumora {

// Declares the --threads option that lumora and lumora-foveate share: a whole number of threads from
// 1 to kMaxWorkerThreads, into `threads`.
void DeclareThreadsOption(OptionSet& options, int* threads);

}  // namespace lumora
