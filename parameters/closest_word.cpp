/*
 * Measures a case-blind edit distance that counts insertions, deletions, substitutions and swaps
 * of neighbours, and picks the nearest candidate within an allowance that grows with the word's
 * length.
 */
#include "parameters/closest_word.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace lumora {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::size_t AllowedEdits(std::size_t length) {
    // A four-letter word like "help" allows one edit, "threads" allows two, and "fixation_scr", at
    // twelve characters, allows three.
    if (length <= 4) return 1;
    if (length <= 11) return 2;
    return 3;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the table of distances between prefixes: the swap of two neighbours looks two
    // rows back.
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> before_previous(columns), previous(columns), current(columns);
    for (std::size_t j = 0; j < columns; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
                current[j] = std::min(current[j], before_previous[j - 2] + 1);
            }
        }
        // The two swaps rotate the rows: the finished row becomes previous, and current takes
        // stale values that the next pass overwrites from column 0 onward.
        std::swap(before_previous, previous);
        std::swap(previous, current);
    }
    // After the last swap, previous holds row a.size(); for an empty a it is still the first row,
    // giving b.size().
    return previous[b.size()];
}

std::string ClosestWord(std::string_view word, std::span<const std::string> candidates) {
    const std::size_t allowed = AllowedEdits(word.size());
    std::string closest;
    // best starts one past the allowance, so only candidates within it are taken. The strict <
    // keeps the first of equally near ones, and distance 0, meaning equal ignoring case, is passed
    // over.
    std::size_t best = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = EditDistance(word, candidate);
        if (distance > 0 && distance < best) {
            best = distance;
            closest = candidate;
        }
    }
    return closest;
}

}  // namespace lumora
