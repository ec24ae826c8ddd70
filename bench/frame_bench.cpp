// One displayed frame against the memory's pace, at three movie sizes.
//
// Floor/<w>/<h>/<threads>: read the three planes of a colour frame once and write the 4-byte pixels
// once, the least any conversion of the frame can cost, on one thread and on as many as the frame. Frame/<w>/<h>/<threads>: the whole per-frame work of
// a colour movie with 5 pyramid levels and a `normal` resolution map twice the frame's size (as
// `mapgen --kind normal --degrees 80` makes it): the source pyramids rebuilt, the masks placed
// around a fixation that moves every frame, the bits counted, the three planes reconstructed and
// converted into 4-byte pixels, on one thread and on as many as lumora takes by default (the
// processor's cores), timed by the clock on the wall. After the run one line per size gives
// frame / floor for each thread count, from the medians when the run has repetitions. The floor and
// the frame read and write the same buffers, placed and paged alike (PinnedBytes).

#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/log_file.h"
#include "bench/bench_inputs.h"
#include "bench/case_time_reporter.h"
#include "display/surface.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set.h"
#include "engine/plane_pyramids.h"
#include "platform/large_pages.h"
#include "platform/worker_threads.h"
#include "run/converted_rows.h"

namespace lumora {
namespace {

constexpr int kLevels = 5;
constexpr int kMovieFrames = 3;  // distinct frames, so that no frame is read from a warm cache alone

// Bytes that every case places the same way: one block aligned to 2 MiB and rounded up to whole
// 2 MiB pages, huge pages asked for before the first touch, and every page touched before any timing.
// With plain vectors each run placed the planes at another offset and took 4 KiB pages at first
// touch (transparent huge pages on request only), so the floor moved by half from run to run.
class PinnedBytes {
public:
    explicit PinnedBytes(std::size_t bytes)
        : size_(bytes), block_(AllocateLargePageBlock(RoundUp(std::max<std::size_t>(bytes, 1)))) {
        if (block_ == nullptr) throw std::bad_alloc();
    }
    std::uint8_t* data() { return block_.get(); }
    const std::uint8_t* data() const { return block_.get(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static std::size_t RoundUp(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
    std::size_t size_;
    LargePageBlock block_;
};

PinnedBytes PinnedRandomBytes(std::size_t count, unsigned seed) {
    PinnedBytes bytes(count);
    const std::vector<std::uint8_t> content = RandomBytes(count, seed);
    std::memcpy(bytes.data(), content.data(), count);
    return bytes;
}

// A few colour frames of random content and the 4-byte surface they are converted into, the same
// for the floor and the frame.
struct Movie {
    int width, height, pitch;
    std::vector<PinnedBytes> y, u, v;
    PinnedBytes pixels;

    Movie(int w, int h)
        : width(w), height(h), pitch(static_cast<int>(PaddedPitch(32, w))),
          pixels(static_cast<std::size_t>(pitch) * h) {
        const std::size_t luma = static_cast<std::size_t>(w) * h;
        const std::size_t chroma = static_cast<std::size_t>(w / 2) * (h / 2);
        for (int f = 0; f < kMovieFrames; ++f) {
            y.push_back(PinnedRandomBytes(luma, 3 * f + 1));
            u.push_back(PinnedRandomBytes(chroma, 3 * f + 2));
            v.push_back(PinnedRandomBytes(chroma, 3 * f + 3));
        }
    }
};

// Read every plane byte once, write every pixel once (bytes y, u, v, 0), sixteen pixels at a time,
// for rows first_row to end_row - 1 (even rows, so that a band never splits a chroma row's pair).
void CopyToPixels(Movie& movie, int f, int first_row, int end_row) {
    const int chroma_width = movie.width / 2;
    const __m128i zero = _mm_setzero_si128();
    for (int i = first_row; i < end_row; ++i) {
        const std::uint8_t* y = movie.y[f].data() + static_cast<std::size_t>(i) * movie.width;
        const std::uint8_t* u = movie.u[f].data() + static_cast<std::size_t>(i / 2) * chroma_width;
        const std::uint8_t* v = movie.v[f].data() + static_cast<std::size_t>(i / 2) * chroma_width;
        std::uint8_t* out = movie.pixels.data() + static_cast<std::size_t>(i) * movie.pitch;
        int j = 0;
        for (; j + 16 <= movie.width; j += 16) {
            const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
            const __m128i us = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + j / 2));
            const __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j / 2));
            const __m128i u2 = _mm_unpacklo_epi8(us, us);
            const __m128i v2 = _mm_unpacklo_epi8(vs, vs);
            const __m128i lo = _mm_unpacklo_epi8(luma, u2);
            const __m128i hi = _mm_unpackhi_epi8(luma, u2);
            const __m128i vlo = _mm_unpacklo_epi8(v2, zero);
            const __m128i vhi = _mm_unpackhi_epi8(v2, zero);
            auto* to = reinterpret_cast<__m128i*>(out + 4 * j);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(lo, vlo));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(lo, vlo));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(hi, vhi));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(hi, vhi));
        }
        for (; j < movie.width; ++j) {
            const std::uint32_t pixel = y[j] | (static_cast<std::uint32_t>(u[j / 2]) << 8) |
                                        (static_cast<std::uint32_t>(v[j / 2]) << 16);
            std::memcpy(out + 4 * j, &pixel, 4);
        }
    }
}

// Floor/<w>/<h>/<threads>: the copy above in bands of about 128 K pixels (as the colour conversion
// cuts them), shared by `threads` threads as the frame's work is.
void Floor(benchmark::State& state) {
    Movie movie(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    WorkerThreads threads(static_cast<int>(state.range(2)));
    const int pairs = movie.height / 2;
    const int bands = threads.count() > 1
                          ? std::max(1, static_cast<int>(static_cast<std::int64_t>(movie.width) * movie.height /
                                                         (128 * 1024)))
                          : 1;
    const int chunks = std::min(bands, std::max(pairs, 1));
    int f = 0;
    for (auto _ : state) {
        threads.ForEachChunk(chunks, [&](int chunk, int) {
            const int first = 2 * static_cast<int>(static_cast<std::int64_t>(pairs) * chunk / chunks);
            const int end = chunk + 1 == chunks ? movie.height
                                                : 2 * static_cast<int>(static_cast<std::int64_t>(pairs) * (chunk + 1) / chunks);
            CopyToPixels(movie, f, first, end);
        });
        f = (f + 1) % kMovieFrames;
        benchmark::DoNotOptimize(movie.pixels.data());
        benchmark::ClobberMemory();
    }
}

void Frame(benchmark::State& state) {
    Movie movie(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int width = movie.width;
    const int height = movie.height;

    MaskSet masks{};
    {
        std::vector<std::uint8_t> samples = NormalMap(2 * width, 2 * height);
        const Image map{2 * width, 2 * height, 2 * width, 0, samples.data()};
        if (!CreateMaskSet(&masks, &map, kLevels - 1, 0.5, 16, 32, 0)) {
            state.SkipWithError("the masks could not be made");
            return;
        }
    }
    PlanePyramids pyramids(width, height, false, movie.u[0].data(), movie.v[0].data(), kLevels);
    FoveationSettings settings;
    settings.movie_frames = 1000;  // every displayed frame is a new movie frame
    WorkerThreads threads(static_cast<int>(state.range(2)));
    LogFile log;
    FrameFoveation foveation(log, PyramidsOf(pyramids), masks, settings, &threads);

    // The fixation circles the frame's centre, a step further every frame.
    long long frame = 0;
    for (auto _ : state) {
        const double angle = 0.1 * static_cast<double>(frame);
        const int x = width / 2 + static_cast<int>(width / 4 * std::cos(angle));
        const int y = height / 2 + static_cast<int>(height / 4 * std::sin(angle));
        const int f = static_cast<int>(frame % kMovieFrames);
        // As lumora's frame loop does it: each band converted as soon as the engine has made it.
        ConvertedRows converted(movie.pixels.data(), width, height, movie.pitch, pyramids.OutputPlane(Plane::Y),
                                pyramids.OutputPlane(Plane::U), pyramids.OutputPlane(Plane::V), 4, 0);
        foveation.Run({movie.y[f].data(), movie.u[f].data(), movie.v[f].data()}, x, y, SourceFrame::New, &converted);
        ++frame;
        benchmark::DoNotOptimize(movie.pixels.data());
        benchmark::ClobberMemory();
    }
    pyramids.Release();
    DestroyMaskSet(&masks);
}

// Each size on one thread and on all of them. The workers' time does not show in the process's
// processor time of the calling thread, so the floor and the frames are timed by the clock on the
// wall.
void FrameSizesAndThreads(benchmark::internal::Benchmark* b) {
    const int all = DefaultWorkerThreadCount();
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        b->Args({width, height, 1});
        if (all > 1) b->Args({width, height, all});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Floor)->Apply(FrameSizesAndThreads);
BENCHMARK(Frame)->Apply(FrameSizesAndThreads);

// One line per frame size: the one-thread floor's time, then each thread count's frame time, its
// frame / floor against the one-thread floor and against the floor on as many threads.
void PrintRatios(const std::vector<CaseTime>& times) {
    // size -> threads -> time, for the floors and the frames; sizes in the order of the run
    std::map<std::string, std::map<int, double>> floors;
    std::map<std::string, std::map<int, double>> frames;
    std::vector<std::string> sizes;
    for (const CaseTime& entry : times) {
        // Floor/<w>/<h>/<threads> or Frame/<w>/<h>/<threads>, perhaps followed by /real_time.
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= entry.name.size();) {
            const std::size_t slash = std::min(entry.name.find('/', start), entry.name.size());
            parts.push_back(entry.name.substr(start, slash - start));
            start = slash + 1;
        }
        if (parts.size() < 4) continue;
        const std::string& kind = parts[0];
        if (kind != "Frame" && kind != "Floor") continue;
        const std::string size = parts[1] + "/" + parts[2];
        const int threads = std::atoi(parts[3].c_str());
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
        (kind == "Floor" ? floors : frames)[size][threads] = entry.time;
    }
    for (const std::string& size : sizes) {
        const std::map<int, double>& size_floors = floors[size];
        const auto floor = size_floors.find(1);
        if (floor == size_floors.end() || floor->second <= 0) continue;
        std::printf("Frame/%s: floor %.3f ms", size.c_str(), floor->second);
        for (const auto& [threads, time] : frames[size]) {
            std::printf("; %d thread%s %.3f ms, frame / floor %.2f", threads, threads == 1 ? "" : "s", time,
                        time / floor->second);
            const auto same = size_floors.find(threads);
            if (threads > 1 && same != size_floors.end() && same->second > 0) {
                std::printf(" (floor on %d threads %.3f ms, frame / that floor %.2f)", threads, same->second,
                            time / same->second);
            }
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lumora::CaseTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    lumora::PrintRatios(reporter.times());
    benchmark::Shutdown();
    return 0;
}
