/*
 * Checks that control characters, including a two-byte UTF-8 C1 control, are stripped from console
 * titles while other UTF-8 text survives, and that setting a title stays silent when standard
 * output is not a terminal.
 */
#include "platform/console_title.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ConsoleTitle, ControlCharactersAreRemoved) {
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"Experiment 3", "Experiment 3"},
        {"a\033]0;evil\007b", "a]0;evilb"},
        {"tab\tline\nreturn\rdel\x7f", "tablinereturndel"},
        {"c1 \xC2\x9B" "31m", "c1 31m"},            // U+009B, a one-character CSI
        {"caf\xC3\xA9 \xC2\xA0 ok", "caf\xC3\xA9 \xC2\xA0 ok"},  // other UTF-8 text stays
        {"ends with \xC2", "ends with \xC2"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveControlCharacters(c.title), c.expected) << c.title;
}

TEST(ConsoleTitle, NothingIsWrittenWhenStandardOutputIsNotATerminal) {
    ::testing::internal::CaptureStdout();  // standard output becomes a file
    SetConsoleTitle("Experiment");
    // An empty capture shows the terminal check comes before any escape sequence is written.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace lumora
