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

// The back buffer's RGB pixels, bottom row first.
std::vector<uint8_t> gl_read_rgb(int width, int height);
// Compares a shot of gl_read_rgb with a stored picture (top row first) within a mean difference
// per channel and few channels far off; with the variable set in the environment, the shot is
// first written to the file it names, to renew the picture.
void expect_like_stored_picture(const std::vector<uint8_t> &shot, int width, int height,
                                const char *picture, const char *update_variable,
                                double mean_limit);
