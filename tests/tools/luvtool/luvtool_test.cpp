/*
 * Tests the luvtool program from outside, run as a child process in a temporary folder, through
 * its info, import, export and synth commands. Plane gives every frame and plane bytes that can be
 * told apart, and BuildY4m puts them into y4m streams, so that the LUV file read back with
 * ReadLuvFile can be checked byte by byte. LuvBytes writes a raw LUV header and filler, which
 * gives files that are whole, short or malformed. The refusal cases check the exit status (2 for a
 * command line, 1 for a failure with files) and the error text. They also check through OtherFiles
 * that no partial output is left beside the inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/luv.h"
#include "tests/support/process.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_reader.h"

namespace lumora {
namespace {

using test::Bytes;
using test::OtherFiles;
using test::Outcome;
using test::ReadBytes;
using test::RunProcess;
using test::TestFolder;
using test::WriteBytes;

// The folder is the working directory, so relative names such as "in.luv" and "out.mkv" resolve
// inside it.
Outcome Luvtool(const std::vector<std::string>& arguments, const TestFolder& folder) {
    std::vector<std::string> command{LUVTOOL_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, {.folder = folder.path()});
}

// A plane of distinct-looking bytes for frame f, plane p.
Bytes Plane(std::size_t size, int frame, int plane) {
    Bytes bytes(size);
    // The cast wraps each byte modulo 256. For frame 1, plane 2, byte 0 that is (0 + 7 + 202) mod
    // 256 = 209. The frame and plane terms keep planes and frames apart, so a swapped or shifted
    // plane shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + frame * 7 + plane * 101);
    return bytes;
}

// A y4m stream's shape. The chroma sizes round up, as 4:2:0 y4m does: a 5 x 3 stream has 3 x 2
// chroma. A mono stream has no chroma.
struct Stream {
    int w;
    int h;
    bool mono;
    int frames;
    std::size_t ChromaWidth() const { return mono ? 0 : static_cast<std::size_t>((w + 1) / 2); }
    std::size_t ChromaHeight() const { return mono ? 0 : static_cast<std::size_t>((h + 1) / 2); }
};

Bytes Append(Bytes bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The caller's header must end with its own newline. Each frame is "FRAME\n" followed by Y at w x
// h and, unless the stream is mono, U and V at the rounded-up chroma size.
Bytes BuildY4m(const std::string& header, const Stream& s) {
    Bytes bytes = Append({}, header);
    for (int f = 0; f < s.frames; ++f) {
        bytes = Append(bytes, "FRAME\n");
        for (int p = 0; p < (s.mono ? 1 : 3); ++p) {
            const Bytes plane = Plane(p == 0 ? static_cast<std::size_t>(s.w * s.h) : s.ChromaWidth() * s.ChromaHeight(), f, p);
            bytes.insert(bytes.end(), plane.begin(), plane.end());
        }
    }
    return bytes;
}

struct RoundTrip {
    const char* name;
    Stream stream;
    std::string colour_tag;  // as in the stream header, with its leading space
};

// This makes the test names and failure output show the case's name instead of its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class ImportExport : public ::testing::TestWithParam<RoundTrip> {};

// Import keeps the Y planes and the top-left floor(w/2) x floor(h/2) of each chroma plane; export
// gives the y4m sizes back by repeating the last chroma column and row (neutral grey when a LUV
// chroma plane is empty).
TEST_P(ImportExport, GivesBackThePlanes) {
    const RoundTrip& c = GetParam();
    const Stream& s = c.stream;
    TestFolder folder;
    WriteBytes(folder.File("in.y4m"),
               BuildY4m("YUV4MPEG2 W" + std::to_string(s.w) + " H" + std::to_string(s.h) + " F25:1 Ip A1:1" +
                            c.colour_tag + " XCOMMENT=test\n",
                        s));
    const Outcome imported = Luvtool({"import", folder.File("in.y4m"), folder.File("movie.luv")}, folder);
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The import reports the header's F25:1 and A1:1 as options in this form.
    EXPECT_NE(imported.out.find("--rate 25:1 --aspect 1:1"), std::string::npos) << imported.out;

    LuvFile luv;
    ASSERT_EQ(ReadLuvFile(&luv, folder.File("movie.luv").c_str()), 1) << luv.error;
    EXPECT_EQ(luv.width, s.w);
    EXPECT_EQ(luv.height, s.h);
    EXPECT_EQ(luv.frames, s.frames);
    EXPECT_EQ(luv.grey, s.mono ? 1 : 0);
    // LUV keeps chroma rounded down: a 5 x 3 movie has 2 x 1 chroma, against y4m's 3 x 2. A 1 x 1
    // movie has none at all.
    const std::size_t cw = s.mono ? 0 : static_cast<std::size_t>(s.w / 2);
    const std::size_t ch = s.mono ? 0 : static_cast<std::size_t>(s.h / 2);
    for (int f = 0; f < s.frames; ++f) {
        EXPECT_EQ(Bytes(luv.y_planes[f], luv.y_planes[f] + s.w * s.h), Plane(static_cast<std::size_t>(s.w * s.h), f, 0));
        for (int p = 1; p <= 2 && !s.mono; ++p) {
            const Bytes original = Plane(s.ChromaWidth() * s.ChromaHeight(), f, p);
            const uint8_t* stored = p == 1 ? luv.u_planes[f] : luv.v_planes[f];
            // Only the top-left cw x ch of each y4m chroma plane is compared. The two planes have
            // different row lengths: cw in the LUV file and ChromaWidth in the stream.
            for (std::size_t r = 0; r < ch; ++r) {
                for (std::size_t col = 0; col < cw; ++col) {
                    ASSERT_EQ(stored[r * cw + col], original[r * s.ChromaWidth() + col]) << f << " " << p;
                }
            }
        }
    }
    FreeLuvFile(&luv);

    const Outcome exported = Luvtool({"export", folder.File("movie.luv"), folder.File("back.y4m")}, folder);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The expected header is fixed at F30:1 Ip A1:1 with C420jpeg or Cmono, whatever the imported
    // stream said. Export here is given no rate or aspect.
    Bytes expected = Append({}, "YUV4MPEG2 W" + std::to_string(s.w) + " H" + std::to_string(s.h) +
                                    " F30:1 Ip A1:1" + (s.mono ? " Cmono" : " C420jpeg") + "\n");
    for (int f = 0; f < s.frames; ++f) {
        expected = Append(expected, "FRAME\n");
        const Bytes y = Plane(static_cast<std::size_t>(s.w * s.h), f, 0);
        expected.insert(expected.end(), y.begin(), y.end());
        for (int p = 1; p <= 2 && !s.mono; ++p) {
            const Bytes original = Plane(s.ChromaWidth() * s.ChromaHeight(), f, p);
            for (std::size_t r = 0; r < s.ChromaHeight(); ++r) {
                for (std::size_t col = 0; col < s.ChromaWidth(); ++col) {
                    // The missing last column and row repeat the nearest kept sample. For 5 x 3,
                    // with cw = 2 and ch = 1, the y4m chroma row 1, column 2 takes original[0 * 3
                    // + 1]. When cw or ch is 0, as for 1 x 1, every sample is 128.
                    expected.push_back(cw == 0 || ch == 0
                                           ? uint8_t{128}
                                           : original[std::min(r, ch - 1) * s.ChromaWidth() + std::min(col, cw - 1)]);
                }
            }
        }
    }
    EXPECT_EQ(ReadBytes(folder.File("back.y4m")), expected);
    if (s.w % 2 == 0 && s.h % 2 == 0) {
        // Even sizes: the exported stream is the imported one but for its header.
        const Bytes in = ReadBytes(folder.File("in.y4m"));
        const Bytes back = ReadBytes(folder.File("back.y4m"));
        // Each body starts at the first newline, because the headers differ in rate, colour tag
        // and XCOMMENT.
        const auto in_body = std::find(in.begin(), in.end(), '\n');
        const auto back_body = std::find(back.begin(), back.end(), '\n');
        EXPECT_TRUE(std::equal(in_body, in.end(), back_body, back.end()));
    }
}

// The cases cover each 4:2:0 tag, odd widths and heights, a header with no colour tag, a 1 x 1
// movie whose LUV chroma is empty, and mono.
INSTANTIATE_TEST_SUITE_P(
    Tools, ImportExport,
    ::testing::Values(RoundTrip{"Even420jpeg", {6, 4, false, 3}, " C420jpeg"},
                      RoundTrip{"OddSizes420", {5, 3, false, 2}, " C420"},
                      RoundTrip{"OddWidth420paldv", {7, 4, false, 1}, " C420paldv"},
                      RoundTrip{"OddHeight420mpeg2", {4, 5, false, 2}, " C420mpeg2"},
                      RoundTrip{"NoColourTagMeans420", {4, 2, false, 2}, ""},
                      RoundTrip{"OnePixelHasNoLuvChroma", {1, 1, false, 2}, " C420jpeg"},
                      RoundTrip{"Mono", {5, 3, true, 3}, " Cmono"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LuvtoolImport, ReadsStandardInput) {
    TestFolder folder;
    const Stream s{4, 2, false, 2};
    WriteBytes(folder.File("in.y4m"), BuildY4m("YUV4MPEG2 W4 H2 F25:1\n", s));
    // "-" as the input name makes import read the stream from standard input, fed here from the
    // same bytes.
    const Outcome result = RunProcess({LUVTOOL_PATH, "import", "-", folder.File("m.luv")},
                                      {.input = test::ReadFile(folder.File("in.y4m"))});
    ASSERT_EQ(result.status, 0) << result.err;
    // A 4 x 2 colour frame is 8 Y bytes plus 2 x 1 U and V bytes, which is 12. Two frames after
    // the 20-byte header make 44.
    EXPECT_EQ(ReadBytes(folder.File("m.luv")).size(), 20u + 2 * (8 + 2 + 2));
}

TEST(LuvtoolExport, KeepsTheFrameRateAndAspectItIsGiven) {
    TestFolder folder;
    const Stream s{2, 2, true, 1};
    WriteBytes(folder.File("in.y4m"), BuildY4m("YUV4MPEG2 W2 H2 Cmono\n", s));
    ASSERT_EQ(Luvtool({"import", folder.File("in.y4m"), folder.File("m.luv")}, folder).status, 0);
    // The options come before and after the file names, so option order around the files is free.
    const Outcome exported = Luvtool(
        {"export", "--rate", "30000:1001", folder.File("m.luv"), folder.File("out.y4m"), "--aspect", "4:3"}, folder);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const Bytes out = ReadBytes(folder.File("out.y4m"));
    EXPECT_EQ(std::string(out.begin(), std::find(out.begin(), out.end(), '\n')),
              "YUV4MPEG2 W2 H2 F30000:1001 Ip A4:3 Cmono");
    // One grammar for every output format: a decimal rate is reduced to its ratio as for .mp4, and
    // 0:0 is y4m's unknown aspect.
    const Outcome decimal = Luvtool(
        {"export", folder.File("m.luv"), folder.File("x.y4m"), "--rate", "29.97", "--aspect", "0:0"}, folder);
    ASSERT_EQ(decimal.status, 0) << decimal.err;
    const Bytes x = ReadBytes(folder.File("x.y4m"));
    // 29.97 becomes 2997:100, already in lowest terms. A0:0 is passed through unchanged.
    EXPECT_EQ(std::string(x.begin(), std::find(x.begin(), x.end(), '\n')), "YUV4MPEG2 W2 H2 F2997:100 Ip A0:0 Cmono");
    const Outcome bad = Luvtool({"export", folder.File("m.luv"), folder.File("x.y4m"), "--rate", "fast"}, folder);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("luvtool: option --rate: fast is not a frame rate", 0), 0u) << bad.err;
}

struct Refusal {
    const char* name;
    Bytes input;
    std::string message;  // a part of the error text
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

std::vector<Refusal> ImportRefusals() {
    const Stream two{4, 2, false, 2};
    // A 4 x 2 frame is 12 bytes. Cutting the last 3 leaves frame 1 with 9, so the last frame is
    // short.
    Bytes cut = BuildY4m("YUV4MPEG2 W4 H2 C420jpeg\n", two);
    cut.erase(cut.end() - 3, cut.end());
    Bytes cut_header = BuildY4m("YUV4MPEG2 W4 H2 C420jpeg\n", {4, 2, false, 1});
    // One whole frame followed by "FRA" is a frame header for frame 1 that stops partway.
    cut_header = Append(cut_header, "FRA");
    return {
        {"Colour422", BuildY4m("YUV4MPEG2 W4 H2 C422\n", two), "colour space C422 refused"},
        {"Colour444", BuildY4m("YUV4MPEG2 W4 H2 C444\n", two), "colour space C444 refused"},
        {"Mono16", BuildY4m("YUV4MPEG2 W4 H2 Cmono16\n", two), "colour space Cmono16 refused"},
        {"TenBit420", BuildY4m("YUV4MPEG2 W4 H2 C420p10\n", two), "colour space C420p10 refused"},
        {"TopFieldFirst", BuildY4m("YUV4MPEG2 W4 H2 It C420jpeg\n", two), "interlaced stream (It) refused"},
        {"BottomFieldFirst", BuildY4m("YUV4MPEG2 W4 H2 Ib\n", two), "interlaced stream (Ib) refused"},
        {"MixedFields", BuildY4m("YUV4MPEG2 W4 H2 Im\n", two), "interlaced stream (Im) refused"},
        {"CutInsideTheLastFrame", cut, "frame 1 is cut short"},
        {"CutInsideAFrameHeader", cut_header, "header of frame 1 is cut short"},
        {"NoFrames", Append({}, "YUV4MPEG2 W4 H2\n"), "the stream holds no frames"},
        {"NoWidth", BuildY4m("YUV4MPEG2 H2\n", two), "no width (W) or height (H)"},
        {"ZeroHeight", Append({}, "YUV4MPEG2 W4 H0\n"), "invalid height H0"},
        {"NotY4m", Append({}, "P5\n4 2\n255\n12345678"), "not a YUV4MPEG2 stream"},
        {"FrameWithoutItsMarker", Append(Append({}, "YUV4MPEG2 W2 H2 Cmono\n"), "FRAMX\n1234"), "does not start with FRAME"},
    };
}

class LuvtoolImportRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(LuvtoolImportRefusal, SaysWhyAndLeavesNothingBehind) {
    TestFolder folder;
    WriteBytes(folder.File("in.y4m"), GetParam().input);
    const Outcome result = Luvtool({"import", folder.File("in.y4m"), folder.File("out.luv")}, folder);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("luvtool: ", 0), 0u) << result.err;
    // OtherFiles lists what is in the folder besides in.y4m. An empty list means no partial
    // out.luv was left behind.
    EXPECT_EQ(OtherFiles(folder, {"in.y4m"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tools, LuvtoolImportRefusal, ::testing::ValuesIn(ImportRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// The header is five 32-bit values written by PutU32: the signature, width, height, frames and
// grey, 20 bytes in all. It is followed by data bytes of value 9, so the length alone decides
// whether a file is whole.
Bytes LuvBytes(int32_t width, int32_t height, int32_t frames, int32_t grey, std::size_t data) {
    Bytes bytes;
    for (uint32_t v : {kLuvSignature, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       static_cast<uint32_t>(frames), static_cast<uint32_t>(grey)}) {
        test::PutU32(bytes, v);
    }
    bytes.resize(bytes.size() + data, 9);
    return bytes;
}

TEST(LuvtoolInfo, ReportsSizeKindAndCompleteness) {
    TestFolder folder;
    struct Case {
        Bytes file;
        int status;
        std::vector<std::string> says;
    };
    // A 5 x 3 colour frame is Y 15 + U 2 + V 2 = 19 bytes. Two frames make 38, plus the 20-byte
    // header 58, so 37 bytes of data is 1 short. A 4 x 2 grey frame is 8 bytes, so three frames
    // are 24 and the 5 extra bytes are trailing.
    const Case cases[] = {
        {LuvBytes(5, 3, 2, 0, 38), 0, {"5 x 3, 2 frames, colour", "frame: 19 bytes (Y 15, U 2, V 2)", "58 bytes, expected 58: complete"}},
        {LuvBytes(4, 2, 3, 1, 24 + 5), 0, {"4 x 2, 3 frames, grey", "5 trailing bytes, which are ignored"}},
        {LuvBytes(5, 3, 2, 0, 37), 1, {"1 bytes short", "can't be played"}},
        {LuvBytes(5, 3, 2, 7, 38), 1, {"Invalid LUV header: grey must be 0 or 1"}},
        {Bytes{'L', 'U', 'V', 0}, 1, {"Bad LUV signature"}},
    };
    for (const Case& c : cases) {
        WriteBytes(folder.File("m.luv"), c.file);
        const Outcome result = Luvtool({"info", folder.File("m.luv")}, folder);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        for (const std::string& text : c.says) {
            EXPECT_NE((result.out + result.err).find(text), std::string::npos) << text << "\n" << result.out << result.err;
        }
    }
}

TEST(LuvtoolExport, ShortMovieFailsWithoutLeavingAFile) {
    TestFolder folder;
    // 30 bytes of data give frame 0 its 19 and frame 1 only 11 of its 19.
    WriteBytes(folder.File("m.luv"), LuvBytes(5, 3, 2, 0, 30));
    const Outcome result = Luvtool({"export", folder.File("m.luv"), folder.File("out.y4m")}, folder);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("frame 1 of 2 is cut short"), std::string::npos) << result.err;
    EXPECT_EQ(OtherFiles(folder, {"m.luv"}), std::vector<std::string>{});
}

// The frames of a LUV file, each as its bytes in the file.
std::vector<Bytes> LuvFrames(const std::string& file) {
    LuvFile luv;
    EXPECT_EQ(ReadLuvFile(&luv, file.c_str()), 1) << luv.error;
    std::vector<Bytes> frames;
    // LuvFrameSize bytes are copied from each frame's Y plane. Each entry is therefore the whole
    // frame as it lies in the file, with U and V after Y.
    for (int f = 0; f < luv.frames; ++f) frames.emplace_back(luv.y_planes[f], luv.y_planes[f] + LuvFrameSize(&luv));
    FreeLuvFile(&luv);
    return frames;
}

// Any other extension than y4m goes through FFmpeg's libraries: the lossless paths decode to every
// byte of the LUV planes (odd sizes and grey included), H.264 at the default crf 18, imported back
// from its limited range, to within 32 dB PSNR on synth's noise of single pixels at this small size
// (measured 33.1 to 34.4 dB; at preset veryfast 29 dB, measured 30.5 to 31.2), with the rate and
// aspect asked for.
TEST(LuvtoolExport, WritesContainersThatDecodeToTheSamePlanes) {
    struct Case {
        std::string size;
        bool grey;
        std::string out;
        std::vector<std::string> options;
        std::string codec;
        double least_psnr;  // 100: byte for byte
        std::string rate;
        int sample_aspect[2];
        std::string says;  // the report line after the size and frame count
    } const cases[] = {
        {"64x48", false, "out.mkv", {"--lossless"}, "ffv1", 100, "30/1", {0, 1}, "4:2:0, FFV1 (lossless), 30/1 frames per second\n"},
        {"7x5", false, "odd.mkv", {"--lossless", "--rate", "25"}, "ffv1", 100, "25/1", {0, 1}, "4:2:0, FFV1 (lossless), 25/1 frames per second\n"},
        {"32x18", true, "grey.mp4", {"--lossless"}, "h264", 100, "30/1", {0, 1}, "grey, H.264 (libx264, lossless: qp 0), 30/1 frames per second\n"},
        {"64x48", false, "out.MP4", {"--rate", "30000/1001", "--aspect", "16:9"}, "h264", 32, "30000/1001", {4, 3},
         "4:2:0, H.264 (libx264, crf 18), 30000/1001 frames per second, display aspect 16:9\n"},
        {"64x48", false, "fast.mkv", {"--preset", "veryfast", "--encoder-threads", "2"}, "h264", 29, "30/1", {0, 1},
         "4:2:0, H.264 (libx264, crf 18, preset veryfast, 2 threads), 30/1 frames per second\n"},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        // synth makes the source: three frames of the given size, grey when asked.
        std::vector<std::string> synth{"synth", "in.luv", "--size", c.size, "--frames", "3"};
        if (c.grey) synth.push_back("--grey");
        ASSERT_EQ(Luvtool(synth, folder).status, 0);
        std::vector<std::string> export_arguments{"export", "in.luv", c.out};
        export_arguments.insert(export_arguments.end(), c.options.begin(), c.options.end());
        const Outcome exported = Luvtool(export_arguments, folder);
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err, "");
        const std::size_t x = c.size.find('x');
        // The report line is the output name, the size as "W x H", the frame count and the case's
        // description, and standard error stays empty.
        EXPECT_EQ(exported.out, c.out + ": " + c.size.substr(0, x) + " x " + c.size.substr(x + 1) + ", 3 frames, " + c.says);
        EXPECT_EQ(OtherFiles(folder, {"in.luv", c.out}), std::vector<std::string>{});

        const test::TestMovie movie = test::ReadTestMovie(folder.File(c.out));
        EXPECT_EQ(movie.codec, c.codec) << c.out;
        EXPECT_EQ(std::to_string(movie.rate_numerator) + "/" + std::to_string(movie.rate_denominator), c.rate);
        // The sample aspect is 0/1 when no aspect is asked. A 16:9 display on 64 x 48 needs (16/9)
        // / (64/48) = 4/3 per pixel.
        EXPECT_EQ(movie.aspect_numerator, c.sample_aspect[0]) << c.out;
        EXPECT_EQ(movie.aspect_denominator, c.sample_aspect[1]) << c.out;
        const std::vector<Bytes> frames = LuvFrames(folder.File("in.luv"));
        // A lossy movie holds limited-range video: imported back, it is in Lumora's colours again.
        std::vector<Bytes> shown = movie.frames;
        // Lossy cases are compared after importing the movie back, which brings its limited range
        // back to LUV's values. Lossless cases compare the decoded frames directly.
        if (c.least_psnr < 100) {
            ASSERT_EQ(Luvtool({"import", c.out, "back.luv"}, folder).status, 0);
            shown = LuvFrames(folder.File("back.luv"));
        }
        ASSERT_EQ(shown.size(), frames.size()) << c.out;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            Bytes decoded = shown[f];
            decoded.resize(frames[f].size());  // a grey movie may come back with neutral chroma
            if (c.least_psnr >= 100) {
                EXPECT_EQ(decoded, frames[f]) << c.out << " frame " << f;
            } else {
                EXPECT_GE(test::Psnr(frames[f], decoded), c.least_psnr) << c.out << " frame " << f;
            }
        }
    }
}

TEST(LuvtoolExport, ContainerFailuresNameTheFileAndLeaveNothing) {
    TestFolder folder;
    // A 6 x 4 colour frame is 24 + 6 + 6 = 36 bytes, so the second frame gets 20 of its 36.
    // whole.luv is exactly one 5 x 3 frame of 19 bytes.
    WriteBytes(folder.File("m.luv"), LuvBytes(6, 4, 2, 0, 36 + 20));  // the second frame cut short
    WriteBytes(folder.File("whole.luv"), LuvBytes(5, 3, 1, 0, 19));
    // A command line export can't follow exits 2, before any file is touched; a failure, 1.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // standard error after "luvtool: "
        int status = 1;
    } const cases[] = {
        {{"m.luv", "out.mp4"}, "m.luv: frame 1 of 2 is cut short\n"},
        {{"m.luv", "out.abc"}, "Could not write out.abc: FFmpeg writes no container format with the extension .abc (Invalid argument)\n"},
        {{"m.luv", "m.luv/out.mp4"}, "Could not create a file beside m.luv/out.mp4: Not a directory\n"},
        {{"whole.luv", "odd.mp4"}, "Could not write odd.mp4: H.264 in 4:2:0 needs an even width and height, and the movie is 5 x 3 (a lossless .mkv, FFV1, takes any size)\n"},
        {{"m.luv", "out.webm", "--lossless"}, "Could not write out.webm losslessly: the webm container holds neither FFV1 nor H.264\n"},
        {{"m.luv", "out.mp4", "--crf", "52"}, "option --crf: 52 is out of range 0 to 51\n", 2},
        {{"m.luv", "out.mp4", "--crf", "20", "--lossless"}, "--crf and --lossless exclude each other\n", 2},
        {{"m.luv", "out.mkv", "--aspect", "wide"}, "option --aspect: wide is not a ratio W:H, W/H or a decimal number (e.g. 16:9 or 2.39:1)\n", 2},
        {{"m.luv", "out.y4m", "--crf", "20"}, "--crf sets the quality of a compressed movie; y4m is raw\n"},
        {{"m.luv", "out.y4m", "--preset", "slow"}, "--preset and --encoder-threads are for H.264's encoder; y4m is raw\n"},
        {{"m.luv", "out.mp4", "--preset", "quick"}, "option --preset: quick is not one of x264's presets: ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, placebo\n", 2},
        {{"m.luv", "out.mp4", "--encoder-threads", "65"}, "option --encoder-threads: 65 is out of range 0 to 64\n", 2},
        {{"m.luv", "out.nut", "--lossless", "--encoder-threads", "2"}, "Could not write out.nut: a thread count sets H.264's encoder threads, and this nut movie gets FFV1 (lossless)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome result = Luvtool(arguments, folder);
        EXPECT_EQ(result.status, c.status) << c.message;
        // The whole of standard error is compared, not a part of it. After every case only the two
        // inputs may remain in the folder.
        EXPECT_EQ(result.err, "luvtool: " + c.message);
        EXPECT_EQ(OtherFiles(folder, {"m.luv", "whole.luv"}), std::vector<std::string>{}) << c.message;
    }
}

// Mean absolute difference between pixels `step` apart along the rows of a plane.
double Contrast(const uint8_t* plane, int width, int height, int step) {
    // Each row contributes width - step pairs, and pairs never cross from one row into the next.
    // For 160 wide and step 32 that is 128 pairs per row.
    double sum = 0;
    long count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x + step < width; ++x, ++count) sum += std::abs(plane[y * width + x] - plane[y * width + x + step]);
    }
    return sum / static_cast<double>(count);
}

TEST(LuvtoolSynth, IsDeterministicWithDetailAtEveryScale) {
    TestFolder folder;
    const std::string first = folder.File("a.luv");
    const std::string second = folder.File("b.luv");
    ASSERT_EQ(Luvtool({"synth", first, "--size", "160x96", "--frames", "3"}, folder).status, 0);
    // The same options in another order must give the same bytes. This checks that synth is
    // deterministic and that its argument order does not matter.
    ASSERT_EQ(Luvtool({"synth", "--frames", "3", second, "--size", "160x96"}, folder).status, 0);
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));

    LuvFile luv;
    ASSERT_EQ(ReadLuvFile(&luv, first.c_str()), 1) << luv.error;
    EXPECT_EQ(luv.width, 160);
    EXPECT_EQ(luv.height, 96);
    EXPECT_EQ(luv.frames, 3);
    EXPECT_EQ(luv.grey, 0);
    // The steps are 1, 2, 4, 8, 16 and 32. At each distance the Y plane must vary by more than 8
    // on average, so it has detail at every one of these scales.
    for (int step = 1; step <= 32; step *= 2) {
        EXPECT_GT(Contrast(luv.y_planes[0], 160, 96, step), 8.0) << "step " << step;
    }
    // The U plane of a 160 x 96 movie is 80 x 48.
    EXPECT_GT(Contrast(luv.u_planes[0], 80, 48, 4), 2.0);
    // The frames move.
    EXPECT_FALSE(std::equal(luv.y_planes[0], luv.y_planes[0] + 160 * 96, luv.y_planes[1]));
    FreeLuvFile(&luv);

    ASSERT_EQ(Luvtool({"synth", folder.File("g.luv"), "--size", "7x5", "--frames", "2", "--grey"}, folder).status, 0);
    ASSERT_EQ(ReadLuvFile(&luv, folder.File("g.luv").c_str()), 1) << luv.error;
    EXPECT_EQ(luv.grey, 1);
    // A 7 x 5 grey frame is 35 bytes with no chroma. Two frames plus the header make 90.
    EXPECT_EQ(ReadBytes(folder.File("g.luv")).size(), 20u + 2 * 35);
    FreeLuvFile(&luv);

    // --constant: one luminance everywhere, no colour, in every frame of either kind.
    for (const bool grey : {false, true}) {
        std::vector<std::string> arguments{"synth", folder.File("c.luv"), "--size", "6x4", "--frames", "2",
                                           "--constant", "235"};
        if (grey) arguments.push_back("--grey");
        ASSERT_EQ(Luvtool(arguments, folder).status, 0);
        ASSERT_EQ(ReadLuvFile(&luv, folder.File("c.luv").c_str()), 1) << luv.error;
        EXPECT_EQ(luv.grey, grey ? 1 : 0);
        for (int f = 0; f < 2; ++f) {
            // A 6 x 4 frame has 24 Y bytes and 3 x 2 = 6 bytes in each chroma plane. In colour,
            // every chroma byte must be 128.
            EXPECT_EQ(Bytes(luv.y_planes[f], luv.y_planes[f] + 24), Bytes(24, 235));
            if (!grey) {
                EXPECT_EQ(Bytes(luv.u_planes[f], luv.u_planes[f] + 6), Bytes(6, 128));
                EXPECT_EQ(Bytes(luv.v_planes[f], luv.v_planes[f] + 6), Bytes(6, 128));
            }
        }
        FreeLuvFile(&luv);
    }
}

TEST(Luvtool, HelpUsageAndBadArguments) {
    TestFolder folder;
    const Outcome help = Luvtool({"--help"}, folder);
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"luvtool info", "luvtool import", "luvtool export", "luvtool synth", "--rate", "--aspect", "--crf", "--lossless", "--grey", "ffmpeg"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(Luvtool({"synth", "--help"}, folder).status, 0);
    // No arguments, or an unknown command, exits 2 just as a bad option does.
    EXPECT_EQ(Luvtool({}, folder).status, 2);
    EXPECT_EQ(Luvtool({"play", "x.luv"}, folder).status, 2);
    // Arguments a command can't follow exit 2; a failure with files, 1.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        int status = 2;
    };
    // The cases cover bad values, a missing --frames, an absent input and a folder that does not
    // exist. Only the last three fail with files and exit 1.
    const Case cases[] = {
        {{"synth", folder.File("s.luv"), "--size", "0x5", "--frames", "1"}, "option --size: 0x5 is not a size WxH"},
        {{"synth", folder.File("s.luv"), "--size", "4x4", "--frames", "-2"}, "option --frames: -2 is out of range 1 to 2147483647"},
        {{"synth", folder.File("s.luv"), "--size", "4x4"}, "synth needs"},
        {{"synth", folder.File("s.luv"), "--size", "4x4", "--frames", "1", "--constant", "256"}, "option --constant: 256 is out of range 0 to 255"},
        {{"import", folder.File("absent.y4m"), folder.File("s.luv")}, "Could not open", 1},
        {{"import", folder.File("absent.y4m")}, "import needs"},
        {{"info", folder.File("absent.luv")}, "Could not open file for reading", 1},
        {{"synth", folder.File("no/such/folder/s.luv"), "--size", "4x4", "--frames", "1"}, "Could not create", 1},
    };
    for (const Case& c : cases) {
        const Outcome result = Luvtool(c.arguments, folder);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // No case may leave any file in the folder, not even a partial s.luv.
    EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumora
