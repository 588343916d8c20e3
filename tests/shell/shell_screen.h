// The GL window of the menu and HUD picture tests: a data folder with the sample fonts and HUD
// images, the fonts and HUD textures loaded from it, a blue game view cleared behind.
#pragma once

#include "tests/services/gl_context.h"

#include <stdint.h>
#include <string>
#include <vector>

// A screenshot with its size.
struct Shot {
    std::vector<uint8_t> rgb; // rows from the top
    int width, height;
    const uint8_t *pixel(int x, int y) const; // y down
    int brightness(int x, int y) const;
};

struct ShellScreen : GlContext {
    int W = 320, H = 240; // the window; a fixture may set others before SetUp
    std::string data;     // the data folder; empty: dir's "data"
    void SetUp() override;
    void TearDown() override;
    // The blue of the game view and the projection of the whole window.
    void clear_view();
    Shot shot();
    void expect_like_stored(const Shot &shot, const char *name);
};

// Pixels of the rectangle (x0, y0) .. (x1, y1), y down, that differ between two shots.
long shot_changes(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1);
