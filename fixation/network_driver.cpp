#include "fixation/network_driver.h"

#include <array>

#include "base/failure.h"

namespace lumora {

NetworkFixationDriver::NetworkFixationDriver(const FixationDriverContext& context) {
    try {
        Connect(context.settings.network_port, context.log);
    } catch (...) {
        Release();
        throw;
    }
}

NetworkFixationDriver::~NetworkFixationDriver() { Release(); }

void NetworkFixationDriver::Connect(const std::string& port, LogFile& log) {
    StartSockets();
    sockets_started_ = true;
    const Socket listening = StartServer(port);
    if (listening == kNoSocket) throw Failure("Could not start the fixation server on the specified port");
    log.Print("Waiting for a connection on port %s...\n", port.c_str());
    log.Print("Press <CTRL>-Break to cancel\n");
    std::array<std::uint8_t, 4> address{};
    try {
        client_ = AcceptClient(listening, address);
    } catch (...) {
        CloseSocket(listening);
        throw;
    }
    // Only this one client is served: later ones are refused instead of waiting in the backlog.
    CloseSocket(listening);
    if (client_ == kNoSocket) {
        throw Failure("Could not connect to the specified fixation_src network address");
    }
    log.Print("Connected to a fixation client on %d.%d.%d.%d\n", address[0], address[1], address[2],
              address[3]);
}

void NetworkFixationDriver::Release() noexcept {
    if (sockets_started_) {
        StopSockets();
        sockets_started_ = false;
    }
    if (client_ != kNoSocket) {
        CloseSocket(client_);
        client_ = kNoSocket;
    }
}

void NetworkFixationDriver::Query(const VideoGeometry&, std::int32_t, std::int32_t, std::int32_t& x,
                                  std::int32_t& y) {
    int received = 0;
    std::int32_t new_x = 0;
    std::int32_t new_y = 0;
    if (!ReceiveInt(client_, received, new_x) || received != 4 || !ReceiveInt(client_, received, new_y) ||
        received != 4) {
        throw Failure("The client has terminated the connection");
    }
    x = new_x;
    y = new_y;
}

}  // namespace lumora
