#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/log_file.h"
#include "colour/rgb_to_yuv.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set_holder.h"
#include "engine/plane_pyramids.h"
#include "engine/resolution_map.h"
#include "files/bmp.h"
#include "parameters/parameters.h"
#include "platform/worker_threads.h"

namespace lumora {

// The parameter-file keywords a Foveator takes as settings: the ones that change the engine's work.
inline constexpr const char* kFoveatorKeywords[] = {
    "pyramid_levels", "criterion",        "region_width", "region_height", "mask_threshold", "save_masks",
    "full_vision_loss", "full_vision_loss_average_frames", "reverse"};

// A setting's value as the Python layer hands it over: a whole number or a real.
using SettingValue = std::variant<std::int64_t, double>;

// Sets each named keyword of `parameters` through the parameter file's own keyword table, so that a
// setting means what the same line in a parameter file means. Throws std::invalid_argument naming
// an unknown keyword, one that is not an engine setting, or a value of the wrong kind or range.
void ApplyEngineSettings(Parameters& parameters, const std::map<std::string, SettingValue>& settings);

// The grey map given as pixels (rows `stride` bytes apart), copied.
struct MapPixels {
    const std::uint8_t* pixels;
    int width;
    int height;
    std::ptrdiff_t stride;
};

// Planes of one frame as the caller holds them: rows `*_stride` bytes apart.
struct PlaneView {
    const std::uint8_t* pixels;
    std::ptrdiff_t stride;
};
struct OutPlaneView {
    std::uint8_t* pixels;
    std::ptrdiff_t stride;
};

// lumora's engine for frames handed over one at a time, as lumora-foveate foveates a movie's: the
// same map, masks, pyramids and FrameFoveation, set up from the same parameters. Frames are given as
// YUV 4:2:0 planes, a grey plane or RGB pixels; RGB is made into planes as the movie readers make
// an RGB movie's, and the result back into RGB by the display's colour conversion. Every buffer is
// allocated here; a frame allocates nothing. One frame at a time: a second caller waits.
class PythonFoveator {
public:
    // `map_file` or `map_pixels` (one of them) is the resolution map. `movie_frames` is the length
    // of the movie the frames come from, which bounds the full-vision-loss window as in a run; 0 when
    // unknown. Throws lumora::Failure with the failing step's message, the lines the step printed
    // before it (the reason) first.
    PythonFoveator(const std::string& map_file, const std::optional<MapPixels>& map_pixels, int width, int height,
                   const Parameters& parameters, int threads, int movie_frames);
    ~PythonFoveator();
    PythonFoveator(const PythonFoveator&) = delete;
    PythonFoveator& operator=(const PythonFoveator&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int threads() const { return threads_.count(); }
    const Parameters& parameters() const { return parameters_; }
    // Bytes of the foveated representation so far, and frames foveated (for the bits per pixel).
    std::int64_t total_bytes() const;
    std::int64_t frames() const { return frames_; }

    // Each frame of a kind keeps its own running means for full vision loss: a grey frame and a
    // colour frame are never averaged together. Throws lumora::Failure with the engine's message.
    void FoveateYuv(const PlaneView& y, const PlaneView& u, const PlaneView& v, int x, int gaze_y,
                    const OutPlaneView& out_y, const OutPlaneView& out_u, const OutPlaneView& out_v);
    void FoveateGrey(const PlaneView& y, int x, int gaze_y, const OutPlaneView& out_y);
    // `rgb` and `out`: rows of width x 3 bytes, red first.
    void FoveateRgb(const PlaneView& rgb, int x, int gaze_y, const OutPlaneView& out);

private:
    // The frame's plane where the engine can read it: the caller's rows when they lie without gaps,
    // otherwise a copy in `copy`.
    const std::uint8_t* Packed(const PlaneView& plane, int width, int height, std::uint8_t* copy) const;
    void CopyOut(Plane plane, int width, int height, const OutPlaneView& out);

    std::mutex busy_;
    int width_ = 0;
    int height_ = 0;
    Parameters parameters_;
    LogFile log_;
    // In the order of creation: released in the reverse order.
    std::unique_ptr<ResolutionMap> map_file_;
    std::unique_ptr<std::uint8_t[]> map_copy_;
    Bitmap map_pixels_;
    std::unique_ptr<MaskSetHolder> masks_;
    std::unique_ptr<std::uint8_t[]> in_planes_;  // Y, U, V of a frame that had to be copied or converted
    std::unique_ptr<PlanePyramids> pyramids_;
    WorkerThreads threads_;
    std::unique_ptr<FrameFoveation> colour_;
    std::unique_ptr<FrameFoveation> grey_;
    std::unique_ptr<RgbToYuv> rgb_to_yuv_;
    std::int64_t frames_ = 0;
};

}  // namespace lumora
