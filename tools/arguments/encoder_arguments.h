#pragma once

#include "media/movie_encoder.h"
#include "options/option_set.h"

namespace lumora {

// Declares the options of the tools that write movies, read the same way by each and whatever the
// output format: --rate R, --aspect W:H, --crf N, --preset NAME, --encoder-threads N, --lossless. --aspect 0:0 says "unknown" (what a
// y4m stream writes for it) and leaves the aspect not given.
void DeclareEncoderOptions(OptionSet& options, EncoderSettings* settings);

// Throws for options that contradict each other (--crf with --lossless).
void CheckEncoderSettings(const EncoderSettings& settings);

}  // namespace lumora
