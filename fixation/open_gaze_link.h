#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "fixation/gaze_source_address.h"
#include "fixation/tracker_link.h"

namespace lumora {

// The Open Gaze API over TCP: the client enables the best point of gaze, the data records and their
// time, and receives "<REC ... BPOGX=".51" BPOGY=".49" BPOGV="1" />" lines, fractions of the screen
// with the origin at its top left; BPOGV 0 marks a sample without a valid gaze.
class OpenGazeLink final : public TrackerLink {
public:
    explicit OpenGazeLink(const GazeSourceAddress& address) : address_(address) {}
    ~OpenGazeLink() override { Disconnect(); }

    std::string Describe() const override;
    std::string Connect() override;
    TrackerReceipt Receive(int wait_ms, TrackerSample& newest) override;
    void Disconnect() override;

private:
    GazeSourceAddress address_;
    int socket_ = -1;
    // Bytes of a line not yet ended; a line longer than the buffer is dropped.
    std::array<char, 4096> pending_{};
    std::size_t pending_size_ = 0;
    bool discarding_ = false;
};

// Reads one line from the tracker: true for a "<REC" record, `valid` then set when it holds a valid
// best point of gaze, which goes into `sample` with its TIME when there is one.
bool ReadGazeRecord(const char* line, std::size_t length, bool& valid, TrackerSample& sample);

}  // namespace lumora
