#pragma once

namespace lumora {

class LogFile;
struct Parameters;

// One run: brings up the movie, the fixation source and log, the map and its masks, the pyramids,
// the screen, the cursor and the keyboard, in that order; runs the frame loop; prints the bits per
// pixel; and releases everything in the reverse order. On a failure everything that exists is
// released in reverse order before the failure leaves, so the desktop is back before the message
// is shown. Writes the fitted video rectangle, the depth actually used and the averaging window
// back into `parameters`.
void PerformRun(Parameters& parameters, LogFile& log);

}  // namespace lumora
