// The track loader and unloader: the folder named by track_dir becomes the loaded track, and the
// digest of the files that decide how it rides.
#pragma once

#include "platform/kova.h"
#include "world/statues.h"

#include <stdint.h>

enum { TRACK_DIGEST_SIZE = 20 };

// The track list start-up builds, in the order of the display names; the "Track" choice shows
// track_names. For the whole run.
extern const char **track_ids; // folder names
extern const char **track_names;
extern int track_count;

extern const char *track_dir;       // folder name of the current track; null when none is loaded
extern const char *track_long_name; // its display name
// RIPEMD-160 of the loaded track's "terrain.hf", "terrain.png", "texturelist", "tilemap",
// "tileinfo", "timing_gates", "statues" and statue shape files; all zero from the start of a
// load until it succeeds.
extern uint8_t track_digest[TRACK_DIGEST_SIZE];

// From a track load to the next unload.
extern GrowArray billboard_sort_list; // of int32_t, two entries per billboard
extern GrowArray billboards;          // of Billboard: roost particles, flaggers, the file's
extern GrowArray statues;             // of Statue: starting gates, then the file's
extern GrowArray section_flaggers;    // of SectionFlagger
extern GrowArray statue_grid[STATUE_GRID_SIDE * STATUE_GRID_SIDE]; // of int32_t, cell cz x 8 + cx
// Where the "statues" and "billboards" files' entries begin; their savers start there.
extern int first_track_statue;
extern int first_track_billboard;

// What loading must call above this layer, set by the shell at start-up; null does nothing.
struct Terrain;
extern void (*loading_screen_hook)(const char *text); // one loading-screen frame (race start too)
// The editor's per-track state, set only when the editor is enabled.
extern void (*editor_load_track_hook)(PlatformWindow *window, Terrain *terrain);
extern void (*editor_free_track_hook)(void);

int track_load(void); // 1 / 0; on 0 track_dir and track_long_name are cleared
void track_unload(void); // harmless when nothing is loaded

// The object arrays above, made empty as a load begins, and freed with the statues' shapes.
void track_arrays_create(void);
void track_arrays_free(void);

// "@" + track_dir + "/" + name; free() it (out of memory: the stop).
char *track_path(const char *name);
