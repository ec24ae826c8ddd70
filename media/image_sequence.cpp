#include "media/image_sequence.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>

namespace lumora {
namespace {

// A pattern taken apart: the text before the number field, its width (0: no zero padding), and the
// text after it, per cent signs unescaped.
struct PatternParts {
    std::string before;
    int width = 0;
    std::string after;
};

std::optional<PatternParts> SplitPattern(const std::string& pattern) {
    PatternParts parts;
    bool field_seen = false;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        std::string& text = field_seen ? parts.after : parts.before;
        if (pattern[at] != '%') {
            text += pattern[at];
            continue;
        }
        if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
            text += '%';
            ++at;
            continue;
        }
        // A second number field, or anything but %d and %0Nd, is no pattern FFmpeg's reader takes.
        if (field_seen) return std::nullopt;
        std::size_t end = at + 1;
        int width = 0;
        while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) != 0 && width < 100) {
            width = width * 10 + (pattern[end] - '0');
            ++end;
        }
        if (end >= pattern.size() || pattern[end] != 'd') return std::nullopt;
        parts.width = width;
        field_seen = true;
        at = end;
    }
    if (!field_seen) return std::nullopt;
    return parts;
}

std::string NumberText(int64_t number, int width) {
    char text[128];
    std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(number));
    return text;
}

}  // namespace

bool IsSequencePattern(const std::string& pattern) { return SplitPattern(pattern).has_value(); }

std::string SequenceMemberName(const std::string& pattern, int64_t number) {
    const std::optional<PatternParts> parts = SplitPattern(pattern);
    if (!parts) return pattern;
    return parts->before + NumberText(number, parts->width) + parts->after;
}

std::optional<SequenceMembers> FindSequenceMembers(const std::string& pattern) {
    const std::optional<PatternParts> parts = SplitPattern(pattern);
    // A number field in a folder's name is not followed.
    if (!parts || parts->after.find('/') != std::string::npos) return std::nullopt;
    const std::size_t slash = parts->before.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : parts->before.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? parts->before : parts->before.substr(slash + 1);
    std::set<int64_t> numbers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + parts->after.size() || !name.starts_with(prefix) ||
            !name.ends_with(parts->after)) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - parts->after.size());
        // Digits only, few enough to be a number FFmpeg counts to, written as the pattern writes it.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int64_t number = std::stoll(digits);
        if (NumberText(number, parts->width) == digits) numbers.insert(number);
    }
    if (numbers.empty()) return std::nullopt;
    SequenceMembers members;
    members.first = *numbers.begin();
    members.last = *numbers.rbegin();
    members.found = static_cast<int64_t>(numbers.size());
    int64_t expected = members.first;
    for (const int64_t number : numbers) {
        if (number != expected) {
            members.first_missing = expected;
            break;
        }
        ++expected;
    }
    return members;
}

}  // namespace lumora
