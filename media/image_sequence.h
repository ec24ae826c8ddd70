#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

// The members of a numbered image sequence found on disk, from the lowest number to the highest.
// FFmpeg's image reader stops at the first number it can't open, so a member missing between them
// ends the movie there without a word; this is how a reader finds out.
struct SequenceMembers {
    int64_t first = 0;  // the lowest number found
    int64_t last = 0;   // the highest
    int64_t found = 0;  // files found from first to last
    int64_t first_missing = -1;  // the lowest number between first and last without a file; -1: none

    int64_t span() const { return last - first + 1; }
    int64_t missing() const { return span() - found; }
};

// Whether `pattern` names an image sequence the way FFmpeg's image reader takes it: one number
// field, %d or %0Nd ("frames/img%04d.png"), "%%" standing for a per cent sign.
bool IsSequencePattern(const std::string& pattern);

// The member of number `number`: "frames/img0005.png".
std::string SequenceMemberName(const std::string& pattern, int64_t number);

// The members in the pattern's folder whose names the pattern gives; nothing when `pattern` is no
// sequence pattern or no member is there.
std::optional<SequenceMembers> FindSequenceMembers(const std::string& pattern);

}  // namespace lumora
