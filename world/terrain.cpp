// The terrain record. No terrain is loaded yet, so the record stays empty and the per-frame
// update has nothing to do.
#include "world/terrain.h"

Terrain terrain_record;
Terrain *terrain;

void terrain_update(Terrain *terrain)
{
    (void)terrain;
}
