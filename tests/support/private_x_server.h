#pragma once

// A private X server for tests that drive a real screen: Xvfb started at a given size, helper
// programs (xwd, xdotool) run against it, and its root window read back as 0xRRGGBB pixels.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace lumora::test {

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Runs a helper program (no shell) with the display set, keeping its standard output; false when it
// fails.
inline bool RunWithDisplay(const std::vector<std::string>& arguments, const std::string& display,
                           std::string* output = nullptr) {
    const Outcome outcome = RunProcess(arguments, {.environment = {{"DISPLAY", display}}});
    if (output != nullptr) *output = outcome.out;
    return outcome.status == 0;
}

namespace xwd_detail {

inline std::uint32_t BigEndian(const std::string& data, std::size_t offset) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 3]));
}

inline int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace xwd_detail

// The root window of the display as an xwd dump gives it, rows top first, each pixel 0xRRGGBB
// through the dump's own channel masks. False, with the outputs untouched, when xwd fails or its dump
// is not one of 24 or 32-bit true-colour pixels.
inline bool ReadRootWindow(const std::string& display, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    using xwd_detail::BigEndian;
    using xwd_detail::Shift;
    std::string dump;
    if (!RunWithDisplay({"xwd", "-root", "-silent"}, display, &dump) || dump.size() < 100) return false;
    const std::uint32_t header_size = BigEndian(dump, 0);
    const std::uint32_t dump_width = BigEndian(dump, 16);
    const std::uint32_t dump_height = BigEndian(dump, 20);
    const std::uint32_t byte_order = BigEndian(dump, 28);
    const std::uint32_t bits_per_pixel = BigEndian(dump, 44);
    const std::uint32_t bytes_per_line = BigEndian(dump, 48);
    const std::uint32_t masks[3] = {BigEndian(dump, 56), BigEndian(dump, 60), BigEndian(dump, 64)};
    const std::uint32_t colours = BigEndian(dump, 76);
    // xwd may label 32-bit pixels with the depth (24); the row length tells.
    const std::uint32_t pixel_bytes = dump_width > 0 ? bytes_per_line / dump_width : 0;
    if (bits_per_pixel < 24 || pixel_bytes < 3 || pixel_bytes > 4) return false;
    const std::size_t start = header_size + static_cast<std::size_t>(colours) * 12;
    if (dump.size() < start + static_cast<std::size_t>(bytes_per_line) * dump_height) return false;
    std::vector<std::uint32_t> read(static_cast<std::size_t>(dump_width) * dump_height, 0);
    for (std::uint32_t y = 0; y < dump_height; ++y) {
        for (std::uint32_t x = 0; x < dump_width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * pixel_bytes;
            std::uint32_t value = 0;
            for (std::uint32_t k = 0; k < pixel_bytes; ++k) {
                const std::uint32_t byte = static_cast<unsigned char>(dump[at + k]);
                // byte_order 0: least significant byte first.
                value |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (pixel_bytes - 1 - k));
            }
            std::uint32_t rgb = 0;
            for (const std::uint32_t mask : masks) rgb = rgb << 8 | (value & mask) >> Shift(mask);
            read[static_cast<std::size_t>(y) * dump_width + x] = rgb;
        }
    }
    width = static_cast<int>(dump_width);
    height = static_cast<int>(dump_height);
    pixels = std::move(read);
    return true;
}

// Xvfb at width x height x 24 for the life of this object. It starts only where Xvfb, xwd and
// xdotool are all at hand, since the tests that use it read the screen back and send keys; display()
// is empty when it did not start.
class PrivateXServer {
public:
    PrivateXServer(int width, int height) {
        if (!OnPath("Xvfb") || !OnPath("xwd") || !OnPath("xdotool")) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Xvfb writes its display number to standard output once it accepts clients.
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten",
                                                 "tcp", "-noreset"});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string number;
        while (std::chrono::steady_clock::now() < end && server_->Running()) {
            number = server_->Output();
            if (number.find('\n') != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (number.find('\n') == std::string::npos) return;
        // Appended rather than built with ":" + temporary, which g++ 12 at -O3 warns about falsely.
        display_ = ":";
        display_.append(number, 0, number.find('\n'));
    }
    ~PrivateXServer() { Stop(); }
    // Ends the server now, as when a session ends under a running program. Terminated, not killed,
    // so that it removes its lock file and socket.
    void Stop() {
        if (server_) server_->Stop(SIGTERM);
        server_.reset();
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

private:
    std::optional<Process> server_;
    std::string display_;
};

}  // namespace lumora::test
