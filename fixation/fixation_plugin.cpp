#include "fixation/fixation_plugin.h"

#include <cstdio>

#include "base/failure.h"

namespace lumora {
namespace {

// dlsym hands back an object pointer; POSIX guarantees it converts to the function it names.
template <typename Function>
Function AsFunction(void* symbol) {
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

FixationPlugin::FixationPlugin(const std::string& name) {
    if (!library_.Load(name)) throw Failure("Could not load fixation source DLL");
    if (auto init = AsFunction<InitFunction>(library_.FindSymbol("Init"))) {
        if (init() == 0) {
            library_.Unload();
            throw Failure("The call to the DLL function 'int Init ()' failed");
        }
    }
    release_ = AsFunction<ReleaseFunction>(library_.FindSymbol("Release"));
    get_fixation_ = AsFunction<GetFixationFunction>(library_.FindSymbol("GetFixation"));
    if (get_fixation_ == nullptr) {
        // Init has succeeded, so the plug-in gets its Release before it goes.
        ReleaseAndUnload();
        throw Failure("Could not get address of DLL function 'int GetFixation (float *x, float *y)'");
    }
}

FixationPlugin::~FixationPlugin() { ReleaseAndUnload(); }

void FixationPlugin::ReleaseAndUnload() {
    if (release_ != nullptr) {
        release_();
        release_ = nullptr;
    }
    get_fixation_ = nullptr;
    if (!library_.Unload()) std::printf("Could not unload fixation source DLL\n");
}

}  // namespace lumora
