/*
 * Reads YUV4MPEG2 video from a FILE and writes the matching header line. The constructor reads the
 * stream header and fills format_. It then checks that one frame, as the header describes it, can
 * fit in the rest of a regular file, or in memory when the input is a pipe. After that, ReadFrame
 * is called again and again: each call reads a FRAME line through ReadLine, then the luma plane
 * and (unless mono) two chroma planes through ReadPlane, straight into the caller's buffers.
 * frames_ counts finished frames and names the frame in error messages. Every problem is thrown as
 * a Failure starting with the stream's name.
 */
#include "tools/luvtool/y4m.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "platform/available_memory.h"

namespace lumora {
namespace {

// Frame and stream headers are short; a longer line means this isn't a YUV4MPEG2 stream.
constexpr std::size_t kMaxLine = 65536;

// Succeeds only when the whole text is a decimal number above zero: "640" passes, while "640x",
// "", "0" and "-5" fail. *value may already hold a parsed number when this returns false.
bool ParsePositive(std::string_view text, int32_t* value) {
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && next == end && *value > 0;
}

}  // namespace

int64_t Y4mLumaSize(const Y4mFormat& format) {
    // Widened to 64 bits before multiplying, so two int32 sizes cannot overflow; for example, 1920
    // x 1080 gives 2073600.
    return static_cast<int64_t>(format.width) * format.height;
}

int64_t Y4mChromaSize(const Y4mFormat& format) {
    if (format.mono) return 0;
    // Width and height are each halved, rounding up: a 5 x 3 picture has 3 x 2 = 6 bytes in each
    // chroma plane.
    return (static_cast<int64_t>(format.width) + 1) / 2 * ((static_cast<int64_t>(format.height) + 1) / 2);
}

Y4mReader::Y4mReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    std::string line;
    // A false ReadLine means the stream is empty. The magic word must stand alone or be followed
    // by a space, so "YUV4MPEG2X" is refused.
    if (!ReadLine(&line, "stream header") || !(line == "YUV4MPEG2" || line.starts_with("YUV4MPEG2 "))) {
        throw Failure(name_ + ": not a YUV4MPEG2 stream (it must start with \"YUV4MPEG2 \")");
    }
    std::string colour_space = "420jpeg";  // the stream format's default
    bool has_width = false;
    bool has_height = false;
    std::string_view rest(line);
    // What remains is empty or starts with the space before the first tag.
    rest.remove_prefix(std::strlen("YUV4MPEG2"));
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        // Tokens are split on single spaces; two spaces in a row give an empty token, which the
        // next line skips.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (token.empty()) continue;
        // The first letter is the tag and the rest is its value; the token is not empty here, so
        // substr(1) is in range.
        const std::string_view value = token.substr(1);
        switch (token[0]) {
            case 'W':
                // A repeated W replaces the earlier one, and only the last one decides has_width.
                has_width = ParsePositive(value, &format_.width);
                if (!has_width) throw Failure(name_ + ": invalid width W" + std::string(value));
                break;
            case 'H':
                has_height = ParsePositive(value, &format_.height);
                if (!has_height) throw Failure(name_ + ": invalid height H" + std::string(value));
                break;
            // The rate and aspect are kept as text, unchecked, so that Y4mHeaderLine can write
            // them back as they came.
            case 'F': format_.rate = value; break;
            case 'A': format_.aspect = value; break;
            case 'C': colour_space = value; break;
            case 'I':
                // "?" (interlacing unknown) is read as progressive.
                if (value != "p" && value != "?") {
                    throw Failure(name_ + ": interlaced stream (I" + std::string(value) +
                                  ") refused: only progressive (Ip) streams can be imported");
                }
                break;
            default: break;  // X comments and tags of later versions
        }
    }
    if (!has_width || !has_height) throw Failure(name_ + ": the stream header gives no width (W) or height (H)");
    // The four 4:2:0 names are all read with the same plane sizes; only mono changes the layout.
    if (colour_space == "mono") {
        format_.mono = true;
    } else if (colour_space != "420" && colour_space != "420jpeg" && colour_space != "420paldv" &&
               colour_space != "420mpeg2") {
        throw Failure(name_ + ": colour space C" + colour_space +
                      " refused: only 4:2:0 (C420, C420jpeg, C420paldv, C420mpeg2) and mono (Cmono) "
                      "streams can be imported");
    }
    // This must come after format_ is complete and while the file position is still just past the
    // header line, because CheckFrameSize measures from there.
    CheckFrameSize();
}

// A frame counts its "FRAME\n" line as well, so W640 H480 needs 6 + 307200 + 2 x 76800 = 460806
// bytes.
void Y4mReader::CheckFrameSize() const {
    // Measured before a frame's buffers are allocated: a header may promise frames of exabytes.
    const int64_t frame_bytes =
        static_cast<int64_t>(std::strlen("FRAME\n")) + Y4mLumaSize(format_) + 2 * Y4mChromaSize(format_);
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about a chain of + here.
    std::string size = "W";
    size += std::to_string(format_.width);
    size += " H";
    size += std::to_string(format_.height);
    struct stat status {};
    // Only a regular file has a known length; a pipe, or an fstat failure, falls through to the
    // memory check.
    if (::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
        const off_t at = ::ftello(file_);
        // If ftello fails, the whole file size is taken as what is left.
        const int64_t left = at < 0 ? status.st_size : status.st_size - at;
        // A regular file with nothing after its header is refused here, although ReadFrame alone
        // would just report the end.
        if (left <= 0) throw Failure(name_ + ": the stream holds no frames");
        // Only the first frame is weighed against the file; a later frame cut short is caught by
        // ReadPlane.
        if (frame_bytes > left) {
            throw Failure(name_ + ": the header's " + size + " makes a frame of " + std::to_string(frame_bytes) +
                          " bytes, more than the " + std::to_string(left) + " bytes the file holds after it");
        }
        return;
    }
    // A pipe's length is only known once it is read: its frames must at least fit in memory, twice
    // (the stream's planes and the movie's).
    const int64_t available = AvailableMemoryBytes();
    // A negative figure means the memory is unknown, and the check is skipped.
    if (available >= 0 && frame_bytes > available / 2) {
        throw Failure(name_ + ": the header's " + size + " makes a frame of " + std::to_string(frame_bytes) +
                      " bytes, more than the memory there is to read it (" + std::to_string(available) +
                      " bytes available)");
    }
}

// Reads one byte at a time so that nothing past the newline is taken, which leaves the file at the
// first plane byte. An empty line ("\n") returns true with an empty string.
bool Y4mReader::ReadLine(std::string* line, const char* what) {
    line->clear();
    for (;;) {
        const int c = std::getc(file_);
        if (c == '\n') return true;
        if (c == EOF) {
            if (std::ferror(file_)) throw Failure(name_ + ": read error in the " + what);
            if (line->empty()) return false;
            throw Failure(name_ + ": the " + std::string(what) + " is cut short");
        }
        // Checked before each push, so a line of exactly kMaxLine bytes followed by '\n' is still
        // accepted.
        if (line->size() == kMaxLine) throw Failure(name_ + ": " + what + " too long; is this a YUV4MPEG2 stream?");
        line->push_back(static_cast<char>(c));
    }
}

void Y4mReader::ReadPlane(uint8_t* plane, int64_t bytes) {
    // A short count, whether from the end of the file or from an error, is reported as a cut-short
    // frame, numbered from 0 by frames_.
    const std::size_t got = std::fread(plane, 1, static_cast<std::size_t>(bytes), file_);
    if (got != static_cast<std::size_t>(bytes)) {
        throw Failure(name_ + ": frame " + std::to_string(frames_) + " is cut short");
    }
}

bool Y4mReader::ReadFrame(uint8_t* y, uint8_t* u, uint8_t* v) {
    std::string line;
    // frames_ is raised only after a whole frame is read, so the first frame is called "frame 0".
    const std::string what = "header of frame " + std::to_string(frames_);
    // The only clean end is the file ending before the first byte of a frame header.
    if (!ReadLine(&line, what.c_str())) return false;
    // Frame parameters after "FRAME " are ignored.
    if (!(line == "FRAME" || line.starts_with("FRAME "))) {
        throw Failure(name_ + ": frame " + std::to_string(frames_) + " does not start with FRAME");
    }
    ReadPlane(y, Y4mLumaSize(format_));
    // For mono, u and v are not touched.
    if (!format_.mono) {
        ReadPlane(u, Y4mChromaSize(format_));
        ReadPlane(v, Y4mChromaSize(format_));
    }
    ++frames_;
    return true;
}

std::string Y4mHeaderLine(const Y4mFormat& format) {
    // Always writes Ip, and C420jpeg or Cmono whatever colour space the input named; rate and
    // aspect are copied exactly as stored.
    return "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) + " F" +
           format.rate + " Ip A" + format.aspect + (format.mono ? " Cmono" : " C420jpeg") + "\n";
}

}  // namespace lumora
