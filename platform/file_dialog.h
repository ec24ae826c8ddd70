#pragma once

#include <string>

namespace lumora {

enum class FileDialogResult { Chosen, Cancelled, Failed, Unavailable };

// Asks the user for one existing or new file name, starting in the current directory.
//
// With a graphical session (DISPLAY or WAYLAND_DISPLAY set) and zenity installed, zenity's file
// chooser is shown; it is started directly with an argument vector, never through a shell. Without
// them, the user is prompted on the console when standard input is a terminal (an empty line or the
// end of input cancels). Otherwise nobody can answer: `Unavailable`, which is no cancel by the user.
//
// A chosen name is returned as an absolute path in `chosen`, and its folder becomes the current
// directory. `Failed` means the dialog program itself failed (not the user cancelling).
FileDialogResult ShowOpenFileDialog(const std::string& filter_description, const std::string& filter_pattern,
                                    const std::string& title, std::string& chosen);

}  // namespace lumora
