#pragma once

#include <string>
#include <vector>

#include "media/movie_encoder.h"

namespace lumora {

// The luvtool commands. Each takes the arguments after its name, prints its report on standard
// output and throws lumora::Failure with the message for standard error.
using Arguments = std::vector<std::string>;

void RunInfo(const Arguments& arguments);
void RunImport(const Arguments& arguments);
void RunExport(const Arguments& arguments);
void RunSynth(const Arguments& arguments);

// Each command's reading of its arguments alone, as its Run begins: throws lumora::Failure
// (OptionError for the option grammar) for arguments the command can't follow, and touches no file.
void CheckInfoArguments(const Arguments& arguments);
void CheckImportArguments(const Arguments& arguments);
void CheckExportArguments(const Arguments& arguments);
void CheckSynthArguments(const Arguments& arguments);

// Each command's part of luvtool --help, its options' lines taken from the declarations its Run reads.
std::string InfoUsage();
std::string ImportUsage();
std::string ExportUsage();
std::string SynthUsage();

// The two ways in of `import`: Lumora's own YUV4MPEG2 reader, and FFmpeg's libraries for the rest.
void ImportY4m(const std::string& in_name, const std::string& out_name);

// The two ways out of `export`: Lumora's own YUV4MPEG2 writer, with the stream's F and A fields as
// N:D ("30:1", "1:1"), and FFmpeg's libraries for every other container.
void ExportY4m(const std::string& in_name, const std::string& out_name, const std::string& rate,
               const std::string& aspect);
void ExportEncoded(const std::string& in_name, const std::string& out_name, const EncoderSettings& settings);

// Throws lumora::Failure naming both files when the output is the same file as the input: a
// command would otherwise replace what it reads. "-" (standard input or output) is no file.
void RefuseOutputThatIsTheInput(const std::string& in_name, const std::string& out_name);

}  // namespace lumora
