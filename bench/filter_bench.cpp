// The per-plane filter work of one frame, on luma planes of three common sizes: the source pyramid's
// reduction (run for every new movie frame) and a full-frame expand plus blend into level 0 (the
// finest step of every displayed frame's reconstruction). Bytes are the plane's bytes per pass.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_inputs.h"
#include "engine/filter.h"
#include "engine/foveate.h"

namespace lumora {
namespace {

constexpr int kLevels = 5;

// A source and an output pyramid over random planes, and a full-frame mask of random weights.
struct Frame {
    int width, height;
    std::vector<std::uint8_t> source_plane, output_plane, mask_pixels;
    Pyramid source{}, output{};
    Image mask{};

    Frame(int w, int h)
        : width(w), height(h), source_plane(RandomBytes(std::size_t(w) * h, 1)),
          output_plane(std::size_t(w) * h), mask_pixels(RandomBytes(std::size_t(w) * h, 2)) {
        const Image source_base{w, h, w, 0, source_plane.data()};
        const Image output_base{w, h, w, 0, output_plane.data()};
        CreatePyramid(&source, &source_base, kLevels);
        CreatePyramid(&output, &output_base, kLevels);
        ReducePyramid(&source);
        ReducePyramid(&output);  // gives the output's coarse levels something to expand
        mask = Image{w, h, w, 0, mask_pixels.data()};
    }
    ~Frame() {
        DestroyPyramid(&source);
        DestroyPyramid(&output);
    }
    std::int64_t Bytes() const { return std::int64_t{width} * height; }
};

void BM_ReducePyramid(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        ReducePyramid(&frame.source);
        benchmark::DoNotOptimize(frame.source.level[1].pixels[0]);
    }
    state.SetBytesProcessed(state.iterations() * frame.Bytes());
}

void BM_ExpandAndBlend(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Expand(&frame.output.level[1], &frame.output.level[0]);
        Blend(&frame.source.level[0], &frame.output.level[0], &frame.mask, nullptr, 0, 0);
        benchmark::DoNotOptimize(frame.output_plane[0]);
    }
    state.SetBytesProcessed(state.iterations() * frame.Bytes());
}

void BM_Expand(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Expand(&frame.output.level[1], &frame.output.level[0]);
        benchmark::DoNotOptimize(frame.output_plane[0]);
    }
    state.SetBytesProcessed(state.iterations() * frame.Bytes());
}

void BM_Blend(benchmark::State& state) {
    Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Blend(&frame.source.level[0], &frame.output.level[0], &frame.mask, nullptr, 0, 0);
        benchmark::DoNotOptimize(frame.output_plane[0]);
    }
    state.SetBytesProcessed(state.iterations() * frame.Bytes());
}

void PlaneSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160});
}

BENCHMARK(BM_ReducePyramid)->Apply(PlaneSizes);
BENCHMARK(BM_ExpandAndBlend)->Apply(PlaneSizes);
BENCHMARK(BM_Expand)->Apply(PlaneSizes);
BENCHMARK(BM_Blend)->Apply(PlaneSizes);

}  // namespace
}  // namespace lumora
