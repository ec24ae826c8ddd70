/*
 * Reads a comma-separated timing record into rows of movie frame, gaze x, gaze y and a flag for
 * whether the movie stepped, and keeps each row's line in the file for later messages. The
 * constructor takes the first non-empty line as the header, finds the columns by name, then parses
 * each later non-empty line against it, throwing Failure with file and line at the first row that
 * does not fit. CheckMovieFrames is called afterwards, once the movie's frame count is known, and
 * uses the stored lines to name the row at fault.
 */
#include "tools/foveate/replay_record.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/failure.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

// Splits at every comma, with no quoting, so a line with n commas gives n + 1 fields, empty ones
// included: "1,,3" gives "1", "" and "3".
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// Accepts only a base-10 integer that fills the whole text: "" and "12x" fail, and so does a value
// beyond long long, which strtoll reports through errno.
bool ReadWholeNumber(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared first because strtoll only sets it on overflow and would otherwise leave an
    // earlier call's error behind.
    errno = 0;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = read;
    return true;
}

// The index of the first header field equal to `name`, so with a duplicated name the leftmost
// column wins; -1 when there is none.
int ColumnOf(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

ReplayRecord::ReplayRecord(const std::string& file_name) : file_name_(file_name) {
    RegularTextFile file(file_name);
    if (!file.is_open()) throw Failure("Could not open the timing record \"" + file_name + "\" for reading");
    std::string text;
    int line = 0;
    std::vector<std::string> header;
    // Blank lines before the header are skipped, but `line` counts every line read, so messages
    // give the file's own line numbers. An empty file leaves `header` empty, every ColumnOf
    // returns -1 and the check below throws.
    while (header.empty() && file.ReadLine(text)) {
        ++line;
        // A trailing carriage return from CRLF line ends is dropped, so the last field still
        // matches its column name and still parses as a number.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty()) header = SplitFields(text);
    }
    const int movie_frame = ColumnOf(header, "movie_frame");
    const int gaze_x = ColumnOf(header, "gaze_x");
    const int gaze_y = ColumnOf(header, "gaze_y");
    // Records from runs that showed every movie frame once have no movie_step column: each of their
    // rows is a step of the movie.
    const int movie_step = ColumnOf(header, "movie_step");
    if (movie_frame < 0 || gaze_x < 0 || gaze_y < 0) {
        throw Failure(file_name + ":" + std::to_string(line) +
                      ": not a timing record (lumora --timing-log): the header has no movie_frame, gaze_x and "
                      "gaze_y columns");
    }

    // Starts at -1, so the first row counts as a new movie frame for any step other than -1.
    std::int64_t previous_step = -1;
    while (file.ReadLine(text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) continue;
        const std::vector<std::string> fields = SplitFields(text);
        const std::string where = file_name + ":" + std::to_string(line) + ": ";
        // Every row must have exactly as many fields as the header, which keeps the column indices
        // used below in range.
        if (fields.size() != header.size()) {
            throw Failure(where + std::to_string(fields.size()) + " fields where the header names " +
                          std::to_string(header.size()));
        }
        std::int64_t values[3] = {};
        const int columns[3] = {movie_frame, gaze_x, gaze_y};
        for (int i = 0; i < 3; ++i) {
            const std::string& field = fields[columns[i]];
            // Each value is range-checked against int32 here, so the narrowing casts when the row
            // is stored lose nothing.
            if (!ReadWholeNumber(field, values[i]) || values[i] < std::numeric_limits<std::int32_t>::min() ||
                values[i] > std::numeric_limits<std::int32_t>::max()) {
                throw Failure(where + header[columns[i]] + " \"" + field + "\" is not a whole number");
            }
        }
        // Only negative frames are caught here; whether a frame is past the movie's end can only
        // be checked in CheckMovieFrames.
        if (values[0] < 0) throw Failure(where + "movie_frame " + fields[movie_frame] + " is negative");
        bool new_movie_frame = true;
        if (movie_step >= 0) {
            std::int64_t step = 0;
            if (!ReadWholeNumber(fields[movie_step], step)) {
                throw Failure(where + "movie_step \"" + fields[movie_step] + "\" is not a whole number");
            }
            // A row is a new movie frame when its step differs from the row before: steps 5, 5, 6
            // give true, false, true. The step itself is not range-checked.
            new_movie_frame = step != previous_step;
            previous_step = step;
        }
        rows_.push_back({static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                         static_cast<std::int32_t>(values[2]), new_movie_frame});
        // lines_ runs parallel to rows_, so index i of one belongs to index i of the other.
        lines_.push_back(line);
    }
    // A failed read ends the loop the same way as the end of the file; it is told apart here so
    // that a cut-short record is not taken as complete.
    if (file.read_failed()) throw Failure("Could not read the timing record \"" + file_name + "\"");
    if (rows_.empty()) throw Failure(file_name + ": the timing record has no frame");
}

// Only the upper bound is checked, since negative frames were already rejected while reading; a
// movie of `frames` frames has frames 0 to frames - 1.
void ReplayRecord::CheckMovieFrames(std::int32_t frames) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].movie_frame >= frames) {
            throw Failure(file_name_ + ":" + std::to_string(lines_[i]) + ": movie frame " +
                          std::to_string(rows_[i].movie_frame) + ", but the movie has " + std::to_string(frames) +
                          " frames: the record was made with another movie");
        }
    }
}

}  // namespace lumora
