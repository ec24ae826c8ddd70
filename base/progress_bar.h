#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora {

// What a progress bar counts: frames, or bytes shown as MB.
enum class ProgressUnit { Frames, Bytes };

// One progress line as it is drawn: "LABEL [=====>    ]  42%  120/284 frames  61.3 frames/s  0:03 left".
// A total of 0 or less is unknown: the line then has the count and the rate, no bar and no time left.
// The rate and the time left appear once some time has passed. The line is cut to `columns`.
std::string FormatProgress(const std::string& label, std::int64_t done, std::int64_t total, ProgressUnit unit,
                           double elapsed_seconds, int columns);

// A progress bar for long work (loading a movie, importing, exporting, offline rendering): one line
// on standard error, redrawn at most ten times a second, erased when the work ends. When standard
// error is not a terminal it draws nothing, so logs, pipes and the console lines stay as they were.
class ProgressBar {
public:
    ProgressBar(std::string label, std::int64_t total, ProgressUnit unit);
    // Draws on `out` only when it is a terminal.
    ProgressBar(std::string label, std::int64_t total, ProgressUnit unit, std::FILE* out);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // How much is done so far, in the unit given.
    void Update(std::int64_t done);
    // Erases the line; later updates draw nothing.
    void Finish();
    bool drawing() const { return out_ != nullptr; }

private:
    void Draw();

    std::string label_;
    std::int64_t total_;
    ProgressUnit unit_;
    std::FILE* out_;
    std::int64_t done_ = 0;
    std::int64_t start_us_;  // of the monotonic clock
    std::int64_t last_draw_us_;
    bool drawn_ = false;
};

}  // namespace lumora
