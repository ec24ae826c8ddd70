/*
 * Reads a parameter file of keyword and value lines into a table of KeywordEntry rows, each
 * pointing at a typed field, and echoes the fields to a log. ReadParameterFile takes each line as
 * fgets would, splits it, finds the row ignoring case and converts the value into the field with
 * C-locale conversions. It notes a value that was not wholly a number, then runs the row's
 * on_change, which may throw. An unknown keyword throws after a note naming the nearest keyword.
 */
#include "parameters/parameter_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <strings.h>

#include "base/failure.h"
#include "parameters/closest_word.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

constexpr std::string_view kKeywordCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// Numbers in parameter files are written with '.' as the decimal point whatever the user's locale.
locale_t CLocale() {
    // Made once on first use and kept for the process; the _l conversions below take it so that a
    // value such as 2.5 reads the same under any LC_NUMERIC.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c_locale;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::int32_t ToInteger(const std::string& text) {
    // strtol_l stops at the first character that is not a digit and gives 0 when none leads, so
    // "12abc" is 12 and "" is 0. A long wider than 32 bits is clamped here, so "3000000000" gives
    // INT32_MAX.
    const long value = ::strtol_l(text.c_str(), nullptr, 10, CLocale());
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// strtoul in base 16 with a 32-bit unsigned long: a negative number wraps modulo 2^32, a number that
// does not fit gives 0xFFFFFFFF.
std::uint32_t ToHexadecimal(const std::string& text) {
    // Examples: "-1" is 1 negated, giving 0xFFFFFFFF. "-10" is 16 negated, giving 0xFFFFFFF0.
    // "0x1F" is 31, since strtoull in base 16 takes the prefix. "100000000" exceeds UINT32_MAX.
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only digits may follow the sign (strtoull would accept blanks or a second sign there).
    if (i >= text.size() || std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return 0;
    errno = 0;
    const unsigned long long magnitude = ::strtoull_l(text.c_str() + i, nullptr, 16, CLocale());
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

// The field pointer carries no type of its own; type records what it points to, and every cast in
// this file relies on the pair matching, as the typed MakeKeywordEntry overloads set them.
KeywordEntry MakeEntry(const char* name, void* field, ValueType type, std::function<void()> on_change) {
    KeywordEntry entry;
    entry.name = name;
    entry.field = field;
    entry.type = type;
    entry.on_change = std::move(on_change);
    return entry;
}

// One line as the C library's fgets reads it into a 256-byte buffer from a text-mode stream: at most
// 255 characters, the line feed included when it fits, a carriage return before a line feed dropped
// (files written on Windows). False at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    // A line longer than the limit ends early without its line feed, and its rest comes back from
    // the next call as a line of its own.
    while (line.size() < kMaxLineLength) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        // A carriage return followed by a line feed becomes one line feed; a lone one is kept, and
        // the character after it is pushed back for the next read.
        if (c == '\r') {
            const int next = std::fgetc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // Empty only when the end came before any character; a blank line still returns "\n".
    if (line.empty()) return false;
    // A line is a C string: nothing after a NUL byte counts.
    const auto nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    return true;
}

// Whether nothing but blanks, or blanks and a '#' note, follows a number's text.
bool OnlyANoteFollows(const char* rest) {
    while (IsBlank(*rest) || *rest == '\r') ++rest;
    return *rest == '\0' || *rest == '#';
}

// Whether the whole value (a '#' note after it aside) is a number of the row's type, or
// whether its conversion stopped early or found no number at all.
bool IsNumberText(const std::string& text, ValueType type) {
    // Unquoted values run to the line's end, so "4 # frames" must pass. end == start means the
    // conversion found no number, as for "" or "abc", and "12abc" fails because 'a' follows.
    const char* start = text.c_str();
    char* end = nullptr;
    switch (type) {
        case ValueType::String:
            return true;
        case ValueType::Integer:
            ::strtol_l(start, &end, 10, CLocale());
            break;
        case ValueType::Real:
            ::strtod_l(start, &end, CLocale());
            break;
        case ValueType::Hexadecimal: {
            // As ToHexadecimal reads it: digits right after the optional sign.
            std::size_t i = 0;
            while (i < text.size() && IsSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            if (i >= text.size() || std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
            ::strtoull_l(start + i, &end, 16, CLocale());
            break;
        }
    }
    return end != start && OnlyANoteFollows(end);
}

std::string ValueAsRead(const KeywordEntry& row) {
    // Formats the field after AssignValue, so the warning shows what the text became: "12abc" read
    // as 12, "abc" read as 0.
    char text[64];
    switch (row.type) {
        case ValueType::String:
            return *static_cast<const std::string*>(row.field);
        case ValueType::Integer:
            std::snprintf(text, sizeof text, "%d", *static_cast<const std::int32_t*>(row.field));
            break;
        case ValueType::Real:
            std::snprintf(text, sizeof text, "%g", *static_cast<const double*>(row.field));
            break;
        case ValueType::Hexadecimal:
            std::snprintf(text, sizeof text, "0x%08X", *static_cast<const std::uint32_t*>(row.field));
            break;
    }
    return text;
}

std::string KeywordSuggestion(const std::string& keyword, std::span<const KeywordEntry> table) {
    std::vector<std::string> names;
    for (const KeywordEntry& row : table) names.emplace_back(row.name);
    return ClosestWord(keyword, names);
}

std::string ChoicesHint(const std::string& value, const KeywordEntry& row) {
    // With choices linear and cubic and the value cubc, the hint is the row's name followed by
    // "cubc is none of linear, cubic; did you mean cubic?", since cubc is one edit from cubic.
    std::string hint = std::string(row.name) + " " + value + " is none of ";
    for (std::size_t i = 0; i < row.choices.size(); ++i) hint += (i == 0 ? "" : ", ") + row.choices[i];
    const std::string closest = ClosestWord(value, row.choices);
    if (!closest.empty()) hint += "; did you mean " + closest + "?";
    return hint;
}

// Closes the stream on every way out of ReadParameterFile, throws included; it is made only after
// the stream was checked for null.
class FileCloser {
public:
    explicit FileCloser(std::FILE* file) : file_(file) {}
    ~FileCloser() { std::fclose(file_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    std::FILE* file_;
};

}  // namespace

KeywordEntry MakeKeywordEntry(const char* name, std::string& field, std::function<void()> on_change) {
    return MakeEntry(name, &field, ValueType::String, std::move(on_change));
}

KeywordEntry MakeKeywordEntry(const char* name, std::int32_t& field, std::function<void()> on_change) {
    return MakeEntry(name, &field, ValueType::Integer, std::move(on_change));
}

KeywordEntry MakeKeywordEntry(const char* name, double& field, std::function<void()> on_change) {
    return MakeEntry(name, &field, ValueType::Real, std::move(on_change));
}

KeywordEntry MakeHexadecimalEntry(const char* name, std::uint32_t& field, std::function<void()> on_change) {
    return MakeEntry(name, &field, ValueType::Hexadecimal, std::move(on_change));
}

bool SplitParameterLine(std::string_view line, std::string& keyword, std::string& value) {
    keyword.clear();
    value.clear();
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A '#' after leading blanks makes the whole line a note.
    if (i < line.size() && line[i] == '#') return false;

    const std::size_t keyword_start = i;
    while (i < line.size() && kKeywordCharacters.find(line[i]) != std::string_view::npos) ++i;
    keyword.assign(line.substr(keyword_start, i - keyword_start));

    while (i < line.size() && (IsBlank(line[i]) || line[i] == '=')) ++i;
    if (i < line.size() && line[i] == '"') ++i;
    const std::size_t value_start = i;
    while (i < line.size() && line[i] != '"' && line[i] != '\n') ++i;
    value.assign(line.substr(value_start, i - value_start));
    return !keyword.empty();
}

int FindKeyword(std::string_view keyword, std::span<const KeywordEntry> table) {
    // A keyword longer than kMaxKeywordLength never matches; otherwise the first row equal to it
    // ignoring case wins.
    if (keyword.size() > kMaxKeywordLength) return -1;
    const std::string wanted(keyword);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (::strcasecmp(table[i].name, wanted.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

void AssignValue(const std::string& value_text, const KeywordEntry& row) {
    switch (row.type) {
        case ValueType::String:
            // Only text values throw here; numbers are never refused, only converted as far as
            // they go.
            if (value_text.size() > kMaxTextLength) {
                throw Failure("The value of " + std::string(row.name) + " is longer than 511 characters");
            }
            *static_cast<std::string*>(row.field) = value_text;
            return;
        case ValueType::Integer:
            *static_cast<std::int32_t*>(row.field) = ToInteger(value_text);
            return;
        case ValueType::Real:
            *static_cast<double*>(row.field) = ::strtod_l(value_text.c_str(), nullptr, CLocale());
            return;
        case ValueType::Hexadecimal:
            *static_cast<std::uint32_t*>(row.field) = ToHexadecimal(value_text);
            return;
    }
    throw Failure("Invalid keyword type");
}

void ReadParameterFile(const std::string& path, std::span<const KeywordEntry> table, const ParameterNotes& notes) {
    std::FILE* file = OpenRegularFileStream(path.c_str());
    if (file == nullptr) throw Failure("Could not open file for reading");
    FileCloser closer(file);
    const auto note = [&notes](const std::string& line) {
        if (notes) notes(line);
    };

    std::string line, keyword, value;
    // Every line ReadLine returns is counted, skipped ones too, so the numbers in messages match
    // the file's lines when none is over-long.
    for (int line_number = 1; ReadLine(file, line); ++line_number) {
        if (!SplitParameterLine(line, keyword, value)) continue;
        const std::string where = path + " line " + std::to_string(line_number) + ": ";
        const int index = FindKeyword(keyword, table);
        if (index < 0) {
            // The suggestion is noted before the throw, and only when ClosestWord finds a keyword
            // near enough; the Failure itself names just the line number and the keyword.
            const std::string closest = KeywordSuggestion(keyword, table);
            if (!closest.empty()) note(where + keyword + " is no keyword; did you mean " + closest + "?");
            throw Failure("Unrecognized keyword on line " + std::to_string(line_number) + ": " + keyword);
        }
        const KeywordEntry& row = table[static_cast<std::size_t>(index)];
        AssignValue(value, row);
        // The value stays what the conversion made of it, so that files written for earlier
        // versions behave as they did; the warning says what that was.
        if (!IsNumberText(value, row.type)) {
            note("Warning: " + where + row.name + " \"" + value + "\" is not a number; read as " + ValueAsRead(row));
        }
        // on_change runs after every assignment to its row, so a keyword given twice runs it
        // twice. A Failure from it is rethrown unchanged, and by then the field already holds the
        // new value.
        if (!row.on_change) continue;
        try {
            row.on_change();
        } catch (const Failure&) {
            if (!row.choices.empty()) note(where + ChoicesHint(value, row));
            throw;
        }
    }
    // ReadLine stops on a read error just as it does at the end, so the stream's error flag is
    // checked once the lines are done.
    if (std::ferror(file)) throw Failure("Could not open file for reading");
}

void EchoParameters(std::span<const KeywordEntry> table, LogFile& log) {
    for (const KeywordEntry& row : table) {
        // Each row is written in its type's form: reals with two decimals (2.5 as 2.50),
        // hexadecimals as eight upper-case digits (31 as 0x0000001F), and text in quotes.
        switch (row.type) {
            case ValueType::String:
                log.PrintLogOnly("%s = \"%s\"\n", row.name, static_cast<const std::string*>(row.field)->c_str());
                continue;
            case ValueType::Integer:
                log.PrintLogOnly("%s = %d\n", row.name, *static_cast<const std::int32_t*>(row.field));
                continue;
            case ValueType::Real:
                log.PrintLogOnly("%s = %0.2f\n", row.name, *static_cast<const double*>(row.field));
                continue;
            case ValueType::Hexadecimal:
                log.PrintLogOnly("%s = 0x%08X\n", row.name, *static_cast<const std::uint32_t*>(row.field));
                continue;
        }
        // Reached only for a type outside the four listed; it ends the echo at that row.
        throw Failure("Invalid value type");
    }
}

}  // namespace lumora
