/*
 * Copies a run's parameters into the settings the mask builder and the foveation take, so that
 * every caller derives them the same way; the foveation settings also take the movie's colour kind
 * and frame count.
 */
#include "setup/engine_settings.h"

#include "playback/movie.h"
#include "parameters/parameters.h"

namespace lumora {

MaskSettings MaskSettingsOf(const Parameters& parameters) {
    MaskSettings settings;
    settings.pyramid_levels = parameters.pyramid_levels;
    settings.criterion = parameters.criterion;
    settings.region_width = parameters.region_width;
    settings.region_height = parameters.region_height;
    settings.mask_threshold = parameters.mask_threshold;
    // The parameter is an integer flag, so any non-zero value turns saving on.
    settings.save_masks = parameters.save_masks != 0;
    return settings;
}

FoveationSettings FoveationSettingsOf(const Parameters& parameters, const Movie& movie) {
    FoveationSettings settings;
    settings.grey = movie.grey();
    settings.movie_frames = movie.frames();
    settings.reverse = parameters.reverse != 0;
    settings.full_vision_loss = parameters.full_vision_loss != 0;
    settings.full_vision_loss_average_frames = parameters.full_vision_loss_average_frames;
    return settings;
}

}  // namespace lumora
