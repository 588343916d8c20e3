// The track loader and unloader: the folder named by track_dir becomes the loaded track.
#pragma once

extern const char *track_dir;       // folder name of the current track; null when none is loaded
extern const char *track_long_name; // its display name

int track_load(void); // 1 / 0; on 0 track_dir and track_long_name are cleared
void track_unload(void); // harmless when nothing is loaded
