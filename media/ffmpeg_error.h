#pragma once

#include <string>

namespace lumora {

// FFmpeg's own text for one of its negative error codes ("Invalid data found when processing input").
std::string FfmpegErrorText(int code);

}  // namespace lumora
