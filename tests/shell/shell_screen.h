// The GL window of the menu and HUD picture tests: a data folder with the sample fonts and HUD
// images, the fonts and HUD textures loaded from it, a blue game view cleared behind.
#pragma once

#include "tests/services/gl_context.h"

#include <stdint.h>
#include <string>
#include <vector>

struct ShellScreen : GlContext {
    static constexpr int W = 320, H = 240;
    void SetUp() override; // the data in dir's "data" folder
    void TearDown() override;
    // Writes the fonts and HUD images into folder, points the file layer at it and loads them.
    void load_data(const std::string &folder);
    // The blue of the game view and the projection of the whole window.
    void clear_view();
    std::vector<uint8_t> shot();
    void expect_like_stored(const std::vector<uint8_t> &shot, const char *name);
};

// Window pixel (x, y down) of a shot.
const uint8_t *shot_pixel(const std::vector<uint8_t> &shot, int x, int y);
int shot_brightness(const std::vector<uint8_t> &shot, int x, int y);
// Pixels of the rectangle (x0, y0) .. (x1, y1), y down, that differ between two shots.
long shot_changes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0, int y0,
                  int x1, int y1);
