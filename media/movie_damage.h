#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/image_sequence.h"

namespace lumora {

// What a movie's decoding met that the frames it gave do not show: the decoder hides a damaged
// frame by filling in its broken parts (concealment) and drops one it can't decode at all, and an
// image sequence ends at its first missing member. Counted as the frames are read.
struct MovieDamage {
    int64_t frames = 0;       // frames the movie gave: those delivered and those that could not be decoded
    int64_t concealed = 0;    // delivered, with parts the decoder had to make up
    int64_t undecodable = 0;  // left out: their data could not be decoded
    bool cut_short = false;   // the file ends inside a frame's data: truncated, or still being written
    // An image sequence whose reading ended at a gap in its numbering.
    std::optional<SequenceMembers> sequence_gap;

    bool any() const { return concealed > 0 || undecodable > 0 || cut_short || sequence_gap.has_value(); }
};

// One line per finding, each naming the movie as `shown_name` gives it ("movie.mp4: 45 of 100
// frames were damaged and concealed by the decoder"), without a "Warning: " before it; none for an
// undamaged movie. `pattern` is the file name the movie was opened with, for the names of an image
// sequence's members.
std::vector<std::string> DescribeMovieDamage(const std::string& shown_name, const std::string& pattern,
                                             const MovieDamage& damage);

}  // namespace lumora
