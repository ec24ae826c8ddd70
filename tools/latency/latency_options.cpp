/*
 * Declares lumora-latency's options once, in DeclareOptions, for both the help text and the
 * parsing, then checks the combinations the declarations cannot express. Each call builds a fresh
 * OptionSet bound to a local LatencyOptions whose initial values are the defaults, so parsing
 * writes straight into the struct that is returned. The probe is parsed into a separate point and
 * copied into the optional only when given.
 */
#include "tools/latency/latency_options.h"

namespace lumora {
namespace {

// The options, declared once for reading and for the help text. A new option is one more line here
// (and its field in LatencyOptions).
void DeclareOptions(OptionSet& options, LatencyOptions& latency, GazePoint& probe) {
    // Ports are limited to 1 to 65535; the 7480 default is the field's initial value, and it is
    // replaced later for --pupil.
    options.Whole("--port", "N", &latency.port, {1, 65535},
                  "lumora's fixation_src_network_port (default 7480); with --pupil the port\n"
                  "the tracker listens on, as pupil://HOST:PORT/SURFACE names it (default 50020)");
    options.Text("--host", "ADDRESS", &latency.host,
                 "where lumora runs (default 127.0.0.1); with --pupil the address to listen on\n"
                 "(an IPv4 address, or * for all); the probe reads the display in DISPLAY");
    options.Text("--pupil", "SURFACE", &latency.pupil_surface,
                 "be a Pupil Core tracker publishing the gaze on SURFACE, the whole screen, for\n"
                 "lumora --gaze pupil://HOST:PORT/SURFACE, instead of the TCP gaze client");
    // --a and --b write into the points' fields directly, over their defaults of 160,240 and
    // 480,240.
    options.Point("--a", "X,Y", &latency.a.x, &latency.a.y, "point A in movie pixels (default 160,240)");
    options.Point("--b", "X,Y", &latency.b.x, &latency.b.y, "point B in movie pixels (default 480,240)");
    // --probe is parsed into the separate `probe`, because LatencyOptions::probe is an optional
    // that must stay empty unless the option is given.
    options.Point("--probe", "X,Y", &probe.x, &probe.y,
                  "the pixel to watch, in screen pixels (default: where A is shown)");
    options.Size("--movie", "WxH", &latency.movie_width, &latency.movie_height,
                 "the movie's size, when it is smaller than the screen: lumora centres it at\n"
                 "its own size, which the default probe follows (default: the screen's size)");
    options.Whole("--switches", "N", &latency.switches, {1, 1000000}, "how many switches to time (default 100)");
    // stream_hz stays 0 unless --stream is given, and 0 selects stop-and-wait.
    options.Whole("--stream", "HZ", &latency.stream_hz, {1, 10000}, "stream mode at HZ samples per second (1 to 10000)");
    options.Whole("--hold", "MS", &latency.hold_ms, {1, 60000},
                  "stream mode: how long each point is held (default 200)");
    options.Whole("--timeout", "MS", &latency.timeout_ms, {1, 600000},
                  "longest wait for lumora to listen (the connection is tried again until\n"
                  "then), and for a change at the probe once lumora shows its picture: each\n"
                  "stop-and-wait switch, and the settling before either mode (default 2000)");
    options.Flag("--help,-h", &latency.help, "this text");
}

}  // namespace

// Uses throwaway targets only so that DeclareOptions can run; only the help text is kept.
std::string LatencyOptionsHelp() {
    LatencyOptions latency;
    GazePoint probe;
    OptionSet options;
    DeclareOptions(options, latency, probe);
    return options.Help(2);
}

LatencyOptions ParseLatencyOptions(const std::vector<std::string>& arguments) {
    LatencyOptions latency;
    GazePoint probe;
    OptionSet options;
    DeclareOptions(options, latency, probe);
    const std::vector<std::string> positionals = options.Parse(arguments);
    // Help returns before any other check, so --help prints even alongside stray arguments or
    // conflicting options.
    if (latency.help) return latency;
    if (!positionals.empty()) throw OptionError("unexpected argument " + positionals.front());
    if (options.Given("--probe")) latency.probe = probe;
    // Catches an explicitly empty surface such as --pupil "", which would otherwise fall back to
    // the TCP client without notice.
    if (options.Given("--pupil") && latency.pupil_surface.empty()) throw OptionError("--pupil needs a surface name");
    // With a surface the default port becomes 50020: "--pupil screen" gives 50020, while "--pupil
    // screen --port 6000" keeps 6000.
    if (!latency.pupil_surface.empty() && !options.Given("--port")) latency.port = 50020;
    // Identical A and B would give the probe nothing to change between them.
    if (latency.a.x == latency.b.x && latency.a.y == latency.b.y) {
        throw OptionError("--a and --b are the same point; the gaze has to move between two places");
    }
    // Checked through stream_hz, so --hold without --stream is an error even though the hold value
    // itself is valid.
    if (options.Given("--hold") && latency.stream_hz == 0) throw OptionError("--hold goes with --stream");
    return latency;
}

}  // namespace lumora
