/*
 * Checks the open-file dialog in three cases. With a display and the dialog program on PATH, it
 * runs that program and takes its answer. Without them but with a terminal on standard input, it
 * prompts there. With neither, it reports Unavailable. The fixture makes a fresh folder, sets its
 * work subfolder as current, clears the display variables, limits PATH to the folder's bin and
 * points standard input at /dev/null, so each test turns on only the route it needs. A chosen
 * file's folder becomes current, while cancel and failure leave the output string and the
 * directory alone.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "platform/current_directory.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

// Each test runs in a process of its own, so changing the environment, the current directory and
// standard input here touches no other test.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "bin");
        std::filesystem::create_directories(folder_ / "work");
        std::filesystem::create_directories(folder_ / "movies");
        ASSERT_TRUE(SetCurrentDirectory((folder_ / "work").string()));
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("PATH", (folder_ / "bin").c_str(), 1);
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }

    // A stand-in for zenity that records its arguments, one a line, prints `answer` and exits with
    // `status`.
    void InstallZenity(const std::string& answer, int status) {
        const auto script = folder_ / "bin/zenity";
        // The script writes each argument on its own line to the arguments file, so a test can
        // compare the exact argument list. It then prints the answer with no line feed added and
        // exits with the given status.
        WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                              (folder_ / "arguments").string() + "'\nprintf '%s' '" + answer + "'\nexit " +
                              std::to_string(status) + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("DISPLAY", ":0", 1);
    }

    FileDialogResult Show(std::string& chosen) {
        // The title holds a shell substitution so a test can tell whether the dialog program was
        // started through a shell.
        return ShowOpenFileDialog("LUV Files (*.luv)", "*.luv", "Select $(touch injected) File", chosen);
    }

    TestFolder folder_;
};

TEST_F(FileDialogTest, ZenityChoiceIsReturnedAndItsFolderBecomesCurrent) {
    const std::string movie = (folder_ / "movies/walk.luv").string();
    InstallZenity(movie + "\n", 0);
    std::string chosen;
    ASSERT_EQ(Show(chosen), FileDialogResult::Chosen);
    EXPECT_EQ(chosen, movie);
    EXPECT_EQ(GetCurrentDirectory(), (folder_ / "movies").string());
    // Started without a shell: the title reaches zenity untouched and runs nothing.
    EXPECT_EQ(ReadFile(folder_ / "arguments"),
              "--file-selection\n--title=Select $(touch injected) File\n--file-filter=LUV Files (*.luv) | *.luv\n"
              "--filename=" + (folder_ / "work").string() + "/\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "work/injected"));
}

TEST_F(FileDialogTest, ZenityCancelAndZenityFailureAreTold) {
    std::string chosen = "untouched";
    InstallZenity("", 1);
    EXPECT_EQ(Show(chosen), FileDialogResult::Cancelled);
    InstallZenity("", 5);
    // Exit status 1 reads as a cancel, while status 5 reads as a failure.
    EXPECT_EQ(Show(chosen), FileDialogResult::Failed);
    EXPECT_EQ(chosen, "untouched");
    EXPECT_EQ(GetCurrentDirectory(), (folder_ / "work").string());
}

TEST_F(FileDialogTest, WithoutZenityOrDisplayAndWithoutATerminalItIsUnavailable) {
    std::string chosen;
    EXPECT_EQ(Show(chosen), FileDialogResult::Unavailable);  // no display
    ::setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(Show(chosen), FileDialogResult::Unavailable);  // display, but no zenity on the path
}

// Standard input on a pseudo-terminal, with the user's answer already typed.
void TypeOnTerminal(const std::string& typed, int& master) {
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The answer is written to the master side first, so the prompt finds it already waiting in
    // the terminal's input.
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_GE(::dup2(slave, STDIN_FILENO), 0);
    ::close(slave);
    // Clears any end-of-file flag left on stdin from /dev/null, which dup2 alone does not reset.
    std::clearerr(stdin);
}

TEST_F(FileDialogTest, ConsolePromptTakesARelativeNameFromTheTerminal) {
    int master = -1;
    TypeOnTerminal("  ../movies/walk.luv \n", master);
    std::string chosen;
    ASSERT_EQ(Show(chosen), FileDialogResult::Chosen);
    // The chosen path is the old current folder joined with the trimmed input, left unresolved, so
    // the new directory is compared in canonical form.
    EXPECT_EQ(chosen, (folder_ / "work/../movies/walk.luv").string());
    EXPECT_EQ(std::filesystem::path(GetCurrentDirectory()), std::filesystem::canonical(folder_ / "movies"));
    ::close(master);
}

TEST_F(FileDialogTest, ConsolePromptEmptyLineCancels) {
    int master = -1;
    TypeOnTerminal("\n", master);
    std::string chosen;
    EXPECT_EQ(Show(chosen), FileDialogResult::Cancelled);
    EXPECT_EQ(GetCurrentDirectory(), (folder_ / "work").string());
    ::close(master);
}

}  // namespace
}  // namespace lumora
