#pragma once

// LUV movies: a 20-byte header (the bytes 0x00 'L' 'U' 'V', then width, height, frames and grey as
// 32-bit little-endian integers) followed by the frames back to back, each its Y plane and, for a
// colour movie, its U and V planes of (width / 2) x (height / 2) bytes. The reader loads a whole
// movie into one block and points a table entry at every plane. Every operation returns 1 on
// success and 0 on failure, leaving its message in the record's `error`; a null record fails
// silently, as there is nowhere to put a message.

#include <cstdint>

namespace lumora {

constexpr uint32_t kLuvSignature = 0x56554C00u;
constexpr int kLuvHeaderBytes = 20;
// The message of a file that does not start with the signature.
inline constexpr char kBadLuvSignature[] = "Bad LUV signature";

struct LuvFile {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frames = 0;
    int32_t grey = 0;
    uint8_t* buffer = nullptr;     // every frame as stored in the file
    uint8_t** y_planes = nullptr;  // frames entries each
    uint8_t** u_planes = nullptr;  // in a grey movie these point just past the Y plane: not to be read
    uint8_t** v_planes = nullptr;
    const char* error = "No error";
};

// Reads the header into width, height, frames and grey; touches nothing else but `error`.
int ReadLuvHeader(LuvFile* luv, const char* file_name);
// Stores the four values and allocates the (uncleared) frame block and the plane tables.
int AllocateLuvFile(LuvFile* luv, int32_t width, int32_t height, int32_t frames, int32_t grey);
// Header, allocation, then every frame into the one block, read at the disk's pace: large
// sequential reads, the file's cached pages dropped behind the read so that the movie is held in
// memory once, not twice.
int ReadLuvFile(LuvFile* luv, const char* file_name);
// Called now and then while the frames are read: the bytes of frame data read so far and the total.
typedef void (*LuvReadProgress)(void* context, int64_t done, int64_t total);
// ReadLuvFile, telling `progress` (when not null) how far it has got.
int ReadLuvFileWithProgress(LuvFile* luv, const char* file_name, LuvReadProgress progress, void* context);
// ReadLuvHeader from a file already open for reading, from its first byte on, whatever the
// descriptor's position.
int ReadLuvHeaderFromDescriptor(LuvFile* luv, int descriptor);
// Frees whatever the record holds and sets `error` back to "No error".
int FreeLuvFile(LuvFile* luv);

// Byte counts from the record's fields; 0 for a null record.
int64_t LuvYPlaneSize(const LuvFile* luv);
int64_t LuvUPlaneSize(const LuvFile* luv);
int64_t LuvVPlaneSize(const LuvFile* luv);
int64_t LuvFrameSize(const LuvFile* luv);
int64_t LuvTotalSize(const LuvFile* luv);

// The limits every movie must keep: null when width, height, frames and grey describe a movie this
// machine can address, else the message that refuses them.
const char* CheckLuvHeader(int32_t width, int32_t height, int32_t frames, int32_t grey);

}  // namespace lumora
