/*
 * Provides a gtest fixture that installs a HeadlessBackend built from given screen descriptions
 * into the display layer. It returns a reference to that backend so tests can feed input and
 * inspect frames. TearDown resets the layer with no backend.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/backend.h"
#include "display/display.h"
#include "display/headless/headless_backend.h"

namespace lumora {

// Each test starts the display layer afresh over in-memory screens.
class HeadlessTest : public ::testing::Test {
protected:
    HeadlessBackend& UseScreens(std::vector<ScreenDescription> screens) {
        auto backend = std::make_unique<HeadlessBackend>(std::move(screens));
        // The reference is taken before the unique_ptr is moved into ResetDisplayLayer.
        HeadlessBackend& made = *backend;
        ResetDisplayLayer(std::move(backend));
        return made;
    }
    HeadlessBackend& UseDefaultScreen() { return UseScreens({HeadlessBackend::DefaultScreen()}); }

    // Enumerated and controller 0 initialised.
    HeadlessBackend& ReadyScreen() {
        HeadlessBackend& screen = UseDefaultScreen();
        EXPECT_EQ(EnumerateDisplayDevices(), 1);
        EXPECT_EQ(InitDisplayDevice(0), 1);
        return screen;
    }

    void TearDown() override { ResetDisplayLayer(nullptr); }
};

}  // namespace lumora
