#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"

namespace lumora {

// A command line the tool can't follow: an unknown option, an option without its value, or a value
// that isn't one the option takes. Its text has no tool name; the tool puts its own before it and
// exits with its usage status.
class OptionError : public Failure {
public:
    using Failure::Failure;
};

struct WholeRange {
    long long minimum = std::numeric_limits<long long>::min();
    long long maximum = std::numeric_limits<long long>::max();
};

// Real numbers from `minimum` (or above it, when `above_minimum`) to `maximum`.
struct RealRange {
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    bool above_minimum = false;

    static RealRange Any() { return {}; }
    static RealRange Above(double minimum) { return {minimum, std::numeric_limits<double>::infinity(), true}; }
    static RealRange AtLeast(double minimum) { return {minimum, std::numeric_limits<double>::infinity(), false}; }
};

// Reads an option's value into its target; false when the text is not such a value.
using OptionReader = std::function<bool(const std::string& text)>;

// The options of one executable, each declared once, as a line of its own: its name (aliases after
// a comma: "--help,-h"), the name of its value in the help text, where the value goes, the values it
// takes, and its help text (lines after the first start with '\n'). Parsing, the wording of every
// mistake, the help lines and the synopsis all come from the declarations. Options may stand before,
// between or after the positional arguments. Given twice, the last one counts.
//
// The wordings, each after the tool's name:
//   unknown option --x
//   option --x needs a value                       (none follows it, or an empty one)
//   option --threads: 0 is out of range 1 to 8
//   option --threads: two is not a whole number    (the other kinds name what they take)
class OptionSet {
public:
    // A flag sets *target to `value` when given.
    OptionSet& Flag(const std::string& names, bool* target, const std::string& help);
    OptionSet& Flag(const std::string& names, bool* target, bool value, const std::string& help);
    // Any text but an empty one.
    OptionSet& Text(const std::string& names, const std::string& value_name, std::string* target,
                    const std::string& help);
    OptionSet& Whole(const std::string& names, const std::string& value_name, int* target, WholeRange range,
                     const std::string& help);
    OptionSet& Whole(const std::string& names, const std::string& value_name, std::optional<int>* target,
                     WholeRange range, const std::string& help);
    OptionSet& Real(const std::string& names, const std::string& value_name, double* target, RealRange range,
                    const std::string& help);
    // WxH, both at least 1.
    OptionSet& Size(const std::string& names, const std::string& value_name, int32_t* width, int32_t* height,
                    const std::string& help);
    // X,Y.
    OptionSet& Point(const std::string& names, const std::string& value_name, int32_t* x, int32_t* y,
                     const std::string& help);
    // A value of the tool's own kind (a frame rate, a ratio); `expected` completes "V is not ...".
    OptionSet& Value(const std::string& names, const std::string& value_name, OptionReader read,
                     const std::string& expected, const std::string& help);
    // A line of the help text between the options, as it is (indent included).
    OptionSet& HelpLine(const std::string& text);

    // Reads the options into their targets and returns the positional arguments in their order.
    // Throws OptionError.
    std::vector<std::string> Parse(const std::vector<std::string>& arguments);

    // Every option's names, aliases included, in the order of the declarations: for a tool that
    // suggests the nearest one to an unknown option.
    std::vector<std::string> Names() const;

    // Whether the last Parse met the option (by its first name).
    bool Given(const std::string& name) const { return given_.count(name) != 0; }

    // One line per option, "--name VALUE" at `indent` and its help text in a column after the
    // longest of them, with the help lines between.
    std::string Help(int indent) const;

    // "[--name VALUE] [--flag] ...", in the order of the declarations.
    std::string Synopsis() const;

private:
    struct Declaration {
        std::string names;
        std::string name;  // the first of the names
        std::string value_name;
        std::string help;
        bool* flag = nullptr;  // set for a flag
        bool flag_value = true;
        // Reads a value; returns the mistake's wording after "option --x: ", or nothing.
        std::function<std::string(const std::string& text)> read;
        bool help_line = false;
    };

    OptionSet& Declare(Declaration declaration);
    OptionSet& DeclareValue(const std::string& names, const std::string& value_name, const std::string& help,
                            std::function<std::string(const std::string&)> read);
    std::string Label(const Declaration& declaration) const;

    std::vector<Declaration> declarations_;
    std::set<std::string> given_;
};

}  // namespace lumora
