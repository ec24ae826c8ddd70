#pragma once

#include <functional>

#include "engine/mask_set.h"
#include "engine/mask_set_holder.h"
#include "engine/plane_pyramids.h"
#include "engine/resolution_map.h"

namespace lumora {

class LogFile;
class Movie;
struct Parameters;

// The engine's objects for one movie: the resolution map, the blending masks made from it and the
// movie's pyramids, made in that order and released in the reverse order, by the program and the
// offline renderer alike. Release is the normal shutdown, where a failing step is thrown; when a
// failure unwinds instead, the destructor releases whatever still exists.
class EngineObjects {
public:
    // Runs between the map and the masks: the program reports the viewing distance there.
    using AfterMap = std::function<void(const ResolutionMap& map)>;

    // Reads `resmap_filename`, builds the masks with the parameters' settings (writing them when
    // save_masks asks for it) and the pyramids of `movie` with `pyramid_levels` levels. Throws the
    // failing step's message after releasing what was already made.
    EngineObjects(LogFile& log, const Parameters& parameters, const Movie& movie, const AfterMap& after_map = {});
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;

    // The pyramids, the masks, then the map; throws the first failing release's message.
    void Release();

    const ResolutionMap& map() const { return map_; }
    const MaskSet& masks() const { return masks_.set(); }
    PlanePyramids& pyramids() { return pyramids_; }

private:
    // Declared in the order of creation, so that an unwinding failure destroys them in reverse.
    ResolutionMap map_;
    MaskSetHolder masks_;
    PlanePyramids pyramids_;
};

}  // namespace lumora
