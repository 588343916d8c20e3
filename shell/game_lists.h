// The lists start-up builds from the game data: the tracks with their display names, and the
// demos. They live for the whole run.
#pragma once

#include "world/track_loader.h" // track_ids, track_names, track_count

extern const char **demo_paths; // data paths
extern const char **demo_names;
extern int demo_count;

// Every folder of the file list with a "terrain.hf" or "terrain.hf.gz"; 0 when there is none.
int track_list_build(void);
// The exchange sort of the list: names and folders move together.
void track_list_sort(const char **names, const char **ids, int count);
// Selects the track whose folder is wanted (null: "rabbithill") in the "Track" choice.
int track_choose_default(const char *wanted); // 0 when no track has that folder name

// Every "demos/*.rkdemo" of the file list, in its order; fills the first Playback Race page.
void demo_list_build(void);
// The text after the last '/' up to the last '.'; pooled.
const char *demo_display_name(const char *path);
