/*
 * Declares --threads as a whole number bounded by the worker pool's maximum, and writes that
 * maximum into the help text twice.
 */
#include "setup/threads_option.h"

#include <string>

#include "platform/worker_threads.h"

namespace lumora {

void DeclareThreadsOption(OptionSet& options, int* threads) {
    const std::string most = std::to_string(kMaxWorkerThreads);
    options.Whole("--threads", "N", threads, {1, kMaxWorkerThreads},
                  "share each frame's work among N threads, 1 to " + most + " (default: one per\nprocessor core, at most " +
                      most + "; 1 does all of it on one thread)");
}

}  // namespace lumora
