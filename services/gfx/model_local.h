// What the model module's files share; nothing outside them includes it.
#pragma once

#include "services/gfx/model.h"

// Gives a part a display list compiled from its array drawing when it may keep one: no bones,
// and lit or on the shader path. Nothing without a GL context.
void model_part_compile(ModelPart *part);

// Poses a skinned part from its rest copy when the bone count is the part's own.
void model_part_skin(ModelPart *part, const float *rotations, const float *pivots,
                     const float *offsets, int bone_count);

// Pushes the modelview and places what follows by rotation (row-major) and position.
void model_push_placement(const float position[3], const float rotation[9]);

// Draws one part as it stands, counted; placed by rotation (row-major) and position when
// rotation is given, else with the current transform alone.
void model_part_draw_placed(const ModelPart *part, const float position[3],
                            const float rotation[9]);

// Indexed triangles: positions, normals and tangents 3 floats a vertex (tangents as the second
// texture unit's coordinates on the shader path), uvs 2; from client arrays, or vertex by vertex
// under `no_vertex_arrays`.
void model_indexed_draw(const float *positions, const float *normals, const float *uvs,
                        const float *tangents, int32_t index_count, const uint32_t *indices);

// The part's specular colour and shininess as GL's material.
void model_part_material(const ModelPart *part);
