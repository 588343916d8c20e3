// A GL window on a private virtual display for the graphics tests, with the log in a scratch file.
#pragma once

#include "platform/kova.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

struct GlContext : ::testing::Test {
    ScratchDir dir;
    PlatformWindow *window = nullptr;
    WindowFrame *frame = nullptr; // held for the whole test: the context stays current
    int width = 320, height = 240; // of the window; a fixture may set others before SetUp
    void SetUp() override;
    void TearDown() override;
    std::string log_text() const;
};

// Only the log in a scratch file, for the tests that run without a context.
struct NoGlContext : ::testing::Test {
    ScratchDir dir;
    void SetUp() override;
    std::string log_text() const;
};

// The RGBA pixel at (x, y) of the back buffer, counted from the bottom left.
void gl_read_pixel(int x, int y, unsigned char rgba[4]);

// The back buffer's RGB pixels, rows from the top.
std::vector<uint8_t> gl_screenshot(int width, int height);
// The shot matches the stored RGB picture folder/name within a tolerance: a mean difference
// below mean_limit per channel and at most one channel in 200 far off. RK_UPDATE_PICTURES=<folder>
// rewrites it there first; run one case per process, as ctest does, since textures and the log
// live per process.
void expect_like_stored(const std::vector<uint8_t> &shot, int width, int height,
                        const std::string &folder, const char *name, double mean_limit = 2.0);
