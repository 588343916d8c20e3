// The editor's undo ring and per-track state.
//
// Eight snapshots of the heights and the lit shading colours (7 bytes a sample each) go round a
// ring. A snapshot is taken when a stroke of a terrain brush starts and ends, when the tool
// changes, on "u" and before an undo, each time only when the ground changed since the last one,
// so the newest slot is always the ground as it stands after the last change was taken in. An
// undo steps back one slot and restores it; the slot undone from stays and is overwritten by the
// next snapshot, so there is no redo. Only heights and shading are undone: tiles, decals,
// gradients and objects are not part of a snapshot.
#include "editor/editor_undo.h"

#include "editor/editor.h"
#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "services/util/memory.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

#include <stdlib.h>
#include <string.h>

EditorUndo editor_undo;

static size_t sample_count(void)
{
    return (size_t)editor_undo.samples * (size_t)editor_undo.samples;
}

void editor_snapshot(void)
{
    Terrain *t = editor_state.terrain;
    editor_undo.dirty = 0;
    if (!t || !editor_undo.work_heights)
        return;
    size_t n = sample_count();
    UndoSnapshot *slot = &editor_undo.slots[editor_undo.next];
    memcpy(editor_undo.work_heights, t->heights, n * sizeof(float));
    memcpy(slot->heights, t->heights, n * sizeof(float));
    if (t->shading)
        memcpy(slot->colours, t->shading, n * 3);
    editor_undo.next = (editor_undo.next + 1) % EDITOR_UNDO_SLOTS;
    if (editor_undo.count < EDITOR_UNDO_SLOTS)
        editor_undo.count++;
}

void editor_undo_step(void)
{
    editor_state.status = "OK";
    if (editor_undo.dirty)
        editor_snapshot();
    Terrain *t = editor_state.terrain;
    if (!t || editor_undo.count < 2) {
        editor_state.status = "No more undo levels!";
        return;
    }
    editor_undo.count--;
    editor_undo.next = (editor_undo.next + EDITOR_UNDO_SLOTS - 1) % EDITOR_UNDO_SLOTS;
    const UndoSnapshot *slot =
        &editor_undo.slots[(editor_undo.next + EDITOR_UNDO_SLOTS - 1) % EDITOR_UNDO_SLOTS];
    size_t n = sample_count();
    memcpy(editor_undo.work_heights, slot->heights, n * sizeof(float));
    memcpy(t->heights, slot->heights, n * sizeof(float));
    if (t->shading)
        memcpy(t->shading, slot->colours, n * 3);
    editor_undo.dirty = 0;
    t->height_generation++;
    terrain_mark_shading_dirty(t, 0, 0, t->samples, t->samples);
    editor_state.status = "Undo!";
}

// The base materials: the leading tile descriptions that are a plain material of their own index.
static int base_tile_count(const Terrain *t)
{
    int k = 0;
    while (k < t->tile_count && (t->tile_codes[k] & ~0xff) == (k << 16 | k << 8))
        k++;
    return k;
}

void editor_load_track_state(PlatformWindow *window, Terrain *t)
{
    if (editor_undo.work_heights)
        editor_free_track_state();

    EditorState *e = &editor_state;
    e->button_state = 0;
    e->pan_active = 0;
    e->stroke_ticks = 0;
    e->drag_handle = HANDLE_NONE;
    e->mode = EDITOR_RAISE;
    e->selected_gate = -1;
    e->selected_gradient = -1;
    e->selected_point = -1;
    e->selected_billboard = 0;
    e->placed_billboard = -1;
    e->selected_statue = 0;
    e->selected_decal = 0;
    e->hovered_widget = -1;
    e->last_cursor[0] = e->last_cursor[1] = -1; // the first event tests the hover
    e->terrain = t;
    e->view_center[0] = e->view_center[1] = t->extent / 2;
    e->window = window;

    editor_gradients_create();

    editor_undo.samples = t->samples;
    size_t n = sample_count();
    for (UndoSnapshot &slot : editor_undo.slots) {
        slot.colours = (uint8_t *)mem_alloc(n * 3);
        slot.heights = (float *)mem_alloc(n * sizeof(float));
    }
    editor_undo.next = 0;
    editor_undo.count = 0;
    editor_undo.work_heights = (float *)mem_alloc(n * sizeof(float));
    editor_snapshot();

    int base = base_tile_count(t);
    editor_tile.max = base > 1 ? base - 1 : 0;
    if (editor_tile.value > editor_tile.max)
        editor_tile.value = editor_tile.max;

    editor_read_edinfo();
    e->status = "OK";
}

void editor_free_track_state(void)
{
    free(editor_undo.work_heights);
    for (UndoSnapshot &slot : editor_undo.slots) {
        free(slot.colours);
        free(slot.heights);
    }
    editor_undo = EditorUndo{};
    editor_gradients_free();
    editor_state.terrain = nullptr;
    editor_state.button_state = 0;
    editor_state.pan_active = 0;
}
