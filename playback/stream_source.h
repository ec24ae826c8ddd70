#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"

namespace lumora {

// A streamed movie's failure to give a frame: the message, and the line printed before it that says
// what happened to the file (empty when the message says it all).
class StreamReadFailure : public Failure {
public:
    StreamReadFailure(std::string reason_line, const std::string& message)
        : Failure(message), reason_line_(std::move(reason_line)) {}
    const std::string& reason_line() const { return reason_line_; }

private:
    std::string reason_line_;
};

// Where a streamed movie's frames come from (see MovieStream): a LUV file read at any frame, or a
// decoder that delivers a movie's frames one after another. Only the stream's reader thread calls
// it, in the order the movie is played, and never twice in a row for the same frame.
class StreamSource {
public:
    virtual ~StreamSource() = default;

    // Writes frame `frame`, its planes back to back as in a LUV file, into `bytes`; `previous` holds
    // the frame written before it (null for the first). Throws lumora::Failure (StreamReadFailure
    // with the reason on the line before) when the frame can't be had.
    virtual void Read(int32_t frame, uint8_t* bytes, const uint8_t* previous) = 0;

    // Console lines about the movie that came up while reading (damage found, fewer frames than
    // counted), gathered since the last call, for the player's thread to print.
    virtual std::vector<std::string> TakeNotices() { return {}; }

    // Whether frames come from a decoder, which may fall behind the screen, rather than from disk.
    virtual bool decoded() const { return false; }
};

}  // namespace lumora
