// Lit model parts gathered into one draw call.
//
// On a software rasteriser every draw call and every change of the transform costs about as
// much as a few hundred triangles, and a bike is eleven small parts at six poses. The batch
// takes the parts drawn between two texture binds, places their vertices in world coordinates
// here (position R p + t, normal and tangent R n) and sends them as one indexed draw in the
// order they came, so the picture is the one the parts give one by one. A change of material
// sends what is gathered first; the caller flushes before it binds another texture or shader.
//
// Triangles that face away go no further than here when GL would cull them anyway: with face
// culling on and a perspective view, a triangle faces away exactly when the eye lies behind its
// plane, so the ones clearly behind (by more than a degree) are left out and the near edge-on
// ones are left to GL. Only the vertices of the kept triangles are sent, in the order the
// triangles first use them: the rasteriser pays for every vertex it is given.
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
    int cull;                   // 1: triangles facing away are left out
    float eye[3];               // the eye in the coordinates the vertices are given in
    float facing;               // 1 or -1: the side of its plane the eye sees a kept triangle from
} s_batch;

// One part's vertices placed, and where each went in the batch (-1: not yet); per part.
static float s_placed[BATCH_VERTICES][3];
static int32_t s_remap[BATCH_VERTICES];

// Sine of the angle by which the eye must lie behind a triangle's plane to leave it out.
static const float CULL_MARGIN = 1.0f / 64;

// Reads whether and how GL culls, and where the eye is, at the start of every batch.
static void read_view(void)
{
    s_batch.cull = 0;
    if (!glIsEnabled(GL_CULL_FACE))
        return;
    GLint mode = 0, front = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    glGetIntegerv(GL_FRONT_FACE, &front);
    if (mode != GL_BACK && mode != GL_FRONT)
        return;
    GLfloat p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    int perspective = p[3] == 0 && p[7] == 0 && p[11] == -1 && p[15] == 0 && p[0] > 0 && p[5] > 0;
    if (!perspective || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
        return;
    // The eye solves A e + t = 0, A the upper 3 x 3 (column-major), by its adjugate.
    double a[3][3], adj[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            a[r][c] = m[c * 4 + r];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adj[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    double det = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];
    if (!(fabs(det) > 1e-12))
        return;
    for (int r = 0; r < 3; r++)
        s_batch.eye[r] =
            (float)(-(adj[r][0] * m[12] + adj[r][1] * m[13] + adj[r][2] * m[14]) / det);
    s_batch.facing = (front == GL_CCW ? 1.0f : -1.0f) * (mode == GL_BACK ? 1.0f : -1.0f) *
                     (det > 0 ? 1.0f : -1.0f);
    s_batch.cull = 1;
}

// 1 when the eye lies clearly on the culled side of triangle (a, b, c).
static int faces_away(const float *a, const float *b, const float *c)
{
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    float e[3] = {s_batch.eye[0] - a[0], s_batch.eye[1] - a[1], s_batch.eye[2] - a[2]};
    float side = s_batch.facing * (n[0] * e[0] + n[1] * e[1] + n[2] * e[2]);
    if (!(side < 0))
        return 0;
    float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    float ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    return side * side > CULL_MARGIN * CULL_MARGIN * nn * ee;
}

void model_batch_flush(void)
{
    if (s_batch.index_count > 0)
        model_indexed_draw(&s_batch.positions[0][0], &s_batch.normals[0][0], &s_batch.uvs[0][0],
                           &s_batch.tangents[0][0], s_batch.index_count, s_batch.indices);
    s_batch.vertices = s_batch.index_count = 0;
}

static void set_material(const ModelPart *part)
{
    model_part_material(part);
    memcpy(s_batch.colour, part->colour, sizeof s_batch.colour);
    s_batch.shininess = part->shininess;
}

static void turn(float out[3], const float r[9], const float v[3])
{
    out[0] = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    out[1] = r[3] * v[0] + r[4] * v[1] + r[5] * v[2];
    out[2] = r[6] * v[0] + r[7] * v[1] + r[8] * v[2];
}

// Vertex i of a part into the batch at the next place, with its placed position.
static uint32_t take_vertex(const ModelPart *part, size_t i, const float rotation[9])
{
    uint32_t at = (uint32_t)s_batch.vertices++;
    memcpy(s_batch.positions[at], s_placed[i], sizeof s_batch.positions[0]);
    if (rotation) {
        turn(s_batch.normals[at], rotation, part->normals + i * 3);
        turn(s_batch.tangents[at], rotation, part->tangents + i * 3);
    } else {
        memcpy(s_batch.normals[at], part->normals + i * 3, sizeof s_batch.normals[0]);
        memcpy(s_batch.tangents[at], part->tangents + i * 3, sizeof s_batch.tangents[0]);
    }
    memcpy(s_batch.uvs[at], part->uvs + i * 2, sizeof s_batch.uvs[0]);
    return at;
}

// One part into the batch, placed by rotation and position (both null: already placed).
static void gather(const ModelPart *part, const float position[3], const float rotation[9])
{
    frame_vertex_count += part->vertex_count;
    frame_triangle_count += part->triangle_count;
    size_t n = (size_t)part->vertex_count;
    for (size_t i = 0; i < n; i++) {
        if (rotation) {
            turn(s_placed[i], rotation, part->positions + i * 3);
            for (int k = 0; k < 3; k++)
                s_placed[i][k] += position[k];
        } else {
            memcpy(s_placed[i], part->positions + i * 3, sizeof s_placed[0]);
        }
        s_remap[i] = -1;
    }
    uint32_t *out = s_batch.indices + s_batch.index_count;
    for (int32_t t = 0; t < part->triangle_count; t++) {
        const int32_t *corner = part->triangles + (size_t)t * 3;
        if (s_batch.cull &&
            faces_away(s_placed[corner[0]], s_placed[corner[1]], s_placed[corner[2]]))
            continue;
        for (int k = 0; k < 3; k++) {
            int32_t v = corner[k];
            if (s_remap[v] < 0)
                s_remap[v] = (int32_t)take_vertex(part, (size_t)v, rotation);
            *out++ = (uint32_t)s_remap[v];
        }
    }
    s_batch.index_count = (int32_t)(out - s_batch.indices);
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
        read_view();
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
    if (model_has_env_parts(model)) {
        // The reflective pass goes over these parts by GL's transform; so do they, so that
        // where the two meet their depths are the same.
        model_batch_flush();
        model_push_placement(position, rotation);
        model_draw(model, camera, position, rotation);
        glPopMatrix();
        return;
    }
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
