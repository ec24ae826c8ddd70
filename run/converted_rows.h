#pragma once

#include <cstdint>

#include "base/failure.h"
#include "colour/colour_converter.h"
#include "engine/frame_foveation.h"

namespace lumora {

// The colour conversion of a frame, band by band as the engine finishes level 0 (FinishedRows):
// each band's rows are converted while the thread that made them still holds them in its cache,
// instead of in a pass of their own over the whole frame afterwards. The same pixels as
// ColourConverter. The pixel size is checked here, before the frame, since a band must not throw:
// any but one ColourConverter takes throws "Invalid bytes_per_pixel value".
class ConvertedRows final : public FinishedRows {
public:
    ConvertedRows(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                  const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey)
        : destination_(destination),
          width_(width),
          height_(height),
          pitch_(destination_pitch),
          y_(y),
          u_(u),
          v_(v),
          bytes_per_pixel_(bytes_per_pixel),
          grey_(grey) {
        if (!ColourConverterTakes(bytes_per_pixel)) throw Failure("Invalid bytes_per_pixel value");
    }

    void Rows(int first_row, int end_row) override {
        ColourConverterRows(destination_, width_, height_, pitch_, y_, u_, v_, bytes_per_pixel_, grey_, first_row,
                            end_row);
    }

private:
    std::uint8_t* destination_;
    int width_, height_, pitch_;
    const std::uint8_t *y_, *u_, *v_;
    int bytes_per_pixel_;
    std::uint8_t grey_;
};

}  // namespace lumora
