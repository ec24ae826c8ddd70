/*
 * Poses as a Pupil Core tracker over ZeroMQ. The constructor binds a REP socket on the given port
 * and a PUB socket on a free port of the same host, then starts a thread that answers each
 * "SUB_PORT" request with that port. Send turns a movie pixel into screen fractions and publishes
 * it as a topic frame followed by a msgpack map. The REP socket is used by the answering thread
 * and the PUB socket by Send's caller. The two sides share only publisher_port_, which is set
 * before the thread starts, and the stopping_ flag, which the destructor sets before joining the
 * thread.
 */
#include "tools/latency/pupil_tracker_server.h"

#include <chrono>
#include <optional>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>
#include <zmq.hpp>

#include "base/failure.h"
#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// How often the answering thread looks whether it should stop.
constexpr auto kAnswerPoll = std::chrono::milliseconds(50);

// Microseconds become seconds as a double, the unit of every timestamp Send packs.
double MonotonicSeconds() { return static_cast<double>(MonotonicMicroseconds()) / 1e6; }

}  // namespace

struct PupilTrackerServer::Sockets {
    zmq::context_t context{1};
    std::optional<zmq::socket_t> remote;     // REP, used only by the answering thread once it runs
    std::optional<zmq::socket_t> publisher;  // PUB, used only by Send
    msgpack::sbuffer message;                // one sample's map, its room kept from sample to sample
    std::string surface;
};

PupilTrackerServer::PupilTrackerServer(const std::string& host, int port, const std::string& surface,
                                       const ScreenGeometry& geometry)
    : topic_("surfaces." + surface), geometry_(geometry), sockets_(std::make_unique<Sockets>()) {
    sockets_->surface = surface;
    const std::string remote_address = "tcp://" + host + ":" + std::to_string(port);
    try {
        sockets_->remote.emplace(sockets_->context, zmq::socket_type::rep);
        // Linger 0 lets the socket close without waiting for peers to take unsent messages, so
        // destroying Sockets does not wait on them.
        sockets_->remote->set(zmq::sockopt::linger, 0);
        sockets_->remote->bind(remote_address);
    } catch (const zmq::error_t& error) {
        throw Failure("cannot listen on " + host + " port " + std::to_string(port) + ": " + error.what());
    }
    try {
        sockets_->publisher.emplace(sockets_->context, zmq::socket_type::pub);
        sockets_->publisher->set(zmq::sockopt::linger, 0);
        // The port "*" asks ZeroMQ for any free port, and the one it chose is read back from
        // last_endpoint.
        sockets_->publisher->bind("tcp://" + host + ":*");
        const std::string endpoint = sockets_->publisher->get(zmq::sockopt::last_endpoint);
        publisher_port_ = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    } catch (const zmq::error_t& error) {
        throw Failure("cannot open the publisher on " + host + ": " + error.what());
    }
    // The thread is started last so that it sees the final publisher_port_, and so that a throw
    // above leaves no thread to join.
    answering_ = std::thread([this] { AnswerRequests(); });
}

PupilTrackerServer::~PupilTrackerServer() {
    // The thread checks stopping_ after each poll, so join waits about one kAnswerPoll plus any
    // reply in hand.
    stopping_ = true;
    if (answering_.joinable()) answering_.join();
}

void PupilTrackerServer::AnswerRequests() {
    zmq::socket_t& remote = *sockets_->remote;
    const std::string port = std::to_string(publisher_port_);
    try {
        while (!stopping_) {
            zmq::pollitem_t item{remote.handle(), 0, ZMQ_POLLIN, 0};
            // Waits up to kAnswerPoll for a request, so stopping_ is looked at on that pace even
            // when nobody asks.
            zmq::poll(&item, 1, kAnswerPoll);
            zmq::message_t request;
            // Drains every queued request; recv with dontwait gives an empty result once none is
            // left, which ends the loop.
            while (remote.recv(request, zmq::recv_flags::dontwait)) {
                // A REP socket has to answer every request before it can take the next.
                const std::string answer = request.to_string() == "SUB_PORT" ? port : "Unknown command.";
                remote.send(zmq::buffer(answer), zmq::send_flags::none);
            }
        }
    } catch (const zmq::error_t&) {
        // The context is going: nothing is left to answer.
    }
}

bool PupilTrackerServer::Send(int32_t x, int32_t y) {
    // The centre of the screen pixel, so that lumora's truncation of fraction x extent lands on it.
    const double surface_x = (geometry_.movie_left + x + 0.5) / geometry_.screen_width;
    // norm_pos counts from the bottom, hence 1 minus: screen_height 1080, movie_top 180 and y 0
    // give 1 − 180.5 / 1080 ≈ 0.83287.
    const double surface_y = 1.0 - (geometry_.movie_top + y + 0.5) / geometry_.screen_height;
    const double now = MonotonicSeconds();
    msgpack::sbuffer& message = sockets_->message;
    message.clear();
    msgpack::packer<msgpack::sbuffer> packer(message);
    // Five pairs: topic, name, gaze_on_surfaces, fixations_on_surfaces and timestamp. The count
    // has to match the pairs packed below, as the inner map's 5 must too.
    packer.pack_map(5);
    packer.pack("topic");
    packer.pack(topic_);
    packer.pack("name");
    packer.pack(sockets_->surface);
    packer.pack("gaze_on_surfaces");
    packer.pack_array(1);
    packer.pack_map(5);
    packer.pack("topic");
    packer.pack("gaze.3d.01._on_surface");
    packer.pack("norm_pos");
    packer.pack_array(2);
    packer.pack_double(surface_x);
    packer.pack_double(surface_y);
    packer.pack("confidence");
    packer.pack_double(1.0);
    packer.pack("on_surf");
    packer.pack_true();
    packer.pack("timestamp");
    packer.pack_double(now);
    packer.pack("fixations_on_surfaces");
    packer.pack_array(0);
    packer.pack("timestamp");
    packer.pack_double(now);
    zmq::socket_t& publisher = *sockets_->publisher;
    try {
        // The topic travels as its own first frame, which is what subscribers filter on. With
        // dontwait, a frame ZeroMQ cannot take at once makes Send return false rather than block.
        if (!publisher.send(zmq::buffer(topic_), zmq::send_flags::sndmore | zmq::send_flags::dontwait)) return false;
        return publisher.send(zmq::buffer(message.data(), message.size()), zmq::send_flags::dontwait).has_value();
    } catch (const zmq::error_t& error) {
        throw Failure(std::string("the publisher failed: ") + error.what());
    }
}

}  // namespace lumora
