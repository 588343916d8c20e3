// The editor's undo ring and per-track state. Nothing is edited yet, so a track needs no state:
// loading and freeing it do nothing.
#include "editor/editor_undo.h"

void editor_load_track_state(PlatformWindow *window, Terrain *terrain)
{
    (void)window;
    (void)terrain;
}

void editor_free_track_state(void)
{
}
