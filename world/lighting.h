// Lighting, flaggers and the track map: the small track files that dress the scene.
#pragma once

#include "platform/kova.h"
#include "services/gfx/texture.h"

#include <stdint.h>

enum {
    LENS_FLARE_ELEMENTS = 8,
    SKY_TEXTURES = 5, // north, east, south, west, up
    START_FLAGGER_TEXTURES = 5,
    LAP_FLAGGER_TEXTURES = 4,
    SECTION_FLAGGER_GATES = 4,
};

struct Lighting {
    float sun_vector[3]; // normalised once the file is read
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
};

struct LensFlare {
    float position[3]; // a point, or a direction for a flare at infinity
    float screen[2];   // projected, written by the flare drawing
    float offset[LENS_FLARE_ELEMENTS][2];
    float colour[LENS_FLARE_ELEMENTS][3];
    float size[LENS_FLARE_ELEMENTS];
    TextureId texture[LENS_FLARE_ELEMENTS];
    int32_t element_count;
    int32_t directional;
    float visibility;
};

struct StartFlagger {
    int32_t billboard; // -1: none
    TextureId textures[START_FLAGGER_TEXTURES];
    float point_a[3], point_b[3];
    float walk_duration;
};

struct LapFlagger {
    int32_t billboard;
    TextureId textures[LAP_FLAGGER_TEXTURES];
};

struct SectionFlagger {
    int32_t billboard;
    TextureId normal_texture, alternate_texture;
    int32_t gates[SECTION_FLAGGER_GATES]; // checkpoint indices, -1 for none
};

// Set by lighting_load for the loaded track.
extern Lighting lighting;
extern TextureId sky_textures[SKY_TEXTURES];
extern TextureId sky_env_texture;
extern float fog_colour[4];
extern float fog_density; // 0: no fog
extern GrowArray lens_flares; // of LensFlare; created here, freed by the track unload

extern StartFlagger start_flagger;
extern LapFlagger lap_flagger;
extern TextureId track_map_texture;

// Resets the lighting and reads the file (a game-file name or path). Without the file the sun
// vector stays the unnormalised default and the GL fog is left alone; with it the sun vector is
// made a unit vector, the sky textures no line named take their defaults and the GL fog is set.
// An unknown keyword posts "Error reading lighting: Unknown identifier '...'" and ends the read.
void lighting_load(const char *path);
// The file's sun vector as the game lights with it: toward / sqrtf(toward . toward), or the
// default's direction when toward has no length (or one too short to divide by). out may be
// toward.
void lighting_sun_direction(const float toward[3], float out[3]);
// Resets both flaggers and reads the file into them, the billboards and section_flaggers. Needs
// the timing gates: checkpoint indices are clamped to -1 .. timing_gate_count - 1.
void flaggers_load(const char *path);
