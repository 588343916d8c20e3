// The graphics tests' window: opened on a virtual display of the test's own, with an alpha channel.
#include "tests/services/gl_context.h"

#include "platform/kova_test.h"
#include "services/gfx/gfx_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/image.h"
#include "services/gfx/model.h"
#include "services/gfx/texture.h"
#include "services/gfx/shader.h"
#include "tests/platform/test_display.h"

#include <GL/gl.h>
#include <stdlib.h>
#include <string.h>

// Each test names a log of its own: the log is decided by the first message after a reset.
static void log_to(const ScratchDir &dir)
{
    // The reset has to come before the naming, so that the next message opens this test's file
    // instead of continuing in the previous test's log.
    kova_base_reset();
    std::string naming = "KOVA_LOGFILE=" + dir.file("log.txt");
    kova_log_naming(naming.c_str());
}

// Textures, models and programs belong to one test's context; the next test starts without them.
static void forget_gl_objects(void)
{
    // Runs both before a test and after it, so state left by a test that stopped halfway does not
    // reach the next one. The capability flags go back to 0 and the texture units to 1, the least
    // a context can offer.
    shader_delete_all();
    gl_has_generate_mipmap = gl_has_framebuffer_object = gl_has_multitexture = 0;
    gl_has_fragment_shader = gl_has_vertex_shader = 0;
    gl_texture_units = 1;
    // Starts at 1: slot 0 keeps its sources.
    for (int slot = 1; slot < SHADER_SLOT_COUNT; slot++)
        shader_test_sources(slot, nullptr, nullptr);
    shader_change_count = 0;
    frame_vertex_count = frame_triangle_count = frame_texture_change_count = 0;
    model_test_forget_all();
    tex_test_forget_all();
}

void GlContext::SetUp()
{
    // The log is set up before the display is tried, so that a skipped test has its own log too.
    log_to(dir);
    forget_gl_objects();
    if (!test_display_private())
        GTEST_SKIP() << "no virtual display";
    window = kova_gl_window_open("Ruttmark graphics test", width, height, 32, 8, 16, 0, 0);
    ASSERT_NE(window, nullptr) << kova_last_error();
    // A frame may not be ready right after opening, so this retries up to 200 times with a short
    // sleep between; the assertion below reports a frame that never came.
    for (int tries = 0; tries < 200 && !frame; tries++) {
        frame = kova_gl_begin_frame(window);
        if (!frame)
            kova_sleep(0, 10000);
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(kova_gl_context_current());
    // Uses the size the frame reports, which need not be the size asked for.
    glViewport(0, 0, frame->width, frame->height);
}

void GlContext::TearDown()
{
    // GL objects go first, while the frame still keeps their context current. Googletest also
    // calls TearDown after a skipped or failed SetUp, when frame and even window may be null.
    forget_gl_objects();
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
    forget_gl_objects();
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

std::vector<uint8_t> gl_screenshot(int width, int height)
{
    std::vector<uint8_t> shot((size_t)width * height * 3);
    // The default alignment of 4 would pad rows whose width * 3 is no multiple of 4 and write past
    // the vector: at width 321 a row has 963 bytes but would take 964.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, shot.data());
    std::vector<uint8_t> rows(shot.size());
    // GL delivers the bottom row first; at height 240, output row 0 comes from row 239.
    for (int y = 0; y < height; y++)
        memcpy(&rows[(size_t)y * width * 3], &shot[(size_t)(height - 1 - y) * width * 3],
               (size_t)width * 3);
    return rows;
}

void expect_like_stored(const std::vector<uint8_t> &shot, int width, int height,
                        const std::string &folder, const char *name, double mean_limit)
{
    // After rewriting, the comparison still reads from folder, so the new picture is the one
    // checked only if both name the same place.
    if (const char *update = getenv("RK_UPDATE_PICTURES")) {
        std::string path = std::string(update) + "/" + name;
        ASSERT_TRUE(image_png_write(path.c_str(), shot.data(), width, height, 3, nullptr));
    }
    int32_t rw = 0, rh = 0, channels = 0;
    std::string path = folder + "/" + name;
    uint8_t *stored = image_png_read(path.c_str(), &rw, &rh, &channels);
    ASSERT_NE(stored, nullptr) << path;
    // The sizes must match before the comparison, which reads shot.size() bytes from both
    // pictures.
    ASSERT_EQ(rw, width);
    ASSERT_EQ(rh, height);
    ASSERT_EQ(channels, 3);
    PictureDifference d = picture_difference(shot.data(), stored, shot.size());
    free(stored);
    EXPECT_TRUE(pictures_alike(d, mean_limit))
        << name << ": mean difference per channel " << d.mean << " (below " << mean_limit
        << "), pixels off " << d.pixels << " (at most " << PICTURE_PIXELS_OFF_MAX << ")";
}

PictureDifference picture_difference(const uint8_t *a, const uint8_t *b, size_t bytes)
{
    long total = 0, pixels = 0;
    // A channel difference of (10, 0, 30) adds 40 to the total and counts one pixel, as 30 exceeds
    // 24. Trailing bytes short of a whole pixel are not compared.
    for (size_t p = 0; p + 3 <= bytes; p += 3) {
        int worst = 0;
        for (int c = 0; c < 3; c++) {
            int d = abs((int)a[p + c] - (int)b[p + c]);
            total += d;
            worst = d > worst ? d : worst;
        }
        pixels += worst > PICTURE_CHANNEL_TOLERANCE;
    }
    return {bytes ? (double)total / (double)bytes : 0, pixels};
}

bool pictures_alike(const PictureDifference &d, double mean_limit)
{
    // Both limits are needed: 9 black pixels turned white in a 320 by 240 picture give a mean of
    // only about 0.03, yet fail by their count.
    return d.mean < mean_limit && d.pixels <= PICTURE_PIXELS_OFF_MAX;
}
