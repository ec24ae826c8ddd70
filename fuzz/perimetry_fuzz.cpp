// mapgen's perimetry field reader on any file, read as `mapgen --kind perimetry --field FILE` reads
// it; a field that loads is solved and spread over a small map, every pixel of which must come out
// a finite sensitivity.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fuzz/input_file.h"
#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/map_options.h"
#include "tools/mapgen/perimetry_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (!fuzz::WriteInputFile(data, size)) return 0;
    // A map small enough for every input, wide enough (80 degrees) to reach past most tested points.
    const MapOptions options = ReadMapOptions(
        {"map.bmp", "--size", "24x16", "--kind", "perimetry", "--field", fuzz::InputPath(), "--degrees", "80"});
    try {
        const PerimetryField field = PerimetryField::Load(options.field_name);
        const FieldMapping mapping = FieldMapping::Linear(options.degrees / options.width);
        for (std::int64_t y = 0; y < options.height; ++y) {
            for (std::int64_t x = 0; x < options.width; ++x) {
                const FieldPoint point = mapping.At(x - options.width / 2, y - options.height / 2);
                const double db = field.Sensitivity(point.x, point.y);
                if (!std::isfinite(db)) std::abort();
                static_cast<void>(MapValueOfDecibels(db, options.db_blind, options.db_normal));
            }
        }
    } catch (const Failure&) {
    }
    return 0;
}
