// The editor's test fixture.
#include "tests/editor/editor_fixture.h"

#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "shell/frame_loop.h"
#include "services/files/file_test.h"
#include "tools/sample_data.h"
#include "tools/sample_track.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdlib.h>

// Sets up the editor for two kinds of test and puts its globals back afterwards. The Editor
// fixture builds a small terrain in memory and hands it straight to the editor, while TrackEditor
// writes the sample data to disk and lets the track loader bring the editor up through its hooks.
// Tests can compare copies of the ground taken before and after an edit.
Terrain field;

// Copies heights and shading, three bytes a sample; shadows are left out.
Ground ground_now()
{
    size_t n = (size_t)FIELD_SAMPLES * FIELD_SAMPLES;
    return {std::vector<float>(field.heights, field.heights + n),
            std::vector<uint8_t>(field.shading, field.shading + n * 3)};
}

void Editor::shape_ground()
{
    size_t n = (size_t)FIELD_SAMPLES * FIELD_SAMPLES;
    // A sawtooth from 0 to 24 in quarter steps: sample 96 is 24, sample 97 is 0 again.
    for (size_t k = 0; k < n; k++)
        field.heights[k] = (float)(k % 97) * 0.25f;
}

void Editor::SetUp()
{
    field = Terrain{};
    field.levels = FIELD_LEVELS;
    field.samples = FIELD_SAMPLES;
    field.spacing = FIELD_SPACING;
    field.extent = FIELD_SPACING * (FIELD_SAMPLES - 1);
    size_t n = (size_t)FIELD_SAMPLES * FIELD_SAMPLES;
    field.heights = (float *)malloc(n * sizeof(float));
    field.shading = (uint8_t *)malloc(n * 3);
    field.shadows = (uint8_t *)calloc(n, 1); // the brushes relight what they touch
    shape_ground();
    for (size_t k = 0; k < n * 3; k++)
        field.shading[k] = (uint8_t)(k * 7);
    window_width = 640;
    window_height = 480;
    cursor_x = 400;
    cursor_y = 300;
    menu_keys = MenuKeys{};
    menu_keys.cursor_left = LEFT;
    menu_keys.cursor_right = RIGHT;
    menu_keys.left = ARROW_LEFT;
    menu_keys.right = ARROW_RIGHT;
    menu_keys.up = ARROW_UP;
    menu_keys.down = ARROW_DOWN;
    menu_keys.esc = ESC;
    menu_keys.enter = '\r';
    editor_zoom.value = 1;
    editor_strength.value = 8;
    editor_granularity.value = 0;
    editor_segment_type.index = 0;
    editor_submode.index = 0;
    editor_load_track_state(nullptr, &field);
}

void Editor::TearDown()
{
    // The editor was given a pointer to the field, so its state goes before the arrays are freed.
    editor_free_track_state();
    free(field.heights);
    free(field.shading);
    free(field.shadows);
    field = Terrain{};
    menu_keys = saved_keys;
    editor_zoom.value = 1;
    editor_strength.value = 8;
    editor_granularity.value = 0;
    editor_segment_type.index = 0;
    editor_submode.index = 0;
    for (WidgetRect *const *rect = editor_panel_widgets; *rect; rect++)
        **rect = WidgetRect{-1, -1, -1, -1};
}

// Turns a ground position into the nearest pixel: at scale 0.5, a point 10 right of the view
// centre lands at 320 + 20 = 340 in a 640 wide window.
void Editor::cursor_to(float x, float z)
{
    float scale = editor_map_scale();
    cursor_x = (int)lroundf((x - editor_state.view_center[0]) / scale) + window_width / 2;
    cursor_y = (int)lroundf((z - editor_state.view_center[1]) / scale) + window_height / 2;
}

void TrackEditor::SetUp()
{
    ASSERT_EQ(sample_write_all(folders.data.c_str()), 1);
    write_text_file(folders.data + "/" + SAMPLE_TRACK + "/decals", "");
    file_layer_reset();
    window_width = 640;
    window_height = 480;
    menu_keys = MenuKeys{};
    menu_keys.cursor_left = LEFT;
    menu_keys.cursor_right = RIGHT;
    editor_zoom.value = 1;
    editor_enabled = 1; // and the loader's hooks, as start-up sets them
    // Set before the reload, whose last check needs the loader to have passed its terrain to the
    // editor.
    editor_load_track_hook = editor_load_track_state;
    editor_free_track_hook = editor_free_track_state;
    reload();
}

void TrackEditor::TearDown()
{
    // Unloads while the free hook is still set.
    track_unload();
    editor_enabled = 0;
    editor_load_track_hook = nullptr;
    editor_free_track_hook = nullptr;
    editor_zoom.value = 1;
    editor_orientation.index = ORIENT_FLOW;
    editor_hide_different.index = 0;
    menu_keys = saved_keys;
}

// A failed assertion here only leaves this function, so a test calling it runs on.
void TrackEditor::reload()
{
    track_unload();
    track_dir = SAMPLE_TRACK;
    ASSERT_EQ(track_load(), 1);
    ASSERT_EQ(editor_state.terrain, &terrain_record);
}
