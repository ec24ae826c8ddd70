#pragma once

#include <cstdint>

#include "platform/worker_threads.h"

namespace lumora {

// Whether the converters below write pixels of `bytes_per_pixel` bytes (1, 3 or 4); they throw
// "Invalid bytes_per_pixel value" for any other.
bool ColourConverterTakes(int bytes_per_pixel);

// Writes a planar YUV 4:2:0 frame (or its luminance alone) into pixels of the screen's layout.
// destination: first byte of the first row, rows destination_pitch bytes apart. y: width x height
// bytes, rows packed; u, v: (width / 2) x (height / 2) bytes each (U is the first chroma plane).
// bytes_per_pixel 1 copies the luminance; 3 or 4 write red, green and blue into bytes 0, 1 and 2
// of each pixel whatever the layout (a fourth byte is left as it was); with grey set the chroma is
// 127 throughout and u and v are not read. For an odd width or height the last column or row uses
// the last chroma sample of its row or column. Throws "Invalid bytes_per_pixel value" for any
// other pixel size. Allocates nothing.
void ColourConverter(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                     const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey);

// The conversion of rows first_row to end_row - 1 alone (taken within 0 to height); those rows come
// out as ColourConverter makes them. Bands of rows can be converted at the same time on different
// threads.
void ColourConverterRows(std::uint8_t* destination, int width, int height, int destination_pitch,
                         const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel,
                         std::uint8_t grey, int first_row, int end_row);

// ColourConverter spread over `threads` in bands of rows; the same pixels.
void ColourConverter(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                     const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey,
                     WorkerThreads& threads);

}  // namespace lumora
