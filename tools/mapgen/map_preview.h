#pragma once

#include <cstdint>
#include <vector>

#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/map_options.h"

namespace lumora {

// Writes --preview: the map in grey with red rings every 5 degrees (every 10 when the map reaches
// beyond 30 degrees), each labelled with its degrees, and, in green, the outline of the screen (or
// else of the movie) at its centre. A perimetry map is hatched in blue outside the convex hull of
// the tested points, where its values are the spline's extrapolation rather than measurements.
// `pixels` are the map's rows, `stride` bytes apart.
void WriteMapPreview(const MapOptions& options, const FieldMapping& mapping, const std::vector<uint8_t>& pixels,
                     int64_t stride);

}  // namespace lumora
