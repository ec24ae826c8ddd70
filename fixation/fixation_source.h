#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/log_file.h"
#include "fixation/asl5000_port.h"
#include "fixation/fixation_file.h"
#include "fixation/fixation_plugin.h"
#include "fixation/fixation_server.h"
#include "fixation/video_mapping.h"
#include "platform/cursor_access.h"

namespace lumora {

// Where the gaze comes from, numbered like the kinds that fixation_src sets (the run converts its
// own kind with a cast); any other value is refused.
enum class FixationSourceKind : std::int32_t {
    Cursor = 0,
    Serial = 1,
    File = 2,
    Dll = 3,
    Network = 4,
};

// What a fixation source needs from the run's settings at construction.
struct FixationSettings {
    FixationSourceKind kind = FixationSourceKind::Cursor;
    std::string file_name;            // File: the fixation file
    std::string library_name;         // Dll: the plug-in, loaded by exactly this name
    std::string serial_port = "COM1";  // Serial: "COMn" or a device path
    std::string network_port = "7480";  // Network: a service name or a port number
    std::int32_t movie_width = 0;
    std::int32_t movie_height = 0;
};

// Where the viewer looks, in movie pixels, updated once per frame by Query. It starts at the
// movie's centre and is never clamped: a gaze beyond the picture gives values beyond it.
class FixationSource {
public:
    // Opens the chosen source; throws its message. The network kind blocks until a client
    // connects, announcing the wait and the client on `log`.
    FixationSource(const FixationSettings& settings, LogFile& log, CursorAccess& cursor);
    // Closes the file, releases and unloads the plug-in, closes the client, closes the serial
    // port, in that order. Never throws.
    ~FixationSource();
    FixationSource(const FixationSource&) = delete;
    FixationSource& operator=(const FixationSource&) = delete;

    // Takes one sample. `video` is the run's current screen and video rectangle; the origin is
    // the desktop position of the display's top-left corner. Throws the source's message.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y);

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }

private:
    void Open(const FixationSettings& settings, LogFile& log);
    void OpenNetwork(const std::string& port, LogFile& log);
    void ReleaseAll() noexcept;

    void QueryCursor(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y);
    void QuerySerial(const VideoGeometry& video);
    void QueryPlugin(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y);
    void QueryNetwork();

    FixationSourceKind kind_;
    std::int32_t movie_width_;
    std::int32_t movie_height_;
    std::int32_t x_;
    std::int32_t y_;
    CursorAccess& cursor_;
    Asl5000Port port_;
    std::unique_ptr<FixationFile> file_;
    std::unique_ptr<FixationPlugin> plugin_;
    Socket client_ = kNoSocket;
    bool sockets_started_ = false;
};

}  // namespace lumora
