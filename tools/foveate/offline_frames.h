#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "fixation/file_driver.h"
#include "tools/foveate/gaze_samples.h"
#include "tools/foveate/replay_record.h"

namespace lumora {

class Movie;

// The output frames of an offline render, in order: which movie frame each shows and where the gaze
// is. Either the movie in its playback order (its loops and reverse passes), with the gaze from the
// fixation file, from a tracker's samples, or at the movie's centre; or exactly the frames a live
// run showed, from its timing record.
class OfflineFrames {
public:
    // The movie's playback order; `fixation_file` and `samples` may both be absent (the centre).
    OfflineFrames(Movie& movie, std::int64_t total, std::unique_ptr<FileFixationDriver> fixation_file,
                  std::optional<GazeSamples> samples);
    // The rows of a live run's timing record.
    OfflineFrames(Movie& movie, ReplayRecord record);

    // How many output frames there are.
    std::int64_t total() const { return total_; }

    // Points the movie at the next output frame's movie frame and gives its gaze; false when every
    // frame has been given. `new_movie_frame` is false where the frame shown before it is held on.
    bool Next(int& x, int& y, bool& new_movie_frame);

    // The movie frame of the frame the last Next gave.
    std::int32_t movie_frame() const { return movie_frame_; }

private:
    Movie& movie_;
    std::int64_t total_ = 0;
    std::int64_t given_ = 0;
    bool done_ = false;
    std::unique_ptr<FileFixationDriver> fixation_file_;
    std::optional<GazeSamples> samples_;
    std::optional<ReplayRecord> record_;
    std::int32_t movie_frame_ = 0;
    int x_ = 0;
    int y_ = 0;
};

}  // namespace lumora
