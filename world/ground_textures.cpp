// Ground textures and decals. Until the ground drawing arrives, nothing here touches GL: every
// upload is skipped, which is also what a load with no GL context must do.
#include "world/ground_textures.h"

#include "world/terrain.h"

TextureId terrain_placeholder_texture(Terrain *, int, int)
{
    return 0;
}

void terrain_create_shading_textures(Terrain *)
{
}

void terrain_create_ground_textures(Terrain *terrain)
{
    terrain->framebuffer = 0;
}

void terrain_delete_textures(Terrain *)
{
}

void terrain_decal_grid_add(Terrain *, int32_t)
{
}
