// The terrain record: the height field of the loaded track with everything that hangs on it.
#pragma once

#include <stdint.h>

struct Terrain {
    int32_t modified; // the editor changed the ground since the track was loaded
    int32_t locked;   // a network race holds the ground as the server gave it
};

extern Terrain terrain_record; // the one record, kept for the run
extern Terrain *terrain;       // points at terrain_record once start-up has set it

// Once per frame: spreads the level-of-detail work over frames.
void terrain_update(Terrain *terrain);
