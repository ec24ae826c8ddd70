// The option grammar every executable shares: options anywhere among the positional arguments, the
// value kinds with their ranges, the wording of each mistake, and the help built from the same
// declarations.
#include <gtest/gtest.h>

#include "options/option_set.h"
#include "tests/support/failure_of.h"

namespace lumora {
namespace {

using test::FailureOf;

// One option of each kind on a single OptionSet, each writing into a field whose initial value
// shows whether a parse touched it.
struct Declared {
    bool stream = false;
    // Starts true so that --no-late, declared to store false, visibly changes it.
    bool late = true;
    std::string log;
    int threads = 4;
    double radius = 0;
    double inner = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::string odd;
    OptionSet set;

    // The declaration order fixes the order of Names, Help and Synopsis; the HelpLine appears only
    // in Help.
    Declared() {
        set.Flag("--stream,-s", &stream, "read from disk")
            .Flag("--no-late", &late, false, "read early")
            .Text("--log", "FILE", &log, "the log\nits second line")
            .Whole("--threads", "N", &threads, {1, 8}, "threads")
            .HelpLine("  Geometry:")
            .Real("--radius", "R", &radius, RealRange::Above(0), "radius")
            .Real("--inner", "R", &inner, RealRange::Any(), "inner")
            .Size("--size", "WxH", &width, &height, "size")
            .Point("--at", "X,Y", &x, &y, "point")
            .Value("--odd", "N", [this](const std::string& text) {
                // Returning false makes the parse fail with the description "an odd-length text"
                // in its message, as the mistakes test shows.
                if (text.size() % 2 == 0) return false;
                odd = text;
                return true;
            }, "an odd-length text", "odd");
    }
};

TEST(OptionSetTest, OptionsStandAnywhereAmongThePositionalArguments) {
    Declared d;
    // "-5.5" and "-3,7" are taken as values because they follow options that need one, and a lone
    // "-" stays positional.
    const std::vector<std::string> positionals = d.set.Parse(
        {"--threads", "2", "in", "-s", "--inner", "-5.5", "-", "--size", "64x48", "--at", "-3,7", "out",
         "--threads", "3", "--no-late", "--log", "run.csv", "--odd", "abc"});
    EXPECT_EQ(positionals, (std::vector<std::string>{"in", "-", "out"}));
    EXPECT_TRUE(d.stream);
    EXPECT_FALSE(d.late);
    EXPECT_EQ(d.threads, 3);  // the last one counts
    EXPECT_EQ(d.inner, -5.5);
    EXPECT_EQ(d.log, "run.csv");
    EXPECT_EQ(d.odd, "abc");
    EXPECT_EQ(std::vector<int32_t>({d.width, d.height, d.x, d.y}), std::vector<int32_t>({64, 48, -3, 7}));
    // Given answers by the primary name even though only the alias -s was written.
    EXPECT_TRUE(d.set.Given("--stream") && d.set.Given("--threads") && !d.set.Given("--radius"));
    EXPECT_EQ(d.radius, 0);  // untouched when not given
}

// An empty text or a following option name counts as a missing value, a number too big for an int
// is reported as out of range rather than as not whole, and "inf" is not a number even where any
// real is allowed.
TEST(OptionSetTest, EachMistakeHasOneWording) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"in", "--bogus", "out"}, "unknown option --bogus"},
        {{"-q"}, "unknown option -q"},
        {{"in", "--threads"}, "option --threads needs a value"},
        {{"--log", "--stream", "in"}, "option --log needs a value"},
        {{"--log", ""}, "option --log needs a value"},
        {{"--threads", "0"}, "option --threads: 0 is out of range 1 to 8"},
        {{"--threads", "-2"}, "option --threads: -2 is out of range 1 to 8"},
        {{"--threads", "99999999999999999999"}, "option --threads: 99999999999999999999 is out of range 1 to 8"},
        {{"--threads", "2x"}, "option --threads: 2x is not a whole number"},
        {{"--radius", "0"}, "option --radius: 0 is out of range above 0"},
        {{"--radius", "wide"}, "option --radius: wide is not a number"},
        {{"--inner", "inf"}, "option --inner: inf is not a number"},
        {{"--size", "0x5"}, "option --size: 0x5 is not a size WxH with both at least 1 (e.g. 640x480)"},
        {{"--at", "3"}, "option --at: 3 is not a point X,Y (e.g. 160,240)"},
        {{"--odd", "ab"}, "option --odd: ab is not an odd-length text"},
    };
    // A fresh Declared per case, so no earlier case's values leak in.
    for (const auto& c : cases) {
        Declared d;
        EXPECT_EQ(FailureOf([&] { d.set.Parse(c.arguments); }), c.message) << c.arguments.front();
        // A failed parse leaves threads at 4, including the range cases where a number was read.
        EXPECT_EQ(d.threads, 4) << c.arguments.front();
    }
}

TEST(OptionSetTest, HelpAndSynopsisComeFromTheDeclarations) {
    Declared d;
    // Every name, aliases too, and no help line: what a tool offers for an unknown option.
    EXPECT_EQ(d.set.Names(), (std::vector<std::string>{"--stream", "-s", "--no-late", "--log", "--threads", "--radius",
                                                       "--inner", "--size", "--at", "--odd"}));
    // Descriptions start in one column, two spaces past the longest "--threads N" (2 + 11 + 2 =
    // 15), and continuation lines of a description start there too; aliases are left out and the
    // help line is copied as written.
    EXPECT_EQ(d.set.Help(2),
              "  --stream     read from disk\n"
              "  --no-late    read early\n"
              "  --log FILE   the log\n"
              "               its second line\n"
              "  --threads N  threads\n"
              "  Geometry:\n"
              "  --radius R   radius\n"
              "  --inner R    inner\n"
              "  --size WxH   size\n"
              "  --at X,Y     point\n"
              "  --odd N      odd\n");
    // Each option appears in brackets with its value name, without aliases or help lines.
    EXPECT_EQ(d.set.Synopsis(),
              "[--stream] [--no-late] [--log FILE] [--threads N] [--radius R] [--inner R] [--size WxH] [--at X,Y] "
              "[--odd N]");
}

}  // namespace
}  // namespace lumora
