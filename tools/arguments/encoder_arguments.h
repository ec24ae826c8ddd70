#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "media/movie_encoder.h"

namespace lumora {

// The options of the tools that write movies through MovieEncoder, read the same way by each:
// --rate R, --aspect W:H, --crf N, --lossless. When arguments[index] is one of them, reads it and
// its value (moving index onto the value) into settings and returns true; false for any other
// argument. A missing or invalid value throws lumora::Failure naming the option.
bool TakeEncoderArgument(const std::vector<std::string>& arguments, std::size_t& index, EncoderSettings& settings);

// Whether an argument is one of those options followed by a value.
bool IsEncoderOptionWithValue(const std::string& argument);

// Throws for options that contradict each other (--crf with --lossless).
void CheckEncoderSettings(const EncoderSettings& settings);

// The options' lines for a tool's --help, each indented by six spaces.
extern const char kEncoderArgumentsHelp[];

}  // namespace lumora
