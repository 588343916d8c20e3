// A GL window on a private virtual display for the graphics tests, with the log in a scratch file.
#pragma once

#include "platform/kova.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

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
