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
// How two RGB pictures of one size differ: the mean difference per channel, and the pixels
// with a channel off by more than PICTURE_CHANNEL_TOLERANCE. llvmpipe's rounding moves a channel
// by a step or two; a missing needle, flagger or number changes tens of pixels by far more, so
// the pictures are alike only with at most PICTURE_PIXELS_OFF_MAX such pixels.
enum { PICTURE_CHANNEL_TOLERANCE = 24, PICTURE_PIXELS_OFF_MAX = 8 };
struct PictureDifference {
    double mean;
    long pixels;
};
PictureDifference picture_difference(const uint8_t *a, const uint8_t *b, size_t bytes);
bool pictures_alike(const PictureDifference &difference, double mean_limit = 2.0);

// The shot is alike the stored RGB picture folder/name, the mean difference below mean_limit.
// RK_UPDATE_PICTURES=<folder> rewrites it there first.
void expect_like_stored(const std::vector<uint8_t> &shot, int width, int height,
                        const std::string &folder, const char *name, double mean_limit = 2.0);
