#include "files/luv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "files/little_endian.h"
#include "platform/large_pages.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

const char kNoError[] = "No error";
const char kCouldNotOpen[] = "Could not open file for reading";
const char kShortRead[] = "Could not read correct number of bytes from file";
const char kTooLarge[] = "LUV movie is too large for this machine's address space";

int Fail(LuvFile* luv, const char* message) {
    luv->error = message;
    return 0;
}

// The sizes of a movie, or false when a product overflows 64-bit arithmetic.
struct Sizes {
    int64_t y_plane = 0;
    int64_t chroma_plane = 0;
    int64_t frame = 0;
    int64_t total = 0;
};

bool ComputeSizes(int64_t width, int64_t height, int64_t frames, int32_t grey, Sizes* sizes) {
    if (width < 0 || height < 0 || frames < 0) return false;
    sizes->chroma_plane = grey == 0 ? (height / 2) * (width / 2) : 0;
    return !__builtin_mul_overflow(width, height, &sizes->y_plane) &&
           !__builtin_add_overflow(sizes->y_plane, 2 * sizes->chroma_plane, &sizes->frame) &&
           !__builtin_mul_overflow(sizes->frame, frames, &sizes->total);
}

Sizes SizesOf(const LuvFile* luv) {
    Sizes sizes;
    if (luv == nullptr || !ComputeSizes(luv->width, luv->height, luv->frames, luv->grey, &sizes)) {
        return Sizes{};
    }
    return sizes;
}

// Reads of this size keep the disk streaming while costing few system calls; the page cache
// behind the read is dropped in steps of kDropBlock.
constexpr int64_t kReadBlock = int64_t{8} << 20;
constexpr int64_t kDropBlock = int64_t{64} << 20;
// A multiple of every page size: a drop starts on a page boundary, so no page is left between
// two drops.
constexpr int64_t kDropAlignment = int64_t{1} << 20;

void ReleaseAll(LuvFile* luv) {
    std::free(luv->buffer);
    std::free(luv->y_planes);
    std::free(luv->u_planes);
    std::free(luv->v_planes);
    luv->buffer = nullptr;
    luv->y_planes = luv->u_planes = luv->v_planes = nullptr;
}

int ReadFrames(LuvFile* luv, int descriptor, LuvReadProgress progress, void* context) {
    if (!ReadLuvHeaderFromDescriptor(luv, descriptor)) return 0;
    // The header alone can promise billions of frames: the file's size says how many are there,
    // and nothing is allocated for frames it does not hold.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size - kLuvHeaderBytes < LuvTotalSize(luv)) {
        return Fail(luv, kShortRead);
    }
    if (!AllocateLuvFile(luv, luv->width, luv->height, luv->frames, luv->grey)) return 0;
    if (::lseek(descriptor, kLuvHeaderBytes, SEEK_SET) != kLuvHeaderBytes) return Fail(luv, "Could not seek file");

    // Straight into the movie's block, so that playback never touches the disk again. The kernel
    // reads further ahead for a file read from start to end.
    const int64_t total = LuvTotalSize(luv);
    ::posix_fadvise(descriptor, kLuvHeaderBytes, total, POSIX_FADV_SEQUENTIAL);
    int64_t done = 0;
    int64_t dropped_to = 0;  // file offset up to which the cached pages have been let go
    while (done < total) {
        const auto request = static_cast<std::size_t>(std::min(kReadBlock, total - done));
        const ssize_t got = ::read(descriptor, luv->buffer + done, request);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Fail(luv, kShortRead);
        done += got;
        // The frames are in the block now: their copy in the page cache would only hold the movie
        // in memory a second time.
        const int64_t read_to = kLuvHeaderBytes + done;
        if (read_to - dropped_to >= kDropBlock || done == total) {
            ::posix_fadvise(descriptor, dropped_to, read_to - dropped_to, POSIX_FADV_DONTNEED);
            dropped_to = read_to / kDropAlignment * kDropAlignment;
        }
        if (progress != nullptr) progress(context, done, total);
    }
    return 1;
}

}  // namespace

const char* CheckLuvHeader(int32_t width, int32_t height, int32_t frames, int32_t grey) {
    if (width < 1 || height < 1 || frames < 1) {
        return "Invalid LUV header: width, height and frames must be at least 1";
    }
    if (grey != 0 && grey != 1) return "Invalid LUV header: grey must be 0 or 1";
    Sizes sizes;
    if (!ComputeSizes(width, height, frames, grey, &sizes) ||
        static_cast<uint64_t>(sizes.total) > static_cast<uint64_t>(PTRDIFF_MAX) ||
        static_cast<uint64_t>(sizes.total) > SIZE_MAX) {
        return kTooLarge;
    }
    return nullptr;
}

int ReadLuvHeaderFromDescriptor(LuvFile* luv, int descriptor) {
    if (luv == nullptr) return 0;
    uint8_t header[kLuvHeaderBytes];
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t part = ::pread(descriptor, header + got, sizeof header - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
    }
    if (got < 4 || LoadU32(header) != kLuvSignature) return Fail(luv, kBadLuvSignature);
    if (got < sizeof header) return Fail(luv, "LUV header is cut short");
    const auto width = static_cast<int32_t>(LoadU32(header + 4));
    const auto height = static_cast<int32_t>(LoadU32(header + 8));
    const auto frames = static_cast<int32_t>(LoadU32(header + 12));
    const auto grey = static_cast<int32_t>(LoadU32(header + 16));
    // Refused before they reach the record: everything downstream relies on these limits.
    if (const char* refusal = CheckLuvHeader(width, height, frames, grey)) return Fail(luv, refusal);
    luv->width = width;
    luv->height = height;
    luv->frames = frames;
    luv->grey = grey;
    return 1;
}

int ReadLuvHeader(LuvFile* luv, const char* file_name) {
    if (luv == nullptr) return 0;
    const int descriptor = file_name == nullptr ? -1 : OpenRegularFileForReading(file_name);
    if (descriptor < 0) return Fail(luv, kCouldNotOpen);
    const int result = ReadLuvHeaderFromDescriptor(luv, descriptor);
    ::close(descriptor);
    return result;
}

int AllocateLuvFile(LuvFile* luv, int32_t width, int32_t height, int32_t frames, int32_t grey) {
    if (luv == nullptr) return 0;
    if (const char* refusal = CheckLuvHeader(width, height, frames, grey)) return Fail(luv, refusal);
    ReleaseAll(luv);  // a second allocation must not leak the first
    luv->width = width;
    luv->height = height;
    luv->frames = frames;
    luv->grey = grey;
    luv->error = kNoError;

    const Sizes sizes = SizesOf(luv);
    const auto count = static_cast<std::size_t>(frames);
    luv->buffer = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(sizes.total)));
    luv->y_planes = static_cast<uint8_t**>(std::calloc(count, sizeof(uint8_t*)));
    luv->u_planes = static_cast<uint8_t**>(std::calloc(count, sizeof(uint8_t*)));
    luv->v_planes = static_cast<uint8_t**>(std::calloc(count, sizeof(uint8_t*)));
    if (luv->buffer == nullptr || luv->y_planes == nullptr || luv->u_planes == nullptr ||
        luv->v_planes == nullptr) {
        ReleaseAll(luv);
        return Fail(luv, "Memory allocation error");
    }
    // Filling a movie-sized block page by page costs more than reading it from the disk.
    PreferLargePages(luv->buffer, static_cast<std::size_t>(sizes.total));
    for (std::size_t i = 0; i < count; ++i) {
        luv->y_planes[i] = luv->buffer + static_cast<int64_t>(i) * sizes.frame;
        luv->u_planes[i] = luv->y_planes[i] + sizes.y_plane;
        luv->v_planes[i] = luv->u_planes[i] + sizes.chroma_plane;
    }
    return 1;
}

int ReadLuvFile(LuvFile* luv, const char* file_name) {
    return ReadLuvFileWithProgress(luv, file_name, nullptr, nullptr);
}

int ReadLuvFileWithProgress(LuvFile* luv, const char* file_name, LuvReadProgress progress, void* context) {
    if (luv == nullptr) return 0;
    const int descriptor = file_name == nullptr ? -1 : OpenRegularFileForReading(file_name);
    if (descriptor < 0) return Fail(luv, kCouldNotOpen);
    const int result = ReadFrames(luv, descriptor, progress, context);
    ::close(descriptor);
    return result;
}

int FreeLuvFile(LuvFile* luv) {
    if (luv == nullptr) return 0;
    ReleaseAll(luv);
    luv->error = kNoError;
    return 1;
}

int64_t LuvYPlaneSize(const LuvFile* luv) { return SizesOf(luv).y_plane; }
int64_t LuvUPlaneSize(const LuvFile* luv) { return SizesOf(luv).chroma_plane; }
int64_t LuvVPlaneSize(const LuvFile* luv) { return SizesOf(luv).chroma_plane; }
int64_t LuvFrameSize(const LuvFile* luv) { return SizesOf(luv).frame; }
int64_t LuvTotalSize(const LuvFile* luv) { return SizesOf(luv).total; }

}  // namespace lumora
