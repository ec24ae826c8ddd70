/*
 * Writes PNG fixtures with libpng through a stdio file. WriteOpen does the libpng work on a file
 * the caller opened, so WriteTestPng closes the file however writing ends. libpng errors jump back
 * to the setjmp in WriteOpen, which frees libpng's structures and returns false.
 */
#include "tests/support/test_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace lumora::test {
namespace {

bool WriteOpen(std::FILE* file, int width, int height, int colour_type, int bit_depth,
               const std::vector<std::vector<uint8_t>>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // libpng reports errors by longjmp to this setjmp, where the structures are freed and false is
    // returned; a failed allocation takes the same path.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        // A grey ramp from black to white over 2^bit_depth entries; depth 2 gives 0, 85, 170 and
        // 255.
        const int entries = 1 << bit_depth;
        for (int i = 0; i < entries; ++i) {
            const auto grey = static_cast<png_byte>(i * 255 / (entries - 1));
            palette[i] = {grey, grey, grey};
        }
        png_set_PLTE(png, info, palette, entries);
    }
    png_write_info(png, info);
    for (const std::vector<uint8_t>& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WriteTestPng(const std::string& path, int width, int height, int colour_type, int bit_depth,
                  const std::vector<std::vector<uint8_t>>& rows) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = WriteOpen(file, width, height, colour_type, bit_depth, rows);
    // A failed fclose, which can lose buffered data, also counts as failure.
    return std::fclose(file) == 0 && written;
}

}  // namespace lumora::test
