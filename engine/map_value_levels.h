#pragma once

#include <string>
#include <vector>

namespace lumora {

// What a run of map values keeps of the pyramid, as the blending masks decide it: mask k is 255
// where a value v has v x 2^k >= 255 and 0 where v x 2^(k+1) <= 255, so every value keeps one level
// in full (the finest whose mask is 255 there, else the coarsest) and at most one finer level in
// part, with that level's mask value as its weight out of 255.
struct MapValueBand {
    int first_value = 0;  // map values first_value ... last_value, both included
    int last_value = 0;
    int full_level = 0;
    int part_level = -1;  // -1: no level in part
    int least_weight = 0;  // the part level's mask values over the band
    int most_weight = 0;
};

// The bands from 255 down to 0 for a pyramid of `levels` levels and the masks' `criterion` and
// `mask_threshold` (a mask value not above the threshold is 0); each band holds the values that keep
// the same levels. Empty when `levels` is outside 2 to 16 or the criterion outside 0 < c <= 1, which
// the engine refuses.
std::vector<MapValueBand> MapValueBands(int levels, double criterion, int mask_threshold);

// The Nyquist frequency of level `level` in cycles per degree: one sample of that level spans 2^level
// pixels, so it carries at most pixels_per_degree / 2^(level + 1) cycles per degree.
double LevelCutoff(double pixels_per_degree, int level);

// The bands as the text lumora and mapgen print, one line per band with the cutoff of its level in
// full, after a heading; empty when MapValueBands is.
std::string MapValueTable(double pixels_per_degree, int levels, double criterion, int mask_threshold);

}  // namespace lumora
