// Lighting and flaggers: the "lighting" file with the sun, the sky box, the lens flares and the
// fog, and the "flaggers" file with the track marshals.
//
// "lighting" is one keyword and its argument a line. A flare's elements come on the lines before
// its "flare_point" or "flare_vector" line, which places the flare and starts the next one, so
// elements after the last such line belong to no flare. An unknown keyword ends the reading with
// what was read so far; the sky textures that no line named take their defaults in any case. A
// line may end in CR LF, and blank lines are skipped, so a file edited on any system reads alike.
//
// "flaggers" is read as tokens, so line breaks are only white space: the start flagger, the lap
// flagger, then section flaggers while they scan. Each flagger is a billboard showing the first
// of its textures; the scene switches between them as the race goes.
#include "world/lighting.h"

#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/billboards.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// All of these are reset by each track load.
Lighting lighting;
TextureId sky_textures[SKY_TEXTURES];
TextureId sky_env_texture;
float fog_colour[4] = {1, 1, 1, 1};
float fog_density;
GrowArray lens_flares;

StartFlagger start_flagger;
LapFlagger lap_flagger;
TextureId track_map_texture;

enum {
    LINE_SIZE = 1024,
    NAME_SIZE = 1024, // "%1023s" and its NUL
};

static const Lighting lighting_defaults = {
    {1, 1, 1},
    {1, 1, 1},
    {0.5f, 0.5f, 0.5f},
    {0.2f, 0.2f, 0.2f},
};

static const char *const sky_keys[SKY_TEXTURES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
static const char *const sky_defaults[SKY_TEXTURES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                       "@sky-w.ppm", "@sky-u.ppm"};

void lighting_sun_direction(const float toward[3], float out[3])
{
    float square = toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2];
    float length = sqrtf(square);
    if (!(square >= FLT_MIN) || !isfinite(square)) {
        // No direction to take (or too short to give one exactly): the default's.
        const float *d = lighting_defaults.sun_vector;
        length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        toward = d;
    }
    for (int i = 0; i < 3; i++)
        out[i] = toward[i] / length;
}

static void new_pending_flare(LensFlare *flare)
{
    memset(flare, 0, sizeof *flare);
    for (int e = 0; e < LENS_FLARE_ELEMENTS; e++) {
        for (int c = 0; c < 3; c++)
            flare->colour[e][c] = 1;
        flare->size[e] = 1;
    }
    flare->directional = 1;
}

static void add_flare_element(LensFlare *flare, const char *argument)
{
    if (flare->element_count >= LENS_FLARE_ELEMENTS)
        return;
    float u, v, r, g, b, size;
    char name[NAME_SIZE];
    if (file_scan_text(argument, " [ %f %f ] [ %f %f %f ] %f %1023s", &u, &v, &r, &g, &b, &size,
                       name) != 7)
        return;
    int e = flare->element_count++;
    flare->offset[e][0] = u;
    flare->offset[e][1] = v;
    flare->colour[e][0] = r;
    flare->colour[e][1] = g;
    flare->colour[e][2] = b;
    flare->size[e] = size;
    flare->texture[e] = tex_load(name);
}

static void place_flare(LensFlare *flare, const char *argument, int directional)
{
    file_scan_text(argument, " [ %f %f %f ] ", &flare->position[0], &flare->position[1],
                   &flare->position[2]);
    flare->directional = directional;
    kova_grow_array_append(&lens_flares, flare);
    new_pending_flare(flare);
}

static float *lighting_vector(const char *keyword)
{
    if (strcmp(keyword, "sun_vector") == 0)
        return lighting.sun_vector;
    if (strcmp(keyword, "sun_color") == 0)
        return lighting.sun_color;
    if (strcmp(keyword, "ambient") == 0)
        return lighting.ambient;
    if (strcmp(keyword, "global_ambient") == 0)
        return lighting.global_ambient;
    return nullptr;
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// One line's keyword and argument, cut in place; 0 for a line with nothing on it.
static int split_line(char *line, char **keyword, char **argument)
{
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || is_blank(line[n - 1])))
        line[--n] = '\0';
    char *p = line;
    while (is_blank(*p))
        p++;
    if (!*p)
        return 0;
    *keyword = p;
    while (*p && !is_blank(*p))
        p++;
    if (*p)
        *p++ = '\0';
    while (is_blank(*p))
        p++;
    *argument = p;
    return 1;
}

// 1 to read on, 0 when the line ends the reading.
static int read_line(char *line, LensFlare *pending)
{
    char *keyword, *argument;
    if (!split_line(line, &keyword, &argument))
        return 1;
    if (float *v = lighting_vector(keyword)) {
        file_scan_text(argument, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
        return 1;
    }
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (strcmp(keyword, sky_keys[i]) == 0) {
            sky_textures[i] = tex_load(argument);
            return 1;
        }
    if (strcmp(keyword, "sky_env") == 0) {
        sky_env_texture = tex_load(argument);
    } else if (strcmp(keyword, "flare_element") == 0) {
        add_flare_element(pending, argument);
    } else if (strcmp(keyword, "flare_point") == 0) {
        place_flare(pending, argument, 0);
    } else if (strcmp(keyword, "flare_vector") == 0) {
        place_flare(pending, argument, 1);
    } else if (strcmp(keyword, "fog") == 0) {
        float r, g, b, density;
        if (file_scan_text(argument, " [ %f %f %f ] %f ", &r, &g, &b, &density) == 4) {
            fog_colour[0] = r;
            fog_colour[1] = g;
            fog_colour[2] = b;
            fog_density = density;
        }
    } else {
        char text[1024];
        snprintf(text, sizeof text, "Error reading lighting: Unknown identifier '%.950s'\n",
                 keyword);
        msg_print(text);
        return 0;
    }
    return 1;
}

void lighting_load(const char *path)
{
    free(lens_flares.items);
    mem_grow_array_create(&lens_flares, (int32_t)sizeof(LensFlare));
    lighting = lighting_defaults;
    memset(sky_textures, 0, sizeof sky_textures);
    sky_env_texture = 0;
    fog_density = 0;
    Stream *in = path ? file_open(path, "r") : nullptr;
    if (!in)
        return;

    LensFlare *pending = (LensFlare *)mem_alloc(sizeof(LensFlare));
    new_pending_flare(pending);
    char line[LINE_SIZE];
    while (file_gets(in, line, (int)sizeof line) && read_line(line, pending)) {
    }
    free(pending);
    file_close(in);

    lighting_sun_direction(lighting.sun_vector, lighting.sun_vector);
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (!sky_textures[i])
            sky_textures[i] = tex_load(sky_defaults[i]);
    if (!sky_env_texture)
        sky_env_texture = tex_load("@sky-env.ppm");
    if (kova_gl_context_current()) {
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, fog_density);
        glFogfv(GL_FOG_COLOR, fog_colour);
    }
}

// count names into textures; the first name also into first when given. 0 when one is missing.
static int read_names(Stream *in, TextureId *textures, int count, char first[NAME_SIZE])
{
    char name[NAME_SIZE];
    for (int i = 0; i < count; i++) {
        if (file_scanf(in, " %1023s ", name) != 1)
            return 0;
        if (i == 0 && first)
            memcpy(first, name, sizeof name);
        textures[i] = tex_load(name);
    }
    return 1;
}

static int clamp_gate(int32_t index)
{
    if (index < -1)
        return -1;
    return index > timing_gate_count - 1 ? timing_gate_count - 1 : index;
}

static int read_start_flagger(Stream *in)
{
    StartFlagger f = start_flagger;
    float height, aspect, duration;
    if (file_scanf(in, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &f.point_a[0], &f.point_a[1],
                   &f.point_a[2], &f.point_b[0], &f.point_b[1], &f.point_b[2], &height, &aspect,
                   &duration) != 9)
        return 0;
    char first[NAME_SIZE];
    if (!read_names(in, f.textures, START_FLAGGER_TEXTURES, first))
        return 0;
    f.walk_duration = duration;
    f.billboard = billboard_add(f.point_a[0], f.point_a[1], f.point_a[2], height, aspect, first);
    start_flagger = f;
    return 1;
}

static int read_lap_flagger(Stream *in)
{
    LapFlagger f = lap_flagger;
    float p[3], height, aspect;
    if (file_scanf(in, " [ %f %f %f ] %f %f ", &p[0], &p[1], &p[2], &height, &aspect) != 5)
        return 0;
    char first[NAME_SIZE];
    if (!read_names(in, f.textures, LAP_FLAGGER_TEXTURES, first))
        return 0;
    f.billboard = billboard_add(p[0], p[1], p[2], height, aspect, first);
    lap_flagger = f;
    return 1;
}

static int read_section_flagger(Stream *in)
{
    SectionFlagger f = {};
    float p[3], height, aspect;
    if (file_scanf(in, " [ %f %f %f ] %f %f %d %d %d %d", &p[0], &p[1], &p[2], &height, &aspect,
                   &f.gates[0], &f.gates[1], &f.gates[2], &f.gates[3]) != 9)
        return 0;
    char normal[NAME_SIZE], alternate[NAME_SIZE];
    if (file_scanf(in, " %1023s ", normal) != 1 || file_scanf(in, " %1023s ", alternate) != 1)
        return 0;
    for (int32_t &gate : f.gates)
        gate = clamp_gate(gate);
    f.normal_texture = tex_load(normal);
    f.alternate_texture = tex_load(alternate);
    f.billboard = billboard_add(p[0], p[1], p[2], height, aspect, normal);
    kova_grow_array_append(&section_flaggers, &f);
    return 1;
}

void flaggers_load(const char *path)
{
    memset(&start_flagger, 0, sizeof start_flagger);
    memset(&lap_flagger, 0, sizeof lap_flagger);
    start_flagger.billboard = lap_flagger.billboard = -1;
    start_flagger.walk_duration = 1;
    Stream *in = path ? file_open(path, "r") : nullptr;
    if (!in)
        return;
    if (read_start_flagger(in) && read_lap_flagger(in))
        while (read_section_flagger(in)) {
        }
    file_close(in);
}
