#include "tools/mapgen/preview_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "base/failure.h"

namespace lumora {
namespace {

// libpng reports an error through a callback that must not return. Its text is kept in the write's
// own record, reached through libpng's error pointer, and thrown as a Failure once WritePng has
// returned: the longjmp back into WritePng crosses no C++ object.
struct PngWriteError {
    char text[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngWriteError*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Writes rows with libpng; returns false with `error` set.
bool WritePng(std::FILE* file, int32_t width, int32_t height, const uint8_t* rgb, PngWriteError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

PreviewPicture::PreviewPicture(int32_t width, int32_t height)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {}

void PreviewPicture::Set(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* pixel = &rgb_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3];
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
}

void PreviewPicture::CentredOutline(int32_t w, int32_t h, uint8_t red, uint8_t green, uint8_t blue) {
    // Placed as the program places the map's middle pixel on the fixation point.
    const int32_t left = width_ / 2 - w / 2;
    const int32_t top = height_ / 2 - h / 2;
    for (int32_t x = left; x < left + w; ++x) {
        Set(x, top, red, green, blue);
        Set(x, top + h - 1, red, green, blue);
    }
    for (int32_t y = top; y < top + h; ++y) {
        Set(left, y, red, green, blue);
        Set(left + w - 1, y, red, green, blue);
    }
}

void PreviewPicture::Write(const std::string& file_name) const {
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    if (file == nullptr) throw Failure("Could not create " + file_name);
    PngWriteError error;
    const bool written = WritePng(file, width_, height_, rgb_.data(), error);
    const bool closed = std::fclose(file) == 0;
    if (!written) throw Failure("Could not write " + file_name + ": " + error.text);
    if (!closed) throw Failure("Could not write " + file_name);
}

}  // namespace lumora
