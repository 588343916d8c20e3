// Saving the edited track into its folder, and the POV-Ray scene export.
#pragma once

struct Stream;

// The export's scene and the height image beside it, in the track's folder.
extern const char EDITOR_POV_FILE[];    // "track.pov"
extern const char EDITOR_POV_HEIGHTS[]; // "track_heights.png"

// Every track file the editor changes, each writer running also after another failed. 1 and
// the status "Saved!" when all were written; else 0, the status and a message naming what
// failed, beside each writer's own message.
int editor_save_track(void);
// "track.pov" with the height image it reads. 1 and the status "Pov!"; else 0 and, as for a
// save, the status and a message naming what was not written.
int editor_export_pov(void);
// A POV-Ray identifier made from a file name: no "@", no folders, no extension, every other
// character than a letter or digit as "_", and "_" before a leading digit. 1 when written.
int editor_pov_name(Stream *stream, const char *name);
