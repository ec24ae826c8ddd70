/*
 * Tests the plug-in fixation source against small shared libraries built for the tests: a scripted
 * one, one whose Init fails, one without GetFixation, and an example plug-in. GetFixation returns
 * fractions of the screen, which the source turns into desktop pixels for the cursor and into
 * movie pixels for its gaze. A PluginProbe opens the same library itself, so the library's static
 * counters survive the source's unload and can still be read through dlsym afterwards.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "fixation/fixation_source.h"
#include "platform/monotonic_clock.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

// The test's own handle on a plug-in: it keeps the library (and its counters) in memory while
// the source loads and unloads it.
class PluginProbe {
public:
    // RTLD_LOCAL keeps the probe's symbols out of the global namespace, so they are not used to
    // resolve symbols of libraries loaded later.
    explicit PluginProbe(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~PluginProbe() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    int Count(const char* counter) const {
        auto function = reinterpret_cast<int (*)()>(::dlsym(handle_, counter));
        // -1 tells a missing counter function apart from a count of zero.
        return function != nullptr ? function() : -1;
    }

private:
    void* handle_;
};

FixationSettings PluginSettings(const std::string& library) {
    FixationSettings settings;
    settings.kind = FixationKind::Dll;
    settings.library_name = library;
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

TEST(PluginSource, ScalesTheFractionsMovesTheCursorAndSkipsMissingSamples) {
    PluginProbe probe(LUMORA_SCRIPTED_PLUGIN);
    ASSERT_TRUE(probe.loaded());
    LogFile log;
    test::RecordingCursor cursor;
    cursor.x = 5;
    cursor.y = 6;
    {
        FixationSource source(PluginSettings(LUMORA_SCRIPTED_PLUGIN), log, cursor);
        EXPECT_EQ(source.sample_time(), 0);  // the starting centre is no sample
        const std::int64_t before = MonotonicMicroseconds();
        // The first sample, (0.5, 0.5) of 640 x 480, moves the pointer to (320, 240). Less the
        // corner (160, 120) and at a scale of 320/320, that is movie (160, 120).
        source.Query(kScreen, 0, 0);
        const std::int64_t arrived = source.sample_time();
        // sample_time is read from the monotonic clock when the sample arrives, so it falls
        // between readings taken before and after the query.
        EXPECT_LE(before, arrived);
        EXPECT_LE(arrived, MonotonicMicroseconds());
        EXPECT_EQ(cursor.moves, (std::vector<std::pair<int, int>>{{320, 240}}));
        EXPECT_EQ(source.x(), 160);
        EXPECT_EQ(source.y(), 120);

        source.Query(kScreen, 0, 0);  // no new sample: nothing moves, the sample keeps its time
        EXPECT_EQ(cursor.moves.size(), 1u);
        EXPECT_EQ(source.x(), 160);
        EXPECT_EQ(source.y(), 120);
        EXPECT_EQ(source.sample_time(), arrived);

        // (0.25, 0.75) on a second monitor at (1280, 0): the pointer goes to that monitor.
        source.Query(kScreen, 1280, 0);
        // The desktop point is 0.25 x 640 + 1280 = 1440 and 0.75 x 480 = 360. The movie position
        // uses the screen-relative (160, 360) and becomes (0, 240).
        EXPECT_EQ(cursor.moves.back(), (std::pair<int, int>{1440, 360}));
        EXPECT_EQ(source.x(), 0);
        EXPECT_EQ(source.y(), 240);

        source.Query(kScreen, 0, 0);  // a fraction that is no number: no sample
        EXPECT_EQ(cursor.moves.size(), 2u);
        EXPECT_EQ(source.x(), 0);
        source.Query(kScreen, 0, 0);  // far beyond the screen: held at the 32-bit range
        // 1e30 and -1e30 are clamped to INT32_MAX and INT32_MIN rather than overflowing the
        // conversion to int.
        EXPECT_EQ(cursor.moves.back(), (std::pair<int, int>{2147483647, -2147483647 - 1}));
        // The source still holds the library, so Release has not run yet; leaving the scope
        // destroys the source, which calls it exactly once.
        EXPECT_EQ(probe.Count("ReleaseCalls"), 0);
    }
    EXPECT_EQ(probe.Count("ReleaseCalls"), 1);
}

TEST(PluginSource, ReportsACursorThatCannotBeMoved) {
    LogFile log;
    test::RecordingCursor cursor;
    cursor.fail_set = true;
    FixationSource source(PluginSettings(LUMORA_SCRIPTED_PLUGIN), log, cursor);
    EXPECT_EQ(test::FailureOf([&] { source.Query(kScreen, 0, 0); }),
              "Could not set the cursor position");
}

TEST(PluginSource, RefusesBrokenPlugins) {
    LogFile log;
    test::RecordingCursor cursor;
    auto open = [&](const std::string& library) {
        return test::FailureOf([&] { FixationSource source(PluginSettings(library), log, cursor); });
    };
    EXPECT_EQ(open(""), "A valid fixation source dll filename was not specified");
    EXPECT_EQ(open("/nonexistent/libnothing.so"), "Could not load fixation source DLL");

    {
        PluginProbe probe(LUMORA_NO_GET_FIXATION_PLUGIN);
        ASSERT_TRUE(probe.loaded());
        // Init has already run when the lookup of GetFixation fails, and the source still calls
        // Release before it unloads the library.
        EXPECT_EQ(open(LUMORA_NO_GET_FIXATION_PLUGIN),
                  "Could not get address of DLL function 'int GetFixation (float *x, float *y)'");
        EXPECT_EQ(probe.Count("InitCalls"), 1);
        EXPECT_EQ(probe.Count("ReleaseCalls"), 1);
    }
    {
        PluginProbe probe(LUMORA_INIT_FAILS_PLUGIN);
        ASSERT_TRUE(probe.loaded());
        // When Init reports failure, Release is not called.
        EXPECT_EQ(open(LUMORA_INIT_FAILS_PLUGIN), "The call to the DLL function 'int Init ()' failed");
        EXPECT_EQ(probe.Count("ReleaseCalls"), 0);
    }
    // The source unloaded what it loaded: only the probes held these libraries.
    EXPECT_EQ(::dlopen(LUMORA_NO_GET_FIXATION_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(::dlopen(LUMORA_INIT_FAILS_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PluginSource, FollowsTheExamplePluginAcrossTheScreen) {
    LogFile log;
    test::RecordingCursor cursor;
    FixationSource source(PluginSettings(LUMORA_EXAMPLE_PLUGIN), log, cursor);
    for (int frame = 0; frame < 5; ++frame) {
        source.Query(kScreen, 0, 0);
        ASSERT_EQ(cursor.moves.size(), static_cast<std::size_t>(frame + 1));
        const auto [screen_x, screen_y] = cursor.moves.back();
        EXPECT_GE(screen_x, 0);
        EXPECT_LT(screen_x, 640);
        EXPECT_GE(screen_y, 0);
        EXPECT_LT(screen_y, 480);
        // A movie pixel is (screen - corner) x movie size / rectangle size. Both ratios are 1
        // here, 320/320 and 240/240.
        EXPECT_EQ(source.x(), (screen_x - 160) * 320 / 320);
        EXPECT_EQ(source.y(), (screen_y - 120) * 240 / 240);
    }
}

}  // namespace
}  // namespace lumora
