// The scenery of "rabbithill", placed beside its course and written through the game's writers.
//
// The course (sample_track.cpp) runs from the start straight (z = 130, heading +x, the gate pad
// at x = 270 to 340) through hairpins about (800, 250), (330, 490) and (780, 730), along the
// straights z = 370, 610 and 850 and down x = 90. Tyres line the inside of the three hairpins;
// tuff blocks stand off the end of the start straight and along x = 90; banner frames and
// banners mark the start; a fence of barrier boards on the border banks closes the course
// in, so a rider who leaves it meets the fence before the field's edge; the start flagger walks off the pad's side once the gate drops, the
// lap flagger stands by the finish line and a section flagger watches every straight. Trees grow
// along the field's border banks and on the three infield mounds. Everything stands off the
// dirt, which a test checks.
//
// The "lighting" file keeps the sun the terrain is shaded with, and names the sky faces, the
// environment map and a sun flare; its numbers are written as the shortest text that reads back
// to the same floats, so the game's unit sun vector equals the one the shading was made with.
#include "tools/sample_scenery.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/data_archive.h"
#include "tools/data_image.h"
#include "tools/sample_models.h"
#include "tools/sample_pictures.h"
#include "tools/sample_track.h"
#include "world/lighting.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

const float PI = 3.14159265f;

enum StatueModel { TUFF_BLOCK, BANNER_FRAME, TYRE, BARRIER };
const char *const statue_shapes[SAMPLE_STATUE_MODELS] = {"@tuff_block.shp", "@banner_frame.shp",
                                                          "@tyre.shp", "@barrier.shp"};

namespace {
struct Placement {
    float x, z, yaw;
    StatueModel model;
};

// Corner centres, and the angles (degrees) of their insides.
struct Corner {
    float x, z;
    float from, to;
};
} // namespace
const Corner corners[] = {{800, 250, -60, 60}, {330, 490, 120, 240}, {780, 730, -60, 60}};
const float tyre_ring = 90; // ft from a corner's centre: inside its inner edge

// The barriers' fence: a square from 16 to 1008 ft on both axes, near the top of the border
// banks, where a bike that missed a corner and jumped off its berm comes down to the ground
// again; barriers end to end and upright, so the banks' slope does not lean them.
const float fence_near = 16;
const int fence_boards = 62;
const float upright = -4 * PI; // a yaw this much lower is the same turn, standing upright

static std::vector<Placement> statue_placements(void)
{
    std::vector<Placement> out;
    for (float x : {640.0f, 675.0f, 710.0f, 745.0f})
        out.push_back({x, 104, 0, TUFF_BLOCK});
    for (float z : {320.0f, 380.0f, 440.0f, 500.0f, 560.0f})
        out.push_back({64, z, PI / 2, TUFF_BLOCK});
    for (const Corner &c : corners)
        for (float a = c.from; a <= c.to; a += 20)
            out.push_back({c.x + tyre_ring * cosf(a * PI / 180), c.z + tyre_ring * sinf(a * PI / 180),
                           0, TYRE});
    // Across the riders' view by the finish line.
    out.push_back({200, 94, PI / 2, BANNER_FRAME});
    out.push_back({206, 170, PI / 2, BANNER_FRAME});
    const float near = fence_near, far = fence_near + fence_boards * SAMPLE_BARRIER_LENGTH;
    for (int k = 0; k < fence_boards; k++) {
        float along = near + ((float)k + 0.5f) * SAMPLE_BARRIER_LENGTH;
        out.push_back({along, near, upright, BARRIER});
        out.push_back({along, far, upright, BARRIER});
        out.push_back({near, along, PI / 2 + upright, BARRIER});
        out.push_back({far, along, PI / 2 + upright, BARRIER});
    }
    return out;
}

// 0 .. 1 from two integers, for the trees' jitter and choices.
static float jitter(int a, int b)
{
    uint32_t h = (uint32_t)a * 2654435761u ^ (uint32_t)b * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xffffu) / 65535.0f;
}

static void add_tree(float x, float z, int k)
{
    bool pine = jitter(k, 1) < 0.5f;
    float height = 18 + 10 * jitter(k, 2);
    std::string name = pine ? SAMPLE_TREE_PINE : SAMPLE_TREE_BROAD;
    // Some broadleaves turn, some pines are darker.
    float tint = jitter(k, 3);
    if (!pine && tint < 0.3f)
        name = "#e8c070#" + name;
    else if (pine && tint < 0.3f)
        name = "#b8d0b8#" + name;
    billboard_add(x, 0, z, height, pine ? 0.5f : 1.0f, name.c_str());
}

static void add_billboards(void)
{
    int k = 0;
    // Along the border banks, 30 ft in from the field's edge.
    for (float along = 60; along < 980; along += 80) {
        add_tree(along + 20 * jitter(k, 4), 22 + 16 * jitter(k, 5), k);
        k++;
        add_tree(along + 20 * jitter(k, 4), 1002 - 16 * jitter(k, 5), k);
        k++;
        add_tree(22 + 16 * jitter(k, 5), along + 20 * jitter(k, 4), k);
        k++;
        add_tree(1002 - 16 * jitter(k, 5), along + 20 * jitter(k, 4), k);
        k++;
    }
    struct Mound {
        float x, z, reach;
        int trees;
    } mounds[] = {{560, 490, 40, 6}, {560, 265, 28, 4}, {560, 730, 34, 5}};
    for (const Mound &m : mounds)
        for (int t = 0; t < m.trees; t++, k++) {
            float angle = 2 * PI * ((float)t + jitter(k, 6)) / (float)m.trees;
            float r = m.reach * (0.35f + 0.65f * jitter(k, 7));
            add_tree(m.x + r * cosf(angle), m.z + r * sinf(angle), k);
        }
    for (float x : {360.0f, 400.0f})
        billboard_add(x, 0.5f, 56, 3, 4, SAMPLE_BANNER);
    billboard_add(150, 0.5f, 100, 3, 4, SAMPLE_BANNER);
}

static std::string track_file(const char *folder, const char *name)
{
    return std::string(folder) + "/" + SAMPLE_TRACK + "/" + name;
}

static int write_statues(const char *folder)
{
    for (const Placement &p : statue_placements()) {
        Statue s = {};
        s.x = p.x;
        s.z = p.z;
        s.yaw = p.yaw;
        s.model_file = sample_statue_models[p.model].model;
        s.texture_file = sample_statue_models[p.model].texture;
        s.shape_file = statue_shapes[p.model];
        kova_grow_array_append(&statues, &s);
    }
    first_track_statue = 0;
    return statue_write(track_file(folder, "statues").c_str());
}

static int write_billboards(const char *folder)
{
    add_billboards();
    first_track_billboard = 0;
    return billboard_write(track_file(folder, "billboards").c_str());
}

// "[ x y z ]" with each float as the shortest text that reads back to it.
static std::string vector_text(const float *v, int n)
{
    std::string text = "[";
    for (int i = 0; i < n; i++) {
        char number[FILE_FLOAT_TEXT_SIZE];
        file_format_float(number, v[i]);
        text += std::string(" ") + number;
    }
    return text + " ]";
}

static int write_lighting(const char *folder)
{
    static const char *const sky_lines[] = {"sky_n @sky-n.ppm", "sky_e @sky-e.ppm", "sky_s @sky-s.ppm",
                                            "sky_w @sky-w.ppm", "sky_u @sky-u.ppm",
                                            "sky_env @sky-env.ppm"};
    const float global_ambient[3] = {0.2f, 0.22f, 0.26f};
    std::string text = "sun_vector " + vector_text(sample_sun_toward, 3) + "\n";
    text += "sun_color " + vector_text(sample_sun_colour, 3) + "\n";
    text += "ambient " + vector_text(sample_ambient, 3) + "\n";
    text += "global_ambient " + vector_text(global_ambient, 3) + "\n";
    for (const char *line : sky_lines)
        text += std::string(line) + "\n";
    // The sun's flare: a glow on the sun, then discs and rings along the line through the centre.
    struct Element {
        float offset[2], colour[3], size;
        SampleFlarePicture picture;
    } elements[] = {
        {{0, 1}, {1, 0.96f, 0.88f}, 0.3f, FLARE_GLOW},
        {{0, 0.55f}, {0.35f, 0.45f, 0.9f}, 0.05f, FLARE_DISC},
        {{0, 0.25f}, {0.5f, 0.6f, 0.4f}, 0.03f, FLARE_DISC},
        {{0, -0.2f}, {0.6f, 0.4f, 0.3f}, 0.08f, FLARE_RING},
        {{0, -0.55f}, {0.3f, 0.5f, 0.8f}, 0.06f, FLARE_DISC},
        {{0, -1}, {0.5f, 0.35f, 0.6f}, 0.12f, FLARE_RING},
    };
    for (const Element &e : elements) {
        char size[FILE_FLOAT_TEXT_SIZE];
        file_format_float(size, e.size);
        text += "flare_element " + vector_text(e.offset, 2) + " " + vector_text(e.colour, 3) + " " +
                size + " " + sample_flare_pictures[e.picture] + "\n";
    }
    text += "flare_vector " + vector_text(sample_sun_toward, 3) + "\n";
    text += "fog [ 0.78 0.83 0.9 ] 0.0004\n";
    return data_write_text(track_file(folder, "lighting").c_str(), text.c_str());
}

static int write_flaggers(const char *folder)
{
    const char *const *f = sample_flagger_pictures;
    std::string text = "[ 318 0 198 ] [ 318 0 220 ] 6 0.5 3";
    for (int k : {FLAGGER_BOARD_UP, FLAGGER_BOARD_SIDE, FLAGGER_BOARD_DOWN, FLAGGER_WALK,
                  FLAGGER_STAND})
        text += std::string(" ") + f[k];
    text += "\n[ 188 0 102 ] 6 0.5";
    for (int k : {FLAGGER_STAND, FLAGGER_FLAG_BLUE, FLAGGER_FLAG_WHITE, FLAGGER_FLAG_CHECKERED})
        text += std::string(" ") + f[k];
    text += "\n";
    // Each watches the straight before two checkpoints (tools/sample_gates.cpp).
    struct Section {
        const char *place;
        int gates[2];
    } sections[] = {{"[ 720 0 158 ]", {1, 2}},
                    {"[ 600 0 346 ]", {3, 4}},
                    {"[ 600 0 586 ]", {5, 6}},
                    {"[ 600 0 826 ]", {7, 8}},
                    {"[ 116 0 450 ]", {9, 10}}};
    for (const Section &s : sections)
        text += std::string(s.place) + " 6 0.5 " + std::to_string(s.gates[0]) + " " +
                std::to_string(s.gates[1]) + " -1 -1 " + f[FLAGGER_STAND] + " " +
                f[FLAGGER_FLAG_YELLOW] + "\n";
    return data_write_text(track_file(folder, "flaggers").c_str(), text.c_str());
}

// One texel a tile: the course light and opaque, a dark rim of grass around it, clear beyond.
static int write_map(const char *folder)
{
    std::string track = std::string(folder) + "/" + SAMPLE_TRACK;
    Terrain *t = (Terrain *)calloc(1, sizeof(Terrain));
    int ok = t && terrain_load(t, track.c_str());
    if (ok) {
        int n = 1 << t->levels;
        auto course = [&](int u, int v) {
            return u >= 0 && v >= 0 && u < n && v < n && t->tile_map[v * n + u] != 0;
        };
        std::vector<uint8_t> rgba((size_t)n * n * 4);
        for (int v = 0; v < n; v++)
            for (int u = 0; u < n; u++) {
                uint8_t *p = &rgba[((size_t)v * n + (size_t)u) * 4];
                bool near = false;
                for (int dv = -1; dv <= 1; dv++)
                    for (int du = -1; du <= 1; du++)
                        near = near || course(u + du, v + dv);
                const uint8_t light[4] = {240, 228, 200, 230}, rim[4] = {40, 32, 24, 200};
                const uint8_t clear[4] = {0, 0, 0, 0};
                const uint8_t *c = course(u, v) ? light : near ? rim : clear;
                for (int k = 0; k < 4; k++)
                    p[k] = c[k];
            }
        DataImage image = {rgba.data(), n, n, 4, nullptr};
        ok = data_write_image((track + "/map.png").c_str(), &image, DATA_IMAGE_PNG);
        terrain_free(t);
    }
    free(t);
    return ok;
}

int sample_write_scenery(const char *folder)
{
    float sun[3];
    lighting_sun_direction(sample_sun_toward, sun);
    track_arrays_create();
    int ok = write_statues(folder) && write_billboards(folder);
    track_arrays_free();
    ok = ok && write_flaggers(folder) && write_lighting(folder) && write_map(folder) &&
         sample_write_sky(folder, sun) && sample_write_sprites(folder);
    if (!ok)
        kova_log("Can't write the scenery of '%.900s'\n", SAMPLE_TRACK);
    return ok;
}
