// Models: ".km" triangle meshes by file name, cached with generations, with coarser detail levels
// found among the game files; drawn lit, skinned and environment-mapped; written as ".km" text
// and as a POV-Ray mesh.
#pragma once

#include "platform/kova.h"

#include <stdint.h>

struct Stream;

// One mesh part. A model is the first part of its chain: that part's generation, environment
// flag and detail chain stand for the whole model. A part is one block: this record, its arrays,
// then its name.
struct Model {
    const char *name;  // the model file's name
    Model *next_part;  // the next part of the same model, or null
    int32_t generation; // cache stamp (first part only); 0: loaded before the first track
    int32_t environment; // 1: environment-mapped (shininess -1); first part: any part is
    uint32_t display_list; // 0: drawn from the arrays
    int32_t vertex_count;
    int32_t triangle_count;
    int32_t bones;    // weights per vertex, 0 without skinning
    float colour[4];  // specular r, g, b and 1; environment-mapped: r, g, b, brightness
    float shininess;  // specular exponent; -1 marks an environment-mapped part
    float *positions; // 3 per vertex; with bones 6: the posed copy, then the rest copy
    float *normals;   // likewise
    float *tangents;  // likewise; computed at load
    float *uvs;       // 2 per vertex; v is 1 - v of the file
    float *weights;   // bones per vertex, each vertex's summing to 1; null without bones
    int32_t *triangles; // 3 vertex indexes each, all below vertex_count
    float detail_distance; // a detail level's 2^k from its "_lod<k>" name
    Model *next_detail;    // the next coarser level, or null (first part only)
    float reach; // ft from the origin to the farthest vertex of any part and level, at rest
                 // (first part only): the model's bounding sphere for view culling
};
typedef Model ModelPart;

extern GrowArray model_cache;     // Model pointers in load order, created on first use
extern int32_t model_generation;  // advanced by the track loader at each track load

// Per-frame render counters: the scene zeroes them, every model drawn adds its parts.
extern int32_t frame_triangle_count;
extern int32_t frame_vertex_count;

// The cached model of this name, read on first use with its detail levels ("@" names only);
// null when the file is absent or broken. Needs no GL context: without one the model is read
// for its name and geometry and draws nothing.
Model *model_get(const char *name);

// Reads one ".km" stream as an uncached model without detail levels; null when it holds no
// part or is refused (the reason logged, naming name). The model's parts are freed by
// model_free.
Model *model_read_stream(Stream *stream, const char *name);
void model_free(Model *model); // its parts, their display lists and its detail chain

// The level drawn for an object at position seen from camera, by lod_scale and lod_bias.
Model *model_detail_level(Model *model, const float camera[3], const float position[3]);

// rotation: the model's 3 x 3 orientation, row-major. The caller sets the transform and the
// texture. Bone arrays: 9 floats of rotation (x' = R0 x + R3 y + R6 z, ...), 3 of pivot and 3
// of offset per bone; a vertex moves to R (rest - pivot) + offset, blended by its weights.
void model_draw(Model *model, const float camera[3], const float position[3],
                const float rotation[9]);
void model_draw_env(Model *model, const float camera[3], const float position[3],
                    const float rotation[9]);
void model_draw_skinned(Model *model, const float camera[3], const float position[3],
                        const float rotation[9], const float *bone_rotations,
                        const float *bone_pivots, const float *bone_offsets, int bone_count);
void model_draw_env_skinned(Model *model, const float camera[3], const float position[3],
                            const float rotation[9], const float *bone_rotations,
                            const float *bone_pivots, const float *bone_offsets, int bone_count);

int model_has_env_parts(const Model *model);
const char *model_name(const Model *model);

// Each triangle of one part as a line loop, for the track editor.
void model_draw_wireframe(const ModelPart *part);

// The first part as a POV-Ray "mesh2" block.
void model_write_pov_mesh(const Model *model, Stream *stream);

// Deletes, last first, every cached model whose generation is neither 0 nor model_generation.
void model_purge(void);

// One part as it stands in a ".km" file, for the writer.
struct KmPart {
    float shininess; // -1: environment-mapped
    float colour[4]; // r, g, b and the fourth value (the brightness of an environment part)
    int32_t vertex_count;
    int32_t triangle_count;
    const float *positions; // 3 per vertex
    const float *normals;   // 3 per vertex
    const float *uvs;       // 2 per vertex, as in the file (not flipped)
    const float *weights;   // bones per vertex; null without bones
    const int32_t *triangles; // 3 per triangle
};

// Writes a ".km" file ("KM1", or "KM2" with bones above 0) that model_get reads back to the
// same floats (weights divided by their sum, a lit part's fourth value 1): 1, or 0 with the
// reason logged and nothing written when an index is not below its part's vertex count.
int model_write_km(const char *path, const KmPart *parts, int32_t part_count, int32_t bones);
