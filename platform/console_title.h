#pragma once

#include <string>

namespace lumora {

// The title text with every control character removed (the C0 set, DEL, and the C1 set in its
// UTF-8 form), so that a title taken from a parameter file can't send escape sequences to the
// terminal.
std::string RemoveControlCharacters(const std::string& text);

// Sets the terminal window's title, only when standard output is a terminal.
void SetConsoleTitle(const std::string& title);

}  // namespace lumora
