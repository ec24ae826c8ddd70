#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/latency/gaze_outlet.h"

namespace lumora {

// lumora's TCP fixation client: samples of x and y in movie pixels, 32-bit big-endian, back to
// back. Sends never wait: a sample that finds the socket full is dropped whole, and one that went
// out in part is finished before any other, so the stream stays aligned on samples while lumora
// is not reading (loading, or paused).
class GazeClient final : public GazeOutlet {
public:
    // Connects to host (an IPv4 address or a name) and port. While nothing listens there yet
    // (lumora still loading its movie, or not started) it tries again every 20 ms for up to
    // `patience_ms`, calling `waiting` once at the first refusal; throws lumora::Failure when the
    // time is up, or at once for a host that does not exist.
    GazeClient(const std::string& host, int port, int patience_ms, const std::function<void()>& waiting = {});
    ~GazeClient() override;
    GazeClient(const GazeClient&) = delete;
    GazeClient& operator=(const GazeClient&) = delete;

    // True when the whole sample was handed to the connection, false when it was dropped because
    // the connection is full. Throws lumora::Failure when the connection has gone.
    bool Send(int32_t x, int32_t y) override;

private:
    // Writes what is left of the last sample; true when nothing is left.
    bool Flush();

    int socket_ = -1;
    unsigned char pending_[8] = {};
    int pending_start_ = 0;
    int pending_end_ = 0;
};

}  // namespace lumora
