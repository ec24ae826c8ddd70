#pragma once

#include <string>

#include "platform/shared_library.h"

namespace lumora {

// A fixation plug-in: a shared library exporting, with plain C names,
//   int  Init(void);                        optional; called once after loading, 0 means failure
//   int  GetFixation(float *x, float *y);   required; non-zero when it stored a new gaze position
//                                           as fractions of the screen (0 left/top, 1 right/bottom)
//   void Release(void);                     optional; called once before unloading
class FixationPlugin {
public:
    // Loads the library by exactly this name. Throws "Could not load fixation source DLL",
    // "The call to the DLL function 'int Init ()' failed" and "Could not get address of DLL
    // function 'int GetFixation (float *x, float *y)'", unloading the library first.
    explicit FixationPlugin(const std::string& name);
    // Calls Release when exported, then unloads.
    ~FixationPlugin();
    FixationPlugin(const FixationPlugin&) = delete;
    FixationPlugin& operator=(const FixationPlugin&) = delete;

    // False when the plug-in has no new sample.
    bool GetFixation(float& x, float& y) const { return get_fixation_(&x, &y) != 0; }

private:
    using InitFunction = int (*)();
    using GetFixationFunction = int (*)(float*, float*);
    using ReleaseFunction = void (*)();

    void ReleaseAndUnload();

    SharedLibrary library_;
    GetFixationFunction get_fixation_ = nullptr;
    ReleaseFunction release_ = nullptr;
};

}  // namespace lumora
