#include "engine/foveate_error.h"

#include "engine/foveate.h"

namespace lumora {

namespace {

// One text for the whole module, per thread: the module's bands of rows run on several threads at
// once.
thread_local LastError foveate_error;

}  // namespace

LastError& FoveateError() { return foveate_error; }

const char* GetFoveateError() { return foveate_error.text(); }

const char* GetFoveateErrorReason() { return foveate_error.reason(); }

}  // namespace lumora
