#include "fixation/fixation_source.h"

#include <cmath>
#include <limits>

#include "base/failure.h"

namespace lumora {
namespace {

// video_width x fraction in single precision, truncated toward zero. A plug-in's fraction far
// outside 0 to 1 saturates at the 32-bit range instead of overflowing the conversion.
std::int32_t ScaleFraction(std::int32_t extent, float fraction) {
    const float product = static_cast<float>(extent) * fraction;
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (product >= kLimit) return std::numeric_limits<std::int32_t>::max();
    if (product < -kLimit) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);
}

// A display-relative position plus the display's origin, kept inside the range a pointer position
// can take.
int ToDesktop(std::int32_t screen, std::int32_t origin) {
    const std::int64_t desktop = std::int64_t{screen} + origin;
    if (desktop > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (desktop < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(desktop);
}

// A desktop position relative to the display's origin, wrapping as 32-bit arithmetic does.
std::int32_t FromDesktop(int desktop, std::int32_t origin) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(desktop) - static_cast<std::uint32_t>(origin));
}

}  // namespace

FixationSource::FixationSource(const FixationSettings& settings, LogFile& log, CursorAccess& cursor)
    : kind_(settings.kind),
      movie_width_(settings.movie_width),
      movie_height_(settings.movie_height),
      x_(settings.movie_width / 2),
      y_(settings.movie_height / 2),
      cursor_(cursor) {
    try {
        Open(settings, log);
    } catch (...) {
        ReleaseAll();
        throw;
    }
}

FixationSource::~FixationSource() { ReleaseAll(); }

void FixationSource::Open(const FixationSettings& settings, LogFile& log) {
    switch (kind_) {
        case FixationSourceKind::Cursor:
            return;
        case FixationSourceKind::Serial:
            if (!port_.Open(settings.serial_port)) {
                throw Failure("Could not find an ASL5000 eyetracker on the specified COM port");
            }
            return;
        case FixationSourceKind::File:
            if (settings.file_name.empty()) {
                throw Failure("A valid fixation source filename was not specified");
            }
            file_ = std::make_unique<FixationFile>(settings.file_name);
            return;
        case FixationSourceKind::Dll:
            if (settings.library_name.empty()) {
                throw Failure("A valid fixation source dll filename was not specified");
            }
            plugin_ = std::make_unique<FixationPlugin>(settings.library_name);
            return;
        case FixationSourceKind::Network:
            OpenNetwork(settings.network_port, log);
            return;
    }
    throw Failure("Invalid fixation source type value");
}

void FixationSource::OpenNetwork(const std::string& port, LogFile& log) {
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

void FixationSource::ReleaseAll() noexcept {
    file_.reset();
    plugin_.reset();
    if (sockets_started_) {
        StopSockets();
        sockets_started_ = false;
    }
    if (client_ != kNoSocket) {
        CloseSocket(client_);
        client_ = kNoSocket;
    }
    port_.Close();
}

void FixationSource::Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y) {
    switch (kind_) {
        case FixationSourceKind::Cursor:
            QueryCursor(video, origin_x, origin_y);
            return;
        case FixationSourceKind::Serial:
            QuerySerial(video);
            return;
        case FixationSourceKind::File:
            file_->ReadNext(x_, y_);
            return;
        case FixationSourceKind::Dll:
            QueryPlugin(video, origin_x, origin_y);
            return;
        case FixationSourceKind::Network:
            QueryNetwork();
            return;
    }
    throw Failure("Invalid fixation source type value");
}

void FixationSource::QueryCursor(const VideoGeometry& video, std::int32_t origin_x,
                                 std::int32_t origin_y) {
    int desktop_x = 0;
    int desktop_y = 0;
    if (!cursor_.GetCursorPosition(desktop_x, desktop_y)) {
        throw Failure("Could not get the cursor position");
    }
    MapToMovie(video, movie_width_, movie_height_, FromDesktop(desktop_x, origin_x),
               FromDesktop(desktop_y, origin_y), x_, y_);
}

void FixationSource::QuerySerial(const VideoGeometry& video) {
    const Asl5000Reading reading = port_.Query();
    if (reading.pupil == 0) return;  // no eye seen: the gaze stays where it was
    const std::int32_t screen_x = WrappingProduct(video.screen_width, reading.horizontal) / 260;
    const std::int32_t screen_y = WrappingProduct(video.screen_height, reading.vertical) / 240;
    MapToMovie(video, movie_width_, movie_height_, screen_x, screen_y, x_, y_);
}

void FixationSource::QueryPlugin(const VideoGeometry& video, std::int32_t origin_x,
                                 std::int32_t origin_y) {
    float fraction_x = 0.0f;
    float fraction_y = 0.0f;
    if (!plugin_->GetFixation(fraction_x, fraction_y)) return;  // no new sample
    if (std::isnan(fraction_x) || std::isnan(fraction_y)) return;  // not a position: no sample
    const std::int32_t screen_x = ScaleFraction(video.screen_width, fraction_x);
    const std::int32_t screen_y = ScaleFraction(video.screen_height, fraction_y);
    // The pointer follows the gaze on the display the movie is shown on.
    if (!cursor_.SetCursorPosition(ToDesktop(screen_x, origin_x), ToDesktop(screen_y, origin_y))) {
        throw Failure("Could not set the cursor position");
    }
    MapToMovie(video, movie_width_, movie_height_, screen_x, screen_y, x_, y_);
}

void FixationSource::QueryNetwork() {
    int received = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!ReceiveInt(client_, received, x) || received != 4 || !ReceiveInt(client_, received, y) ||
        received != 4) {
        throw Failure("The client has terminated the connection");
    }
    x_ = x;
    y_ = y;
}

}  // namespace lumora
