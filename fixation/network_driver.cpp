#include "fixation/network_driver.h"

#include "base/failure.h"
#include "platform/stop_signals.h"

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
        // SIGINT or SIGTERM while nobody connects ends the wait; the run sees the signal and ends
        // before its first frame.
        client_ = AcceptClient(listening, address, [] { return !StopRequested(); });
    } catch (...) {
        CloseSocket(listening);
        throw;
    }
    // Only this one client is served: later ones are refused instead of waiting in the backlog.
    CloseSocket(listening);
    if (client_ == kNoSocket && StopRequested()) return;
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

void NetworkFixationDriver::Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                                  std::int32_t& x, std::int32_t& y) {
    class WaitForEver final : public FixationWait {
    public:
        bool KeepWaiting() override { return true; }
    } for_ever;
    QueryUnlessStopped(video, origin_x, origin_y, x, y, for_ever);
}

bool NetworkFixationDriver::QueryUnlessStopped(const VideoGeometry&, std::int32_t, std::int32_t, std::int32_t& x,
                                               std::int32_t& y, FixationWait& wait) {
    std::int32_t newest_x = 0;
    std::int32_t newest_y = 0;
    bool fresh = false;
    // The newest whole sample was completed by the latest receive: whole samples never wait from
    // one query to the next, so it cannot be older than this query's first receive.
    std::int64_t last_receive = 0;
    std::int64_t arrived = 0;
    for (;;) {
        if (received_.TakeNewest(newest_x, newest_y)) {
            fresh = true;
            arrived = last_receive;
        }
        if (client_gone_) break;
        int received = 0;
        const WaitingBytes waiting = ReceiveWaitingBytes(client_, received_.free_space(), received_.room(), received);
        if (waiting == WaitingBytes::None) {
            if (fresh) break;
            // Nothing new yet: the frame waits for the client, in slices, so that the keys and the
            // stop signals are heard while it stays silent. Bytes kept from a partial sample stay
            // for the next query.
            if (!wait.KeepWaiting()) return false;
            WaitReadable(client_, kWaitSliceMs);
            continue;
        }
        if (waiting != WaitingBytes::Some) client_gone_ = true;
        last_receive = MonotonicMicroseconds();
        received_.Arrived(static_cast<std::size_t>(received));
    }
    // A sample that arrived before the client went is still shown; the next query ends the run.
    if (!fresh) throw Failure("The client has terminated the connection");
    x = newest_x;
    y = newest_y;
    StampSample(arrived);
    return true;
}

}  // namespace lumora
