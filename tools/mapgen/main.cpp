// mapgen: resolution maps for common losses of the visual field, as 8-bit grey bitmaps centred on
// the map's middle (the pixel at width / 2, height / 2, which the program lays on the fixation
// point). 255 keeps full detail, 0 only the coarsest blur.

#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/run_tool.h"
#include "engine/map_value_levels.h"
#include "files/bmp.h"
#include "options/option_set.h"
#include "platform/temporary_file.h"
#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/map_kinds.h"
#include "tools/mapgen/map_options.h"
#include "tools/mapgen/map_preview.h"

namespace lumora {
namespace {

std::string Usage() {
    return "Usage: mapgen OUT.bmp (--size WxH | --movie WxH) --kind KIND [options]\n"
           "       mapgen --explain --distance-cm D --screen-cm W --screen-px N [--levels L]\n"
           "\n"
           "Writes an 8-bit grey resolution map of W x H pixels centred on its middle pixel\n"
           "(W/2, H/2); 255 keeps full detail, 0 only the coarsest blur.\n"
           "\n"
           "Options (before or after OUT.bmp):\n" +
           MapOptionsHelp() +
           "\n"
           "Files are written under a temporary name and appear only when complete.\n";
}

// Prints the table of which pyramid level each map value keeps, using only the geometry and
// options.levels.
void Explain(const MapOptions& options) {
    // lumora's default criterion and mask_threshold; only the weights depend on the criterion.
    const double criterion = 0.5;
    const int mask_threshold = 0;
    std::fputs(MapValueTable(PixelsPerDegree(options.geometry), options.levels, criterion, mask_threshold).c_str(),
               stdout);
}

void Run(const MapOptions& options) {
    if (options.explain) {
        Explain(options);
        return;
    }
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 1001 gives a stride of 1004, and
    // the padding bytes stay 0.
    const int64_t stride = (static_cast<int64_t>(options.width) + 3) / 4 * 4;
    // With no geometry and no --degrees, degrees is 0 and the mapping gives 0 everywhere;
    // CheckOptions allows that only for kinds that need no eccentricity.
    const FieldMapping mapping = options.has_geometry() ? FieldMapping::Flat(options.geometry)
                                                        : FieldMapping::Linear(options.degrees / options.width);
    // Several makers keep a reference to mapping, so value must not outlive this function.
    const MapValue value = options.kind->make(options, mapping);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(stride * options.height));
    for (int64_t y = 0; y < options.height; ++y) {
        for (int64_t x = 0; x < options.width; ++x) {
            // Offsets are taken from width / 2 and height / 2: a width of 4 gives dx from -2 to 1,
            // and the pixel at (width/2, height/2) gets offset 0.
            pixels[static_cast<std::size_t>(y * stride + x)] = value(x - options.width / 2, y - options.height / 2);
        }
    }
    Bitmap map{options.width, options.height, static_cast<int32_t>(stride), pixels.data(), BitmapFormat::Grey8};
    TemporaryFile temporary;
    // The map goes to a temporary name first; it appears under out_name only when Commit succeeds.
    if (!temporary.Create(options.out_name)) throw Failure(temporary.error());
    if (!WriteBitmap(&map, temporary.name().c_str())) {
        throw Failure("Could not write " + options.out_name + ": " + GetBitmapError());
    }
    // The preview is written before the commit, so if the preview fails, no map appears either.
    if (!options.preview_name.empty()) WriteMapPreview(options, mapping, pixels, stride);
    if (!temporary.Commit()) throw Failure(temporary.error());
    std::printf("%s: %d x %d, %s\n", options.out_name.c_str(), options.width, options.height, options.kind->name);
    if (options.has_geometry()) {
        std::printf("For the parameter file (with video_width %d):\n", options.geometry.screen_px);
        std::printf("screen_width_cm %.4f\n", options.geometry.screen_cm);
        // These two lines, with video_width, make the program report the geometry's viewing
        // distance for this map's width.
        std::printf("resmap_degrees %.4f\n", ResmapDegrees(options.geometry, options.width));
    }
}

}  // namespace
}  // namespace lumora

// With no arguments, the usage goes to stderr as a usage mistake; with --help, it goes to stdout
// as a success.
int main(int argc, char** argv) {
    return lumora::RunTool("mapgen", argc, argv, [](const std::vector<std::string>& arguments) {
        // Set up before any file is created, so that a temporary file from this run can be removed
        // when a stop signal arrives.
        lumora::RemoveTemporaryFilesOnStopSignals();
        if (arguments.empty()) {
            std::fputs(lumora::Usage().c_str(), stderr);
            return lumora::kToolUsageMistake;
        }
        const lumora::MapOptions options = lumora::ReadCommandLineOf([&] { return lumora::ReadMapOptions(arguments); });
        // ReadMapOptions returns early on --help, before any checks, so the help is printed even
        // when the rest of the command line is incomplete.
        if (options.help) {
            std::fputs(lumora::Usage().c_str(), stdout);
            return lumora::kToolSucceeded;
        }
        lumora::Run(options);
        return lumora::kToolSucceeded;
    });
}
