#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora {

// What a YUV4MPEG2 stream says about its pictures. Only progressive 4:2:0 and mono streams are
// accepted. Its chroma planes are ceil(width / 2) x ceil(height / 2).
struct Y4mFormat {
    int32_t width = 0;
    int32_t height = 0;
    bool mono = false;
    std::string rate;    // F, as in the stream ("25:1"); empty when the stream gives none
    std::string aspect;  // A, likewise
};

int64_t Y4mLumaSize(const Y4mFormat& format);
int64_t Y4mChromaSize(const Y4mFormat& format);  // of one chroma plane; 0 for mono

// Reads a stream: the header on construction, then frame by frame. Every problem is thrown as a
// lumora::Failure that names the stream.
class Y4mReader {
public:
    Y4mReader(std::FILE* file, std::string name);

    const Y4mFormat& format() const { return format_; }
    // Reads the next frame's planes (u and v unused for mono). False at the end of the stream;
    // a frame cut short is an error.
    bool ReadFrame(uint8_t* y, uint8_t* u, uint8_t* v);
    int32_t frames_read() const { return frames_; }

private:
    // One line without its '\n'; false if the stream ends before any byte of it.
    bool ReadLine(std::string* line, const char* what);
    void ReadPlane(uint8_t* plane, int64_t bytes);
    // Throws when one frame as the header describes it is longer than what the file holds after
    // the header, or (for a pipe) larger than the memory there is.
    void CheckFrameSize() const;

    std::FILE* file_;
    std::string name_;
    Y4mFormat format_;
    int32_t frames_ = 0;
};

// The stream header for the given format, with its frame rate and aspect ratio.
std::string Y4mHeaderLine(const Y4mFormat& format);

}  // namespace lumora
