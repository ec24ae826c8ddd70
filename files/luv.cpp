#include "files/luv.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "files/little_endian.h"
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

void ReleaseAll(LuvFile* luv) {
    std::free(luv->buffer);
    std::free(luv->y_planes);
    std::free(luv->u_planes);
    std::free(luv->v_planes);
    luv->buffer = nullptr;
    luv->y_planes = luv->u_planes = luv->v_planes = nullptr;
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

int ReadLuvHeader(LuvFile* luv, const char* file_name) {
    if (luv == nullptr) return 0;
    if (file_name == nullptr) return Fail(luv, kCouldNotOpen);
    std::FILE* file = OpenRegularFileStream(file_name);
    if (file == nullptr) return Fail(luv, kCouldNotOpen);
    uint8_t header[kLuvHeaderBytes];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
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
    for (std::size_t i = 0; i < count; ++i) {
        luv->y_planes[i] = luv->buffer + static_cast<int64_t>(i) * sizes.frame;
        luv->u_planes[i] = luv->y_planes[i] + sizes.y_plane;
        luv->v_planes[i] = luv->u_planes[i] + sizes.chroma_plane;
    }
    return 1;
}

int ReadLuvFile(LuvFile* luv, const char* file_name) {
    if (luv == nullptr) return 0;
    if (!ReadLuvHeader(luv, file_name)) return 0;
    std::FILE* file = OpenRegularFileStream(file_name);
    if (file == nullptr) return Fail(luv, kCouldNotOpen);
    // The header alone can promise billions of frames: the file's size says how many are there,
    // and nothing is allocated for frames it does not hold.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || status.st_size - kLuvHeaderBytes < LuvTotalSize(luv)) {
        std::fclose(file);
        return Fail(luv, kShortRead);
    }
    if (!AllocateLuvFile(luv, luv->width, luv->height, luv->frames, luv->grey)) {
        std::fclose(file);
        return 0;
    }
    int result = 1;
    const auto total = static_cast<std::size_t>(LuvTotalSize(luv));
    if (std::fseek(file, kLuvHeaderBytes, SEEK_SET) != 0) {
        result = Fail(luv, "Could not seek file");
    } else if (std::fread(luv->buffer, 1, total, file) != total) {
        // One request for the whole movie, so that playback never touches the disk again.
        result = Fail(luv, kShortRead);
    }
    std::fclose(file);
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
