// luvtool import of movies in the formats FFmpeg's libraries read, made in each test with the
// libraries themselves and compared plane by plane with what the tool wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/luv.h"
#include "tests/support/damaged_movie.h"
#include "tests/support/process.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;
using test::FullRangeBt601;
using test::LuvChroma;
using test::MakeTestVideo;
using test::OtherFiles;
using test::Outcome;
using test::Psnr;
using test::ReadBytes;
using test::RunProcess;
using test::TestFolder;
using test::TestVideo;
using test::WriteTestMovie;

Outcome Luvtool(const std::vector<std::string>& arguments, const TestFolder& folder) {
    std::vector<std::string> command{LUVTOOL_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, {.folder = folder.path()});
}

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A LUV movie read back, freed at the end of the test.
class Luv {
public:
    explicit Luv(const std::string& name) { loaded_ = ReadLuvFile(&luv_, name.c_str()) == 1; }
    ~Luv() { FreeLuvFile(&luv_); }
    Luv(const Luv&) = delete;
    Luv& operator=(const Luv&) = delete;

    bool loaded() const { return loaded_; }
    const LuvFile& operator*() const { return luv_; }
    const LuvFile* operator->() const { return &luv_; }
    Bytes Y(int f) const { return Bytes(luv_.y_planes[f], luv_.y_planes[f] + LuvYPlaneSize(&luv_)); }
    Bytes U(int f) const { return Bytes(luv_.u_planes[f], luv_.u_planes[f] + LuvUPlaneSize(&luv_)); }
    Bytes V(int f) const { return Bytes(luv_.v_planes[f], luv_.v_planes[f] + LuvVPlaneSize(&luv_)); }

private:
    LuvFile luv_;
    bool loaded_ = false;
};

struct LosslessImport {
    const char* name;
    std::string file;
    std::string encoder;
    TestVideo video;
    std::vector<std::string> options;
    std::vector<int> frames;  // the source frames the movie must hold, in order
    bool grey;
};

void PrintTo(const LosslessImport& c, std::ostream* out) { *out << c.name; }

class LuvtoolMovieImport : public ::testing::TestWithParam<LosslessImport> {};

// Lossless material at its own size is copied sample for sample: the LUV planes are the source's,
// the chroma of odd sizes without its extra last column and row.
TEST_P(LuvtoolMovieImport, KeepsEverySampleOfTheFramesChosen) {
    const LosslessImport& c = GetParam();
    TestFolder folder;
    WriteTestMovie(folder.File(c.file), c.encoder, c.video);
    std::vector<std::string> arguments{"import", folder.File(c.file), folder.File("out.luv")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome result = Luvtool(arguments, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Says(result.out, "25:1 frames per second (25.000), sample aspect 1:1")) << result.out;
    EXPECT_TRUE(Says(result.out, "to restore them (to y4m: --rate 25:1 --aspect 1:1)\n")) << result.out;

    const Luv luv(folder.File("out.luv"));
    ASSERT_TRUE(luv.loaded()) << luv->error;
    EXPECT_EQ(luv->width, c.video.width);
    EXPECT_EQ(luv->height, c.video.height);
    EXPECT_EQ(luv->grey, c.grey ? 1 : 0);
    ASSERT_EQ(luv->frames, static_cast<int32_t>(c.frames.size()));
    for (int f = 0; f < luv->frames; ++f) {
        const std::vector<Bytes>& source = c.video.frames.at(static_cast<std::size_t>(c.frames[f]));
        EXPECT_EQ(luv.Y(f), source[0]) << "frame " << f;
        if (c.grey) continue;
        EXPECT_EQ(luv.U(f), LuvChroma(source[1], c.video.width, c.video.height)) << "frame " << f;
        EXPECT_EQ(luv.V(f), LuvChroma(source[2], c.video.width, c.video.height)) << "frame " << f;
    }
    EXPECT_EQ(OtherFiles(folder, {"out.luv"}).size(), c.encoder == "png" ? c.video.frames.size() : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, LuvtoolMovieImport,
    ::testing::Values(
        LosslessImport{"Ffv1", "in.mkv", "ffv1", FullRangeBt601(MakeTestVideo(16, 12, 3)), {}, {0, 1, 2}, false},
        LosslessImport{"Ffv1OddSizes", "in.mkv", "ffv1", FullRangeBt601(MakeTestVideo(7, 5, 2)), {}, {0, 1}, false},
        LosslessImport{"PngGreySequence", "img%04d.png", "png", MakeTestVideo(12, 8, 3, "gray"), {}, {0, 1, 2}, true},
        LosslessImport{"StartAndFrames", "in.mkv", "ffv1", FullRangeBt601(MakeTestVideo(8, 6, 10)),
                       {"--start", "0.1", "--frames", "2"}, {3, 4}, false},
        LosslessImport{"StartAndDuration", "in.mkv", "ffv1", FullRangeBt601(MakeTestVideo(8, 6, 10)),
                       {"--duration", "0.08", "--start", "0.2"}, {5, 6}, false},
        LosslessImport{"Grey", "in.mkv", "ffv1", FullRangeBt601(MakeTestVideo(8, 6, 2)), {"--grey"}, {0, 1}, true},
        // Untagged, hence limited range, and kept as stored.
        LosslessImport{"KeepRange", "in.mkv", "ffv1", MakeTestVideo(8, 6, 2), {"--keep-range"}, {0, 1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LuvtoolMovieImport, H264ComesCloseAndItsRateAndAspectAreReported) {
    TestFolder folder;
    TestVideo video = FullRangeBt601(MakeTestVideo(64, 48, 8));
    video.rate_num = 30000;
    video.rate_den = 1001;
    video.aspect_num = 4;
    video.aspect_den = 3;
    WriteTestMovie(folder.File("clip.mp4"), "libx264", video);
    const Outcome result = Luvtool({"import", folder.File("clip.mp4"), folder.File("clip.luv")}, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Says(result.out, "clip.mp4: 64 x 48, 30000:1001 frames per second (29.970), sample aspect 4:3, "
                                 "display aspect 16:9\n"))
        << result.out;
    EXPECT_TRUE(Says(result.out, "display aspect 16:9\nColours: full-range BT.601, kept as stored\n")) << result.out;
    EXPECT_TRUE(Says(result.out, "clip.luv: 64 x 48, 8 frames, colour\n")) << result.out;
    EXPECT_TRUE(Says(result.out, "export with --rate 30000:1001 --aspect 16:9 to restore them "
                                 "(to y4m: --rate 30000:1001 --aspect 4:3)\n")) << result.out;

    const Luv luv(folder.File("clip.luv"));
    ASSERT_TRUE(luv.loaded()) << luv->error;
    ASSERT_EQ(luv->frames, 8);
    for (int f = 0; f < 8; ++f) {
        const std::vector<Bytes>& source = video.frames[static_cast<std::size_t>(f)];
        const Bytes u = LuvChroma(source[1], 64, 48);
        const Bytes v = LuvChroma(source[2], 64, 48);
        // crf 18 keeps this smooth material near 40 dB in every plane; a plane mixed up, shifted or
        // cut short would fall far below 35.
        EXPECT_GT(Psnr(luv.Y(f).data(), source[0].data(), source[0].size()), 35.0) << f;
        EXPECT_GT(Psnr(luv.U(f).data(), u.data(), u.size()), 35.0) << f;
        EXPECT_GT(Psnr(luv.V(f).data(), v.data(), v.size()), 35.0) << f;
    }

    // Scaled to another shape, the picture keeps its 16:9, and the pixels' aspect that keeps it is
    // given for a y4m export.
    const Outcome scaled =
        Luvtool({"import", folder.File("clip.mp4"), folder.File("wide.luv"), "--size", "32x36", "--grey"}, folder);
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_TRUE(Says(scaled.out, "wide.luv: 32 x 36, 8 frames, grey\n")) << scaled.out;
    EXPECT_TRUE(Says(scaled.out, "--aspect 16:9 to restore them (to y4m: --rate 30000:1001 --aspect 2:1)\n")) << scaled.out;  // 16 x 36 : 9 x 32
    const Luv wide(folder.File("wide.luv"));
    ASSERT_TRUE(wide.loaded()) << wide->error;
    EXPECT_EQ(wide->width, 32);
    EXPECT_EQ(wide->height, 36);
    EXPECT_EQ(wide->grey, 1);
}

// A clip whose display matrix turns it is imported upright, with a line that says so and names the
// option that keeps it as stored.
TEST(LuvtoolMovieImport, ClipTurnedByItsDisplayMatrixSaysSo) {
    TestFolder folder;
    TestVideo video = FullRangeBt601(MakeTestVideo(10, 6, 2));
    video.rotation = 90;
    WriteTestMovie(folder.File("phone.mov"), "ffv1", video);
    const struct {
        std::vector<std::string> options;
        int width;
        int height;
        bool said;
    } cases[] = {{{}, 6, 10, true}, {{"--keep-rotation"}, 10, 6, false}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"import", folder.File("phone.mov"), folder.File("out.luv")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome result = Luvtool(arguments, folder);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(Says(result.out, folder.File("phone.mov") + ": " + std::to_string(c.width) + " x " +
                                         std::to_string(c.height) + ", 25:1 frames per second"))
            << result.out;
        EXPECT_EQ(Says(result.out, "phone.mov: rotated 90 degrees clockwise, as its display matrix asks "
                                   "(--keep-rotation keeps the stored orientation)\nColours: "),
                  c.said)
            << result.out;
        const Luv luv(folder.File("out.luv"));
        ASSERT_TRUE(luv.loaded()) << luv->error;
        EXPECT_EQ(luv->width, c.width);
        EXPECT_EQ(luv->height, c.height);
    }
}

// The ffmpeg libraries read YUV4MPEG2 as well: an option sends a y4m stream through them, and the
// movie is the one Lumora's own reader makes of it, byte for byte.
TEST(LuvtoolMovieImport, Y4mThroughTheLibrariesGivesTheSameMovie) {
    TestFolder folder;
    const struct {
        std::string colour;
        int width;
        int height;
    } streams[] = {{"C420jpeg", 6, 4}, {"C420", 5, 3}, {"Cmono", 5, 3}};
    for (const auto& [colour, width, height] : streams) {
        const bool mono = colour == "Cmono";
        std::string stream = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                             " F25:1 Ip A1:1 " + colour + "\n";
        const int chroma = mono ? 0 : 2 * ((width + 1) / 2) * ((height + 1) / 2);
        for (int f = 0; f < 3; ++f) {
            stream += "FRAME\n";
            for (int i = 0; i < width * height + chroma; ++i) stream += static_cast<char>(i * 37 + f * 11);
        }
        test::WriteFile(folder / "in.y4m", stream);
        ASSERT_EQ(Luvtool({"import", folder.File("in.y4m"), folder.File("own.luv")}, folder).status, 0);
        const Outcome libraries =
            Luvtool({"import", folder.File("in.y4m"), folder.File("lib.luv"), "--start", "0"}, folder);
        ASSERT_EQ(libraries.status, 0) << libraries.err;
        EXPECT_EQ(ReadBytes(folder / "lib.luv"), ReadBytes(folder / "own.luv")) << colour << " " << width;
    }
}

TEST(LuvtoolMovieImport, RefusalsSayWhyAndLeaveNothingBehind) {
    TestFolder folder;
    test::WriteFile(folder / "notes.txt", "These are notes, not a movie.\n");
    WriteTestMovie(folder.File("in.mkv"), "ffv1", MakeTestVideo(8, 6, 2));
    const std::string in = folder.File("in.mkv");
    const std::string out = folder.File("out.luv");
    // Arguments import can't follow exit 2, before the movie is opened; a movie it can't import, 1.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        int status = 1;
    } cases[] = {
        {{"import", folder.File("notes.txt"), out},
         "luvtool: Could not open " + folder.File("notes.txt") + ": Invalid data found when processing input\n"},
        {{"import", folder.File("absent.mp4"), out},
         "luvtool: Could not open " + folder.File("absent.mp4") + ": No such file or directory\n"},
        // Times beyond the movie, as a time in milliseconds would be; the last two once overflowed.
        {{"import", in, out, "--start", "3"}, "luvtool: " + in + ": --start 3 s is at or past the movie's end, and the "
                                                                "movie is 0.08 s long\n"},
        {{"import", in, out, "--start", "1e13"}, ": --start 1e+13 s is at or past the movie's end"},
        {{"import", in, out, "--start", "1e308"}, ": --start 1e+308 s is at or past the movie's end"},
        {{"import", in, out, "--duration", "5"}, ": --start 0 s and --duration 5 s reach past the movie's end, and "
                                                 "the movie is 0.08 s long\n"},
        {{"import", in, out, "--start", "-1"}, "luvtool: option --start: -1 is out of range 0 or more\n", 2},
        {{"import", in, out, "--duration", "0"}, "luvtool: option --duration: 0 is out of range above 0\n", 2},
        {{"import", in, out, "--frames", "0"}, "option --frames: 0 is out of range 1 to 2147483647", 2},
        {{"import", in, out, "--size", "8"}, "option --size: 8 is not a size WxH", 2},
        {{"import", in, out, "--size"}, "luvtool: option --size needs a value\n", 2},
        {{"import", in, out, "--loud"}, "luvtool: unknown option --loud\n", 2},
        {{"import", in, "--grey"}, "import needs IN and OUT.luv", 2},
    };
    for (const auto& c : cases) {
        const Outcome result = Luvtool(c.arguments, folder);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_TRUE(Says(result.err, c.message)) << result.err;
        EXPECT_EQ(OtherFiles(folder, {"notes.txt", "in.mkv"}), std::vector<std::string>{}) << c.message;
    }
}

// An import interrupted while it waits for more of its input: the signal ends the tool, which
// says so and leaves neither the movie nor its temporary file.
TEST(LuvtoolMovieImport, InterruptedImportLeavesNoOutput) {
    TestFolder folder;
    // Enough frames for the libraries to learn all they look for before the first frame is read.
    WriteTestMovie(folder.File("movie.mkv"), "ffv1", MakeTestVideo(16, 12, 40));
    std::string y4m = "YUV4MPEG2 W4 H2 F25:1 Cmono\nFRAME\n12345678";
    const struct {
        const char* name;
        std::string content;  // all of it written, and the pipe then kept open
        int signal;
    } cases[] = {
        {"in.mkv", test::ReadFile(folder / "movie.mkv"), SIGINT},
        {"in.y4m", y4m, SIGTERM},
    };
    for (const auto& c : cases) {
        const std::string pipe = folder.File(c.name);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        test::Process import({LUVTOOL_PATH, "import", pipe, folder.File("out.luv")}, {.folder = folder.path()});
        const int writer = ::open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, c.content.data(), c.content.size()), static_cast<ssize_t>(c.content.size()));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The output under way, under a temporary name or none at all (the input is open too).
        const auto temporary = [&] { return import.FilesOpenIn(folder.path()) >= 2; };
        while (import.Running() && !temporary() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(temporary()) << import.Errors();
        import.Signal(c.signal);
        const Outcome result = import.Finish(std::chrono::seconds(30));
        ::close(writer);
        EXPECT_NE(result.status, 0) << c.name;
        EXPECT_FALSE(result.timed_out) << c.name;
        EXPECT_TRUE(Says(result.err, "luvtool: import interrupted; " + folder.File("out.luv") + " was not written\n"))
            << result.err;
        EXPECT_EQ(OtherFiles(folder, {"movie.mkv", c.name}), std::vector<std::string>{}) << c.name;
        std::filesystem::remove(pipe);
    }
}

// A movie damaged in one of the ways a lab's files get damaged, made in the folder from a real
// movie: synthesized, exported through the project's own encoder, then broken.
struct Damage {
    const char* name;
    std::string input;  // what is imported
    // A damage line the import gives for it (without "Warning: " and the file name), as a pattern:
    // '#' stands for a whole number, '*' for any text, FRAMES for the LUV movie's frame count.
    std::string line;
};

void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }

void MakeDamagedMovie(const Damage& c, const TestFolder& folder) {
    auto run = [&](const std::vector<std::string>& arguments) {
        const Outcome made = Luvtool(arguments, folder);
        ASSERT_EQ(made.status, 0) << made.err;
    };
    if (c.input == "img%04d.png") {
        test::WriteSequenceWithAGap(folder);
        return;
    }
    run({"synth", "clean.luv", "--size", "64x48", "--frames", "100"});
    run({"export", "clean.luv", c.input});
    std::filesystem::remove(folder / "clean.luv");
    Bytes movie = ReadBytes(folder / c.input);
    ASSERT_GT(movie.size(), 8000u);
    if (c.input == "movie.ts") {
        test::CutInsideATransportPacket(movie);
    } else {
        test::FlipBytesInTheMiddle(movie);
    }
    test::WriteBytes(folder / c.input, movie);
}

// Whether `text` is `pattern`, whose '#' stands for one or more digits and '*' for any text.
bool Matches(const char* text, const char* pattern) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return Matches(text, pattern + 1) || (*text != '\0' && Matches(text + 1, pattern));
    if (*pattern == '#') {
        if (std::isdigit(static_cast<unsigned char>(*text)) == 0) return false;
        do {
            ++text;
        } while (std::isdigit(static_cast<unsigned char>(*text)) != 0);
        return Matches(text, pattern + 1);
    }
    return *text == *pattern && Matches(text + 1, pattern + 1);
}

// The lines of `text` that start with `start`, without it.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(start)) lines.push_back(line.substr(start.size()));
    }
    return lines;
}

class LuvtoolDamagedImport : public ::testing::TestWithParam<Damage> {};

// Damage is said in a warning with the file and the counts, and the import goes on; with --strict
// the same finding is the failure's reason, on standard error before its message, and nothing is
// written.
TEST_P(LuvtoolDamagedImport, WarnsOrWithStrictFailsWritingNothing) {
    const Damage& c = GetParam();
    TestFolder folder;
    MakeDamagedMovie(c, folder);
    const std::string input = folder.File(c.input);
    const Outcome warned = Luvtool({"import", input, "out.luv"}, folder);
    ASSERT_EQ(warned.status, 0) << warned.err;
    const Luv luv(folder.File("out.luv"));
    ASSERT_TRUE(luv.loaded()) << luv->error;
    std::string expected = c.line;
    if (const std::size_t at = expected.find("FRAMES"); at != std::string::npos) {
        expected.replace(at, 6, std::to_string(luv->frames));
    }
    const std::vector<std::string> warnings = LinesStartingWith(warned.out, "Warning: ");
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& line) {
        return line.starts_with(input + ": ") && Matches(line.c_str() + input.size() + 2, expected.c_str());
    }))
        << warned.out << "\nexpected a line " << expected;
    // Whatever FFmpeg's libraries say of the damage stays out of the way.
    EXPECT_EQ(warned.err, "");

    std::filesystem::remove(folder / "out.luv");
    const Outcome strict = Luvtool({"import", input, "out.luv", "--strict"}, folder);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(LinesStartingWith(strict.out, "Warning: "), std::vector<std::string>{});
    std::string reasons;
    for (const std::string& line : warnings) reasons += line + "\n";
    EXPECT_EQ(strict.err, reasons + "luvtool: import refused a damaged movie (--strict); out.luv was not written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.luv"));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, LuvtoolDamagedImport,
    ::testing::Values(
        // A few flipped bytes: the frames that depend on them come out with made-up parts.
        Damage{"FlippedBytes", "movie.mp4", "# of 100 frames * damaged and concealed by the decoder"},
        Damage{"MissingMember", "img%04d.png",
               "1 of the 9 members img0001.png to img0009.png is missing, the first img0005.png; the movie ends "
               "before it, after FRAMES frames"},
        Damage{"CutTransportStream", "movie.ts",
               "the file ends inside a frame (cut short, or still being written); FRAMES frames were decoded"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora
