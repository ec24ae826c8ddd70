#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// The readers of the value kinds that OptionSet declares. Each reads the whole text or nothing:
// false leaves its targets alone.

// A whole number written in decimal, sign allowed ("8", "-2").
bool ReadWholeNumber(const std::string& text, long long* value);

// A finite decimal number ("2.3", "-4", "1e3").
bool ReadRealNumber(const std::string& text, double* value);

// Two whole numbers around a separator, "640x480" or "160,240"; with `positive`, both at least 1.
bool ReadNumberPair(const std::string& text, char separator, bool positive, int32_t* first, int32_t* second);

}  // namespace lumora
