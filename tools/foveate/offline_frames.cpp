#include "tools/foveate/offline_frames.h"

#include "base/failure.h"
#include "playback/movie.h"

namespace lumora {

OfflineFrames::OfflineFrames(Movie& movie, std::int64_t total, std::unique_ptr<FileFixationDriver> fixation_file,
                             std::optional<GazeSamples> samples)
    : movie_(movie),
      total_(total),
      fixation_file_(std::move(fixation_file)),
      samples_(std::move(samples)),
      x_(movie.width() / 2),
      y_(movie.height() / 2) {}

OfflineFrames::OfflineFrames(Movie& movie, ReplayRecord record)
    : movie_(movie), total_(static_cast<std::int64_t>(record.rows().size())), record_(std::move(record)) {
    // The rows may name the movie's frames in any order, which a movie read ahead from disk cannot give.
    if (movie.streamed()) throw Failure("A replay needs the movie in memory: leave out --stream");
    record_->CheckMovieFrames(movie.frames());
}

bool OfflineFrames::Next(int& x, int& y, bool& new_movie_frame) {
    if (done_) return false;
    new_movie_frame = true;
    if (record_) {
        if (given_ == total_) {
            done_ = true;
            return false;
        }
        const ReplayRecord::Row& row = record_->rows()[static_cast<std::size_t>(given_)];
        movie_.ShowFrame(row.movie_frame);
        movie_frame_ = row.movie_frame;
        new_movie_frame = row.new_movie_frame;
        x_ = row.gaze_x;
        y_ = row.gaze_y;
    } else {
        // The frame before is stepped past only now, once it was shown: the movie counts it then.
        if (given_ > 0) movie_.Step();
        if (given_ == total_ || movie_.stepper().finished()) {
            done_ = true;
            return false;
        }
        movie_frame_ = movie_.stepper().current();
        if (fixation_file_) fixation_file_->ReadNext(x_, y_);
        if (samples_) samples_->At(given_, x_, y_);
    }
    ++given_;
    x = x_;
    y = y_;
    return true;
}

}  // namespace lumora
