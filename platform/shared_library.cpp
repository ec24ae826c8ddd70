/*
 * Wraps a dlopen handle: Load first drops any library already held, and lookups return null while
 * nothing is loaded.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lumora {

SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const std::string& name) {
    Unload();
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* SharedLibrary::FindSymbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

bool SharedLibrary::Unload() {
    if (handle_ == nullptr) return true;
    const bool unloaded = ::dlclose(handle_) == 0;
    // Cleared even when dlclose fails, so that the destructor never closes the handle twice.
    handle_ = nullptr;
    return unloaded;
}

}  // namespace lumora
