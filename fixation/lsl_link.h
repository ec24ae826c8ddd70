#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixation/gaze_source_address.h"
#include "fixation/tracker_link.h"
#include "platform/shared_library.h"

namespace lumora {

// A Lab Streaming Layer stream, through the lab's own liblsl loaded at run time by its C interface:
// the first stream whose type (or name) matches is resolved, an inlet opened on it, and every
// sample that has arrived pulled without waiting; two of its channels are the gaze, in screen
// pixels or fractions of the screen.
class LslLink final : public TrackerLink {
public:
    // Loads the library and finds its functions; throws "Could not load the LSL library ..." or
    // "The LSL library ... has no function ...".
    explicit LslLink(const GazeSourceAddress& address);
    ~LslLink() override;

    std::string Describe() const override;
    std::string Connect() override;
    TrackerReceipt Receive(int wait_ms, TrackerSample& newest) override;
    void Disconnect() override;
    // How the stream's stamps (the tracker_time of the timing record) relate to this machine's clock.
    std::string ConnectionNote() const override;

private:
    // The functions used, declared from the values they take and give. Stream infos and inlets are
    // the library's own handles.
    using Handle = void*;
    using ResolveByProperty = std::int32_t (*)(Handle* infos, std::uint32_t capacity, const char* property,
                                               const char* value, std::int32_t minimum, double timeout);
    using CreateInlet = Handle (*)(Handle info, std::int32_t max_buffered, std::int32_t max_chunk,
                                   std::int32_t recover);
    using DestroyInlet = void (*)(Handle inlet);
    using DestroyInfo = void (*)(Handle info);
    using ChannelCount = std::int32_t (*)(Handle info);
    using PullChunk = unsigned long (*)(Handle inlet, float* data, double* stamps, unsigned long data_capacity,
                                        unsigned long stamp_capacity, double timeout, std::int32_t* error);
    using TimeCorrection = double (*)(Handle inlet, double timeout, std::int32_t* error);
    using LocalClock = double (*)();

    template <typename Function>
    void Find(Function& function, const char* name);

    GazeSourceAddress address_;
    SharedLibrary library_;
    ResolveByProperty resolve_ = nullptr;
    CreateInlet create_inlet_ = nullptr;
    DestroyInlet destroy_inlet_ = nullptr;
    DestroyInfo destroy_info_ = nullptr;
    ChannelCount channel_count_ = nullptr;
    PullChunk pull_chunk_ = nullptr;
    TimeCorrection time_correction_ = nullptr;
    LocalClock local_clock_ = nullptr;

    Handle inlet_ = nullptr;
    int channels_ = 0;
    // What to add to the sender's stamps to have this machine's LSL clock, at the last connection,
    // and that clock then.
    double clock_correction_ = 0;
    double connected_at_ = 0;
    std::vector<float> data_;
    std::vector<double> stamps_;
};

}  // namespace lumora
