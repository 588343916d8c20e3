// Tile descriptions: what each tile of the tile map is made of. "tileinfo" (and the legacy
// "texturelist") fill the terrain's per-tile tables: ground texture, friction and rolling
// resistance over contact speed, the kinds of roost a wheel throws, and the tile codes that say
// which materials meet at a tile's corners.
#pragma once

#include "services/files/file_stream.h"
#include "world/ground_textures.h"

#include <stdint.h>

struct Terrain;

enum {
    TERRAIN_MAX_TILES = 256,
    TERRAIN_CURVE_POINTS = 8, // of every friction and rolling-resistance curve
    TERRAIN_ROOST_TYPES = 4,  // per tile
};

// Smallest key of a curve point; keys of 0 end a curve.
inline constexpr float TERRAIN_CURVE_KEY_MIN = 9.5367431640625e-7f; // 2^-20

// The dirt a wheel throws from a tile: how much, at what angles and speeds, and how the
// particles look. Speeds in ft/s, angles in radians.
struct RoostType {
    int32_t mode; // 0 none, 1 roost, 2 splash
    TextureId texture;
    float count; // particles per emission; the fraction is the chance of one more
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size; // ft, the billboard's starting height
    float grow; // ft/s
    float drag; // 1/s, 0..128 so that drag only ever slows a particle
    float vscale;
    float randomize;
    uint8_t r, g, b, a;
    int8_t fade_r, fade_g, fade_b, fade_a; // change per tick
};

// The defaults, mode 0, texture "@roost.png".
void terrain_roost_defaults(RoostType *roost);

// Parses "tileinfo" into the tile tables, tile_count and tile_codes. Problems post warnings and
// parsing goes on. Always 1; a file without any tile leaves tile_count 0.
int terrain_load_tileinfo(Terrain *terrain, Stream *stream);
// The legacy one-line-per-tile list; always 1, like tileinfo.
int terrain_load_texturelist(Terrain *terrain, Stream *stream);

// Tile code of a tile file name (no folder) among names[0..count-1]: a << 16 | b << 8 | mask
// for "a-b-MMMM.ext", a << 16 | a << 8 for "a-altN.ext", -1 for a name without such a prefix,
// -256 when material b has no tile. Null names are skipped.
int terrain_tile_code(const char *name, const char *const *names, int count);
