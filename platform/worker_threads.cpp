#include "platform/worker_threads.h"

#include <algorithm>
#include <system_error>

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// How long a thread that waits spins before it sleeps. The frame hands work over several times
// within a fraction of a millisecond; sleeping between those hand-overs would cost more than the
// work of a small level. Between frames the workers sleep.
constexpr std::int64_t kSpinMicroseconds = 50;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until `ready()` holds or the spin time is up; returns whether it holds.
template <typename Ready>
bool SpinUntil(Ready ready) {
    const std::int64_t start = MonotonicMicroseconds();
    for (unsigned spins = 1;; ++spins) {
        if (ready()) return true;
        Pause();
        if (spins % 64 == 0 && MonotonicMicroseconds() - start > kSpinMicroseconds) return false;
    }
}

}  // namespace

int DefaultWorkerThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxWorkerThreads)));
}

// The generation numbers the jobs: even while a job is open (or the last one is finished), odd
// while the caller sets up the next one. A worker looks at a job only inside `active_`, and the
// caller changes the job only once no worker is inside, so a worker that wakes late, after its job
// was done by the others, never sees half of one job and half of the next.
WorkerThreads::WorkerThreads(int count) {
    const int wanted = std::clamp(count, 1, kMaxWorkerThreads);
    workers_.reserve(static_cast<std::size_t>(wanted - 1));
    for (int thread = 1; thread < wanted; ++thread) {
        try {
            workers_.emplace_back([this, thread] { WorkerLoop(thread); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // Each thread's start-up (the system's, and a sanitizer's bookkeeping) is paid for here, before
    // the first job, rather than in the middle of the first frames.
    const int expected = static_cast<int>(workers_.size());
    for (int started = started_.load(); started < expected; started = started_.load()) started_.wait(started);
}

WorkerThreads::~WorkerThreads() {
    generation_.fetch_add(1);
    while (active_.load() != 0) std::this_thread::yield();
    stopping_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerThreads::Dispatch(int chunks, ChunkFunction function, void* work) {
    // Close the finished job; a worker still looking at it has no chunk left to take and leaves.
    generation_.fetch_add(1);
    if (!SpinUntil([this] { return active_.load() == 0; })) {
        while (active_.load() != 0) std::this_thread::yield();
    }
    function_ = function;
    work_ = work;
    chunks_ = chunks;
    const auto threads = static_cast<std::int64_t>(count());
    for (std::int64_t thread = 0; thread < threads; ++thread) {
        const auto first = static_cast<std::uint64_t>(chunks * thread / threads);
        const auto end = static_cast<std::uint64_t>(chunks * (thread + 1) / threads);
        shares_[thread].left.store(first | end << 32, std::memory_order_relaxed);
    }
    done_chunks_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();

    TakeChunks(0);
    WaitUntilDone(chunks);
}

namespace {

// Takes the first (or the last) chunk left of a share; -1 when none is left.
int TakeFrom(std::atomic<std::uint64_t>& left, bool first) {
    std::uint64_t range = left.load(std::memory_order_relaxed);
    for (;;) {
        const auto begin = static_cast<std::uint32_t>(range);
        const auto end = static_cast<std::uint32_t>(range >> 32);
        if (begin >= end) return -1;
        const std::uint64_t rest = first ? (range + 1) : (begin | static_cast<std::uint64_t>(end - 1) << 32);
        if (left.compare_exchange_weak(range, rest, std::memory_order_relaxed)) {
            return static_cast<int>(first ? begin : end - 1);
        }
    }
}

}  // namespace

void WorkerThreads::TakeChunks(int thread) {
    const int threads = count();
    for (int chunk = TakeFrom(shares_[thread].left, true); chunk >= 0; chunk = TakeFrom(shares_[thread].left, true)) {
        RunChunk(chunk, thread);
    }
    for (int other = 1; other < threads; ++other) {
        std::atomic<std::uint64_t>& left = shares_[(thread + other) % threads].left;
        for (int chunk = TakeFrom(left, false); chunk >= 0; chunk = TakeFrom(left, false)) RunChunk(chunk, thread);
    }
}

void WorkerThreads::RunChunk(int chunk, int thread) {
    function_(work_, chunk, thread);
    if (done_chunks_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks_) done_chunks_.notify_one();
}

void WorkerThreads::WaitUntilDone(int chunks) {
    // Only chunks somebody took are waited for: a worker that has not woken up yet is not.
    if (SpinUntil([&] { return done_chunks_.load(std::memory_order_acquire) == chunks; })) return;
    for (int done = done_chunks_.load(std::memory_order_acquire); done != chunks;
         done = done_chunks_.load(std::memory_order_acquire)) {
        done_chunks_.wait(done, std::memory_order_acquire);
    }
}

void WorkerThreads::WorkerLoop(int thread) {
    started_.fetch_add(1);
    started_.notify_all();
    std::uint32_t seen = 0;
    for (;;) {
        if (!SpinUntil([&] { return generation_.load(std::memory_order_relaxed) != seen; })) {
            generation_.wait(seen, std::memory_order_relaxed);
        }
        active_.fetch_add(1);
        seen = generation_.load();
        if (seen % 2 == 1) {
            // The caller is setting up a job: wait for it to open.
            active_.fetch_sub(1, std::memory_order_release);
            continue;
        }
        if (stopping_) {
            active_.fetch_sub(1, std::memory_order_release);
            return;
        }
        TakeChunks(thread);
        active_.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace lumora
