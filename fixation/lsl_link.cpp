/*
 * Talks to a Lab Streaming Layer stream through liblsl functions looked up at run time from the
 * library named in the address. The constructor loads the library and resolves all eight
 * functions. Connect finds the first matching stream and opens an inlet on it, and Receive pulls
 * chunks without blocking until samples come or the wait runs out, keeping the newest sample that
 * holds a gaze. Connect and the destructor both go through Disconnect, and Receive before a
 * successful Connect reports the link as lost.
 */
#include "fixation/lsl_link.h"

#include <cmath>
#include <cstdio>

#include "base/failure.h"
#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

constexpr std::int32_t kLostError = -2;  // the stream's source has gone
// A pull that returns exactly this many samples may have left more behind, so Receive pulls again
// at once.
constexpr int kChunkSamples = 256;
constexpr double kResolveSeconds = 1.0;

}  // namespace

template <typename Function>
void LslLink::Find(Function& function, const char* name) {
    // The symbol is cast to the pointer type of the member it fills; a missing symbol throws with
    // its name.
    function = reinterpret_cast<Function>(library_.FindSymbol(name));
    if (function == nullptr) throw Failure("The LSL library " + address_.library + " has no function " + name);
}

LslLink::LslLink(const GazeSourceAddress& address) : address_(address) {
    // The library is loaded by exactly the name in address_.library, "liblsl.so" unless the
    // address gives ?library=.
    if (!library_.Load(address_.library)) {
        throw Failure("Could not load the LSL library " + address_.library +
                      " (install liblsl, or name the library with ?library=PATH)");
    }
    // The functions are looked up in this order, and the first one missing stops construction with
    // its name.
    Find(resolve_, "lsl_resolve_byprop");
    Find(create_inlet_, "lsl_create_inlet");
    Find(destroy_inlet_, "lsl_destroy_inlet");
    Find(destroy_info_, "lsl_destroy_streaminfo");
    Find(channel_count_, "lsl_get_channel_count");
    Find(pull_chunk_, "lsl_pull_chunk_f");
    Find(time_correction_, "lsl_time_correction");
    Find(local_clock_, "lsl_local_clock");
}

LslLink::~LslLink() { Disconnect(); }

std::string LslLink::Describe() const {
    return "the LSL stream of " + address_.stream_property + " " + address_.stream_value;
}

std::string LslLink::Connect() {
    // Disconnecting first means a reconnect after a lost stream never keeps two inlets.
    Disconnect();
    Handle infos[8] = {};
    // Asks for at least one stream whose property matches, waiting up to kResolveSeconds, with
    // room for 8 stream infos.
    const std::int32_t found = resolve_(infos, 8, address_.stream_property.c_str(), address_.stream_value.c_str(), 1,
                                        kResolveSeconds);
    if (found <= 0) return "no stream found within 1 s";
    // Only infos[0] is used, but every info returned is counted here so that all of them are
    // destroyed.
    const int count = found > 8 ? 8 : found;
    std::string failure;
    // The channel indices count from 0, so a stream with 2 channels cannot serve channels=0,2.
    const int channels = channel_count_(infos[0]);
    if (channels <= address_.channel_x || channels <= address_.channel_y) {
        failure = "the stream has " + std::to_string(channels) + " channels, and channels " +
                  std::to_string(address_.channel_x) + "," + std::to_string(address_.channel_y) + " were asked for";
    } else {
        inlet_ = create_inlet_(infos[0], 360, 0, 1);
        if (inlet_ == nullptr) failure = "the inlet could not be made";
    }
    // The infos are destroyed on both paths, after the inlet has been made from infos[0].
    for (int i = 0; i < count; ++i) destroy_info_(infos[i]);
    if (!failure.empty()) return failure;
    channels_ = channels;
    // The buffers hold one chunk of kChunkSamples samples: for 3 channels, that is 768 floats and
    // 256 stamps.
    data_.assign(static_cast<std::size_t>(channels_) * kChunkSamples, 0.0f);
    stamps_.assign(kChunkSamples, 0.0);
    std::int32_t error = 0;
    const double correction = time_correction_(inlet_, 2.0, &error);
    // A failed or non-finite correction counts as 0, so ConnectionNote then reports stamps as
    // already on the local clock.
    clock_correction_ = error == 0 && std::isfinite(correction) ? correction : 0;
    // connected_at_ is only reported in ConnectionNote.
    connected_at_ = local_clock_();
    return "";
}

TrackerReceipt LslLink::Receive(int wait_ms, TrackerSample& newest) {
    TrackerReceipt receipt;
    // Nothing is pulled without an inlet; the receipt says the link is lost.
    if (inlet_ == nullptr) return receipt.Lost("not connected");
    // Pulls never wait: the wait is spent in short sleeps between them.
    const std::int64_t until = MonotonicMicroseconds() + std::int64_t{wait_ms} * 1000;
    for (;;) {
        std::int32_t error = 0;
        // A timeout of 0 returns at once. The result counts floats, not samples.
        const unsigned long values = pull_chunk_(inlet_, data_.data(), stamps_.data(), data_.size(), stamps_.size(),
                                                 0.0, &error);
        if (error == kLostError) return receipt.Lost("the stream was lost");
        // With 3 channels, 12 values are 4 samples; the channel check in Connect keeps channels_
        // at least 1.
        const std::size_t samples = values / static_cast<unsigned long>(channels_);
        const std::int64_t arrived = MonotonicMicroseconds();
        for (std::size_t i = 0; i < samples; ++i) {
            // Every pulled sample counts as a message, even one skipped below for lacking a gaze.
            ++receipt.messages;
            const float* sample = data_.data() + i * static_cast<std::size_t>(channels_);
            const double x = sample[address_.channel_x];
            const double y = sample[address_.channel_y];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;  // a sample without a gaze
            // Later valid samples overwrite earlier ones, so the last valid sample of the last
            // chunk wins. All samples of one pull share one arrival time.
            newest.x = x;
            newest.y = y;
            newest.fraction = address_.fraction_units;
            newest.has_tracker_time = true;
            newest.tracker_time = stamps_[i];
            newest.arrived_us = arrived;
            receipt.valid = true;
        }
        if (samples == static_cast<std::size_t>(kChunkSamples)) continue;  // more may be waiting
        // Any message ends the wait, even if none held a gaze. With wait_ms 0 and nothing pulled,
        // the deadline has already passed, so one pull is all that happens.
        if (receipt.messages > 0 || MonotonicMicroseconds() >= until) return receipt;
        // Nothing arrived yet: sleep 1 ms and pull again until the deadline.
        SleepMicroseconds(1000);
    }
}

std::string LslLink::ConnectionNote() const {
    // snprintf cuts the note to 159 characters if the numbers make it longer.
    char note[160];
    std::snprintf(note, sizeof note,
                  "The stream's stamps plus %.6f s give this machine's LSL clock (%.6f s at the connection)",
                  clock_correction_, connected_at_);
    return note;
}

void LslLink::Disconnect() {
    // inlet_ is reset after destroying, so a second call, such as the destructor after Connect,
    // does nothing more.
    if (inlet_ != nullptr) destroy_inlet_(inlet_);
    inlet_ = nullptr;
}

}  // namespace lumora
