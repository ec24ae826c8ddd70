#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "parameters/parameter_file.h"
#include "base/log_file.h"
#include "fixation/fixation_kind.h"

namespace lumora {

enum class InputKind : int { LuvFile = 0, Meteor2 = 1 };

// Every setting of a run: one field per keyword of the parameter file (same name, same order as the
// keyword table), with the defaults a run gets from a file that does not mention the keyword.
struct Parameters {
    double version = 0.0;  // not a setting: 0 unless the file names the version it was written for
    std::string title;
    std::string log_filename = "lmrlogfile.txt";
    std::string input = "LUV_FILE";
    std::string input_filename;
    std::string resmap_filename;
    std::int32_t save_masks = 0;
    std::int32_t text = 1;
    std::int32_t cursor = 1;
    std::int32_t text_x = 10;
    std::int32_t text_y = 10;
    std::uint32_t text_foreground = 0xFFFFFF;
    std::uint32_t text_background = 0x7F7F7F;
    double output_fps = 10000.0;
    std::int32_t loops = -1;
    std::int32_t reverse = 0;
    std::int32_t video_controller = 0;
    std::int32_t video_width = 640;
    std::int32_t video_height = 480;
    std::int32_t video_bpp = 0;
    std::int32_t video_x1 = 0;
    std::int32_t video_y1 = 0;
    std::int32_t video_x2 = 0;
    std::int32_t video_y2 = 0;
    double screen_width_cm = 40.0;
    double resmap_degrees = 80.0;
    double criterion = 0.5;
    std::int32_t region_width = 16;
    std::int32_t region_height = 32;
    std::int32_t mask_threshold = 0;
    std::int32_t pyramid_levels = 5;
    std::int32_t max_mask_level = 5;
    std::int32_t full_vision_loss = 0;
    std::int32_t full_vision_loss_average_frames = 15;
    std::string fixation_src_filename;
    std::string fixation_src_dll_filename;
    std::string fixation_src_serial_port = "COM1";
    std::string fixation_src_network_port = "7480";
    std::string fixation_src = "CURSOR";
    std::string fixation_log_filename;
    std::string decoded_output_filename;

    std::string parameter_file;                   // empty when there is none
    InputKind input_kind = InputKind::LuvFile;    // from `input`
    FixationKind fixation_kind = FixationKind::Cursor;  // from `fixation_src`
    // Whether the file gave the viewing geometry, rather than leaving the defaults.
    bool screen_width_given = false;     // from `screen_width_cm`
    bool resmap_degrees_given = false;   // from `resmap_degrees`
    std::string start_directory;    // relative file names are completed with this folder
    std::string initial_directory;  // current when loading began, current again when it ends
};

inline constexpr std::size_t kKeywordCount = 41;

// The keyword table over one record, in the order of lookup and of the echo. The rows point into
// `parameters`, which must stay where it is while the table is used.
std::array<KeywordEntry, kKeywordCount> MakeKeywordTable(Parameters& parameters);

// The change actions of the table. Each throws its message for a value it refuses.
void CheckVersion(const Parameters& parameters);
void SetInputKind(Parameters& parameters);
void SetFixationKind(Parameters& parameters);

// Fills a record for a run of the program: defaults, the parameter file named by argument 1 or chosen
// in a dialog (whose folder the profile remembers), dialogs for a missing movie or map, completed
// file names, the log file opened, every setting echoed to it, and the movie and map test-opened.
// Throws the message of the first failure.
Parameters LoadParameters(int argument_count, const char* const* arguments, LogFile& log);

// Reads a parameter file for a program that has no dialogs and no log file (such as an offline
// renderer): the same defaults, parser and keywords as LoadParameters, relative file names completed
// with the current directory, `output_fps` and `fixation_src_network_port` defaulted the same way.
// Nothing is printed, asked, opened or tested. Throws the same parser messages.
Parameters LoadParametersWithoutDialogs(const std::string& parameter_file);

}  // namespace lumora
