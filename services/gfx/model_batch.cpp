// Lit model parts gathered into one draw call.
//
// On a software rasteriser every draw call and every change of the transform costs about as
// much as a few hundred triangles, and a bike is eleven small parts at six poses. The batch
// takes the parts drawn between two texture binds, places their vertices in world coordinates
// here (position R p + t, normal and tangent R n) and sends them as one indexed draw in the
// order they came, so the picture is the one the parts give one by one. A change of material
// sends what is gathered first; the caller flushes before it binds another texture or shader.
#include "services/gfx/model_batch.h"

#include "services/gfx/gl_ext.h"
#include "services/gfx/model_local.h"
#include "services/util/render_params.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

enum { BATCH_VERTICES = 8192, BATCH_INDICES = 3 * 2 * BATCH_VERTICES };

// Cleared by every flush.
static struct {
    float positions[BATCH_VERTICES][3];
    float normals[BATCH_VERTICES][3];
    float tangents[BATCH_VERTICES][3];
    float uvs[BATCH_VERTICES][2];
    uint32_t indices[BATCH_INDICES];
    int32_t vertices, index_count;
    float colour[4], shininess; // the material of what is gathered
} s_batch;

static void draw_gathered(void)
{
    if (no_vertex_arrays) {
        int tangents = gl_has_fragment_shader && gl_texture_units > 1 && gl_ext.multi_tex_coord_3fv;
        glBegin(GL_TRIANGLES);
        for (int32_t i = 0; i < s_batch.index_count; i++) {
            uint32_t v = s_batch.indices[i];
            if (tangents)
                gl_ext.multi_tex_coord_3fv(GL_TEXTURE1_ARB, s_batch.tangents[v]);
            glNormal3fv(s_batch.normals[v]);
            glTexCoord2fv(s_batch.uvs[v]);
            glVertex3fv(s_batch.positions[v]);
        }
        glEnd();
        return;
    }
    model_arrays_draw(&s_batch.positions[0][0], &s_batch.normals[0][0], &s_batch.uvs[0][0],
                      &s_batch.tangents[0][0], s_batch.index_count, s_batch.indices);
}

void model_batch_flush(void)
{
    if (s_batch.index_count > 0)
        draw_gathered();
    s_batch.vertices = s_batch.index_count = 0;
}

static void set_material(const ModelPart *part)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, part->colour);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, fmaxf(part->shininess, 0.125f));
    memcpy(s_batch.colour, part->colour, sizeof s_batch.colour);
    s_batch.shininess = part->shininess;
}

static void turn(float out[3], const float r[9], const float v[3])
{
    out[0] = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    out[1] = r[3] * v[0] + r[4] * v[1] + r[5] * v[2];
    out[2] = r[6] * v[0] + r[7] * v[1] + r[8] * v[2];
}

// One part into the batch, placed by rotation and position (both null: already placed).
static void gather(const ModelPart *part, const float position[3], const float rotation[9])
{
    frame_vertex_count += part->vertex_count;
    frame_triangle_count += part->triangle_count;
    uint32_t first = (uint32_t)s_batch.vertices;
    size_t n = (size_t)part->vertex_count;
    if (rotation) {
        for (size_t i = 0; i < n; i++) {
            float *p = s_batch.positions[first + i];
            turn(p, rotation, part->positions + i * 3);
            for (int k = 0; k < 3; k++)
                p[k] += position[k];
            turn(s_batch.normals[first + i], rotation, part->normals + i * 3);
            turn(s_batch.tangents[first + i], rotation, part->tangents + i * 3);
        }
    } else {
        memcpy(s_batch.positions[first], part->positions, n * sizeof s_batch.positions[0]);
        memcpy(s_batch.normals[first], part->normals, n * sizeof s_batch.normals[0]);
        memcpy(s_batch.tangents[first], part->tangents, n * sizeof s_batch.tangents[0]);
    }
    memcpy(s_batch.uvs[first], part->uvs, n * sizeof s_batch.uvs[0]);
    uint32_t *out = s_batch.indices + s_batch.index_count;
    for (int32_t i = 0; i < part->triangle_count * 3; i++)
        out[i] = first + (uint32_t)part->triangles[i];
    s_batch.vertices += part->vertex_count;
    s_batch.index_count += part->triangle_count * 3;
}

static void add_part(const ModelPart *part, const float position[3], const float rotation[9])
{
    int same = s_batch.index_count > 0 && s_batch.shininess == part->shininess &&
               memcmp(s_batch.colour, part->colour, sizeof s_batch.colour) == 0;
    int room = s_batch.vertices + part->vertex_count <= BATCH_VERTICES &&
               s_batch.index_count + part->triangle_count * 3 <= BATCH_INDICES;
    if (!same || !room) {
        model_batch_flush();
        set_material(part);
    }
    if (part->vertex_count <= BATCH_VERTICES && part->triangle_count * 3 <= BATCH_INDICES)
        gather(part, position, rotation);
    else
        model_part_draw_placed(part, position, rotation);
}

void model_batch_draw(Model *model, const float camera[3], const float position[3],
                      const float rotation[9])
{
    if (!model || !camera || !position || !rotation || !kova_gl_context_current())
        return;
    for (ModelPart *part = model_detail_level(model, camera, position);
         part && part->shininess != -1.0f; part = part->next_part)
        add_part(part, position, rotation);
}

void model_batch_draw_skinned(Model *model, const float camera[3], const float position[3],
                              const float *bone_rotations, const float *bone_pivots,
                              const float *bone_offsets, int bone_count)
{
    if (!model || !camera || !position || !kova_gl_context_current())
        return;
    for (ModelPart *part = model_detail_level(model, camera, position);
         part && part->shininess != -1.0f; part = part->next_part) {
        if (bone_count)
            model_part_skin(part, bone_rotations, bone_pivots, bone_offsets, bone_count);
        add_part(part, nullptr, nullptr);
    }
}
