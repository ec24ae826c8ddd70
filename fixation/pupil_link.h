#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "fixation/gaze_source_address.h"
#include "fixation/tracker_link.h"

namespace lumora {

// Pupil Core's network interface: a REQ socket on HOST:PORT answers "SUB_PORT" with the port of its
// publisher; a SUB socket subscribed to "surfaces.SURFACE" receives messages of two frames, the
// topic and a msgpack map whose "gaze_on_surfaces" list holds the surface's gaze.
class PupilLink final : public TrackerLink {
public:
    explicit PupilLink(const GazeSourceAddress& address);
    ~PupilLink() override;

    std::string Describe() const override;
    std::string Connect() override;
    TrackerReceipt Receive(int wait_ms, TrackerSample& newest) override;
    void Disconnect() override;

private:
    struct Sockets;
    GazeSourceAddress address_;
    std::string topic_;
    std::unique_ptr<Sockets> sockets_;
};

// Reads one surface message's msgpack map: every entry of its "gaze_on_surfaces" with "on_surf" true
// and a "confidence" of at least `minimum_confidence` is valid, and the last valid one goes into
// `newest` as screen fractions (its "norm_pos" has the origin at the bottom left) with its
// "timestamp". False when no entry was valid (also for a message that is no such map).
bool ReadSurfaceGaze(const void* data, std::size_t size, double minimum_confidence, TrackerSample& newest);

}  // namespace lumora
