#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "files/bmp.h"
#include "tests/support/process.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::OtherFiles;
using test::Outcome;
using test::RunProcess;
using test::TestFolder;

Outcome Mapgen(const std::vector<std::string>& arguments, const TestFolder& folder) {
    std::vector<std::string> command{MAPGEN_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, {.folder = folder.path()});
}

struct MapCase {
    const char* name;
    std::vector<std::string> options;
    // The expected value at (x, y) of a 101 x 61 map whose width spans 40 degrees.
    std::function<int(int x, int y)> value;
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

// Computed the way the tool does, so that points on a disc's rim land on the same side.
double Eccentricity(int x, int y) { return std::sqrt(static_cast<double>((x - 50) * (x - 50) + (y - 30) * (y - 30))) * (40.0 / 101); }

std::vector<MapCase> MapCases() {
    return {
        {"Normal", {"--kind", "normal", "--degrees", "40"},
         [](int x, int y) { return static_cast<int>(std::lround(255 * 2.3 / (2.3 + Eccentricity(x, y)))); }},
        {"NormalWithItsOwnHalfPoint", {"--kind", "normal", "--degrees", "40", "--e2", "1"},
         [](int x, int y) { return static_cast<int>(std::lround(255 / (1 + Eccentricity(x, y)))); }},
        {"Tunnel", {"--kind", "tunnel", "--degrees", "40", "--radius", "5"},
         [](int x, int y) { return Eccentricity(x, y) <= 5 ? 255 : 0; }},
        {"Scotoma", {"--kind", "scotoma", "--degrees", "40", "--radius", "3.5"},
         [](int x, int y) { return Eccentricity(x, y) <= 3.5 ? 0 : 255; }},
        {"HemianopiaLeft", {"--kind", "hemianopia", "--side", "left"}, [](int x, int) { return x < 50 ? 0 : 255; }},
        {"HemianopiaRight", {"--kind", "hemianopia", "--side", "right"}, [](int x, int) { return x > 50 ? 0 : 255; }},
        {"Full", {"--kind", "full"}, [](int, int) { return 255; }},
    };
}

class MapgenKind : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapgenKind, WritesAGreyMapCentredOnItsMiddle) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    std::vector<std::string> arguments = {name, "--size", "101x61"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const Outcome result = Mapgen(arguments, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    Bitmap map;
    ASSERT_EQ(ReadBitmap(&map, name.c_str()), 1) << GetBitmapError();
    EXPECT_EQ(map.format, BitmapFormat::Grey8);
    EXPECT_EQ(map.width, 101);
    EXPECT_EQ(map.height, 61);
    int mismatches = 0;
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 101; ++x) {
            if (static_cast<int>(GetBitmapPixel(&map, x, y)) != GetParam().value(x, y) && ++mismatches < 5) {
                ADD_FAILURE() << "at " << x << ", " << y << ": " << GetBitmapPixel(&map, x, y) << " instead of "
                              << GetParam().value(x, y);
            }
        }
    }
    FreeBitmapPixels(&map);
}

INSTANTIATE_TEST_SUITE_P(Tools, MapgenKind, ::testing::ValuesIn(MapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mapgen, NormalIsFullDetailAtTheCentreAndFallsOff) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    ASSERT_EQ(Mapgen({name, "--size", "101x101", "--kind", "normal", "--degrees", "40"}, folder).status, 0);
    Bitmap map;
    ASSERT_EQ(ReadBitmap(&map, name.c_str()), 1);
    EXPECT_EQ(GetBitmapPixel(&map, 50, 50), 255u);
    EXPECT_EQ(GetBitmapPixel(&map, 0, 50), 27u);  // 50 pixels = 19.8 degrees out
    EXPECT_LT(GetBitmapPixel(&map, 0, 0), GetBitmapPixel(&map, 0, 50));
    FreeBitmapPixels(&map);
}

TEST(Mapgen, HelpNamesEveryOptionAndKind) {
    TestFolder folder;
    const Outcome help = Mapgen({"--help"}, folder);
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--size", "--kind", "--degrees", "--radius", "--side", "--e2", "normal", "tunnel",
                             "scotoma", "hemianopia", "full", "2.3"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(Mapgen({}, folder).status, 2);
}

TEST(Mapgen, RefusesIncompleteOrWrongOptionsAndWritesNothing) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{name, "--size", "10x10", "--kind", "normal"}, "--degrees D is required for --kind normal"},
        {{name, "--size", "10x10", "--kind", "tunnel", "--degrees", "20"}, "--radius R is required for --kind tunnel"},
        {{name, "--size", "10x10", "--kind", "hemianopia", "--side", "up"}, "--side left or --side right"},
        {{name, "--size", "10x10", "--kind", "blur"}, "unknown --kind blur"},
        {{name, "--size", "10by10", "--kind", "full"}, "invalid --size 10by10"},
        {{name, "--size", "10x10", "--kind", "normal", "--degrees", "-4"}, "invalid --degrees -4"},
        {{name, "--kind", "full"}, "--size WxH is required"},
        {{name, "--size", "50000x50000", "--kind", "full"}, "--size is too large for a bitmap file"},
        {{name, "--size", "10x10"}, "--kind is required"},
        {{name, "--size", "10x10", "--kind", "full", "--colour", "red"}, "unknown option --colour"},
        {{folder.File("no/such/folder/map.bmp"), "--size", "10x10", "--kind", "full"}, "Could not create"},
    };
    for (const Case& c : cases) {
        const Outcome result = Mapgen(c.arguments, folder);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumora
