#pragma once

// PNG files read into a Bitmap (files/bmp.h), for pictures that other programs write as PNG, such as
// resolution maps. 8 bits per sample only: a grey picture becomes Grey8 with its stored samples (as
// an 8-bit BMP's stored indices), RGB and palette pictures Rgb24, pictures with alpha (grey or
// colour) Rgbx32 with the alpha ignored; 16-bit samples and grey of 1, 2 or 4 bits are refused.
// Every operation returns 1 on success and 0 on failure; a failure leaves its message as the
// module's last error (GetPngError), "No error" at first. Success never resets the message.

#include "files/bmp.h"

namespace lumora {

// 1 when the file starts with the PNG signature; 0 when it does not, or can't be read (not an error:
// the last error is not set).
int IsPngFile(const char* file_name);

// The size and format ReadPng gives for the file, from its header alone.
int ReadPngHeader(BitmapHeader* header, const char* file_name);

// Fills the record with a newly allocated, zero-filled buffer whose rows are padded to a multiple
// of 4 bytes, row 0 at the top. A failed read leaves no buffer behind.
int ReadPng(Bitmap* bitmap, const char* file_name);

// The message of the calling thread's last failure, "No error" until the first.
const char* GetPngError();

}  // namespace lumora
