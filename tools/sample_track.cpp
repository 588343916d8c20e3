// The sample track "rabbithill": an original motocross track on a field of 513 x 513 samples
// 2 ft apart (1024 ft a side), the same bytes on every run.
//
// The course follows a closed centre line of straights and arcs: a wide start straight with the
// gate pad, three bermed hairpins, two bermed quarter turns, tabletops, doubles, a step-up,
// rollers and a whoop section. Every sample takes the course point nearest to it, measured from
// the course edge so the wide start pad wins over the narrow corner beside it. Inside the edge
// the ground is the course profile (the smoothed lie of the land along the centre line plus the
// jumps) plus the berm, which rises toward the outside of a turn; beyond the edge it blends into
// the rolling ground around, which has two spectator mounds in the infields and banks along the
// field's border. Tile corners on the course are dirt (packed dirt on the start straight), the
// rest grass, and each tile takes the base or transition tile that matches its four corners.
//
// The heights are saved, loaded back as the game loads them, lit by the game's own lit-colour
// rule under the light of the track's "lighting" file (written with the scenery), and saved
// again, so an editor relight of the loaded track gives the stored shading byte for byte.
#include "tools/sample_track.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/gfx/image.h"
#include "services/util/memory.h"
#include "tools/sample_tiles.h"
#include "world/lighting.h"
#include "world/terrain.h"

#include <float.h>
#include <initializer_list>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    FIELD_LEVELS = 8,
    FIELD_TILES = 1 << FIELD_LEVELS,
    FIELD_SAMPLES = 2 * FIELD_TILES + 1,
    PROFILE_POINTS_MAX = 128,
};

static const float field_spacing = 2.0f;
static const float field_extent = 2 * FIELD_TILES * field_spacing;
static const float pi = 3.14159265f;

// The "lighting" file's values; the game normalises the sun vector after reading it.
const float sample_sun_toward[3] = {-0.6f, 0.42f, -0.45f};
const float sample_sun_colour[3] = {0.95f, 0.9f, 0.8f};
const float sample_ambient[3] = {0.4f, 0.42f, 0.5f};

static const float course_half_width = 14;  // ft
static const float shoulder = 12;           // ft over which the course edge meets the land
static const float berm_lip = 2;            // ft of flat berm top beyond the edge
static const float point_step = 1;          // ft between centre line points
static const float smoothing = 40;          // ft either side over which the land is averaged

typedef SampleCoursePiece Piece;

const float sample_course_start[2] = {190, 130};
static const float start_x = sample_course_start[0], start_z = sample_course_start[1];
const Piece sample_course[SAMPLE_COURSE_PIECES] = {
    {610, 0, 0, 0, 0},          // start straight
    {0, 120, pi, 5, 3},         // first corner
    {470, 0, 0, 0, 0},          // tabletop, double, roller
    {0, 120, -pi, 5, 3},
    {450, 0, 0, 0, 0},          // whoops
    {0, 120, pi, 5, 3},
    {530, 0, 0, 0, 0},          // big double, step-up
    {0, 160, pi / 2, 3, 0},
    {460, 0, 0, 0, 0},          // rollers and a small tabletop
    {0, 100, pi / 2, 2.5f, 0},  // onto the start straight
};
static const Piece *const lap = sample_course;
enum { LAP_PIECES = SAMPLE_COURSE_PIECES };

// The gate pad on the start straight: half-width grows by pad_widen between these distances.
static const float pad_from = 80, pad_to = 150, pad_ramp_in = 40, pad_ramp_out = 270;
static const float pad_widen = 46;
// Packed dirt on the start straight, well inside the edge so it only ever meets dirt.
static const float packed_from = 40, packed_to = 560, packed_inset = 6;
// The start straight lies level at the mean lie of the land along it.
static const float level_from = 20, level_to = 540, level_ramp = 60;

enum FeatureKind { TABLETOP, DOUBLE, ROLLER, STEP_UP, WHOOPS };

// A feature on a straight: where it starts (piece, ft in) and its sizes in ft. Tabletop: up,
// table, down. Double: up, back, gap, face, down. Roller: up, down. Step-up: up, top, down.
// Whoops: length, wavelength.
struct Feature {
    int piece;
    float offset;
    FeatureKind kind;
    float height;
    float size[5];
};

static const Feature features[] = {
    {2, 45, TABLETOP, 4.5f, {12, 36, 24}},
    {2, 210, DOUBLE, 5.5f, {14, 8, 28, 9, 28}},
    {2, 370, ROLLER, 2, {9, 12}},
    {4, 60, WHOOPS, 1.6f, {240, 13}},
    {6, 60, DOUBLE, 7, {17, 10, 44, 11, 36}},
    {6, 290, STEP_UP, 6, {14, 40, 60}},
    {8, 60, ROLLER, 2.5f, {10, 12}},
    {8, 120, ROLLER, 2.5f, {10, 12}},
    {8, 180, ROLLER, 2.5f, {10, 12}},
    {8, 280, TABLETOP, 3, {9, 24, 18}},
};

enum Ease { EASE_SMOOTH, EASE_IN, EASE_OUT };

// The profile along the course: heights at distances, each reached from the previous point by
// its ease (in: steepest at the end, a take-off's lip; out: steepest at the start, a landing).
struct ProfilePoint {
    float s;
    float height;
    Ease ease;
};

struct Profile {
    ProfilePoint points[PROFILE_POINTS_MAX];
    int count;
};

struct PathPoint {
    float x, z;
    float s;
    float half_width;
    float berm; // signed: positive for a left turn, whose outside is on the right
    float height;
};

// The course point nearest to each sample, by distance beyond the course edge.
struct Nearest {
    float beyond; // FLT_MAX: no course near
    float lateral; // signed distance, positive to the left of the centre line
    float half_width;
    float berm;
    float height;
    float s;
};

static float smoothstep(float x)
{
    float t = fminf(fmaxf(x, 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

static float piece_length(const Piece &p)
{
    return p.radius > 0 ? p.radius * fabsf(p.turn) : p.length;
}

static float piece_start(int piece)
{
    float s = 0;
    for (int k = 0; k < piece; k++)
        s += piece_length(lap[k]);
    return s;
}

static float lap_length(void)
{
    return piece_start(LAP_PIECES);
}

// The rolling land around the course.
static float land_height(float x, float z)
{
    float h = 2.2f * sinf(x * 0.0163f + 1.3f) * sinf(z * 0.0213f + 0.2f) +
              2.8f * sinf((x * 0.6f + z * 0.8f) * 0.0061f + 0.7f) +
              0.9f * sinf(x * 0.045f - z * 0.031f);
    struct Mound {
        float x, z, radius, height;
    };
    static const Mound mounds[] = {{560, 490, 85, 11}, {560, 265, 55, 7}, {560, 730, 70, 9}};
    for (const Mound &m : mounds) {
        float r2 = ((x - m.x) * (x - m.x) + (z - m.z) * (z - m.z)) / (m.radius * m.radius);
        if (r2 < 1)
            h += m.height * (1 - r2) * (1 - r2);
    }
    float edge = fminf(fminf(x, z), fminf(field_extent - x, field_extent - z));
    return h + 22 * smoothstep(1 - edge / 60);
}

static void add_point(Profile *p, float s, float height, Ease ease)
{
    if (p->count < PROFILE_POINTS_MAX)
        p->points[p->count++] = ProfilePoint{s, height, ease};
}

static void build_profile(Profile *p)
{
    p->count = 0;
    add_point(p, 0, 0, EASE_SMOOTH);
    for (const Feature &f : features) {
        if (f.kind == WHOOPS)
            continue;
        float s = piece_start(f.piece) + f.offset, h = f.height;
        const float *d = f.size;
        add_point(p, s, 0, EASE_SMOOTH);
        switch (f.kind) {
        case TABLETOP:
            add_point(p, s += d[0], h, EASE_IN);
            add_point(p, s += d[1], h, EASE_SMOOTH);
            add_point(p, s += d[2], 0, EASE_OUT);
            break;
        case DOUBLE:
            add_point(p, s += d[0], h, EASE_IN);
            add_point(p, s += d[1], 0, EASE_SMOOTH);
            add_point(p, s += d[2], 0, EASE_SMOOTH);
            add_point(p, s += d[3], h, EASE_SMOOTH);
            add_point(p, s += d[4], 0, EASE_OUT);
            break;
        case ROLLER:
            add_point(p, s += d[0], h, EASE_SMOOTH);
            add_point(p, s += d[1], 0, EASE_SMOOTH);
            break;
        case STEP_UP:
            add_point(p, s += d[0], h, EASE_IN);
            add_point(p, s += d[1], h, EASE_SMOOTH);
            add_point(p, s += d[2], 0, EASE_SMOOTH);
            break;
        case WHOOPS:
            break;
        }
    }
    add_point(p, lap_length(), 0, EASE_SMOOTH);
}

static float profile_height(const Profile *p, float s)
{
    float h = 0;
    for (int k = 1; k < p->count; k++) {
        const ProfilePoint &a = p->points[k - 1], &b = p->points[k];
        if (s < a.s || s >= b.s || b.s <= a.s)
            continue;
        float u = (s - a.s) / (b.s - a.s);
        float f = b.ease == EASE_IN    ? 1 - cosf(u * pi / 2)
                  : b.ease == EASE_OUT ? sinf(u * pi / 2)
                                       : u * u * (3 - 2 * u);
        h = a.height + (b.height - a.height) * f;
        break;
    }
    for (const Feature &f : features) {
        float x = s - (piece_start(f.piece) + f.offset);
        if (f.kind != WHOOPS || x < 0 || x > f.size[0])
            continue;
        float wave = f.size[1];
        float envelope = smoothstep(x / (2 * wave)) * smoothstep((f.size[0] - x) / (2 * wave));
        float bump = sinf(pi * x / wave);
        h += f.height * envelope * bump * bump;
    }
    return h;
}

// Rises over ramp_in before from, falls over ramp_out after to; a ramp that runs past the end of
// the lap goes on at its start.
static float window(float s, float from, float to, float ramp_in, float ramp_out)
{
    float sum = 0, total = lap_length();
    for (float at : {s - total, s, s + total})
        sum += smoothstep((at - (from - ramp_in)) / ramp_in) *
               (1 - smoothstep((at - to) / ramp_out));
    return sum;
}

// The centre line every point_step ft, with the course's width, berm and land height.
static PathPoint *build_path(int *count)
{
    float total = lap_length();
    int n = (int)ceilf(total / point_step);
    PathPoint *path = (PathPoint *)mem_alloc((size_t)n * sizeof(PathPoint));
    float x = start_x, z = start_z, heading = 0, s0 = 0;
    int at = 0;
    for (int k = 0; k < LAP_PIECES; k++) {
        const Piece &p = lap[k];
        float length = piece_length(p);
        int steps = k == LAP_PIECES - 1 ? n - at : (int)roundf(length / point_step);
        float side = p.turn >= 0 ? 1.0f : -1.0f;
        float cx = x - side * p.radius * sinf(heading), cz = z + side * p.radius * cosf(heading);
        for (int q = 0; q < steps && at < n; q++, at++) {
            float u = (float)q / (float)steps;
            PathPoint &pt = path[at];
            if (p.radius > 0) {
                float h = heading + p.turn * u;
                pt.x = cx + side * p.radius * sinf(h);
                pt.z = cz - side * p.radius * cosf(h);
            } else {
                pt.x = x + cosf(heading) * length * u;
                pt.z = z + sinf(heading) * length * u;
            }
            pt.s = s0 + length * u;
        }
        if (p.radius > 0) {
            heading += p.turn;
            x = cx + side * p.radius * sinf(heading);
            z = cz - side * p.radius * cosf(heading);
        } else {
            x += cosf(heading) * length;
            z += sinf(heading) * length;
        }
        s0 += length;
    }

    Profile *profile = (Profile *)mem_alloc(sizeof(Profile));
    build_profile(profile);
    float *land = (float *)mem_alloc((size_t)n * sizeof(float));
    for (int k = 0; k < n; k++)
        land[k] = land_height(path[k].x, path[k].z);
    float level = 0;
    int level_points = 0;
    for (int k = 0; k < n; k++)
        if (path[k].s >= level_from && path[k].s <= level_to) {
            level += land[k];
            level_points++;
        }
    level /= (float)level_points;
    int reach = (int)(smoothing / point_step);
    for (int k = 0; k < n; k++) {
        PathPoint &pt = path[k];
        float sum = 0;
        for (int d = -reach; d <= reach; d++)
            sum += land[((k + d) % n + n) % n];
        float lie = sum / (float)(2 * reach + 1);
        lie += (level - lie) * window(pt.s, level_from, level_to, level_ramp, level_ramp);
        pt.height = lie + profile_height(profile, pt.s);
        pt.half_width = course_half_width +
                        pad_widen * window(pt.s, pad_from, pad_to, pad_ramp_in, pad_ramp_out);
        pt.berm = 0;
        for (int q = 0; q < LAP_PIECES; q++) {
            const Piece &p = lap[q];
            if (p.radius <= 0)
                continue;
            float from = piece_start(q), to = from + piece_length(p);
            pt.half_width += p.widen * window(pt.s, from, to, 30, 30);
            float side = p.turn >= 0 ? 1.0f : -1.0f;
            pt.berm += side * p.berm * window(pt.s, from + 15, to - 15, 35, 35);
        }
    }
    free(land);
    free(profile);
    *count = n;
    return path;
}

// Every segment of the centre line claims the samples it is nearest to, by distance beyond its
// edge, within the reach of its edge blend.
static void find_nearest(const PathPoint *path, int n, Nearest *nearest)
{
    for (int k = 0; k < FIELD_SAMPLES * FIELD_SAMPLES; k++)
        nearest[k].beyond = FLT_MAX;
    for (int k = 0; k < n; k++) {
        const PathPoint &a = path[k], &b = path[(k + 1) % n];
        float berm = fmaxf(fabsf(a.berm), fabsf(b.berm));
        float reach = fmaxf(a.half_width, b.half_width) + 2.5f * berm + shoulder + berm_lip + 2;
        int i0 = (int)floorf((fminf(a.x, b.x) - reach) / field_spacing);
        int i1 = (int)ceilf((fmaxf(a.x, b.x) + reach) / field_spacing);
        int j0 = (int)floorf((fminf(a.z, b.z) - reach) / field_spacing);
        int j1 = (int)ceilf((fmaxf(a.z, b.z) + reach) / field_spacing);
        float dx = b.x - a.x, dz = b.z - a.z;
        float length2 = dx * dx + dz * dz;
        for (int j = j0 < 0 ? 0 : j0; j <= j1 && j < FIELD_SAMPLES; j++) {
            for (int i = i0 < 0 ? 0 : i0; i <= i1 && i < FIELD_SAMPLES; i++) {
                float qx = (float)i * field_spacing - a.x, qz = (float)j * field_spacing - a.z;
                float u = length2 > 0 ? fminf(fmaxf((qx * dx + qz * dz) / length2, 0.0f), 1.0f) : 0;
                float ex = qx - dx * u, ez = qz - dz * u;
                float d = sqrtf(ex * ex + ez * ez);
                float half_width = a.half_width + (b.half_width - a.half_width) * u;
                float beyond = d - half_width;
                Nearest &near = nearest[j * FIELD_SAMPLES + i];
                if (beyond >= near.beyond || beyond > reach)
                    continue;
                near.beyond = beyond;
                near.lateral = dx * qz - dz * qx >= 0 ? d : -d;
                near.half_width = half_width;
                near.berm = a.berm + (b.berm - a.berm) * u;
                near.height = a.height + (b.height - a.height) * u;
                near.s = a.s + (b.s - a.s) * u;
            }
        }
    }
}

static float ground_height(const Nearest &near, float land)
{
    if (near.beyond == FLT_MAX)
        return land;
    float w = near.half_width, berm = fabsf(near.berm);
    float outward = near.berm > 0 ? -near.lateral : near.lateral; // toward the turn's outside
    float d = fabsf(near.lateral);
    if (d <= w) {
        float rise = fminf(fmaxf((outward + 0.2f * w) / (1.2f * w), 0.0f), 1.0f);
        return near.height + berm * rise * rise;
    }
    int outside = berm > 0 && outward > 0;
    float edge = near.height + (outside ? berm : 0);
    float lip = outside ? berm_lip : 0;
    float blend = shoulder + (outside ? 1.5f * berm : 0);
    return edge + (land - edge) * smoothstep((d - w - lip) / blend);
}

static SampleMaterial material_at(const Nearest &near)
{
    if (near.beyond > 1)
        return SAMPLE_GRASS;
    if (near.s >= packed_from && near.s <= packed_to && near.beyond <= -packed_inset)
        return SAMPLE_PACKED;
    return SAMPLE_DIRT;
}

static void build_tile_map(const Nearest *nearest, uint8_t *tile_map)
{
    for (int v = 0; v < FIELD_TILES; v++)
        for (int u = 0; u < FIELD_TILES; u++) {
            SampleMaterial corners[4];
            for (int c = 0; c < 4; c++) {
                int i = 2 * (u + (c & 1)), j = 2 * (v + (c >> 1));
                corners[c] = material_at(nearest[j * FIELD_SAMPLES + i]);
            }
            tile_map[v * FIELD_TILES + u] = (uint8_t)sample_tile_index(corners);
        }
}

// Marches from every sample toward the sun; ground above the ray shades it, softly over a foot.
static void build_shadows(const Terrain *t, const TerrainLight *light, uint8_t *shadows)
{
    const float *sun = light->sun_vector;
    float flat = sqrtf(sun[0] * sun[0] + sun[2] * sun[2]);
    float hx = sun[0] / flat, hz = sun[2] / flat, rise = sun[1] / flat;
    for (int j = 0; j < FIELD_SAMPLES; j++)
        for (int i = 0; i < FIELD_SAMPLES; i++) {
            float x = (float)i * field_spacing, z = (float)j * field_spacing;
            float h = t->heights[j * FIELD_SAMPLES + i] + 0.05f, cover = 0;
            for (float d = field_spacing;; d += field_spacing) {
                float px = x + hx * d, pz = z + hz * d, ray = h + rise * d;
                if (px < 0 || pz < 0 || px > field_extent || pz > field_extent ||
                    ray > t->max_height || cover >= 1)
                    break;
                cover = fmaxf(cover, terrain_height(t, px, pz) - ray);
            }
            shadows[j * FIELD_SAMPLES + i] = (uint8_t)(fminf(cover, 1.0f) * 220.0f);
        }
}

void sample_track_light(TerrainLight *light)
{
    lighting_sun_direction(sample_sun_toward, light->sun_vector);
    for (int c = 0; c < 3; c++) {
        light->sun_color[c] = sample_sun_colour[c];
        light->ambient[c] = sample_ambient[c];
    }
}

static char *track_file(const char *track, const char *name)
{
    size_t size = strlen(track) + strlen(name) + 2;
    char *path = (char *)mem_alloc(size);
    snprintf(path, size, "%s/%s", track, name);
    return path;
}

static int write_text(const char *track, const char *name, const char *text)
{
    char *path = track_file(track, name);
    Stream *out = file_open(path, "wb");
    int ok = out && file_close_written(out, file_puts(out, text) >= 0, path);
    if (!out)
        kova_log("Can't write '%.900s'\n", path);
    free(path);
    return ok;
}

// The field as the tool builds it: heights, tile map and shadows, shading still dark.
static void build_field(Terrain *t, const TerrainLight *light)
{
    size_t samples = (size_t)FIELD_SAMPLES * FIELD_SAMPLES;
    t->levels = FIELD_LEVELS;
    t->samples = FIELD_SAMPLES;
    t->spacing = field_spacing;
    t->tile_size = 2 * field_spacing;
    t->extent = field_extent;
    t->heights = (float *)mem_alloc(samples * sizeof(float));
    t->shading = (uint8_t *)mem_alloc(samples * 3);
    memset(t->shading, 0, samples * 3);
    t->shadows = (uint8_t *)mem_alloc(samples);
    t->tile_map = (uint8_t *)mem_alloc((size_t)FIELD_TILES * FIELD_TILES);

    int n;
    PathPoint *path = build_path(&n);
    Nearest *nearest = (Nearest *)mem_alloc(samples * sizeof(Nearest));
    find_nearest(path, n, nearest);
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int j = 0; j < FIELD_SAMPLES; j++)
        for (int i = 0; i < FIELD_SAMPLES; i++) {
            float x = (float)i * field_spacing, z = (float)j * field_spacing;
            float h = ground_height(nearest[j * FIELD_SAMPLES + i], land_height(x, z));
            t->heights[j * FIELD_SAMPLES + i] = h;
            lo = fminf(lo, h);
            hi = fmaxf(hi, h);
        }
    t->min_height = lo;
    t->max_height = hi;
    build_tile_map(nearest, t->tile_map);
    build_shadows(t, light, t->shadows);
    free(nearest);
    free(path);
}

static int write_shadows(const char *track, const Terrain *t)
{
    size_t samples = (size_t)FIELD_SAMPLES * FIELD_SAMPLES;
    uint8_t *lit = (uint8_t *)mem_alloc(samples);
    for (size_t k = 0; k < samples; k++)
        lit[k] = (uint8_t)(255 - t->shadows[k]);
    char *path = track_file(track, "shadows.pgm");
    int ok = image_write_pgm(path, lit, FIELD_SAMPLES, FIELD_SAMPLES);
    free(path);
    free(lit);
    return ok;
}

static void relight(Terrain *t, const TerrainLight *light)
{
    for (int j = 0; j < t->samples; j++)
        for (int i = 0; i < t->samples; i++)
            terrain_lit_colour(t, light, i, j, t->shading + ((size_t)j * t->samples + i) * 3);
}

int sample_write_track(const char *folder)
{
    char *track = track_file(folder, SAMPLE_TRACK);
    char textures[sizeof SAMPLE_TRACK + 1];
    snprintf(textures, sizeof textures, "@%s", SAMPLE_TRACK);
    TerrainLight light;
    sample_track_light(&light);
    Terrain *t = (Terrain *)calloc(1, sizeof(Terrain));
    int ok = t && write_text(track, "desc", "Rabbit Hill\n") &&
             sample_write_tiles(track, textures);
    if (ok) {
        build_field(t, &light);
        ok = write_shadows(track, t) && terrain_save(t, track);
        terrain_free(t);
    }
    // Lit as loaded, so the shading matches what the game computes from the stored heights.
    ok = ok && terrain_load(t, track);
    if (ok) {
        relight(t, &light);
        ok = terrain_save(t, track);
    }
    if (t)
        terrain_free(t);
    free(t);
    if (!ok)
        kova_log("Can't write the sample track '%.900s'\n", track);
    free(track);
    return ok;
}
