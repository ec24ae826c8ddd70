/*
 * Reads and writes single key=value entries of an INI file under the XDG config folder, reading
 * the whole file into lines on every call. Section and key names match ignoring case, and lines
 * that begin with ';' or '#' are comments. A write replaces the first matching entry in place, or
 * adds the entry after the last non-blank line of a matching section, or appends a new section.
 * The lines are then written to a temporary file, and Commit on that file finishes the write.
 */
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>
#include <vector>

#include "platform/regular_file.h"
#include "platform/temporary_file.h"

namespace lumora {
namespace {

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    // The name inside the brackets is trimmed too, so "[ Video ]" names the section "Video".
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

// Splits a "key = value" line; false for comments and lines without '='.
bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') return false;
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) return false;
    key = Trim(trimmed.substr(0, equals));
    // Only the first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c".
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* in = OpenRegularFileStream(path.c_str());
    if (in == nullptr) return lines;
    std::string line;
    // At EOF the loop body runs once more only when a last line without a newline is pending. That
    // line is kept, and no empty line is added after a final newline.
    for (int c = std::fgetc(in); c != EOF || !line.empty(); c = std::fgetc(in)) {
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // Drops the carriage return of a CRLF line ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
        if (c == EOF) break;
    }
    std::fclose(in);
    return lines;
}

}  // namespace

std::string GetProfilePath() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    // $HOME/.config is used instead, or "/.config" when HOME is unset.
    if (config_home != nullptr && config_home[0] == '/') {
        base = config_home;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/lumora/lumora.ini";
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& default_value) {
    bool in_section = false;
    // A missing or unreadable file gives no lines, so the default comes back. The first matching
    // entry wins, and a section that appears twice is searched in both places.
    for (const std::string& line : ReadLines(GetProfilePath())) {
        if (const auto name = SectionName(line)) {
            in_section = EqualIgnoringCase(*name, section);
            continue;
        }
        std::string entry_key, entry_value;
        if (in_section && SplitEntry(line, entry_key, entry_value) && EqualIgnoringCase(entry_key, key)) {
            return entry_value;
        }
    }
    return default_value;
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in the value would break the file's structure.
    if (value.find_first_of("\r\n") != std::string::npos) return false;

    const std::string path = GetProfilePath();
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = key + "=" + value;

    bool in_section = false;
    bool written = false;
    std::ptrdiff_t section_end = -1;  // index after the last line of the matching section
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = SectionName(lines[i])) {
            in_section = EqualIgnoringCase(*name, section);
            // Starting section_end just after the header puts an entry for an empty section
            // directly beneath it.
            if (in_section) section_end = static_cast<std::ptrdiff_t>(i) + 1;
            continue;
        }
        if (!in_section) continue;
        std::string entry_key, entry_value;
        if (SplitEntry(lines[i], entry_key, entry_value) && EqualIgnoringCase(entry_key, key)) {
            lines[i] = entry;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            section_end = static_cast<std::ptrdiff_t>(i) + 1;
        }
    }
    if (!written) {
        if (section_end >= 0) {
            lines.insert(lines.begin() + section_end, entry);
        } else {
            // With no matching section, a new one is appended at the end, its name spelled as the
            // caller gave it.
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }

    std::error_code error;
    const std::filesystem::path file(path);
    // With the error_code overload a failure does not throw, and its result is not checked here.
    std::filesystem::create_directories(file.parent_path(), error);
    TemporaryFile temporary;
    if (!temporary.Create(path)) return false;
    {
        std::ofstream out(temporary.name(), std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) return false;  // the temporary file goes with `temporary`
    }
    // Until Commit, the new lines exist only in the temporary file; the profile path itself is
    // never opened for writing here.
    return temporary.Commit();
}

}  // namespace lumora
