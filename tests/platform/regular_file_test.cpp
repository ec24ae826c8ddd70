/*
 * Checks that only regular files open for reading, as a descriptor or as a stream, so that a
 * folder, a FIFO with no writer and device files are refused without blocking. Also checks that
 * RegularTextFile splits text into the lines std::getline would give, keeping carriage returns and
 * NUL bytes.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace lumora {
namespace {

TEST(RegularFile, OnlyARegularFileOpensAndNothingElseBlocksOrIsReadForEver) {
    test::TestFolder folder;
    test::WriteBytes(folder.File("plain.txt"), {'1', '\n'});
    std::filesystem::create_directory(folder / "folder");
    // A blocking open of this FIFO for reading would wait for ever, so the case shows the check
    // rejects it without waiting.
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);  // no writer: a blocking open waits
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {folder.File("plain.txt"), true}, {folder.File("absent.txt"), false}, {folder.File("folder"), false},
        {folder.File("fifo"), false},     {"/dev/zero", false},              {"/dev/null", false},
    };
    for (const auto& c : cases) {
        const int descriptor = OpenRegularFileForReading(c.path.c_str());
        EXPECT_EQ(descriptor >= 0, c.opens) << c.path;
        if (descriptor >= 0) {
            char byte = 0;
            EXPECT_EQ(::read(descriptor, &byte, 1), 1);  // reads block again once open
            ::close(descriptor);
        }
        // The stream opener meets the same cases, so both entry points must agree on every path.
        std::FILE* stream = OpenRegularFileStream(c.path.c_str());
        EXPECT_EQ(stream != nullptr, c.opens) << c.path;
        if (stream != nullptr) std::fclose(stream);
    }
}

TEST(RegularFile, ATextFileReadsTheLinesGetlineWould) {
    test::TestFolder folder;
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\nlast without a line feed", {"a", "last without a line feed"}},
        {"crlf\r\n", {"crlf\r"}},  // the readers drop the carriage return themselves
        {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
    };
    for (const auto& c : cases) {
        test::WriteFile(folder.File("text.txt"), c.text);
        RegularTextFile file(folder.File("text.txt"));
        ASSERT_TRUE(file.is_open());
        std::vector<std::string> lines;
        // The loop ends when ReadLine returns false. A final line without a line feed still
        // counts, and empty text gives no lines.
        for (std::string line; file.ReadLine(line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

}  // namespace
}  // namespace lumora
