#include "files/png.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/pixel_layout.h"
#include "platform/last_error.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

thread_local LastError png_error;
// libpng's own words for a damaged file, which the last error then points to.
thread_local char png_reason[192];

const char kInvalidParameters[] = "Invalid parameters";
const char kNotPng[] = "Not a PNG file";
const char kUnsupportedDepth[] = "Unsupported PNG sample depth: only 8 bits per sample are supported";
const char kOutOfMemory[] = "Out of memory";

constexpr std::size_t kSignatureBytes = 8;

int Fail(const char* message) { return png_error.Fail(message); }

// Reads the first bytes of the file and tells whether they are the PNG signature.
bool HasPngSignature(std::FILE* file) {
    uint8_t signature[kSignatureBytes];
    return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
           png_sig_cmp(signature, 0, sizeof signature) == 0;
}

// libpng's error callback must not return: it jumps back to the reader's setjmp with the reason
// kept. No C++ object with a destructor lives between the two.
void OnError(png_structp png, png_const_charp message) {
    std::snprintf(png_reason, sizeof png_reason, "Damaged PNG file: %s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The reader's state, freed by Close whatever happened.
struct Reader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};

void Close(Reader* reader) {
    if (reader->png != nullptr) png_destroy_read_struct(&reader->png, &reader->info, nullptr);
    if (reader->file != nullptr) std::fclose(reader->file);
    std::free(reader->rows);
    std::free(reader->pixels);
    *reader = Reader{};
}

// Opens the file and checks its signature; the caller then sets the jump point and reads.
int Open(Reader* reader, const char* file_name) {
    reader->file = OpenRegularFileStream(file_name);
    if (reader->file == nullptr) return Fail("Could not open file for reading");
    if (!HasPngSignature(reader->file)) return Fail(kNotPng);
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (reader->png != nullptr) reader->info = png_create_info_struct(reader->png);
    if (reader->png == nullptr || reader->info == nullptr) return Fail(kOutOfMemory);
    return 1;
}

// After png_read_info: sets the transformations that make 8-bit grey, RGB or RGBA samples and
// gives the format they fill. Fails for the depths that are refused.
int ChooseFormat(png_structp png, png_infop info, BitmapFormat* format) {
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    if (depth == 16 || (depth < 8 && colour != PNG_COLOR_TYPE_PALETTE)) return Fail(kUnsupportedDepth);
    switch (colour) {
        case PNG_COLOR_TYPE_GRAY:
            *format = BitmapFormat::Grey8;
            return 1;
        case PNG_COLOR_TYPE_PALETTE:
            png_set_palette_to_rgb(png);
            *format = BitmapFormat::Rgb24;
            return 1;
        case PNG_COLOR_TYPE_RGB:
            *format = BitmapFormat::Rgb24;
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            *format = BitmapFormat::Rgbx32;
            return 1;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            *format = BitmapFormat::Rgbx32;
            return 1;
        default:
            return Fail(kNotPng);
    }
}

// After the jump point: reads the header, and the pixels too when `bitmap` is given. Holds nothing
// with a destructor, so that libpng's jump out of it skips none; what it allocates is in `reader`.
int ReadAfterJumpPoint(Reader* reader, BitmapHeader* header, Bitmap* bitmap) {
    png_init_io(reader->png, reader->file);
    png_set_sig_bytes(reader->png, static_cast<int>(kSignatureBytes));
    png_read_info(reader->png, reader->info);
    BitmapFormat format = BitmapFormat::Grey8;
    if (!ChooseFormat(reader->png, reader->info, &format)) return 0;
    const png_uint_32 width = png_get_image_width(reader->png, reader->info);
    const png_uint_32 height = png_get_image_height(reader->png, reader->info);
    // libpng keeps both within 2^31 - 1; the padded rows must fit an int32 stride and the buffer
    // a pointer difference.
    const int pixel_bytes = FindPixelLayout(static_cast<int32_t>(format))->bytes();
    const int64_t stride = (static_cast<int64_t>(width) * pixel_bytes + 3) / 4 * 4;
    if (stride > INT32_MAX || static_cast<uint64_t>(stride) * height > static_cast<uint64_t>(PTRDIFF_MAX)) {
        return Fail("PNG picture too large");
    }
    if (bitmap == nullptr) {
        header->width = static_cast<int32_t>(width);
        header->height = static_cast<int32_t>(height);
        header->format = format;
        return 1;
    }
    png_set_interlace_handling(reader->png);
    png_read_update_info(reader->png, reader->info);
    const std::size_t buffer_bytes = static_cast<std::size_t>(stride) * height;
    reader->pixels = static_cast<uint8_t*>(std::calloc(buffer_bytes > 0 ? buffer_bytes : 1, 1));
    reader->rows = static_cast<png_bytep*>(std::calloc(height > 0 ? height : 1, sizeof(png_bytep)));
    if (reader->pixels == nullptr || reader->rows == nullptr) return Fail(kOutOfMemory);
    for (png_uint_32 y = 0; y < height; ++y) reader->rows[y] = reader->pixels + static_cast<std::size_t>(stride) * y;
    png_read_image(reader->png, reader->rows);
    png_read_end(reader->png, nullptr);

    bitmap->width = static_cast<int32_t>(width);
    bitmap->height = static_cast<int32_t>(height);
    bitmap->stride = static_cast<int32_t>(stride);
    bitmap->format = format;
    bitmap->pixels = reader->pixels;
    reader->pixels = nullptr;
    return 1;
}

// Sets libpng's jump point, to which its error callback returns with the reason kept.
int ReadWith(Reader* reader, const char* file_name, BitmapHeader* header, Bitmap* bitmap) {
    if (!Open(reader, file_name)) return 0;
    if (setjmp(png_jmpbuf(reader->png))) return Fail(png_reason);
    return ReadAfterJumpPoint(reader, header, bitmap);
}

int Read(const char* file_name, BitmapHeader* header, Bitmap* bitmap) {
    Reader reader;
    const int result = ReadWith(&reader, file_name, header, bitmap);
    Close(&reader);
    return result;
}

}  // namespace

int IsPngFile(const char* file_name) {
    if (file_name == nullptr) return 0;
    std::FILE* file = OpenRegularFileStream(file_name);
    if (file == nullptr) return 0;
    const bool png = HasPngSignature(file);
    std::fclose(file);
    return png ? 1 : 0;
}

int ReadPngHeader(BitmapHeader* header, const char* file_name) {
    if (header == nullptr || file_name == nullptr) return Fail(kInvalidParameters);
    return Read(file_name, header, nullptr);
}

int ReadPng(Bitmap* bitmap, const char* file_name) {
    if (bitmap == nullptr || file_name == nullptr) return Fail(kInvalidParameters);
    return Read(file_name, nullptr, bitmap);
}

const char* GetPngError() { return png_error.text(); }

}  // namespace lumora
