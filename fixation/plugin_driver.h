#pragma once

#include "fixation/fixation_driver.h"
#include "fixation/fixation_plugin.h"

namespace lumora {

// The gaze comes from a plug-in library as fractions of the screen; the pointer follows each
// sample, and the sample is mapped from the video rectangle into the movie.
class PluginFixationDriver final : public FixationDriver {
public:
    // Throws "A valid fixation source dll filename was not specified" for an empty name and the
    // messages of FixationPlugin. The destructor releases and unloads the plug-in.
    explicit PluginFixationDriver(const FixationDriverContext& context);

    // A call of the plug-in's GetFixation; without a new sample nothing changes. Throws "Could not
    // set the cursor position".
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;

private:
    FixationPlugin plugin_;
    CursorAccess& cursor_;
    std::int32_t movie_width_;
    std::int32_t movie_height_;
};

}  // namespace lumora
