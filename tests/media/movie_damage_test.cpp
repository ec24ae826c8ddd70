// Damaged movies, made in each test from a real movie written by the project's own encoder and then
// broken as lab files get broken: what the decoder counts, and what a program loading the movie
// says of it or, strict, fails with.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/log_file.h"
#include "files/luv.h"
#include "media/decoded_luv_movie.h"
#include "media/image_sequence.h"
#include "media/movie_decoder.h"
#include "media/movie_encoder.h"
#include "tests/support/damaged_movie.h"
#include "tests/support/failure_of.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;
using test::FailureOf;
using test::TestFolder;

constexpr int kFrames = 100;

// A 64 x 48 movie of kFrames frames through MovieEncoder (H.264 in .mp4 and .ts).
void EncodeMovie(const std::string& file_name) {
    const test::TestVideo video = test::MakeTestVideo(64, 48, kFrames);
    MovieEncoder encoder(file_name, 64, 48, false, {});
    for (const std::vector<Bytes>& frame : video.frames) encoder.WriteFrame(frame[0].data(), frame[1].data(), frame[2].data());
    encoder.Finish();
}

enum class Kind { FlippedBytes, MissingMember, CutTransportStream };

struct DamageCase {
    const char* name;
    Kind kind;
    std::string file;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The movie of the case, damaged.
void MakeDamagedMovie(const DamageCase& c, const TestFolder& folder) {
    const std::string name = folder.File(c.file);
    if (c.kind == Kind::MissingMember) {
        test::WriteSequenceWithAGap(folder);
        return;
    }
    EncodeMovie(name);
    Bytes movie = test::ReadBytes(name);
    if (c.kind == Kind::CutTransportStream) {
        test::CutInsideATransportPacket(movie);
    } else {
        test::FlipBytesInTheMiddle(movie);
    }
    test::WriteBytes(name, movie);
}

class DamagedMovie : public ::testing::TestWithParam<DamageCase> {};

// The decoder delivers what it can and counts what it met: frames with concealed parts, the file's
// cut, the image sequence's gap (with the member names of the report).
TEST_P(DamagedMovie, DecoderCountsTheDamage) {
    const DamageCase& c = GetParam();
    TestFolder folder;
    MakeDamagedMovie(c, folder);
    const std::string name = folder.File(c.file);
    MovieDecoder decoder(name);
    std::vector<uint8_t> frame(64 * 48 * 3 / 2);
    while (decoder.ReadFrame(frame.data(), frame.data() + 64 * 48, frame.data() + 64 * 48 * 5 / 4)) {
    }
    const MovieDamage damage = decoder.damage();
    EXPECT_TRUE(damage.any());
    EXPECT_EQ(damage.frames, decoder.frames_read() + damage.undecodable);
    const std::vector<std::string> lines = decoder.damage_lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind(name + ": ", 0), 0u) << line;
    switch (c.kind) {
        case Kind::FlippedBytes:
            EXPECT_EQ(damage.frames, kFrames);
            EXPECT_GT(damage.concealed + damage.undecodable, 0);
            EXPECT_FALSE(damage.cut_short);
            break;
        case Kind::CutTransportStream:
            EXPECT_TRUE(damage.cut_short);
            EXPECT_LT(damage.frames, kFrames);
            EXPECT_EQ(lines.back(), name + ": the file ends inside a frame (cut short, or still being written); " +
                                        std::to_string(decoder.frames_read()) + " frames were decoded");
            break;
        case Kind::MissingMember:
            ASSERT_TRUE(damage.sequence_gap.has_value());
            EXPECT_EQ(damage.sequence_gap->first, 1);
            EXPECT_EQ(damage.sequence_gap->last, 9);
            EXPECT_EQ(damage.sequence_gap->missing(), 1);
            EXPECT_EQ(damage.frames, 4);
            EXPECT_EQ(lines, std::vector<std::string>{name + ": 1 of the 9 members img0001.png to img0009.png is "
                                                             "missing, the first img0005.png; the movie ends before "
                                                             "it, after 4 frames"});
            break;
    }
}

// A movie loaded for playing warns of the damage and plays what it has; strict, the damage is the
// reason, printed on the stream the failure message goes to, and the load fails as an unreadable
// movie does.
TEST_P(DamagedMovie, LoadWarnsOrStrictFailsWithTheReasonBeforeTheMessage) {
    const DamageCase& c = GetParam();
    TestFolder folder;
    MakeDamagedMovie(c, folder);
    const std::string name = folder.File(c.file);

    LogFile log;
    LuvFile luv;
    testing::internal::CaptureStdout();
    DecodedLuvMovie warned(log, name, &luv);
    warned.ReadFrames();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: " + name + ": "), std::string::npos) << out;
    EXPECT_GT(luv.frames, 0);
    FreeLuvFile(&luv);

    LogFile strict_log;
    strict_log.SetFailureStream(stderr);
    LuvFile strict_luv;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string failure = FailureOf([&] {
        DecodedLuvMovie strict(strict_log, name, &strict_luv, {.strict = true});
        strict.ReadFrames();
    });
    const std::string strict_out = testing::internal::GetCapturedStdout();
    const std::string strict_err = testing::internal::GetCapturedStderr();
    FreeLuvFile(&strict_luv);
    EXPECT_EQ(failure, kBadLuvSignature);
    EXPECT_EQ(strict_out.find(name), std::string::npos) << strict_out;
    // Every warning's finding, the last with why it fails.
    std::string reasons;
    for (std::size_t at = out.find("Warning: "); at != std::string::npos; at = out.find("Warning: ", at + 1)) {
        reasons += out.substr(at + 9, out.find('\n', at) - at - 9) + "\n";
    }
    reasons.insert(reasons.size() - 1, "; --strict refuses a damaged movie");
    EXPECT_EQ(strict_err, reasons);
}

INSTANTIATE_TEST_SUITE_P(Media, DamagedMovie,
                         ::testing::Values(DamageCase{"FlippedBytes", Kind::FlippedBytes, "movie.mp4"},
                                           DamageCase{"MissingMember", Kind::MissingMember, "img%04d.png"},
                                           DamageCase{"CutTransportStream", Kind::CutTransportStream, "movie.ts"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The members found on disk: a gap anywhere between the lowest and the highest number, padded and
// unpadded numbers, and names that only look like members.
TEST(ImageSequence, FindsTheMembersAndTheFirstGap) {
    TestFolder folder;
    for (const char* name : {"a0003.png", "a0004.png", "a0007.png", "a0009.png", "a12.png", "a0005.jpg", "b0006.png",
                             "a00x8.png", "b2.png", "b3.png", "b10.png"}) {
        test::WriteFile(folder / name, "");
    }
    const std::optional<SequenceMembers> padded = FindSequenceMembers(folder.File("a%04d.png"));
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->first, 3);
    EXPECT_EQ(padded->last, 9);
    EXPECT_EQ(padded->found, 4);
    EXPECT_EQ(padded->missing(), 3);
    EXPECT_EQ(padded->first_missing, 5);
    const std::optional<SequenceMembers> plain = FindSequenceMembers(folder.File("b%d.png"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->first, 2);
    EXPECT_EQ(plain->last, 10);
    EXPECT_EQ(plain->first_missing, 4);
    EXPECT_FALSE(FindSequenceMembers(folder.File("c%04d.png")).has_value());
    EXPECT_FALSE(FindSequenceMembers(folder.File("a0003.png")).has_value());
    EXPECT_EQ(SequenceMemberName("dir/100%%-%03d.png", 7), "dir/100%-007.png");
    EXPECT_FALSE(IsSequencePattern("two%d-%d.png"));
}

}  // namespace
}  // namespace lumora
