#pragma once

// Which vector paths a build has and which one this processor takes. Header only, so the C-style
// modules can use it without depending on anything else of ours.
//
// SSE2 is part of every x86-64, so its path needs no run-time check; the AVX2 path is compiled
// beside it (with the target attribute) and chosen at run time where the processor has AVX2.
// Two build switches take paths out, so tests can check each path a machine might take:
//   LUMORA_BASELINE_KERNELS  no AVX2 path (SSE2 and plain code only)
//   LUMORA_SCALAR_KERNELS    no vector code of our own at all
// A kernel's vector part does as many columns as it can and returns how many; one plain loop
// finishes the row, so every path ends in the same plain code.

#if defined(__SSE2__) && !defined(LUMORA_SCALAR_KERNELS)
#define LUMORA_SIMD_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(LUMORA_BASELINE_KERNELS)
#define LUMORA_SIMD_AVX2 1
#include <immintrin.h>
#endif
#endif

#if LUMORA_SIMD_AVX2
// A function compiled for AVX2, called only when SimdPath says so.
#define LUMORA_AVX2_FUNCTION __attribute__((target("avx2")))
// A helper of such functions, folded into them.
#define LUMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace lumora {

enum class SimdPath { Plain, Sse2, Avx2 };

namespace {

// The widest path this build has and the processor runs; the processor is asked once. Local to each
// file, since a test binary builds one kernel file with a switch and links the others without.
inline SimdPath CurrentSimdPath() {
#if LUMORA_SIMD_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return SimdPath::Avx2;
#endif
#if LUMORA_SIMD_SSE2
    return SimdPath::Sse2;
#else
    return SimdPath::Plain;
#endif
}

}  // namespace

}  // namespace lumora
