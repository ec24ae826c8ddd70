#include "tools/latency/latency_options.h"

#include <charconv>

#include "tools/arguments/size_argument.h"

namespace lumora {
namespace {

int ParseWhole(const std::string& text, const std::string& option, int minimum, int maximum) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum) {
        throw UsageError("invalid " + option + " " + text + " (expected a whole number from " +
                         std::to_string(minimum) + " to " + std::to_string(maximum) + ")");
    }
    return value;
}

GazePoint ParsePoint(const std::string& text, const std::string& option) {
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const char* begin = text.data();
        const char* middle = begin + comma;
        const char* end = begin + text.size();
        GazePoint point;
        const auto [x_end, x_error] = std::from_chars(begin, middle, point.x);
        const auto [y_end, y_error] = std::from_chars(middle + 1, end, point.y);
        if (x_error == std::errc() && y_error == std::errc() && x_end == middle && y_end == end) return point;
    }
    throw UsageError("invalid " + option + " " + text + " (expected X,Y, e.g. 160,240)");
}

}  // namespace

LatencyOptions ParseLatencyOptions(const std::vector<std::string>& arguments) {
    LatencyOptions options;
    bool hold_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        static const char* const kWithValue[] = {"--host",     "--port",   "--a",    "--b",    "--probe",
                                                 "--movie",    "--switches", "--stream", "--hold", "--timeout"};
        bool known = false;
        for (const char* name : kWithValue) known = known || option == name;
        if (!known) throw UsageError("unknown argument " + option + " (see lumora-latency --help)");
        if (i + 1 == arguments.size()) throw UsageError(option + " needs a value");
        const std::string& value = arguments[++i];
        if (option == "--host") {
            if (value.empty()) throw UsageError("--host needs a value");
            options.host = value;
        } else if (option == "--port") {
            options.port = ParseWhole(value, option, 1, 65535);
        } else if (option == "--a") {
            options.a = ParsePoint(value, option);
        } else if (option == "--b") {
            options.b = ParsePoint(value, option);
        } else if (option == "--probe") {
            options.probe = ParsePoint(value, option);
        } else if (option == "--movie") {
            try {
                ParseSize(value, "--movie", &options.movie_width, &options.movie_height);
            } catch (const Failure& failure) {
                throw UsageError(failure.message());
            }
        } else if (option == "--switches") {
            options.switches = ParseWhole(value, option, 1, 1000000);
        } else if (option == "--stream") {
            options.stream_hz = ParseWhole(value, option, 1, 10000);
        } else if (option == "--hold") {
            options.hold_ms = ParseWhole(value, option, 1, 60000);
            hold_given = true;
        } else {
            options.timeout_ms = ParseWhole(value, option, 1, 600000);
        }
    }
    if (options.a.x == options.b.x && options.a.y == options.b.y) {
        throw UsageError("--a and --b are the same point; the gaze has to move between two places");
    }
    if (hold_given && options.stream_hz == 0) throw UsageError("--hold goes with --stream");
    return options;
}

}  // namespace lumora
