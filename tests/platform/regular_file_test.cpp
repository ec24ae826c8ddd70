#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_folder.h"

namespace lumora {
namespace {

TEST(RegularFile, OnlyARegularFileOpensAndNothingElseBlocksOrIsReadForEver) {
    test::TestFolder folder;
    test::WriteBytes(folder.File("plain.txt"), {'1', '\n'});
    std::filesystem::create_directory(folder / "folder");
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
        std::FILE* stream = OpenRegularFileStream(c.path.c_str());
        EXPECT_EQ(stream != nullptr, c.opens) << c.path;
        if (stream != nullptr) std::fclose(stream);
    }
}

}  // namespace
}  // namespace lumora
