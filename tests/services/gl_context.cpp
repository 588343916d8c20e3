// The graphics tests' window: opened on a virtual display of the test's own, with an alpha channel.
#include "tests/services/gl_context.h"

#include "tests/platform/test_display.h"

#include <GL/gl.h>

static void log_to(const ScratchDir &dir)
{
    std::string naming = "KOVA_LOGFILE=" + dir.file("log.txt");
    kova_log(naming.c_str(), 0);
}

void GlContext::SetUp()
{
    log_to(dir);
    if (!test_display_private())
        GTEST_SKIP() << "no virtual display";
    window = kova_gl_window_open("Ruttmark graphics test", 320, 240, 32, 8, 16, 0, 0);
    ASSERT_NE(window, nullptr) << kova_last_error();
    for (int tries = 0; tries < 200 && !frame; tries++) {
        frame = kova_gl_begin_frame(window);
        if (!frame)
            kova_sleep(0, 10000);
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(kova_gl_context_current());
    glViewport(0, 0, frame->width, frame->height);
}

void GlContext::TearDown()
{
    if (frame)
        kova_gl_end_frame(window);
    kova_gl_window_close(window);
}

std::string GlContext::log_text() const
{
    return read_text_file(dir.file("log.txt"));
}

void NoGlContext::SetUp()
{
    log_to(dir);
}

std::string NoGlContext::log_text() const
{
    return read_text_file(dir.file("log.txt"));
}

void gl_read_pixel(int x, int y, unsigned char rgba[4])
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
