#pragma once

namespace lumora {

// Shows a failure's message in an error box captioned "Lumora" when the program runs on a real
// display; on the headless display (or with no display at all) it does nothing, the console line
// being the whole report.
void ShowErrorBox(const char* message);

}  // namespace lumora
