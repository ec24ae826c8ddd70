/*
 * Plays a LUV movie from its file. OpenLuvStream reads the header through
 * ReadLuvHeaderFromDescriptor, checks that the file holds every promised frame, and records the
 * file's device, inode, size and modification time. ReadLuvStreamFrame then fetches frames with
 * positioned reads on the kept descriptor, and CheckLuvStreamFile compares the file's present
 * state with that snapshot. Each failure leaves a fixed message in `error` and its figures in
 * `detail`.
 */
#include "files/luv_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"

namespace lumora {
namespace {

const char kCutShort[] = "The movie file was cut short while it was playing";
const char kChanged[] = "The movie file changed while it was playing";
const char kReadFailed[] = "Could not read the movie file while it was playing";

int Fail(LuvStream* stream, const char* message) {
    stream->error = message;
    return 0;
}

// This is the snapshot CheckLuvStreamFile compares against. Both seconds and nanoseconds are kept,
// so a change within the same second still shows wherever the filesystem records it.
void Remember(LuvStream* stream, const struct stat& status) {
    stream->device = status.st_dev;
    stream->inode = status.st_ino;
    stream->size = status.st_size;
    stream->modified_seconds = status.st_mtim.tv_sec;
    stream->modified_nanoseconds = status.st_mtim.tv_nsec;
}

}  // namespace

int OpenLuvStream(LuvStream* stream, const char* file_name) {
    if (stream == nullptr) return 0;
    // Any earlier descriptor is closed first. On every failure below, the record stays closed,
    // with descriptor -1.
    CloseLuvStream(stream);
    stream->detail[0] = '\0';
    const int descriptor = file_name == nullptr ? -1 : OpenRegularFileForReading(file_name);
    if (descriptor < 0) return Fail(stream, "Could not open file for reading");
    struct stat status {};
    if (!ReadLuvHeaderFromDescriptor(&stream->header, descriptor)) {
        ::close(descriptor);
        // The header reader leaves its message in the nested record, and the stream passes the
        // same string on.
        return Fail(stream, stream->header.error);
    }
    // A file shorter than the header plus every frame is refused now. For example, a 640x480
    // colour movie of 10 frames has 460800-byte frames (307200 + 2 * 76800), so it needs at least
    // 20 + 4608000 bytes.
    if (::fstat(descriptor, &status) != 0 ||
        status.st_size - kLuvHeaderBytes < LuvTotalSize(&stream->header)) {
        ::close(descriptor);
        return Fail(stream, "Could not read correct number of bytes from file");
    }
    // The descriptor is kept only after both checks pass, and the snapshot comes from the same
    // fstat as the size check.
    stream->descriptor = descriptor;
    Remember(stream, status);
    stream->error = "No error";
    return 1;
}

int ReadLuvStreamFrame(LuvStream* stream, int32_t frame, uint8_t* destination) {
    if (stream == nullptr) return 0;
    const int64_t frame_size = LuvFrameSize(&stream->header);
    // frame_size is 64-bit, so the offset of a late frame in a large movie is computed without
    // 32-bit overflow.
    const int64_t start = kLuvHeaderBytes + frame * frame_size;
    int64_t done = 0;
    // pread may return fewer bytes than asked, so the loop resumes where it stopped and retries on
    // EINTR. A return of 0 means the file ended before the frame was complete.
    while (done < frame_size) {
        const ssize_t got = ::pread(stream->descriptor, destination + done,
                                    static_cast<std::size_t>(frame_size - done), static_cast<off_t>(start + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::snprintf(stream->detail, sizeof stream->detail, "frame %" PRId32 ": %s", frame,
                          std::strerror(errno));
            return Fail(stream, kReadFailed);
        }
        if (got == 0) {
            std::snprintf(stream->detail, sizeof stream->detail,
                          "only %" PRId64 " of the %" PRId64 " bytes of frame %" PRId32 " were there to read", done,
                          frame_size, frame);
            return Fail(stream, kCutShort);
        }
        done += got;
    }
    ::posix_fadvise(stream->descriptor, start, frame_size, POSIX_FADV_DONTNEED);
    return 1;
}

int CheckLuvStreamFile(LuvStream* stream, const char* file_name) {
    if (stream == nullptr) return 0;
    struct stat status {};
    if (::fstat(stream->descriptor, &status) != 0) {
        std::snprintf(stream->detail, sizeof stream->detail, "%s", std::strerror(errno));
        return Fail(stream, kReadFailed);
    }
    // Shrinking is tested first and reported as cut short. Any other size change, or a new
    // modification time, counts as a rewrite.
    if (status.st_size < stream->size) {
        std::snprintf(stream->detail, sizeof stream->detail, "the file shrank from %" PRId64 " to %" PRId64 " bytes",
                      stream->size, static_cast<int64_t>(status.st_size));
        return Fail(stream, kCutShort);
    }
    if (status.st_size != stream->size || status.st_mtim.tv_sec != stream->modified_seconds ||
        status.st_mtim.tv_nsec != stream->modified_nanoseconds) {
        std::snprintf(stream->detail, sizeof stream->detail, "the file was written to (its %s changed)",
                      status.st_size != stream->size ? "size" : "modification time");
        return Fail(stream, kChanged);
    }
    struct stat named {};
    // Equal device and inode mean the name still leads to the open file; a different pair means
    // another file was put in its place.
    if (file_name != nullptr && ::stat(file_name, &named) == 0 &&
        (named.st_dev != status.st_dev || named.st_ino != status.st_ino)) {
        std::snprintf(stream->detail, sizeof stream->detail, "the name now leads to another file");
        return Fail(stream, kChanged);
    }
    return 1;
}

int CloseLuvStream(LuvStream* stream) {
    if (stream == nullptr) return 0;
    // A descriptor of -1 marks the record as closed, so later opens and closes skip it.
    if (stream->descriptor >= 0) ::close(stream->descriptor);
    stream->descriptor = -1;
    return 1;
}

}  // namespace lumora
