/*
 * Turns a MovieDamage into report lines, at most one per finding, always in the same order:
 * concealed frames, undecodable frames, a cut-short file, then a sequence gap. Count and
 * MemberName build the singular or plural counts and the bare member names these lines use.
 */
#include "media/movie_damage.h"

namespace lumora {
namespace {

std::string Count(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A member's own name, without the folder the pattern already names.
std::string MemberName(const std::string& pattern, int64_t number) {
    const std::string name = SequenceMemberName(pattern, number);
    // When the name has no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    return name.substr(name.rfind('/') + 1);
}

}  // namespace

std::vector<std::string> DescribeMovieDamage(const std::string& shown_name, const std::string& pattern,
                                             const MovieDamage& damage) {
    std::vector<std::string> lines;
    // This text is shared by the concealed and undecodable lines: with 100 frames it reads " of
    // 100 frames".
    const std::string of_frames = " of " + Count(damage.frames, "frame", "frames");
    if (damage.concealed > 0) {
        lines.push_back(shown_name + ": " + std::to_string(damage.concealed) + of_frames +
                        (damage.concealed == 1 ? " was" : " were") + " damaged and concealed by the decoder");
    }
    if (damage.undecodable > 0) {
        lines.push_back(shown_name + ": " + std::to_string(damage.undecodable) + of_frames +
                        " could not be decoded and " + (damage.undecodable == 1 ? "is" : "are") + " left out");
    }
    // Frames minus undecodable ones is the count delivered. For example, with 100 frames and 3
    // undecodable, the line says "97 frames were decoded".
    if (damage.cut_short) {
        lines.push_back(shown_name + ": the file ends inside a frame (cut short, or still being written); " +
                        Count(damage.frames - damage.undecodable, "frame was", "frames were") + " decoded");
    }
    // With members 1 to 10 and 8 found, the span is 10 and 2 are missing, so the line says "2 of
    // the 10 members … are missing".
    if (damage.sequence_gap) {
        const SequenceMembers& members = *damage.sequence_gap;
        lines.push_back(shown_name + ": " + std::to_string(members.missing()) + " of the " +
                        std::to_string(members.span()) + " members " + MemberName(pattern, members.first) + " to " +
                        MemberName(pattern, members.last) + (members.missing() == 1 ? " is" : " are") +
                        " missing, the first " + MemberName(pattern, members.first_missing) +
                        "; the movie ends before it, after " + Count(damage.frames, "frame", "frames"));
    }
    return lines;
}

}  // namespace lumora
