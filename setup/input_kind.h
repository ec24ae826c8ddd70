#pragma once

#include "parameters/parameters.h"

namespace lumora {

// Whether the parameters' input can be shown: the LUV file input goes on; the meteor2 input (a
// frame grabber this system has no driver for) throws "The Matrox Meteor-2 is not supported", any
// other kind "Unknown input type".
void CheckInputKind(const Parameters& parameters);

}  // namespace lumora
