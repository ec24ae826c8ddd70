/*
 * Collects option declarations from the builder methods and parses command lines against them.
 * Each value option carries a reader closure that checks its text, stores the value and returns a
 * mistake or an empty string. Parse builds a CLI11 App from the declarations, sets the flags that
 * were given, refuses unknown options, runs each given option's reader on its last value and
 * returns the positional arguments. Names, Help and Synopsis present the same declarations, and
 * help lines take their place in Help only.
 */
#include "options/option_set.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "options/option_values.h"

namespace lumora {
namespace {

// %g gives the shortest usual form: 0.5 prints as "0.5" and 1000000 as "1e+06".
std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Whole ranges are always within int's, so they always have both ends.
std::string RangeText(WholeRange range) { return std::to_string(range.minimum) + " to " + std::to_string(range.maximum); }

// For example, minimum 0 above the minimum with no maximum reads "above 0"; minimum 1 with maximum
// 10 reads "1 to 10".
std::string RangeText(RealRange range) {
    if (std::isinf(range.maximum)) {
        return range.above_minimum ? "above " + NumberText(range.minimum) : NumberText(range.minimum) + " or more";
    }
    if (std::isinf(range.minimum)) return NumberText(range.maximum) + " or less";
    return (range.above_minimum ? "above " : "") + NumberText(range.minimum) + " to " + NumberText(range.maximum);
}

// An optional minus and digits, however many.
bool IsWholeNumberText(const std::string& text) {
    // A lone "-" has no digit after the minus, so it is refused.
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Reads a whole number in `range` (within int's) and hands it to `store`.
std::function<std::string(const std::string&)> WholeReader(WholeRange range, std::function<void(int)> store) {
    // Clamping the ends here also makes the messages show int's limits: a range reaching LLONG_MAX
    // reads "... to 2147483647".
    range.minimum = std::max<long long>(range.minimum, std::numeric_limits<int>::min());
    range.maximum = std::min<long long>(range.maximum, std::numeric_limits<int>::max());
    return [range, store = std::move(store)](const std::string& text) {
        long long value = 0;
        if (!ReadWholeNumber(text, &value)) {
            // Digits beyond what fits are a number, just out of range.
            if (!IsWholeNumberText(text)) return text + " is not a whole number";
            return text + " is out of range " + RangeText(range);
        }
        // `store` runs only for a value in range, so a refused value leaves the target as it was.
        if (value < range.minimum || value > range.maximum) return text + " is out of range " + RangeText(range);
        store(static_cast<int>(value));
        return std::string();
    };
}

}  // namespace

OptionSet& OptionSet::Declare(Declaration declaration) {
    // The first of the comma-separated names stands for the option in messages, in given_ and in
    // the help label: "--crf,-c" gives "--crf".
    declaration.name = declaration.names.substr(0, declaration.names.find(','));
    declarations_.push_back(std::move(declaration));
    return *this;
}

OptionSet& OptionSet::DeclareValue(const std::string& names, const std::string& value_name, const std::string& help,
                                   std::function<std::string(const std::string&)> read) {
    Declaration declaration;
    declaration.names = names;
    declaration.value_name = value_name;
    declaration.help = help;
    // The reader returns an empty string on success and otherwise the mistake that Parse puts
    // after the option's name.
    declaration.read = std::move(read);
    return Declare(std::move(declaration));
}

OptionSet& OptionSet::Flag(const std::string& names, bool* target, const std::string& help) {
    return Flag(names, target, true, help);
}

// `value` lets a flag clear a bool as well as set it, such as a "--no-..." flag given false.
OptionSet& OptionSet::Flag(const std::string& names, bool* target, bool value, const std::string& help) {
    Declaration declaration;
    declaration.names = names;
    declaration.help = help;
    declaration.flag = target;
    declaration.flag_value = value;
    return Declare(std::move(declaration));
}

OptionSet& OptionSet::Text(const std::string& names, const std::string& value_name, std::string* target,
                           const std::string& help) {
    // Parse refuses an empty value before any reader runs, so this never stores empty text.
    return DeclareValue(names, value_name, help, [target](const std::string& text) {
                        *target = text;
                        return std::string();
                    });
}

OptionSet& OptionSet::Whole(const std::string& names, const std::string& value_name, int* target, WholeRange range,
                            const std::string& help) {
    // Both Whole overloads share WholeReader's checks and messages; only the store into an int or
    // an optional differs.
    return DeclareValue(names, value_name, help, WholeReader(range, [target](int value) { *target = value; }));
}

OptionSet& OptionSet::Whole(const std::string& names, const std::string& value_name, std::optional<int>* target,
                            WholeRange range, const std::string& help) {
    // Storing makes the optional hold a value, so a caller can tell a given option from its
    // default.
    return DeclareValue(names, value_name, help, WholeReader(range, [target](int value) { *target = value; }));
}

OptionSet& OptionSet::Real(const std::string& names, const std::string& value_name, double* target, RealRange range,
                           const std::string& help) {
    return DeclareValue(names, value_name, help, [target, range](const std::string& text) {
                        double value = 0;
                        if (!ReadRealNumber(text, &value)) return text + " is not a number";
                        // With above_minimum the minimum itself is out of range, as "above 0"
                        // says.
                        const bool low = range.above_minimum ? !(value > range.minimum) : value < range.minimum;
                        if (low || value > range.maximum) return text + " is out of range " + RangeText(range);
                        *target = value;
                        return std::string();
                    });
}

OptionSet& OptionSet::Size(const std::string& names, const std::string& value_name, int32_t* width, int32_t* height,
                           const std::string& help) {
    return DeclareValue(names, value_name, help, [width, height](const std::string& text) {
                        // Size and Point share ReadNumberPair and differ in the separator and the
                        // boolean argument; this message asks for both numbers to be at least 1.
                        if (ReadNumberPair(text, 'x', true, width, height)) return std::string();
                        return text + " is not a size WxH with both at least 1 (e.g. 640x480)";
                    });
}

OptionSet& OptionSet::Point(const std::string& names, const std::string& value_name, int32_t* x, int32_t* y,
                            const std::string& help) {
    return DeclareValue(names, value_name, help, [x, y](const std::string& text) {
                        if (ReadNumberPair(text, ',', false, x, y)) return std::string();
                        return text + " is not a point X,Y (e.g. 160,240)";
                    });
}

OptionSet& OptionSet::Value(const std::string& names, const std::string& value_name, OptionReader read,
                            const std::string& expected, const std::string& help) {
    // `read` only answers yes or no, so the mistake is worded from `expected`, such as "... is not
    // a frame rate".
    return DeclareValue(names, value_name, help, [read = std::move(read), expected](const std::string& text) {
                        if (read(text)) return std::string();
                        return text + " is not " + expected;
                    });
}

// A help line has no names: Parse, Names and Synopsis skip it, and Help prints its text as it
// stands, without the margin.
OptionSet& OptionSet::HelpLine(const std::string& text) {
    Declaration declaration;
    declaration.help = text;
    declaration.help_line = true;
    declarations_.push_back(std::move(declaration));
    return *this;
}

std::vector<std::string> OptionSet::Parse(const std::vector<std::string>& arguments) {
    // Clearing given_ makes a second Parse report only the options of its own arguments.
    given_.clear();
    CLI::App app;
    // With no name, CLI11 removes its own help flag, so a tool can declare -h or --help like any
    // other option.
    app.set_help_flag();
    // Unknown options are kept, in their order, for the wording below rather than CLI11's.
    app.allow_extras();
    std::vector<CLI::Option*> parsed(declarations_.size(), nullptr);
    for (std::size_t i = 0; i < declarations_.size(); ++i) {
        const Declaration& declaration = declarations_[i];
        if (declaration.help_line) continue;
        if (declaration.flag != nullptr) {
            // CLI11 takes the comma-separated names as they are declared.
            parsed[i] = app.add_flag(declaration.names);
        } else {
            // Zero or one value, so that an option name after it is taken as the next option and not
            // as its value: the missing value is then worded like the one at the end.
            parsed[i] = app.add_option(declaration.names)->expected(0, 1)->multi_option_policy(
                CLI::MultiOptionPolicy::TakeAll);
        }
    }
    std::vector<std::string> positionals;
    app.add_option("positionals", positionals);
    // CLI11 takes its arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        // Any CLI11 parse failure becomes an OptionError carrying CLI11's own text.
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw OptionError(error.what());
    }
    // The flags first: they can't be wrong, and a tool may need them to report the rest (lumora's
    // --no-error-box).
    for (std::size_t i = 0; i < declarations_.size(); ++i) {
        const Declaration& declaration = declarations_[i];
        // A count of 0 means the option was not among the arguments.
        if (parsed[i] == nullptr || parsed[i]->count() == 0) continue;
        given_.insert(declaration.name);
        // A flag given twice just stores the same value again.
        if (declaration.flag != nullptr) *declaration.flag = declaration.flag_value;
    }
    // Only the first unknown option is named. By this point the flags have already been set, so a
    // tool can still honour them while reporting the unknown option.
    if (!app.remaining().empty()) throw OptionError("unknown option " + app.remaining().front());
    // Readers run in declaration order, not argument order, and the first mistake stops the rest.
    for (std::size_t i = 0; i < declarations_.size(); ++i) {
        const Declaration& declaration = declarations_[i];
        if (parsed[i] == nullptr || parsed[i]->count() == 0 || declaration.flag != nullptr) continue;
        const std::vector<std::string>& values = parsed[i]->results();
        // With expected(0, 1), an option given without a value yields an empty result. For
        // example, in "--crf --preset slow" --crf gets nothing and is refused here, as it would be
        // at the end of the arguments.
        if (values.empty() || std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); })) {
            throw OptionError("option " + declaration.name + " needs a value");
        }
        // TakeAll keeps every occurrence, but only the last is read: "--crf 20 --crf 23" stores
        // 23, and the 20 is never checked.
        const std::string mistake = declaration.read(values.back());
        if (!mistake.empty()) throw OptionError("option " + declaration.name + ": " + mistake);
    }
    return positionals;
}

std::vector<std::string> OptionSet::Names() const {
    std::vector<std::string> names;
    for (const Declaration& declaration : declarations_) {
        if (declaration.help_line) continue;
        std::size_t start = 0;
        // The `<=` lets the piece after the last comma be read as well. Empty pieces, as between
        // two commas, are skipped.
        while (start <= declaration.names.size()) {
            const std::size_t comma = declaration.names.find(',', start);
            const std::size_t end = comma == std::string::npos ? declaration.names.size() : comma;
            if (end > start) names.push_back(declaration.names.substr(start, end - start));
            start = end + 1;
        }
    }
    return names;
}

std::string OptionSet::Label(const Declaration& declaration) const {
    // An option with a value name gets a label such as "--crf N"; a flag gets its name alone.
    return declaration.value_name.empty() ? declaration.name : declaration.name + " " + declaration.value_name;
}

std::string OptionSet::Help(int indent) const {
    std::size_t width = 0;
    for (const Declaration& declaration : declarations_) {
        if (!declaration.help_line) width = std::max(width, Label(declaration).size());
    }
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    // Continuation lines of a multi-line help text start in this column, under the text of the
    // first line.
    const std::string column(static_cast<std::size_t>(indent) + width + 2, ' ');
    std::string help;
    for (const Declaration& declaration : declarations_) {
        if (declaration.help_line) {
            help += declaration.help + "\n";
            continue;
        }
        std::string label = Label(declaration);
        // Every label is padded to the longest label plus two spaces, so all help texts start in
        // one column.
        label.resize(width + 2, ' ');
        help += margin + label;
        // A newline inside a help text continues the text at the help column rather than at the
        // left edge.
        for (const char c : declaration.help) help += c == '\n' ? "\n" + column : std::string(1, c);
        help += "\n";
    }
    return help;
}

std::string OptionSet::Synopsis() const {
    std::string synopsis;
    for (const Declaration& declaration : declarations_) {
        if (declaration.help_line) continue;
        if (!synopsis.empty()) synopsis += " ";
        // Each option appears bracketed in declaration order, as in "[--crf N] [--lossless]".
        synopsis += "[" + Label(declaration) + "]";
    }
    return synopsis;
}

}  // namespace lumora
