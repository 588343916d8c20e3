// The track editor's state, its top-down view and its keys.
//
// The view shows the map from above: view_center at the window's centre and extent / 2^Zoom feet
// of map across the window height, map x to the right and map z down the screen. The panel down
// the left edge takes every key while the cursor is over one of its widgets (Tab excepted, which
// always goes to the camera cycle); elsewhere the editor's own keys apply and the left button
// runs the current tool: a press picks or starts a stroke, the tick carries it on while held,
// the release ends it. The right button drags the view.
#include "editor/editor.h"

#include "editor/editor_brushes.h"
#include "editor/editor_gradients.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_undo.h"
#include "platform/kova.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/widgets.h"
#include "world/terrain.h"

#include <math.h>
#include <stdio.h>

int editor_enabled;
EditorState editor_state; // set up at each track load

static const int TAB_CHARACTER = 9;
static const int BACKSPACE = 8;
static const int DELETE_CHARACTER = 127;
static const float ZOOM_KEY_STEP = 0.5f;
static const float PAN_KEY_FRACTION = 0.25f; // of the shown height, per arrow key

// A tool's part in a left-button stroke on the map; null where the tool does nothing then.
struct EditorTool {
    void (*press)(void);
    void (*tick)(void); // every tick while the button is held
    void (*release)(void);
};

// A stroke of a terrain brush starts and ends on a snapshot, so the stroke measures from the
// ground it found and an undo takes back the whole stroke.
static void snapshot_if_dirty(void)
{
    editor_state.status = "OK";
    if (editor_undo.dirty)
        editor_snapshot();
}

static void smudge_press(void)
{
    editor_cursor_map(editor_state.smudge_point);
    snapshot_if_dirty();
}

static const EditorTool s_tools[EDITOR_MODES] = {
    {snapshot_if_dirty, editor_brush_tick, snapshot_if_dirty}, // Raise
    {snapshot_if_dirty, editor_brush_tick, snapshot_if_dirty}, // Lower
    {snapshot_if_dirty, editor_brush_tick, snapshot_if_dirty}, // Smooth
    {smudge_press, editor_brush_tick, snapshot_if_dirty},      // Smudge
    {snapshot_if_dirty, editor_snap_tick, snapshot_if_dirty},  // Snap
    {nullptr, editor_brush_tick, nullptr},                     // Gradient Linear Paint
    {nullptr, editor_brush_tick, nullptr},                     // Gradient Linear Add
    {nullptr, editor_brush_tick, nullptr},                     // Gradient Radial Paint
    {nullptr, editor_brush_tick, nullptr},                     // Gradient Radial Add
    {editor_gradient_placement_press, editor_gradient_placement_drag,
     editor_gradient_placement_release},                              // Gradient Placement
    {editor_gradient_edit_click, editor_gradient_edit_drag, nullptr}, // Gradient Edit
    {editor_gate_press, editor_gate_drag, nullptr},                   // Timing Gate
    {editor_billboard_press, editor_billboard_paint, nullptr},        // Billboards
    {editor_statue_press, editor_statue_drag, nullptr},               // Statues
    {nullptr, editor_tile_tick, nullptr},                             // Tilemap Edit
    {editor_decal_click, editor_decal_drag, nullptr},                 // Decals
};

// The tools the digit keys "1" to "9" select.
static const int s_digit_tools[9] = {
    EDITOR_SMOOTH,
    EDITOR_SNAP,
    EDITOR_GRADIENT_LINEAR_PAINT,
    EDITOR_GRADIENT_LINEAR_ADD,
    EDITOR_GRADIENT_RADIAL_PAINT,
    EDITOR_GRADIENT_RADIAL_ADD,
    EDITOR_GRADIENT_PLACEMENT,
    EDITOR_GRADIENT_EDIT,
    EDITOR_TIMING_GATE,
};

static const EditorTool *current_tool(void)
{
    int mode = editor_state.mode;
    return mode >= 0 && mode < EDITOR_MODES ? &s_tools[mode] : nullptr;
}

static float extent(void)
{
    return editor_state.terrain ? editor_state.terrain->extent : 0.0f;
}

// Feet of map the window height shows.
static float shown_height(void)
{
    return extent() / exp2f((float)editor_zoom.value);
}

float editor_map_scale(void)
{
    return shown_height() / (float)(window_height > 0 ? window_height : 1);
}

float editor_pick_radius(void)
{
    float marker = shown_height() * 0.01f;
    return (marker > 1.0f ? marker : 1.0f) * 0.5f;
}

void editor_screen_to_map(float out[2], const float pixel[2])
{
    float scale = editor_map_scale();
    out[0] = editor_state.view_center[0] + (pixel[0] - (float)(window_width / 2)) * scale;
    out[1] = editor_state.view_center[1] + (pixel[1] - (float)(window_height / 2)) * scale;
}

void editor_cursor_point(float out[2])
{
    out[0] = (float)cursor_x;
    out[1] = (float)cursor_y;
}

void editor_cursor_map(float out[2])
{
    float pixel[2];
    editor_cursor_point(pixel);
    editor_screen_to_map(out, pixel);
}

float editor_height_at(const Terrain *t, float x, float z)
{
    return terrain_height(t, x, z);
}

// Snapshot height of sample (i, j) on the full grid, indices clamped.
static float work_height(int32_t i, int32_t j)
{
    const float *h = editor_undo.work_heights;
    int32_t p = editor_undo.samples;
    if (!h || p <= 0)
        return 0;
    i = i < 0 ? 0 : (i > p - 1 ? p - 1 : i);
    j = j < 0 ? 0 : (j > p - 1 ? p - 1 : j);
    return h[(size_t)j * p + i];
}

float editor_lod_height_at(const Terrain *t, int level, float x, float z)
{
    int shift = t->levels - level;
    shift = shift < 0 ? 0 : (shift > t->levels ? t->levels : shift);
    int32_t d = (int32_t)1 << shift;
    float cell = t->spacing * (float)d;
    TerrainTriangle tri;
    terrain_grid_triangle(x / cell, z / cell, (t->samples - 1) / d + 1, &tri);
    float h = work_height(tri.corner[0] * d, tri.corner[1] * d);
    float hx = work_height(tri.x_neighbour[0] * d, tri.x_neighbour[1] * d);
    float hz = work_height(tri.z_neighbour[0] * d, tri.z_neighbour[1] * d);
    return h + (hx - h) * tri.s + (hz - h) * tri.t;
}

float editor_lod_height_at_grid(const Terrain *t, int level, int i, int j)
{
    return editor_lod_height_at(t, level, (float)i * t->spacing, (float)j * t->spacing);
}

void editor_select_tool(int mode)
{
    if (mode != editor_state.mode)
        snapshot_if_dirty();
    editor_state.mode = mode;
}

void editor_release_buttons(void)
{
    if (editor_state.button_state == 1 && editor_state.terrain) {
        const EditorTool *tool = current_tool();
        if (tool && tool->release)
            tool->release();
    }
    editor_state.button_state = 0;
    editor_state.pan_active = 0;
    editor_state.stroke_ticks = 0;
    editor_state.drag_handle = HANDLE_NONE;
}

static void follow_hover(void)
{
    if (cursor_x == editor_state.last_cursor[0] && cursor_y == editor_state.last_cursor[1])
        return;
    editor_state.last_cursor[0] = cursor_x;
    editor_state.last_cursor[1] = cursor_y;
    editor_state.hovered_widget = widget_hit_test(editor_panel_widgets);
}

// A key the platform does not know has code 0 and never matches.
static int is(int code, int32_t key)
{
    return key != 0 && code == key;
}

static void show_pressed(int code)
{
    EditorState *e = &editor_state;
    if (code >= 0x20 && code < 0x7f)
        snprintf(e->status_text, sizeof e->status_text, "Pressed 0x%02x ('%c')", code, code);
    else
        snprintf(e->status_text, sizeof e->status_text, "Pressed 0x%02x", code);
    e->status = e->status_text;
}

static int left_button(int code, int down)
{
    EditorState *e = &editor_state;
    const EditorTool *tool = current_tool();
    if (down) {
        e->stroke_ticks = 0;
        if (e->hovered_widget >= 0) {
            e->button_state = e->hovered_widget | EDITOR_WIDGET_HELD;
            editor_widget_key(code);
            return 0; // a press on the panel is not the editor's alone
        }
        e->button_state = 1;
        if (tool && tool->press)
            tool->press();
        return 1;
    }
    if (e->button_state == 1 && tool && tool->release)
        tool->release();
    e->button_state = 0;
    return 1;
}

static int right_button(int down)
{
    EditorState *e = &editor_state;
    e->pan_active = down;
    if (down)
        editor_cursor_point(e->pan_last);
    return 1;
}

static float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void editor_save(void)
{
    editor_save_track();
}

// The keys of the object tools; 1 for a listed key.
static int editor_tool_key(int code)
{
    int remove = code == DELETE_CHARACTER || code == 'x';
    switch (editor_state.mode) {
    case EDITOR_BILLBOARDS:
        if (!remove)
            return 0;
        editor_delete_billboard();
        return 1;
    case EDITOR_STATUES:
        if (remove)
            editor_delete_statue();
        else if (code == 'd')
            editor_duplicate_statue();
        else
            return 0;
        return 1;
    case EDITOR_DECALS:
        if (remove)
            editor_delete_decals(0);
        else if (code == 'X')
            editor_delete_decals(50);
        else if (code == 'd')
            editor_place_decal(1);
        else
            return 0;
        return 1;
    default:
        return 0;
    }
}

// The key table; 1 for a listed key.
static int editor_own_key(int code)
{
    EditorState *e = &editor_state;
    float step = shown_height() * PAN_KEY_FRACTION;
    if (is(code, menu_keys.left))
        e->view_center[0] -= step;
    else if (is(code, menu_keys.right))
        e->view_center[0] += step;
    else if (is(code, menu_keys.up))
        e->view_center[1] -= step;
    else if (is(code, menu_keys.down))
        e->view_center[1] += step;
    else if (code == '=')
        editor_zoom.value += ZOOM_KEY_STEP; // past the slider's end: only the keys go deeper
    else if (code == '-')
        editor_zoom.value = fmax(editor_zoom.value - ZOOM_KEY_STEP, editor_zoom.min);
    else if (code == ']')
        editor_strength.value = clampf((float)editor_strength.value * 2.0f, 0.0f, extent());
    else if (code == '[')
        editor_strength.value = clampf((float)editor_strength.value * 0.5f, 0.0f, extent());
    else if (code == 's')
        editor_save();
    else if (code == 'p')
        editor_export_pov();
    else if (code == 'u')
        snapshot_if_dirty();
    else if (code == BACKSPACE)
        editor_undo_step();
    else if (code == 'f')
        editor_flatten_gradient();
    else if (code >= '1' && code <= '9')
        editor_select_tool(s_digit_tools[code - '1']);
    else
        return editor_tool_key(code);
    return 1;
}

int editor_key(int code, int down)
{
    if (code == TAB_CHARACTER)
        return 0;
    if (!editor_state.terrain)
        return 0;
    if (down && code >= 0 && code < 256)
        show_pressed(code);
    follow_hover();
    if (is(code, menu_keys.cursor_left))
        return left_button(code, down);
    if (is(code, menu_keys.cursor_right))
        return right_button(down);
    if (editor_state.hovered_widget >= 0) {
        if (down)
            editor_widget_key(code);
        return 1;
    }
    return down ? editor_own_key(code) : 0;
}

void editor_tick(void)
{
    EditorState *e = &editor_state;
    if (!e->terrain)
        return;
    follow_hover();
    if (e->pan_active) {
        float scale = editor_map_scale();
        e->view_center[0] += (e->pan_last[0] - (float)cursor_x) * scale;
        e->view_center[1] += (e->pan_last[1] - (float)cursor_y) * scale;
        editor_cursor_point(e->pan_last);
    }
    if (e->button_state == 0)
        return;
    if (e->button_state & EDITOR_WIDGET_HELD) {
        if ((e->button_state & ~EDITOR_WIDGET_HELD) == e->hovered_widget)
            editor_widget_key(MENU_KEY_DRAG);
        return;
    }
    const EditorTool *tool = current_tool();
    if (tool && tool->tick)
        tool->tick();
}
