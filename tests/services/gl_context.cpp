// The graphics tests' window: opened on a virtual display of the test's own, with an alpha channel.
#include "tests/services/gl_context.h"

#include "tests/platform/test_display.h"

#include "services/gfx/image.h"

#include <GL/gl.h>
#include <stdlib.h>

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

std::vector<uint8_t> gl_read_rgb(int width, int height)
{
    std::vector<uint8_t> shot((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, shot.data());
    return shot;
}

void expect_like_stored_picture(const std::vector<uint8_t> &shot, int w, int h,
                                const char *picture, const char *update_variable,
                                double mean_limit)
{
    if (const char *update = getenv(update_variable)) {
        ASSERT_TRUE(image_png_write_rgb(update, shot.data(), w, h));
    }
    int32_t rw = 0, rh = 0, channels = 0;
    uint8_t *stored = image_png_read(picture, &rw, &rh, &channels);
    ASSERT_NE(stored, nullptr) << picture;
    bool same_size = rw == w && rh == h && channels == 3;
    EXPECT_TRUE(same_size) << rw << " x " << rh << " x " << channels;
    long total = 0, far = 0;
    for (int y = 0; same_size && y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                int a = shot[((size_t)(h - 1 - y) * w + x) * 3 + c];
                int b = stored[((size_t)y * w + x) * 3 + c];
                total += abs(a - b);
                far += abs(a - b) > 64;
            }
    free(stored);
    EXPECT_LT((double)total / (w * h * 3), mean_limit) << "mean difference per channel";
    EXPECT_LT(far, w * h * 3 / 200) << "channels far from the stored picture";
}
