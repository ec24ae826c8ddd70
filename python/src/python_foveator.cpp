/*
 * Runs the foveation engine on frames handed in one at a time, and sets engine keywords from
 * values given by name. The constructor builds the resolution map, the masks and one shared set of
 * plane pyramids. It then builds two FrameFoveation runs over them, colour and grey, and an
 * RGB-to-YUV converter. Each Foveate call holds the mutex and gets its input as packed planes: the
 * caller's own rows when they have no gaps, otherwise copies in in_planes_. It then runs one
 * FrameFoveation and copies the pyramids' output planes into the caller's strided buffers. Setup
 * failures are rethrown with the engine's last logged line in front.
 */
#include "python/src/python_foveator.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>

#include "base/failure.h"
#include "colour/colour_converter.h"
#include "python/src/copy_rows.h"
#include "python/src/last_kept_line.h"
#include "setup/engine_settings.h"

namespace lumora {
namespace {

// True only for names listed in kFoveatorKeywords; the keyword table holds other parameter-file
// keywords as well.
bool IsEngineKeyword(const std::string& keyword) {
    return std::any_of(std::begin(kFoveatorKeywords), std::end(kFoveatorKeywords),
                       [&](const char* name) { return keyword == name; });
}

}  // namespace

void ApplyEngineSettings(Parameters& parameters, const std::map<std::string, SettingValue>& settings) {
    const auto table = MakeKeywordTable(parameters);
    for (const auto& [keyword, value] : settings) {
        // A negative row means no keyword in the table matched.
        const int row = FindKeyword(keyword, table);
        // A row is accepted only when it is an engine keyword and its name equals the given
        // keyword exactly, so a row found for any other spelling is refused.
        if (row < 0 || !IsEngineKeyword(table[static_cast<std::size_t>(row)].name) ||
            keyword != table[static_cast<std::size_t>(row)].name) {
            throw std::invalid_argument("unknown engine setting '" + keyword + "'");
        }
        const KeywordEntry& entry = table[static_cast<std::size_t>(row)];
        // Integer fields take only the int64 alternative; real fields below take either, so 2 is
        // stored as 2.0.
        if (entry.type == ValueType::Integer) {
            if (!std::holds_alternative<std::int64_t>(value)) {
                throw std::invalid_argument("'" + keyword + "' must be a whole number");
            }
            const std::int64_t whole = std::get<std::int64_t>(value);
            // Checked before narrowing: 3000000000 is above 2147483647 and throws instead of
            // wrapping.
            if (whole < INT32_MIN || whole > INT32_MAX) {
                throw std::invalid_argument("'" + keyword + "' is out of the 32-bit range");
            }
            *static_cast<std::int32_t*>(entry.field) = static_cast<std::int32_t>(whole);
        } else if (entry.type == ValueType::Real) {
            *static_cast<double*>(entry.field) = std::holds_alternative<double>(value)
                                                     ? std::get<double>(value)
                                                     : static_cast<double>(std::get<std::int64_t>(value));
        } else {
            // A keyword whose value is of any other type cannot be set from a number.
            throw std::invalid_argument("'" + keyword + "' is not a number setting");
        }
        // Runs after each assignment, in the map's sorted key order.
        if (entry.on_change) entry.on_change();
    }
}

PythonFoveator::PythonFoveator(const std::string& map_file, const std::optional<MapPixels>& map_pixels, int width,
                               int height, const Parameters& parameters, int threads, int movie_frames)
    : width_(width), height_(height), parameters_(parameters), threads_(threads) {
    // With the console off, the engine's lines go only to the log, where with_reason can take the
    // last one.
    log_.set_console(false);
    // The engine's own steps print a reason before they throw; it goes in front of the message.
    const auto with_reason = [&](const std::string& message) {
        // Progress lines are not reasons: only the line printed last.
        const std::string reason = TakeLastKeptLine(log_);
        // An empty reason, or one that repeats the message, leaves the message alone; otherwise
        // the reason comes first, then a newline.
        return reason.empty() || reason == message ? message : reason + "\n" + message;
    };
    try {
        // Checked before any buffer size is worked out from width and height.
        if (width <= 0 || height <= 0) throw Failure("The frame size must be positive");
        const Bitmap* map = nullptr;
        if (map_pixels) {
            const std::size_t row = static_cast<std::size_t>(map_pixels->width);
            // The caller's map is copied into a gapless buffer, one byte per pixel, so it no
            // longer depends on the caller's pixels. A 640x480 map with stride 704 becomes 307200
            // bytes with stride 640.
            map_copy_.reset(new std::uint8_t[row * static_cast<std::size_t>(map_pixels->height)]);
            CopyRows(map_pixels->pixels, map_pixels->stride, map_copy_.get(), map_pixels->width, row,
                     static_cast<std::size_t>(map_pixels->height));
            map_pixels_.width = map_pixels->width;
            map_pixels_.height = map_pixels->height;
            map_pixels_.stride = map_pixels->width;
            map_pixels_.pixels = map_copy_.get();
            map_pixels_.format = BitmapFormat::Grey8;
            map = &map_pixels_;
        } else {
            // The bitmap belongs to map_file_, which must outlive the masks built from it below.
            map_file_ = std::make_unique<ResolutionMap>(log_, map_file);
            map = &map_file_->bitmap();
        }
        masks_ = std::make_unique<MaskSetHolder>(log_, MaskSettingsOf(parameters_), *map);
        const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::size_t chroma = static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
        // Y, then U, then V, zero-filled; chroma is half width and half height rounded down. For
        // 641x481: luma 308321, chroma 320x240 = 76800, 461921 bytes in all.
        in_planes_.reset(new std::uint8_t[luma + 2 * chroma]());
        std::uint8_t* const u = in_planes_.get() + luma;
        std::uint8_t* const v = u + chroma;
        // The pyramids get the U and V starts inside in_planes_.
        pyramids_ = std::make_unique<PlanePyramids>(width, height, false, u, v, parameters_.pyramid_levels);

        FoveationSettings settings;
        settings.movie_frames = movie_frames;
        settings.reverse = parameters_.reverse != 0;
        settings.full_vision_loss = parameters_.full_vision_loss != 0;
        settings.full_vision_loss_average_frames = parameters_.full_vision_loss_average_frames;
        colour_ = std::make_unique<FrameFoveation>(log_, PyramidsOf(*pyramids_), masks_->set(), settings, &threads_);
        // grey is set between the two constructions: the colour run is built with it false, the
        // grey run with it true. Both share the pyramids and masks, which is why only one frame
        // may run at a time.
        settings.grey = true;
        grey_ = std::make_unique<FrameFoveation>(log_, PyramidsOf(*pyramids_), masks_->set(), settings, &threads_);
        rgb_to_yuv_ = std::make_unique<RgbToYuv>(width, height, false, threads_.count());
    } catch (const Failure& failure) {
        // Every failing step is rethrown with its logged reason in front.
        throw Failure(with_reason(failure.what()));
    } catch (const std::bad_alloc&) {
        // An allocation failure in any step above reaches the caller as a Failure too.
        throw Failure("Memory allocation error");
    }
}

PythonFoveator::~PythonFoveator() {
    // Destroyed in the reverse order of creation; the releases print nothing a caller could see.
    rgb_to_yuv_.reset();
    grey_.reset();
    colour_.reset();
    // The pyramids go after both FrameFoveation runs built over them, and the map file last, after
    // the masks made from its bitmap.
    pyramids_.reset();
    masks_.reset();
    map_file_.reset();
}

// Sums both runs, so the count covers grey and colour frames together.
std::int64_t PythonFoveator::total_bytes() const { return colour_->total_bytes() + grey_->total_bytes(); }

const std::uint8_t* PythonFoveator::Packed(const PlaneView& plane, int width, int height, std::uint8_t* copy) const {
    // A plane whose rows have no gaps is read in place, with no copy.
    if (plane.stride == width) return plane.pixels;
    // copy must hold width x height bytes; each slice of in_planes_ is sized for its plane.
    CopyRows(plane.pixels, plane.stride, copy, width, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    return copy;
}

void PythonFoveator::CopyOut(Plane plane, int width, int height, const OutPlaneView& out) {
    // The engine's output plane is packed, with stride equal to width; it is copied row by row
    // into the caller's stride.
    CopyRows(pyramids_->OutputPlane(plane), width, out.pixels, out.stride, static_cast<std::size_t>(width),
             static_cast<std::size_t>(height));
}

void PythonFoveator::FoveateYuv(const PlaneView& y, const PlaneView& u, const PlaneView& v, int x, int gaze_y,
                                const OutPlaneView& out_y, const OutPlaneView& out_u, const OutPlaneView& out_v) {
    // in_planes_, the pyramids and frames_ are shared by all three Foveate calls.
    std::lock_guard<std::mutex> lock(busy_);
    const std::size_t luma = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const std::size_t chroma = static_cast<std::size_t>(width_ / 2) * static_cast<std::size_t>(height_ / 2);
    const int chroma_width = width_ / 2;
    const int chroma_height = height_ / 2;
    // Each plane is copied, if it needs to be, into its own slice, so packed and strided planes
    // can be mixed in one call.
    const FramePlanes planes{Packed(y, width_, height_, in_planes_.get()),
                             Packed(u, chroma_width, chroma_height, in_planes_.get() + luma),
                             Packed(v, chroma_width, chroma_height, in_planes_.get() + luma + chroma)};
    colour_->Run(planes, x, gaze_y);
    // Counted only after Run returns, so a frame whose Run throws is not counted.
    ++frames_;
    CopyOut(Plane::Y, width_, height_, out_y);
    CopyOut(Plane::U, chroma_width, chroma_height, out_u);
    CopyOut(Plane::V, chroma_width, chroma_height, out_v);
}

void PythonFoveator::FoveateGrey(const PlaneView& y, int x, int gaze_y, const OutPlaneView& out_y) {
    std::lock_guard<std::mutex> lock(busy_);
    // A grey frame has no chroma planes.
    const FramePlanes planes{Packed(y, width_, height_, in_planes_.get()), nullptr, nullptr};
    grey_->Run(planes, x, gaze_y);
    ++frames_;
    CopyOut(Plane::Y, width_, height_, out_y);
}

void PythonFoveator::FoveateRgb(const PlaneView& rgb, int x, int gaze_y, const OutPlaneView& out) {
    std::lock_guard<std::mutex> lock(busy_);
    const std::size_t luma = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const std::size_t chroma = static_cast<std::size_t>(width_ / 2) * static_cast<std::size_t>(height_ / 2);
    std::uint8_t* const y = in_planes_.get();
    std::uint8_t* const u = y + luma;
    std::uint8_t* const v = u + chroma;
    // RGB is always converted into in_planes_, whatever its stride.
    rgb_to_yuv_->Convert(rgb.pixels, rgb.stride, y, u, v, &threads_);
    colour_->Run(FramePlanes{y, u, v}, x, gaze_y);
    ++frames_;
    // Converts straight from the pyramids' output planes into out, 3 bytes per pixel to match its
    // rows.
    ColourConverter(out.pixels, width_, height_, static_cast<int>(out.stride), pyramids_->OutputPlane(Plane::Y),
                    pyramids_->OutputPlane(Plane::U), pyramids_->OutputPlane(Plane::V), 3, 0, threads_);
}

}  // namespace lumora
