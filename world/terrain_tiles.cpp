// Tile descriptions: the "tileinfo" reader, the legacy "texturelist" reader and tile codes.
//
// "tileinfo" is a list of lines "keyword argument". The lines before each "addtile" describe one
// tile: "texture NAME", up to eight "friction VALUE KEY" and "roll_resist A B KEY" curve points
// (keys are contact speeds; the points are sorted by key when the tile is added), and up to four
// "roost PARAMS" kinds of spray, PARAMS being words "name=value". Mistakes post a warning and
// the reading goes on, so a track still loads with a half-right file; only a file without a
// single tile fails, since the tile map would then point at nothing.
//
// Values that later become integers or scale speeds every tick are kept in range here: colours
// and fades are clamped before they are truncated, and drag stays within 0..128, where one tick
// of it never more than stops a particle.
#include "world/terrain_tiles.h"

#include "services/files/file_scan.h"
#include "services/gfx/texture.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/terrain.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    LINE_SIZE = 1024,
    NAME_SIZE = 1024,
    WORD_SIZE = 1024,
};

static const float physics_tick = 1.0f / 128;
static const float drag_max = 128; // one tick of this much drag stops a particle dead

// The tile being described, between two "addtile" lines.
struct PendingTile {
    TextureId texture;
    char name[NAME_SIZE];
    float friction[TERRAIN_CURVE_POINTS];
    float friction_key[TERRAIN_CURVE_POINTS];
    int32_t friction_given;
    float roll[TERRAIN_CURVE_POINTS][2];
    float roll_key[TERRAIN_CURVE_POINTS];
    int32_t roll_given;
    RoostType roost[TERRAIN_ROOST_TYPES];
    int32_t roost_given;
};

void terrain_roost_defaults(RoostType *roost)
{
    *roost = RoostType{};
    roost->mode = 0;
    roost->texture = tex_load("@roost.png");
    roost->count = 10;
    roost->dig = 1;
    roost->slip_threshold = 4;
    roost->slow_angle = 1.5707964f;
    roost->fast_angle = 0.19634955f;
    roost->slow_speed = 0;
    roost->fast_speed = 64;
    roost->size = 0.25f;
    roost->grow = 4;
    roost->drag = 0.5f;
    roost->vscale = 1;
    roost->randomize = 15;
    roost->r = roost->g = roost->b = roost->a = 255;
    roost->fade_r = roost->fade_g = roost->fade_b = 0;
    roost->fade_a = -2;
}

static void reset_pending(PendingTile *p)
{
    p->texture = 0;
    p->name[0] = '\0';
    for (int k = 0; k < TERRAIN_CURVE_POINTS; k++) {
        p->friction[k] = 1;
        p->friction_key[k] = 0;
        p->roll[k][0] = 5;
        p->roll[k][1] = 15;
        p->roll_key[k] = 0;
    }
    p->friction_given = 0;
    p->roll_given = 0;
    for (RoostType &roost : p->roost)
        terrain_roost_defaults(&roost);
    p->roost_given = 0;
}

// Friction and roll values below 0 are 0; keys stay above 0, which ends a curve.
static float curve_value(float v)
{
    return v > 0 ? v : 0;
}

static float curve_key(float key)
{
    return key > TERRAIN_CURVE_KEY_MIN ? key : TERRAIN_CURVE_KEY_MIN;
}

static void add_friction(PendingTile *p, const char *args)
{
    if (p->friction_given >= TERRAIN_CURVE_POINTS) {
        msg_printf("tileinfo warning: too many friction points\n");
        return;
    }
    float value, key;
    if (file_scan_text(args, "%f %f", &value, &key) != 2 || !isfinite(value) || !isfinite(key)) {
        msg_printf("tileinfo warning: bad friction parameters\n");
        return;
    }
    p->friction[p->friction_given] = curve_value(value);
    p->friction_key[p->friction_given] = curve_key(key);
    p->friction_given++;
}

static void add_roll(PendingTile *p, const char *args)
{
    if (p->roll_given >= TERRAIN_CURVE_POINTS) {
        msg_printf("tileinfo warning: too many roll_resist points\n");
        return;
    }
    float a, b, key;
    if (file_scan_text(args, "%f %f %f", &a, &b, &key) != 3 || !isfinite(a) || !isfinite(b) ||
        !isfinite(key)) {
        msg_printf("tileinfo warning: bad roll_resist parameters\n");
        return;
    }
    p->roll[p->roll_given][0] = curve_value(a);
    p->roll[p->roll_given][1] = curve_value(b);
    p->roll_key[p->roll_given] = curve_key(key);
    p->roll_given++;
}

// The number at the start of text; nothing read, or a value that is not finite, gives 0 and
// sets *bad.
static double read_number(const char *text, int *bad)
{
    char *end;
    double v = strtod(text, &end);
    *bad = end == text || !isfinite(v);
    return *bad ? 0 : v;
}

static uint8_t low_byte(double v)
{
    return (uint8_t)(int16_t)fmin(fmax(trunc(v), -32768.0), 32767.0);
}

enum RoostField {
    FIELD_COUNT, FIELD_DIG, FIELD_SLIP_THRESHOLD, FIELD_SLOW_ANGLE, FIELD_FAST_ANGLE,
    FIELD_SLOW_SPEED, FIELD_FAST_SPEED, FIELD_SIZE, FIELD_GROW, FIELD_DRAG, FIELD_VSCALE,
    FIELD_RANDOMIZE, FIELD_R, FIELD_G, FIELD_B, FIELD_A, FIELD_FADE_R, FIELD_FADE_G,
    FIELD_FADE_B, FIELD_FADE_A,
};

struct RoostKey {
    const char *prefix;
    RoostField field;
};

// Matched in this order, after "texture=" and "splash=".
static const RoostKey roost_keys[] = {
    {"count=", FIELD_COUNT},         {"dig=", FIELD_DIG},
    {"slip_threshold=", FIELD_SLIP_THRESHOLD}, {"slow_angle=", FIELD_SLOW_ANGLE},
    {"fast_angle=", FIELD_FAST_ANGLE}, {"slow_speed=", FIELD_SLOW_SPEED},
    {"fast_speed=", FIELD_FAST_SPEED}, {"size=", FIELD_SIZE},
    {"grow=", FIELD_GROW},           {"drag=", FIELD_DRAG},
    {"vscale=", FIELD_VSCALE},       {"randomize=", FIELD_RANDOMIZE},
    {"r=", FIELD_R},                 {"g=", FIELD_G},
    {"b=", FIELD_B},                 {"a=", FIELD_A},
    {"fade_r=", FIELD_FADE_R},       {"fade_g=", FIELD_FADE_G},
    {"fade_b=", FIELD_FADE_B},       {"fade_a=", FIELD_FADE_A},
};
enum { ROOST_KEYS = sizeof roost_keys / sizeof roost_keys[0] };

static void set_roost_field(RoostType *roost, RoostField field, double v)
{
    float *floats[] = {&roost->count,      &roost->dig,        &roost->slip_threshold,
                       &roost->slow_angle, &roost->fast_angle, &roost->slow_speed,
                       &roost->fast_speed, &roost->size,       &roost->grow,
                       &roost->drag,       &roost->vscale,     &roost->randomize};
    uint8_t *colours[] = {&roost->r, &roost->g, &roost->b, &roost->a};
    int8_t *fades[] = {&roost->fade_r, &roost->fade_g, &roost->fade_b, &roost->fade_a};
    if (field == FIELD_DRAG)
        roost->drag = fminf(fmaxf((float)v, 0.0f), drag_max);
    else if (field <= FIELD_RANDOMIZE)
        *floats[field] = (float)v;
    else if (field <= FIELD_A)
        *colours[field - FIELD_R] = low_byte(v);
    else
        *fades[field - FIELD_FADE_R] = (int8_t)low_byte(v * physics_tick);
}

static void apply_roost_word(RoostType *roost, const char *word)
{
    if (strncmp(word, "texture=", 8) == 0) {
        roost->texture = tex_load(word + 8);
        return;
    }
    int bad;
    if (strncmp(word, "splash=", 7) == 0) {
        if (read_number(word + 7, &bad) != 0)
            roost->mode = 2;
        return;
    }
    for (const RoostKey &key : roost_keys) {
        size_t length = strlen(key.prefix);
        if (strncmp(word, key.prefix, length) == 0) {
            set_roost_field(roost, key.field, read_number(word + length, &bad));
            if (bad)
                msg_printf("tileinfo warning: bad %.*s\n", (int)length - 1, key.prefix);
            return;
        }
    }
    msg_printf("tileinfo warning: unknown roost parameter '%.40s'\n", word);
}

static int is_word_break(unsigned char c)
{
    return c == 0x20 || c == 0x0c || c == 0x0a || c == 0x0d || c == 0x09 || c == 0x08;
}

// Words split at blanks; a double quote opens or closes a stretch that keeps its blanks and
// loses the quotes.
static void apply_roost_params(RoostType *roost, const char *params)
{
    char word[WORD_SIZE];
    size_t length = 0;
    int quoted = 0, in_word = 0;
    for (const char *c = params;; c++) {
        if (*c == '\0' || (!quoted && is_word_break((unsigned char)*c))) {
            if (in_word) {
                word[length] = '\0';
                apply_roost_word(roost, word);
            }
            length = 0;
            in_word = 0;
            if (*c == '\0')
                return;
            continue;
        }
        in_word = 1;
        if (*c == '"')
            quoted = !quoted;
        else if (length < sizeof word - 1)
            word[length++] = *c;
    }
}

static void add_roost(PendingTile *p, const char *params)
{
    if (p->roost_given >= TERRAIN_ROOST_TYPES) {
        msg_printf("tileinfo warning: too many roost types\n");
        return;
    }
    RoostType *roost = &p->roost[p->roost_given++];
    roost->mode = 1;
    apply_roost_params(roost, params);
}

// The name a tile goes by in tile codes: no leading '@', no folders.
static char *code_name(const char *name)
{
    if (name[0] == '@')
        name++;
    const char *slash = strrchr(name, '/');
    return strdup(slash ? slash + 1 : name);
}

// Sorts the points given so far by key, exchanging a pair whenever the earlier key is larger.
static void sort_curves(PendingTile *p)
{
    for (int32_t i = 0; i < p->friction_given; i++)
        for (int32_t j = i + 1; j < p->friction_given; j++)
            if (p->friction_key[i] > p->friction_key[j]) {
                float v = p->friction[i], k = p->friction_key[i];
                p->friction[i] = p->friction[j];
                p->friction_key[i] = p->friction_key[j];
                p->friction[j] = v;
                p->friction_key[j] = k;
            }
    for (int32_t i = 0; i < p->roll_given; i++)
        for (int32_t j = i + 1; j < p->roll_given; j++)
            if (p->roll_key[i] > p->roll_key[j]) {
                float a = p->roll[i][0], b = p->roll[i][1], k = p->roll_key[i];
                p->roll[i][0] = p->roll[j][0];
                p->roll[i][1] = p->roll[j][1];
                p->roll_key[i] = p->roll_key[j];
                p->roll[j][0] = a;
                p->roll[j][1] = b;
                p->roll_key[j] = k;
            }
}

static void add_tile(Terrain *t, PendingTile *p, char **names)
{
    int32_t k = t->tile_count;
    t->tile_textures[k] = p->texture;
    sort_curves(p);
    // A curve without a point given is the single default point.
    if (p->friction_given == 0)
        p->friction_key[0] = 1;
    if (p->roll_given == 0)
        p->roll_key[0] = 1;
    memcpy(t->tile_friction[k], p->friction, sizeof p->friction);
    memcpy(t->tile_friction_key[k], p->friction_key, sizeof p->friction_key);
    memcpy(t->tile_roll[k], p->roll, sizeof p->roll);
    memcpy(t->tile_roll_key[k], p->roll_key, sizeof p->roll_key);
    memcpy(t->tile_roost[k], p->roost, sizeof p->roost);
    names[k] = code_name(p->name);
    t->tile_count = k + 1;
    reset_pending(p);
}

static void set_tile_codes(Terrain *t, char **names)
{
    for (int32_t i = 0; i < t->tile_count; i++) {
        int code = names[i] ? terrain_tile_code(names[i], names, t->tile_count) : -1;
        t->tile_codes[i] = code == -1 ? i << 16 | i << 8 : code;
    }
    for (int32_t i = 0; i < t->tile_count; i++)
        free(names[i]);
}

static const char blanks[] = " \t\r\n";

int terrain_load_tileinfo(Terrain *t, Stream *stream)
{
    t->tile_count = 0;
    char *names[TERRAIN_MAX_TILES] = {};
    PendingTile *p = (PendingTile *)mem_alloc(sizeof(PendingTile));
    reset_pending(p);
    char line[LINE_SIZE];
    while (t->tile_count < TERRAIN_MAX_TILES && file_gets(stream, line, sizeof line)) {
        char *keyword = line + strspn(line, blanks);
        if (*keyword == '\0')
            continue;
        char *args = keyword + strcspn(keyword, blanks);
        if (*args != '\0')
            *args++ = '\0';
        args += strspn(args, " \t");
        args[strcspn(args, "\r\n")] = '\0';

        if (strcmp(keyword, "texture") == 0) {
            p->texture = tex_load(args);
            snprintf(p->name, sizeof p->name, "%s", args);
        } else if (strcmp(keyword, "friction") == 0) {
            add_friction(p, args);
        } else if (strcmp(keyword, "roll_resist") == 0) {
            add_roll(p, args);
        } else if (strcmp(keyword, "roost") == 0) {
            add_roost(p, args);
        } else if (strcmp(keyword, "addtile") == 0) {
            add_tile(t, p, names);
        } else {
            msg_printf("tileinfo warning: Unknown identifier '%.950s'\n", keyword);
        }
    }
    free(p);
    set_tile_codes(t, names);
    return 1;
}

// One tile a line: optionally friction, roll a and roll b, then the texture's file name.
int terrain_load_texturelist(Terrain *t, Stream *stream)
{
    t->tile_count = 0;
    char *names[TERRAIN_MAX_TILES] = {};
    char line[LINE_SIZE];
    while (t->tile_count < TERRAIN_MAX_TILES && file_gets(stream, line, sizeof line)) {
        char *text = line + strspn(line, blanks);
        text[strcspn(text, "\r\n")] = '\0';
        if (*text == '\0')
            continue;
        float friction = 1, a = 5, b = 15;
        int taken = 0;
        const char *texture = text;
        if (file_scan_text(text, "%f %f %f %n", &friction, &a, &b, &taken) == 3 &&
            isfinite(friction) && isfinite(a) && isfinite(b)) {
            texture = text + taken;
        } else {
            friction = 1;
            a = 5;
            b = 15;
        }

        int32_t k = t->tile_count;
        for (int point = 0; point < TERRAIN_CURVE_POINTS; point++) {
            t->tile_friction[k][point] = friction;
            t->tile_friction_key[k][point] = 0;
            t->tile_roll[k][point][0] = a;
            t->tile_roll[k][point][1] = b;
            t->tile_roll_key[k][point] = 0;
        }
        t->tile_friction_key[k][0] = 1;
        t->tile_roll_key[k][0] = 1;
        for (RoostType &roost : t->tile_roost[k])
            terrain_roost_defaults(&roost);
        t->tile_roost[k][0].mode = 1;

        char name[NAME_SIZE + 1];
        snprintf(name, sizeof name, "@%s", texture);
        t->tile_textures[k] = tex_load(name);
        names[k] = code_name(name);
        t->tile_count = k + 1;
    }
    set_tile_codes(t, names);
    return 1;
}

// Length of name up to its first '.', or all of it.
static size_t stem_length(const char *name)
{
    const char *dot = strchr(name, '.');
    return dot ? (size_t)(dot - name) : strlen(name);
}

int terrain_tile_code(const char *name, const char *const *names, int count)
{
    const char *dash = strchr(name, '-');
    if (!dash)
        return -1;
    size_t prefix = (size_t)(dash - name);
    int a = -1;
    for (int k = 0; k < count && a < 0; k++)
        if (names[k] && strncmp(names[k], name, prefix) == 0 && names[k][prefix] == '.')
            a = k;
    if (a < 0)
        return -1;

    const char *rest = dash + 1;
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9')
        return a << 16 | a << 8;

    const char *next = strchr(rest, '-');
    size_t material = next ? (size_t)(next - rest) : strlen(rest);
    int b = -1;
    for (int k = 0; k < count && b < 0; k++)
        if (names[k] && stem_length(names[k]) == material &&
            strncmp(names[k], rest, material) == 0)
            b = k;
    if (b < 0)
        return -256;

    int code = a << 16 | b << 8;
    if (!next)
        return code;
    int mask = 0;
    for (int bit = 0; bit < 4; bit++) {
        char c = next[1 + bit]; // the string ends before a missing digit is read past
        if (c != '0' && c != '1')
            return code;
        mask = mask << 1 | (c - '0');
    }
    return code | mask;
}
