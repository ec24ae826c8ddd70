#pragma once

#include "fixation/fixation_driver.h"
#include "fixation/fixation_server.h"

namespace lumora {

// The gaze comes from one TCP client, in movie pixels: the driver is the server, waits at opening
// for the client, and reads one x, y pair from it per frame.
class NetworkFixationDriver final : public FixationDriver {
public:
    // Blocks until a client connects, announcing the wait and the client on the log. Throws the
    // server's messages, "Could not start the fixation server on the specified port" and "Could not
    // connect to the specified fixation_src network address".
    explicit NetworkFixationDriver(const FixationDriverContext& context);
    // Stops the sockets layer, then closes the client's connection.
    ~NetworkFixationDriver() override;

    // Throws "The client has terminated the connection" when the connection has closed or failed,
    // or when a field arrives short.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;

private:
    void Connect(const std::string& port, LogFile& log);
    void Release() noexcept;

    Socket client_ = kNoSocket;
    bool sockets_started_ = false;
};

}  // namespace lumora
