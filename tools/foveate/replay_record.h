#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// A live run's timing record (lumora --timing-log) read back to render what the participant saw:
// one row per frame shown, with the movie frame and the gaze of that frame. Columns are taken by
// their names in the header line, so records with more columns than these serve as well.
class ReplayRecord {
public:
    struct Row {
        std::int32_t movie_frame;
        std::int32_t gaze_x;
        std::int32_t gaze_y;
        // Whether the live run rebuilt the movie frame's pyramids for this row: each step of the
        // movie did, a frame held on the screen did not.
        bool new_movie_frame;
    };

    // Reads the whole record. Throws lumora::Failure "FILE:LINE: reason" for a missing column, a
    // row that is not a row of the record, or no row at all.
    explicit ReplayRecord(const std::string& file_name);

    // Throws when a row names a movie frame the movie does not have.
    void CheckMovieFrames(std::int32_t frames) const;

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::string file_name_;
    std::vector<Row> rows_;
    std::vector<int> lines_;
};

}  // namespace lumora
