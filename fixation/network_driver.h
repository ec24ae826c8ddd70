#pragma once

#include <cstdint>

#include "fixation/fixation_driver.h"
#include "fixation/fixation_server.h"
#include "fixation/gaze_sample_stream.h"

namespace lumora {

// The gaze comes from one TCP client, in movie pixels: the driver is the server, waits at opening
// for the client, and takes the newest x, y sample it has sent at every frame.
class NetworkFixationDriver final : public FixationDriver {
public:
    // Waits until a client connects, announcing the wait and the client on the log. Throws the
    // server's messages, "Could not start the fixation server on the specified port" and "Could not
    // connect to the specified fixation_src network address". SIGINT or SIGTERM ends the wait
    // without a client and without a message.
    explicit NetworkFixationDriver(const FixationDriverContext& context);
    // Stops the sockets layer, then closes the client's connection.
    ~NetworkFixationDriver() override;

    // Waits until at least one whole new sample is there, then takes every whole sample that has
    // already arrived and keeps the newest, so that a client sending faster than the frames never
    // lags behind while one sending a sample per frame is followed sample for sample. The bytes of
    // a partial sample wait for the next query. Throws "The client has terminated the connection"
    // once the connection has closed or failed and no whole sample is left.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;
    // The same wait, asking `wait` between slices of kWaitSliceMs; false when it said stop.
    bool QueryUnlessStopped(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                            std::int32_t& x, std::int32_t& y, FixationWait& wait) override;

private:
    void Connect(const std::string& port, LogFile& log);
    void Release() noexcept;

    Socket client_ = kNoSocket;
    bool sockets_started_ = false;
    bool client_gone_ = false;
    // What has arrived and is not yet taken: after each query, less than one sample.
    GazeSampleStream received_;
};

}  // namespace lumora
