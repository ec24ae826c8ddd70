/*
 * Tests the cursor kind of `FixationSource`. A query reads the desktop cursor from a
 * `RecordingCursor` and subtracts the display origin and the video rectangle's corner. It then
 * scales the result by the movie size over the rectangle size. Further tests cover the start
 * position at the movie centre, failing queries that keep the last position, 32-bit wrapping and
 * truncation in `MapToMovie`, and refusal of an unknown kind.
 */
#include <gtest/gtest.h>

#include "fixation/fixation_source.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

// A 320 x 240 movie centred on a 640 x 480 screen.
constexpr VideoGeometry kCentred{640, 480, 160, 120, 480, 360};

FixationSettings CursorSettings() {
    FixationSettings settings;
    settings.kind = FixationKind::Cursor;
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

struct CursorCase {
    int desktop_x, desktop_y, origin_x, origin_y, movie_x, movie_y;
};

// gtest calls this to print a parameter in failure messages in place of raw bytes.
void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << "cursor (" << c.desktop_x << ", " << c.desktop_y << "), display at (" << c.origin_x << ", "
         << c.origin_y << ")";
}

class CursorSource : public ::testing::TestWithParam<CursorCase> {};

// For cursor (479, 359): (479 - 0 - 160) * 320 / 320 = 319 and (359 - 0 - 120) * 240 / 240 = 239.
// Positions left of or above the rectangle come out negative: (100, 100) gives -60, -20.
TEST_P(CursorSource, MapsTheDesktopPositionIntoTheMovie) {
    const CursorCase& c = GetParam();
    LogFile log;
    test::RecordingCursor cursor;
    FixationSource source(CursorSettings(), log, cursor);
    cursor.x = c.desktop_x;
    cursor.y = c.desktop_y;
    source.Query(kCentred, c.origin_x, c.origin_y);
    EXPECT_EQ(source.x(), c.movie_x);
    EXPECT_EQ(source.y(), c.movie_y);
    // Querying only reads the cursor; it must never move it.
    EXPECT_TRUE(cursor.moves.empty());
}

INSTANTIATE_TEST_SUITE_P(Positions, CursorSource,
                         ::testing::Values(CursorCase{160, 120, 0, 0, 0, 0},
                                           CursorCase{479, 359, 0, 0, 319, 239},
                                           CursorCase{100, 100, 0, 0, -60, -20},
                                           // the same rectangle on a second monitor at (1280, 0)
                                           CursorCase{1440, 120, 1280, 0, 0, 0},
                                           CursorCase{1759, 359, 1280, 0, 319, 239}),
                         [](const ::testing::TestParamInfo<CursorCase>& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so a negative value is spelled with "minus" in place of '-'.
                             const CursorCase& c = info.param;
                             auto text = [](int value) {
                                 return value < 0 ? "minus" + std::to_string(-value) : std::to_string(value);
                             };
                             return "at_" + text(c.desktop_x) + "_" + text(c.desktop_y) + "_origin_" +
                                    text(c.origin_x) + "_" + text(c.origin_y);
                         });

TEST(CursorSourceStart, StartsAtTheMovieCentreWithTruncatedHalves) {
    LogFile log;
    test::RecordingCursor cursor;
    FixationSettings settings = CursorSettings();
    settings.movie_width = 321;
    settings.movie_height = 241;
    FixationSource source(settings, log, cursor);
    // The start is half the movie size in integer division: 321 / 2 = 160 and 241 / 2 = 120.
    EXPECT_EQ(source.x(), 160);
    EXPECT_EQ(source.y(), 120);
}

TEST(CursorSourceFailures, ReportsAnUnreadableCursorAndAnEmptyRectangle) {
    LogFile log;
    test::RecordingCursor cursor;
    FixationSource source(CursorSettings(), log, cursor);

    cursor.fail_get = true;
    EXPECT_EQ(test::FailureOf([&] { source.Query(kCentred, 0, 0); }),
              "Could not get the cursor position");

    cursor.fail_get = false;
    // The first rectangle has right equal to left (zero width) and the second has bottom equal to
    // top (zero height). Both would divide by zero when scaled.
    for (const VideoGeometry& empty : {VideoGeometry{640, 480, 160, 120, 160, 360},
                                       VideoGeometry{640, 480, 160, 120, 480, 120}}) {
        EXPECT_EQ(test::FailureOf([&] { source.Query(empty, 0, 0); }),
                  "The video rectangle is empty: the fixation can't be mapped to the movie");
    }
    // Failed queries leave the start position in place.
    EXPECT_EQ(source.x(), 160);
    EXPECT_EQ(source.y(), 120);
}

TEST(MapToMovie, WrapsAnOverflowingProductAs32BitArithmetic) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // 70000 * 70000 wraps to 605032704 in 32 bits.
    MapToMovie(VideoGeometry{1, 1, 0, 0, 1, 7}, 70000, 70000, 70000, 70000, x, y);
    EXPECT_EQ(x, 605032704);
    EXPECT_EQ(y, 605032704 / 7);
    // Division truncates toward zero: -100 / 320 and -100 / 240 are 0, not -1.
    MapToMovie(VideoGeometry{640, 480, 160, 120, 480, 360}, 100, 100, 159, 119, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(FixationKind, RefusesAnUnknownKind) {
    LogFile log;
    test::RecordingCursor cursor;
    FixationSettings settings = CursorSettings();
    // The constructor refuses a kind value that it doesn't recognise.
    settings.kind = static_cast<FixationKind>(8);
    EXPECT_EQ(test::FailureOf([&] { FixationSource source(settings, log, cursor); }),
              "Invalid fixation source type value");
}

}  // namespace
}  // namespace lumora
