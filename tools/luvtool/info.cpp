/*
 * Prints a LUV file's size, frame count, colour kind and per-plane byte counts from its header. It
 * then compares the file's length on disk with the header plus the frames the header promises.
 * Extra bytes are only reported; a short file fails after the report.
 */
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

#include "base/failure.h"
#include "files/luv.h"
#include "options/option_set.h"
#include "tools/luvtool/commands.h"

namespace lumora {

std::string InfoUsage() {
    return "  luvtool info FILE.luv\n"
           "      Size, frame count, grey or colour, and whether the file holds every frame.\n";
}

namespace {

// The OptionSet declares nothing, so any option is refused as an unknown option. The one name is
// the file.
std::string ReadInfoArguments(const Arguments& arguments) {
    // No options, but an option is still worded as every tool words it.
    const std::vector<std::string> names = OptionSet().Parse(arguments);
    if (names.size() != 1) throw Failure("info needs one FILE.luv (see luvtool --help)");
    return names[0];
}

}  // namespace

void CheckInfoArguments(const Arguments& arguments) { ReadInfoArguments(arguments); }

void RunInfo(const Arguments& arguments) {
    const std::string name = ReadInfoArguments(arguments);
    LuvFile luv;
    if (!ReadLuvHeader(&luv, name.c_str())) throw Failure(name + ": " + luv.error);
    // Only the length is needed, so stat is used and the frames are never read.
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) throw Failure("Could not open " + name + " for reading");

    // Expected length is the header bytes plus LuvTotalSize for the header's frames.
    const int64_t expected = kLuvHeaderBytes + LuvTotalSize(&luv);
    const int64_t found = status.st_size;
    std::printf("%s: %d x %d, %d frames, %s\n", name.c_str(), luv.width, luv.height, luv.frames,
                luv.grey == 1 ? "grey (Y only, 8 bits per pixel)" : "colour (Y, U, V 4:2:0, 12 bits per pixel)");
    std::printf("frame: %" PRId64 " bytes (Y %" PRId64 ", U %" PRId64 ", V %" PRId64 ")\n", LuvFrameSize(&luv),
                LuvYPlaneSize(&luv), LuvUPlaneSize(&luv), LuvVPlaneSize(&luv));
    std::printf("file size: %" PRId64 " bytes, expected %" PRId64 ": ", found, expected);
    if (found == expected) {
        std::printf("complete\n");
    } else if (found > expected) {
        // Trailing bytes are reported but do not fail the command.
        std::printf("%" PRId64 " trailing bytes, which are ignored\n", found - expected);
    } else {
        std::printf("%" PRId64 " bytes short\n", expected - found);
        // Flushing stdout makes the report appear before the failure message.
        std::fflush(stdout);
        throw Failure(name + ": the file is " + std::to_string(expected - found) +
                      " bytes shorter than its frames; it can't be played");
    }
}

}  // namespace lumora
