// Widgets and the loading screen on screen: a menu frame with one widget of each kind and the
// loading screen against stored pictures, the rects against what is drawn, and the splash's
// shape in wide and tall windows.
#include "services/files/file_test.h"
#include "services/gfx/font.h"
#include "services/gfx/image.h"
#include "services/gfx/texture.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/loading_screen.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/widgets.h"
#include "tests/services/gl_context.h"
#include "tools/sample_fonts.h"
#include "tools/sample_hud.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// The size of the test's frame, checked in SetUp. The screenshots, the pixel lookup and the stored
// pictures all rely on it, so changing it means making new pictures.
const int W = 320, H = 240;

// Gives each test a GL context, sample fonts and pictures in its own directory, and a cleared
// frame. The tests can then draw at once and need no installed game data.
struct OnScreen : GlContext {
    void SetUp() override
    {
        GlContext::SetUp();
        // A return or failed assertion inside the base SetUp ends just that function, so the
        // result is asked for here before any GL call is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string data = dir.file("data");
        // The samples are written and both variables set before the file layer is reset, and the
        // fonts and the title are loaded after that, so the loads find the samples.
        ASSERT_TRUE(sample_write_fonts(data.c_str()));
        ASSERT_TRUE(sample_write_hud(data.c_str()));
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        file_layer_reset();
        font_init_all();
        ASSERT_NE(font_main.texture, 0u);
        title_texture = tex_load("!@title.ppm");
        ASSERT_NE(title_texture, 0u);
        ASSERT_EQ(frame->width, W);
        ASSERT_EQ(frame->height, H);
        window_width = W;
        window_height = H;
        glEnable(GL_CULL_FACE); // as the game has it: every quad must face the viewer
        // Deliberately not black: its brightness is about 59, so the black that the loading screen
        // tests look for has to be drawn.
        glClearColor(0.1f, 0.2f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        file_layer_reset();
        GlContext::TearDown();
    }
};

std::vector<uint8_t> screenshot()
{
    return gl_screenshot(W, H);
}

// Fills in this file's frame size and picture directory. The call inside needs its leading colons,
// because this function hides the shared one of the same name.
void expect_like_stored(const std::vector<uint8_t> &shot, const char *name)
{
    ::expect_like_stored(shot, W, H, RK_TEST_DATA, name);
}

// Window pixel (x, y down) of a shot.
const uint8_t *at(const std::vector<uint8_t> &shot, int x, int y)
{
    // Three bytes a pixel, rows from the top down.
    return &shot[((size_t)y * W + (size_t)x) * 3];
}

int brightness(const uint8_t *p)
{
    return (p[0] + p[1] + p[2]) / 3;
}

TEST_F(OnScreen, AMenuFrameWithEveryKindOfWidget)
{
    view_set_projection(W, H);
    WidgetVec pen, scale;
    // 16 units over 240 pixels make 15 pixels a unit, and the first row starts at x 7.5.
    widget_begin_menu(16, 0.5f, -1, &pen, &scale);
    const float row = 1 + 3 * WIDGET_BORDER;
    // Moves add up, so a sideways move has to be undone before the next row, as is done after the
    // second button.
    auto next_row = [&]() { widget_translate(&pen, &scale, 0, -row); };

    widget_draw_label_box("Widgets", &widget_palette[WIDGET_LABEL].text,
                          &widget_palette[WIDGET_LABEL].box, 8, 0);
    next_row();
    WidgetButton plain = {"Plain", {}}, chosen = {"Chosen", {}}, start = {"Start", {}};
    widget_draw_button(&plain, 0, &pen, &scale, 9, 0);
    widget_translate(&pen, &scale, 10, 0);
    widget_draw_button(&chosen, 1, &pen, &scale, 9, 0.5f);
    widget_translate(&pen, &scale, -10, 0);
    next_row();
    widget_draw_box(&start, &pen, &scale, 9, 0.5f, &widget_palette[WIDGET_START].text,
                    &widget_palette[WIDGET_START].box);
    next_row();
    WidgetButton even = {"Entry 0", {}}, odd = {"Entry 1", {}};
    widget_draw_list_item(&even, 0, &pen, &scale, 19, 0, 0);
    next_row();
    widget_draw_list_item(&odd, 0, &pen, &scale, 19, 0, 1);
    next_row();
    SettingChoice skill = settings.skill;
    widget_draw_choice(&skill, 1, &pen, &scale, 19, 0, 0.5f);
    next_row();
    SettingNumber volume = settings.volume;
    // Half of the range 0 to 10, which puts the end of the filled part in the middle of the bar
    // for the probes below.
    volume.value = 5;
    widget_draw_slider(&volume, 0, &pen, &scale, 19, 0, 0.5f);
    next_row();
    char buffer[64] = "Rider";
    // Cursor 2 with the field selected draws the cursor inside the word, between Ri and der.
    SettingText name = {"Name", 63, buffer, 2, 1, {}};
    widget_draw_text_field(&name, 1, &pen, &scale, 19, 0, 0.5f);
    next_row();
    SettingBinding throttle = settings.throttle_key;
    menu_draw_binding_row(&throttle, 0, &pen, &scale, 19, 0, 0.5f);
    widget_end();

    std::vector<uint8_t> shot = screenshot();
    expect_like_stored(shot, "menu_picture.png");

    // The stored rects are where the boxes are drawn: the selected button is bright inside,
    // the plain one dim (both probed beside their labels).
    const WidgetRect &r = chosen.rect;
    // Five pixels in from the right end, clear of the label at the left. The probe left of the box
    // falls in the gap of one unit, 15 pixels, between the two buttons.
    EXPECT_GT(brightness(at(shot, r.x1 - 5, (r.y0 + r.y1) / 2)), 150);
    EXPECT_LT(brightness(at(shot, r.x0 - 4, (r.y0 + r.y1) / 2)), 150) << "left of the box";
    EXPECT_LT(brightness(at(shot, plain.rect.x1 - 5, (plain.rect.y0 + plain.rect.y1) / 2)), 150);
    // The slider at half: filled up to the middle of its bar.
    int y = (volume.rect.y0 + volume.rect.y1) / 2;
    // Probing three pixels to each side of the middle leaves room for rounding at the edge of the
    // fill.
    int middle = (volume.bar_x0 + volume.bar_x1) / 2;
    EXPECT_GT(brightness(at(shot, middle - 3, y)), 150);
    EXPECT_LT(brightness(at(shot, middle + 3, y)), 150);
    EXPECT_LT(volume.rect.x0, volume.bar_x0);
    EXPECT_EQ(volume.rect.x1, volume.bar_x1);
}

TEST_F(OnScreen, TheLoadingScreenShowsSplashTextAndBuildTag)
{
    view_set_projection(W, H);
    scene_draw_loading_screen("Loading track\nsecond line");
    std::vector<uint8_t> shot = screenshot();
    expect_like_stored(shot, "loading_picture.png");
    // The splash is 120 pixels square here, from x 100 to 220, so x 2 lies well outside it. The
    // next probe, 50 pixels above the centre, is still within its 60.
    EXPECT_LT(brightness(at(shot, 2, H / 2)), 5) << "black around the splash";
    EXPECT_GT(brightness(at(shot, W / 2, H / 2 - 50)), 25) << "the splash's dusk sky";
    EXPECT_NE(log_text().find("Loading track\nsecond line\n"), std::string::npos);
}

// The non-black extent of the middle row and column of the splash inside a viewport.
struct Extent {
    int width, height;
};

Extent splash_extent(const std::vector<uint8_t> &shot, int w, int h)
{
    // -1 means no bright pixel yet. If none is found the extent comes out as 1, far from the 60 or
    // 120 expected.
    int left = -1, right = -1, top = -1, bottom = -1;
    // Shot rows count from the top, so a viewport 120 high covers rows 120 to 239 and its middle
    // row is 180.
    int cy = H - h / 2, cx = w / 2; // the viewport sits at the bottom left
    for (int x = 0; x < w; x++)
        if (brightness(at(shot, x, cy)) > 10) {
            // The first bright pixel is kept and the last one overwritten, so dark spots within
            // the splash do not shorten the extent.
            left = left < 0 ? x : left;
            right = x;
        }
    for (int y = H - h; y < H; y++)
        if (brightness(at(shot, cx, y)) > 10) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    return {right - left + 1, bottom - top + 1};
}

TEST_F(OnScreen, TheSplashIsASquareHalfTheWindowHigh)
{
    struct Case {
        int w, h;
    } cases[] = {{320, 120}, {160, 240}, {320, 240}};
    for (const Case &c : cases) {
        glViewport(0, 0, W, H);
        // Removes the previous case's picture, which a smaller viewport would not cover.
        glClear(GL_COLOR_BUFFER_BIT);
        view_set_projection(c.w, c.h);
        // An empty text keeps letters out of the row and column that are measured.
        scene_draw_loading_screen("");
        Extent e = splash_extent(screenshot(), c.w, c.h);
        EXPECT_NEAR(e.width, c.h / 2, 1) << c.w << "x" << c.h;
        EXPECT_NEAR(e.height, c.h / 2, 1) << c.w << "x" << c.h;
    }
}

TEST_F(NoGlContext, WithoutAContextTheLoadingScreenOnlyLogs)
{
    scene_draw_loading_screen("");
    scene_draw_loading_screen("Resetting...");
    std::string log = log_text();
    EXPECT_NE(log.find("Resetting...\n"), std::string::npos);
    // A logged empty text would leave a line that ends right after its prefix, which is what this
    // search looks for.
    EXPECT_EQ(log.find("] \n"), std::string::npos) << "an empty text logs nothing";
}

} // namespace
