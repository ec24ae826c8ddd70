#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lumora {

// The number of single-character insertions, deletions, substitutions and swaps of two neighbours
// that turn one word into the other, ignoring case ("fixation_scr" to "fixation_src" is 1).
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to `word` when it is near enough to be the likely intent of a typing
// slip (one edit for words of up to four characters, two up to eleven, three beyond); the first
// of equally near ones; empty when none is that near. A candidate equal to `word` ignoring case is
// not a slip and is never suggested.
std::string ClosestWord(std::string_view word, std::span<const std::string> candidates);

}  // namespace lumora
