// The editor's undo ring and its per-track state.
#pragma once

struct PlatformWindow;
struct Terrain;

// Called by the track loader and unloader, only when the editor is enabled.
void editor_load_track_state(PlatformWindow *window, Terrain *terrain);
void editor_free_track_state(void);
