// The colour conversion runs once per frame over every pixel of the movie.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "colour/colour_converter.h"
#include "colour/rgb_to_yuv.h"
#include "display/surface.h"
#include "platform/worker_threads.h"

namespace {

void ConvertFrame(benchmark::State& state, int bytes_per_pixel, bool grey) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t chroma = static_cast<std::size_t>(width / 2) * (height / 2);
    std::vector<std::uint8_t> y(luma);
    std::vector<std::uint8_t> u(chroma);
    std::vector<std::uint8_t> v(chroma);
    for (std::size_t i = 0; i < luma; ++i) y[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < chroma; ++i) {
        u[i] = static_cast<std::uint8_t>(i * 13);
        v[i] = static_cast<std::uint8_t>(255 - i * 5);
    }
    const int pitch = static_cast<int>(lumora::PaddedPitch(bytes_per_pixel * 8, width));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * height);
    for (auto _ : state) {
        lumora::ColourConverter(out.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes_per_pixel,
                                grey ? 1 : 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(luma));
}

void BM_ConvertColour32(benchmark::State& state) { ConvertFrame(state, 4, false); }
void BM_ConvertColour24(benchmark::State& state) { ConvertFrame(state, 3, false); }
void BM_ConvertGrey32(benchmark::State& state) { ConvertFrame(state, 4, true); }
void BM_ConvertGrey8(benchmark::State& state) { ConvertFrame(state, 1, true); }

// RGB pixels into the planes, as the Python module takes an RGB frame in: the other half of the
// RGB route beside the conversion out that the frame benchmark holds. BM_RgbToYuv/<w>/<h>/<threads>
// cuts the frame into a band per thread, as the module does with its threads; timed by the clock on
// the wall, since the workers' time does not show in the calling thread's.
void BM_RgbToYuv(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int thread_count = static_cast<int>(state.range(2));
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t chroma = static_cast<std::size_t>(width / 2) * (height / 2);
    std::vector<std::uint8_t> rgb(luma * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    std::vector<std::uint8_t> y(luma);
    std::vector<std::uint8_t> u(chroma);
    std::vector<std::uint8_t> v(chroma);
    lumora::WorkerThreads threads(thread_count);
    lumora::RgbToYuv converter(width, height, false, threads.count());
    for (auto _ : state) {
        converter.Convert(rgb.data(), static_cast<std::ptrdiff_t>(width) * 3, y.data(), u.data(), v.data(), &threads);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(luma));
}

void RgbSizesAndThreads(benchmark::internal::Benchmark* b) {
    const int all = lumora::DefaultWorkerThreadCount();
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        b->Args({width, height, 1});
        if (all > 1) b->Args({width, height, all});
    }
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

#define FRAME_SIZES Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ConvertColour32)->FRAME_SIZES;
BENCHMARK(BM_ConvertColour24)->FRAME_SIZES;
BENCHMARK(BM_ConvertGrey32)->FRAME_SIZES;
BENCHMARK(BM_ConvertGrey8)->FRAME_SIZES;
BENCHMARK(BM_RgbToYuv)->Apply(RgbSizesAndThreads);

}  // namespace
