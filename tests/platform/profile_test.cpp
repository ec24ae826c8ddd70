/*
 * Checks the settings profile. It lives under XDG_CONFIG_HOME or else HOME/.config. Reads fall
 * back to the default when the file, section or key is missing, and lookup ignores case. Writes
 * replace or add one key and leave every other line as it was. The fixture points XDG_CONFIG_HOME
 * at a fresh folder, so each test starts with no profile.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }
    std::filesystem::path ProfileFile() const { return folder_ / "lumora/lumora.ini"; }

    TestFolder folder_;
};

TEST_F(ProfileTest, LivesUnderXdgConfigHomeOrElseUnderHomeDotConfig) {
    EXPECT_EQ(GetProfilePath(), ProfileFile().string());
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(GetProfilePath(), "/home/someone/.config/lumora/lumora.ini");
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(ReadProfileString("Lumora", "Directory", "/start"), "/start");
    std::filesystem::create_directories(ProfileFile().parent_path());
    WriteFile(ProfileFile(), "[Other]\nDirectory=/elsewhere\n[Lumora]\nWindow=3\n");
    EXPECT_EQ(ReadProfileString("Lumora", "Directory", "/start"), "/start");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndReadFindsItIgnoringCase) {
    ASSERT_TRUE(WriteProfileString("Lumora", "Directory", "/data/experiments"));
    // No folder was made first, so the write created both the folder and a file holding only the
    // header and the key.
    EXPECT_EQ(ReadFile(ProfileFile()), "[Lumora]\nDirectory=/data/experiments\n");
    EXPECT_EQ(ReadProfileString("lumora", "directory", ""), "/data/experiments");
}

TEST_F(ProfileTest, WriteReplacesTheKeyAndKeepsEveryOtherLine) {
    std::filesystem::create_directories(ProfileFile().parent_path());
    WriteFile(ProfileFile(),
              "; settings\n[Other]\nDirectory=/other\n\n[LUMORA]\n directory = /old \nSize=2\n\n[Last]\nA=1\n");
    ASSERT_TRUE(WriteProfileString("Lumora", "Directory", "/new folder"));
    // The existing key matches despite its case and surrounding spaces, and its line is rewritten
    // in plain form with the key as passed.
    EXPECT_EQ(ReadFile(ProfileFile()),
              "; settings\n[Other]\nDirectory=/other\n\n[LUMORA]\nDirectory=/new folder\nSize=2\n\n[Last]\nA=1\n");
    EXPECT_EQ(ReadProfileString("Other", "Directory", ""), "/other");
}

TEST_F(ProfileTest, WriteAddsAMissingKeyToItsSectionOrAMissingSectionAtTheEnd) {
    std::filesystem::create_directories(ProfileFile().parent_path());
    WriteFile(ProfileFile(), "[Lumora]\nSize=2\n\n[Other]\nA=1\n");
    ASSERT_TRUE(WriteProfileString("Lumora", "Directory", "/d"));
    ASSERT_TRUE(WriteProfileString("New", "Key", "v"));
    // A missing key goes after its section's last key line, before the blank line, and a missing
    // section is added at the very end with no blank line before it.
    EXPECT_EQ(ReadFile(ProfileFile()), "[Lumora]\nSize=2\nDirectory=/d\n\n[Other]\nA=1\n[New]\nKey=v\n");
}

TEST_F(ProfileTest, ValueWithALineBreakIsRefused) {
    EXPECT_FALSE(WriteProfileString("Lumora", "Directory", "/a\n[Evil]"));
    // The refusal comes before any file is created.
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
}

}  // namespace
}  // namespace lumora
