/*
 * Writes a LUV movie through a TemporaryFile. Open checks the size against the reader's limits,
 * creates the temporary file, opens a stdio stream on it and writes a header whose frame count is
 * 0. WriteFrame appends planes and counts frames. Commit patches the count, flushes, syncs and
 * closes, then hands the file to the TemporaryFile to take the final name. Every failure goes
 * through Fail, which records the message and abandons the file, so Open is needed again before
 * any further write.
 */
#include "files/luv_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/little_endian.h"
#include "files/luv.h"

namespace lumora {

LuvWriter::~LuvWriter() { Abandon(); }

bool LuvWriter::Fail(const std::string& message) {
    error_ = message;
    Abandon();
    return false;
}

bool LuvWriter::Open(const std::string& file_name, int32_t width, int32_t height, bool grey) {
    // Starting again drops any movie in progress, and the frame count restarts at zero.
    Abandon();
    frames_ = 0;
    // The same limits the reader will apply, checked with one frame.
    LuvFile sizes;
    // A frame count of 1 bounds the size of one frame. The whole movie's total is checked by the
    // reader when it reads the file.
    const char* refusal = CheckLuvHeader(width, height, 1, grey ? 1 : 0);
    if (refusal != nullptr) return Fail(refusal);
    sizes.width = width;
    sizes.height = height;
    sizes.frames = 1;
    sizes.grey = grey ? 1 : 0;
    // The local record only carries the dimensions into the size helpers. For 640x480 colour, the
    // Y plane is 307200 bytes and each chroma plane 76800; for grey, the chroma plane size is 0.
    y_plane_size_ = LuvYPlaneSize(&sizes);
    chroma_plane_size_ = LuvUPlaneSize(&sizes);

    if (!temporary_.Create(file_name)) return Fail(temporary_.error());
    file_ = temporary_.OpenStream("wb");
    if (file_ == nullptr) return Fail("Could not open " + file_name + " for writing: " + std::strerror(errno));
    uint8_t header[kLuvHeaderBytes];
    StoreU32(header, kLuvSignature);
    StoreU32(header + 4, static_cast<uint32_t>(width));
    StoreU32(header + 8, static_cast<uint32_t>(height));
    StoreU32(header + 12, 0);  // the frame count, filled in by Commit
    StoreU32(header + 16, grey ? 1 : 0);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        return Fail("Could not write " + file_name);
    }
    return true;
}

bool LuvWriter::WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    if (file_ == nullptr) return Fail("No movie is open for writing");
    // The count is stored in a 32-bit header field, so no frame is accepted once INT32_MAX have
    // been written.
    if (frames_ == INT32_MAX) return Fail("Too many frames for a LUV movie");
    const auto y_bytes = static_cast<std::size_t>(y_plane_size_);
    const auto c_bytes = static_cast<std::size_t>(chroma_plane_size_);
    // For a grey movie c_bytes is 0, so u and v are never passed to fwrite.
    if (std::fwrite(y, 1, y_bytes, file_) != y_bytes ||
        (c_bytes > 0 && (std::fwrite(u, 1, c_bytes, file_) != c_bytes ||
                         std::fwrite(v, 1, c_bytes, file_) != c_bytes))) {
        return Fail("Could not write " + temporary_.final_name() + ": " + std::strerror(errno));
    }
    ++frames_;
    return true;
}

bool LuvWriter::Commit() {
    if (file_ == nullptr) return Fail("No movie is open for writing");
    if (frames_ < 1) return Fail("A LUV movie needs at least one frame");
    uint8_t count[4];
    StoreU32(count, static_cast<uint32_t>(frames_));
    const std::string name = temporary_.final_name();
    // fsync is refused by devices (/dev/null as the output): that loses nothing.
    if (std::fseek(file_, 12, SEEK_SET) != 0 || std::fwrite(count, 1, 4, file_) != 4 ||
        std::fflush(file_) != 0 || (::fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS)) {
        return Fail("Could not write " + name + ": " + std::strerror(errno));
    }
    const int closed = std::fclose(file_);
    // file_ is cleared before the close result is checked, so the Abandon inside Fail does not
    // close the stream a second time.
    file_ = nullptr;
    if (closed != 0) return Fail("Could not write " + name + ": " + std::strerror(errno));
    if (!temporary_.Commit()) return Fail(temporary_.error());
    return true;
}

void LuvWriter::Abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    temporary_.Discard();
}

}  // namespace lumora
