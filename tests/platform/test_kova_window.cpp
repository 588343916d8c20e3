// The game window: a GL context that draws and swaps, display modes, mode switches, stop signals.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "tests/platform/test_display.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <signal.h>
#include <set>
#include <tuple>

namespace {

// Takes a real window through drawing, mode switches and stop signals, and checks the choice of a
// display mode on a hand-made list that needs no display. Each GlWindow test opens its own window
// and is skipped without a display. A frame is a begin and end pair, and a requested mode takes
// effect when events are fetched, not when it is set. frame_of_size() therefore fetches and begins
// frames in turn, and hands back a frame still open that the caller must end.
struct GlWindow : ::testing::Test {
    PlatformWindow *window = nullptr;
    void SetUp() override
    {
        if (!test_display_any())
            GTEST_SKIP() << "no display";
        window = kova_gl_window_open("Ruttmark window test", 320, 240, 32, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr) << kova_last_error();
    }
    void TearDown() override { kova_gl_window_close(window); }

    // Fetches events until the window reports the given frame size.
    WindowFrame *frame_of_size(int width, int height)
    {
        for (int tries = 0; tries < 300; tries++) {
            int32_t code, down;
            // The events are thrown away; the fetching is what lets a pending mode switch happen.
            while (kova_event_next(window, &code, &down)) {
            }
            WindowFrame *frame = kova_gl_begin_frame(window);
            if (frame && frame->width == width && frame->height == height)
                return frame;
            // A frame of the wrong size is ended before the next try, so a null result leaves no
            // frame open. With 300 waits of 10 ms that takes about 3 s.
            if (frame)
                kova_gl_end_frame(window);
            kova_sleep(0, 10000);
        }
        return nullptr;
    }
};

TEST_F(GlWindow, FramesDrawWithTheContextAndSwap)
{
    // Channels are 0 or 1 so that they read back as exactly 0 or 255, with no rounding to allow
    // for.
    const float colours[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto &colour : colours) {
        WindowFrame *frame = kova_gl_begin_frame(window);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->pixels, nullptr);
        EXPECT_EQ(frame->width, 320);
        EXPECT_EQ(frame->height, 240);
        glClearColor(colour[0], colour[1], colour[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        unsigned char pixel[4] = {};
        // Read before the frame ends, since a swap leaves the back buffer's contents undefined.
        glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], colour[0] * 255);
        EXPECT_EQ(pixel[1], colour[1] * 255);
        EXPECT_EQ(pixel[2], colour[2] * 255);
        EXPECT_NE(kova_gl_end_frame(window), 0);
    }
    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    EXPECT_GE(depth_bits, 16);
}

TEST_F(GlWindow, DisplayModesAreListedOnceAndEndWithZeros)
{
    const DisplayMode *modes = kova_display_modes();
    ASSERT_NE(modes, nullptr);
    // The same pointer again: the list is shared, not a fresh copy for each caller.
    EXPECT_EQ(kova_display_modes(), modes);
    ASSERT_NE(modes[0].width, 0) << "the desktop mode comes first";
    std::set<std::tuple<int, int, int>> seen;
    for (const DisplayMode *m = modes; m->width; m++) {
        // Depth is part of the key, so one size may appear once per depth.
        EXPECT_TRUE(seen.insert({m->width, m->height, m->bits_per_pixel}).second);
        EXPECT_GT(m->height, 0);
        EXPECT_TRUE(std::set<int>({8, 15, 16, 24, 32}).count(m->bits_per_pixel));
    }
}

TEST(DisplayModeChoice, SmallestListedModeThatHoldsTheRequest)
{
    const DisplayMode modes[] = {{640, 480, 16}, {800, 600, 16}, {1024, 768, 32}, {800, 600, 32}, {}};
    struct Case {
        int width, height, found, chosen_width, chosen_height, chosen_bits;
    } cases[] = {
        {700, 500, 1, 800, 600, 16}, {640, 480, 1, 640, 480, 16}, {801, 10, 1, 1024, 768, 32},
        {2000, 2000, 0, 0, 0, 0},    {0, 0, 1, 640, 480, 16},
    };
    // For 700x500 the first mode is too narrow and both 800x600 modes fit; the one listed first
    // wins, giving 16 bits. 801x10 fails on width alone and goes to 1024x768. A request of 0x0
    // fits everything and takes the smallest.
    for (const Case &c : cases) {
        DisplayMode chosen = {};
        EXPECT_EQ(kova_display_mode_choose(modes, c.width, c.height, &chosen), c.found) << c.width;
        EXPECT_EQ(chosen.width, c.chosen_width) << c.width;
        EXPECT_EQ(chosen.height, c.chosen_height) << c.width;
        EXPECT_EQ(chosen.bits_per_pixel, c.chosen_bits) << c.width;
    }
}

TEST_F(GlWindow, SwitchesToFullScreenAndBackAtTheNextFetch)
{
    const DisplayMode *desktop = kova_display_modes();
    // With the full-screen flag, a size of 0 by 0 gives frames of the desktop's size.
    kova_window_set_mode(window, 0, 0, KOVA_WINDOW_FULLSCREEN);
    WindowFrame *full = frame_of_size(desktop->width, desktop->height);
    ASSERT_NE(full, nullptr);
    kova_gl_end_frame(window);

    EXPECT_EQ(kova_window_set_mode(window, 400, 300, 0), 1);
    // Begun without fetching events first, so the switch just requested is still pending.
    WindowFrame *frame = kova_gl_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, desktop->width) << "nothing changes before the next fetch";
    kova_gl_end_frame(window);
    frame = frame_of_size(400, 300);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(kova_gl_end_frame(window), 0);
}

TEST_F(GlWindow, StopSignalMakesTheNextFrameEndFail)
{
    // raise() returns after the handler has run. By default either signal would end the process,
    // so reaching the next line already shows it was caught.
    raise(SIGPIPE);
    ASSERT_NE(kova_gl_begin_frame(window), nullptr);
    EXPECT_NE(kova_gl_end_frame(window), 0) << "a broken pipe leaves the window alone";
    raise(SIGTERM);
    ASSERT_NE(kova_gl_begin_frame(window), nullptr);
    // The 0 from the frame end is how a game loop learns that it should stop.
    EXPECT_EQ(kova_gl_end_frame(window), 0);
    EXPECT_NE(kova_gl_begin_frame(window), nullptr) << "the frame lock was released";
    kova_gl_end_frame(window);
}

} // namespace
