#include "files/bmp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/little_endian.h"
#include "files/pixel_layout.h"
#include "platform/last_error.h"
#include "platform/output_file.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

thread_local LastError bitmap_error;

const char kInvalidParameters[] = "Invalid parameters";
const char kInvalidHeader[] = "Invalid bitmap header";
const char kCouldNotReadPixels[] = "Could not read pixels";

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPaletteBytes = 1024;

int Fail(const char* message) { return bitmap_error.Fail(message); }

// Where red, green and blue lie inside one pixel of a format, and the pixel's size; null for a
// code outside the layout table.
const PixelLayout* LayoutOf(BitmapFormat format) { return FindPixelLayout(static_cast<int32_t>(format)); }

bool IsKnownFormat(BitmapFormat format) { return LayoutOf(format) != nullptr; }

// The 32-bit format whose byte order the file's masks describe; Bgrx32 (the plain 32-bit order)
// when the file has no masks or masks of no known order.
BitmapFormat FormatOf32BitMasks(uint32_t red, uint32_t green, uint32_t blue) {
    BitmapFormat format = BitmapFormat::Bgrx32;
    if (const PixelLayout* layout = FindPixelLayoutByMasks(32, red, green, blue)) {
        ConvertPixelLayout(layout->code, format);
    }
    return format;
}

// Bytes left in the file from the current position, or -1 when the file's size is unknown
// (a pipe, say).
long long BytesLeft(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    const off_t position = ftello(file);
    if (position < 0) return -1;
    return status.st_size > position ? static_cast<long long>(status.st_size - position) : 0;
}

// What a file's headers say about the pixels that follow them.
struct FileLayout {
    int32_t width = 0;
    int32_t height = 0;
    int64_t stride = 0;
    bool top_down = false;
    BitmapFormat format = BitmapFormat::Grey8;
};

// Reads the headers (and skips an 8-bit file's palette), leaving the file at the first row.
int ReadHeaders(std::FILE* file, FileLayout* layout) {
    uint8_t file_header[kFileHeaderBytes];
    if (std::fread(file_header, 1, sizeof file_header, file) != sizeof file_header ||
        file_header[0] != 'B' || file_header[1] != 'M') {
        return Fail(kInvalidHeader);
    }
    uint8_t info[kInfoHeaderBytes];
    if (std::fread(info, 1, sizeof info, file) != sizeof info || LoadU32(info) != kInfoHeaderBytes) {
        return Fail(kInvalidHeader);
    }
    // Whole fields: a low byte alone would pass 257 planes or a bit count of 264 as valid.
    const uint32_t planes = LoadU16(info + 12);
    const uint32_t bit_count = LoadU16(info + 14);
    const uint32_t compression = LoadU32(info + 16);
    if (planes != 1 || (compression != 0 && compression != 3)) return Fail(kInvalidHeader);
    if (bit_count != 8 && bit_count != 24 && bit_count != 32) {
        return Fail("Unsupported pixel depth: Only 8, 24, and 32 bit/pixel bitmaps are supported");
    }
    const int32_t file_width = LoadI32(info + 4);
    const int32_t file_height = LoadI32(info + 8);
    const int32_t colours_used = LoadI32(info + 32);

    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    if (bit_count == 8) {
        // The palette is skipped: the map's values are the stored indices themselves.
        if (colours_used < 0) return Fail(kInvalidHeader);
        const off_t skip = colours_used == 0 ? kPaletteBytes : 4 * static_cast<off_t>(colours_used);
        if (fseeko(file, skip, SEEK_CUR) != 0) return Fail(kInvalidHeader);
    } else if (compression == 3) {
        uint8_t masks[12];
        if (std::fread(masks, 1, sizeof masks, file) != sizeof masks) return Fail(kInvalidHeader);
        red_mask = LoadU32(masks);
        green_mask = LoadU32(masks + 4);
        blue_mask = LoadU32(masks + 8);
    }

    // A negative width, or a height whose magnitude or buffer size no int32 or pointer difference
    // can hold, would make every later size meaningless.
    if (file_width < 0 || file_height == INT32_MIN) return Fail(kInvalidHeader);
    const bool top_down = file_height < 0;
    const int64_t height = top_down ? -static_cast<int64_t>(file_height) : file_height;
    const int64_t row_bytes = static_cast<int64_t>(file_width) * (bit_count / 8);
    const int64_t stride = (row_bytes + 3) / 4 * 4;
    if (stride > INT32_MAX) return Fail(kInvalidHeader);
    if (static_cast<uint64_t>(stride * height) > static_cast<uint64_t>(PTRDIFF_MAX)) {
        return Fail(kInvalidHeader);
    }

    layout->width = file_width;
    layout->height = static_cast<int32_t>(height);
    layout->stride = stride;
    layout->top_down = top_down;
    if (bit_count == 8) {
        layout->format = BitmapFormat::Grey8;
    } else if (bit_count == 24) {
        layout->format = compression == 3 && (red_mask & 0xFFu) == 0xFFu ? BitmapFormat::Rgb24
                                                                          : BitmapFormat::Bgr24;
    } else {
        layout->format = compression == 3 ? FormatOf32BitMasks(red_mask, green_mask, blue_mask)
                                          : BitmapFormat::Bgrx32;
    }
    return 1;
}

int ReadOpenBitmap(Bitmap* bitmap, std::FILE* file) {
    FileLayout layout;
    if (!ReadHeaders(file, &layout)) return 0;
    const bool top_down = layout.top_down;
    const int64_t height = layout.height;
    const int64_t stride = layout.stride;
    const int64_t buffer_bytes = stride * height;
    bitmap->width = layout.width;
    bitmap->height = layout.height;
    bitmap->stride = static_cast<int32_t>(stride);
    bitmap->format = layout.format;
    bitmap->pixels = nullptr;

    // A file that can't hold the rows its header promises is refused before its (possibly huge)
    // buffer is allocated.
    const long long left = BytesLeft(file);
    if (left >= 0 && left < buffer_bytes) return Fail(kCouldNotReadPixels);

    auto* pixels = static_cast<uint8_t*>(std::calloc(buffer_bytes > 0 ? buffer_bytes : 1, 1));
    if (pixels == nullptr) return Fail("This bitmap contains no pixels.");

    const auto row_size = static_cast<std::size_t>(stride);
    // Rows of zero bytes: nothing to read, and up to 2^31 - 1 of them; bottom-up they count as
    // read, top-down the first one already fails.
    if (row_size == 0) {
        if (top_down && height > 0) {
            std::free(pixels);
            return Fail(kCouldNotReadPixels);
        }
        bitmap->pixels = pixels;
        return 1;
    }
    for (int64_t i = 0; i < height; ++i) {
        // A row of zero bytes counts as read in the bottom-up order only.
        const bool row_read =
            top_down ? std::fread(pixels + i * stride, row_size, 1, file) == 1
                     : std::fread(pixels + (height - 1 - i) * stride, 1, row_size, file) == row_size;
        if (!row_read) {
            std::free(pixels);
            return Fail(kCouldNotReadPixels);
        }
    }
    bitmap->pixels = pixels;
    return 1;
}

bool WriteHeaders(std::FILE* file, const Bitmap& bitmap, uint32_t row_bytes, uint32_t palette_bytes) {
    const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(bitmap.height);
    const bool grey = bitmap.format == BitmapFormat::Grey8;

    uint8_t file_header[kFileHeaderBytes] = {'B', 'M'};
    StoreU32(file_header + 2, kFileHeaderBytes + kInfoHeaderBytes + palette_bytes + image_bytes);
    StoreU32(file_header + 10, kFileHeaderBytes + kInfoHeaderBytes + palette_bytes);
    std::fwrite(file_header, 1, sizeof file_header, file);
    if (std::ferror(file)) return false;

    uint8_t info[kInfoHeaderBytes] = {};
    StoreU32(info, kInfoHeaderBytes);
    StoreU32(info + 4, static_cast<uint32_t>(bitmap.width));
    StoreU32(info + 8, static_cast<uint32_t>(bitmap.height));
    StoreU16(info + 12, 1);
    StoreU16(info + 14, grey ? 8 : 24);
    StoreU32(info + 20, image_bytes);
    std::fwrite(info, 1, sizeof info, file);
    return !std::ferror(file);
}

bool WriteGreyRamp(std::FILE* file) {
    uint8_t palette[kPaletteBytes];
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
        palette[4 * i + 3] = 0;
    }
    return std::fwrite(palette, 1, sizeof palette, file) == sizeof palette;
}

// Codes 2 to 6 are converted pixel by pixel into the file's blue, green, red order.
bool WriteConvertedRow(std::FILE* file, const Bitmap& bitmap, int32_t y, uint32_t row_bytes) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
        const uint32_t colour = GetBitmapPixel(&bitmap, x, y);
        std::putc(static_cast<int>((colour >> 16) & 0xFF), file);
        std::putc(static_cast<int>((colour >> 8) & 0xFF), file);
        std::putc(static_cast<int>(colour & 0xFF), file);
    }
    for (uint32_t i = 3 * static_cast<uint32_t>(bitmap.width); i < row_bytes; ++i) std::putc(0, file);
    return !std::ferror(file);
}

}  // namespace

int ReadBitmap(Bitmap* bitmap, const char* file_name) {
    if (bitmap == nullptr || file_name == nullptr) return Fail(kInvalidParameters);
    std::FILE* file = OpenRegularFileStream(file_name);
    if (file == nullptr) return Fail("Could not open file for reading");
    const int result = ReadOpenBitmap(bitmap, file);
    std::fclose(file);
    return result;
}

int ReadBitmapHeader(BitmapHeader* header, const char* file_name) {
    if (header == nullptr || file_name == nullptr) return Fail(kInvalidParameters);
    std::FILE* file = OpenRegularFileStream(file_name);
    if (file == nullptr) return Fail("Could not open file for reading");
    FileLayout layout;
    const int result = ReadHeaders(file, &layout);
    std::fclose(file);
    if (!result) return 0;
    header->width = layout.width;
    header->height = layout.height;
    header->format = layout.format;
    return 1;
}

int WriteBitmap(const Bitmap* bitmap, const char* file_name) {
    if (file_name == nullptr || bitmap == nullptr) return Fail(kInvalidParameters);
    if (!IsKnownFormat(bitmap->format)) return Fail("Invalid pixel format");
    // A record that doesn't describe its own buffer would be read out of bounds.
    const int pixel_bytes = LayoutOf(bitmap->format)->bytes();
    if (bitmap->width < 0 || bitmap->height < 0 ||
        bitmap->stride < static_cast<int64_t>(bitmap->width) * pixel_bytes ||
        (bitmap->pixels == nullptr && bitmap->height > 0 && bitmap->stride > 0)) {
        return Fail(kInvalidParameters);
    }
    const bool as_stored =
        bitmap->format == BitmapFormat::Grey8 || bitmap->format == BitmapFormat::Bgr24;
    const int64_t row_bytes =
        as_stored ? bitmap->stride : (3 * static_cast<int64_t>(bitmap->width) + 3) / 4 * 4;
    const uint32_t palette_bytes = bitmap->format == BitmapFormat::Grey8 ? kPaletteBytes : 0;
    if (row_bytes * bitmap->height + kFileHeaderBytes + kInfoHeaderBytes + palette_bytes >
        INT32_MAX) {
        return Fail(kInvalidParameters);  // too large for the file's size fields
    }

    // In place: a device or FIFO stays what it is, and a FIFO's missing reader is waited for
    // without holding off a stop signal.
    const int descriptor = OpenOutputInPlace(file_name);
    std::FILE* file = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        if (descriptor >= 0) ::close(descriptor);
        return Fail("Could not open file for writing");
    }
    const auto row_size = static_cast<std::size_t>(row_bytes);
    const char* failure = nullptr;
    if (!WriteHeaders(file, *bitmap, static_cast<uint32_t>(row_bytes), palette_bytes) ||
        (palette_bytes != 0 && !WriteGreyRamp(file))) {
        failure = "Could not write bitmap header";
    }
    for (int32_t y = bitmap->height - 1; failure == nullptr && y >= 0; --y) {
        const bool written =
            as_stored ? row_size == 0 || std::fwrite(bitmap->pixels + static_cast<int64_t>(y) *
                                                                          bitmap->stride,
                                                     1, row_size, file) == row_size
                      : WriteConvertedRow(file, *bitmap, y, static_cast<uint32_t>(row_bytes));
        if (!written) failure = "Could not write bitmap pixels";
    }
    // Data still buffered is written by the close; a full disk shows only there.
    if (std::fclose(file) != 0 && failure == nullptr) failure = "Could not write bitmap pixels";
    return failure == nullptr ? 1 : Fail(failure);
}

uint32_t GetBitmapPixel(const Bitmap* bitmap, int32_t x, int32_t y) {
    assert(bitmap);
    assert(x >= 0);
    assert(x < bitmap->width);
    assert(y >= 0);
    assert(y < bitmap->height);
    const PixelLayout* layout = LayoutOf(bitmap->format);
    assert(layout);
    const uint8_t* pixel =
        bitmap->pixels + static_cast<int64_t>(y) * bitmap->stride + static_cast<int64_t>(x) * layout->bytes();
    if (bitmap->format == BitmapFormat::Grey8) return pixel[0];
    return static_cast<uint32_t>(pixel[layout->red]) | static_cast<uint32_t>(pixel[layout->green]) << 8 |
           static_cast<uint32_t>(pixel[layout->blue]) << 16;
}

int GetBitmapBitsPerPixel(const Bitmap* bitmap) {
    if (bitmap == nullptr) return Fail(kInvalidParameters);
    if (!IsKnownFormat(bitmap->format)) return Fail("Invalid pixel format");
    return LayoutOf(bitmap->format)->bits;
}

int FreeBitmapPixels(Bitmap* bitmap) {
    if (bitmap == nullptr) return Fail(kInvalidParameters);
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
    return 1;
}

const char* GetBitmapError() { return bitmap_error.text(); }

}  // namespace lumora
