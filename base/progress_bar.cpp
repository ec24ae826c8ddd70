/*
 * Builds one progress line from a count, a total and the elapsed time, and redraws it in place on
 * a terminal stream. ProgressBar keeps the latest count from Update, limits redraws by the
 * monotonic clock, and passes its state to FormatProgress through Draw, which reads the terminal's
 * width on every draw. Each line is written after a carriage return and cleared to its end with an
 * ANSI erase sequence. Finish erases the line once and then stops all drawing by dropping the
 * stream, and the destructor calls Finish.
 */
#include "base/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// At most one redraw every 100000 microseconds, which gives at most ten lines a second.
constexpr std::int64_t kRedrawIntervalUs = 100000;
// Before this much time has passed a rate would be mostly noise.
constexpr double kRateAfterSeconds = 0.5;
constexpr int kDefaultColumns = 80;
// A bar narrower than this is left out, and only the label and figures are shown.
constexpr int kNarrowestBar = 10;

int TerminalColumns(std::FILE* out) {
    winsize size{};
    // Falls back to 80 columns when the stream is not a terminal or reports a width of 0.
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

std::string Count(std::int64_t value, ProgressUnit unit) {
    char text[40];
    if (unit == ProgressUnit::Bytes) {
        // Bytes are shown as decimal megabytes with one decimal, so 2500000 gives "2.5".
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64, value);
    }
    return text;
}

const char* UnitName(ProgressUnit unit) { return unit == ProgressUnit::Bytes ? "MB" : "frames"; }

std::string Duration(double seconds) {
    // Rounds to the nearest second, and an hour or more adds an hours field: 3725 s gives
    // "1:02:05" and 65 s gives "1:05".
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[40];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", whole / 3600, static_cast<int>(whole / 60 % 60),
                      static_cast<int>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
    }
    return text;
}

}  // namespace

std::string FormatProgress(const std::string& label, std::int64_t done, std::int64_t total, ProgressUnit unit,
                           double elapsed_seconds, int columns) {
    const bool known_total = total > 0;
    // Clamping keeps the percentage within 0 to 100 and keeps the bar and the time left from going
    // negative.
    if (known_total) done = std::clamp<std::int64_t>(done, 0, total);
    std::string figures;
    char text[64];
    if (known_total) {
        std::snprintf(text, sizeof text, "%3d%%  ", static_cast<int>(100 * done / total));
        figures += text;
        figures += Count(done, unit) + "/" + Count(total, unit) + " " + UnitName(unit);
    } else {
        figures += Count(done, unit) + " " + UnitName(unit);
    }
    // Requiring done above 0 keeps the rate nonzero, so the time left never divides by zero.
    if (elapsed_seconds >= kRateAfterSeconds && done > 0) {
        const double rate = static_cast<double>(done) / elapsed_seconds;
        const double shown_rate = unit == ProgressUnit::Bytes ? rate / 1e6 : rate;
        std::snprintf(text, sizeof text, "  %.1f %s/s", shown_rate, UnitName(unit));
        figures += text;
        if (known_total) figures += "  " + Duration(static_cast<double>(total - done) / rate) + " left";
    }

    std::string line = label;
    // The 6 covers the five characters of " [", "]" and "  " plus the free last column. With 80
    // columns, a 10-character label and 40 characters of figures, the bar is 24 wide.
    const int bar_width = columns - static_cast<int>(label.size() + figures.size()) - 6;
    if (known_total && bar_width >= kNarrowestBar) {
        // The 64-bit product keeps bar_width * done from overflowing. For example, a width of 24
        // with 50 of 200 done fills 6 cells.
        const auto filled = static_cast<int>(static_cast<std::int64_t>(bar_width) * done / total);
        line += " [";
        line.append(static_cast<std::size_t>(filled), '=');
        // A full bar has no arrowhead; otherwise the '>' takes one of the remaining cells, so the
        // bar stays exactly bar_width wide.
        if (filled < bar_width) {
            line += '>';
            line.append(static_cast<std::size_t>(bar_width - filled - 1), ' ');
        }
        line += "]";
    }
    line += "  " + figures;
    // The last column is left free: writing it makes some terminals wrap to a new line.
    if (columns > 1 && static_cast<int>(line.size()) > columns - 1) line.resize(static_cast<std::size_t>(columns - 1));
    return line;
}

ProgressBar::ProgressBar(std::string label, std::int64_t total, ProgressUnit unit)
    : ProgressBar(std::move(label), total, unit, stderr) {}

// A null or non-terminal stream leaves out_ null, so Update only records the count and Finish does
// nothing.
ProgressBar::ProgressBar(std::string label, std::int64_t total, ProgressUnit unit, std::FILE* out)
    : label_(std::move(label)),
      total_(total),
      unit_(unit),
      out_(out != nullptr && isatty(fileno(out)) ? out : nullptr),
      start_us_(MonotonicMicroseconds()),
      last_draw_us_(start_us_) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(std::int64_t done) {
    done_ = done;
    if (out_ == nullptr) return;
    const std::int64_t now = MonotonicMicroseconds();
    // The first draw is never held back; later draws wait until the interval since the last draw
    // has passed.
    if (drawn_ && now - last_draw_us_ < kRedrawIntervalUs) return;
    last_draw_us_ = now;
    Draw();
}

void ProgressBar::Finish() {
    if (out_ == nullptr) return;
    if (drawn_) {
        // Erases only a line that was actually drawn, returning to column 0 so that later output
        // starts on a clean line.
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    // Dropping the stream makes a second Finish, such as the destructor's call after an explicit
    // one, write nothing.
    out_ = nullptr;
}

void ProgressBar::Draw() {
    const double elapsed = static_cast<double>(MonotonicMicroseconds() - start_us_) / 1e6;
    const std::string line = FormatProgress(label_, done_, total_, unit_, elapsed, TerminalColumns(out_));
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace lumora
