// The per-frame engine work on a colour 1920 x 1080 movie with 5 pyramid levels and a `normal`
// resolution map twice the frame's size: placing the masks, counting the bits and reconstructing
// all three planes around a moving fixation, and the whole frame (with the source pyramids rebuilt
// as for every new movie frame). The "fps" counter is frames per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_inputs.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set.h"
#include "engine/plane_pyramids.h"
#include "engine/reconstruct.h"

namespace lumora {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLevels = 5;

// Fixations that wander over the frame, as a viewer's would.
const std::pair<int, int> kFixations[] = {{960, 540}, {400, 300}, {1500, 800}, {100, 1000}, {1800, 90}};

struct Scene {
    std::vector<std::uint8_t> y = RandomBytes(std::size_t{kWidth} * kHeight, 1);
    std::vector<std::uint8_t> u = RandomBytes(std::size_t{kWidth / 2} * (kHeight / 2), 2);
    std::vector<std::uint8_t> v = RandomBytes(std::size_t{kWidth / 2} * (kHeight / 2), 3);
    MaskSet masks{};
    PlanePyramids pyramids{kWidth, kHeight, false, u.data(), v.data(), kLevels};

    Scene() {
        std::vector<std::uint8_t> samples = NormalMap(2 * kWidth, 2 * kHeight);
        const Image map{2 * kWidth, 2 * kHeight, 2 * kWidth, 0, samples.data()};
        CreateMaskSet(&masks, &map, kLevels - 1, 0.5, 16, 32, 0);
        SetPyramidBase(&pyramids.Source(Plane::Y), y.data());
        for (Plane plane : {Plane::Y, Plane::U, Plane::V}) ReducePyramid(&pyramids.Source(plane));
    }
    ~Scene() { DestroyMaskSet(&masks); }
};

void BM_PlaceCountReconstruct(benchmark::State& state) {
    Scene scene;
    std::size_t i = 0;
    std::int64_t bits_total = 0;
    for (auto _ : state) {
        const auto [x, y] = kFixations[i++ % std::size(kFixations)];
        for (Plane plane : {Plane::Y, Plane::U, Plane::V}) {
            Pyramid& source = scene.pyramids.Source(plane);
            std::int64_t bits = 0;
            PlaceMasks(&source, &scene.masks, x, y);
            CountBits(&source, &bits);
            Reconstruct(&source, &scene.masks, &scene.pyramids.Output(plane));
            bits_total += bits;
        }
        benchmark::DoNotOptimize(scene.pyramids.OutputPlane(Plane::Y)[0]);
    }
    benchmark::DoNotOptimize(bits_total);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_FrameFoveation(benchmark::State& state) {
    Scene scene;
    FoveationSettings settings;
    settings.movie_frames = 1000;  // every frame is a new movie frame
    settings.full_vision_loss = state.range(0) != 0;
    LogFile log;
    FrameFoveation foveation(log, PyramidsOf(scene.pyramids), scene.masks, settings);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto [x, y] = kFixations[i++ % std::size(kFixations)];
        foveation.Run({scene.y.data(), scene.u.data(), scene.v.data()}, x, y);
        benchmark::DoNotOptimize(scene.pyramids.OutputPlane(Plane::Y)[0]);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PlaceCountReconstruct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFoveation)->ArgName("full_vision_loss")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumora
