#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// lumora's TCP fixation client: samples of x and y in movie pixels, 32-bit big-endian, back to
// back. Sends never wait: a sample that finds the socket full is dropped whole, and one that went
// out in part is finished before any other, so the stream stays aligned on samples while lumora
// is not reading (loading, or paused).
class GazeClient {
public:
    // Connects to host (an IPv4 address or a name) and port; throws lumora::Failure when it
    // can't.
    GazeClient(const std::string& host, int port);
    ~GazeClient();
    GazeClient(const GazeClient&) = delete;
    GazeClient& operator=(const GazeClient&) = delete;

    // True when the whole sample was handed to the connection, false when it was dropped because
    // the connection is full. Throws lumora::Failure when the connection has gone.
    bool Send(int32_t x, int32_t y);

private:
    // Writes what is left of the last sample; true when nothing is left.
    bool Flush();

    int socket_ = -1;
    unsigned char pending_[8] = {};
    int pending_start_ = 0;
    int pending_end_ = 0;
};

}  // namespace lumora
