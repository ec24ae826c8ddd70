#include "setup/engine_objects.h"

#include "setup/engine_settings.h"
#include "playback/movie.h"
#include "parameters/parameters.h"

namespace lumora {
namespace {

// The map's bitmap once `after_map` has had its turn, so that the masks' initialiser keeps the
// order: map, what follows it, masks.
const Bitmap& AfterLoading(const ResolutionMap& map, const EngineObjects::AfterMap& after_map) {
    if (after_map) after_map(map);
    return map.bitmap();
}

}  // namespace

EngineObjects::EngineObjects(LogFile& log, const Parameters& parameters, const Movie& movie,
                             const AfterMap& after_map)
    : map_(log, parameters.resmap_filename),
      masks_(log, MaskSettingsOf(parameters), AfterLoading(map_, after_map)),
      pyramids_(movie.width(), movie.height(), movie.grey(), movie.grey() ? nullptr : movie.UPlane(),
                movie.grey() ? nullptr : movie.VPlane(), parameters.pyramid_levels) {}

void EngineObjects::Release() {
    pyramids_.Release();
    masks_.Release();
    map_.Release();
}

}  // namespace lumora
