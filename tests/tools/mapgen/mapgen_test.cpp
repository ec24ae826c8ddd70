#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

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
        {"Ring", {"--kind", "ring", "--degrees", "40", "--inner", "3", "--outer", "6.5"},
         [](int x, int y) { return Eccentricity(x, y) >= 3 && Eccentricity(x, y) <= 6.5 ? 0 : 255; }},
        {"QuadrantUpperLeft", {"--kind", "quadrant", "--quadrant", "upper-left"},
         [](int x, int y) { return x < 50 && y < 30 ? 0 : 255; }},
        {"QuadrantLowerRight", {"--kind", "quadrant", "--quadrant", "lower-right"},
         [](int x, int y) { return x > 50 && y > 30 ? 0 : 255; }},
        {"AltitudinalUpper", {"--kind", "altitudinal", "--side", "upper"}, [](int, int y) { return y < 30 ? 0 : 255; }},
        {"AltitudinalLower", {"--kind", "altitudinal", "--side", "lower"}, [](int, int y) { return y > 30 ? 0 : 255; }},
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

// On a flat screen a disc of R degrees has the radius D tan R in cm, times N / W in pixels.
// The radii below come from that formula, worked out apart from the tool (python3, math.tan).
TEST(Mapgen, ADiscOfRDegreesSubtendsRDegreesAtTheEye) {
    struct Case {
        std::string distance_cm, screen_cm, screen_px, radius;
        double radius_px;
    };
    const Case cases[] = {
        {"57", "53", "1280", "10", 242.732},   // 57 tan 10 = 10.051 cm, x 1280 / 53
        {"57", "53", "1920", "10", 364.099},   // the same disc on a 1920-pixel screen
        {"40", "40", "640", "30", 369.504},    // 40 tan 30 = 23.094 cm, x 16 px/cm: far from linear
        {"100", "30", "1920", "2.5", 279.430}, // 100 tan 2.5 = 4.366 cm, x 64 px/cm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen_px + " px, " + c.radius + " degrees");
        TestFolder folder;
        const std::string name = folder.File("map.bmp");
        const Outcome result = Mapgen({name, "--size", "801x801", "--kind", "scotoma", "--radius", c.radius,
                                       "--distance-cm", c.distance_cm, "--screen-cm", c.screen_cm, "--screen-px",
                                       c.screen_px},
                                      folder);
        ASSERT_EQ(result.status, 0) << result.err;
        Bitmap map;
        ASSERT_EQ(ReadBitmap(&map, name.c_str()), 1) << GetBitmapError();
        const int inside = static_cast<int>(std::floor(c.radius_px));
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            EXPECT_EQ(GetBitmapPixel(&map, 400 + dx * inside, 400 + dy * inside), 0u) << dx << ", " << dy;
            EXPECT_EQ(GetBitmapPixel(&map, 400 + dx * (inside + 1), 400 + dy * (inside + 1)), 255u) << dx << ", " << dy;
        }
        FreeBitmapPixels(&map);
    }
}

TEST(Mapgen, GeometryPrintsTheParameterLinesThatReportItsDistance) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    // --movie 1280x1024 gives a 2560 x 2048 map; 2 atan(2560 x 53 / 1280 / 2 / 57) = 85.8349 degrees.
    const Outcome result = Mapgen({name, "--movie", "1280x1024", "--kind", "full", "--distance-cm", "57",
                                   "--screen-cm", "53", "--screen-px", "1280"},
                                  folder);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("map.bmp: 2560 x 2048, full\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nscreen_width_cm 53.0000\nresmap_degrees 85.8349\n"), std::string::npos) << result.out;
    // Linear degrees keep their old output.
    const Outcome linear = Mapgen({name, "--size", "20x10", "--kind", "normal", "--degrees", "40"}, folder);
    EXPECT_EQ(linear.out, name + ": 20 x 10, normal\n");
}

// A field of tested points and the map values mapgen makes of it.
struct PerimetryCase {
    const char* name;
    const char* field;
    std::vector<std::string> options;
    std::vector<std::tuple<int, int, unsigned>> expected;  // x, y degrees; map value
};

// Makes a 101 x 101 perimetry map of the case's field with `options` and the case's own, checks
// its expected values, then hands the map to `more` for checks of a case's own.
void CheckPerimetryMap(const PerimetryCase& c, const std::vector<std::string>& options,
                       const std::function<void(const Bitmap& map)>& more = {}) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string field = folder.File("field.csv");
    test::WriteFile(field, c.field);
    const std::string name = folder.File("map.bmp");
    // One degree per pixel: the field's (x, y) is the map's (50 + x, 50 - y).
    std::vector<std::string> arguments = {name, "--size", "101x101", "--degrees", "101", "--kind", "perimetry",
                                          "--field", field};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome result = Mapgen(arguments, folder);
    ASSERT_EQ(result.status, 0) << result.err;
    Bitmap map;
    ASSERT_EQ(ReadBitmap(&map, name.c_str()), 1) << GetBitmapError();
    for (const auto& [x, y, value] : c.expected) {
        EXPECT_EQ(GetBitmapPixel(&map, 50 + x, 50 - y), value) << x << ", " << y;
    }
    if (more) more(map);
    FreeBitmapPixels(&map);
}

TEST(Mapgen, PerimetryInterpolatesBetweenTestedPoints) {
    // The first field rises linearly, 20 + x dB, which a thin-plate spline reproduces exactly:
    // value = 255 (20 + x) / 40 with --db-normal 40. Outside the outermost tested eccentricity
    // (14.14 degrees) a direction keeps its value there: (-20, 0) reads (-14.14, 0), 5.86 dB, 37;
    // (3, 30) reads (1.41, 14.07), 21.41 dB, 136.
    const PerimetryCase cases[] = {
        {"Plane", "x,y,db\n-10,-10,10\n10,-10,30\n-10,10,10\n10,10,30\n",
         {"--db-normal", "40"},
         {{-10, -10, 64}, {10, 10, 191}, {1, 0, 134}, {-4, 7, 102}, {6, -3, 166}, {-20, 0, 37}, {3, 30, 136}}},
        // A dip at fixation: tested values exactly, clamped at blind and normal.
        {"Dip", "# centre lost\n0,0,2\n-10,-10,31\n10,-10,31\n-10,10,31\n10,10,31\n",
         {"--db-blind", "5"},
         {{0, 0, 0}, {10, 10, 255}, {-10, 10, 255}}},
    };
    for (const PerimetryCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(CheckPerimetryMap(c, {}, [&](const Bitmap& map) {
            if (std::string(c.name) == "Dip") {
                const unsigned between = GetBitmapPixel(&map, 55, 45);
                EXPECT_GT(between, 0u);
                EXPECT_LT(between, 255u);
            }
        }));
    }
}

TEST(Mapgen, TheExampleFieldKeepsItsTestedValues) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    const Outcome result = Mapgen({name, "--size", "101x101", "--degrees", "101", "--kind", "perimetry", "--field",
                                   EXAMPLE_FIELD},
                                  folder);
    ASSERT_EQ(result.status, 0) << result.err;
    Bitmap map;
    ASSERT_EQ(ReadBitmap(&map, name.c_str()), 1) << GetBitmapError();
    // 26 dB at (-27, 3) is 255 x 26 / 30 = 221; the central points and the blind spot are 0 dB.
    EXPECT_EQ(GetBitmapPixel(&map, 50 - 27, 50 - 3), 221u);
    EXPECT_EQ(GetBitmapPixel(&map, 50 - 3, 50 - 3), 0u);
    EXPECT_EQ(GetBitmapPixel(&map, 50 + 15, 50 + 3), 0u);
    FreeBitmapPixels(&map);
}

// A preview read back as RGB.
struct Preview {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgb;

    std::tuple<int, int, int> pixel(int x, int y) const {
        const png_byte* p = &rgb[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3];
        return std::tuple<int, int, int>{p[0], p[1], p[2]};
    }
};

void ReadPreview(const std::string& file_name, Preview* preview) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, file_name.c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    preview->width = image.width;
    preview->height = image.height;
    preview->rgb.resize(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, preview->rgb.data(), 0, nullptr), 0) << image.message;
}

TEST(Mapgen, PreviewIsAPngOfTheMapWithRingsAndTheScreen) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    const std::string preview = folder.File("map.png");
    const Outcome result = Mapgen({name, "--movie", "320x256", "--kind", "full", "--distance-cm", "57", "--screen-cm",
                                   "53", "--screen-px", "320x256", "--preview", preview},
                                  folder);
    ASSERT_EQ(result.status, 0) << result.err;
    Preview picture;
    ASSERT_NO_FATAL_FAILURE(ReadPreview(preview, &picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 512u);
    const auto pixel = [&](int x, int y) { return picture.pixel(x, y); };
    // The map reaches beyond 30 degrees, so rings every 10: 57 tan 10 x 320 / 53 = 60.7 px and
    // 57 tan 20 x 320 / 53 = 125.3 px from the centre; the pixel left of each crossing is marked.
    EXPECT_EQ(pixel(320 + 60, 256), std::make_tuple(255, 0, 0));
    EXPECT_EQ(pixel(320 - 126, 256), std::make_tuple(255, 0, 0));
    EXPECT_EQ(pixel(320 + 30, 256), std::make_tuple(255, 255, 255));
    // The 320 x 256 screen centred on the map's middle: columns 160 and 479, rows 128 and 383.
    EXPECT_EQ(pixel(160, 300), std::make_tuple(0, 255, 0));
    EXPECT_EQ(pixel(479, 140), std::make_tuple(0, 255, 0));
    EXPECT_EQ(pixel(400, 383), std::make_tuple(0, 255, 0));
    EXPECT_EQ(pixel(159, 300), std::make_tuple(255, 255, 255));
}

// The pixels per degree at the centre, 2 D tan(0.5 degrees) N / W, and each level's Nyquist
// frequency, ppd / 2^(level + 1), worked out apart from the tool (python3, math.tan): 57 cm from a
// 53 cm screen of 1280 pixels gives 24.0269 px/degree, so 12.013, 6.007, 3.003, 1.502 and 0.751
// c/deg; 40 cm from a 40 cm screen of 640 pixels gives 11.1704, so 5.585, 2.793 and 1.396. The
// bands: mask k is full where v x 2^k >= 255 and 0 where v x 2^(k+1) <= 255; the weights are mask
// 0's 2 at 128, 253 at 254, 250 at 252 and 244 at 248.
TEST(Mapgen, ExplainPrintsTheLevelAndCutoffOfEachMapValue) {
    struct Case {
        std::vector<std::string> arguments;
        std::string table;
    };
    const std::string columns = "  map values  level in full  cutoff c/deg  level in part (weight of 255)\n";
    const Case cases[] = {
        {{"--distance-cm", "57", "--screen-cm", "53", "--screen-px", "1280"},
         "What each map value keeps at 24.03 pixels per degree with 5 pyramid levels\n"
         "(a level's cutoff is its Nyquist frequency, pixels per degree / 2^(level + 1)):\n" +
             columns +
             "  255         0                     12.01  -\n"
             "  128-254     1                      6.01  0 (2-253)\n"
             "  64-127      2                      3.00  1 (2-253)\n"
             "  32-63       3                      1.50  2 (2-250)\n"
             "  16-31       4                      0.75  3 (2-244)\n"
             "  0-15        4                      0.75  -\n"
             "A value v asks for v / 255 x 12.01 cycles per degree; the level in part is blended in\n"
             "with the weight that gives the pair that cutoff in the masks' response model.\n"},
        {{"--screen-px", "640x480", "--levels", "3", "--screen-cm", "40", "--distance-cm", "40"},
         "What each map value keeps at 11.17 pixels per degree with 3 pyramid levels\n"
         "(a level's cutoff is its Nyquist frequency, pixels per degree / 2^(level + 1)):\n" +
             columns +
             "  255         0                      5.59  -\n"
             "  128-254     1                      2.79  0 (2-253)\n"
             "  64-127      2                      1.40  1 (2-253)\n"
             "  0-63        2                      1.40  -\n"
             "A value v asks for v / 255 x 5.59 cycles per degree; the level in part is blended in\n"
             "with the weight that gives the pair that cutoff in the masks' response model.\n"},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        std::vector<std::string> arguments{"--explain"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome result = Mapgen(arguments, folder);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.table);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
    }
}

// Total deviation: 0 dB is normal (255), --db-blind (default -30) and below is 0, linear between.
// The first field is the plane -20 + x dB, which the spline reproduces: 255 (10 + x) / 30 by
// default, 255 x / 20 from x = 0 with --db-blind -20; beyond the outermost tested eccentricity
// (14.14 degrees) (20, 0) reads (14.14, 0), -5.86 dB, 205. The second keeps its tested values,
// a deviation above normal staying 255.
TEST(Mapgen, PerimetryReadsTotalDeviation) {
    const PerimetryCase cases[] = {
        {"Plane", "-10,-10,-30\n10,-10,-10\n-10,10,-30\n10,10,-10\n", {},
         {{-10, -10, 0}, {0, 0, 85}, {4, 0, 119}, {6, 3, 136}, {10, 10, 170}, {20, 0, 205}}},
        {"PlaneWithItsOwnBlindDeviation", "-10,-10,-30\n10,-10,-10\n-10,10,-30\n10,10,-10\n", {"--db-blind", "-20"},
         {{-3, 0, 0}, {0, 5, 0}, {4, 0, 51}, {8, -2, 102}, {12, 0, 153}}},
        {"DipAmongPointsAboveNormal", "0,0,-12\n-10,-10,2\n10,-10,2\n-10,10,2\n10,10,2\n", {},
         {{0, 0, 153}, {10, 10, 255}, {-10, -10, 255}}},
    };
    for (const PerimetryCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(CheckPerimetryMap(c, {"--values", "deviation"}));
    }
}

TEST(Mapgen, SensitivityIsTheDefaultOfValues) {
    TestFolder folder;
    const std::string field = folder.File("field.csv");
    test::WriteFile(field, "0,0,2\n-10,-10,31\n10,-10,24\n-10,10,31\n10,10,17\n");
    const std::vector<std::string> common = {"--size", "61x41", "--degrees", "60", "--kind", "perimetry", "--field",
                                             field, "--db-blind", "1", "--db-normal", "28"};
    std::vector<std::string> implicit = {folder.File("implicit.bmp")};
    implicit.insert(implicit.end(), common.begin(), common.end());
    std::vector<std::string> spelled = {folder.File("spelled.bmp"), "--values", "sensitivity"};
    spelled.insert(spelled.end(), common.begin(), common.end());
    ASSERT_EQ(Mapgen(implicit, folder).status, 0);
    ASSERT_EQ(Mapgen(spelled, folder).status, 0);
    EXPECT_EQ(test::ReadFile(folder.File("implicit.bmp")), test::ReadFile(folder.File("spelled.bmp")));
}

// 0.5 degrees per pixel on a 201 x 201 map: rings every 10 degrees (the map reaches 71 degrees),
// 20 pixels apart, and the square of tested points at +-10 degrees is +-20 pixels.
TEST(Mapgen, PreviewLabelsItsRingsAndHatchesWhatNoPointWasTestedIn) {
    struct Case {
        const char* name;
        std::vector<std::string> kind;
        bool hatched;
    };
    TestFolder folder;
    const std::string field = folder.File("field.csv");
    test::WriteFile(field, "-10,-10,30\n10,-10,30\n-10,10,30\n10,10,30\n");
    const Case cases[] = {
        {"Perimetry", {"--kind", "perimetry", "--field", field}, true},
        {"OtherKindsAreNotHatched", {"--kind", "full"}, false},
    };
    // The digits' glyphs, 3 x 5, each glyph pixel 2 x 2 on the screen.
    const std::vector<std::string> glyphs[] = {
        {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
        {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
        {"#.#", "#.#", "###", "..#", "..#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder.File("map.bmp");
        const std::string preview = folder.File("map.png");
        std::vector<std::string> arguments = {name, "--size", "201x201", "--degrees", "100.5", "--preview", preview};
        arguments.insert(arguments.end(), c.kind.begin(), c.kind.end());
        const Outcome result = Mapgen(arguments, folder);
        ASSERT_EQ(result.status, 0) << result.err;
        Preview picture;
        ASSERT_NO_FATAL_FAILURE(ReadPreview(preview, &picture));
        ASSERT_EQ(picture.width, 201u);
        ASSERT_EQ(picture.height, 201u);
        const auto pixel = [&](int x, int y) { return picture.pixel(x, y); };
        const auto white = std::make_tuple(255, 255, 255);
        const auto blue = std::make_tuple(0, 0, 255);
        // Outside the tested square, on a hatch line ((x + y) a multiple of 6) and on none.
        EXPECT_EQ(pixel(60, 60), c.hatched ? blue : white);
        EXPECT_EQ(pixel(186, 120), c.hatched ? blue : white);
        EXPECT_EQ(pixel(61, 60), white);
        // Inside it, on a hatch line's diagonal: never hatched.
        EXPECT_EQ(pixel(100, 104), white);
        EXPECT_EQ(pixel(110, 112), white);
        // Each ring crosses the middle row right of centre at column 100 + 20 r - 1; its label's box
        // starts two columns further right and two rows below the row: a 2-pixel black margin round
        // digits 10 pixels high and 6 wide, 2 apart (18 x 14 for two digits). The 50-degree ring's
        // label would run off the picture and is left out.
        for (int ring = 1; ring <= 5; ++ring) {
            SCOPED_TRACE(ring);
            const int left = 100 + 20 * ring - 1 + 2;
            const int top = 102;
            EXPECT_EQ(pixel(left - 2, 100), std::make_tuple(255, 0, 0));
            const std::string digits = std::to_string(10 * ring);
            if (ring == 5) continue;
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 18; ++x) {
                    bool lit = false;
                    const int glyph = (x - 2) / 8;
                    const int gx = (x - 2) % 8 / 2;
                    const int gy = (y - 2) / 2;
                    if (x >= 2 && x < 16 && y >= 2 && y < 12 && gx < 3) {
                        lit = glyphs[digits[static_cast<std::size_t>(glyph)] - '0'][static_cast<std::size_t>(gy)]
                                    [static_cast<std::size_t>(gx)] == '#';
                    }
                    ASSERT_EQ(pixel(left + x, top + y), lit ? std::make_tuple(255, 255, 0) : std::make_tuple(0, 0, 0))
                        << "label " << digits << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(Mapgen, HelpNamesEveryOptionAndKind) {
    TestFolder folder;
    const Outcome help = Mapgen({"--help"}, folder);
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--size", "--kind", "--degrees", "--radius", "--side", "--e2", "normal", "tunnel",
                             "scotoma", "hemianopia", "full", "2.3", "ring", "quadrant", "altitudinal",
                             "perimetry", "--field", "thin-plate", "--db-blind", "--db-normal", "--distance-cm",
                             "--screen-cm", "--screen-px", "--movie", "--preview", "--values", "deviation",
                             "--explain", "--levels", "convex hull"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(Mapgen({}, folder).status, 2);
}

TEST(Mapgen, RefusesIncompleteOrWrongOptionsAndWritesNothing) {
    TestFolder folder;
    const std::string name = folder.File("map.bmp");
    // A command line mapgen can't follow exits 2; a failure while making the map, 1.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        int status = 2;
    };
    const Case cases[] = {
        {{name, "--size", "10x10", "--kind", "normal"}, "--degrees D is required for --kind normal"},
        {{name, "--size", "10x10", "--kind", "tunnel", "--degrees", "20"}, "--radius R is required for --kind tunnel"},
        {{name, "--size", "10x10", "--kind", "hemianopia", "--side", "up"}, "--side left or --side right"},
        {{name, "--size", "10x10", "--kind", "blur"}, "option --kind: blur is not a map kind (normal, tunnel, "},
        {{name, "--size", "10by10", "--kind", "full"}, "option --size: 10by10 is not a size WxH"},
        {{name, "--size", "10x10", "--kind", "normal", "--degrees", "-4"}, "option --degrees: -4 is out of range above 0"},
        {{name, "--kind", "full"}, "--size WxH is required"},
        {{name, "--size", "50000x50000", "--kind", "full"}, "--size is too large for a bitmap file"},
        {{name, "--size", "10x10"}, "--kind is required"},
        {{name, "--size", "10x10", "--kind", "full", "--colour", "red"}, "mapgen: unknown option --colour\n"},
        {{name, "--size", "10x10", "--kind", "ring", "--degrees", "20", "--inner", "5", "--outer", "4"},
         "--inner R1 and --outer R2"},
        {{name, "--size", "10x10", "--kind", "quadrant", "--quadrant", "upper"}, "--quadrant upper-left"},
        {{name, "--size", "10x10", "--kind", "altitudinal", "--side", "left"}, "--side upper or --side lower"},
        {{name, "--size", "10x10", "--kind", "scotoma", "--radius", "5", "--distance-cm", "57"},
         "--distance-cm, --screen-cm and --screen-px go together"},
        {{name, "--size", "10x10", "--kind", "perimetry", "--degrees", "20"}, "--field FILE is required"},
        {{name, "--size", "10x10", "--kind", "perimetry", "--degrees", "20", "--field", folder.File("none.csv")},
         "Could not open the field file", 1},
        {{name, "--size", "10x10", "--kind", "full", "--db-blind", "30", "--db-normal", "20"},
         "--db-blind must be below --db-normal"},
        {{folder.File("no/such/folder/map.bmp"), "--size", "10x10", "--kind", "full"}, "Could not create", 1},
        {{name, "--size", "10x10", "--kind", "full", "--values", "percent"},
         "option --values: percent is not sensitivity or deviation"},
        {{name, "--size", "10x10", "--kind", "full", "--values", "deviation", "--db-blind", "0"},
         "--db-blind for --values deviation must be below 0 dB"},
        {{name, "--size", "10x10", "--kind", "full", "--values", "deviation", "--db-normal", "5"},
         "--db-normal is for --values sensitivity"},
        {{"--explain", "--distance-cm", "57", "--screen-cm", "53"}, "--explain needs the viewing geometry"},
        {{name, "--explain", "--distance-cm", "57", "--screen-cm", "53", "--screen-px", "1280"},
         "--explain prints a table and writes no map"},
        {{"--explain", "--distance-cm", "57", "--screen-cm", "53", "--screen-px", "1280", "--levels", "17"},
         "option --levels: 17 is out of range 2 to 16"},
    };
    for (const Case& c : cases) {
        const Outcome result = Mapgen(c.arguments, folder);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
}

TEST(Mapgen, AFieldThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // A folder read as a field without points, a FIFO held the open until a writer came and
    // /dev/zero was read for ever: each now fails as a file that does not open, and no map is written.
    TestFolder folder;
    std::filesystem::create_directory(folder / "fields");
    ASSERT_EQ(::mkfifo(folder.File("fifo.csv").c_str(), 0600), 0);  // no writer: opening must not wait
    for (const std::string& field : {folder.File("fields"), folder.File("fifo.csv"), std::string("/dev/zero")}) {
        const Outcome result = Mapgen({folder.File("map.bmp"), "--size", "10x10", "--kind", "perimetry", "--degrees",
                                       "20", "--field", field},
                                      folder);
        EXPECT_EQ(result.status, 1) << field;
        EXPECT_NE(result.err.find("Could not open the field file " + field + "\n"), std::string::npos) << result.err;
    }
    EXPECT_EQ(OtherFiles(folder, {"fields", "fifo.csv"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumora
