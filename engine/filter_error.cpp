#include "engine/filter.h"

#include "engine/filter_internal.h"

namespace lumora {

namespace {

// Per thread: bands of one level are reduced or expanded on several threads at once.
thread_local LastError filter_error;

}  // namespace

LastError& FilterError() { return filter_error; }

const char* GetFilterError() { return filter_error.text(); }

}  // namespace lumora
