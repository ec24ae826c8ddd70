#pragma once

// Threads that share one frame's work: the calling thread and workers that live from construction
// to destruction. Handing work over allocates nothing: the work is a callable passed by reference,
// and the threads meet through two atomic counters, spinning a little before they sleep, since the
// frame hands over work many times in quick succession.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace lumora {

// The most threads a frame's work is spread over: beyond a handful the bands of the small pyramid
// levels get too thin to pay for the hand-over.
constexpr int kMaxWorkerThreads = 8;

// The processor's cores, at least 1 and at most kMaxWorkerThreads.
int DefaultWorkerThreadCount();

class WorkerThreads {
public:
    // `count` threads in all (1 to kMaxWorkerThreads; outside that range it is clamped): the caller
    // and count - 1 workers started here, each running before the constructor returns. A worker the system refuses to start leaves fewer threads,
    // as count() says; the work is the same whoever does it.
    explicit WorkerThreads(int count);
    // Stops and joins the workers.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    int count() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls work(chunk, thread) once for every chunk from 0 to chunks - 1, spread over the threads.
    // Each thread has a share, an equal run of consecutive chunks (thread t the t-th run), and takes
    // its share's chunks in order; then it takes what is left of the other shares, from their far
    // ends. Chunks that lie near each other in memory, numbered in order, thus stay on one thread
    // from one call to the next, in its cache, while a thread that the system holds back leaves its
    // chunks to the others. `thread` (0 to count() - 1) names the thread, 0 being the caller. Returns when every chunk is done; everything the chunks wrote is then
    // visible to the caller, and everything the caller wrote before was visible to the chunks.
    // Only chunks that were taken are waited for, not a worker that has yet to wake up. With one
    // chunk, or one thread, the caller does all chunks itself without waking anyone. `work` must
    // not throw (handed over, a throw ends the program). One caller at a time.
    template <typename Work>
    void ForEachChunk(int chunks, Work&& work) {
        if (chunks <= 0) return;
        if (chunks == 1 || workers_.empty()) {
            for (int chunk = 0; chunk < chunks; ++chunk) work(chunk, 0);
            return;
        }
        // The work stays where it is; the workers get its address and a function that knows its type.
        using Type = std::remove_reference_t<Work>;
        Dispatch(chunks, &CallChunk<Type>, const_cast<void*>(static_cast<const void*>(std::addressof(work))));
    }

private:
    using ChunkFunction = void (*)(void* work, int chunk, int thread);

    template <typename Work>
    static void CallChunk(void* work, int chunk, int thread) noexcept {
        (*static_cast<Work*>(work))(chunk, thread);
    }

    void Dispatch(int chunks, ChunkFunction function, void* work);
    // Takes chunks until none is left: those of its own share, then the others'.
    void TakeChunks(int thread);
    // Runs one chunk and counts it done.
    void RunChunk(int chunk, int thread);
    void WaitUntilDone(int chunks);
    void WorkerLoop(int thread);

    // The job being handed over: written by the caller before the generation moves on, read by the
    // workers after they have seen it move.
    ChunkFunction function_ = nullptr;
    void* work_ = nullptr;
    int chunks_ = 0;
    bool stopping_ = false;

    // The chunks of a thread's share not yet taken, from `first` to `end` - 1, as first | end << 32:
    // the owner takes the first, the others the last.
    struct alignas(64) Share {
        std::atomic<std::uint64_t> left{0};
    };

    // Each on a cache line of its own: the threads spin on some while they count on others.
    alignas(64) std::atomic<std::uint32_t> generation_{0};
    alignas(64) std::atomic<int> active_{0};  // workers looking at the current job
    alignas(64) std::atomic<int> done_chunks_{0};
    std::atomic<int> started_{0};  // workers that have begun to run
    Share shares_[kMaxWorkerThreads];

    std::vector<std::thread> workers_;
};

}  // namespace lumora
