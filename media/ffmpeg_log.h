#pragma once

#include <string>

namespace lumora {

// FFmpeg's libraries often give the detail of a failure only in their log ("width not divisible by
// 2 (5x3)") and return a general code ("Generic error in an external library"). From the first call
// of KeepFfmpegLog on, the log is no longer printed: its last error line is kept instead, so that a
// failure message can carry it, and everything of lesser weight (progress, statistics) is dropped.
// The movie decoder and encoder both turn it on: a damaged movie makes the decoder log a line per
// broken block, which printed would bury the program's own lines (the warning that counts the
// damage, a failure's reason and message) and land on a stream of its own.
void KeepFfmpegLog();

// The last error line since the previous call ("libx264: width not divisible by 2 (5x3)"), then
// forgotten; empty when there was none.
std::string TakeFfmpegLogError();

}  // namespace lumora
