// The terrain: the one record of the loaded track's ground, its files and the height queries.
#pragma once

#include "platform/kova.h"
#include "services/files/file_stream.h"
#include "world/ground_textures.h"
#include "world/terrain_tiles.h"

#include <stdint.h>

enum {
    TERRAIN_LEVELS_MIN = 6, // 2^6 tiles a side: one ground block
    TERRAIN_LEVELS_MAX = 11,
    TERRAIN_SCRATCH_BYTES = 1048576, // a 512 x 512 RGB image with its MIP chain
    TERRAIN_RINGS = 6,
    TERRAIN_RING_SLOTS = 16,
    TERRAIN_DECAL_GRID = 8, // cells a side
    TERRAIN_BLOCK_TILES = 64,     // ground block side
    TERRAIN_SHADING_BLOCK = 448,  // samples a shading block advances by
    TERRAIN_SHADING_MARGIN = 32,  // samples a shading block reaches beyond its 448
    TERRAIN_SHADING_SIDE_MAX = 512,
    TERRAIN_FAR_CELL = -1000000, // an eye cell that makes the clipmap re-centre
};

// One ground decal. size runs along (sin angle, cos angle); the width across is size x aspect.
struct Decal {
    TextureId texture;
    float x, z; // centre, ft
    float angle; // radians
    float size;
    float aspect;
    float sin_angle, cos_angle;
};

// Where the resumable error pass of the ground mesh stands.
struct TerrainLodPass {
    float max_deviation; // running maximum of the node being examined
    int32_t generation;  // height_generation the finished errors belong to; negative while running
    int32_t budget;
    int32_t level;
    int32_t node_x, node_z;
    int32_t second_triangle;
    int32_t row;
};

// Sizes: levels M, N = 2^M tiles a side, 2N cells and samples = 2N + 1 a side. Sample (i, j)
// stands at (i x spacing, heights[j x samples + i], j x spacing); tile (u, v) at v x N + u.
// Bit sets are arrays of 32-bit words, bit k in word k / 32.
struct Terrain {
    float *heights;
    float *lod_error;      // one per quadtree node, levels stored one after the other
    float *lod_error_next;
    TextureId *shading_textures; // shading_blocks^2
    uint8_t *shading;            // RGB per sample at half intensity
    uint8_t *shadows;            // per sample: 0 lit, 255 fully shadowed
    uint8_t *tile_map;           // N x N tile indices
    uint32_t *split_bits;        // one bit per quadtree node
    uint32_t *shading_dirty;     // one bit per shading block
    uint32_t *block_dirty;       // one bit per ground block
    GrowArray decals;            // of Decal; items null: the track has no decal storage
    GrowArray decal_grid[TERRAIN_DECAL_GRID * TERRAIN_DECAL_GRID]; // of int32_t, ascending
    GrowArray decal_scratch[2];
    TextureId ring_textures[TERRAIN_RINGS][TERRAIN_RING_SLOTS];
    TextureId *block_textures; // (N / 64)^2
    // The same textures as layers of one array texture (0: none): ring r slot k in layer
    // ring_layers[r][k], block b in layer TERRAIN_RINGS x TERRAIN_RING_SLOTS + b.
    TextureId ground_array;
    uint32_t ground_programs[2]; // sample it by layer: without fog, with exponential fog
    int32_t ring_layers[TERRAIN_RINGS][TERRAIN_RING_SLOTS];
    int32_t ring_slot_ready[TERRAIN_RINGS][TERRAIN_RING_SLOTS];
    int32_t ring_slot_stale[TERRAIN_RINGS][TERRAIN_RING_SLOTS];
    int32_t texture_size;
    uint32_t framebuffer;
    float extent; // ft, side of the field
    float spacing; // ft between samples
    float tile_size;
    float eye[3];
    float view_dir[3];
    float detail;
    float max_height, min_height;
    float tile_friction[TERRAIN_MAX_TILES][TERRAIN_CURVE_POINTS];
    float tile_friction_key[TERRAIN_MAX_TILES][TERRAIN_CURVE_POINTS]; // ft/s; 0 ends the curve
    float tile_roll[TERRAIN_MAX_TILES][TERRAIN_CURVE_POINTS][2];      // (a, b), lb
    float tile_roll_key[TERRAIN_MAX_TILES][TERRAIN_CURVE_POINTS];
    RoostType tile_roost[TERRAIN_MAX_TILES][TERRAIN_ROOST_TYPES];
    float shading_uv_scale;
    int32_t levels;
    int32_t samples;
    int32_t eye_cell[2];
    TextureId tile_textures[TERRAIN_MAX_TILES];
    int32_t tile_codes[TERRAIN_MAX_TILES];
    int32_t tile_count;
    int32_t ground_polygons;
    int32_t decals_drawn;
    int32_t view_octant;
    int32_t shading_blocks;
    int32_t height_generation;
    TerrainLodPass lod_pass;
    uint8_t scratch[TERRAIN_SCRATCH_BYTES];
    int32_t shading_upload_next;
    int32_t frame;
    int32_t modified; // the ground in memory differs from the track's files
    int32_t locked;   // network race: editing and deformation leave the heights alone
    uint8_t height_digest[20]; // RIPEMD-160 of the stored samples, low byte first
};

// The one record for the run; terrain points at it. Zero until the first load or free, which
// both leave it in the unloaded state.
extern Terrain terrain_record;
extern Terrain *terrain;

// The ground_detail render parameter: the level-of-detail error scale a load takes.
extern float ground_detail;

// Fills the record from folder + "/" + each file name; 0 leaves it unloaded (reason posted).
int terrain_load(Terrain *terrain, const char *folder);
// Deletes the GL objects, frees every array and leaves the record unloaded. Harmless twice.
void terrain_free(Terrain *terrain);
// Writes "terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap" and, with decal
// storage, "decals" into folder. All are written under temporary names first and renamed into
// place only when every one was written, so a failed save leaves the old files as they were.
int terrain_save(Terrain *terrain, const char *folder);

// The lowest and the highest sample of the field.
void terrain_height_range(const Terrain *terrain, float *lo, float *hi);
// The heights as a 16-bit grey PNG (rows along +z), lo to hi spread over 0..65535; 1 when
// written, else 0 with nothing replaced.
int terrain_write_height_image(const Terrain *terrain, const char *path, float lo, float hi);

// folder + "/" + name through the file layer; with report a failure posts "Can't open '...'".
Stream *terrain_open_file(const char *folder, const char *name, const char *mode, int report);

// The ground triangle under (x, z): its corner sample, the corner's neighbour along x and along
// z (sample indices, not clamped), and the position inside it, so that the height there is
// H(corner) + (H(x_neighbour) - H(corner)) s + (H(z_neighbour) - H(corner)) t. Each cell's
// diagonal joins (i, j) and (i + 1, j + 1) when i and j have the same parity, else the other two.
struct TerrainTriangle {
    int32_t corner[2];
    int32_t x_neighbour[2];
    int32_t z_neighbour[2];
    float s, t;
};
// The triangle on a grid of samples a side, (u, v) in its cells: coarser grids of the same
// field split their cells by the same rule.
void terrain_grid_triangle(float u, float v, int32_t samples, TerrainTriangle *triangle);

// Height of sample (i, j), each index clamped to the grid.
float terrain_sample_height(const Terrain *terrain, int32_t i, int32_t j);
// Ground height under (x, z) on the full-resolution triangles; outside, the edge continues.
float terrain_height(const Terrain *terrain, float x, float z);
// The upward normal of the ground triangle under (x, z), not normalised: its y is spacing^2.
void terrain_normal(const Terrain *terrain, float x, float z, float out[3]);
// Weighted mean of the samples within radius (and a soft sample-wide rim), for the cameras.
float terrain_height_smoothed(const Terrain *terrain, float x, float z, float radius);

// Once a frame: a slice of the error pass and one shading block upload.
void terrain_update(Terrain *terrain);
// After the editor: a whole error pass, one upload, and the clipmap re-centres.
void terrain_update_all(Terrain *terrain);

inline int terrain_bit(const uint32_t *bits, int32_t k)
{
    return (int)((bits[k >> 5] >> (k & 31)) & 1u);
}
inline void terrain_bit_set(uint32_t *bits, int32_t k)
{
    bits[k >> 5] |= 1u << (k & 31);
}
inline void terrain_bit_clear(uint32_t *bits, int32_t k)
{
    bits[k >> 5] &= ~(1u << (k & 31));
}
