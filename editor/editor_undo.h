// The editor's undo ring of height-field snapshots, and its per-track state.
#pragma once

#include <stdint.h>

struct PlatformWindow;
struct Terrain;

enum { EDITOR_UNDO_SLOTS = 8 };

// The heights and the lit shading colours of the whole field at one moment.
struct UndoSnapshot {
    uint8_t *colours; // samples^2 x RGB, as the terrain's shading
    float *heights;   // samples^2
};

// From one track load to its unload, only with "--editor". The slot before next always holds
// the ground as of the last snapshot or undo; work_heights is a copy of the same heights, the
// reference the brushes measure a stroke from.
struct EditorUndo {
    UndoSnapshot slots[EDITOR_UNDO_SLOTS];
    int32_t next;  // the slot the next snapshot fills
    int32_t count; // filled slots, 0..8
    float *work_heights;
    int32_t samples; // a side of the field the buffers were made for
    int dirty;       // the ground changed since the last snapshot or undo
};

extern EditorUndo editor_undo;

// Takes the ground into the ring (the oldest slot goes when it is full).
void editor_snapshot(void);
// Backspace: snapshots a dirty ground, then steps back one slot: "Undo!", or "No more undo
// levels!" when only the current ground is left.
void editor_undo_step(void);

// Called by the track loader and unloader, only when the editor is enabled.
void editor_load_track_state(PlatformWindow *window, Terrain *terrain);
void editor_free_track_state(void);
