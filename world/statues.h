// Statues: the track's placed objects with their orientation on the ground, the "statues" file,
// the statue grid with the collision query, and their drawing.
#pragma once

#include "platform/kova.h"
#include "services/gfx/texture.h"
#include "world/billboards.h"

#include <stdint.h>

struct Model;
struct Shape;
struct Stream;

enum { STATUE_GRID_SIDE = 8 }; // cells a side of the statue grid

// A placed object; y is absolute (ground + height_above_ground).
struct Statue {
    Model *model;
    Shape *shape; // private copy, freed with the track; null without one
    TextureId texture, normal_map, specular_map;
    float x, y, z;
    float height_above_ground;
    float yaw;            // radians; 3.25 or more: faces the viewer; -2 pi or less: upright
    float rotation[9];    // row-major, columns side, up, forward
    float face_distance;  // 2^yaw for a statue facing the viewer, else 0
    int32_t last_contact; // tick of the last bike contact
    // The names as given, interned, null for none. The saver writes these, so art that is
    // missing here keeps its reference in the file.
    const char *model_file, *texture_file, *shape_file;
};

// The two merge lists of the collision query (4-byte entries), made at start-up and freed at
// exit; made on first use where start-up did not run.
extern GrowArray statue_scratch[2];

// Appends to statues, standing on the ground and turned to its slope, with the texture's normal
// and specular maps; the index, or the previous last one when the array cannot grow. Any name may
// be null. A shape that does not load posts "Warning: missing shape file ...".
int statue_add(float x, float height_above_ground, float z, float yaw, const char *model_name,
               const char *texture_name, const char *shape_name);
// Lines "[ x height_above_ground z ] yaw model texture shape" ("null" for none) while they scan;
// the count added.
int statues_read(Stream *in);
// Writes "@" + track_dir + "/statues"; 0 when it cannot (posted).
int statue_save(void);
// Writes the track's own statues (from first_track_statue on) to path, as statue_save does.
int statue_write(const char *path);

// y and rotation again from the ground, after the editor moved or turned it.
void statue_place_on_terrain(Statue *statue);
// When name ends with tail: the texture of name without tail + replacement; else 0.
TextureId statue_load_texture_variant(const char *name, const char *tail, const char *replacement);
// Row-major, columns side, up, forward: yaw about the ground's normal at (x, z); the identity
// for yaw 3.25 or more, upright (no slope) for yaw -2 pi or less.
void terrain_orientation(float matrix[9], float x, float z, float yaw);

// The statue grid cell of a coordinate: the grid spans the middle three quarters of the field.
int statue_grid_cell(float v);
// Lists statue index in every cell its shape reaches; nothing for a statue without a shape.
void statue_grid_add(int index);
// Empties the grid and lists every statue again, in index order.
void statue_grid_rebuild(void);
// The statues listed in the cells within 6 ft of (x, z): ascending, each once. The list stays
// valid until the next call or a grid change.
int statue_grid_query(float x, float z, const int32_t **indices);

// The rotation a statue's shape collides with: its own, or none for one facing the viewer.
const float *statue_collision_rotation(const Statue *statue);

// One statue, at its place; the reflective pass draws the environment-mapped parts. A statue
// facing the viewer turns toward the eye beyond its face distance. Needs the GL context.
void statue_draw(Statue *statue, const float eye[3], int reflective_pass);
// Every statue with a model and a texture, lit, then the reflective pass; ends with blending
// off and the fixed pipeline.
void statue_draw_all(const float eye[3]);
