// lumora-latency: how long a gaze sample takes to reach the screen. It is lumora's TCP fixation
// client, or the Pupil Core tracker lumora subscribes to, moves the gaze between two points and
// watches one screen pixel change.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/run_tool.h"
#include "tools/latency/gaze_client.h"
#include "tools/latency/latency_options.h"
#include "tools/latency/latency_statistics.h"
#include "tools/latency/pupil_tracker_server.h"
#include "tools/latency/screen_probe.h"
#include "tools/latency/switch_timer.h"

namespace lumora {
namespace {

// The help text is kUsageStart, then the declared options' lines from LatencyOptionsHelp, then
// kUsageEnd.
const char kUsageStart[] =
    "Usage: lumora-latency [options]\n"
    "\n"
    "Measures the send-to-pixel latency of a running lumora on this X display: it connects as the\n"
    "TCP gaze client (fixation_src network), or with --pupil serves as the Pupil Core tracker that\n"
    "lumora subscribes to, moves the gaze between points A and B and reads one screen pixel, the\n"
    "probe, through X11 until the picture there changes. It prints each switch's latency, then their\n"
    "median, 95th percentile (nearest rank) and maximum in milliseconds. A switch counts from the\n"
    "moment the first sample of the new point was sent to the first read of the probe that is\n"
    "nearer to the new point's colour than to the old one's; reads are about 0.25 ms apart.\n"
    "\n"
    "Modes:\n"
    "  stop-and-wait (default)  switch, wait until the probe shows it, pause a random 0 to 20 ms\n"
    "                           (so switches fall at every phase of the frame), switch back. lumora\n"
    "                           takes one sample per frame while it plays, so the current point is\n"
    "                           sent again every millisecond while waiting: every frame finds a\n"
    "                           fresh sample. A switch not seen within the time-out is a failure.\n"
    "  --stream HZ              send samples at HZ (e.g. 1000) the whole time, holding A or B for\n"
    "                           --hold ms and then switching, as an eye tracker would; reports how\n"
    "                           late each switch appears and how many were never seen before the\n"
    "                           next one.\n"
    "Before measuring it switches between A and B until the probe settles on one colour for each,\n"
    "which also waits out lumora's start-up (up to 60 s).\n"
    "\n"
    "Options:\n";

const char kUsageEnd[] =
    "The probe has to show one colour with the gaze on A, another with the gaze on B, and hold\n"
    "still otherwise. The material: a constant bright movie the size of the screen, a tunnel map,\n"
    "and full vision loss with grey 128 outside the tunnel; with the gaze on A the probe shows the\n"
    "movie, with the gaze on B grey. For a 640 x 480 screen:\n"
    "  luvtool synth bright.luv --size 640x480 --frames 2 --constant 235\n"
    "  mapgen tunnel.bmp --size 1280x960 --kind tunnel --degrees 80 --radius 4\n"
    "  latency.lmr:  input_filename bright.luv      resmap_filename tunnel.bmp\n"
    "                video_width 640                video_height 480\n"
    "                full_vision_loss 1             full_vision_loss_average_frames 0\n"
    "                fixation_src network           fixation_src_network_port 7480\n"
    "                text 0                         cursor 0\n"
    "  lumora latency.lmr &\n"
    "  lumora-latency            or: lumora-latency --stream 1000\n"
    "Either may start first: lumora-latency tries to connect again until --timeout runs out (give\n"
    "it a longer one when lumora takes long to load). The run ends when lumora-latency closes the\n"
    "connection.\n"
    "\n"
    "With --pupil SURFACE it is the tracker instead: a REP socket on --host and --port (default\n"
    "50020) answers SUB_PORT with the port of a PUB socket, which publishes every sample as the\n"
    "topic surfaces.SURFACE and a msgpack map whose gaze_on_surfaces entry holds norm_pos (the\n"
    "centre of the point's screen pixel as fractions of the whole screen, y from the bottom), on_surf\n"
    "true and confidence 1. The parameter file stays as above, and lumora takes the gaze from it:\n"
    "  lumora-latency --pupil screen &\n"
    "  lumora --gaze pupil://127.0.0.1:50020/screen latency.lmr\n"
    "lumora connects once it has loaded its movie; when lumora-latency ends, lumora keeps the last\n"
    "gaze for the source's timeout and then ends.\n"
    "\n"
    "Exit status: 0 after a measurement, 1 when it can't measure (no X display, no connection or\n"
    "port to listen on, no change seen at the probe), 2 for a wrong command line.\n";

// Numbers switches from 1 and names target 0 as A and any other as B. Only the switches that were
// seen feed the summary; the rest are counted.
void Report(const std::vector<SwitchTiming>& timings, const LatencyOptions& options) {
    std::vector<double> seen;
    for (std::size_t k = 0; k < timings.size(); ++k) {
        const SwitchTiming& timing = timings[k];
        if (timing.latency_ms) {
            std::printf("switch %zu to %s: %.2f ms\n", k + 1, timing.target == 0 ? "A" : "B", *timing.latency_ms);
            seen.push_back(*timing.latency_ms);
        } else {
            std::printf("switch %zu to %s: not seen within %d ms\n", k + 1, timing.target == 0 ? "A" : "B",
                        options.hold_ms);
        }
    }
    // The mode line and the count line print together as one line: the mode prefix has no newline.
    if (options.stream_hz > 0) {
        std::printf("stream at %d Hz, each point held %d ms: ", options.stream_hz, options.hold_ms);
    } else {
        std::printf("stop-and-wait: ");
    }
    std::printf("%zu switches, %zu seen\n", timings.size(), seen.size());
    // The summary is printed only when at least one switch was seen, because Summarise needs a
    // non-empty list.
    if (!seen.empty()) {
        const LatencySummary summary = Summarise(seen);
        std::printf("send-to-pixel latency: median %.2f ms, 95th percentile %.2f ms, maximum %.2f ms\n",
                    summary.median, summary.percentile_95, summary.maximum);
    }
    if (seen.size() == timings.size()) {
        std::printf("every switch was seen\n");
    } else {
        std::printf("%zu switches were never seen within %d ms\n", timings.size() - seen.size(), options.hold_ms);
    }
}

// Sets up in order: the probe first (which gives the screen size), then the geometry and the probe
// pixel, then the outlet, then the timer. Calibration runs before the measuring, because it fills
// the two colours that are printed.
int Run(const LatencyOptions& options) {
    ScreenProbe probe;
    // A movie size of 0, the default, means the screen's size, which makes both offsets 0.
    const int32_t movie_width = options.movie_width > 0 ? options.movie_width : probe.width();
    const int32_t movie_height = options.movie_height > 0 ? options.movie_height : probe.height();
    // lumora centres the movie at its own size.
    const ScreenGeometry geometry{probe.width(), probe.height(), probe.width() / 2 - movie_width / 2,
                                  probe.height() / 2 - movie_height / 2};
    const GazePoint at =
        options.probe.value_or(GazePoint{geometry.movie_left + options.a.x, geometry.movie_top + options.a.y});
    // A given probe, or a default one that a movie larger than the screen pushes off it, is
    // rejected before anything connects.
    if (at.x < 0 || at.y < 0 || at.x >= probe.width() || at.y >= probe.height()) {
        throw Failure("the probe (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") is outside the " +
                      std::to_string(probe.width()) + " x " + std::to_string(probe.height()) + " screen");
    }
    std::unique_ptr<GazeOutlet> outlet;
    if (options.pupil_surface.empty()) {
        // lumora may still be loading, or not started yet: the connection is tried again until the
        // time-out.
        outlet = std::make_unique<GazeClient>(options.host, options.port, options.timeout_ms, [&] {
            std::printf("waiting for lumora to listen at %s port %d (up to %d ms)...\n", options.host.c_str(),
                        options.port, options.timeout_ms);
        });
        std::printf("connected to lumora at %s port %d; ", options.host.c_str(), options.port);
    } else {
        // lumora connects when it has loaded its movie; the settling below waits for it.
        auto tracker = std::make_unique<PupilTrackerServer>(options.host, options.port, options.pupil_surface, geometry);
        std::printf("a Pupil Core tracker at %s port %d (publisher on port %d), surface %s; ", options.host.c_str(),
                    options.port, tracker->publisher_port(), options.pupil_surface.c_str());
        outlet = std::move(tracker);
    }
    std::printf("gaze A (%d, %d), B (%d, %d); probe (%d, %d) of the %d x %d screen\n", options.a.x, options.a.y,
                options.b.x, options.b.y, at.x, at.y, probe.width(), probe.height());
    // Flushes so that the setup lines show before the long measurement even when stdout goes to a
    // pipe or file.
    std::fflush(stdout);
    SwitchTimer timer(*outlet, probe, options, at.x, at.y);
    timer.Calibrate();
    std::printf("the probe shows 0x%06X for A and 0x%06X for B\n", timer.colour(0), timer.colour(1));
    std::fflush(stdout);
    // stream_hz above 0 selects stream mode; otherwise each switch waits for the probe.
    const std::vector<SwitchTiming> timings = options.stream_hz > 0 ? timer.Stream() : timer.StopAndWait();
    Report(timings, options);
    // A run succeeds when any one switch was seen; it fails only when none were.
    for (const SwitchTiming& timing : timings) {
        if (timing.latency_ms) return kToolSucceeded;
    }
    std::fprintf(stderr, "lumora-latency: no switch was seen at the probe\n");
    return kToolFailed;
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
    using namespace lumora;
    return RunTool("lumora-latency", argc, argv, [](const std::vector<std::string>& arguments) {
        // ReadCommandLineOf runs the parsing, so a command line ParseLatencyOptions rejects with
        // OptionError ends with status 2 as the header describes.
        const LatencyOptions options = ReadCommandLineOf([&] { return ParseLatencyOptions(arguments); });
        if (options.help) {
            // The option lines carry no final newline of their own, so one is added before
            // kUsageEnd.
            std::printf("%s%s\n%s", kUsageStart, LatencyOptionsHelp().c_str(), kUsageEnd);
            return kToolSucceeded;
        }
        return Run(options);
    });
}
