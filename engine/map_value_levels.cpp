/*
 * Works out, for every map value from 255 down to 0, which pyramid levels the blending masks keep,
 * and prints the result as a table. LevelsOfValue asks GetBlendingRatio about each mask from the
 * coarse end. MapValueBands merges neighbouring values that keep the same levels into bands.
 * MapValueTable turns the bands into text, giving each full level's cutoff from LevelCutoff.
 * Nothing is kept between calls.
 */
#include "engine/map_value_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/mask.h"

namespace lumora {
namespace {

// These are the bounds MapValueBands accepts; kMostLevels also sizes its sigma and frequency
// arrays.
constexpr int kFewestLevels = 2;
constexpr int kMostLevels = 16;

// The levels one map value keeps, from the masks' values at it (thresholded as the masks are).
MapValueBand LevelsOfValue(int value, int levels, const double* sigmas, const double* frequencies, double criterion,
                           int mask_threshold) {
    MapValueBand band;
    band.first_value = band.last_value = value;
    // When no mask is 255 at this value, the coarsest level, which has no mask, is the one kept in
    // full.
    band.full_level = levels - 1;
    // A finer mask is never above a coarser one at the same value, so the scan from the coarse end
    // stops at the first mask below 255: that one, when not 0, is the only level in part.
    for (int k = levels - 2; k >= 0; --k) {
        int weight = 0;
        // With n = levels the masks are 0 to levels - 2, from the same arrays CreateMasks builds
        // for levels - 1 masks. Example with 4 levels and value 100: mask 2 is 255 (100 x 4 >=
        // 255) and mask 1 is partial (100 x 2 < 255 < 100 x 4), so level 2 is kept in full and
        // level 1 in part.
        GetBlendingRatio(k, value, levels, sigmas, frequencies, criterion, &weight);
        // This thresholds the weight the way CreateMasks does, so the table matches the masks in
        // use.
        if (weight <= mask_threshold) weight = 0;
        if (weight == 255) {
            band.full_level = k;
        } else if (weight > 0) {
            band.part_level = k;
            band.least_weight = band.most_weight = weight;
        }
        if (weight < 255) break;
    }
    return band;
}

}  // namespace

std::vector<MapValueBand> MapValueBands(int levels, double criterion, int mask_threshold) {
    std::vector<MapValueBand> bands;
    // The negated test also refuses a NaN criterion.
    if (levels < kFewestLevels || levels > kMostLevels || !(criterion > 0.0 && criterion <= 1.0)) return bands;
    double sigmas[kMostLevels];
    double frequencies[kMostLevels];
    if (!GetCriticalFrequencies(levels, sigmas, frequencies, criterion)) return bands;
    // Values are scanned downwards, so a merged band's first_value moves down while last_value
    // stays at the highest value the band holds.
    for (int value = 255; value >= 0; --value) {
        const MapValueBand here = LevelsOfValue(value, levels, sigmas, frequencies, criterion, mask_threshold);
        if (!bands.empty() && bands.back().full_level == here.full_level &&
            bands.back().part_level == here.part_level) {
            MapValueBand& band = bands.back();
            band.first_value = value;
            // Weights are tracked only for bands with a part level; the other bands keep 0 and 0.
            if (here.part_level >= 0) {
                band.least_weight = std::min(band.least_weight, here.least_weight);
                band.most_weight = std::max(band.most_weight, here.most_weight);
            }
        } else {
            bands.push_back(here);
        }
    }
    return bands;
}

// ldexp(2.0, level) is 2^(level + 1); at 60 pixels per degree, level 2 gives 60 / 8 = 7.5 cycles
// per degree.
double LevelCutoff(double pixels_per_degree, int level) { return pixels_per_degree / std::ldexp(2.0, level); }

std::string MapValueTable(double pixels_per_degree, int levels, double criterion, int mask_threshold) {
    const std::vector<MapValueBand> bands = MapValueBands(levels, criterion, mask_threshold);
    // Nothing is printed when MapValueBands refused the parameters.
    if (bands.empty()) return "";
    char line[640];  // room for any finite number in %.2f
    std::snprintf(line, sizeof line,
                  "What each map value keeps at %.2f pixels per degree with %d pyramid levels\n"
                  "(a level's cutoff is its Nyquist frequency, pixels per degree / 2^(level + 1)):\n",
                  pixels_per_degree, levels);
    std::string table = line;
    table += "  map values  level in full  cutoff c/deg  level in part (weight of 255)\n";
    bool blends = false;
    for (const MapValueBand& band : bands) {
        char values[16];
        if (band.first_value == band.last_value) {
            std::snprintf(values, sizeof values, "%d", band.first_value);
        } else {
            std::snprintf(values, sizeof values, "%d-%d", band.first_value, band.last_value);
        }
        char part[48] = "-";
        if (band.part_level >= 0) {
            // The closing note about weights is printed only when at least one band blends a level
            // in part.
            blends = true;
            if (band.least_weight == band.most_weight) {
                std::snprintf(part, sizeof part, "%d (%d)", band.part_level, band.least_weight);
            } else {
                std::snprintf(part, sizeof part, "%d (%d-%d)", band.part_level, band.least_weight, band.most_weight);
            }
        }
        std::snprintf(line, sizeof line, "  %-10s  %-13d  %12.2f  %s\n", values, band.full_level,
                      LevelCutoff(pixels_per_degree, band.full_level), part);
        table += line;
    }
    if (blends) {
        std::snprintf(line, sizeof line,
                      "A value v asks for v / 255 x %.2f cycles per degree; the level in part is blended in\n"
                      "with the weight that gives the pair that cutoff in the masks' response model.\n",
                      LevelCutoff(pixels_per_degree, 0));
        table += line;
    }
    return table;
}

}  // namespace lumora
