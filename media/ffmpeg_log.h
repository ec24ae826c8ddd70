#pragma once

#include <string>

namespace lumora {

// FFmpeg's libraries often give the detail of a failure only in their log ("width not divisible by
// 2 (5x3)") and return a general code ("Generic error in an external library"). From the first call
// of KeepFfmpegLog on, the log is no longer printed: its last error line is kept instead, so that a
// failure message can carry it, and everything of lesser weight (progress, statistics) is dropped.
void KeepFfmpegLog();

// The last error line since the previous call ("libx264: width not divisible by 2 (5x3)"), then
// forgotten; empty when there was none.
std::string TakeFfmpegLogError();

}  // namespace lumora
