#pragma once

// Movies broken as lab files get broken, the same way in every test that reads one: a transport
// stream cut off inside a packet, bytes flipped in the middle of a movie, an image sequence with a
// member missing.

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora::test {

// Ends a transport stream part of the way into a packet, past its middle, where a file still being
// written ends.
inline void CutInsideATransportPacket(Bytes& movie) { movie.resize(movie.size() / 2 / 188 * 188 + 100); }

// Flips every bit of three bytes from the middle of the movie on: damage a decoder conceals or
// leaves out, while the container stays readable.
inline void FlipBytesInTheMiddle(Bytes& movie) {
    for (const std::size_t at : {movie.size() / 2, movie.size() / 2 + 1000, movie.size() / 2 + 3000}) {
        movie.at(at) ^= 0xff;
    }
}

// The image sequence img%04d.png in `folder`: nine 16 x 8 grey PNG pictures, img0005.png removed.
inline void WriteSequenceWithAGap(const TestFolder& folder) {
    WriteTestMovie(folder.File("img%04d.png"), "png", MakeTestVideo(16, 8, 9, "gray"));
    std::filesystem::remove(folder / "img0005.png");
}

}  // namespace lumora::test
