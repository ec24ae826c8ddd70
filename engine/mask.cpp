/*
 * Builds one blending mask per pyramid level from a resolution map and finds where those masks are
 * non-zero. GetCriticalFrequencies gives each level a response exp(-(f / sigma)^2) whose width
 * halves from level to level. GetBlendingRatio turns a map value into one mask's weight from those
 * widths, and CreateMasks applies it through a 256-entry table to every map sample. CropMask then
 * shrinks a mask to its non-zero box, and FindRegion with CountRegions cover that box with runs of
 * non-empty blocks. Failures set a thread-local error text; the region search sets none.
 */
#include "engine/mask.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/last_error.h"

namespace lumora {
namespace {

// The error text is thread-local, so each thread reads the text of its own last failure.
thread_local LastError mask_error;

// Operations return this result as their failure value.
int Fail(const char* text) { return mask_error.Fail(text); }

// Refuses what would make the square root of -ln(criterion) undefined or infinite (NaN included).
bool IsValidCriterion(double criterion) { return criterion > 0.0 && criterion <= 1.0; }

// Negative sizes and a stride narrower than a row are refused; null pixels pass only for an image
// with no samples.
bool HasValidGeometry(const Image& image) {
    if (image.width < 0 || image.height < 0 || image.stride < image.width) return false;
    return image.pixels != nullptr || image.width == 0 || image.height == 0;
}

// The multiplication is done in size_t so that a large stride times height cannot overflow int.
std::size_t BufferSize(int stride, int height) {
    return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
}

// A block is non-empty when any of its samples inside the image is non-zero.
bool IsBlockNonEmpty(const Image& image, std::int64_t x, std::int64_t y, std::int64_t bw,
                     std::int64_t bh) {
    // Clipping to the image makes blocks at the right and bottom edges partial. A block that
    // starts at or past an edge has no samples and counts as empty. The 64-bit sums keep x + bw
    // from overflowing when block sizes saturate.
    const std::int64_t x_end = std::min<std::int64_t>(x + bw, image.width);
    const std::int64_t y_end = std::min<std::int64_t>(y + bh, image.height);
    for (std::int64_t row = y; row < y_end; ++row) {
        const unsigned char* samples = image.pixels + row * image.stride;
        for (std::int64_t column = x; column < x_end; ++column) {
            if (samples[column] != 0) return true;
        }
    }
    return false;
}

}  // namespace

const char* GetMaskError() { return mask_error.text(); }

int GetCriticalFrequencies(int n, double* sigmas, double* frequencies, double criterion) {
    if (n < 2 || sigmas == nullptr || frequencies == nullptr || !IsValidCriterion(criterion)) {
        return Fail("Invalid parameters");
    }
    sigmas[1] = std::sqrt(2.0) * 0.124;
    sigmas[0] = 2.0 * sigmas[1];
    // Each further width is half the one before, so sigma_i = sigma_0 / 2^i for every i, sigma_0
    // included.
    for (int i = 2; i < n; ++i) sigmas[i] = sigmas[i - 1] * 0.5;
    // b = sqrt(-ln criterion) is the point where exp(-(f / sigma)^2) falls to the criterion, at f
    // = sigma x b. Since the widths halve, frequencies[k] = frequencies[0] / 2^k. A criterion of 1
    // gives b = 0 and makes every frequency 0.
    const double b = std::sqrt(-std::log(criterion));
    for (int i = 0; i < n; ++i) frequencies[i] = sigmas[i] * b;
    return 1;
}

int GetBlendingRatio(int mask_index, int grey, int n, const double* sigmas,
                     const double* frequencies, double criterion, int* value) {
    // mask_index stops at n - 2 because mask k reads frequencies[k + 1].
    if (mask_index < 0 || mask_index >= n - 1 || grey < 0 || grey > 255 || sigmas == nullptr ||
        frequencies == nullptr || value == nullptr) {
        return Fail("Invalid parameters");
    }
    const int k = mask_index;
    // The epsilon keeps v above zero for a sample of 0, so that the comparisons below and the
    // divisions by the sigmas stay well defined.
    const double v = grey * frequencies[0] / 255 + 2.220446049250313e-16;
    double val;
    // With frequencies[k] = frequencies[0] / 2^k, this branch means grey x 2^(k+1) < 255. At grey
    // 100, mask 0 is 0 here, mask 1 falls in between and mask 2 is full.
    if (v < frequencies[k + 1]) {
        val = 0.0;
    } else if (v >= frequencies[k]) {
        val = 1.0;
    } else {
        assert(sigmas[k + 1] != 0);
        const double t1 = v / sigmas[k + 1];
        const double t0 = v / sigmas[k];
        const double e1 = std::exp(-(t1 * t1));
        const double e0 = std::exp(-(t0 * t0));
        // val solves val x e0 + (1 - val) x e1 = criterion, so the blend of the two levels'
        // responses at v meets the criterion. It is 0 at v = frequencies[k + 1], where e1 equals
        // the criterion, and 1 at v = frequencies[k], where e0 does. Because sigma_k > sigma_k+1,
        // e0 stays above e1.
        val = (criterion - e1) / (e0 - e1);
        // This caps a rounding overshoot at the top of the range.
        if (val > 1.0) val = 1.0;
        assert(val >= 0);
    }
    *value = static_cast<int>(val * 255);
    return 1;
}

int CreateMasks(Image** masks, const Image* map, int levels, double criterion, int threshold) {
    if (masks == nullptr || map == nullptr || !HasValidGeometry(*map)) {
        return Fail("Invalid parameters");
    }
    if (levels < 1 || levels > 16) return Fail("Invalid 'levels' parameter");
    if (!IsValidCriterion(criterion)) return Fail("Invalid 'criterion' parameter");

    // There is one more width than masks, because the last mask needs frequencies[levels].
    const int n = levels + 1;
    double* sigmas = static_cast<double*>(std::calloc(n, sizeof(double)));
    double* frequencies = static_cast<double*>(std::calloc(n, sizeof(double)));
    Image* made = nullptr;
    // Only the first failure is recorded; once one is set the mask loop is skipped and everything
    // is freed in one place below.
    const char* failure = nullptr;
    if (sigmas == nullptr || frequencies == nullptr) {
        failure = "Out of memory";
    } else if (!GetCriticalFrequencies(n, sigmas, frequencies, criterion)) {
        failure = "Could not get critical frequencies";
    } else if ((made = static_cast<Image*>(std::calloc(levels, sizeof(Image)))) == nullptr) {
        failure = "Out of memory";
    }

    // Every map sample gives one of 256 values per mask: look each up once.
    int values[256];
    for (int k = 0; k < levels && failure == nullptr; ++k) {
        Image& mask = made[k];
        mask.width = map->width;
        mask.height = map->height;
        mask.stride = map->stride;
        mask.scale = 0;
        const std::size_t size = BufferSize(map->stride, map->height);
        // calloc zeroes the stride padding past the width, which the loop below never writes. A
        // map with no samples gives a mask with no pixels.
        mask.pixels = size == 0 ? nullptr : static_cast<unsigned char*>(std::calloc(size, 1));
        if (size != 0 && mask.pixels == nullptr) {
            failure = "Out of memory";
            break;
        }
        // This makes 256 ratio calls per mask instead of one per sample.
        for (int grey = 0; grey < 256; ++grey) {
            if (!GetBlendingRatio(k, grey, n, sigmas, frequencies, criterion, &values[grey])) {
                failure = "Could not compute blending ratio";
                break;
            }
        }
        if (failure != nullptr) break;
        for (int y = 0; y < map->height; ++y) {
            const unsigned char* in = map->pixels + static_cast<std::size_t>(y) * map->stride;
            unsigned char* out = mask.pixels + static_cast<std::size_t>(y) * mask.stride;
            for (int x = 0; x < map->width; ++x) {
                const int value = values[in[x]];
                // A value equal to the threshold is cleared too; for example, threshold 8 turns
                // values 1 to 8 into 0.
                out[x] = static_cast<unsigned char>(value > threshold ? value : 0);
            }
        }
    }

    std::free(sigmas);
    std::free(frequencies);
    if (failure != nullptr) {
        // calloc left the pixels of every mask not yet made null, so the whole array can be handed
        // to FreeMasks after a partial build.
        if (made != nullptr) FreeMasks(made, levels);
        return Fail(failure);
    }
    *masks = made;
    return 1;
}

int GetCropParameters(int width, int height, int stride, const unsigned char* pixels, int* x,
                      int* y, int* w, int* h) {
    if (pixels == nullptr || x == nullptr || y == nullptr || w == nullptr || h == nullptr) {
        return Fail("Invalid parameters");
    }
    // The minima start past the image and the maxima at -1, so max_x < 0 afterwards means no
    // non-zero sample was seen.
    int min_x = width, min_y = height, max_x = -1, max_y = -1;
    for (int row = 0; row < height; ++row) {
        const unsigned char* samples = pixels + static_cast<std::size_t>(row) * stride;
        for (int column = 0; column < width; ++column) {
            if (samples[column] == 0) continue;
            if (column < min_x) min_x = column;
            if (column > max_x) max_x = column;
            if (row < min_y) min_y = row;
            // Rows ascend, so the last row with a non-zero sample is the box's bottom.
            max_y = row;
        }
    }
    // Example: non-zero samples only at (3, 2) and (5, 7) give x 3, y 2, w 3 and h 6.
    if (max_x < 0) {
        *x = *y = *w = *h = 0;
    } else {
        *x = min_x;
        *y = min_y;
        *w = max_x - min_x + 1;
        *h = max_y - min_y + 1;
    }
    return 1;
}

int CopyRegion(const Image* source, int x, int y, int rows, int row_length, int destination_stride,
               unsigned char* destination) {
    // Bounds are checked in 64 bits so that x + row_length cannot wrap past the source's width.
    if (source == nullptr || source->pixels == nullptr || destination == nullptr || x < 0 ||
        y < 0 || rows < 0 || row_length < 0 || destination_stride < row_length ||
        static_cast<std::int64_t>(x) + row_length > source->width ||
        static_cast<std::int64_t>(y) + rows > source->height) {
        return Fail("Invalid parameters");
    }
    for (int r = 0; r < rows; ++r) {
        std::memcpy(destination + static_cast<std::size_t>(r) * destination_stride,
                    source->pixels + static_cast<std::size_t>(y + r) * source->stride + x,
                    static_cast<std::size_t>(row_length));
    }
    return 1;
}

int CropMask(Image* mask, int* x, int* y, int* w, int* h) {
    if (mask == nullptr || x == nullptr || y == nullptr || w == nullptr || h == nullptr) {
        return Fail("Invalid parameters");
    }
    if (mask->width == 0 || mask->height == 0) {
        // Nothing to scan: the mask is already as small as it gets.
        *x = *y = *w = *h = 0;
        // A mask with only one side 0 goes on to the code below with w and h 0 and also ends up 0
        // x 0; only a mask with both sides 0 returns here.
        if (mask->width == 0 && mask->height == 0) return 1;
    } else if (!GetCropParameters(mask->width, mask->height, mask->stride, mask->pixels, x, y, w,
                                  h)) {
        return Fail("Could not get crop parameters");
    }
    // A box that covers the whole mask keeps the mask's pixels and stride as they are.
    if (*x == 0 && *y == 0 && *w == mask->width && *h == mask->height) return 1;

    // Example: w 13 gives stride 16, and w 0 gives stride 0.
    const int new_stride = (*w + 3) & ~3;
    const std::size_t size = BufferSize(new_stride, *h);
    unsigned char* pixels = nullptr;
    // An all-zero mask gives size 0 and no buffer, so the mask ends with null pixels.
    if (size != 0) {
        pixels = static_cast<unsigned char*>(std::calloc(size, 1));
        if (pixels == nullptr) return Fail("Out of memory");
        if (!CopyRegion(mask, *x, *y, *h, *w, new_stride, pixels)) {
            std::free(pixels);
            return Fail("Could not copy cropped image");
        }
    }
    // The old buffer is freed only after the copy has succeeded, so a failed crop leaves the mask
    // as it was.
    std::free(mask->pixels);
    mask->width = *w;
    mask->height = *h;
    mask->stride = new_stride;
    mask->pixels = pixels;
    return 1;
}

int FreeMasks(Image* masks, int count) {
    if (masks == nullptr || count < 0) return Fail("Invalid parameters");
    for (int k = 0; k < count; ++k) {
        std::free(masks[k].pixels);
        masks[k].pixels = nullptr;
    }
    std::free(masks);
    return 1;
}

int FindRegion(const Image* image, int x, int y, int block_width, int block_height, Rect* region) {
    // Invalid input shows up only as no region, with no error text.
    if (image == nullptr || region == nullptr || block_width < 1 || block_height < 1) return 0;
    if (x < 0 || y < 0 || (image->pixels == nullptr && image->width > 0 && image->height > 0)) {
        return 0;
    }
    const std::int64_t width = image->width;
    const std::int64_t height = image->height;
    std::int64_t column = x;
    // Only the first block row starts at column x; later rows start at column 0. Rows step by
    // block_height from y, so y has to lie on the grid for the grid to stay anchored at (0, 0).
    for (std::int64_t row = y; row < height; row += block_height, column = 0) {
        for (; column < width; column += block_width) {
            if (!IsBlockNonEmpty(*image, column, row, block_width, block_height)) continue;
            std::int64_t end = column + block_width;
            // The run extends over the following non-empty blocks until an empty block or the
            // edge. Example: width 100 with blocks 32 wide, where the blocks at 32, 64 and 96 are
            // non-empty, gives x1 32 and end 128, clipped to x2 100.
            while (end < width && IsBlockNonEmpty(*image, end, row, block_width, block_height)) {
                end += block_width;
            }
            region->x1 = static_cast<int>(column);
            region->y1 = static_cast<int>(row);
            region->x2 = static_cast<int>(std::min(end, width));
            region->y2 = static_cast<int>(std::min(row + block_height, height));
            return 1;
        }
    }
    return 0;
}

int CountRegions(const Image* image, int block_width, int block_height) {
    int count = 0;
    Rect region{};
    int x = 0, y = 0;
    // Resuming at x2 in the same block row skips the empty block that ended the run. An x2 equal
    // to the width moves the search on to the next block row. Invalid input makes FindRegion fail
    // at once, so the count is 0.
    while (FindRegion(image, x, y, block_width, block_height, &region)) {
        ++count;
        x = region.x2;
        y = region.y1;
    }
    return count;
}

}  // namespace lumora
