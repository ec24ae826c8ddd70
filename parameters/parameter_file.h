#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_file.h"

namespace lumora {

// Text values (file names, titles) hold at most this many characters; longer ones are refused, never
// cut short, so that a file name is never silently changed into another one.
inline constexpr std::size_t kMaxTextLength = 511;

// A keyword of more characters than this is never one of ours.
inline constexpr std::size_t kMaxKeywordLength = 63;

// A parameter file line holds at most this many characters; a longer line is read as several lines.
inline constexpr std::size_t kMaxLineLength = 255;

enum class ValueType : int { String = 0, Integer = 1, Real = 2, Hexadecimal = 3 };

// One row of a keyword table: the keyword, the field that receives its value, the field's type and
// what to do after each assignment (nothing when empty). `field` points to a std::string, an
// std::int32_t, a double or an std::uint32_t according to `type`; build rows with MakeKeywordEntry so
// that the two always agree.
struct KeywordEntry {
    const char* name = "";
    void* field = nullptr;
    ValueType type = ValueType::String;
    std::function<void()> on_change;
    // For a keyword that takes one of a few words: those words, listed when another is given.
    std::vector<std::string> choices;
};

KeywordEntry MakeKeywordEntry(const char* name, std::string& field, std::function<void()> on_change = {});
KeywordEntry MakeKeywordEntry(const char* name, std::int32_t& field, std::function<void()> on_change = {});
KeywordEntry MakeKeywordEntry(const char* name, double& field, std::function<void()> on_change = {});
// Integers given in hexadecimal (colours 0xRRGGBB).
KeywordEntry MakeHexadecimalEntry(const char* name, std::uint32_t& field, std::function<void()> on_change = {});

// Splits one line into its keyword and value. Returns false for comments, blank lines and lines that
// start with a character that can't begin a keyword.
bool SplitParameterLine(std::string_view line, std::string& keyword, std::string& value);

// The index of the first row whose name equals `keyword` ignoring case, or -1.
int FindKeyword(std::string_view keyword, std::span<const KeywordEntry> table);

// Converts `value_text` by the row's type and stores it in the row's field. Numbers are read in the C
// locale whatever the user's locale: integers like atoi (clamped to 32 bits), reals like atof,
// hexadecimal like strtoul in base 16 (optional 0x) with 32-bit unsigned results.
// Throws "Invalid keyword type", or a message naming the keyword when a text is too long.
void AssignValue(const std::string& value_text, const KeywordEntry& row);

// Receives the lines that help with a parameter file, each without its line feed: a warning about a
// value that is read otherwise than written, and, before a failure, what is likely meant.
using ParameterNotes = std::function<void(const std::string& line)>;

// Reads the file and assigns every value through the table, running each row's change action after
// its assignment. Throws "Could not open file for reading" and "Unrecognized keyword on line %d: %s".
// `notes` (when given) gets, naming the file and the line: a "Warning:" line for a number whose text
// is no number (`loops one` is read as 0, as it always was); before an unknown keyword's failure, the
// nearest keyword when one is near; before a refused choice (`fixation_src netwrok`), the words the
// keyword takes and the nearest of them.
void ReadParameterFile(const std::string& path, std::span<const KeywordEntry> table, const ParameterNotes& notes = {});

// Writes each row as "keyword = value" to the log file only, in table order. Throws
// "Invalid value type".
void EchoParameters(std::span<const KeywordEntry> table, LogFile& log);

}  // namespace lumora
