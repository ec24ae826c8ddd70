// ReadBitmap on any file: a header that lies about its geometry, depth or layout is refused, and
// a file it accepts gives a buffer that holds every pixel it announces.
#include <cstddef>
#include <cstdint>

#include "files/bmp.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (!fuzz::WriteInputFile(data, size)) return 0;
    Bitmap bitmap;
    if (!ReadBitmap(&bitmap, fuzz::InputPath().c_str())) return 0;
    // The corners reach both ends of the buffer; a picture without pixels has none to reach.
    if (bitmap.width > 0 && bitmap.height > 0) {
        volatile std::uint32_t sink = GetBitmapPixel(&bitmap, 0, 0);
        sink = GetBitmapPixel(&bitmap, bitmap.width - 1, bitmap.height - 1);
        static_cast<void>(sink);
    }
    FreeBitmapPixels(&bitmap);
    return 0;
}
