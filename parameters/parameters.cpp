/*
 * Builds the Parameters record of a run: MakeKeywordTable binds each parameter-file keyword to the
 * field of one record, ReadParameterFile fills those fields, and then file names are completed
 * with the start directory and fallbacks replace unusable values. LoadParameters adds the argument
 * check, a parameter-file dialog whose folder the profile remembers, dialogs for a missing movie
 * or map, the log file, the echo of every setting and test-opening of the movie and map.
 * LoadParametersWithoutDialogs keeps only reading, completion and fallbacks. The table rows point
 * into the record, so the record must not move while a table made from it is in use.
 */
#include "parameters/parameters.h"

#include "parameters/run_files.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "parameters/file_completion.h"
#include "parameters/movie_name_hint.h"
#include "parameters/select_file.h"
#include "base/failure.h"
#include "base/version.h"
#include "fixation/fixation_drivers.h"
#include "platform/current_directory.h"
#include "platform/profile.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

// Room for a text value and its terminating NUL, as the dialogs are told.
constexpr std::size_t kTextBufferSize = kMaxTextLength + 1;

// The profile entry that keeps the folder of the last chosen parameter file from one run to the
// next.
const char* const kProfileSection = "Lumora";
const char* const kProfileKey = "Directory";

// strcasecmp compares the bytes ignoring ASCII case, so the default "LUV_FILE" and a written
// "luv_file" compare equal.
bool EqualIgnoringCase(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

std::string ReadCurrentDirectory() {
    std::string directory = GetCurrentDirectory();
    // An empty result or one too long for a text value is refused rather than cut, since a
    // shortened folder would complete every relative file name into another place.
    if (directory.empty() || directory.size() > kMaxTextLength) throw Failure("Could not get current directory");
    return directory;
}

// The file names that are completed with the start directory, in the order they are completed. The
// plug-in library's name is left as written: the system's library loader searches for it.
void CompleteFileNames(Parameters& parameters) {
    // Each row pairs the keyword named in the failure message with the field it completes;
    // fixation_src_dll_filename is deliberately absent.
    const std::pair<const char*, std::string*> names[] = {
        {"log_filename", &parameters.log_filename},
        {"input_filename", &parameters.input_filename},
        {"resmap_filename", &parameters.resmap_filename},
        {"fixation_src_filename", &parameters.fixation_src_filename},
        {"fixation_log_filename", &parameters.fixation_log_filename},
        {"decoded_output_filename", &parameters.decoded_output_filename},
    };
    // The decoded frame name is a printf pattern: a '%' of the folder put in front of it is a plain
    // character there, not the start of a conversion.
    std::string pattern_directory;
    // Example: a start directory "/data/50%" becomes "/data/50%%", which the frame-name pattern
    // prints back as "/data/50%".
    for (const char c : parameters.start_directory) {
        pattern_directory += c;
        if (c == '%') pattern_directory += '%';
    }
    for (const auto& [keyword, name] : names) {
        // Only the decoded frame name gets the doubled folder; every other name takes the folder
        // exactly as it is.
        const bool pattern = name == &parameters.decoded_output_filename;
        // A false result means the completed name would not fit in a text value; the message names
        // the keyword so the user knows which line to shorten.
        if (!CompletePath(*name, pattern ? pattern_directory : parameters.start_directory)) {
            throw Failure("The completed name of " + std::string(keyword) + " is longer than 511 characters");
        }
    }
}

// Runs after reading, so it also catches values written in the file: an output_fps of 0 or below
// (a "0", or text read as 0) becomes 1, and an emptied network port gets 7480 back.
void ApplyFallbacks(Parameters& parameters) {
    if (parameters.output_fps <= 0) parameters.output_fps = 1.0;
    if (parameters.fixation_src_network_port.empty()) parameters.fixation_src_network_port = "7480";
}

// argument_count counts the program name too: 1 leaves parameter_file empty so that the dialog is
// offered, 2 takes the single argument, anything else is a usage failure.
void TakeParameterFileArgument(int argument_count, const char* const* arguments, Parameters& parameters) {
    if (argument_count == 2) {
        if (std::strlen(arguments[1]) > kMaxTextLength) {
            throw Failure("The parameter file name is longer than 511 characters");
        }
        parameters.parameter_file = arguments[1];
    } else if (argument_count != 1) {
        throw Failure("Usage: lumora [parameter_file]");
    }
}

// Asks for the parameter file in the folder the profile remembers, and remembers the folder of the
// chosen file (or the folder the user ended in) for the next run.
void ChooseParameterFile(Parameters& parameters) {
    // The start directory is the fallback when the profile has no entry; a remembered folder too
    // long for a text value is ignored and the start directory kept.
    std::string remembered = ReadProfileString(kProfileSection, kProfileKey, parameters.start_directory);
    if (remembered.size() <= kMaxTextLength) parameters.start_directory = remembered;
    // SelectFile opens in the current directory, so it has to be switched to the remembered folder
    // first.
    SetCurrentDirectory(parameters.start_directory);
    SelectFile(parameters.parameter_file, kTextBufferSize, {"LMR Parameter Files (*.lmr)", "*.lmr"},
               "Select Parameter File");
    // After the dialog the current directory is the chosen file's folder, or the folder the user
    // ended in on a cancel; it becomes the folder for completing names and the one remembered.
    parameters.start_directory = ReadCurrentDirectory();
    WriteProfileString(kProfileSection, kProfileKey, parameters.start_directory);
}

// A regular file that can be opened for reading: a folder, a FIFO or a device is no movie or map.
bool CanOpenForReading(const std::string& name) {
    // Opening the file, rather than only testing that it exists, checks both that it is a regular
    // file and that it may be read; the descriptor is closed at once.
    const int descriptor = OpenRegularFileForReading(name.c_str());
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

// The keyword table as a file is read with it: besides, it notes whether the file gives the viewing
// geometry, which the defaults only stand in for.
std::array<KeywordEntry, kKeywordCount> NotingTheViewingGeometry(std::array<KeywordEntry, kKeywordCount> table,
                                                                 Parameters& parameters) {
    // The table arrives by value, so only the copy handed to ReadParameterFile carries these
    // actions; the two rows have no action of their own in MakeKeywordTable, so nothing is
    // replaced.
    for (KeywordEntry& row : table) {
        const std::string_view name = row.name;
        // The actions capture the record by reference, so the record must outlive the returned
        // table.
        if (name == "screen_width_cm") row.on_change = [&parameters] { parameters.screen_width_given = true; };
        if (name == "resmap_degrees") row.on_change = [&parameters] { parameters.resmap_degrees_given = true; };
    }
    return table;
}

// Taking the entry by value lets a row with choices be built in one expression inside the table's
// initializer.
KeywordEntry WithChoices(KeywordEntry entry, std::vector<std::string> choices) {
    entry.choices = std::move(choices);
    return entry;
}


}  // namespace

// Each row binds a keyword to the field of the same name in p; the input and fixation_src rows
// also carry their allowed words, and their change actions set input_kind and fixation_kind as
// soon as each line is read.
std::array<KeywordEntry, kKeywordCount> MakeKeywordTable(Parameters& p) {
    return {{
        MakeKeywordEntry("version", p.version, [&p] { CheckVersion(p); }),
        MakeKeywordEntry("title", p.title),
        MakeKeywordEntry("log_filename", p.log_filename),
        WithChoices(MakeKeywordEntry("input", p.input, [&p] { SetInputKind(p); }), {"luv_file", "meteor2"}),
        MakeKeywordEntry("input_filename", p.input_filename),
        MakeKeywordEntry("resmap_filename", p.resmap_filename),
        MakeKeywordEntry("save_masks", p.save_masks),
        MakeKeywordEntry("text", p.text),
        MakeKeywordEntry("cursor", p.cursor),
        MakeKeywordEntry("text_x", p.text_x),
        MakeKeywordEntry("text_y", p.text_y),
        MakeHexadecimalEntry("text_foreground", p.text_foreground),
        MakeHexadecimalEntry("text_background", p.text_background),
        MakeKeywordEntry("output_fps", p.output_fps),
        MakeKeywordEntry("loops", p.loops),
        MakeKeywordEntry("reverse", p.reverse),
        MakeKeywordEntry("video_controller", p.video_controller),
        MakeKeywordEntry("video_width", p.video_width),
        MakeKeywordEntry("video_height", p.video_height),
        MakeKeywordEntry("video_bpp", p.video_bpp),
        MakeKeywordEntry("video_x1", p.video_x1),
        MakeKeywordEntry("video_y1", p.video_y1),
        MakeKeywordEntry("video_x2", p.video_x2),
        MakeKeywordEntry("video_y2", p.video_y2),
        MakeKeywordEntry("screen_width_cm", p.screen_width_cm),
        MakeKeywordEntry("resmap_degrees", p.resmap_degrees),
        MakeKeywordEntry("criterion", p.criterion),
        MakeKeywordEntry("region_width", p.region_width),
        MakeKeywordEntry("region_height", p.region_height),
        MakeKeywordEntry("mask_threshold", p.mask_threshold),
        MakeKeywordEntry("pyramid_levels", p.pyramid_levels),
        MakeKeywordEntry("max_mask_level", p.max_mask_level),
        MakeKeywordEntry("full_vision_loss", p.full_vision_loss),
        MakeKeywordEntry("full_vision_loss_average_frames", p.full_vision_loss_average_frames),
        MakeKeywordEntry("fixation_src_filename", p.fixation_src_filename),
        MakeKeywordEntry("fixation_src_dll_filename", p.fixation_src_dll_filename),
        MakeKeywordEntry("fixation_src_serial_port", p.fixation_src_serial_port),
        MakeKeywordEntry("fixation_src_network_port", p.fixation_src_network_port),
        WithChoices(MakeKeywordEntry("fixation_src", p.fixation_src, [&p] { SetFixationKind(p); }),
                    FixationSourceNames()),
        MakeKeywordEntry("fixation_log_filename", p.fixation_log_filename),
        MakeKeywordEntry("decoded_output_filename", p.decoded_output_filename),
    }};
}

void CheckVersion(const Parameters& parameters) {
    // Example: with major 2 and minor 3 the program is version 2.3, so a file that names version
    // 2.4 is refused.
    const double program_version = kVersionMajor + kVersionMinor / 10.0;
    if (program_version < parameters.version) {
        throw Failure("This parameter file requires a more recent \nversion of the lumora.");
    }
}

void SetInputKind(Parameters& parameters) {
    if (EqualIgnoringCase(parameters.input, "luv_file")) {
        parameters.input_kind = InputKind::LuvFile;
    } else if (EqualIgnoringCase(parameters.input, "meteor2")) {
        parameters.input_kind = InputKind::Meteor2;
    } else {
        // Any other word fails; the row's choices let the reader list luv_file and meteor2 before
        // this message.
        throw Failure("Invalid value for input");
    }
}

void SetFixationKind(Parameters& parameters) {
    // A null driver means the name is in no driver's entry.
    const FixationDriverEntry* driver = FindFixationDriver(parameters.fixation_src);
    if (driver == nullptr) throw Failure("Invalid value for fixation_src");
    parameters.fixation_kind = driver->kind;
}

Parameters LoadParameters(int argument_count, const char* const* arguments, LogFile& log) {
    Parameters parameters;
    TakeParameterFileArgument(argument_count, arguments, parameters);
    // Set before any dialog so the profile read has a fallback; initial_directory keeps the folder
    // to return to at the end.
    parameters.start_directory = ReadCurrentDirectory();
    parameters.initial_directory = parameters.start_directory;

    if (parameters.parameter_file.empty()) ChooseParameterFile(parameters);

    // The file's warnings reach the console as they come and the log file once it is open, so that
    // the record of the run says which values were read otherwise than written.
    std::vector<std::string> warnings;
    {
        // The plain table stays in scope until the echo below, while the copy from
        // NotingTheViewingGeometry is used only for reading.
        const auto table = MakeKeywordTable(parameters);
        if (!parameters.parameter_file.empty()) {
            log.Print("Parameter file = \"%s\"\n", parameters.parameter_file.c_str());
            ReadParameterFile(parameters.parameter_file, NotingTheViewingGeometry(table, parameters),
                              [&log, &warnings](const std::string& line) {
                                  log.Print("%s\n", line.c_str());
                                  // Only warnings are kept for the log: the hints before a failure
                                  // end loading anyway, since the failure is thrown.
                                  if (line.starts_with("Warning:")) warnings.push_back(line);
                              });
        } else {
            log.Print("No parameter file was specified.\n");
            log.Print("Default parameters will be used.\n");
        }

        // Names are completed before the output check and before the log is opened, so a relative
        // log name means a file in the start directory whatever folder the dialogs left current.
        CompleteFileNames(parameters);
        ApplyFallbacks(parameters);
        // The log file is the one output opened while loading; it is compared with every input,
        // including the fixation file or plug-in that the chosen fixation kind reads.
        RefuseOutputsThatAreInputs({{"log file", parameters.log_filename}}, InputFilesOf(parameters));
        if (!parameters.log_filename.empty()) log.Open(parameters.log_filename);
        // Log only, because every warning already went through log.Print as it was read.
        for (const std::string& warning : warnings) log.PrintLogOnly("%s\n", warning.c_str());

        // A movie is asked for only for luv file input given no name; a cancel ends loading with
        // "Cancelled".
        if (parameters.input_kind == InputKind::LuvFile && parameters.input_filename.empty() &&
            !SelectFile(parameters.input_filename, kTextBufferSize, {"LUV Files (*.luv)", "*.luv"},
                        "Select Video Input File")) {
            throw Failure("Cancelled");
        }
        if (parameters.resmap_filename.empty() &&
            !SelectFile(parameters.resmap_filename, kTextBufferSize, {"Bitmap Files (*.bmp)", "*.bmp"},
                        "Select Resolution Map File")) {
            throw Failure("Cancelled");
        }

        // Echoed after the dialogs, so the log records the names actually used.
        EchoParameters(table, log);
        log.Print("\n");
    }

    // Tested after the echo, so the log already lists every setting when this failure is reported;
    // the movie-name hints come just before it.
    if (parameters.input_kind == InputKind::LuvFile && !CanOpenForReading(parameters.input_filename)) {
        for (const std::string& line : MovieNameHint(parameters.input_filename)) log.Print("%s\n", line.c_str());
        throw Failure("Could not open input .luv file for reading");
    }
    if (!CanOpenForReading(parameters.resmap_filename)) {
        log.Print("Resolution map file: \"%s\"\n", parameters.resmap_filename.c_str());
        throw Failure("Could not open the resolution map file for reading");
    }
    // The dialogs may have changed the current directory; it goes back to where it was when
    // loading began.
    SetCurrentDirectory(parameters.initial_directory);
    return parameters;
}

Parameters LoadParametersWithoutDialogs(const std::string& parameter_file) {
    Parameters parameters;
    if (parameter_file.size() > kMaxTextLength) {
        throw Failure("The parameter file name is longer than 511 characters");
    }
    parameters.parameter_file = parameter_file;
    parameters.start_directory = ReadCurrentDirectory();
    parameters.initial_directory = parameters.start_directory;
    // No notes are passed, so warnings and hints are not shown; the viewing-geometry flags are
    // still set.
    ReadParameterFile(parameters.parameter_file, NotingTheViewingGeometry(MakeKeywordTable(parameters), parameters));
    CompleteFileNames(parameters);
    ApplyFallbacks(parameters);
    return parameters;
}

}  // namespace lumora
