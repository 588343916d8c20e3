// The editor without a window, over a terrain in memory: the view and its keys, the status line,
// presses on the map and on the panel, the undo ring, and the frame loop letting go of the
// editor's buttons when it stops hearing them.
#include "tests/editor/editor_fixture.h"

#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "platform/kova.h"
#include "race/standings.h"
#include "race/race_start.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int SAMPLES = FIELD_SAMPLES;

struct EditorKeys : Editor {
    // One brush stroke on the map as a brush leaves it: a press, changed ground, a release.
    static void stroke(float rise)
    {
        press(LEFT);
        for (int k = 0; k < SAMPLES * 40; k += 13) {
            field.heights[k] += rise;
            field.shading[k * 3 + 1] = (uint8_t)(field.shading[k * 3 + 1] + 11);
        }
        editor_undo.dirty = 1;
        editor_key(LEFT, 0);
    }
};

TEST_F(EditorKeys, ZoomKeysStepByHalvesWithOnlyTheLowerLimit)
{
    for (int k = 0; k < 20; k++)
        EXPECT_EQ(press('='), 1);
    EXPECT_EQ(editor_zoom.value, 11) << "the slider's 8 does not hold the key";
    for (int k = 0; k < 40; k++)
        EXPECT_EQ(press('-'), 1);
    EXPECT_EQ(editor_zoom.value, -3);
}

TEST_F(EditorKeys, ArrowKeysMoveTheViewByAQuarterOfWhatIsShown)
{
    struct Case {
        float zoom;
        int key;
        float dx, dz;
    };
    const Case cases[] = {
        {1, ARROW_LEFT, -64, 0}, {1, ARROW_RIGHT, 64, 0}, {1, ARROW_UP, 0, -64},
        {1, ARROW_DOWN, 0, 64},  {0, ARROW_RIGHT, 128, 0}, {3, ARROW_DOWN, 0, 16},
    };
    for (const Case &c : cases) {
        editor_zoom.value = c.zoom;
        editor_state.view_center[0] = editor_state.view_center[1] = 256;
        EXPECT_EQ(press(c.key), 1);
        EXPECT_FLOAT_EQ(editor_state.view_center[0], 256 + c.dx) << c.zoom << " " << c.key;
        EXPECT_FLOAT_EQ(editor_state.view_center[1], 256 + c.dz) << c.zoom << " " << c.key;
    }
}

TEST_F(EditorKeys, BracketsDoubleAndHalveStrengthWithinTheExtent)
{
    struct Case {
        double before;
        int key;
        double after;
    };
    const Case cases[] = {
        {300, ']', 512}, {8, ']', 16}, {512, ']', 512}, {0, '[', 0}, {8, '[', 4}, {300, '[', 150},
    };
    for (const Case &c : cases) {
        editor_strength.value = c.before;
        EXPECT_EQ(press(c.key), 1);
        EXPECT_EQ(editor_strength.value, c.after) << c.before << " " << (char)c.key;
    }
}

TEST_F(EditorKeys, StatusLineFollowsTheKeys)
{
    struct Step {
        int code;
        const char *status;
        int consumed;
    };
    const Step steps[] = {
        {'z', "Pressed 0x7a ('z')", 0},
        {1, "Pressed 0x01", 0},
        {' ', "Pressed 0x20 (' ')", 0},
        {BACKSPACE, "No more undo levels!", 1}, // nothing to undo right after loading
        {'z', "Pressed 0x7a ('z')", 0},
        {'u', "OK", 1},
        {'z', "Pressed 0x7a ('z')", 0},
        {'1', "OK", 1},                  // the tool changes to Smooth
        {'1', "Pressed 0x31 ('1')", 1},  // already Smooth: no change, no snapshot
        {9, "Pressed 0x31 ('1')", 0},    // Tab is the camera's, untouched
        {'x', "Pressed 0x78 ('x')", 0},  // deleting belongs to the object tools
        {ARROW_UP, "Pressed 0x78 ('x')", 1},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(press(s.code), s.consumed) << s.code;
        EXPECT_EQ(status(), s.status) << s.code;
    }
    EXPECT_EQ(editor_state.mode, EDITOR_SMOOTH);
    EXPECT_EQ(editor_undo.count, 1) << "no snapshot of a clean ground";
}

TEST_F(EditorKeys, DigitKeysSelectTheirTools)
{
    const int tools[9] = {EDITOR_SMOOTH,
                          EDITOR_SNAP,
                          EDITOR_GRADIENT_LINEAR_PAINT,
                          EDITOR_GRADIENT_LINEAR_ADD,
                          EDITOR_GRADIENT_RADIAL_PAINT,
                          EDITOR_GRADIENT_RADIAL_ADD,
                          EDITOR_GRADIENT_PLACEMENT,
                          EDITOR_GRADIENT_EDIT,
                          EDITOR_TIMING_GATE};
    for (int d = 0; d < 9; d++) {
        EXPECT_EQ(press('1' + d), 1);
        EXPECT_EQ(editor_state.mode, tools[d]) << d + 1;
    }
    // A change of tool takes in a changed ground first.
    press('1');
    editor_undo.dirty = 1;
    press('2');
    EXPECT_EQ(editor_undo.count, 2);
    EXPECT_EQ(editor_undo.dirty, 0);
}

TEST_F(EditorKeys, ScreenToMapAtZoomZeroShowsTheWholeFieldHeight)
{
    editor_zoom.value = 0;
    struct Case {
        float px, py, x, z;
    };
    const float s = 512.0f / 480.0f;
    const Case cases[] = {
        {320, 240, 256, 256},
        {0, 0, 256 - 320 * s, 0},
        {640, 480, 256 + 320 * s, 512},
        {320, 0, 256, 0},
        {401, 240, 256 + 81 * s, 256},
    };
    for (const Case &c : cases) {
        float pixel[2] = {c.px, c.py}, map[2];
        editor_screen_to_map(map, pixel);
        EXPECT_NEAR(map[0], c.x, 1e-3) << c.px << " " << c.py;
        EXPECT_NEAR(map[1], c.z, 1e-3) << c.px << " " << c.py;
    }
    // An odd window's centre is the lower whole pixel.
    window_width = 641;
    window_height = 481;
    float centre[2] = {320, 240}, map[2];
    editor_screen_to_map(map, centre);
    EXPECT_FLOAT_EQ(map[0], 256);
    EXPECT_FLOAT_EQ(map[1], 256);
}

TEST_F(EditorKeys, MapScaleAndPickRadiusFollowTheZoom)
{
    struct Case {
        float zoom, scale, pick;
    };
    const Case cases[] = {
        {0, 512.0f / 480, 2.56f},
        {1, 256.0f / 480, 1.28f},
        {8, 2.0f / 480, 0.5f}, // markers stop shrinking below a foot
        {-3, 4096.0f / 480, 20.48f},
    };
    for (const Case &c : cases) {
        editor_zoom.value = c.zoom;
        EXPECT_FLOAT_EQ(editor_map_scale(), c.scale) << c.zoom;
        EXPECT_FLOAT_EQ(editor_pick_radius(), c.pick) << c.zoom;
    }
}

TEST_F(EditorKeys, PressOnThePanelIsNotConsumedAndOnTheMapIs)
{
    editor_zoom.rect = WidgetRect{0, 100, 160, 120};
    cursor_x = 50;
    cursor_y = 110;
    EXPECT_EQ(press(LEFT), 0);
    EXPECT_EQ(editor_state.hovered_widget, EDITOR_WIDGET_ZOOM);
    EXPECT_EQ(editor_state.button_state, (int)EDITOR_WIDGET_ZOOM | (int)EDITOR_WIDGET_HELD);
    EXPECT_EQ(editor_key(LEFT, 0), 1);
    EXPECT_EQ(editor_state.button_state, 0);

    // Over the panel the editor's own keys do nothing, but Tab still goes to the camera.
    EXPECT_EQ(press('s'), 1);
    EXPECT_EQ(status(), "Pressed 0x73 ('s')");
    EXPECT_EQ(press('2'), 1);
    EXPECT_EQ(editor_state.mode, EDITOR_RAISE);
    EXPECT_EQ(press(9), 0);

    cursor_x = 400;
    cursor_y = 300;
    EXPECT_EQ(press(LEFT), 1);
    EXPECT_EQ(editor_state.hovered_widget, -1);
    EXPECT_EQ(editor_state.button_state, 1);
    EXPECT_EQ(editor_key(LEFT, 0), 1);
    EXPECT_EQ(editor_state.button_state, 0);
}

TEST_F(EditorKeys, RightButtonDragsTheMapWithTheCursor)
{
    editor_zoom.value = 0;
    EXPECT_EQ(editor_key(RIGHT, 1), 1);
    cursor_x += 48;
    cursor_y -= 24;
    editor_tick();
    EXPECT_FLOAT_EQ(editor_state.view_center[0], 256 - 48 * 512.0f / 480);
    EXPECT_FLOAT_EQ(editor_state.view_center[1], 256 + 24 * 512.0f / 480);
    EXPECT_EQ(editor_key(RIGHT, 0), 1);
    cursor_x += 100;
    editor_tick();
    EXPECT_FLOAT_EQ(editor_state.view_center[0], 256 - 48 * 512.0f / 480) << "released";
}

TEST_F(EditorKeys, NineStrokesGiveSevenUndosOfTheExactGround)
{
    std::vector<Ground> after; // the ground after each stroke
    for (int k = 0; k < 9; k++) {
        stroke(0.375f * (k + 1));
        after.push_back(ground_now());
    }
    int generation = field.height_generation;
    for (int k = 1; k <= 7; k++) {
        EXPECT_EQ(press(BACKSPACE), 1);
        EXPECT_EQ(status(), "Undo!") << k;
        EXPECT_TRUE(ground_now() == after[8 - k]) << "undo " << k;
        EXPECT_EQ(field.height_generation, generation + k);
        EXPECT_TRUE(std::equal(field.heights, field.heights + SAMPLES * SAMPLES,
                               editor_undo.work_heights))
            << "the brushes measure from the restored ground";
    }
    press(BACKSPACE);
    EXPECT_EQ(status(), "No more undo levels!");
    EXPECT_TRUE(ground_now() == after[1]);

    // The slot undone from is overwritten by the next stroke; there is no redo.
    stroke(5);
    Ground changed = ground_now();
    press(BACKSPACE);
    EXPECT_EQ(status(), "Undo!");
    EXPECT_TRUE(ground_now() == after[1]);
    EXPECT_FALSE(ground_now() == changed);
}

TEST_F(EditorKeys, UndoOfAnUntakenChangeTakesItInFirst)
{
    Ground loaded = ground_now();
    // A change with no release to take it in, as a gradient paint stroke leaves the ground.
    field.heights[SAMPLES * 3 + 5] += 2;
    field.shading[100] ^= 0x55;
    editor_undo.dirty = 1;
    press(BACKSPACE);
    EXPECT_EQ(status(), "Undo!");
    EXPECT_TRUE(ground_now() == loaded);
    press(BACKSPACE);
    EXPECT_EQ(status(), "No more undo levels!");
}

// Whatever takes the buttons from the editor while one is held, their state is let go, so the
// tick never goes on painting or dragging with a button that is up.
TEST_F(EditorKeys, FrameLoopLetsGoOfTheEditorsButtons)
{
    const char *saved_track = track_dir;
    track_dir = "field";
    struct Case {
        const char *what;
        int button;
    };
    const Case cases[] = {{"a menu opens", LEFT}, {"a menu opens", RIGHT},
                          {"the camera changes", LEFT}, {"the camera changes", RIGHT}};
    for (const Case &c : cases) {
        FrameLoop loop;
        frame_loop_init(&loop, &frame_loop_platform_io);
        loop.camera_mode = CAMERA_EDITOR;
        menu_screen = MENU_NONE;
        int tick_screen = menu_screen;
        cursor_x = 400;
        cursor_y = 300;
        frame_loop_event(&loop, c.button, 1, &tick_screen);
        ASSERT_EQ(editor_state.button_state | editor_state.pan_active, 1) << c.what;
        editor_undo.dirty = 1; // the stroke changed the ground

        if (c.what[2] == 'm') {
            frame_loop_event(&loop, ESC, 1, &tick_screen);
            frame_loop_event(&loop, c.button, 0, &tick_screen); // the menu takes the release
            frame_loop_event(&loop, ESC, 1, &tick_screen);
            ASSERT_EQ(menu_screen, MENU_NONE);
        } else {
            loop.camera_mode = CAMERA_CHASE;
            frame_loop_event(&loop, c.button, 0, &tick_screen);
            loop.camera_mode = CAMERA_EDITOR;
        }
        EXPECT_EQ(editor_state.button_state, 0) << c.what << " " << c.button;
        EXPECT_EQ(editor_state.pan_active, 0) << c.what << " " << c.button;
        if (c.button == LEFT) {
            EXPECT_EQ(editor_undo.dirty, 0) << "the stroke ended as at a release";
        }
        editor_undo.dirty = 0;
        float centre[2] = {editor_state.view_center[0], editor_state.view_center[1]};
        cursor_x += 50;
        editor_tick();
        EXPECT_EQ(editor_state.view_center[0], centre[0]) << c.what << " " << c.button;
    }
    menu_screen = MENU_NONE;
    track_dir = saved_track;
}

// "[" and "]" are the editor's Strength keys and the game's Previous and Next Bike by default.
TEST_F(EditorKeys, BracketsInTheEditorLeaveTheViewedBike)
{
    SettingBinding saved_prev = settings.prev_key, saved_next = settings.next_key;
    settings.prev_key.key_code = '[';
    settings.next_key.key_code = ']';
    const char *saved_track = track_dir;
    track_dir = "field";
    standings_count = 3;
    for (int k = 0; k < 3; k++)
        standings[k].slot = 10 + k;
    struct Case {
        int camera, key, slot;
    };
    const Case cases[] = {
        {CAMERA_EDITOR, '[', 11}, {CAMERA_EDITOR, ']', 11},
        {CAMERA_CHASE, '[', 10},  {CAMERA_CHASE, ']', 12},
    };
    for (const Case &c : cases) {
        FrameLoop loop;
        frame_loop_init(&loop, &frame_loop_platform_io);
        loop.camera_mode = c.camera;
        menu_screen = MENU_NONE;
        int tick_screen = menu_screen;
        viewed_slot = 11;
        frame_loop_event(&loop, c.key, 1, &tick_screen);
        EXPECT_EQ(viewed_slot, c.slot) << c.camera << " " << (char)c.key;
    }
    standings_count = 0;
    viewed_slot = 0;
    track_dir = saved_track;
    settings.prev_key = saved_prev;
    settings.next_key = saved_next;
}

} // namespace
