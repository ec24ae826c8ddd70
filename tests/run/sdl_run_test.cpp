// The lumora program on a real X server: a private Xvfb, the sdl display, a TCP fixation client in
// the test, keys sent with xdotool and the screen read back with xwd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/run/run_support.h"

namespace lumora {
namespace {

using namespace run_testing;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kMovieWidth = 64;
constexpr int kMovieHeight = 48;
// The movie centred at its own size.
constexpr int kLeft = kScreenWidth / 2 - kMovieWidth / 2;
constexpr int kTop = kScreenHeight / 2 - kMovieHeight / 2;

bool OnPath(const std::string& program) {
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

// Runs a helper program (no shell) with the display set, keeping its standard output.
bool RunHelper(const std::vector<std::string>& arguments, const std::string& display, std::string* output = nullptr) {
    int out[2];
    if (::pipe(out) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint32_t BigEndian(const std::string& data, std::size_t offset) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 3]));
}

int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The root window as 0xRRGGBB pixels, read from an xwd dump; an empty picture when that fails.
Picture ScreenShot(const std::string& display) {
    Picture shot;
    std::string dump;
    if (!RunHelper({"xwd", "-root", "-silent"}, display, &dump) || dump.size() < 100) return shot;
    const std::uint32_t header_size = BigEndian(dump, 0);
    const std::uint32_t width = BigEndian(dump, 16);
    const std::uint32_t height = BigEndian(dump, 20);
    const std::uint32_t byte_order = BigEndian(dump, 28);
    const std::uint32_t bytes_per_line = BigEndian(dump, 48);
    const std::uint32_t masks[3] = {BigEndian(dump, 56), BigEndian(dump, 60), BigEndian(dump, 64)};
    const std::uint32_t colours = BigEndian(dump, 76);
    const std::uint32_t pixel_bytes = width > 0 ? bytes_per_line / width : 0;
    const std::size_t start = header_size + static_cast<std::size_t>(colours) * 12;
    if (pixel_bytes < 3 || pixel_bytes > 4 || dump.size() < start + static_cast<std::size_t>(bytes_per_line) * height) {
        return shot;
    }
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * pixel_bytes;
            std::uint32_t value = 0;
            for (std::uint32_t k = 0; k < pixel_bytes; ++k) {
                const std::uint32_t byte = static_cast<unsigned char>(dump[at + k]);
                value |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (pixel_bytes - 1 - k));
            }
            std::uint32_t rgb = 0;
            for (const std::uint32_t mask : masks) rgb = rgb << 8 | (value & mask) >> Shift(mask);
            shot.rgb.push_back(rgb);
        }
    }
    return shot;
}

// The part of the screen the movie is blitted to.
Picture VideoRectangle(const Picture& shot) {
    Picture part;
    if (shot.width != kScreenWidth || shot.height != kScreenHeight) return part;
    part.width = kMovieWidth;
    part.height = kMovieHeight;
    for (int y = 0; y < kMovieHeight; ++y) {
        for (int x = 0; x < kMovieWidth; ++x) part.rgb.push_back(shot.At(kLeft + x, kTop + y));
    }
    return part;
}

bool Shows(const Picture& shot, const std::vector<Picture>& candidates) {
    const Picture part = VideoRectangle(shot);
    for (const Picture& candidate : candidates) {
        if (!part.rgb.empty() && part.rgb == candidate.rgb) return true;
    }
    return false;
}

// A private X server for this test, gone with it.
class PrivateXServer {
public:
    PrivateXServer() {
        if (!OnPath("Xvfb") || !OnPath("xwd") || !OnPath("xdotool")) return;
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        while (::poll(&wait, 1, 30000) > 0) {
            char c;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Sends one gaze point after another at a steady pace until stopped or refused; the point can be
// changed while it runs.
class FixationSender {
public:
    explicit FixationSender(int client) : client_(client) {
        thread_ = std::thread([this] {
            while (!stop_) {
                int x = 0;
                int y = 0;
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    x = sending_ ? x_ : kNone;
                    y = y_;
                }
                if (x != kNone && !SendFixation(client_, x, y)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FixationSender() { Close(); }

    // Stops sending and closes the connection.
    void Close() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }
    FixationSender(const FixationSender&) = delete;
    FixationSender& operator=(const FixationSender&) = delete;

    void Send(int x, int y) {
        const std::lock_guard<std::mutex> lock(mutex_);
        x_ = x;
        y_ = y;
        sending_ = true;
    }
    void Hold() {
        const std::lock_guard<std::mutex> lock(mutex_);
        sending_ = false;
    }

private:
    static constexpr int kNone = -1000000;

    int client_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    bool sending_ = false;
    int x_ = 0;
    int y_ = 0;
    std::thread thread_;
};

template <typename Condition>
bool Within(std::chrono::seconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The movie, the map and the pictures the screen must show for gaze A (20, 10) and gaze B (50, 40),
// frame by frame, made by the offline renderer; then the program's parameter file.
class SdlRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is missing, or Xvfb did not start";
        display_ = server_.display();
        ASSERT_EQ(
            RunProgram(folder_, {LUMORA_LUVTOOL, "synth", "movie.luv", "--size", "64x48", "--frames", "3"}).status, 0);
        ASSERT_EQ(RunProgram(folder_, {LUMORA_MAPGEN, "map.bmp", "--size", "128x96", "--kind", "normal", "--degrees",
                                       "16"})
                      .status,
                  0);
        const std::string common = "input_filename movie.luv\nresmap_filename map.bmp\npyramid_levels 4\n"
                                   "region_width 8\nregion_height 8\n";
        for (auto [name, x, y, pictures] : {std::tuple{"a", 20, 10, &gaze_a_}, std::tuple{"b", 50, 40, &gaze_b_}}) {
            const std::string gaze_file = std::string("gaze_") + name + ".txt";
            WriteText(folder_ / gaze_file, std::to_string(x) + " " + std::to_string(y) + "\n");
            WriteText(folder_ / "offline.lmr",
                      common + "loops 1\nfixation_src file\nfixation_src_filename " + gaze_file + "\n");
            const Outcome offline = RunProgram(folder_, {LUMORA_FOVEATE, "offline.lmr", "expected.luv"});
            ASSERT_EQ(offline.status, 0) << offline.err;
            const Movie expected = ReadMovie(folder_ / "expected.luv");
            for (std::size_t f = 0; f < expected.frames.size(); ++f) pictures->push_back(Convert(expected, f));
        }
        port_ = FreePort();
        WriteText(folder_ / "run.lmr", common + "video_width 320\nvideo_height 240\nvideo_bpp 32\ncursor 0\n"
                                                "text 1\ntext_x 8\ntext_y 8\ntext_background 0x0000FF\n"
                                                "fixation_log_filename fixations.txt\nfixation_src network\n"
                                                "fixation_src_network_port " +
                                                    std::to_string(port_) + "\n");
    }

    // Waits until the screen shows one of the pictures in the video rectangle; the last shot taken.
    Picture WaitFor(const std::vector<Picture>& pictures, Process& program) {
        Picture shot;
        EXPECT_TRUE(Within(std::chrono::seconds(60), [&] {
            shot = ScreenShot(display_);
            return Shows(shot, pictures) || !program.Running();
        }));
        return shot;
    }

    PrivateXServer server_;
    std::string display_;
    Folder folder_;
    std::vector<Picture> gaze_a_;
    std::vector<Picture> gaze_b_;
    int port_ = 0;
};

TEST_F(SdlRunTest, FoveatesAroundTheClientsGazeAndAnswersSpaceTAndEscape) {
    Process program(folder_, {LUMORA_PROGRAM, "run.lmr"}, {{"DISPLAY", display_}, {"LUMORA_DISPLAY", "sdl"}});
    const int client = ConnectWhenListening(port_, [&] { return program.Running(); });
    ASSERT_GE(client, 0) << program.Output();
    FixationSender sender(client);
    sender.Send(20, 10);

    // Running: foveated around A inside the video rectangle, black around it, the overlay's
    // background at its corner.
    Picture shot;
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] {
        shot = ScreenShot(display_);
        return Shows(shot, gaze_a_);
    })) << program.Output();
    EXPECT_EQ(shot.At(8, 8), 0x0000FFu);
    for (const auto& [x, y] : {std::pair{kLeft - 1, kTop + 10}, std::pair{kLeft + kMovieWidth, kTop + 10},
                               std::pair{kLeft + 10, kTop - 1}, std::pair{kLeft + 10, kTop + kMovieHeight},
                               std::pair{kScreenWidth - 1, kScreenHeight - 1}, std::pair{0, kScreenHeight - 1}}) {
        EXPECT_EQ(shot.At(x, y), 0u) << x << ", " << y;
    }

    // Space pauses: the screen keeps its frame even while the client offers gaze B.
    ASSERT_TRUE(RunHelper({"xdotool", "key", "space"}, display_));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sender.Hold();
    Picture paused;
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] {
        paused = ScreenShot(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ScreenShot(display_).rgb == paused.rgb;
    }));
    EXPECT_TRUE(Shows(paused, gaze_a_));
    sender.Send(50, 40);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(ScreenShot(display_).rgb == paused.rgb) << "the screen changed while paused";
    }

    // T while paused takes effect with the next frame: after Space the frames follow gaze B and
    // carry no overlay.
    ASSERT_TRUE(RunHelper({"xdotool", "key", "t"}, display_));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ScreenShot(display_).At(8, 8), 0x0000FFu);
    ASSERT_TRUE(RunHelper({"xdotool", "key", "space"}, display_));
    EXPECT_TRUE(Within(std::chrono::seconds(60), [&] {
        shot = ScreenShot(display_);
        return Shows(shot, gaze_b_) && shot.At(8, 8) == 0u;
    })) << program.Output();

    ASSERT_TRUE(RunHelper({"xdotool", "key", "Escape"}, display_));
    const Outcome run = program.Finish(std::chrono::seconds(60));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Connected to a fixation client on 127.0.0.1\n"), std::string::npos) << run.out;
    EXPECT_NE(LastLine(run.out).find(" bits/pixel\n"), std::string::npos) << run.out;

    // Every frame logged its gaze: A until the pause, B after it.
    const std::string log = ReadText(folder_ / "fixations.txt");
    const std::string a = FixationRecord(20, 10);
    const std::string b = FixationRecord(50, 40);
    std::size_t at = 0;
    while (log.compare(at, a.size(), a) == 0) at += a.size();
    std::size_t b_records = 0;
    while (log.compare(at, b.size(), b) == 0) {
        at += b.size();
        ++b_records;
    }
    EXPECT_GT(at, 0u);
    EXPECT_GT(b_records, 0u);
    EXPECT_EQ(at, log.size()) << log;
}

TEST_F(SdlRunTest, ClientLeavingMidRunEndsItWithStatus255) {
    Process program(folder_, {LUMORA_PROGRAM, "run.lmr"}, {{"DISPLAY", display_}, {"LUMORA_DISPLAY", "sdl"}});
    const int client = ConnectWhenListening(port_, [&] { return program.Running(); });
    ASSERT_GE(client, 0) << program.Output();
    FixationSender sender(client);
    sender.Send(20, 10);
    ASSERT_TRUE(Shows(WaitFor(gaze_a_, program), gaze_a_)) << program.Output();

    sender.Close();
    const std::string message = "Exception: The client has terminated the connection\n";
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return EndsWith(program.Output(), message); }))
        << program.Output();
    if (Within(std::chrono::seconds(10), [&] { return !program.Running(); })) {
        const Outcome run = program.Finish();
        EXPECT_EQ(run.status, 255) << run.out << run.err;
        EXPECT_TRUE(EndsWith(run.out, message)) << run.out;
        return;
    }
    // Where SDL can show its message box (X fonts or zenity at hand) the box holds the program; by
    // then the full-screen picture must be gone.
    EXPECT_FALSE(Shows(ScreenShot(display_), gaze_a_));
    program.Stop();
}

}  // namespace
}  // namespace lumora
