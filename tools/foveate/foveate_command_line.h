#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/movie_encoder.h"
#include "platform/worker_threads.h"

namespace lumora {

// What lumora-foveate was asked to do.
struct FoveateCommand {
    std::string parameter_file;
    std::string output_file;
    std::string gaze_file;  // --gaze: the fixation file for this run; empty: the parameter file's
    std::string gaze_samples;  // --gaze-samples: a tracker's timestamped recording
    std::optional<double> gaze_start_ms;  // --gaze-start: the samples' time of the first frame
    std::string replay;  // --replay: a live run's timing record, rendered row by row
    EncoderSettings encoder;
    bool stream = false;  // --stream: read the movie from disk as it is foveated
    bool keep_range = false;  // --keep-range: a decoded movie's samples as stored, as lumora's option
    bool keep_rotation = false;  // --keep-rotation: a decoded movie's pictures as stored, as lumora's option
    bool strict = false;  // --strict: a decoded movie's damage fails the run, as lumora's option
    int threads = DefaultWorkerThreadCount();  // --threads: the threads that share each frame's work
    bool help = false;
};

// Reads the arguments after the program's name; options may stand anywhere. Throws
// lumora::Failure with what is wrong.
FoveateCommand ReadFoveateCommand(const std::vector<std::string>& arguments);

// The usage line and the options, for --help and for a wrong command line.
std::string FoveateUsage();

}  // namespace lumora
