/*
 * Tests the LUV movie reader, its frame stream and its writer against files built byte by byte in
 * a TestFolder. Header and Movie lay out a 20-byte header of signature, width, height, frames and
 * grey flag, followed by frame bytes counting up from 1, so a byte's value gives its offset in the
 * data. ReadLuvFile loads the whole movie into one buffer with Y, U and V plane pointers for each
 * frame. OpenLuvStream instead reads single frames on demand, and CheckLuvStreamFile compares the
 * file at the name with the one that was opened. LuvWriter builds a file that appears only when
 * Commit succeeds.
 */
#include "files/luv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/luv_stream.h"
#include "files/luv_writer.h"
#include "tests/support/test_folder.h"

// A failed allocation must come back as a null pointer here, not end the test under the address
// sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace lumora {
namespace {

using test::Bytes;
using test::PutU32;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// Five 32-bit words, 20 bytes in all, which is why frame data starts at offset 20 everywhere
// below.
Bytes Header(uint32_t signature, int32_t width, int32_t height, int32_t frames, int32_t grey) {
    Bytes bytes;
    PutU32(bytes, signature);
    for (int32_t value : {width, height, frames, grey}) PutU32(bytes, static_cast<uint32_t>(value));
    return bytes;
}

// A header and `count` bytes of frame data counting up from 1.
Bytes Movie(int32_t width, int32_t height, int32_t frames, int32_t grey, std::size_t count) {
    Bytes bytes = Header(kLuvSignature, width, height, frames, grey);
    // Values wrap after 255, so only offsets below 255 can be read straight off the values.
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(i + 1));
    return bytes;
}

// After any failure the record must hold no buffer and no plane table, so nothing is left to free.
bool AllPointersNull(const LuvFile& luv) {
    return luv.buffer == nullptr && luv.y_planes == nullptr && luv.u_planes == nullptr &&
           luv.v_planes == nullptr;
}

TEST(LuvFile, ColourFiveByThreeLoadsWithItsPlaneTable) {
    TestFolder folder;
    const std::string name = folder.File("colour.luv");
    WriteBytes(name, Movie(5, 3, 2, 0, 38));
    LuvFile luv;
    ASSERT_EQ(ReadLuvFile(&luv, name.c_str()), 1) << luv.error;
    EXPECT_STREQ(luv.error, "No error");
    EXPECT_EQ(luv.width, 5);
    EXPECT_EQ(luv.height, 3);
    EXPECT_EQ(luv.frames, 2);
    EXPECT_EQ(luv.grey, 0);
    // A frame is 15 + 2 + 2 = 19 bytes, so two frames use exactly the 38 data bytes that were
    // written.
    EXPECT_EQ(LuvYPlaneSize(&luv), 15);
    EXPECT_EQ(LuvUPlaneSize(&luv), 2);
    EXPECT_EQ(LuvVPlaneSize(&luv), 2);
    EXPECT_EQ(LuvFrameSize(&luv), 19);
    EXPECT_EQ(LuvTotalSize(&luv), 38);
    for (int i = 0; i < 2; ++i) {
        // Each frame's Y plane starts 19 bytes after the previous one, with U and V following it
        // back to back.
        EXPECT_EQ(luv.y_planes[i], luv.buffer + 19 * i);
        EXPECT_EQ(luv.u_planes[i], luv.y_planes[i] + 15);
        EXPECT_EQ(luv.v_planes[i], luv.u_planes[i] + 2);
    }
    EXPECT_EQ(luv.y_planes[1][0], 20);  // frame 1 starts at the 20th data byte
    // Frame 1's V plane starts at 19 + 15 + 2 = 36, so its second byte is at offset 37 and holds
    // 38.
    EXPECT_EQ(luv.v_planes[1][1], 38);
    EXPECT_EQ(FreeLuvFile(&luv), 1);
    // Freeing nulls every pointer, so the second FreeLuvFile finds nothing to do and still
    // succeeds.
    EXPECT_TRUE(AllPointersNull(luv));
    EXPECT_EQ(FreeLuvFile(&luv), 1);
    EXPECT_STREQ(luv.error, "No error");
}

TEST(LuvFile, GreyMovieHasNoChromaPlanes) {
    TestFolder folder;
    const std::string name = folder.File("grey.luv");
    WriteBytes(name, Movie(4, 2, 3, 1, 24));
    LuvFile luv;
    ASSERT_EQ(ReadLuvFile(&luv, name.c_str()), 1) << luv.error;
    EXPECT_EQ(LuvUPlaneSize(&luv), 0);
    EXPECT_EQ(LuvFrameSize(&luv), 8);
    // Grey frames are Y alone: U starts where Y ends, and V starts at the same place, both empty.
    EXPECT_EQ(luv.u_planes[2], luv.y_planes[2] + 8);
    EXPECT_EQ(luv.v_planes[2], luv.u_planes[2]);
    // Offset 2 x 8 + 7 = 23 holds 24.
    EXPECT_EQ(luv.y_planes[2][7], 24);
    FreeLuvFile(&luv);

    // Sizes come from the record's fields alone, so they can be asked of a record that was never
    // read.
    LuvFile large;
    large.width = 640;
    large.height = 480;
    large.frames = 10;
    large.grey = 1;
    EXPECT_EQ(LuvFrameSize(&large), 640 * 480);
    EXPECT_EQ(LuvTotalSize(&large), 10 * 640 * 480);
    EXPECT_EQ(LuvVPlaneSize(&large), 0);
}

TEST(LuvFile, TrailingBytesAreIgnored) {
    TestFolder folder;
    const std::string name = folder.File("long.luv");
    WriteBytes(name, Movie(5, 3, 1, 0, 19 + 7));
    LuvFile luv;
    ASSERT_EQ(ReadLuvFile(&luv, name.c_str()), 1) << luv.error;
    // The frame's last byte is at offset 18, holding 19; the seven bytes after it are never read.
    EXPECT_EQ(luv.v_planes[0][1], 19);
    FreeLuvFile(&luv);
}

TEST(LuvFile, FileShorterThanItsHeaderPromisesIsRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"one byte short", Movie(5, 3, 2, 0, 37)},
        // Header alone: three plane tables for every promised frame would come to 48 GiB.
        {"header promising 2^31-1 frames of 1x1", Movie(1, 1, INT32_MAX, 1, 0)},
        {"header promising 2^31-1 colour frames of 1x1", Movie(1, 1, INT32_MAX, 0, 3)},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        const std::string name = folder.File("short.luv");
        WriteBytes(name, c.bytes);
        LuvFile luv;
        // The whole-file read and the stream give the same short-file error.
        EXPECT_EQ(ReadLuvFile(&luv, name.c_str()), 0) << c.name;
        EXPECT_STREQ(luv.error, "Could not read correct number of bytes from file") << c.name;
        EXPECT_TRUE(AllPointersNull(luv)) << c.name;
        EXPECT_EQ(FreeLuvFile(&luv), 1);
        LuvStream stream;
        EXPECT_EQ(OpenLuvStream(&stream, name.c_str()), 0) << c.name;
        EXPECT_STREQ(stream.error, "Could not read correct number of bytes from file") << c.name;
        // A failed open leaves no descriptor, marked by -1.
        EXPECT_EQ(stream.descriptor, -1);
    }
}

struct RefusedHeader {
    const char* name;
    Bytes bytes;
    const char* message;
};

void PrintTo(const RefusedHeader& c, std::ostream* out) { *out << c.name; }

const char kAtLeastOne[] = "Invalid LUV header: width, height and frames must be at least 1";

std::vector<RefusedHeader> RefusedHeaders() {
    const Bytes signature_only = {0x00, 'L', 'U', 'V'};
    Bytes cut_short = Header(kLuvSignature, 5, 3, 1, 0);
    cut_short.resize(12);
    return {
        {"SignatureBytesInTheWrongOrder", Bytes{'L', 'U', 'V', 0x00, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "Bad LUV signature"},
        {"ShorterThanTheSignature", Bytes{0x00, 'L', 'U'}, "Bad LUV signature"},
        {"EmptyFile", Bytes{}, "Bad LUV signature"},
        {"SignatureOnly", signature_only, "LUV header is cut short"},
        {"CutShortAfterTheSignature", cut_short, "LUV header is cut short"},
        {"WidthZero", Movie(0, 3, 1, 0, 0), kAtLeastOne},
        {"HeightNegative", Movie(5, -3, 1, 0, 0), kAtLeastOne},
        {"NoFrames", Movie(5, 3, 0, 0, 0), kAtLeastOne},
        {"GreyTwo", Movie(5, 3, 1, 2, 19), "Invalid LUV header: grey must be 0 or 1"},
        {"GreyMinusOne", Movie(5, 3, 1, -1, 19), "Invalid LUV header: grey must be 0 or 1"},
        {"ProductsOverflow", Movie(INT32_MAX, INT32_MAX, INT32_MAX, 0, 0),
         "LUV movie is too large for this machine's address space"},
    };
}

class LuvHeaderRefusal : public ::testing::TestWithParam<RefusedHeader> {};

TEST_P(LuvHeaderRefusal, RefusedBeforeAnythingIsAllocated) {
    TestFolder folder;
    const std::string name = folder.File("bad.luv");
    WriteBytes(name, GetParam().bytes);
    LuvFile luv;
    EXPECT_EQ(ReadLuvFile(&luv, name.c_str()), 0);
    EXPECT_STREQ(luv.error, GetParam().message);
    EXPECT_TRUE(AllPointersNull(luv));
    EXPECT_EQ(luv.width, 0);  // refused values never reach the record
    LuvFile header_only;
    // ReadLuvHeader and OpenLuvStream apply the same checks and give the same messages.
    EXPECT_EQ(ReadLuvHeader(&header_only, name.c_str()), 0);
    EXPECT_STREQ(header_only.error, GetParam().message);
    LuvStream stream;
    EXPECT_EQ(OpenLuvStream(&stream, name.c_str()), 0);
    EXPECT_STREQ(stream.error, GetParam().message);
    EXPECT_EQ(stream.descriptor, -1);
}

INSTANTIATE_TEST_SUITE_P(Files, LuvHeaderRefusal, ::testing::ValuesIn(RefusedHeaders()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LuvFile, MissingFileFolderFifoOrDevice) {
    TestFolder folder;
    std::filesystem::create_directory(folder.File("folder.luv"));
    ASSERT_EQ(mkfifo(folder.File("fifo.luv").c_str(), 0600), 0);  // no writer: opening must not wait
    for (const std::string& name :
         {folder.File("absent.luv"), folder.File("folder.luv"), folder.File("fifo.luv"), std::string("/dev/zero")}) {
        LuvFile luv;
        // All four kinds of name fail at the open step, for the whole-file reader, the header
        // reader and the stream alike.
        EXPECT_EQ(ReadLuvFile(&luv, name.c_str()), 0) << name;
        EXPECT_STREQ(luv.error, "Could not open file for reading") << name;
        EXPECT_TRUE(AllPointersNull(luv)) << name;
        EXPECT_EQ(ReadLuvHeader(&luv, name.c_str()), 0) << name;
        EXPECT_STREQ(luv.error, "Could not open file for reading") << name;
        LuvStream stream;
        EXPECT_EQ(OpenLuvStream(&stream, name.c_str()), 0) << name;
        EXPECT_STREQ(stream.error, "Could not open file for reading") << name;
    }
}

// Pages of the file in the page cache.
std::size_t CachedPages(const std::string& name) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(descriptor, &status);
    const auto length = static_cast<std::size_t>(status.st_size);
    // The mapping stays valid after the descriptor is closed, and mapping alone brings no page in,
    // so mincore sees the cache as the reader left it.
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // One byte per page, with the length rounded up to whole pages.
    std::vector<unsigned char> resident((length + page - 1) / page);
    ::mincore(mapping, length, resident.data());
    ::munmap(mapping, length);
    std::size_t count = 0;
    // The low bit of each byte marks a page that is resident.
    for (unsigned char flags : resident) count += flags & 1;
    return count;
}

TEST(LuvFile, LargeMovieIsReadWholeWithProgressAndLeavesThePageCache) {
    TestFolder folder;
    struct statfs filesystem {};
    ASSERT_EQ(statfs(folder.path().c_str(), &filesystem), 0);
    // Several read blocks' worth: 21 grey frames of 1000 x 1000.
    const std::string name = folder.File("large.luv");
    Bytes bytes = Header(kLuvSignature, 1000, 1000, 21, 1);
    // 21 frames x 1000 x 1000 = 21,000,000 data bytes.
    for (std::size_t i = 0; i < 21'000'000; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + i / 1000));
    WriteBytes(name, bytes);
    {
        // Clean pages, which the reader may let go; the file's pages stay cached after the write.
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::fsync(descriptor), 0);
        ::close(descriptor);
    }
    const std::size_t cached_before = CachedPages(name);

    std::vector<int64_t> reports;
    LuvFile luv;
    // Collects each reported count through the context pointer. Every report must give the full
    // data size as its total, and the reports must number at least three, never decrease, and end
    // at that size.
    const auto record = [](void* context, int64_t done, int64_t total) {
        EXPECT_EQ(total, 21'000'000);
        static_cast<std::vector<int64_t>*>(context)->push_back(done);
    };
    ASSERT_EQ(ReadLuvFileWithProgress(&luv, name.c_str(), record, &reports), 1) << luv.error;
    // The data starts after the 20-byte header.
    EXPECT_EQ(std::memcmp(luv.buffer, bytes.data() + 20, 21'000'000), 0);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 21'000'000);
    FreeLuvFile(&luv);

    // The movie is held once, in its block: not a second time in the page cache. (A file system in
    // memory has no page cache to let go of.)
    if (filesystem.f_type != TMPFS_MAGIC && cached_before > 0) {
        EXPECT_LE(CachedPages(name), 2u) << cached_before;
    }
}

TEST(LuvStream, ReadsAnyFrameInAnyOrder) {
    TestFolder folder;
    const std::string name = folder.File("colour.luv");
    const Bytes bytes = Movie(5, 3, 4, 0, 4 * 19);
    WriteBytes(name, bytes);
    LuvStream stream;
    ASSERT_EQ(OpenLuvStream(&stream, name.c_str()), 1) << stream.error;
    EXPECT_EQ(stream.header.frames, 4);
    EXPECT_EQ(LuvFrameSize(&stream.header), 19);
    // Frames are read out of order and one is read twice, each from offset 20 + 19 x frame.
    for (int32_t frame : {3, 0, 2, 2, 1}) {
        uint8_t planes[19] = {};
        ASSERT_EQ(ReadLuvStreamFrame(&stream, frame, planes), 1) << stream.error;
        EXPECT_EQ(Bytes(planes, planes + 19), Bytes(bytes.begin() + 20 + 19 * frame, bytes.begin() + 39 + 19 * frame));
    }
    // Nothing touched the file, so the check passes.
    EXPECT_EQ(CheckLuvStreamFile(&stream, name.c_str()), 1) << stream.error;
    EXPECT_EQ(CloseLuvStream(&stream), 1);
    // Closing twice is allowed.
    EXPECT_EQ(CloseLuvStream(&stream), 1);
}

TEST(LuvStream, NoticesTheFileCutShortWrittenToOrReplaced) {
    const char kCutShort[] = "The movie file was cut short while it was playing";
    const char kChanged[] = "The movie file changed while it was playing";
    struct Case {
        const char* name;
        void (*change)(const std::string& file);
        int frame_read;  // 0: the read of frame 3 fails
        const char* message;
        const char* detail;
    };
    // The movie is 20 + 4 x 19 = 96 bytes. Cutting it to 20 + 3 x 19 + 5 = 82 leaves 5 bytes of
    // frame 3, which starts at 77.
    const Case cases[] = {
        {"cut short", [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 20 + 3 * 19 + 5), 0); }, 0,
         kCutShort, "the file shrank from 96 to 82 bytes"},
        {"written to in place",
         [](const std::string& file) {
             const int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
             // Byte 30 lies inside frame 0, so frame 3 still reads and the change shows only in
             // the check.
             ASSERT_EQ(::pwrite(descriptor, "x", 1, 30), 1);
             ::close(descriptor);
         },
         1, kChanged, "the file was written to (its modification time changed)"},
        {"grown", [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 200), 0); }, 1, kChanged,
         "the file was written to (its size changed)"},
        {"replaced",
         [](const std::string& file) {
             // A fresh file with the same content is renamed over the name: the open stream still
             // reads the first file, and only the check sees that the name now leads elsewhere.
             WriteBytes(file + ".new", Movie(5, 3, 4, 0, 4 * 19));
             ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
         },
         1, kChanged, "the name now leads to another file"},
        {"removed", [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); }, 1, nullptr, ""},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        const std::string name = folder.File("movie.luv");
        WriteBytes(name, Movie(5, 3, 4, 0, 4 * 19));
        // Long unchanged, so that any write gives it a new modification time however coarse the clock.
        const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), long_ago, 0), 0);
        LuvStream stream;
        ASSERT_EQ(OpenLuvStream(&stream, name.c_str()), 1) << stream.error;
        c.change(name);
        uint8_t planes[19] = {};
        // Only the cut-short case fails the read, since frame 3 is the only frame the cut reaches.
        EXPECT_EQ(ReadLuvStreamFrame(&stream, 3, planes), c.frame_read) << c.name;
        if (c.frame_read == 0) {
            EXPECT_STREQ(stream.error, kCutShort) << c.name;
            EXPECT_STREQ(stream.detail, "only 5 of the 19 bytes of frame 3 were there to read") << c.name;
        }
        // The case with no message, removal of the name, is not reported by the check.
        EXPECT_EQ(CheckLuvStreamFile(&stream, name.c_str()), c.message == nullptr ? 1 : 0) << c.name;
        if (c.message != nullptr) {
            EXPECT_STREQ(stream.error, c.message) << c.name;
            EXPECT_STREQ(stream.detail, c.detail) << c.name;
        }
        CloseLuvStream(&stream);
    }
}

TEST(LuvFile, FailedAllocationLeavesNothingBehind) {
    LuvFile luv;
    // 2^50 bytes: within 64-bit arithmetic, beyond any memory.
    EXPECT_EQ(AllocateLuvFile(&luv, 1 << 20, 1 << 20, 1 << 10, 1), 0);
    EXPECT_STREQ(luv.error, "Memory allocation error");
    EXPECT_TRUE(AllPointersNull(luv));
    // A later success resets the error text to "No error".
    ASSERT_EQ(AllocateLuvFile(&luv, 5, 3, 1, 0), 1);
    EXPECT_STREQ(luv.error, "No error");
    ASSERT_EQ(AllocateLuvFile(&luv, 2, 2, 2, 1), 1);  // a second allocation replaces the first
    // The new frames are 2 x 2 grey, so they lie 4 bytes apart.
    EXPECT_EQ(luv.y_planes[1], luv.buffer + 4);
    FreeLuvFile(&luv);
}

// With no record there is nowhere to put an error text, so only the return value reports the
// failure.
TEST(LuvFile, NullRecordFailsSilently) {
    EXPECT_EQ(ReadLuvHeader(nullptr, "x.luv"), 0);
    EXPECT_EQ(ReadLuvFile(nullptr, "x.luv"), 0);
    EXPECT_EQ(AllocateLuvFile(nullptr, 1, 1, 1, 1), 0);
    EXPECT_EQ(FreeLuvFile(nullptr), 0);
    EXPECT_EQ(LuvYPlaneSize(nullptr), 0);
    EXPECT_EQ(LuvTotalSize(nullptr), 0);
}

TEST(LuvWriter, WritesWhatTheReaderReads) {
    TestFolder folder;
    const std::string name = folder.File("written.luv");
    const Bytes y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes u = {16, 17};
    const Bytes v = {18, 19};
    LuvWriter writer;
    // Colour 5 x 3, so each frame takes 15 Y, 2 U and 2 V bytes.
    ASSERT_TRUE(writer.Open(name, 5, 3, false)) << writer.error();
    ASSERT_TRUE(writer.WriteFrame(y.data(), u.data(), v.data())) << writer.error();
    ASSERT_TRUE(writer.WriteFrame(y.data(), u.data(), v.data())) << writer.error();
    EXPECT_FALSE(std::filesystem::exists(name));  // not until it is complete
    ASSERT_TRUE(writer.Commit()) << writer.error();
    Bytes expected = Header(kLuvSignature, 5, 3, 2, 0);
    for (int i = 0; i < 2; ++i) {
        // The expected file is the header with two frames, then the Y, U and V planes of each
        // frame in turn.
        for (const Bytes* plane : {&y, &u, &v}) expected.insert(expected.end(), plane->begin(), plane->end());
    }
    EXPECT_EQ(ReadBytes(name), expected);
    // Only the movie is left in the folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(LuvWriter, NothingHalfWrittenIsLeftBehind) {
    TestFolder folder;
    const std::string name = folder.File("kept.luv");
    WriteBytes(name, Bytes{42});
    const Bytes y = {1, 2, 3, 4};
    {
        // Destroyed without Commit, so the file already at the name must stay as it was.
        LuvWriter abandoned;
        ASSERT_TRUE(abandoned.Open(name, 2, 2, true));
        // A grey writer is given null U and V planes.
        ASSERT_TRUE(abandoned.WriteFrame(y.data(), nullptr, nullptr));
    }
    LuvWriter empty;
    ASSERT_TRUE(empty.Open(name, 2, 2, true));
    // Commit fails when no frame was written.
    EXPECT_FALSE(empty.Commit());
    EXPECT_EQ(empty.error(), "A LUV movie needs at least one frame");
    LuvWriter refused;
    EXPECT_FALSE(refused.Open(name, 0, 2, true));
    // Open refuses width 0 with the same message that the header check gives.
    EXPECT_EQ(refused.error(), kAtLeastOne);
    EXPECT_EQ(ReadBytes(name), Bytes{42});
    // None of the three writers left a file of its own behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace lumora
