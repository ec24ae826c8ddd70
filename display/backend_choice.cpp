/*
 * Picks the display backend for a run from the environment: a LUMORA_DISPLAY name looked up in a
 * fixed table, else sdl when DISPLAY or WAYLAND_DISPLAY is set, else the in-memory headless
 * backend. Both public functions share one chooser and differ only in whether it prints its
 * console lines.
 */
#include "display/backend_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/headless/headless_backend.h"
#include "display/sdl/sdl_backend_maker.h"

namespace lumora {

namespace {

// Every backend the program can run on, by the name LUMORA_DISPLAY gives it. Adding one is a new
// row and the file that makes it.
struct BackendEntry {
    const char* name;
    std::unique_ptr<DisplayBackend> (*make)();
};

std::unique_ptr<DisplayBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

constexpr BackendEntry kBackends[] = {
    {"sdl", MakeSdlBackend},
    {"headless", MakeHeadlessBackend},
};

constexpr const char* kRealScreenBackend = "sdl";
constexpr const char* kInMemoryBackend = "headless";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, the same rule Choose applies to
    // LUMORA_DISPLAY.
    return value != nullptr && value[0] != '\0';
}

const BackendEntry* Find(const char* name) {
    for (const BackendEntry& entry : kBackends) {
        if (std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

std::unique_ptr<DisplayBackend> Choose(bool report) {
    const char* chosen = std::getenv("LUMORA_DISPLAY");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (const BackendEntry* entry = Find(chosen)) return entry->make();
        if (report) std::printf("LUMORA_DISPLAY is \"%.64s\"; it must be sdl or headless\n", chosen);
        return nullptr;
    }
    // Find cannot return null for the two constants because each names a row of kBackends, so
    // renaming a row means changing its constant too.
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return Find(kRealScreenBackend)->make();
    if (report) std::printf("No display found (DISPLAY and WAYLAND_DISPLAY are unset): using the headless display\n");
    return Find(kInMemoryBackend)->make();
}

}  // namespace

std::unique_ptr<DisplayBackend> ChooseDisplayBackend() { return Choose(true); }

std::unique_ptr<DisplayBackend> ChooseDisplayBackendQuietly() { return Choose(false); }

}  // namespace lumora
