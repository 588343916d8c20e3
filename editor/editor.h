// The track editor: entered as a camera mode, it gets the keys, ticks and draws its own view of
// the loaded track from above. It edits the terrain and the track's object arrays in place.
#pragma once

#include <stdint.h>

struct PlatformWindow;
struct Terrain;

extern int editor_enabled; // "--editor": Tab reaches the editor

// The tools in the order of the panel's buttons.
enum EditorMode {
    EDITOR_RAISE,
    EDITOR_LOWER,
    EDITOR_SMOOTH,
    EDITOR_SMUDGE,
    EDITOR_SNAP,
    EDITOR_GRADIENT_LINEAR_PAINT,
    EDITOR_GRADIENT_LINEAR_ADD,
    EDITOR_GRADIENT_RADIAL_PAINT,
    EDITOR_GRADIENT_RADIAL_ADD,
    EDITOR_GRADIENT_PLACEMENT,
    EDITOR_GRADIENT_EDIT,
    EDITOR_TIMING_GATE,
    EDITOR_BILLBOARDS,
    EDITOR_STATUES,
    EDITOR_TILEMAP_EDIT,
    EDITOR_DECALS,
    EDITOR_MODES,
};

// What a left drag moves.
enum DragHandle { HANDLE_NONE, HANDLE_MOVE, HANDLE_TURN };

enum {
    EDITOR_WIDGET_HELD = 0x10000, // or'ed into button_state with the widget pressed on
    EDITOR_STATUS_TEXT_SIZE = 112,
};

// The editor's state for one track: set up by editor_load_track_state, kept across visits to the
// editor camera while the track stays loaded. Map coordinates are the world's (x, z) in feet.
struct EditorState {
    Terrain *terrain; // being edited and drawn; null while no track state exists
    PlatformWindow *window; // only stored
    int mode;               // EditorMode
    float view_center[2];   // map point at the window's centre
    const char *status;     // the panel's status line
    char status_text[EDITOR_STATUS_TEXT_SIZE]; // the key-press status
    int hovered_widget;     // panel widget under the cursor, -1 none
    int last_cursor[2];     // cursor pixel at the last hover test
    int button_state;       // left button: 0 up, 1 held on the map, widget | EDITOR_WIDGET_HELD
    int stroke_ticks;       // ticks since the left button went down
    int pan_active;         // right button held: the view follows the cursor
    float pan_last[2];      // cursor pixel at the last view-drag step
    int drag_handle;        // DragHandle
    float smudge_point[2];
    int selected_gate;      // -1 none
    int selected_billboard; // the pattern for new billboards
    int placed_billboard;   // placed last in the current drag, -1 none
    int selected_statue;    // -1 none
    int selected_decal;     // the pattern for new decals
    int selected_gradient, selected_point; // -1 none
};

extern EditorState editor_state;

// An input event while the camera is the editor's, after Esc and an open menu had their turn;
// 1 when it is consumed, 0 to let the game handle it too.
int editor_key(int code, int down);
// Once per tick in the editor camera: hover, view drag, held widget, the tool at the cursor.
void editor_tick(void);
// Replaces the scene in the editor camera.
void editor_draw(void);
// A unit quad from (0, 0) to (1, 1) with the bound texture, unlit and white.
void editor_draw_tile_quad(void);
// Drawing pieces in the current model-view frame, on the plane y = 0: an annulus of the width
// around (x, z); the statue and decal marker (a ring, a shaft, the rotation handle's ring at
// -length along z and an arrowhead there); one gradient's line, ends and reach; every statue's
// model as black line loops.
void editor_draw_ring(float x, float z, float radius, float width);
void editor_draw_arrow(float radius, float length, float width);
void editor_draw_gradient(int index);
void editor_draw_statues(void);

// The editor stops hearing the buttons (a menu opened, the camera changed): their releases will
// never come, so the held buttons count as let go now, and the view drag and stroke end.
void editor_release_buttons(void);

// "s" and the Save button: editor_save_track, whose status says whether every file was written.
void editor_save(void);

// A tool button or digit key: a change of tool first snapshots a dirty terrain.
void editor_select_tool(int mode);

// Map feet per window pixel: the window height shows extent / 2^Zoom feet.
float editor_map_scale(void);
// How near a click must be to pick a handle, in feet.
float editor_pick_radius(void);
// Window pixel (x, y; y down) to map (x, z).
void editor_screen_to_map(float out[2], const float pixel[2]);
// The cursor's pixel position, unconverted, and its map point.
void editor_cursor_point(float out[2]);
void editor_cursor_map(float out[2]);
// Ground height at a map point, by the terrain's own triangle rule.
float editor_height_at(const Terrain *terrain, float x, float z);
// The heights of the last snapshot on the grid of a coarser level (levels: the full grid), at a
// sample or at a map point, each coarse cell split by the terrain's own rule.
float editor_lod_height_at_grid(const Terrain *terrain, int level, int i, int j);
float editor_lod_height_at(const Terrain *terrain, int level, float x, float z);
