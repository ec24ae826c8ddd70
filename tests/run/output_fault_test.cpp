// Faults that lose data or falsify a record, tried from outside on the built programs: outputs
// named by a device, a FIFO or a link; outputs that are inputs; a FIFO nobody reads; a killed
// writer; a fixation server restarted at once; hostile y4m headers and perimetry fields.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/bmp.h"
#include "fixation/fixation_server.h"
#include "tests/run/run_support.h"

namespace lumora {
namespace {

using namespace test;

// Reads a FIFO from a thread of its own until the writer has finished, without ever blocking: a
// program that never opens the FIFO must not hang the test.
class FifoReader {
public:
    explicit FifoReader(const std::string& name) : descriptor_(::open(name.c_str(), O_RDONLY | O_NONBLOCK)) {
        thread_ = std::thread([this] {
            for (;;) {
                char buffer[65536];
                const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
                if (got > 0) {
                    bytes_ += static_cast<std::size_t>(got);
                    continue;
                }
                if (stop_) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoReader() {
        Finish();
        ::close(descriptor_);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Everything the writer sent; call once it has ended.
    std::size_t Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

private:
    int descriptor_;
    std::atomic<bool> stop_{false};
    std::size_t bytes_ = 0;
    std::thread thread_;
};

bool Is(const std::string& name, mode_t type) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

class OutputFaultTest : public testing::Test {
protected:
    void SetUp() override {
        Run({LUMORA_LUVTOOL, "synth", "movie.luv", "--size", "32x24", "--frames", "2"});
        Run({LUMORA_MAPGEN, "map.bmp", "--size", "64x64", "--kind", "full"});
        WriteFile(folder_ / "gaze.txt", "3 4 4\n");
        const std::string common =
            "input_filename movie.luv\nresmap_filename map.bmp\nfixation_src file\nfixation_src_filename gaze.txt\n"
            "loops 1\n";
        WriteFile(folder_ / "run.lmr", common);
        WriteFile(folder_ / "logged.lmr", common + "fixation_log_filename out.txt\n");
    }

    void Run(const std::vector<std::string>& arguments) {
        const Outcome made = RunProgram(folder_, arguments);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    std::string Path(const std::string& name) const { return folder_.File(name); }

    TestFolder folder_;
};

// Whatever stands at an output's name stays what it was: a device stays a device, a FIFO gets the
// output, and a link stays a link with the file it points at replaced.
TEST_F(OutputFaultTest, DevicesFifosAndLinksAtAnOutputsNameStayWhatTheyAre) {
    enum class Kind { Device, LinkToDevice, Fifo, LinkToFile };
    const struct {
        const char* label;
        Kind kind;
        std::string output;  // in the folder, but for Device
        std::vector<std::string> arguments;
        bool headless = false;
    } cases[] = {
        {"mapgen's map", Kind::Device, "/dev/null", {LUMORA_MAPGEN, "/dev/null", "--size", "16x16", "--kind", "full"}},
        {"mapgen's preview", Kind::Fifo, "out.png",
         {LUMORA_MAPGEN, "map2.bmp", "--size", "16x16", "--kind", "full", "--preview", "out.png"}},
        {"mapgen's map", Kind::LinkToFile, "out.bmp", {LUMORA_MAPGEN, "out.bmp", "--size", "16x16", "--kind", "full"}},
        {"luvtool synth", Kind::LinkToDevice, "out.luv",
         {LUMORA_LUVTOOL, "synth", "out.luv", "--size", "8x8", "--frames", "1"}},
        {"luvtool synth", Kind::LinkToFile, "out.luv",
         {LUMORA_LUVTOOL, "synth", "out.luv", "--size", "8x8", "--frames", "1"}},
        {"luvtool export to y4m", Kind::Fifo, "out.y4m", {LUMORA_LUVTOOL, "export", "movie.luv", "out.y4m"}},
        {"luvtool export to y4m", Kind::LinkToDevice, "out.y4m", {LUMORA_LUVTOOL, "export", "movie.luv", "out.y4m"}},
        {"luvtool export to mp4", Kind::LinkToFile, "out.mp4", {LUMORA_LUVTOOL, "export", "movie.luv", "out.mp4"}},
        {"lumora-foveate", Kind::LinkToFile, "out.luv", {LUMORA_FOVEATE, "run.lmr", "out.luv"}},
        {"lumora's timing log", Kind::LinkToFile, "out.csv",
         {LUMORA_PROGRAM, "--no-error-box", "--timing-log", "out.csv", "run.lmr"}, true},
        {"lumora's fixation log", Kind::LinkToFile, "out.txt", {LUMORA_PROGRAM, "--no-error-box", "logged.lmr"}, true},
        {"lumora's fixation log", Kind::Fifo, "out.txt", {LUMORA_PROGRAM, "--no-error-box", "logged.lmr"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.output);
        const std::string output = c.kind == Kind::Device ? c.output : Path(c.output);
        const std::string target = Path("target");
        std::filesystem::remove(output == "/dev/null" ? Path("none") : output);
        std::filesystem::remove(target);
        if (c.kind == Kind::LinkToDevice) std::filesystem::create_symlink("/dev/null", output);
        if (c.kind == Kind::LinkToFile) {
            WriteFile(target, "earlier");
            std::filesystem::create_symlink("target", output);
        }
        if (c.kind == Kind::Fifo) {
            ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
        }
        std::optional<FifoReader> reader;
        if (c.kind == Kind::Fifo) reader.emplace(output);

        const Outcome run = RunProgram(folder_, c.arguments, c.headless ? Headless() : Environment{});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_FALSE(run.timed_out);
        EXPECT_TRUE(Is("/dev/null", S_IFCHR));
        switch (c.kind) {
            case Kind::Device:
                break;
            case Kind::LinkToDevice:
                EXPECT_TRUE(Is(output, S_IFLNK));
                break;
            case Kind::Fifo:
                EXPECT_TRUE(Is(output, S_IFIFO));
                EXPECT_GT(reader->Finish(), 0u);
                break;
            case Kind::LinkToFile:
                EXPECT_TRUE(Is(output, S_IFLNK));
                EXPECT_TRUE(Is(target, S_IFREG));
                EXPECT_NE(ReadFile(target), "earlier");
                EXPECT_FALSE(ReadFile(target).empty());
                break;
        }
        reader.reset();
        std::filesystem::remove(output == "/dev/null" ? Path("none") : output);
    }
    // Each run keeps the log of the run before it under a dated name: those are records, not strays.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        if (entry.path().filename().string().starts_with("lmrlogfile-")) std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "map2.bmp", "gaze.txt", "run.lmr", "logged.lmr",
                                   "lmrlogfile.txt"}),
              std::vector<std::string>{});
}

// An output that is an input, under any name, is refused with both names before anything is read
// or written, and the input stays as it was.
TEST_F(OutputFaultTest, OutputThatIsAnInputIsRefusedWithBothNames) {
    WriteFile(folder_ / "self.lmr", "input_filename src.luv\nresmap_filename map.bmp\n");
    std::filesystem::copy_file(Path("movie.luv"), Path("src.luv"));
    std::filesystem::create_symlink("movie.luv", Path("movie-link.y4m"));
    WriteFile(folder_ / "log-is-map.lmr", "input_filename movie.luv\nresmap_filename map.bmp\nlog_filename map.bmp\n");
    const struct {
        std::vector<std::string> arguments;
        std::string input;  // stays as it was
        std::string message;
        int status;
    } cases[] = {
        {{LUMORA_PROGRAM, "--no-error-box", "--timing-log", "run.lmr", "run.lmr"}, "run.lmr",
         "Exception: The timing log run.lmr is the same file as the parameter file run.lmr; an output may not "
         "replace an input\n",
         255},
        {{LUMORA_PROGRAM, "--no-error-box", "log-is-map.lmr"}, "map.bmp",
         "Exception: The log file " + Path("map.bmp") + " is the same file as the resolution map " + Path("map.bmp"),
         255},
        {{LUMORA_FOVEATE, "self.lmr", "src.luv"}, "src.luv",
         "lumora-foveate: The output src.luv is the same file as the movie " + Path("src.luv"), 1},
        {{LUMORA_LUVTOOL, "export", "movie.luv", "movie-link.y4m"}, "movie.luv",
         "luvtool: The output movie-link.y4m is the same file as the input movie.luv", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const std::string before = ReadFile(folder_ / c.input);
        const Outcome run = RunProgram(folder_, c.arguments, Headless());
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        // Refused before the movie was read.
        EXPECT_EQ((run.out + run.err).find("frames"), std::string::npos) << run.out << run.err;
        EXPECT_EQ(ReadFile(folder_ / c.input), before);
    }
}

// A FIFO that nobody reads holds lumora before its first frame only until the first SIGTERM.
TEST_F(OutputFaultTest, FifoWithoutAReaderEndsAtTheFirstStopSignal) {
    ASSERT_EQ(::mkfifo(Path("timing.csv").c_str(), 0600), 0);
    Process lumora({LUMORA_PROGRAM, "--no-error-box", "--timing-log", "timing.csv", "run.lmr"},
                   InFolder(folder_.path(), Headless()));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The log file has each line at once, as standard output does.
    while (lumora.Running() && ReadFile(folder_ / "lmrlogfile.txt").find("Opening timing log file") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(lumora.Running()) << lumora.Output();
    lumora.Signal(SIGTERM);
    const Outcome run = lumora.Finish(std::chrono::seconds(10));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("Stopped while waiting for a reader of the FIFO timing.csv\n"
                           "Exception: Could not open timing log file for writing\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(Is(Path("timing.csv"), S_IFIFO));
}

// A writer killed outright leaves nothing; one that left a temporary file under an older scheme or
// on a filesystem without unnamed files has it removed by the next writer of that name.
TEST_F(OutputFaultTest, KilledWriterLeavesNothingAndStaleTemporaryFilesGo) {
    WriteFile(folder_ / "long.lmr", "input_filename movie.luv\nresmap_filename map.bmp\nloops 100000\n");
    Process render({LUMORA_FOVEATE, "long.lmr", "out.luv"}, {.folder = folder_.path()});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (render.Running() && render.Output().find("Frame 3 of") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(render.FilesOpenIn(folder_.path()), 1);
    render.Stop(SIGKILL);
    const std::vector<std::string> inputs = {"movie.luv", "map.bmp", "gaze.txt", "run.lmr", "logged.lmr", "long.lmr"};
    EXPECT_EQ(OtherFiles(folder_, inputs), std::vector<std::string>{});

    // A process that is gone, and this one, which is not.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = "out.luv.part-" + std::to_string(gone) + "-0";
    const std::string live = "out.luv.part-" + std::to_string(::getpid()) + "-0";
    WriteFile(folder_ / stale, "stale");
    WriteFile(folder_ / live, "live");
    Run({LUMORA_LUVTOOL, "synth", "out.luv", "--size", "8x8", "--frames", "1"});
    EXPECT_FALSE(std::filesystem::exists(folder_ / stale));
    EXPECT_TRUE(std::filesystem::exists(folder_ / live));
}

// A server closed while its client was still connected leaves the port in TIME_WAIT; the next one
// binds at once.
TEST(FixationServerRestart, BindsAtOnceAfterARunThatEndedWithItsClientConnected) {
    const std::string port = std::to_string(FreePort());
    const Socket first = StartServer(port);
    const int client = ConnectWhenListening(std::stoi(port), [] { return true; });
    ASSERT_GE(client, 0);
    std::array<std::uint8_t, 4> address{};
    const Socket accepted = AcceptClient(first, address, [] { return true; });
    ASSERT_NE(accepted, kNoSocket);
    CloseSocket(accepted);  // the server's side closes first, as at the end of a run
    CloseSocket(first);
    Socket second = kNoSocket;
    EXPECT_NO_THROW(second = StartServer(port));
    if (second != kNoSocket) CloseSocket(second);
    ::close(client);
}

// Hostile inputs of the tools are refused quickly, with the place of the fault.
TEST_F(OutputFaultTest, HostileHeadersAndFieldsAreRefusedQuicklyWithTheirPlace) {
    std::string large_field = "x,y,db\n";
    for (int i = 0; i < 5000; ++i) {
        large_field += std::to_string(i % 100 * 0.5 - 25) + "," + std::to_string(i / 100 * 0.5 - 12) + ",30\n";
    }
    const struct {
        const char* label;
        std::string file;
        std::string content;
        std::vector<std::string> arguments;
        std::string message;  // on standard error; empty: the run succeeds
    } cases[] = {
        {"y4m of 2^31 x 2^31", "huge.y4m", "YUV4MPEG2 W2147483647 H2147483647 F25:1 C420jpeg\nFRAME\n",
         {LUMORA_LUVTOOL, "import", "huge.y4m", "out.luv"},
         "luvtool: huge.y4m: the header's W2147483647 H2147483647 makes a frame of"},
        {"point beyond 90 degrees", "far.csv", "x,y,db\n0,0,30\n1e154,0,30\n10,10,30\n",
         {LUMORA_MAPGEN, "out.bmp", "--size", "21x21", "--degrees", "21", "--kind", "perimetry", "--field", "far.csv"},
         "mapgen: far.csv line 3: the point lies more than 90 degrees from fixation"},
        {"threshold above 60 dB", "loud.csv", "0,0,30\n10,0,70\n0,10,30\n",
         {LUMORA_MAPGEN, "out.bmp", "--size", "21x21", "--degrees", "21", "--kind", "perimetry", "--field",
          "loud.csv"},
         "mapgen: loud.csv line 2: the threshold lies outside -50 to 60 dB"},
        {"5,000 tested points", "large.csv", large_field,
         {LUMORA_MAPGEN, "out.bmp", "--size", "21x21", "--degrees", "21", "--kind", "perimetry", "--field",
          "large.csv"},
         "mapgen: large.csv line 402: more than 400 tested points"},
        // The first row after the mark is a row, not a header: the centre is blind.
        {"byte order mark", "bom.csv", "\xEF\xBB\xBF" "0,0,2\n-10,-10,31\n10,-10,31\n-10,10,31\n10,10,31\n",
         {LUMORA_MAPGEN, "out.bmp", "--size", "21x21", "--degrees", "21", "--kind", "perimetry", "--field", "bom.csv",
          "--db-blind", "5"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(folder_ / c.file, c.content);
        const auto start = std::chrono::steady_clock::now();
        const Outcome run = RunProcess(c.arguments, {.folder = folder_.path()}, std::chrono::seconds(60));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.message.empty()) {
            ASSERT_EQ(run.status, 0) << run.err;
            Bitmap map;
            ASSERT_EQ(ReadBitmap(&map, Path("out.bmp").c_str()), 1);
            EXPECT_EQ(GetBitmapPixel(&map, 10, 10), 0u);
            FreeBitmapPixels(&map);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.find(c.message), 0u) << run.err;
            EXPECT_FALSE(std::filesystem::exists(folder_ / "out.luv"));
            EXPECT_FALSE(std::filesystem::exists(folder_ / "out.bmp"));
        }
        std::filesystem::remove(folder_ / "out.bmp");
    }
}

}  // namespace
}  // namespace lumora
