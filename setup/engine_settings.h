#pragma once

#include "engine/frame_foveation.h"
#include "engine/mask_set_holder.h"

namespace lumora {

class Movie;
struct Parameters;

// The engine's settings as a run's parameters give them; the program and the offline renderer
// foveate with the same ones.
MaskSettings MaskSettingsOf(const Parameters& parameters);
FoveationSettings FoveationSettingsOf(const Parameters& parameters, const Movie& movie);

}  // namespace lumora
