#include "engine/resolution_map.h"

#include <cstdio>

#include "base/failure.h"
#include "files/png.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

constexpr const char* kMapFormat = "a resolution map is an 8-bit grey BMP or PNG";

// The reader of a map's file, chosen by the file's first bytes: PNG by its signature, BMP
// otherwise (a file that is neither fails as a BMP does).
struct MapReader {
    int (*read_header)(BitmapHeader* header, const char* file_name);
    int (*read)(Bitmap* bitmap, const char* file_name);
    const char* (*error)();
};

MapReader ReaderFor(const std::string& file_name) {
    if (IsPngFile(file_name.c_str())) return {&ReadPngHeader, &ReadPng, &GetPngError};
    return {&ReadBitmapHeader, &ReadBitmap, &GetBitmapError};
}

bool CanOpen(const std::string& file_name) {
    std::FILE* file = OpenRegularFileStream(file_name.c_str());
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

ResolutionMap::ResolutionMap(LogFile& log, const std::string& file_name) : log_(log) {
    log_.Print("Reading resolution map...\n");
    const MapReader reader = ReaderFor(file_name);
    // The messages name no file and no reason, so both go on the line before them; a file whose
    // header is no 8-bit grey BMP's or PNG's also gets the format a map must have.
    BitmapHeader header;
    if (!reader.read_header(&header, file_name.c_str())) {
        const bool opens = CanOpen(file_name);
        log_.PrintFailureReason("%s: %s%s%s\n", file_name.c_str(), reader.error(), opens ? "; " : "",
                                opens ? kMapFormat : "");
        throw Failure("Could not load resolution map image");
    }
    if (!reader.read(&bitmap_, file_name.c_str())) {
        log_.PrintFailureReason("%s: %s\n", file_name.c_str(), reader.error());
        throw Failure("Could not load resolution map image");
    }
    log_.Print("%d X %d, %d bpp\n", bitmap_.width, bitmap_.height, GetBitmapBitsPerPixel(&bitmap_));
    if (bitmap_.width < 1 || bitmap_.height < 1) {
        FreeBitmapPixels(&bitmap_);
        log_.PrintFailureReason("%s: the map is empty (%d x %d pixels)\n", file_name.c_str(), bitmap_.width,
                                bitmap_.height);
        throw Failure("Could not load resolution map image");
    }
    if (bitmap_.format != BitmapFormat::Grey8) {
        const int bits = GetBitmapBitsPerPixel(&bitmap_);
        FreeBitmapPixels(&bitmap_);
        log_.PrintFailureReason("%s: %d bits per pixel; %s\n", file_name.c_str(), bits, kMapFormat);
        throw Failure("The resolution map must be an 8 bits per pixel greyscale image.");
    }
}

ResolutionMap::~ResolutionMap() {
    if (bitmap_.pixels != nullptr && !FreeBitmapPixels(&bitmap_)) {
        log_.Print("Could not destroy bitmap\n");
    }
}

void ResolutionMap::Release() {
    if (bitmap_.pixels != nullptr && !FreeBitmapPixels(&bitmap_)) {
        throw Failure("Could not destroy bitmap");
    }
}

void CheckResolutionMapFile(LogFile& log, const std::string& file_name) {
    BitmapHeader header;
    if (ReaderFor(file_name).read_header(&header, file_name.c_str()) && header.format == BitmapFormat::Grey8 &&
        header.width >= 1 && header.height >= 1) {
        return;
    }
    // The map's own reading says what is wrong, in its own lines, and throws its message.
    ResolutionMap map(log, file_name);
}

}  // namespace lumora
