// Loading a LUV movie against the disk's pace.
//
// The movie, colour 1920 x 1080 frames adding up to LUMORA_LOAD_BENCH_MB megabytes (default 1024),
// is written once into a new folder under LUMORA_LOAD_BENCH_DIR (default TMPDIR, else /tmp), so
// that the disk measured is the one that folder lies on, and removed after the run.
//
// Floor/<cache>: the file read from start to end into one reused 8 MiB buffer, as
// `dd if=movie.luv of=/dev/null bs=8M` reads it: the least any load can cost. Load/<cache>: the
// whole movie loaded by `ReadLuvFile` (and freed, untimed). Stream/<cache>: every frame in turn
// taken from a `MovieStream` (a reader thread and a ring of frame buffers) as fast as it delivers.
// <cache> is `cold` (the file's cached pages are dropped before every iteration, so the disk is
// read) or `warm` (the file is read once before every iteration, untimed, so every page comes from
// memory; the load and the stream drop the pages behind them, so each warm iteration warms the
// file again). After the run one line per kind and cache gives its MB/s and its time / the floor's
// (from the medians when the run has repetitions). Memory: fresh memory of the movie's size written
// once per page, which a load pays for on top of the reading. Paced/reverse:<0|1>: a streamed pass
// at 60 frames a second from a cold file, with the longest wait for a frame and the number of
// frames that waited over a millisecond.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/case_time_reporter.h"
#include "playback/frame_stepper.h"
#include "playback/luv_stream_source.h"
#include "playback/movie_stream.h"
#include "base/log_file.h"
#include "files/little_endian.h"
#include "files/luv.h"
#include "platform/large_pages.h"

namespace lumora {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kFrameBytes = int64_t{kWidth} * kHeight * 3 / 2;
constexpr std::size_t kFloorBlock = std::size_t{8} << 20;

// The movie every case reads, made before the run and removed after it.
struct BenchMovie {
    std::filesystem::path folder;
    std::string file;
    int64_t bytes = 0;
};

BenchMovie g_movie;

int64_t RequestedBytes() {
    const char* megabytes = std::getenv("LUMORA_LOAD_BENCH_MB");
    const long long value = megabytes != nullptr ? std::atoll(megabytes) : 1024;
    return (value > 0 ? value : 1024) * 1000000LL;
}

std::string FolderBase() {
    for (const char* name : {"LUMORA_LOAD_BENCH_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "/tmp";
}

bool WriteAll(int descriptor, const uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Random frames (so that no layer below can shorten them), flushed to the disk and dropped from
// the page cache.
bool MakeMovie(BenchMovie& movie) {
    std::string pattern = FolderBase() + "/lumora-load-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    movie.folder = pattern;
    movie.file = (movie.folder / "movie.luv").string();
    const auto frames = static_cast<int32_t>(std::max<int64_t>(1, RequestedBytes() / kFrameBytes));
    uint8_t header[kLuvHeaderBytes];
    StoreU32(header, kLuvSignature);
    StoreU32(header + 4, kWidth);
    StoreU32(header + 8, kHeight);
    StoreU32(header + 12, static_cast<uint32_t>(frames));
    StoreU32(header + 16, 0);
    const int descriptor = ::open(movie.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    std::vector<uint8_t> frame(static_cast<std::size_t>(kFrameBytes));
    std::mt19937_64 random(7);
    bool written = WriteAll(descriptor, header, sizeof header);
    for (int32_t f = 0; f < frames && written; ++f) {
        for (std::size_t i = 0; i + 8 <= frame.size(); i += 8) {
            const uint64_t value = random();
            std::memcpy(frame.data() + i, &value, 8);
        }
        written = WriteAll(descriptor, frame.data(), frame.size());
    }
    written = written && ::fsync(descriptor) == 0;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
    movie.bytes = kLuvHeaderBytes + frames * kFrameBytes;
    return written;
}

void RemoveMovie(const BenchMovie& movie) {
    std::error_code ignored;
    if (!movie.folder.empty()) std::filesystem::remove_all(movie.folder, ignored);
}

// Reads the whole file into one reused buffer; false when it could not.
bool ReadToNowhere(const std::string& file, std::vector<uint8_t>& block) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    ssize_t got = 0;
    while ((got = ::read(descriptor, block.data(), block.size())) > 0) {
    }
    ::close(descriptor);
    return got == 0;
}

// Before each iteration: the file's pages dropped (cold) or all in the page cache (warm).
bool PrepareCache(bool cold, std::vector<uint8_t>& block) {
    if (!cold) return ReadToNowhere(g_movie.file, block);
    const int descriptor = ::open(g_movie.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
    return true;
}

// PrepareCache outside the iteration's timed part.
bool PrepareCacheUntimed(benchmark::State& state, bool cold, std::vector<uint8_t>& block) {
    state.PauseTiming();
    const bool ready = PrepareCache(cold, block);
    state.ResumeTiming();
    return ready;
}

void Floor(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    std::vector<uint8_t> block(kFloorBlock);
    for (auto _ : state) {
        const bool ready = PrepareCacheUntimed(state, cold, block);
        if (!ready || !ReadToNowhere(g_movie.file, block)) {
            state.SkipWithError("the movie could not be read");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_movie.bytes);
}

// Fresh memory of the movie's size, asked for in large pages as the loader asks, written once per
// page: what filling the movie's block costs before a byte is read.
void Memory(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(g_movie.bytes);
    for (auto _ : state) {
        auto* block = static_cast<uint8_t*>(std::malloc(bytes));
        if (block == nullptr) {
            state.SkipWithError("no memory");
            return;
        }
        PreferLargePages(block, bytes);
        for (std::size_t i = 0; i < bytes; i += 4096) block[i] = 1;
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        std::free(block);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * g_movie.bytes);
}

void Load(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    std::vector<uint8_t> block(kFloorBlock);
    for (auto _ : state) {
        const bool ready = PrepareCacheUntimed(state, cold, block);
        LuvFile luv;
        if (!ready || !ReadLuvFile(&luv, g_movie.file.c_str())) {
            state.SkipWithError(luv.error);
            return;
        }
        benchmark::DoNotOptimize(luv.buffer);
        state.PauseTiming();
        FreeLuvFile(&luv);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * g_movie.bytes);
}

void Stream(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    std::vector<uint8_t> block(kFloorBlock);
    LogFile log;
    for (auto _ : state) {
        const bool ready = PrepareCacheUntimed(state, cold, block);
        if (!ready) {
            state.SkipWithError("the movie could not be read");
            return;
        }
        // One forward pass; the stream is made and its ring filled within the timed part.
        LuvFile header;
        ReadLuvHeader(&header, g_movie.file.c_str());
        MovieStream stream(log, std::make_unique<LuvStreamSource>(g_movie.file), kFrameBytes,
                           FrameStepper(header.frames, 1, false), StreamSlots(kFrameBytes));
        for (int32_t f = 1; f < header.frames; ++f) benchmark::DoNotOptimize(stream.Take(f));
    }
    state.SetBytesProcessed(state.iterations() * g_movie.bytes);
}

// One pass (forward, or forward and back with reverse:1) taken from a cold file at 60 frames a
// second, as the frame loop takes them: how long the longest take waited, and how many frames
// waited more than a millisecond for the disk.
void Paced(benchmark::State& state) {
    const bool reverse = state.range(0) != 0;
    std::vector<uint8_t> block(kFloorBlock);
    LogFile log;
    double longest_ms = 0;
    int64_t late = 0;
    int64_t taken = 0;
    for (auto _ : state) {
        if (!PrepareCache(true, block)) {
            state.SkipWithError("the movie could not be read");
            return;
        }
        LuvFile header;
        ReadLuvHeader(&header, g_movie.file.c_str());
        FrameStepper order(header.frames, 1, reverse);
        MovieStream stream(log, std::make_unique<LuvStreamSource>(g_movie.file), kFrameBytes, order,
                           StreamSlots(kFrameBytes));
        constexpr auto kPeriod = std::chrono::microseconds(16667);
        auto next = std::chrono::steady_clock::now() + kPeriod;
        for (order.Step(); !order.finished(); order.Step()) {
            std::this_thread::sleep_until(next);
            next += kPeriod;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(stream.Take(order.current()));
            const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
            longest_ms = std::max(longest_ms, waited.count());
            late += waited.count() > 1.0 ? 1 : 0;
            ++taken;
        }
    }
    state.counters["longest_wait_ms"] = longest_ms;
    state.counters["late_frames"] = static_cast<double>(late);
    state.counters["frames"] = static_cast<double>(taken);
}

void Caches(benchmark::internal::Benchmark* b) {
    b->ArgName("cold")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(Floor)->Apply(Caches);
BENCHMARK(Memory)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Apply(Caches);
BENCHMARK(Stream)->Apply(Caches);
BENCHMARK(Paced)->ArgName("reverse")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// One line per kind and cache: its MB/s and its time / the floor's.
void PrintRatios(const std::vector<CaseTime>& times) {
    // cache -> kind -> time in ms
    std::map<std::string, std::map<std::string, double>> by_cache;
    for (const CaseTime& entry : times) {
        const std::size_t slash = entry.name.find('/');  // "Load/cold:1/iterations:3/real_time"
        if (slash == std::string::npos) continue;
        const std::string kind = entry.name.substr(0, slash);
        if (kind == "Paced") continue;
        // Memory has no cache to speak of: it is set beside the cold floor.
        const std::string cache = entry.name.find("cold:0") != std::string::npos ? "warm" : "cold";
        by_cache[cache][kind] = entry.time;
    }
    std::printf("Movie of %.1f MB in %s\n", static_cast<double>(g_movie.bytes) / 1e6, g_movie.folder.c_str());
    for (const auto& [cache, kinds] : by_cache) {
        const auto floor = kinds.find("Floor");
        if (floor == kinds.end() || floor->second <= 0) continue;
        for (const auto& [kind, time] : kinds) {
            const double megabytes_per_second = static_cast<double>(g_movie.bytes) / 1e3 / time;
            std::printf("%s/%s: %.0f MB/s, time / floor %.2f\n", kind.c_str(), cache.c_str(), megabytes_per_second,
                        time / floor->second);
        }
    }
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!lumora::MakeMovie(lumora::g_movie)) {
        std::fprintf(stderr, "lumora-load-bench: could not write the movie in %s\n", lumora::FolderBase().c_str());
        lumora::RemoveMovie(lumora::g_movie);
        return 1;
    }
    lumora::CaseTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    lumora::PrintRatios(reporter.times());
    lumora::RemoveMovie(lumora::g_movie);
    benchmark::Shutdown();
    return 0;
}
