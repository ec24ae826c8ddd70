// A synthetic movie for demos and benchmarks: fractal value noise with detail at every scale from
// one pixel to 128 pixels, each scale drifting its own way, and a zone plate (rings whose spatial
// frequency climbs from zero at its centre to the finest the pixel grid can show at its rim)
// wandering across the picture. Integer arithmetic only, so the same arguments give the same bytes
// on every machine.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "base/failure.h"
#include "files/luv.h"
#include "files/luv_writer.h"
#include "options/option_set.h"
#include "tools/luvtool/commands.h"

namespace lumora {
namespace {

constexpr int kOctaves = 8;  // cell sizes 1, 2, 4, ..., 128
// Textures are rounded up to a multiple of this size, the largest cell, so every octave's cells
// divide the texture evenly.
constexpr int64_t kTile = 128;
// Pixels per frame that each octave drifts, in x here and in y below. Different speeds and signs
// make the scales move apart.
constexpr int kVelocityX[kOctaves] = {1, -2, 3, -1, 2, -3, 1, -1};
constexpr int kVelocityY[kOctaves] = {2, 1, -1, -3, 1, 2, -2, 1};

// An integer bit mixer. Unsigned arithmetic wraps the same way on every machine, so its output is
// reproducible.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Hashes a lattice point and its octave into 0..255, taken from the top 8 bits. The octave in the
// seed gives each scale different values.
int Lattice(uint32_t ix, uint32_t iy, uint32_t octave) {
    return static_cast<int>(Mix(ix * 0x9E3779B1u ^ Mix(iy + 0x632BE5ABu * (octave + 1))) >> 24);
}

// 127 * sin of a phase of 1024 steps per turn (Bhaskara's approximation, in integers).
int Sine(int64_t phase) {
    // Brings any phase into 0..1023; for example, -1 becomes 1023.
    const int64_t p = ((phase % 1024) + 1024) % 1024;
    const int64_t half = p % 512;
    const int64_t a = half * (512 - half);
    // Worked values: phase 256 gives half 256 and a = 65536, so 133169152 / 1048576 = 127. Phase
    // 768 gives -127, and phase 0 gives 0.
    const int value = static_cast<int>(127 * 16 * a / (5 * 512 * 512 - 4 * a));
    return p < 512 ? value : -value;
}

// A quarter turn is 256 of the 1024 steps.
int Cosine(int64_t phase) { return Sine(phase + 256); }

uint8_t Clamp(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

// Builds one periodic texture per octave once, in the constructor. Each Frame then reads them at
// offsets that move with t, so a frame costs table lookups rather than hashing.
class Synthesizer {
public:
    // For example, a width of 1000 gives a tile width of 1024; a width of 128 stays 128.
    Synthesizer(int32_t width, int32_t height)
        : width_(width),
          height_(height),
          tile_width_((width + kTile - 1) / kTile * kTile),
          tile_height_((height + kTile - 1) / kTile * kTile) {
        // One periodic texture per octave; frames read them at moving offsets.
        textures_.resize(kOctaves);
        // One wrapped texture column per picture column, refilled at the start of every Frame.
        columns_.assign(kOctaves, std::vector<int64_t>(static_cast<std::size_t>(width)));
        for (int k = 0; k < kOctaves; ++k) {
            const int64_t cell = int64_t{1} << k;
            const auto cells_x = static_cast<uint32_t>(tile_width_ / cell);
            const auto cells_y = static_cast<uint32_t>(tile_height_ / cell);
            std::vector<uint8_t>& texture = textures_[k];
            texture.resize(static_cast<std::size_t>(tile_width_ * tile_height_));
            for (int64_t y = 0; y < tile_height_; ++y) {
                const auto iy = static_cast<uint32_t>(y / cell);
                const int64_t fy = y % cell;
                for (int64_t x = 0; x < tile_width_; ++x) {
                    const auto ix = static_cast<uint32_t>(x / cell);
                    const int64_t fx = x % cell;
                    // Bilinear interpolation between the four lattice corners. The weights always
                    // sum to cell², so the division below returns a value in 0..255. Wrapping the
                    // +1 neighbours with % cells_x and % cells_y makes the texture's right and
                    // bottom edges blend into its left and top, so wrapped reads show no seam. At
                    // k = 0, cell is 1, fx and fy are 0, and the sum is the lattice value itself.
                    const int64_t sum =
                        Lattice(ix, iy, k) * (cell - fx) * (cell - fy) +
                        Lattice((ix + 1) % cells_x, iy, k) * fx * (cell - fy) +
                        Lattice(ix, (iy + 1) % cells_y, k) * (cell - fx) * fy +
                        Lattice((ix + 1) % cells_x, (iy + 1) % cells_y, k) * fx * fy;
                    texture[static_cast<std::size_t>(y * tile_width_ + x)] = static_cast<uint8_t>(sum / (cell * cell));
                }
            }
        }
    }

    // Columns are computed for the frame first, then SetRows runs for each row before Noise reads
    // it. Noise depends on both having been set.
    void Frame(int32_t t, uint8_t* y_plane, uint8_t* u_plane, uint8_t* v_plane) {
        // Where each octave's texture is read this frame: a wrapped column per picture column and a
        // wrapped row offset per picture row.
        for (int k = 0; k < kOctaves; ++k) {
            for (int64_t x = 0; x < width_; ++x) columns_[k][x] = Wrap(x + int64_t{t} * kVelocityX[k], tile_width_);
        }
        // The zone plate's radius is a quarter of the shorter side, but at least 8 pixels.
        const int64_t radius = std::max<int64_t>(8, std::min(width_, height_) / 4);
        // Cosine and Sine span -127..127, so the centre wanders within half a width or height
        // around the middle.
        const int64_t centre_x = width_ / 2 + width_ / 4 * Cosine(7 * t) / 127;
        const int64_t centre_y = height_ / 2 + height_ / 4 * Sine(5 * t) / 127;
        for (int64_t y = 0; y < height_; ++y) {
            SetRows(y, t);
            uint8_t* row = y_plane + y * width_;
            for (int64_t x = 0; x < width_; ++x) {
                const int64_t dx = x - centre_x;
                const int64_t dy = y - centre_y;
                const int64_t r2 = dx * dx + dy * dy;
                // Inside the radius the phase is r²·256/radius, which grows by about 512·r/radius
                // steps per pixel. That is 0 at the centre and half a turn per pixel at the rim.
                // Outside, Noise sums eight 0..255 octaves into 0..2040, and subtracting 1020
                // centres it on 128.
                row[x] = r2 < radius * radius ? Clamp(128 + Cosine(r2 * 256 / radius))
                                              : Clamp(128 + (Noise(x, 0, kOctaves) - 1020) * 3 / 8);
            }
        }
        // A grey movie gets its luma only; RunSynth passes null chroma planes.
        if (u_plane == nullptr) return;
        const int64_t chroma_width = width_ / 2;
        for (int64_t y = 0; y < height_ / 2; ++y) {
            // Chroma row y reads the textures at luma row 2y, and chroma column x reads them at
            // 2x.
            SetRows(2 * y, t);
            for (int64_t x = 0; x < chroma_width; ++x) {
                // Octaves 4 to 7 (cells 16 to 128) sum to 0..1020; /4 − 128 gives -128..127 of
                // large-scale colour.
                const int blotches = Noise(2 * x, 4, 8) / 4 - 128;
                u_plane[y * chroma_width + x] = Clamp(128 + Cosine(2 * x * 1024 / width_ + 6 * t) * 3 / 8 + blotches);
                v_plane[y * chroma_width + x] = Clamp(128 + Sine(2 * y * 1024 / height_ - 4 * t) * 3 / 8 -
                                                      blotches / 2 + (Noise(2 * x, 1, 2) - 128) / 4);
            }
        }
    }

private:
    // A remainder that is never negative; for example, Wrap(-3, 1024) is 1021.
    static int64_t Wrap(int64_t value, int64_t period) { return (value % period + period) % period; }

    // Points each octave's row pointer at its texture row for picture row y at time t. It must be
    // called before Noise for that row.
    void SetRows(int64_t y, int32_t t) {
        for (int k = 0; k < kOctaves; ++k) rows_[k] = textures_[k].data() + Wrap(y + int64_t{t} * kVelocityY[k], tile_height_) * tile_width_;
    }

    // Sums octaves first through last − 1 at picture column x, each contributing 0..255 through
    // the current rows_ and columns_.
    int Noise(int64_t x, int first, int last) const {
        int sum = 0;
        for (int k = first; k < last; ++k) sum += rows_[k][columns_[k][x]];
        return sum;
    }

    int64_t width_;
    int64_t height_;
    int64_t tile_width_;
    int64_t tile_height_;
    std::vector<std::vector<uint8_t>> textures_;
    std::vector<std::vector<int64_t>> columns_;
    // Null until the first SetRows.
    const uint8_t* rows_[kOctaves] = {};
};

struct SynthCommand {
    int32_t width = 0;
    int32_t height = 0;
    int frames = 0;
    bool grey = false;
    int constant = -1;  // none: the noise movie
};

// The options, declared once for reading and for the help text.
void DeclareOptions(OptionSet& options, SynthCommand& command) {
    options.Size("--size", "WxH", &command.width, &command.height, "the movie's size (required)");
    options.Whole("--frames", "N", &command.frames, {1, INT32_MAX}, "how many frames (required)");
    options.Flag("--grey", &command.grey, "a grey movie; otherwise colour");
    options.Whole("--constant", "Y", &command.constant, {0, 255},
                  "every pixel of every frame luminance Y without colour instead\n"
                  "(for measuring latency, see lumora-latency --help)");
}

struct SynthArguments {
    SynthCommand command;
    std::string out_name;
};

// Width and frames start at 0, and --frames accepts nothing below 1, so a zero means the required
// option was missing.
SynthArguments ReadSynthArguments(const Arguments& arguments) {
    SynthArguments read;
    OptionSet options;
    DeclareOptions(options, read.command);
    const std::vector<std::string> names = options.Parse(arguments);
    if (names.size() != 1 || read.command.width == 0 || read.command.frames == 0) {
        throw Failure("synth needs OUT.luv --size WxH --frames N (see luvtool --help)");
    }
    read.out_name = names[0];
    return read;
}

}  // namespace

void CheckSynthArguments(const Arguments& arguments) { ReadSynthArguments(arguments); }

std::string SynthUsage() {
    SynthCommand command;
    OptionSet options;
    DeclareOptions(options, command);
    return "  luvtool synth OUT.luv " + options.Synopsis() +
           "\n"
           "      A deterministic synthetic movie with fine detail at every scale, for demos and\n"
           "      benchmarks.\n" +
           options.Help(6);
}

void RunSynth(const Arguments& arguments) {
    const SynthArguments read = ReadSynthArguments(arguments);
    const SynthCommand& command = read.command;
    const std::string& out_name = read.out_name;
    const int32_t width = command.width;
    const int32_t height = command.height;
    const int32_t frames = command.frames;
    const bool grey = command.grey;
    const int constant = command.constant;
    // The size and frame count are checked against the LUV header's limits before the output is
    // opened.
    if (const char* refusal = CheckLuvHeader(width, height, frames, grey ? 1 : 0)) throw Failure(refusal);

    LuvWriter writer;
    if (!writer.Open(out_name, width, height, grey)) throw Failure(writer.error());
    std::vector<uint8_t> y(static_cast<std::size_t>(writer.y_plane_size()));
    std::vector<uint8_t> u(static_cast<std::size_t>(writer.chroma_plane_size()));
    std::vector<uint8_t> v(u.size());
    // The planes are filled once and the same frame is written every time.
    if (constant >= 0) {
        // Every frame one grey level without colour: a picture whose pixels change only where the
        // foveation changes them.
        std::fill(y.begin(), y.end(), static_cast<uint8_t>(constant));
        std::fill(u.begin(), u.end(), uint8_t{128});
        std::fill(v.begin(), v.end(), uint8_t{128});
        for (int32_t t = 0; t < frames; ++t) {
            if (!writer.WriteFrame(y.data(), u.data(), v.data())) throw Failure(writer.error());
        }
    } else {
        Synthesizer synthesizer(width, height);
        for (int32_t t = 0; t < frames; ++t) {
            // Grey passes null chroma to Frame, which then fills only the Y plane.
            synthesizer.Frame(t, y.data(), grey ? nullptr : u.data(), grey ? nullptr : v.data());
            if (!writer.WriteFrame(y.data(), u.data(), v.data())) throw Failure(writer.error());
        }
    }
    // Commit is what makes the output appear; any throw before it leaves none.
    if (!writer.Commit()) throw Failure(writer.error());
    std::printf("%s: %d x %d, %d frames, %s\n", out_name.c_str(), width, height, frames, grey ? "grey" : "colour");
}

}  // namespace lumora
