// The per-frame path allocates nothing once the first frame has placed the masks: every heap
// allocation of the process is counted while further frames are foveated and converted. A binary of
// its own, because it replaces the process's allocation functions.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/log_file.h"
#include "colour/colour_converter.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set.h"
#include "engine/plane_pyramids.h"
#include "platform/worker_threads.h"
#include "run/converted_rows.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns malloc; it reports every allocation, operator new included, to this hook
// (declared here as its runtime exports it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));

namespace {

void CountAllocation(const volatile void*, std::size_t) { allocations.fetch_add(1, std::memory_order_relaxed); }
void IgnoreRelease(const volatile void*) {}

const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreRelease);

}  // namespace
#else
// glibc's own entry points, under the names it exports for programs that replace malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);
extern "C" void __libc_free(void* pointer);

extern "C" void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer) { __libc_free(pointer); }

namespace {
const int hooks_installed = 1;
}  // namespace
#endif

// operator new goes through malloc in both builds, so it is counted above.

namespace lumora {
namespace {

// A map of the usual fall-off of acuity (full detail at the centre), twice the frame's size.
std::vector<std::uint8_t> FallOffMap(int width, int height) {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double e = std::hypot(x - width / 2, y - height / 2) * 80.0 / width;
            map[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(std::lround(255.0 * 2.3 / (2.3 + e)));
        }
    }
    return map;
}

TEST(PerFramePath, AllocatesNothingAfterTheFirstFrame) {
    ASSERT_EQ(hooks_installed, 1);
    constexpr int kWidth = 322;
    constexpr int kHeight = 242;
    constexpr int kLevels = 5;
    std::vector<std::uint8_t> y(std::size_t{kWidth} * kHeight);
    std::vector<std::uint8_t> u(std::size_t{kWidth / 2} * (kHeight / 2));
    std::vector<std::uint8_t> v(u.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>(i * 7 + i / kWidth);
    for (std::size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<std::uint8_t>(i * 13);
        v[i] = static_cast<std::uint8_t>(255 - i * 5);
    }
    MaskSet masks{};
    {
        std::vector<std::uint8_t> samples = FallOffMap(2 * kWidth, 2 * kHeight);
        const Image map{2 * kWidth, 2 * kHeight, 2 * kWidth, 0, samples.data()};
        ASSERT_EQ(CreateMaskSet(&masks, &map, kLevels - 1, 0.5, 16, 32, 0), 1);
    }
    PlanePyramids pyramids(kWidth, kHeight, false, u.data(), v.data(), kLevels);
    const int pitch = kWidth * 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * kHeight);

    // Three threads whose bands go down to single rows, then one: handing the bands over allocates
    // nothing either. The threads go first, so that what starting them allocates (the sanitizer's
    // own bookkeeping, on the new threads) is done before any count.
    WorkerThreads threads(3);
    LogFile log;
    for (WorkerThreads* shared : {&threads, static_cast<WorkerThreads*>(nullptr)}) {
        for (bool full_vision_loss : {false, true}) {
            for (bool handed_over : {false, true}) {
                FoveationSettings settings;
                settings.movie_frames = 100;
                settings.full_vision_loss = full_vision_loss;
                FrameFoveation foveation(log, PyramidsOf(pyramids), masks, settings, shared, BandSize{1, 1});
                // The frame loop's way: level 0 converted band by band as the engine hands it over.
                ConvertedRows converted(pixels.data(), kWidth, kHeight, pitch, pyramids.OutputPlane(Plane::Y),
                                        pyramids.OutputPlane(Plane::U), pyramids.OutputPlane(Plane::V), 4, 0);
                const auto frame = [&](int x, int fixation_y) {
                    if (handed_over) {
                        foveation.Run({y.data(), u.data(), v.data()}, x, fixation_y, SourceFrame::New, &converted);
                        return;
                    }
                    foveation.Run({y.data(), u.data(), v.data()}, x, fixation_y);
                    if (shared != nullptr) {
                        ColourConverter(pixels.data(), kWidth, kHeight, pitch, pyramids.OutputPlane(Plane::Y),
                                        pyramids.OutputPlane(Plane::U), pyramids.OutputPlane(Plane::V), 4, 0, *shared);
                    } else {
                        ColourConverter(pixels.data(), kWidth, kHeight, pitch, pyramids.OutputPlane(Plane::Y),
                                        pyramids.OutputPlane(Plane::U), pyramids.OutputPlane(Plane::V), 4, 0);
                    }
                };
                frame(kWidth / 2, kHeight / 2);

                const long before = allocations.load();
                for (int k = 1; k <= 4; ++k) frame(kWidth / 2 + 37 * k, kHeight / 2 - 23 * k);
                frame(-500, 9000);  // far outside: every region empty
                const long during = allocations.load() - before;
                EXPECT_EQ(during, 0) << "allocations during five frames, full vision loss " << full_vision_loss
                                     << ", threads " << (shared == nullptr ? 1 : shared->count())
                                     << (handed_over ? ", converted band by band" : "");
            }
        }
    }
    pyramids.Release();
    DestroyMaskSet(&masks);
}

}  // namespace
}  // namespace lumora
