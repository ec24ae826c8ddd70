#pragma once

namespace lumora {

// The program's version, printed in the banner; parameter files name the version they were written
// for and are refused when it is newer than major + minor / 10.
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 7;

}  // namespace lumora
