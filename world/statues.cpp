// Statues: placed on the ground and turned to its slope, kept in the "statues" file, listed in the
// statue grid for the collision query, and drawn in a lit and a reflective pass.
//
// A statue's yaw also says how it turns: from 3.25 up it faces the viewer (a flat sign drawn
// turned toward the eye once it is farther than its face distance 2^yaw) and collides unturned;
// at -2 pi or below it stands upright whatever the slope; in between it follows the ground.
//
// The grid covers the middle three quarters of the field in 8 x 8 cells; a statue is listed in
// every cell its shape's bounding circle reaches, in index order, so each cell's list ascends.
// The collision query merges the lists of the cells around the bike into one ascending list
// without repeats, so a statue lying in several cells is tested once.
#include "world/statues.h"

#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/gfx/shader.h"
#include "services/gfx/view_frustum.h"
#include "services/settings/settings.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "services/util/sim_clock.h"
#include "world/lighting.h"
#include "world/shape.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

GrowArray statue_scratch[2];

enum {
    NAME_SIZE = 1024,    // "%1023s" and its NUL
    VARIANT_SIZE = 2048, // a name with its tail replaced
};

static const float face_viewer_yaw = 3.25f;
static const float upright_yaw = -6.28318531f; // -2 pi
static const float query_reach = 6;           // ft around the bike's frame
static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Objects placed while no ground is loaded stand on height 0.
static float ground_height(float x, float z)
{
    return terrain && terrain->heights ? terrain_height(terrain, x, z) : 0;
}

static const char *intern_or_none(const char *name)
{
    return name ? mem_intern_string(name) : nullptr;
}

static int ends_with(const char *name, const char *tail)
{
    size_t n = strlen(name), t = strlen(tail);
    return n >= t && strcmp(name + n - t, tail) == 0;
}

TextureId statue_load_texture_variant(const char *name, const char *tail, const char *replacement)
{
    if (!name || !tail || !replacement || !ends_with(name, tail))
        return 0;
    size_t keep = strlen(name) - strlen(tail);
    char variant[VARIANT_SIZE];
    if (keep + strlen(replacement) >= sizeof variant)
        return 0;
    memcpy(variant, name, keep);
    snprintf(variant + keep, sizeof variant - keep, "%s", replacement);
    return tex_load(variant);
}

// From the last '.', or the end when there is none.
static const char *extension_of(const char *name)
{
    const char *dot = strrchr(name, '.');
    return dot ? dot : name + strlen(name);
}

// A companion map ("_norm" or "_spec") beside the texture, else beside the model.
static TextureId companion_map(const char *texture, const char *model, const char *kind)
{
    static const char *const plain[] = {".seq", ".png", ".ppm"};
    static const char *const repeat[] = {"-repeat.seq", "-repeat.png", "-repeat.ppm"};
    int repeating = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") ||
                    ends_with(texture, "-repeat.seq");
    const char *tail = repeating ? strrchr(texture, '-') : extension_of(texture);
    char replacement[32];
    for (const char *ending : repeating ? repeat : plain) {
        snprintf(replacement, sizeof replacement, "%s%s", kind, ending);
        if (TextureId id = statue_load_texture_variant(texture, tail, replacement))
            return id;
    }
    if (!model)
        return 0;
    for (const char *ending : plain) {
        snprintf(replacement, sizeof replacement, "%s%s", kind, ending);
        if (TextureId id = statue_load_texture_variant(model, extension_of(model), replacement))
            return id;
    }
    return 0;
}

static void set_columns(float m[9], const float side[3], const float up[3], const float forward[3])
{
    for (int row = 0; row < 3; row++) {
        m[row * 3] = side[row];
        m[row * 3 + 1] = up[row];
        m[row * 3 + 2] = forward[row];
    }
}

void terrain_orientation(float matrix[9], float x, float z, float yaw)
{
    if (yaw >= face_viewer_yaw) {
        memcpy(matrix, identity, sizeof identity);
        return;
    }
    float side[3] = {cosf(yaw), 0, -sinf(yaw)};
    float up[3] = {0, 1, 0};
    if (!(yaw <= upright_yaw)) {
        // The plane through three ground points a foot apart, with the steps as the floats have
        // them far from the origin.
        float x1 = x + 1, z1 = z + 1;
        float dx = x1 - x, dz = z1 - z;
        float h0 = ground_height(x, z), h1 = ground_height(x1, z), h2 = ground_height(x, z1);
        float normal[3] = {-(h1 - h0) * dz, dx * dz, -(h2 - h0) * dx};
        // So far out that a foot is no step at all (or a broken height): stand upright.
        if (normal[1] > 0 && isfinite(normal[0] * normal[0] + normal[2] * normal[2])) {
            vec3_normalise(normal);
            memcpy(up, normal, sizeof up);
        }
    }
    float forward[3];
    vec3_cross(forward, side, up);
    vec3_normalise(forward);
    vec3_cross(side, up, forward);
    set_columns(matrix, side, up, forward);
}

void statue_place_on_terrain(Statue *statue)
{
    statue->y = ground_height(statue->x, statue->z) + statue->height_above_ground;
    terrain_orientation(statue->rotation, statue->x, statue->z, statue->yaw);
}

int statue_add(float x, float height_above_ground, float z, float yaw, const char *model_name,
               const char *texture_name, const char *shape_name)
{
    Statue s = {};
    s.face_distance = yaw >= face_viewer_yaw ? exp2f(yaw) : 0;
    s.model_file = intern_or_none(model_name);
    s.texture_file = intern_or_none(texture_name);
    s.shape_file = intern_or_none(shape_name);
    s.model = model_name ? model_get(model_name) : nullptr;
    if (s.model && texture_name) {
        s.texture = tex_load(texture_name);
        if (!gl_has_fragment_shader || gl_texture_units > 1)
            s.normal_map = companion_map(texture_name, model_name, "_norm");
        if (!gl_has_fragment_shader || gl_texture_units >= 3)
            s.specular_map = companion_map(texture_name, model_name, "_spec");
    }
    if (shape_name) {
        s.shape = shape_instance(shape_name);
        if (!s.shape) {
            char text[960];
            snprintf(text, sizeof text, "Warning: missing shape file %.900s", shape_name);
            msg_print(text);
        }
    }
    s.x = x;
    s.z = z;
    s.height_above_ground = height_above_ground;
    s.yaw = yaw;
    statue_place_on_terrain(&s);
    if (!kova_grow_array_append(&statues, &s))
        free(s.shape);
    return statues.count - 1;
}

static const char *name_or_none(const char *name)
{
    return strcmp(name, "null") == 0 ? nullptr : name;
}

int statues_read(Stream *in)
{
    float x, y, z, yaw;
    char model[NAME_SIZE], texture[NAME_SIZE], shape[NAME_SIZE];
    int added = 0;
    while (file_scanf(in, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &y, &z, &yaw, model,
                      texture, shape) == 7) {
        statue_add(x, y, z, yaw, name_or_none(model), name_or_none(texture), name_or_none(shape));
        added++;
    }
    return added;
}

int statue_save(void)
{
    if (!track_dir) {
        msg_print("Can't open 'statues'\n");
        return 0;
    }
    char *path = track_path("statues");
    int ok = statue_write(path);
    free(path);
    return ok;
}

static const char *name_or_null(const char *name)
{
    return name && name[0] ? name : "null";
}

int statue_write(const char *path)
{
    Stream *out = file_save_open(path, "w");
    if (!out) {
        msg_print("Can't open 'statues'\n");
        return 0;
    }
    int ok = 1;
    const Statue *all = (const Statue *)statues.items;
    for (int i = first_track_statue < 0 ? 0 : first_track_statue; i < statues.count && ok; i++) {
        const Statue *s = &all[i];
        ok = file_printf(out, "[%f %f %f] %f %s %s %s\n", (double)s->x,
                         (double)s->height_above_ground, (double)s->z, (double)s->yaw,
                         name_or_null(s->model_file), name_or_null(s->texture_file),
                         name_or_null(s->shape_file)) > 0;
    }
    return file_save_close(out, ok);
}

int statue_grid_cell(float v)
{
    float extent = terrain && terrain->extent > 0 ? terrain->extent : 1;
    float cell = floorf((v / extent - 0.125f) * (4.0f / 3.0f) * (float)STATUE_GRID_SIDE);
    if (!(cell >= 0)) // NaN too
        return 0;
    return cell > STATUE_GRID_SIDE - 1 ? STATUE_GRID_SIDE - 1 : (int)cell;
}

static GrowArray *grid_cell(int cx, int cz)
{
    return &statue_grid[cz * STATUE_GRID_SIDE + cx];
}

void statue_grid_add(int index)
{
    if (index < 0 || index >= statues.count || !statue_grid[0].items)
        return;
    const Statue *s = &((const Statue *)statues.items)[index];
    if (!s->shape)
        return;
    float r = shape_radius(s->shape);
    int32_t entry = index;
    for (int cz = statue_grid_cell(s->z - r); cz <= statue_grid_cell(s->z + r); cz++)
        for (int cx = statue_grid_cell(s->x - r); cx <= statue_grid_cell(s->x + r); cx++)
            kova_grow_array_append(grid_cell(cx, cz), &entry);
}

void statue_grid_rebuild(void)
{
    for (GrowArray &cell : statue_grid)
        cell.count = 0;
    for (int i = 0; i < statues.count; i++)
        statue_grid_add(i);
}

// Two ascending lists into out, ascending and without repeats.
static void merge_lists(GrowArray *out, const int32_t *a, int na, const int32_t *b, int nb)
{
    out->count = 0;
    int i = 0, j = 0;
    int32_t last = -1;
    while (i < na || j < nb) {
        int32_t next = j >= nb || (i < na && a[i] <= b[j]) ? a[i++] : b[j++];
        if (out->count > 0 && next == last)
            continue;
        if (kova_grow_array_append(out, &next))
            last = next;
    }
}

int statue_grid_query(float x, float z, const int32_t **indices)
{
    int cx0 = statue_grid_cell(x - query_reach), cx1 = statue_grid_cell(x + query_reach);
    int cz0 = statue_grid_cell(z - query_reach), cz1 = statue_grid_cell(z + query_reach);
    *indices = nullptr;
    if (!statue_grid[0].items)
        return 0;
    if (cx0 == cx1 && cz0 == cz1) {
        const GrowArray *cell = grid_cell(cx0, cz0);
        *indices = (const int32_t *)cell->items;
        return cell->count;
    }
    for (GrowArray &list : statue_scratch)
        if (!list.items)
            mem_grow_array_create(&list, (int32_t)sizeof(int32_t));
    const int32_t *merged = nullptr;
    int count = 0, next = 0;
    for (int cz = cz0; cz <= cz1; cz++)
        for (int cx = cx0; cx <= cx1; cx++) {
            const GrowArray *cell = grid_cell(cx, cz);
            GrowArray *out = &statue_scratch[next];
            merge_lists(out, merged, count, (const int32_t *)cell->items, cell->count);
            merged = (const int32_t *)out->items;
            count = out->count;
            next ^= 1;
        }
    *indices = merged;
    return count;
}

const float *statue_collision_rotation(const Statue *statue)
{
    return statue->yaw >= face_viewer_yaw ? identity : statue->rotation;
}

// Up, toward the eye across the ground, and the side that makes them a right-handed frame.
static void face_the_eye(Statue *statue, const float eye[3])
{
    float forward[3] = {eye[0] - statue->x, 0, eye[2] - statue->z};
    if (!(forward[0] * forward[0] + forward[2] * forward[2] > 0))
        return;
    vec3_normalise(forward);
    const float up[3] = {0, 1, 0};
    float side[3];
    vec3_cross(side, up, forward);
    vec3_normalise(side);
    set_columns(statue->rotation, side, up, forward);
}

// Wholly outside the scene's view: nothing of it would show. Its model's reach holds every
// vertex around its position, whatever the rotation.
static int statue_in_view(const Statue *statue)
{
    const float position[3] = {statue->x, statue->y, statue->z};
    return view_sphere_visible(position, statue->model->reach);
}

// The distance rule and the sign's turn toward the eye, then the view: 1 when the statue is
// to be drawn. The turn comes first, so a sign out of view still turns as the eye passes.
static int statue_prepare(Statue *statue, const float eye[3])
{
    if (!statue || !statue->model || !kova_gl_context_current())
        return 0;
    float d[3] = {statue->x - eye[0], statue->y - eye[1], statue->z - eye[2]};
    float distance = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float detail = (float)settings.model_detail.value;
    if (detail <= 10 && distance > 20 * detail * detail)
        return 0;
    // Once turned, a sign keeps its last orientation as the eye comes closer.
    if (statue->face_distance > 0 && distance * lod_scale > statue->face_distance - lod_bias)
        face_the_eye(statue, eye);
    return statue_in_view(statue);
}

static void statue_draw_prepared(Statue *statue, const float eye[3], int reflective_pass)
{
    const float *r = statue->rotation;
    const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                           r[2], r[5], r[8], 0, 0,    0,    0,    1};
    const float position[3] = {statue->x, statue->y, statue->z};
    glPushMatrix();
    glTranslatef(statue->x, statue->y, statue->z);
    glMultMatrixf(m);
    glColor4f(1, 1, 1, 1);
    if (reflective_pass)
        model_draw_env(statue->model, eye, position, statue->rotation);
    else
        model_draw(statue->model, eye, position, statue->rotation);
    glPopMatrix();
}

void statue_draw(Statue *statue, const float eye[3], int reflective_pass)
{
    if (statue_prepare(statue, eye))
        statue_draw_prepared(statue, eye, reflective_pass);
}

// Which textures the units hold, so each changes only when a statue needs another.
struct BoundMaps {
    int any;
    TextureId colour, normal, specular;
};

static void bind_on_unit(GLenum unit, TextureId texture)
{
    if (!gl_ext.active_texture)
        return;
    gl_ext.active_texture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_ext.active_texture(GL_TEXTURE0_ARB);
}

static void bind_normal_map(BoundMaps *bound, TextureId normal)
{
    if (gl_texture_units > 1 && (!bound->any || normal != bound->normal))
        bind_on_unit(GL_TEXTURE1_ARB, normal);
    bound->normal = normal;
}

static void bind_lit_maps(BoundMaps *bound, const Statue *s)
{
    if (!bound->any || s->texture != bound->colour) {
        glBindTexture(GL_TEXTURE_2D, s->texture);
        frame_texture_change_count++;
    }
    if (gl_has_fragment_shader) {
        bind_normal_map(bound, s->normal_map);
        if (gl_texture_units >= 3 && (!bound->any || s->specular_map != bound->specular))
            bind_on_unit(GL_TEXTURE2_ARB, s->specular_map);
        bound->specular = s->specular_map;
        shader_use(s->specular_map ? SHADER_NORM_SPEC_LIT
                   : s->normal_map ? SHADER_NORM_LIT
                                   : SHADER_LIT);
    }
    bound->colour = s->texture;
    bound->any = 1;
}

static int drawn(const Statue *s)
{
    return s->model && s->texture;
}

void statue_draw_all(const float eye[3])
{
    if (!kova_gl_context_current() || !statues.items)
        return;
    Statue *all = (Statue *)statues.items;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    BoundMaps bound = {};
    int reflective = 0;
    for (int i = 0; i < statues.count; i++) {
        Statue *s = &all[i];
        if (!drawn(s) || !statue_prepare(s, eye))
            continue;
        bind_lit_maps(&bound, s);
        statue_draw_prepared(s, eye, 0);
        reflective = reflective || model_has_env_parts(s->model);
    }

    if (reflective) {
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, sky_env_texture);
        frame_texture_change_count++;
        BoundMaps env = {};
        for (int i = 0; i < statues.count; i++) {
            Statue *s = &all[i];
            if (!drawn(s) || !model_has_env_parts(s->model) || !statue_prepare(s, eye))
                continue;
            if (gl_has_fragment_shader) {
                if (s->normal_map) {
                    bind_normal_map(&env, s->normal_map);
                    env.any = 1;
                }
                shader_use(s->normal_map ? SHADER_NORM_ENV : SHADER_ENV);
            }
            statue_draw_prepared(s, eye, 1);
        }
    }
    glDisable(GL_BLEND);
    shader_use(SHADER_FIXED);
}
