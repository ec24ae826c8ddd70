/*
 * Receives Pupil Core surface gaze over ZeroMQ and decodes its msgpack payloads into samples.
 * Connect asks the request port for the publisher's port, then opens a subscriber on the surface
 * topic. Receive polls once, drains every waiting message, checks the topic exactly and keeps the
 * last valid gaze found. Sockets holds the ZeroMQ context, the subscriber and one msgpack zone
 * reused for every message. Disconnect drops only the subscriber, so the context lasts across
 * reconnects.
 */
#include "fixation/pupil_link.h"

#include <cmath>
#include <cstring>
#include <optional>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>
#include <zmq.hpp>

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

constexpr int kAnswerMs = 1000;

// Accepts any msgpack number as a double. Floats must be finite, integers of either sign are
// converted, and every other type is refused.
bool Number(const msgpack::object& object, double& value) {
    switch (object.type) {
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64:
            value = object.via.f64;
            return std::isfinite(value);
        case msgpack::type::POSITIVE_INTEGER:
            value = static_cast<double>(object.via.u64);
            return true;
        case msgpack::type::NEGATIVE_INTEGER:
            value = static_cast<double>(object.via.i64);
            return true;
        default:
            return false;
    }
}

bool IsKey(const msgpack::object& key, const char* name) {
    const std::size_t length = std::strlen(name);
    return key.type == msgpack::type::STR && key.via.str.size == length &&
           std::memcmp(key.via.str.ptr, name, length) == 0;
}

// Searches the map's entries by string key, one by one; the first match wins. The result is
// nullptr for a missing key or for an object that is not a map.
const msgpack::object* Field(const msgpack::object& map, const char* name) {
    if (map.type != msgpack::type::MAP) return nullptr;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        if (IsKey(map.via.map.ptr[i].key, name)) return &map.via.map.ptr[i].val;
    }
    return nullptr;
}

bool ValidGaze(const msgpack::object& gaze, double minimum_confidence, TrackerSample& sample) {
    const msgpack::object* norm_pos = Field(gaze, "norm_pos");
    const msgpack::object* on_surface = Field(gaze, "on_surf");
    const msgpack::object* confidence = Field(gaze, "confidence");
    double certainty = 0;
    double x = 0;
    double y = 0;
    // norm_pos must be an array of exactly two numbers; any other shape rejects the entry.
    if (norm_pos == nullptr || norm_pos->type != msgpack::type::ARRAY || norm_pos->via.array.size != 2 ||
        !Number(norm_pos->via.array.ptr[0], x) || !Number(norm_pos->via.array.ptr[1], y)) {
        return false;
    }
    if (on_surface == nullptr || on_surface->type != msgpack::type::BOOLEAN || !on_surface->via.boolean) return false;
    // A missing or non-numeric confidence also rejects the entry. A value exactly at the minimum
    // is kept, while 0.6 against a minimum of 0.8 is rejected.
    if (confidence == nullptr || !Number(*confidence, certainty) || certainty < minimum_confidence) return false;
    sample.x = x;
    // Example: norm_pos [0.25, 0.9] becomes x 0.25, y 0.1, near the top of the screen.
    sample.y = 1.0 - y;  // the surface's origin is its bottom left, the screen's its top left
    sample.fraction = true;
    const msgpack::object* timestamp = Field(gaze, "timestamp");
    sample.has_tracker_time = timestamp != nullptr && Number(*timestamp, sample.tracker_time);
    return true;
}

// ReadSurfaceGaze with the message unpacked into `zone`, which the caller clears once done with it:
// a link reuses one zone for every message rather than allocating one per message.
bool ReadSurfaceGazeInto(msgpack::zone& zone, const void* data, std::size_t size, double minimum_confidence,
                         TrackerSample& newest) {
    msgpack::object message;
    try {
        std::size_t offset = 0;
        // unpack throws for malformed or truncated data. That becomes false, just like a message
        // without gaze.
        message = msgpack::unpack(zone, static_cast<const char*>(data), size, offset);
    } catch (const std::exception&) {
        return false;
    }
    const msgpack::object* list = Field(message, "gaze_on_surfaces");
    if (list == nullptr || list->type != msgpack::type::ARRAY) return false;
    bool valid = false;
    for (std::uint32_t i = 0; i < list->via.array.size; ++i) {
        TrackerSample sample;
        // Entries are taken in order, so later valid ones overwrite earlier ones. `newest` is
        // written only when at least one entry was valid.
        if (ValidGaze(list->via.array.ptr[i], minimum_confidence, sample)) {
            newest = sample;
            valid = true;
        }
    }
    return valid;
}

}  // namespace

bool ReadSurfaceGaze(const void* data, std::size_t size, double minimum_confidence, TrackerSample& newest) {
    msgpack::zone zone;
    // Each call gets a zone of its own, freed on return, for callers outside a link.
    return ReadSurfaceGazeInto(zone, data, size, minimum_confidence, newest);
}

struct PupilLink::Sockets {
    zmq::context_t context{1};
    std::optional<zmq::socket_t> subscriber;
    msgpack::zone zone;  // each message is unpacked into it, then it is cleared
};

PupilLink::PupilLink(const GazeSourceAddress& address)
    : address_(address), topic_("surfaces." + address.surface), sockets_(std::make_unique<Sockets>()) {}

PupilLink::~PupilLink() { Disconnect(); }

std::string PupilLink::Describe() const {
    return "the Pupil Core tracker at " + address_.host + ":" + std::to_string(address_.port) + " (surface " +
           address_.surface + ")";
}

std::string PupilLink::Connect() {
    Disconnect();
    try {
        // A fresh request socket each time: one whose question went unanswered can't ask again.
        zmq::socket_t request(sockets_->context, zmq::socket_type::req);
        // Linger 0 lets the socket close as soon as Connect returns, even with its request unsent.
        // The two timeouts bound each direction of the exchange to kAnswerMs, after which send or
        // recv give no result.
        request.set(zmq::sockopt::linger, 0);
        request.set(zmq::sockopt::rcvtimeo, kAnswerMs);
        request.set(zmq::sockopt::sndtimeo, kAnswerMs);
        request.connect("tcp://" + address_.host + ":" + std::to_string(address_.port));
        if (!request.send(zmq::str_buffer("SUB_PORT"), zmq::send_flags::none)) {
            return "the tracker's remote interface took no request";
        }
        zmq::message_t answer;
        if (!request.recv(answer, zmq::recv_flags::none)) {
            return "no answer to SUB_PORT within 1 s (is Pupil Capture's Network API on this port?)";
        }
        const std::string port = answer.to_string();
        // The answer must be one to five digits. Anything else, cut to 40 characters in the
        // message, ends the attempt before a subscriber exists.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            return "the answer to SUB_PORT was not a port: \"" + port.substr(0, 40) + "\"";
        }
        sockets_->subscriber.emplace(sockets_->context, zmq::socket_type::sub);
        sockets_->subscriber->set(zmq::sockopt::linger, 0);
        sockets_->subscriber->connect("tcp://" + address_.host + ":" + port);
        // A SUB socket filters by prefix, which is why Receive compares the topic exactly.
        sockets_->subscriber->set(zmq::sockopt::subscribe, topic_);
    } catch (const zmq::error_t& error) {
        // Dropping a subscriber that was only partly set up leaves the link unconnected, so
        // Receive reports "not connected" until a Connect succeeds.
        sockets_->subscriber.reset();
        return std::string("ZeroMQ: ") + error.what();
    }
    return "";
}

TrackerReceipt PupilLink::Receive(int wait_ms, TrackerSample& newest) {
    TrackerReceipt receipt;
    if (!sockets_->subscriber) return receipt.Lost("not connected");
    zmq::socket_t& subscriber = *sockets_->subscriber;
    try {
        zmq::pollitem_t item{subscriber.handle(), 0, ZMQ_POLLIN, 0};
        // Only this poll waits. The loop then takes messages with dontwait until none is left, so
        // one call drains a whole backlog.
        zmq::poll(&item, 1, std::chrono::milliseconds(wait_ms));
        zmq::message_t topic;
        zmq::message_t payload;
        while (subscriber.recv(topic, zmq::recv_flags::dontwait)) {
            const bool ours = topic.size() == topic_.size() && std::memcmp(topic.data(), topic_.data(), topic.size()) == 0;
            bool has_payload = false;
            // The payload is the second frame; any further frames (raw data) are passed over.
            for (bool more = topic.more(); more;) {
                // The first extra frame goes into payload. Frames after it are received into
                // topic, which is no longer needed, so they are read and discarded. A failed recv
                // ends the loop with has_payload as it stands.
                zmq::message_t& frame = has_payload ? topic : payload;
                if (!subscriber.recv(frame, zmq::recv_flags::none)) break;
                more = frame.more();
                has_payload = true;
            }
            if (!ours) continue;  // "surfaces.screen2" also matches the subscription to "surfaces.screen"
            // messages counts every message on the exact topic, valid or not.
            ++receipt.messages;
            TrackerSample sample;
            const bool valid = has_payload && ReadSurfaceGazeInto(sockets_->zone, payload.data(), payload.size(),
                                                                  address_.minimum_confidence, sample);
            // Clearing after each message keeps the zone from growing with the number of messages
            // drained in one call.
            sockets_->zone.clear();
            if (valid) {
                sample.arrived_us = MonotonicMicroseconds();
                newest = sample;
                receipt.valid = true;
            }
        }
    } catch (const zmq::error_t& error) {
        return receipt.Lost(std::string("ZeroMQ: ") + error.what());
    }
    return receipt;
}

void PupilLink::Disconnect() { sockets_->subscriber.reset(); }

}  // namespace lumora
