// Lighting, flaggers and the track map. What exists so far: the records with their resets, which
// the track loader runs; the "lighting" and "flaggers" files are not read yet, so every track is
// lit by the defaults and has no flaggers.
#include "world/lighting.h"

#include "services/util/memory.h"

#include <stdlib.h>
#include <string.h>

// All of these are reset by each track load.
Lighting lighting;
TextureId sky_textures[SKY_TEXTURES];
TextureId sky_env_texture;
float fog_colour[4] = {1, 1, 1, 1};
float fog_density;
GrowArray lens_flares;

StartFlagger start_flagger;
LapFlagger lap_flagger;
TextureId track_map_texture;

static const Lighting lighting_defaults = {
    {1, 1, 1},
    {1, 1, 1},
    {0.5f, 0.5f, 0.5f},
    {0.2f, 0.2f, 0.2f},
};

void lighting_load(const char *path)
{
    (void)path;
    free(lens_flares.items);
    mem_grow_array_create(&lens_flares, (int32_t)sizeof(LensFlare));
    lighting = lighting_defaults;
    memset(sky_textures, 0, sizeof sky_textures);
    sky_env_texture = 0;
    fog_density = 0;
}

void flaggers_load(const char *path)
{
    (void)path;
    memset(&start_flagger, 0, sizeof start_flagger);
    memset(&lap_flagger, 0, sizeof lap_flagger);
    start_flagger.billboard = lap_flagger.billboard = -1;
    start_flagger.walk_duration = 1;
}
