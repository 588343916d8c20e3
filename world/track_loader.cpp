// The track loader. Nothing of a track can be read yet: loading fails and leaves no track, so
// the game stays on its title screen; unloading has nothing to release.
#include "world/track_loader.h"

const char *track_dir;
const char *track_long_name;

int track_load(void)
{
    track_dir = nullptr;
    track_long_name = nullptr;
    return 0;
}

void track_unload(void)
{
}
