// luvtool: look into LUV movies, bring movies in from YUV4MPEG2 and every format the ffmpeg
// libraries read, out to YUV4MPEG2, and make synthetic movies.

#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/failure.h"
#include "platform/temporary_file.h"
#include "tools/arguments/encoder_arguments.h"
#include "tools/luvtool/commands.h"

namespace lumora {

const char kUsageStart[] =
    "Usage:\n"
    "  luvtool info FILE.luv\n"
    "      Size, frame count, grey or colour, and whether the file holds every frame.\n"
    "  luvtool import IN OUT.luv [--grey] [--size WxH] [--start SECONDS] [--duration SECONDS]\n"
    "                [--frames N] [--keep-range]\n"
    "      Converts a movie: the first video stream of any file the ffmpeg libraries read (mp4,\n"
    "      mkv, mov, avi, ...), an image sequence given as a pattern such as frames/img%04d.png,\n"
    "      or a YUV4MPEG2 stream (4:2:0: C420, C420jpeg, C420paldv, C420mpeg2; or Cmono;\n"
    "      progressive only), which IN.y4m or - (standard input) without options is read as.\n"
    "      Prints the frame rate and aspect it read. --grey keeps the luminance only (a movie\n"
    "      without colour is grey anyway); --size scales every frame; --start begins at the\n"
    "      first frame shown at or after that time; --duration and --frames stop after that\n"
    "      long or that many frames. Colours become full-range BT.601, which lumora shows, from\n"
    "      the movie's own range and matrix (its tags; untagged: limited range, BT.709 from 720\n"
    "      lines up, BT.601 below); the line \"Colours:\" says what was read and what converted.\n"
    "      --keep-range keeps the samples as stored. Chroma planes lose the extra last column\n"
    "      and row of odd sizes.\n"
    "  luvtool export IN.luv OUT.y4m [--rate N:D] [--aspect N:D]\n"
    "      Writes a YUV4MPEG2 stream (C420jpeg, or Cmono for a grey movie), repeating the last\n"
    "      chroma column and row for odd sizes. --rate is the frame rate (default 30:1), --aspect\n"
    "      the pixel aspect ratio (default 1:1). OUT may be - for standard output.\n"
    "  luvtool export IN.luv OUT.mp4 [--rate R] [--aspect W:H] [--crf N | --lossless]\n"
    "      Any other extension writes that container through FFmpeg's libraries (.mp4, .mov,\n"
    "      .mkv, .avi, .nut, .webm, ...): H.264 (libx264) where the container holds it, else\n"
    "      FFV1, else the container's own codec. Note that here --aspect is the picture's\n"
    "      display aspect, not the pixel aspect of y4m. Colours are written as video players\n"
    "      expect and show them: limited range, BT.601 (BT.709 from 720 lines up), tagged;\n"
    "      --lossless keeps the very planes, full-range BT.601, tagged so.\n";

// After the options of the encoded export.
const char kUsageEnd[] =
    "  luvtool synth OUT.luv --size WxH --frames N [--grey] [--constant Y]\n"
    "      A deterministic synthetic movie with fine detail at every scale, for demos and\n"
    "      benchmarks; --grey makes a grey movie, otherwise colour. --constant Y (0 to 255)\n"
    "      makes every pixel of every frame luminance Y without colour instead (for measuring\n"
    "      latency, see lumora-latency --help).\n"
    "  luvtool --help\n"
    "\n"
    "Bring your own movie: luvtool import movie.mp4 movie.luv (read through the ffmpeg\n"
    "libraries libavformat, libavcodec and libswscale; no ffmpeg program is needed).\n"
    "Interrupted by SIGINT or SIGTERM, a tool removes its unfinished output.\n"
    "Output files are written under a temporary name and appear only when complete.\n";

std::string Usage() { return std::string(kUsageStart) + kEncoderArgumentsHelp + kUsageEnd; }

int32_t ParseNumber(const std::string& text, const char* what, int32_t minimum, int32_t maximum) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum) {
        throw Failure("invalid " + std::string(what) + " " + text + " (expected a whole number from " +
                      std::to_string(minimum) + " to " + std::to_string(maximum) + ")");
    }
    return value;
}

}  // namespace lumora

int main(int argc, char** argv) {
    using namespace lumora;
    RemoveTemporaryFilesOnStopSignals();
    const Arguments all(argv + 1, argv + argc);
    if (all.empty()) {
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    const std::string& command = all[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    const Arguments rest(all.begin() + 1, all.end());
    for (const std::string& argument : rest) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
    }
    try {
        if (command == "info") {
            RunInfo(rest);
        } else if (command == "import") {
            RunImport(rest);
        } else if (command == "export") {
            RunExport(rest);
        } else if (command == "synth") {
            RunSynth(rest);
        } else {
            std::fprintf(stderr, "luvtool: unknown command %s\n\n%s", command.c_str(), Usage().c_str());
            return 2;
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "luvtool: %s\n", failure.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "luvtool: out of memory\n");
        return 1;
    }
    return 0;
}
