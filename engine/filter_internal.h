#pragma once

// What the filter module's three operations (reduce.cpp, expand.cpp, blend.cpp) share and nothing
// else includes: the module's last-error text, the check that two levels belong to one frame, and
// the way a row kernel is built for each vector path and picked at run time.
//
// The row kernels are plain loops that the compiler vectorises for the x86-64 baseline (SSE2).
// Where the build has an AVX2 path it is chosen at run time by what the processor supports: the
// reduce and expand rows have AVX2 parts written with intrinsics that do what columns they can and
// leave the rest to the plain loop; the blend rows are the plain loops compiled once more for AVX2.
//
// The helpers are local to each file that includes them, as CurrentSimdPath is: a test binary builds
// the kernel files with a path switched off and links the rest of the library without.

#include "engine/image.h"
#include "platform/last_error.h"
#include "platform/simd_dispatch.h"

// A kernel body that every vector build of a row kernel gets its own copy of.
#define LUMORA_KERNEL_BODY inline __attribute__((always_inline))

// Defines `name` (the baseline build) and `name##Avx2` (the AVX2 build, where there is one) of the
// kernel body `body`, and `name##For(path)`, which picks one of them.
#if LUMORA_SIMD_AVX2
#define LUMORA_ROW_KERNEL(name, body, params, args)             \
    void name params { body args; }                              \
    LUMORA_AVX2_FUNCTION void name##Avx2 params { body args; }   \
    auto name##For(SimdPath path) { return path == SimdPath::Avx2 ? name##Avx2 : name; }
#else
#define LUMORA_ROW_KERNEL(name, body, params, args) \
    void name params { body args; }                  \
    auto name##For(SimdPath) { return name; }
#endif

namespace lumora {

// The filter module's last error on the calling thread, the text GetFilterError returns.
LastError& FilterError();

namespace {

// The one failure a filter operation reports: a missing image or levels that do not fit together.
inline int Fail() { return FilterError().Fail("Invalid parameters"); }

inline bool SameFrame(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.stride == b.stride;
}

}  // namespace

}  // namespace lumora
