#pragma once

// A LUV movie played from its file instead of from memory: frames are read one at a time, in any
// order, with positioned reads on a descriptor kept open for the whole run (never a memory mapping:
// a mapped file cut short under it would end the process with SIGBUS). The reader also notices
// when the file stops being the movie it opened - cut short, rewritten or replaced - since the
// frames still to come would then be another movie's or none. Every operation returns 1 on
// success and 0 on failure, leaving its message in `error` and the figures behind it in `detail`;
// a null record fails silently.

#include <cstdint>

#include "files/luv.h"

namespace lumora {

struct LuvStream {
    LuvFile header;  // width, height, frames and grey; no frame memory
    int descriptor = -1;
    // The file as it was opened: any change of these means the frames still to read are no longer
    // the movie's.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    const char* error = "No error";
    char detail[200] = "";
};

// Opens the file, reads and checks its header and makes sure it holds every frame the header
// promises (the messages are those of ReadLuvFile).
int OpenLuvStream(LuvStream* stream, const char* file_name);
// Reads frame `frame` (Y, then U and V for colour, LuvFrameSize bytes) into `destination`, then
// lets the page cache drop it: a streamed movie is one that memory cannot hold.
int ReadLuvStreamFrame(LuvStream* stream, int32_t frame, uint8_t* destination);
// Fails when the open file's size or modification time changed, or when `file_name` now names
// another file. A name that names nothing any more is no change: the open file still holds the
// movie.
int CheckLuvStreamFile(LuvStream* stream, const char* file_name);
// Closes the file; safe on a record that is not open.
int CloseLuvStream(LuvStream* stream);

}  // namespace lumora
