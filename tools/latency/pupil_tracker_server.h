#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tools/latency/gaze_outlet.h"

namespace lumora {

// Where movie pixels lie on the screen: lumora shows the movie centred at its own size.
struct ScreenGeometry {
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    int32_t movie_left = 0;  // the screen pixel of the movie's pixel (0, 0)
    int32_t movie_top = 0;
};

// lumora-latency as a Pupil Core tracker: a REP socket on HOST:PORT answers "SUB_PORT" with the port
// of a PUB socket, which carries each sample as the two frames "surfaces.SURFACE" and a msgpack map
// whose "gaze_on_surfaces" list holds one gaze on the whole screen ("norm_pos" fractions from the
// bottom left, "on_surf" true, "confidence" 1, "timestamp" in seconds of the monotonic clock). A
// thread of its own answers the requests, so that a slow sample rate never leaves lumora's question
// waiting.
class PupilTrackerServer final : public GazeOutlet {
public:
    // Listens on host (an IPv4 address, or * for every interface) and port; the publisher takes a
    // free port of the same address. Throws lumora::Failure when either can't listen.
    PupilTrackerServer(const std::string& host, int port, const std::string& surface, const ScreenGeometry& geometry);
    ~PupilTrackerServer() override;
    PupilTrackerServer(const PupilTrackerServer&) = delete;
    PupilTrackerServer& operator=(const PupilTrackerServer&) = delete;

    int publisher_port() const { return publisher_port_; }

    // Publishes the movie pixel (x, y) as the centre of its screen pixel. A publisher drops what no
    // subscriber takes, so true means only that the sample was handed to ZeroMQ.
    bool Send(int32_t x, int32_t y) override;

private:
    struct Sockets;
    void AnswerRequests();

    std::string topic_;
    ScreenGeometry geometry_;
    std::unique_ptr<Sockets> sockets_;
    int publisher_port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread answering_;
};

}  // namespace lumora
