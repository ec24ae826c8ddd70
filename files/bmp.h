#pragma once

// Uncompressed Windows bitmap files: reading 8-, 24- and 32-bit files into a Bitmap and writing a
// Bitmap as an 8-bit grey or 24-bit file. Every operation returns 1 on success and 0 on failure; a
// failure leaves its message as the module's last error (GetBitmapError), "No error" at first.
// Success never resets the message.

#include <cstdint>

namespace lumora {

// Pixel layouts, the rows of the layout table (files/pixel_layout.h) that the display's pixel
// formats 0 to 6 share. The names give the bytes of one pixel, lowest address first.
enum class BitmapFormat : int32_t {
    Grey8 = 0,   // one byte: a grey level, or the index stored in an 8-bit file
    Bgr24 = 1,   // blue, green, red
    Rgb24 = 2,   // red, green, blue
    Bgrx32 = 3,  // blue, green, red, ignored
    Rgbx32 = 4,  // red, green, blue, ignored
    Xbgr32 = 5,  // ignored, blue, green, red
    Xrgb32 = 6,  // ignored, red, green, blue
};

// A picture in memory, owned by its caller; the module allocates and frees only `pixels`.
// Row 0 is the top row; row y starts at byte y * stride.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
    BitmapFormat format = BitmapFormat::Grey8;
};

// Fills the record from the named file with a newly allocated, zero-filled buffer whose rows are
// padded to a multiple of 4 bytes. An 8-bit file yields its stored indices (the palette is skipped,
// never applied). A failed read leaves no buffer behind.
int ReadBitmap(Bitmap* bitmap, const char* file_name);

// What ReadBitmap would deliver, from the file's headers alone.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    BitmapFormat format = BitmapFormat::Grey8;
};

// Reads the headers only: the size and format a ReadBitmap of the file gives, and the same header
// failures, without reading or allocating the pixels.
int ReadBitmapHeader(BitmapHeader* header, const char* file_name);

// Writes an uncompressed file, bottom row first: 8 bits with a grey ramp palette for Grey8, 24 bits
// for every other format. The bitmap is not changed.
int WriteBitmap(const Bitmap* bitmap, const char* file_name);

// The colour at (x, y) with red in bits 0-7, green in 8-15, blue in 16-23; for Grey8 the stored
// byte itself. The bitmap must exist and (x, y) lie inside it (asserted).
uint32_t GetBitmapPixel(const Bitmap* bitmap, int32_t x, int32_t y);

// 8, 24 or 32; 0 on failure.
int GetBitmapBitsPerPixel(const Bitmap* bitmap);

// Frees the buffer, if any, and sets `pixels` to null.
int FreeBitmapPixels(Bitmap* bitmap);

// The message of the calling thread's last failure, "No error" until the first.
const char* GetBitmapError();

}  // namespace lumora
