#include "base/progress_bar.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace lumora {
namespace {

struct FormatCase {
    const char* label;
    std::int64_t done;
    std::int64_t total;
    ProgressUnit unit;
    double elapsed;
    int columns;
    const char* expected;
};

TEST(ProgressBarTest, FormatsTheBarTheFiguresAndTheTimeLeft) {
    const FormatCase cases[] = {
        // Every line with a bar fills columns - 1. No rate in the first half second.
        {"Loading", 0, 100, ProgressUnit::Frames, 0.1, 60,
         "Loading [>                            ]    0%  0/100 frames"},
        {"Loading", 50, 100, ProgressUnit::Frames, 2.0, 70,
         "Loading [======>     ]   50%  50/100 frames  25.0 frames/s  0:02 left"},
        {"Loading", 100, 100, ProgressUnit::Frames, 4.0, 70,
         "Loading [===========]  100%  100/100 frames  25.0 frames/s  0:00 left"},
        // More than the total (a file that grew) shows as done.
        {"x", 7, 5, ProgressUnit::Frames, 0.0, 40, "x [=================]  100%  5/5 frames"},
        // Bytes are shown as MB; an hour and more with hours.
        {"Reading", 1000000, 9000000000, ProgressUnit::Bytes, 1.0, 60,
         "Reading    0%  1.0/9000.0 MB  1.0 MB/s  2:29:59 left"},
        // An unknown total: the count and the rate only.
        {"Importing", 30, 0, ProgressUnit::Frames, 1.5, 80, "Importing  30 frames  20.0 frames/s"},
        // Too narrow for a bar: the figures alone, cut before the last column.
        {"Exporting", 1, 4, ProgressUnit::Frames, 0.0, 20, "Exporting   25%  1/"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatProgress(c.label, c.done, c.total, c.unit, c.elapsed, c.columns), c.expected)
            << c.label << " " << c.done << "/" << c.total;
    }
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

TEST(ProgressBarTest, DrawsOnATerminalAndErasesItsLine) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::FILE* terminal = std::fopen(ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    {
        ProgressBar bar("Loading", 10, ProgressUnit::Frames, terminal);
        EXPECT_TRUE(bar.drawing());
        bar.Update(3);
        bar.Update(4);  // within the redraw interval: not drawn
    }
    std::fclose(terminal);
    fcntl(master, F_SETFL, O_NONBLOCK);
    const std::string shown = ReadAll(master);
    close(master);
    EXPECT_NE(shown.find("3/10 frames"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("4/10 frames"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
}

TEST(ProgressBarTest, DrawsNothingWhereNoOneWatches) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressBar bar("Loading", 10, ProgressUnit::Frames, file);
        EXPECT_FALSE(bar.drawing());
        bar.Update(5);
    }
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

}  // namespace
}  // namespace lumora
