#pragma once

#include <string>

namespace lumora {

// A shared library loaded at run time, with its exports found by their plain C names.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library by exactly this name (a name without '/' goes through the loader's search
    // path), binding every symbol now so that a broken library fails here and not mid-run.
    bool Load(const std::string& name);
    // The export of that name, or nullptr.
    void* FindSymbol(const char* name) const;
    // Unloads it; false when the loader refuses.
    bool Unload();

private:
    void* handle_ = nullptr;
};

}  // namespace lumora
