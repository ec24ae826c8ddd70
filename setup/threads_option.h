#pragma once

#include <string>

namespace lumora {

// Reads the value of the --threads option that lumora and lumora-foveate share: a whole number of
// threads from 1 to kMaxWorkerThreads. Returns an empty text and sets `threads`, or returns the line
// that says what is wrong (`value` null: the option came without one) and leaves `threads` alone.
std::string ReadThreadsOption(const char* value, int& threads);

}  // namespace lumora
