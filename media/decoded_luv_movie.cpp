/*
 * Loads a movie through MovieDecoder into a LuvFile. The constructor opens the decoder, counts and
 * times the frames, checks them against LUV's header rules and fills in the header fields.
 * ReadFrames then allocates the planes and decodes into them. A Failure on either path is printed
 * as a reason and rethrown as the LUV reader's bad-signature failure.
 */
#include "media/decoded_luv_movie.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/log_file.h"
#include "base/progress_bar.h"
#include "media/movie_decoder.h"

namespace lumora {
namespace {

// The reason goes on a line of its own; the failure itself is the LUV reader's.
[[noreturn]] void FailAsLuvReader(LogFile& log, const Failure& reason) {
    log.PrintFailureReason("%s\n", reason.what());
    // The reason is printed before the generic failure is thrown, because the thrown message
    // carries only kBadLuvSignature.
    throw Failure(kBadLuvSignature);
}

}  // namespace

DecodedLuvMovie::DecodedLuvMovie(LogFile& log, const std::string& file_name, LuvFile* luv,
                                 const DecodingOptions& options)
    : log_(log),
      file_name_(file_name),
      luv_(luv),
      strict_(options.strict),
      decoder_options_{.keep_range = options.keep_range, .keep_rotation = options.keep_rotation} {
    try {
        decoder_ = std::make_unique<MovieDecoder>(file_name, decoder_options_);
        timing_ = TimeMovieFrames(file_name);
        const int64_t counted = timing_.frames;
        // Counts too large are refused before they are narrowed to int32_t.
        if (counted > INT32_MAX) throw Failure(file_name + ": too many frames for a movie in memory");
        const auto frames = static_cast<int32_t>(counted);
        const int32_t grey = decoder_->grey() ? 1 : 0;
        // CheckLuvHeader gives refusal text, or null when the header is acceptable.
        if (const char* refusal = CheckLuvHeader(decoder_->width(), decoder_->height(), frames, grey)) {
            throw Failure(file_name + ": " + refusal);
        }
        luv_->width = decoder_->width();
        luv_->height = decoder_->height();
        luv_->frames = frames;
        luv_->grey = grey;
        if (timing_.varies()) {
            log_.Print("%s: its frames last from %.1f to %.1f ms (a variable frame rate); it is timed at its "
                       "average rate, %.3f frames per second\n",
                       file_name.c_str(), static_cast<double>(timing_.shortest_us) / 1000.0,
                       static_cast<double>(timing_.longest_us) / 1000.0, timing_.average_rate());
        }
    } catch (const Failure& reason) {
        // Every failure in the block above, including opening the decoder, surfaces as
        // kBadLuvSignature.
        FailAsLuvReader(log_, reason);
    }
    const std::string rotation = decoder_->rotation_line();
    if (!rotation.empty()) log_.Print("%s\n", rotation.c_str());
}

DecodedLuvMovie::~DecodedLuvMovie() = default;

double DecodedLuvMovie::frame_rate() const {
    // A variable rate's nominal figure is often its fastest stretch: the average keeps the length.
    if (timing_.varies()) return timing_.average_rate();
    // A rate that is not given yields 0.0. Example: 30000/1001 gives about 29.97.
    const Ratio rate = decoder_->frame_rate();
    return rate.given() ? static_cast<double>(rate.numerator) / rate.denominator : 0.0;
}

std::unique_ptr<MovieDecoder> DecodedLuvMovie::TakeDecoder() { return std::move(decoder_); }

void DecodedLuvMovie::ReadFrames(bool (*stop)()) {
    const int32_t counted = luv_->frames;
    // The planes are allocated for the counted frames, before any is decoded.
    if (!AllocateLuvFile(luv_, luv_->width, luv_->height, counted, luv_->grey)) throw Failure(luv_->error);
    ProgressBar progress("Decoding", counted, ProgressUnit::Frames);
    int32_t filled = 0;
    bool more = false;
    try {
        while (filled < counted) {
            // Stopping returns at once: the frame count, damage report and progress finish are all
            // skipped.
            if (stop != nullptr && stop()) return;
            if (!decoder_->ReadFrame(luv_->y_planes[filled], luv_->u_planes[filled], luv_->v_planes[filled])) break;
            progress.Update(++filled);
        }
        // A trial read past the last counted frame is made only when all of them were filled.
        if (filled == counted) more = ReadsAnotherFrame(*decoder_);
    } catch (const Failure& reason) {
        // The bar is finished before the failure lines are printed.
        progress.Finish();
        FailAsLuvReader(log_, reason);
    }
    progress.Finish();
    // A movie that decodes no frame at all fails like an undecodable file.
    if (filled == 0) FailAsLuvReader(log_, Failure(file_name_ + ": no frame could be decoded"));
    if (filled < counted) {
        log_.Print("%s: %d of the %d frames counted could be decoded\n", file_name_.c_str(), filled, counted);
        // Example: 100 counted and 97 decoded leaves luv_->frames at 97.
        luv_->frames = filled;
    } else if (more) {
        log_.Print("%s: more frames than the %d counted; the rest are left out\n", file_name_.c_str(), counted);
    }
    const std::vector<std::string> damage = decoder_->damage_lines();
    if (damage.empty()) return;
    // In strict mode every finding is printed as a reason, and the last one carries the refusal
    // suffix.
    if (strict_) {
        for (std::size_t i = 0; i + 1 < damage.size(); ++i) log_.PrintFailureReason("%s\n", damage[i].c_str());
        log_.PrintFailureReason("%s; --strict refuses a damaged movie\n", damage.back().c_str());
        throw Failure(kBadLuvSignature);
    }
    for (const std::string& line : damage) log_.Print("Warning: %s\n", line.c_str());
}

}  // namespace lumora
