/*
 * Tests keyboard input, scan-code mapping and the cursor guard over the headless backend. Keys fed
 * into the backend are read back through ReadKey as make codes, with -1 once nothing is waiting.
 * The cursor tests check what a CursorGuard shows or hides while alive, what it restores when it
 * leaves scope, and that cursor access follows whichever backend the layer holds.
 */
#include <gtest/gtest.h>

#include "base/failure.h"
#include "display/cursor_guard.h"
#include "display/keyboard_input.h"
#include "display/sdl/scan_codes.h"
#include "tests/display/headless_fixture.h"

#include <SDL_scancode.h>

namespace lumora {
namespace {

class KeyboardTest : public HeadlessTest {
protected:
    // The keyboard is released before the base TearDown resets the layer. Its result is ignored
    // because the test may already have released it.
    void TearDown() override {
        ReleaseKeyboard();
        HeadlessTest::TearDown();
    }
    // Fails the test unless ReadKey reports success; an empty queue still succeeds but yields -1.
    int Read() {
        int key = 0;
        EXPECT_EQ(ReadKey(&key), 1);
        return key;
    }
};

TEST_F(KeyboardTest, ReadAndReleaseNeedAnOpenKeyboard) {
    ReadyScreen();
    int key = 0;
    EXPECT_EQ(ReadKey(&key), 0);
    EXPECT_EQ(ReleaseKeyboard(), 0);
    ASSERT_EQ(InitKeyboard(), 1);
    EXPECT_EQ(ReadKey(nullptr), 0);
    EXPECT_EQ(ReleaseKeyboard(), 1);
    EXPECT_EQ(ReleaseKeyboard(), 0);
    EXPECT_EQ(ReadKey(&key), 0);
}

TEST_F(KeyboardTest, PressReportsItsMakeCodeAndReleaseMinusOne) {
    HeadlessBackend& screen = ReadyScreen();
    // A key fed before InitKeyboard is not queued, so the first read finds nothing.
    screen.FeedKey(0x39, true);  // pressed before the keyboard is open: forgotten
    ASSERT_EQ(InitKeyboard(), 1);
    EXPECT_EQ(Read(), -1);
    screen.FeedKey(0x01, true);
    screen.FeedKey(0x01, false);
    screen.FeedKey(0x13, true);
    EXPECT_EQ(Read(), 0x01);
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(Read(), 0x13);
    EXPECT_EQ(Read(), -1);
}

TEST_F(KeyboardTest, OverflowLosesTheNewestEventsAndTheFirstReadOne) {
    HeadlessBackend& screen = ReadyScreen();
    ASSERT_EQ(InitKeyboard(), 1);
    // 33 presses: the buffer keeps 32, codes 2 to 33.
    for (int code = 2; code <= 34; ++code) screen.FeedKey(code, true);
    EXPECT_EQ(Read(), 3);  // the read that met the overflow took code 2 with it
    // After that first read, codes 4 to 33 arrive in order, making 31 events read in all before
    // the queue is empty.
    for (int code = 4; code <= 33; ++code) EXPECT_EQ(Read(), code);
    EXPECT_EQ(Read(), -1);
}

TEST(ScanCodes, SdlKeysMapToSetOneMakeCodes) {
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14},   {SDL_SCANCODE_C, 0x2E},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_1, 0x02},   {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_AUDIOPLAY, 0},
    };
    // A key with no mapping, such as SDL_SCANCODE_AUDIOPLAY, gives 0.
    for (const auto& [sdl, set1] : cases) EXPECT_EQ(Set1MakeCode(sdl), set1) << sdl;
}

class CursorGuardTest : public HeadlessTest {};

// With argument 1 the guard shows the crosshair without any show-cursor call, and leaving scope
// removes the crosshair.
TEST_F(CursorGuardTest, DefaultParameterLeavesVisibilityAlone) {
    HeadlessBackend& screen = ReadyScreen();
    {
        CursorGuard guard(1);
        EXPECT_TRUE(screen.crosshair_shown());
        EXPECT_EQ(screen.show_cursor_calls(), 0);
        EXPECT_EQ(guard.visible(), 1);
    }
    EXPECT_FALSE(screen.crosshair_shown());
    EXPECT_EQ(screen.show_cursor_calls(), 0);
}

// With argument 0 the cursor is hidden at construction and each Toggle flips it. Destruction shows
// it again whatever its state.
TEST_F(CursorGuardTest, HiddenAtStartToggledAndShownAgainAtTheEnd) {
    HeadlessBackend& screen = ReadyScreen();
    {
        CursorGuard guard(0);
        EXPECT_FALSE(screen.cursor_visible());
        guard.Toggle();
        EXPECT_TRUE(screen.cursor_visible());
        guard.Toggle();
        EXPECT_FALSE(screen.cursor_visible());
    }
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_FALSE(screen.crosshair_shown());
}

TEST_F(CursorGuardTest, MissingCrosshairIsReported) {
    HeadlessBackend& screen = ReadyScreen();
    screen.MakeCrosshairUnavailable();
    // The constructor must throw Failure when the backend has no crosshair; reaching FAIL means it
    // did not throw.
    try {
        CursorGuard guard(1);
        FAIL() << "no crosshair, yet a guard";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not load cursor");
    }
}

// With no backend installed, cursor access reports failure. After ReadyScreen, a position set
// through it lands on the headless screen.
TEST_F(CursorGuardTest, CursorAccessFollowsTheBackendInUse) {
    int x = 0;
    int y = 0;
    ResetDisplayLayer(nullptr);
    EXPECT_FALSE(DisplayCursorAccess().GetCursorPosition(x, y));
    HeadlessBackend& screen = ReadyScreen();
    EXPECT_TRUE(DisplayCursorAccess().SetCursorPosition(1440, 120));
    ASSERT_TRUE(screen.GetCursorPosition(x, y));
    EXPECT_EQ(x, 1440);
    EXPECT_EQ(y, 120);
}

}  // namespace
}  // namespace lumora
