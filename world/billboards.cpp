// Billboards: the adder with its colour prefix, the "billboards" file, and the depth-sorted
// drawing that the scene runs after the statues.
//
// A name may carry a colour: "#rrggbb#" in front of the texture's name tints the billboard. The
// file keeps the tint the same way, white billboards without the prefix; alpha is never stored.
//
// Drawing sorts the billboards in front of the eye by depth along the view axis, far to near,
// with a byte-wise radix sort (stable, so equal depths keep their list order) in the two halves
// of billboard_sort_list. Blending needs that order; but every texture change ends a quad batch,
// so a billboard a few places ahead with the texture just drawn is brought forward when, seen
// from the eye, it overlaps none of the billboards it jumps over: swapping quads that do not
// cover each other changes nothing on screen.
#include "world/billboards.h"

#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/roost.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

int billboard_lookahead = 8;

int32_t frame_billboard_count;

enum { NAME_SIZE = 1024 }; // "%1023s" and its NUL

// Objects placed while no ground is loaded stand on height 0.
static float ground_height(float x, float z)
{
    return terrain && terrain->heights ? terrain_height(terrain, x, z) : 0;
}

// "#rrggbb#" at the start of a name longer than 7 characters; 1 with the colour set.
static int colour_prefix(const char *name, Billboard *b)
{
    if (strlen(name) <= 7 || name[0] != '#' || name[7] != '#')
        return 0;
    for (int i = 1; i < 7; i++)
        if (!isxdigit((unsigned char)name[i]))
            return 0;
    char hex[7];
    memcpy(hex, name + 1, 6);
    hex[6] = '\0';
    unsigned long rgb = strtoul(hex, nullptr, 16);
    b->r = (uint8_t)(rgb >> 16);
    b->g = (uint8_t)(rgb >> 8);
    b->b = (uint8_t)rgb;
    return 1;
}

int billboard_add(float x, float height_above_ground, float z, float height, float aspect,
                  const char *name)
{
    Billboard b = {};
    b.r = b.g = b.b = b.a = 255;
    const char *texture_name = name && colour_prefix(name, &b) ? name + 8 : name;
    b.texture_file = texture_name ? mem_intern_string(texture_name) : nullptr;
    b.texture = texture_name ? tex_load(texture_name) : 0;
    b.x = x;
    b.z = z;
    b.height_above_ground = height_above_ground;
    b.y = ground_height(x, z) + height_above_ground;
    b.height = height;
    b.aspect = aspect;
    int added = kova_grow_array_append(&billboard_sort_list, nullptr) &&
                kova_grow_array_append(&billboard_sort_list, nullptr) &&
                kova_grow_array_append(&billboards, &b);
    if (!added)
        billboard_sort_list.count = billboards.count * 2;
    return billboards.count - 1;
}

int billboards_read(Stream *in)
{
    float x, y, z, height, aspect;
    char name[NAME_SIZE];
    int added = 0;
    while (file_scanf(in, "[ %f %f %f ] %f %f %1023s ", &x, &y, &z, &height, &aspect, name) == 6) {
        billboard_add(x, y, z, height, aspect, name);
        added++;
    }
    return added;
}

int billboard_save(void)
{
    if (!track_dir) {
        msg_print("Can't open 'billboards'\n");
        return 0;
    }
    char *path = track_path("billboards");
    int ok = billboard_write(path);
    free(path);
    return ok;
}

int billboard_write(const char *path)
{
    Stream *out = file_save_open(path, "w");
    if (!out) {
        msg_print("Can't open 'billboards'\n");
        return 0;
    }
    int ok = 1;
    const Billboard *all = (const Billboard *)billboards.items;
    for (int i = first_track_billboard < 0 ? 0 : first_track_billboard;
         i < billboards.count && ok; i++) {
        const Billboard *b = &all[i];
        // A billboard without a name would write a line that ends the list when read.
        if (!b->texture_file || !b->texture_file[0])
            continue;
        ok = file_printf(out, "[%f %f %f] %f %f ", (double)b->x, (double)b->height_above_ground,
                         (double)b->z, (double)b->height, (double)b->aspect) > 0;
        if (!ok)
            break;
        if (b->r == 255 && b->g == 255 && b->b == 255)
            ok = file_printf(out, "%s\n", b->texture_file) > 0;
        else
            ok = file_printf(out, "#%02x%02x%02x#%s\n", b->r, b->g, b->b, b->texture_file) > 0;
    }
    return file_save_close(out, ok);
}

// floor(depth x 1024 + 2^24), kept in range in floating point: a sort key is never negative.
static int32_t depth_key(float depth)
{
    double key = floor((double)depth * 1024.0 + 16777216.0);
    if (!(key >= 0))
        return 0;
    return key > 2147483647.0 ? INT32_MAX : (int32_t)key;
}

static const Billboard *billboard_at(int32_t index)
{
    return &((const Billboard *)billboards.items)[index];
}

// The billboards with a texture, shown and in front of the eye, into list; their count.
static int collect(int32_t *list, const float b[3], const float eye[3])
{
    int32_t eye_key = depth_key(b[0] * eye[0] + b[1] * eye[1] + b[2] * eye[2]);
    Billboard *all = (Billboard *)billboards.items;
    int count = 0;
    for (int i = 0; i < billboards.count; i++) {
        Billboard *bb = &all[i];
        if (!bb->texture || !bb->a)
            continue;
        float depth = b[0] * bb->x + b[1] * bb->y + b[2] * bb->z;
        // A particle is drawn as if nearer by its width, so it lands over what it flies past.
        if (i < ROOST_PARTICLES)
            depth += bb->height * bb->aspect;
        bb->sort_key = depth_key(depth);
        if (bb->sort_key < eye_key)
            list[count++] = i;
    }
    return count;
}

// Four stable counting passes over the key's bytes, low byte first, between list and scratch;
// after the fourth the order is back in list.
static void radix_sort(int32_t *list, int32_t *scratch, int count)
{
    int32_t *from = list, *to = scratch;
    for (int shift = 0; shift < 32; shift += 8) {
        int starts[257] = {};
        for (int i = 0; i < count; i++)
            starts[(((uint32_t)billboard_at(from[i])->sort_key >> shift) & 255u) + 1]++;
        for (int k = 0; k < 256; k++)
            starts[k + 1] += starts[k];
        for (int i = 0; i < count; i++)
            to[starts[((uint32_t)billboard_at(from[i])->sort_key >> shift) & 255u]++] = from[i];
        int32_t *swap = from;
        from = to;
        to = swap;
    }
}

// The ends of a billboard's horizontal extent relative to the eye, in the x-z plane.
struct Extent {
    float left[2], right[2];
};

static Extent extent_of(int32_t index, const float r[3], const float eye[3])
{
    const Billboard *b = billboard_at(index);
    float h = b->height * b->aspect / 2;
    Extent e;
    e.left[0] = b->x - r[0] * h - eye[0];
    e.left[1] = b->z - r[2] * h - eye[2];
    e.right[0] = b->x + r[0] * h - eye[0];
    e.right[1] = b->z + r[2] * h - eye[2];
    return e;
}

static float cross(const float a[2], const float b[2])
{
    return a[0] * b[1] - a[1] * b[0];
}

static int overlap(const Extent &entry, const Extent &candidate)
{
    return cross(entry.right, candidate.left) < 0 && cross(candidate.right, entry.left) < 0;
}

// Brings the next billboard of the same texture forward to l + 1 where nothing it jumps over
// overlaps it; at most one move per position.
static void group_by_texture(int32_t *list, int count, int lookahead, const float r[3],
                             const float eye[3])
{
    for (int l = 0; l < count; l++) {
        TextureId texture = billboard_at(list[l])->texture;
        int m = 1;
        while (m < lookahead && l + m < count && billboard_at(list[l + m])->texture != texture)
            m++;
        if (m >= lookahead || l + m >= count || m <= 1)
            continue;
        int32_t candidate = list[l + m];
        Extent c = extent_of(candidate, r, eye);
        int blocked = 0;
        for (int k = l + 1; k < l + m && !blocked; k++)
            blocked = overlap(extent_of(list[k], r, eye), c);
        if (blocked)
            continue;
        memmove(&list[l + 2], &list[l + 1], (size_t)(m - 1) * sizeof list[0]);
        list[l + 1] = candidate;
    }
}

static void draw_sorted(const int32_t *list, int count, const float r[3])
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING); // the quads carry their colour bytes, not a material
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    TextureId bound = 0;
    int open = 0;
    for (int i = 0; i < count; i++) {
        const Billboard *b = billboard_at(list[i]);
        if (!open || b->texture != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, b->texture);
            frame_texture_change_count++;
            bound = b->texture;
            glBegin(GL_QUADS);
            open = 1;
        }
        float h = b->height * b->aspect / 2;
        float lx = b->x - r[0] * h, lz = b->z - r[2] * h;
        float rx = b->x + r[0] * h, rz = b->z + r[2] * h;
        glColor4ub(b->r, b->g, b->b, b->a);
        glTexCoord2f(0, 1);
        glVertex3f(lx, b->y, lz);
        glTexCoord2f(1, 1);
        glVertex3f(rx, b->y, rz);
        glTexCoord2f(1, 0);
        glVertex3f(rx, b->y + b->height, rz);
        glTexCoord2f(0, 0);
        glVertex3f(lx, b->y + b->height, lz);
    }
    if (open)
        glEnd();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    frame_billboard_count = count;
}

int billboards_sort(const float eye[3], const float orientation[9], float right[3])
{
    if (!billboards.items || billboards.count < 1 ||
        billboard_sort_list.count < 2 * billboards.count)
        return 0;
    const float b[3] = {orientation[2], orientation[5], orientation[8]};
    int32_t *list = (int32_t *)billboard_sort_list.items;
    int count = collect(list, b, eye);
    if (count < billboards.count)
        list[count] = -1;
    radix_sort(list, list + billboards.count, count);

    float r[3] = {b[2], 0, -b[0]};
    float length = sqrtf(r[0] * r[0] + r[2] * r[2]);
    if (!(length > 0))
        return 0; // looking straight up or down: no side to face
    r[0] /= length;
    r[2] /= length;
    if (billboard_lookahead > 1)
        group_by_texture(list, count, billboard_lookahead, r, eye);
    for (int i = 0; i < 3; i++)
        right[i] = r[i];
    return count;
}

void billboards_draw(const float eye[3], const float orientation[9])
{
    if (!kova_gl_context_current())
        return;
    float r[3];
    int count = billboards_sort(eye, orientation, r);
    frame_billboard_count = 0;
    if (count > 0)
        draw_sorted((const int32_t *)billboard_sort_list.items, count, r);
}
