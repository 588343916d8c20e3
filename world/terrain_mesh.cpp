// The ground mesh. The error pass is not built yet: the errors stay 0 and count as current.
#include "world/terrain_mesh.h"

#include "world/terrain.h"

int terrain_update_lod_errors(Terrain *terrain, int32_t)
{
    terrain->lod_pass.generation = terrain->height_generation;
    return 1;
}
