#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// An RGB picture for checking a map by eye, written as a PNG file.
class PreviewPicture {
public:
    PreviewPicture(int32_t width, int32_t height);

    void Set(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
    // The outline of a w x h rectangle centred on the picture's middle pixel; parts outside are
    // left out.
    void CentredOutline(int32_t w, int32_t h, uint8_t red, uint8_t green, uint8_t blue);

    // Throws lumora::Failure with libpng's reason.
    void Write(const std::string& file_name) const;

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> rgb_;
};

}  // namespace lumora
