#pragma once

#include <string>

namespace lumora {

// The user's own settings of the program, kept between runs in an INI file:
// $XDG_CONFIG_HOME/lumora/lumora.ini, or ~/.config/lumora/lumora.ini without XDG_CONFIG_HOME.
std::string GetProfilePath();

// The value of `key` in `[section]` of the profile, or `default_value` when the file, the section or
// the key is missing. Section and key names are matched ignoring case.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& default_value);

// Sets `key` in `[section]`, creating the folder, the file, the section or the key as needed and
// keeping every other line as it was. The file is replaced in one step (written beside it, then
// renamed) so that a crash never leaves half a profile. False when it can't be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

}  // namespace lumora
