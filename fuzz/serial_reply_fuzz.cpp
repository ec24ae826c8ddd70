// The ASL5000's replies as the serial driver decodes them: the input is a screen, a video rectangle
// and a movie size (16-bit fields, so that small and overflowing products are both reached), then
// replies of a length byte (how many of the 8 bytes arrived before the time limit) and 8 bytes.
// Each reply gives a reading, "COM port read timed out" or "ASL500 internal error"; a reading with
// a pupil is mapped into the movie or refused for an empty video rectangle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/failure.h"
#include "fixation/asl5000_port.h"
#include "fixation/serial_driver.h"
#include "fixation/video_mapping.h"

namespace {

std::int32_t Signed16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    constexpr std::size_t kSetup = 16;
    constexpr std::size_t kReply = 9;
    if (size < kSetup) return 0;
    VideoGeometry video;
    video.screen_width = Signed16(data);
    video.screen_height = Signed16(data + 2);
    video.x1 = Signed16(data + 4);
    video.y1 = Signed16(data + 6);
    video.x2 = Signed16(data + 8);
    video.y2 = Signed16(data + 10);
    const std::int32_t movie_width = Signed16(data + 12);
    const std::int32_t movie_height = Signed16(data + 14);
    std::int32_t x = 0;
    std::int32_t y = 0;
    for (std::size_t at = kSetup; at + kReply <= size; at += kReply) {
        const std::size_t received = data[at] % 10;  // 0 to 9 bytes: short, whole, and one more
        const std::uint8_t* reply = data + at + 1;
        const bool whole_and_well = received >= 8 && reply[0] == 0;
        bool decoded = false;
        try {
            const Asl5000Reading reading = DecodeAsl5000Reply(reply, received);
            decoded = true;
            if (!whole_and_well) std::abort();
            if (reading.pupil != (reply[1] << 8 | reply[2]) || reading.horizontal != (reply[4] << 8 | reply[5]) ||
                reading.vertical != (reply[6] << 8 | reply[7])) {
                std::abort();
            }
            const std::int32_t old_x = x;
            const std::int32_t old_y = y;
            if (!GazeOfAsl5000Reading(reading, video, movie_width, movie_height, x, y)) {
                if (reading.pupil != 0 || x != old_x || y != old_y) std::abort();
            }
        } catch (const Failure&) {
            // Only a short or failed reply is refused before it is mapped.
            if (!decoded && whole_and_well) std::abort();
        }
    }
    return 0;
}
