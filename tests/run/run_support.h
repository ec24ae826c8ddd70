#pragma once

// Starting the lumora program and its companions from a test, and what a displayed frame must look
// like: a LUV movie written by lumora-foveate read back, its planes turned into screen bytes with
// the fixed-point colour equations, and the bitmap file the program writes of them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/process.h"
#include "tests/support/test_bitmap.h"
#include "tests/support/test_folder.h"

namespace lumora::test {

// How a whole-run test starts a program: in `folder`, with the folder's own profile folder, and the
// given variables set (or removed, when given without a value).
inline ProcessOptions InFolder(const std::filesystem::path& folder, Environment environment = {}) {
    environment["XDG_CONFIG_HOME"] = (folder / "config").string();
    return {.folder = folder, .environment = std::move(environment)};
}

inline Outcome RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          Environment environment = {}) {
    return RunProcess(arguments, InFolder(folder, std::move(environment)));
}

inline Outcome RunProgram(const TestFolder& folder, const std::vector<std::string>& arguments,
                          Environment environment = {}) {
    return RunProgram(folder.path(), arguments, std::move(environment));
}

// The environment of a run without a screen.
inline Environment Headless() {
    return {{"LUMORA_DISPLAY", "headless"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
}

// A LUV movie read back: every frame's planes (Y, then U and V unless grey) back to back.
struct Movie {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<Bytes> frames;

    const std::uint8_t* Y(std::size_t frame) const { return frames.at(frame).data(); }
    const std::uint8_t* U(std::size_t frame) const { return Y(frame) + static_cast<std::size_t>(width) * height; }
    const std::uint8_t* V(std::size_t frame) const {
        return U(frame) + static_cast<std::size_t>(width / 2) * (height / 2);
    }
};

inline std::int32_t Little32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes.at(at)) |
                                     static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
                                     static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 |
                                     static_cast<std::uint32_t>(bytes.at(at + 3)) << 24);
}

inline Movie ReadMovie(const std::filesystem::path& path) {
    const Bytes bytes = ReadBytes(path);
    if (bytes.size() < 20 || bytes[0] != 0 || bytes[1] != 'L' || bytes[2] != 'U' || bytes[3] != 'V') {
        throw std::runtime_error("not a LUV movie: " + path.string());
    }
    Movie movie;
    movie.width = Little32(bytes, 4);
    movie.height = Little32(bytes, 8);
    const int frames = Little32(bytes, 12);
    movie.grey = Little32(bytes, 16) != 0;
    const std::size_t luma = static_cast<std::size_t>(movie.width) * movie.height;
    const std::size_t frame_size = luma + (movie.grey ? 0 : 2 * static_cast<std::size_t>(movie.width / 2) *
                                                                (movie.height / 2));
    if (bytes.size() != 20 + frame_size * frames) throw std::runtime_error("LUV movie of the wrong size");
    for (int f = 0; f < frames; ++f) {
        const auto start = bytes.begin() + 20 + static_cast<std::ptrdiff_t>(frame_size * f);
        movie.frames.emplace_back(start, start + static_cast<std::ptrdiff_t>(frame_size));
    }
    return movie;
}

// One frame as the screen shows it: red, green and blue of every pixel, rows top first. For a grey
// movie the chroma is 127 throughout.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return rgb.at(static_cast<std::size_t>(y) * width + x); }
};

inline int Clamp(int value) { return std::clamp(value, 0, 255); }

inline Picture Convert(const Movie& movie, std::size_t frame) {
    Picture picture;
    picture.width = movie.width;
    picture.height = movie.height;
    const std::uint8_t* y_plane = movie.Y(frame);
    for (int i = 0; i < movie.height; ++i) {
        for (int j = 0; j < movie.width; ++j) {
            const int y = y_plane[i * movie.width + j];
            int u = 127;
            int v = 127;
            if (!movie.grey) {
                const int k = (i / 2) * (movie.width / 2) + j / 2;
                u = movie.U(frame)[k];
                v = movie.V(frame)[k];
            }
            const int red = Clamp(y + (((v - 128) * 357) >> 8));
            const int green = Clamp(y + ((34432 - 87 * u - 182 * v) >> 8));
            const int blue = Clamp(y + (((u - 128) * 452) >> 8));
            picture.rgb.push_back(static_cast<std::uint32_t>(red << 16 | green << 8 | blue));
        }
    }
    return picture;
}

// The decoded-frame file of a 24- or 32-bit screen: 24-bit rows, bottom row first, blue, green,
// red.
inline Bytes ColourBitmapFile(const Picture& picture) {
    const std::uint32_t row_bytes = (3 * static_cast<std::uint32_t>(picture.width) + 3) / 4 * 4;
    Bytes file = BitmapHeaders(picture.width, picture.height, 24, 0, row_bytes);
    for (int y = picture.height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < picture.width; ++x, written += 3) {
            const std::uint32_t rgb = picture.At(x, y);
            file.push_back(static_cast<std::uint8_t>(rgb));
            file.push_back(static_cast<std::uint8_t>(rgb >> 8));
            file.push_back(static_cast<std::uint8_t>(rgb >> 16));
        }
        for (; written < row_bytes; ++written) file.push_back(0);
    }
    return file;
}

// The decoded-frame file of an 8-bit screen: the luminance under a grey ramp, rows bottom first.
// Widths here are multiples of 4, so the rows carry no padding.
inline Bytes GreyBitmapFile(const Movie& movie, std::size_t frame) {
    Bytes file = BitmapHeaders(movie.width, movie.height, 8, 1024, static_cast<std::uint32_t>(movie.width));
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) file.push_back(static_cast<std::uint8_t>(i));
        file.push_back(0);
    }
    for (int y = movie.height - 1; y >= 0; --y) {
        const std::uint8_t* row = movie.Y(frame) + static_cast<std::size_t>(y) * movie.width;
        file.insert(file.end(), row, row + movie.width);
    }
    return file;
}

// Connects to the program's fixation server once it listens; -1 when it never does, or when
// `alive` says the program ended meanwhile.
template <typename Alive>
int ConnectWhenListening(int port, Alive alive, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && alive()) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return client;
        ::close(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// One fixation record as the client sends it: x and y, 32-bit big-endian.
inline bool SendFixation(int client, std::int32_t x, std::int32_t y) {
    const std::uint32_t record[2] = {htonl(static_cast<std::uint32_t>(x)), htonl(static_cast<std::uint32_t>(y))};
    return ::send(client, record, sizeof record, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
}

inline std::string FixationRecord(int x, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "%6d%6d%6d\n", x, y, 1);
    return line;
}

// One row of lumora's timing log.
struct TimingRow {
    long long frame = 0;
    int movie_frame = 0;
    int gaze_x = 0;
    int gaze_y = 0;
    long long sample_us = 0;
    long long work_start_us = 0;
    long long work_end_us = 0;
    long long present_us = 0;
    long long interval_us = 0;
    int missed = 0;
    long long movie_step = 0;
    long long realtime_us = 0;
    bool has_tracker_time = false;  // tracker_time is empty for sources without a clock of their own
    double tracker_time = 0;
    bool movie_late = false;
};

// The rows of a timing log after its header, each column found by its name (the record may gain
// columns); throws for a missing column or a row that is not as written.
inline std::vector<TimingRow> ReadTimingLog(const std::filesystem::path& path) {
    const auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            fields.push_back(line.substr(start, comma - start));
        }
        fields.push_back(line.substr(start));
        return fields;
    };
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error("no timing log header");
    const std::vector<std::string> header = split(line);
    const auto column = [&](const char* name) {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found == header.end()) throw std::runtime_error(std::string("no timing log column ") + name + ": " + line);
        return static_cast<std::size_t>(found - header.begin());
    };
    const std::size_t frame = column("frame"), movie_frame = column("movie_frame"), gaze_x = column("gaze_x"),
                      gaze_y = column("gaze_y"), sample_us = column("sample_us"), work_start_us = column("work_start_us"),
                      work_end_us = column("work_end_us"), present_us = column("present_us"),
                      interval_us = column("interval_us"), missed = column("missed"), movie_step = column("movie_step"),
                      tracker_time = column("tracker_time"), realtime_us = column("realtime_us"),
                      movie_late = column("movie_late");
    std::vector<TimingRow> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = split(line);
        if (fields.size() != header.size()) throw std::runtime_error("not a timing row: " + line);
        const auto whole = [&](std::size_t at) {
            std::size_t used = 0;
            const long long value = std::stoll(fields[at], &used);
            if (used != fields[at].size()) throw std::runtime_error("not a timing row: " + line);
            return value;
        };
        TimingRow row;
        row.frame = whole(frame);
        row.movie_frame = static_cast<int>(whole(movie_frame));
        row.gaze_x = static_cast<int>(whole(gaze_x));
        row.gaze_y = static_cast<int>(whole(gaze_y));
        row.sample_us = whole(sample_us);
        row.work_start_us = whole(work_start_us);
        row.work_end_us = whole(work_end_us);
        row.present_us = whole(present_us);
        row.interval_us = whole(interval_us);
        row.missed = static_cast<int>(whole(missed));
        row.movie_step = whole(movie_step);
        row.has_tracker_time = !fields[tracker_time].empty();
        if (row.has_tracker_time) row.tracker_time = std::stod(fields[tracker_time]);
        row.realtime_us = whole(realtime_us);
        row.movie_late = whole(movie_late) != 0;
        rows.push_back(row);
    }
    return rows;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline std::string LastLine(const std::string& text) {
    if (text.empty()) return "";
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// A run's console without its timing summary, the one line whose figures change from run to run:
// what is left compares with another run's, or with the offline renderer's, line for line.
inline std::string WithoutTimingSummary(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 8, "Timing: ") != 0) kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

// The figures of a timing summary line.
struct TimingSummaryFigures {
    long long frames = -1;
    long long missed = -1;
    double age_median_ms = -1, age_p95_ms = -1;
    double interval_median_ms = -1, interval_p95_ms = -1, interval_max_ms = -1;
    double period_ms = 0;  // 0: "unknown"
    double startup_s = -1;        // -1: the line does not give it
    long long decoder_late = -1;  // -1: the line does not count them (no movie decoded as it plays)
};

// The figures of `line`, or none when it is not a whole summary line.
inline std::optional<TimingSummaryFigures> ParseTimingSummary(const std::string& line) {
    TimingSummaryFigures f;
    int used = 0;
    if (std::sscanf(line.c_str(),
                    "Timing: %lld frames, %lld missed refreshes, gaze age at present: median %lf ms, 95th percentile "
                    "%lf ms; frame interval: median %lf ms, 95th percentile %lf ms, maximum %lf ms; refresh period %n",
                    &f.frames, &f.missed, &f.age_median_ms, &f.age_p95_ms, &f.interval_median_ms, &f.interval_p95_ms,
                    &f.interval_max_ms, &used) != 7 ||
        used == 0) {
        return std::nullopt;
    }
    // The clauses after the period, last first: each is cut off once read, leaving the period.
    std::string period = line.substr(static_cast<std::size_t>(used));
    const auto take_clause = [&period](const char* start, const char* format, auto* value) {
        const std::size_t at = period.find(start);
        if (at == std::string::npos) return true;
        char end = 0;
        if (std::sscanf(period.c_str() + at, format, value, &end) != 2 || end != '\n' || *value < 0) return false;
        period = period.substr(0, at) + "\n";
        return true;
    };
    if (!take_clause("; decoder late on ", "; decoder late on %lld refreshes%c", &f.decoder_late) ||
        !take_clause("; first frame ", "; first frame %lf s after the start%c", &f.startup_s)) {
        return std::nullopt;
    }
    if (period == "unknown\n") return f;
    char end = 0;
    if (std::sscanf(period.c_str(), "%lf ms%c", &f.period_ms, &end) != 2 || end != '\n' || f.period_ms <= 0) {
        return std::nullopt;
    }
    return f;
}

// The run's timing summary line, newline included; empty when there is none.
inline std::string TimingSummaryLine(const std::string& text) {
    const std::size_t start = text.starts_with("Timing: ") ? 0 : text.find("\nTiming: ");
    if (start == std::string::npos) return "";
    const std::size_t from = start == 0 ? 0 : start + 1;
    const std::size_t end = text.find('\n', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
}

}  // namespace lumora::test
