// The sample scenery's pictures, painted from simple shapes and a lattice noise, the same bytes
// on every run.
//
// The sky is one colour rule over directions: a haze at the horizon deepening to blue overhead,
// clouds on a plane high above, and a white sun disc with its glow. The five box faces sample it
// where the scene's box puts each texel (the outer half texel of every face is never shown), and
// the environment map samples it on the angular map the reflective pass reads: straight up at the
// centre, straight down on the circle of radius one half. The disc is white well beyond where the
// lens flare test reads the sun's pixel, so the track's flare shows whenever the sun is in view.
//
// Billboards and flaggers are RGBA with clear surroundings, their MIP levels keeping the largest
// alpha so that trees and marshals do not fade away with distance.
#include "tools/sample_pictures.h"

#include "tools/data_image.h"

#include <math.h>
#include <stdint.h>
#include <string>
#include <vector>

const char *const sample_flagger_pictures[FLAGGER_PICTURES] = {
    "@flagger-stand.png",      "@flagger-walk.png",       "@flagger-board-up.png",
    "@flagger-board-side.png", "@flagger-board-down.png", "@flagger-flag-blue.png",
    "@flagger-flag-white.png", "@flagger-flag-checkered.png", "@flagger-flag-yellow.png",
};

const char *const sample_flare_pictures[FLARE_PICTURES] = {
    "@flare-glow.png",
    "@flare-ring.png",
    "@flare-disc.png",
};

const float PI = 3.14159265358979f;
const int SKY_SIZE = 128;
const int FLARE_SIZE = 64;

namespace {
struct Colour {
    float r, g, b;
};
} // namespace

// Lattice values in [0, 1] from two integers and a seed.
static float lattice(int x, int y, int seed)
{
    uint32_t h = (uint32_t)x * 0x8da6b343u + (uint32_t)y * 0xd8163841u + (uint32_t)seed * 0xcb1ab31fu;
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h = (h ^ (h >> 15)) * 0x846ca68bu;
    h ^= h >> 16;
    return (float)(h & 0xffffu) / 65535.0f;
}

static float smooth(float t)
{
    return t * t * (3 - 2 * t);
}

// Smooth value noise in [0, 1].
static float value_noise(float x, float y, int seed)
{
    float fx = floorf(x), fy = floorf(y);
    int ix = (int)fx, iy = (int)fy;
    float u = smooth(x - fx), v = smooth(y - fy);
    float top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * u;
    float bottom =
        lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * u;
    return top + (bottom - top) * v;
}

static Colour mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static uint8_t byte_of(float v)
{
    return (uint8_t)lroundf(fminf(fmaxf(v, 0.0f), 1.0f) * 255);
}

static std::string plain_path(const char *folder, const char *game_name)
{
    return std::string(folder) + "/" + (game_name[0] == '@' ? game_name + 1 : game_name);
}

// The sky toward the unit direction d.
static Colour sky_colour(const float d[3], const float sun[3])
{
    const Colour horizon = {0.80f, 0.86f, 0.93f}, zenith = {0.22f, 0.42f, 0.78f};
    const Colour below = {0.58f, 0.62f, 0.56f}, cloud = {0.96f, 0.96f, 0.98f};
    float e = d[1];
    Colour c;
    if (e >= 0) {
        c = mix(horizon, zenith, sqrtf(e));
        if (e > 0.03f) {
            float u = d[0] / e * 0.7f, v = d[2] / e * 0.7f;
            float n = 0.65f * value_noise(u, v, 1) + 0.35f * value_noise(u * 2.3f, v * 2.3f, 2);
            float cover = smooth(fminf(fmaxf((n - 0.5f) / 0.25f, 0.0f), 1.0f));
            c = mix(c, cloud, cover * 0.85f * fminf(1.0f, e * 5));
        }
    } else {
        c = mix(horizon, below, fminf(1.0f, -e * 4));
    }
    float along = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
    float degrees = acosf(fminf(fmaxf(along, -1.0f), 1.0f)) * 180 / PI;
    if (degrees < 4)
        return {1, 1, 1};
    float glow = 0.6f * expf(-(degrees - 4) / 7);
    return {c.r + (1 - c.r) * glow, c.g + (1 - c.g) * glow, c.b + (1 - c.b) * glow};
}

static void normalise(float v[3])
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++)
        v[i] /= length;
}

static int write_rgb(const char *folder, const char *name, const std::vector<uint8_t> &rgb,
                     int size, DataImageFormat format)
{
    DataImage image = {rgb.data(), size, size, 3, nullptr};
    return data_write_image(plain_path(folder, name).c_str(), &image, format);
}

// Face texel (a, b), both -1 .. 1 across the shown part: a along the texture's s, b down its t.
static void face_direction(int face, float a, float b, float d[3])
{
    const float faces[5][3] = {{a, -b, -1}, {1, -b, a}, {-a, -b, 1}, {-1, -b, -a}, {a, 1, -b}};
    for (int i = 0; i < 3; i++)
        d[i] = faces[face][i];
    normalise(d);
}

static int write_sky_faces(const char *folder, const float sun[3])
{
    static const char *const names[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                         "@sky-u.ppm"};
    std::vector<uint8_t> rgb((size_t)SKY_SIZE * SKY_SIZE * 3);
    const float shown = (float)(SKY_SIZE - 2) / 2; // texels from the centre to a shown edge
    for (int face = 0; face < 5; face++) {
        for (int row = 0; row < SKY_SIZE; row++)
            for (int col = 0; col < SKY_SIZE; col++) {
                float d[3];
                face_direction(face, (col + 0.5f - SKY_SIZE / 2.0f) / shown,
                               (row + 0.5f - SKY_SIZE / 2.0f) / shown, d);
                Colour c = sky_colour(d, sun);
                uint8_t *out = &rgb[((size_t)row * SKY_SIZE + (size_t)col) * 3];
                out[0] = byte_of(c.r);
                out[1] = byte_of(c.g);
                out[2] = byte_of(c.b);
            }
        if (!write_rgb(folder, names[face], rgb, SKY_SIZE, DATA_IMAGE_PPM))
            return 0;
    }
    return 1;
}

static int write_sky_env(const char *folder, const float sun[3])
{
    std::vector<uint8_t> rgb((size_t)SKY_SIZE * SKY_SIZE * 3);
    for (int row = 0; row < SKY_SIZE; row++)
        for (int col = 0; col < SKY_SIZE; col++) {
            float s = (col + 0.5f) / SKY_SIZE - 0.5f, t = (row + 0.5f) / SKY_SIZE - 0.5f;
            float rho = sqrtf(s * s + t * t);
            float angle = fminf(rho * 2 * PI, PI);
            float across = sinf(angle);
            float d[3] = {rho > 0 ? s / rho * across : 0, cosf(angle), rho > 0 ? t / rho * across : 0};
            Colour c = sky_colour(d, sun);
            uint8_t *out = &rgb[((size_t)row * SKY_SIZE + (size_t)col) * 3];
            out[0] = byte_of(c.r);
            out[1] = byte_of(c.g);
            out[2] = byte_of(c.b);
        }
    return write_rgb(folder, "@sky-env.ppm", rgb, SKY_SIZE, DATA_IMAGE_PPM);
}

// Grey flare elements from a brightness rule over the distance from the centre (0 .. 1 at the
// square's edge) and the angle; tinted by the lighting file.
template <typename Rule> static int write_flare(const char *folder, const char *name, Rule rule)
{
    std::vector<uint8_t> rgb((size_t)FLARE_SIZE * FLARE_SIZE * 3);
    for (int y = 0; y < FLARE_SIZE; y++)
        for (int x = 0; x < FLARE_SIZE; x++) {
            float u = (x + 0.5f) / FLARE_SIZE * 2 - 1, v = (y + 0.5f) / FLARE_SIZE * 2 - 1;
            uint8_t level = byte_of(rule(sqrtf(u * u + v * v), atan2f(v, u)));
            uint8_t *out = &rgb[((size_t)y * FLARE_SIZE + (size_t)x) * 3];
            out[0] = out[1] = out[2] = level;
        }
    return write_rgb(folder, name, rgb, FLARE_SIZE, DATA_IMAGE_PNG);
}

static int write_flares(const char *folder)
{
    return write_flare(folder, sample_flare_pictures[FLARE_GLOW],
                       [](float r, float angle) {
                           float rays = 0.25f * powf(fabsf(cosf(angle * 3)), 12) * (1 - r);
                           return expf(-r * r / 0.08f) + fmaxf(rays, 0.0f);
                       }) &&
           write_flare(folder, sample_flare_pictures[FLARE_RING],
                       [](float r, float) { return 0.8f * expf(-(r - 0.78f) * (r - 0.78f) / 0.004f); }) &&
           write_flare(folder, sample_flare_pictures[FLARE_DISC], [](float r, float angle) {
               // A hexagon: the edge's distance from the centre along this angle.
               float sector = fmodf(angle + 2 * PI, PI / 3) - PI / 6;
               float edge = 0.8f * cosf(PI / 6) / cosf(sector);
               float inside = smooth(fminf(fmaxf((edge - r) / 0.06f, 0.0f), 1.0f));
               return inside * (0.35f + 0.25f * r / edge);
           });
}

namespace {
// An RGBA picture painted shape by shape; each shape covers what lies under it.
struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;

    Canvas(int w, int h) : width(w), height(h), rgba((size_t)w * h * 4, 0) {}

    void put(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t *p = &rgba[((size_t)y * width + (size_t)x) * 4];
        p[0] = byte_of(c.r);
        p[1] = byte_of(c.g);
        p[2] = byte_of(c.b);
        p[3] = 255;
    }

    // Texels whose centre the rule takes, coloured by it; the rule gives a negative red for
    // texels it leaves alone.
    template <typename Rule> void paint(Rule rule)
    {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                Colour c = rule(x + 0.5f, y + 0.5f);
                if (c.r >= 0)
                    put(x, y, c);
            }
    }

    void rect(float x0, float y0, float x1, float y1, Colour c)
    {
        paint([&](float x, float y) {
            return x >= x0 && x < x1 && y >= y0 && y < y1 ? c : Colour{-1, 0, 0};
        });
    }

    void disc(float cx, float cy, float r, Colour c)
    {
        paint([&](float x, float y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ? c : Colour{-1, 0, 0};
        });
    }

    // A stroke of width stroke from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float stroke, Colour c)
    {
        float dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        paint([&](float x, float y) {
            float t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 0;
            t = fminf(fmaxf(t, 0.0f), 1.0f);
            float ex = x - x0 - dx * t, ey = y - y0 - dy * t;
            return ex * ex + ey * ey <= stroke * stroke / 4 ? c : Colour{-1, 0, 0};
        });
    }

    int write(const char *folder, const char *name) const
    {
        DataImage image = {rgba.data(), width, height, 4, "[mip_max_alpha]"};
        return data_write_image(plain_path(folder, name).c_str(), &image, DATA_IMAGE_PNG);
    }
};
} // namespace

const Colour BARK = {0.36f, 0.24f, 0.14f};

static int write_pine(const char *folder)
{
    Canvas c(64, 128);
    c.rect(29, 92, 35, 128, BARK);
    for (int tier = 0; tier < 4; tier++) {
        float apex = 4.0f + 22 * tier, base = fminf(apex + 38, 104), spread = 10.0f + 6 * tier;
        c.paint([&](float x, float y) {
            if (y < apex || y > base)
                return Colour{-1, 0, 0};
            float reach = (y - apex) / (base - apex) * spread *
                          (0.85f + 0.3f * lattice((int)y, tier, 3));
            float across = (x - 32) / fmaxf(reach, 0.5f);
            if (fabsf(across) > 1)
                return Colour{-1, 0, 0};
            // Lit from the left, with needles in speckles.
            float shade = 0.8f - 0.25f * across + 0.2f * (lattice((int)x, (int)y, 4) - 0.5f);
            return Colour{0.10f * shade, 0.32f * shade, 0.14f * shade};
        });
    }
    return c.write(folder, SAMPLE_TREE_PINE);
}

static int write_broadleaf(const char *folder)
{
    Canvas c(128, 128);
    c.rect(58, 76, 70, 128, BARK);
    c.line(64, 90, 40, 62, 5, BARK);
    c.line(64, 86, 90, 60, 5, BARK);
    struct Blob {
        float x, y, r;
    } blobs[] = {{64, 44, 30}, {38, 56, 22}, {90, 56, 22}, {50, 26, 20}, {80, 26, 20}, {64, 68, 22}};
    c.paint([&](float x, float y) {
        bool inside = false;
        for (const Blob &b : blobs) {
            float r = b.r * (0.9f + 0.2f * value_noise(x * 0.3f, y * 0.3f, 5));
            inside = inside || (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) <= r * r;
        }
        if (!inside)
            return Colour{-1, 0, 0};
        float light = 1.1f - 0.006f * hypotf(x - 40, y - 16);
        float leaf = 0.75f + 0.5f * value_noise(x * 0.5f, y * 0.5f, 6);
        float shade = fmaxf(light, 0.45f) * leaf;
        return Colour{0.22f * shade, 0.44f * shade, 0.15f * shade};
    });
    return c.write(folder, SAMPLE_TREE_BROAD);
}

static int write_banner(const char *folder)
{
    Canvas c(256, 64);
    const Colour red = {0.75f, 0.08f, 0.08f}, white = {0.97f, 0.97f, 0.97f};
    const Colour yellow = {0.96f, 0.8f, 0.1f}, black = {0.05f, 0.05f, 0.05f};
    c.paint([&](float x, float y) {
        // Rounded corners: outside them the banner is clear.
        float cx = fminf(fmaxf(x, 12.0f), 244.0f), cy = fminf(fmaxf(y, 12.0f), 52.0f);
        float corner = hypotf(x - cx, y - cy);
        if (corner > 10)
            return Colour{-1, 0, 0};
        if (corner > 7)
            return white;
        if (x < 36 || x >= 220) {
            bool dark = ((int)(x / 8) + (int)(y / 8)) % 2 == 0;
            return dark ? black : white;
        }
        if (y >= 16 && y < 48 && ((int)(x + fabsf(y - 32)) / 12) % 2 == 0)
            return yellow;
        return red;
    });
    return c.write(folder, SAMPLE_BANNER);
}

enum Arms { ARMS_DOWN, ARMS_SWING, ARM_UP };

// A marshal seen from the front in an orange vest; the right arm (on the picture's right) up
// holds a board or a flag above the head.
static void figure(Canvas *c, bool walking, Arms arms)
{
    const Colour trousers = {0.15f, 0.18f, 0.3f}, vest = {0.95f, 0.5f, 0.1f};
    const Colour skin = {0.85f, 0.68f, 0.55f}, stripe = {0.9f, 0.9f, 0.85f};
    const Colour cap = {0.12f, 0.12f, 0.14f};
    if (walking) {
        c->line(14, 38, 9, 61, 4, trousers);
        c->line(18, 38, 23, 61, 4, trousers);
    } else {
        c->rect(12, 38, 15.5f, 62, trousers);
        c->rect(16.5f, 38, 20, 62, trousers);
    }
    c->rect(10, 60, 22, 63, cap);
    c->rect(11, 16, 21, 39, vest);
    c->rect(11, 28, 21, 30, stripe);
    c->disc(16, 10, 4.5f, skin);
    c->rect(11, 4, 21, 8, cap);
    if (arms == ARMS_SWING) {
        c->line(11, 18, 6, 34, 3, vest);
        c->line(21, 18, 25, 34, 3, vest);
    } else {
        c->line(11, 18, 8, 36, 3, vest);
        if (arms == ARM_UP)
            c->line(21, 18, 25, 6, 3, vest);
        else
            c->line(21, 18, 24, 36, 3, vest);
    }
}

static void board(Canvas *c, float x0, float y0, float x1, float y1)
{
    c->rect(x0, y0, x1, y1, {0.05f, 0.05f, 0.05f});
    c->rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, {0.97f, 0.97f, 0.97f});
    c->rect(x0 + 3, y0 + 3, x1 - 3, y1 - 3, {0.05f, 0.05f, 0.05f}); // the number's mark
}

// Flag colours; the checkered one has none, it is drawn in squares.
static void flag(Canvas *c, const Colour *colour)
{
    c->line(25, 1, 25, 20, 1.5f, BARK);
    for (int y = 1; y < 12; y++)
        for (int x = 7; x < 25; x++) {
            bool dark = ((x - 7) / 3 + (y - 1) / 3) % 2 == 0;
            c->put(x, y, colour ? *colour : dark ? Colour{0.05f, 0.05f, 0.05f} : Colour{0.97f, 0.97f, 0.97f});
        }
}

static int write_flaggers(const char *folder)
{
    const Colour blue = {0.1f, 0.3f, 0.9f}, white = {0.97f, 0.97f, 0.97f};
    const Colour yellow = {0.98f, 0.85f, 0.1f};
    for (int k = 0; k < FLAGGER_PICTURES; k++) {
        Canvas c(32, 64);
        bool up = k == FLAGGER_BOARD_UP || k == FLAGGER_BOARD_SIDE || k >= FLAGGER_FLAG_BLUE;
        figure(&c, k == FLAGGER_WALK, k == FLAGGER_WALK ? ARMS_SWING : up ? ARM_UP : ARMS_DOWN);
        switch (k) {
        case FLAGGER_BOARD_UP:
            board(&c, 17, 0, 32, 10);
            break;
        case FLAGGER_BOARD_SIDE:
            c.rect(23, 0, 27, 12, {0.55f, 0.55f, 0.55f});
            break;
        case FLAGGER_BOARD_DOWN:
            board(&c, 22, 30, 32, 44);
            break;
        case FLAGGER_FLAG_BLUE:
            flag(&c, &blue);
            break;
        case FLAGGER_FLAG_WHITE:
            flag(&c, &white);
            break;
        case FLAGGER_FLAG_CHECKERED:
            flag(&c, nullptr);
            break;
        case FLAGGER_FLAG_YELLOW:
            flag(&c, &yellow);
            break;
        default:
            break;
        }
        if (!c.write(folder, sample_flagger_pictures[k]))
            return 0;
    }
    return 1;
}

int sample_write_sky(const char *folder, const float sun[3])
{
    return write_sky_faces(folder, sun) && write_sky_env(folder, sun);
}

int sample_write_sprites(const char *folder)
{
    return write_flares(folder) && write_pine(folder) && write_broadleaf(folder) &&
           write_banner(folder) && write_flaggers(folder);
}
