#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// The luvtool commands. Each takes the arguments after its name, prints its report on standard
// output and throws lumora::Failure with the message for standard error.
using Arguments = std::vector<std::string>;

void RunInfo(const Arguments& arguments);
void RunImport(const Arguments& arguments);
void RunExport(const Arguments& arguments);
// Export to any other container than y4m; RunExport hands over when ExportsToY4m says no.
bool ExportsToY4m(const Arguments& arguments);
void RunEncodedExport(const Arguments& arguments);
void RunSynth(const Arguments& arguments);

// The two ways in of `import`: Lumora's own YUV4MPEG2 reader, and FFmpeg's libraries for the rest.
void ImportY4m(const std::string& in_name, const std::string& out_name);

// Throws lumora::Failure naming both files when the output is the same file as the input: a
// command would otherwise replace what it reads. "-" (standard input or output) is no file.
void RefuseOutputThatIsTheInput(const std::string& in_name, const std::string& out_name);

// A whole number in [minimum, maximum], named in the message when it isn't.
int32_t ParseNumber(const std::string& text, const char* what, int32_t minimum, int32_t maximum);

}  // namespace lumora
