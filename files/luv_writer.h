#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/temporary_file.h"

namespace lumora {

// Writes a LUV movie frame by frame: the 20-byte header (signature, width, height, frames, grey, all
// 32-bit little-endian), then each frame's Y plane (width x height bytes) and, for colour, its U and
// V planes ((width / 2) x (height / 2) bytes each). The frame count is whatever was written; it is
// put into the header by Commit. Everything goes to a temporary file beside the final name, which
// appears only when Commit succeeds.
class LuvWriter {
public:
    LuvWriter() = default;
    ~LuvWriter();  // an uncommitted movie is abandoned
    LuvWriter(const LuvWriter&) = delete;
    LuvWriter& operator=(const LuvWriter&) = delete;

    // Starts a movie of width x height (both at least 1). False (with error()) on failure.
    bool Open(const std::string& file_name, int32_t width, int32_t height, bool grey);
    // Appends one frame; u and v are not read for a grey movie.
    bool WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v);
    // Needs at least one frame: fills in the frame count, flushes to disk and renames the file
    // into place.
    bool Commit();
    // Closes and removes the temporary file; the final name is left as it was.
    void Abandon();

    int32_t frames_written() const { return frames_; }
    int64_t y_plane_size() const { return y_plane_size_; }
    int64_t chroma_plane_size() const { return chroma_plane_size_; }  // 0 for grey
    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& message);

    TemporaryFile temporary_;
    std::FILE* file_ = nullptr;
    int32_t frames_ = 0;
    int64_t y_plane_size_ = 0;
    int64_t chroma_plane_size_ = 0;
    std::string error_;
};

}  // namespace lumora
