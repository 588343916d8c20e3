// Models on screen: choosing the detail level, skinning by bones, the environment map's texture
// coordinates, and drawing a part from its display list, in immediate mode or from arrays.
//
// A model's parts come in two passes. The lit pass draws the parts before the first
// environment-mapped one with the specular material of each; the scene's reflective pass then
// draws only the environment-mapped parts, additively over the sky's angular map. Without the
// shader path the map's coordinates are worked out here for every vertex from the reflected view
// ray; with it the shader does that and the part can keep a display list.
//
// Skinned parts keep a rest copy of positions, normals and tangents and are rebuilt from it
// before every draw, so they never have a display list. Drawing needs the GL context; without
// one nothing is drawn or counted.
#include "services/gfx/model.h"

#include "services/gfx/gl_ext.h"
#include "services/gfx/model_local.h"
#include "services/util/math_util.h"
#include "services/util/render_params.h"

#include <GL/gl.h>
#include <math.h>
#include <stddef.h>

Model *model_detail_level(Model *model, const float camera[3], const float position[3])
{
    if (!model)
        return nullptr;
    float d[3] = {position[0] - camera[0], position[1] - camera[1], position[2] - camera[2]};
    float scaled = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * lod_scale * lod_scale;
    Model *level = model;
    for (Model *next = model->next_detail; next; next = next->next_detail) {
        float reach = next->detail_distance - lod_bias;
        if (!(reach <= 0 || scaled >= reach * reach))
            break;
        level = next;
    }
    return level;
}

static void model_arrays_draw(const float *positions, const float *normals, const float *uvs,
                              const float *tangents, int32_t index_count, const uint32_t *indices)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals);
    int with_tangents =
        gl_has_fragment_shader && gl_texture_units > 1 && gl_ext.client_active_texture;
    if (with_tangents) {
        gl_ext.client_active_texture(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, tangents);
    }
    glDrawElements(GL_TRIANGLES, (GLsizei)index_count, GL_UNSIGNED_INT, indices);
    if (with_tangents) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_ext.client_active_texture(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (gl_ext.active_texture)
        gl_ext.active_texture(GL_TEXTURE0_ARB);
}

void model_indexed_draw(const float *positions, const float *normals, const float *uvs,
                        const float *tangents, int32_t index_count, const uint32_t *indices)
{
    if (!no_vertex_arrays) {
        model_arrays_draw(positions, normals, uvs, tangents, index_count, indices);
        return;
    }
    int with_tangents =
        gl_has_fragment_shader && gl_texture_units > 1 && gl_ext.multi_tex_coord_3fv;
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < index_count; i++) {
        size_t v = indices[i];
        if (with_tangents)
            gl_ext.multi_tex_coord_3fv(GL_TEXTURE1_ARB, tangents + v * 3);
        glNormal3fv(normals + v * 3);
        glTexCoord2fv(uvs + v * 2);
        glVertex3fv(positions + v * 3);
    }
    glEnd();
}

// A part's triangles hold no negative index, so they read as the unsigned ones GL takes.
static const uint32_t *part_indices(const ModelPart *part)
{
    return (const uint32_t *)part->triangles;
}

static void model_part_draw(const ModelPart *part)
{
    frame_vertex_count += part->vertex_count;
    frame_triangle_count += part->triangle_count;
    if (part->display_list)
        glCallList(part->display_list);
    else
        model_indexed_draw(part->positions, part->normals, part->uvs, part->tangents,
                           part->triangle_count * 3, part_indices(part));
}

void model_part_material(const ModelPart *part)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, part->colour);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, fmaxf(part->shininess, 0.125f));
}

void model_push_placement(const float position[3], const float rotation[9])
{
    const float *r = rotation;
    const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                           r[2], r[5], r[8], 0, position[0], position[1], position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

void model_part_draw_placed(const ModelPart *part, const float position[3],
                            const float rotation[9])
{
    if (!rotation) {
        model_part_draw(part);
        return;
    }
    model_push_placement(position, rotation);
    model_part_draw(part);
    glPopMatrix();
}

void model_part_compile(ModelPart *part)
{
    if (!kova_gl_context_current() || part->bones ||
        !(part->shininess >= 0 || gl_has_fragment_shader))
        return;
    GLuint list = glGenLists(1);
    if (!list)
        return;
    glNewList(list, GL_COMPILE);
    model_arrays_draw(part->positions, part->normals, part->uvs, part->tangents,
                      part->triangle_count * 3, part_indices(part));
    glEndList();
    part->display_list = list;
}

static void rotate(float out[3], const float *r, const float v[3])
{
    out[0] = r[0] * v[0] + r[3] * v[1] + r[6] * v[2];
    out[1] = r[1] * v[0] + r[4] * v[1] + r[7] * v[2];
    out[2] = r[2] * v[0] + r[5] * v[1] + r[8] * v[2];
}

void model_part_skin(ModelPart *part, const float *rotations, const float *pivots,
                     const float *offsets, int bone_count)
{
    if (bone_count <= 0 || bone_count != part->bones || !rotations || !pivots || !offsets)
        return;
    size_t n = (size_t)part->vertex_count;
    for (size_t i = 0; i < n; i++) {
        const float *rest_position = part->positions + (n + i) * 3;
        const float *rest_normal = part->normals + (n + i) * 3;
        const float *rest_tangent = part->tangents + (n + i) * 3;
        const float *weights = part->weights + i * (size_t)bone_count;
        float position[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, tangent[3] = {0, 0, 0};
        for (int b = 0; b < bone_count; b++) {
            float w = weights[b];
            if (!(w > 0))
                continue;
            const float *r = rotations + (size_t)b * 9;
            const float *pivot = pivots + (size_t)b * 3, *offset = offsets + (size_t)b * 3;
            float from_pivot[3] = {rest_position[0] - pivot[0], rest_position[1] - pivot[1],
                                   rest_position[2] - pivot[2]};
            float moved[3], turned_normal[3], turned_tangent[3];
            rotate(moved, r, from_pivot);
            rotate(turned_normal, r, rest_normal);
            rotate(turned_tangent, r, rest_tangent);
            for (int k = 0; k < 3; k++) {
                position[k] += w * (moved[k] + offset[k]);
                normal[k] += w * turned_normal[k];
                tangent[k] += w * turned_tangent[k];
            }
        }
        vec3_normalise(normal);
        vec3_normalise(tangent);
        for (int k = 0; k < 3; k++) {
            part->positions[i * 3 + k] = position[k];
            part->normals[i * 3 + k] = normal[k];
            part->tangents[i * 3 + k] = tangent[k];
        }
    }
}

// Texture coordinates on the sky's angular map (centre straight up, rim straight down) from
// each vertex's view ray reflected about its normal, turned into the world by the rotation.
static void model_part_env_coords(ModelPart *part, const float camera[3], const float position[3],
                                  const float rotation[9])
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float *m = rotation ? rotation : identity;
    float d[3] = {position[0] - camera[0], position[1] - camera[1], position[2] - camera[2]};
    float e[3];
    for (int i = 0; i < 3; i++)
        e[i] = m[i] * d[0] + m[3 + i] * d[1] + m[6 + i] * d[2];
    for (int32_t i = 0; i < part->vertex_count; i++) {
        const float *p = part->positions + (size_t)i * 3;
        const float *n = part->normals + (size_t)i * 3;
        float v[3] = {e[0] + p[0], e[1] + p[1], e[2] + p[2]};
        float along = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
        float r[3] = {v[0] - 2 * along * n[0], v[1] - 2 * along * n[1], v[2] - 2 * along * n[2]};
        float w[3];
        for (int k = 0; k < 3; k++)
            w[k] = m[k * 3] * r[0] + m[k * 3 + 1] * r[1] + m[k * 3 + 2] * r[2];
        vec3_normalise(w);
        float up = w[1] > 1 ? 1 : (w[1] < -1 ? -1 : w[1]);
        float a = acosf(up) / (2 * PI);
        float across = sqrtf(w[0] * w[0] + w[2] * w[2]);
        float *uv = part->uvs + (size_t)i * 2;
        // Straight up or down has no direction on the map: the centre, or a point of its rim.
        uv[0] = across > 0 ? 0.5f + a * w[0] / across : 0.5f + a;
        uv[1] = across > 0 ? 0.5f + a * w[2] / across : 0.5f;
    }
}

void model_draw_skinned(Model *model, const float camera[3], const float position[3],
                        const float rotation[9], const float *bone_rotations,
                        const float *bone_pivots, const float *bone_offsets, int bone_count)
{
    (void)rotation;
    if (!model || !camera || !position || !kova_gl_context_current())
        return;
    for (ModelPart *part = model_detail_level(model, camera, position);
         part && part->shininess != -1.0f; part = part->next_part) {
        model_part_material(part);
        if (bone_count)
            model_part_skin(part, bone_rotations, bone_pivots, bone_offsets, bone_count);
        model_part_draw(part);
    }
}

void model_draw_env_skinned(Model *model, const float camera[3], const float position[3],
                            const float rotation[9], const float *bone_rotations,
                            const float *bone_pivots, const float *bone_offsets, int bone_count)
{
    if (!model || !camera || !position || !kova_gl_context_current())
        return;
    for (ModelPart *part = model_detail_level(model, camera, position); part;
         part = part->next_part) {
        if (part->shininess != -1.0f)
            continue;
        // Posed first, so the reflections follow this frame's pose.
        if (bone_count)
            model_part_skin(part, bone_rotations, bone_pivots, bone_offsets, bone_count);
        if (!gl_has_fragment_shader)
            model_part_env_coords(part, camera, position, rotation);
        float brightness = part->colour[3];
        glColor4f(part->colour[0] * brightness, part->colour[1] * brightness,
                  part->colour[2] * brightness, 1.0f);
        model_part_draw(part);
    }
}

void model_draw(Model *model, const float camera[3], const float position[3],
                const float rotation[9])
{
    model_draw_skinned(model, camera, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_env(Model *model, const float camera[3], const float position[3],
                    const float rotation[9])
{
    model_draw_env_skinned(model, camera, position, rotation, nullptr, nullptr, nullptr, 0);
}

void model_draw_wireframe(const ModelPart *part)
{
    if (!part || !kova_gl_context_current())
        return;
    for (int32_t t = 0; t < part->triangle_count; t++) {
        const int32_t *corner = part->triangles + (size_t)t * 3;
        glBegin(GL_LINE_LOOP);
        for (int c = 0; c < 3; c++)
            glVertex3fv(part->positions + (size_t)corner[c] * 3);
        glEnd();
    }
}
