// The sample models, built from boxes, cylinders and a torus, and their procedural textures.
//
// Every model stands in its statue's frame: x to the side, y up from the ground, z forward, in
// feet. Texture coordinates are written as the ".km" file holds them, v counted up from the
// image's bottom row. The starting gate is the panel that drops in front of a gate slot,
// 3 ft wide, with a chrome hinge tube (an environment-mapped part) along its far edge; its texture
// is one atlas of yellow and black stripes (left half) and grey steel (right half). The tuff
// block is a porous stone block with a rough, displaced surface; the banner frame two steel posts
// with a cross bar and a checkered cloth; the tyre a flat-lying tyre whose two coarser levels
// take over at 32 and 128 ft; the barrier a banner board with a catch net above it on three
// posts, so that a rider who flies at it meets it too.
#include "tools/sample_models.h"

#include "platform/kova.h"
#include "services/gfx/model.h"
#include "tools/data_image.h"
#include "tools/sample_shapes.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

const SampleStatueModel sample_statue_models[SAMPLE_STATUE_MODELS] = {
    {"@tuff_block.km", "@tuff_block.png"},
    {"@banner_frame.km", "@banner_frame.png"},
    {"@tyre.km", "@tyre.png"},
    {"@barrier.km", "@barrier.png"},
};

const float PI = 3.14159265358979f;
const int TEXTURE_SIZE = 64;

namespace {
struct Mesh {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<int32_t> triangles;
};
} // namespace

static int32_t vertex(Mesh *mesh, const float p[3], const float n[3], float u, float v)
{
    mesh->positions.insert(mesh->positions.end(), p, p + 3);
    mesh->normals.insert(mesh->normals.end(), n, n + 3);
    mesh->uvs.push_back(u);
    mesh->uvs.push_back(v);
    return (int32_t)(mesh->uvs.size() / 2 - 1);
}

static void triangle(Mesh *mesh, int32_t a, int32_t b, int32_t c)
{
    mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
}

// Deterministic noise in [-1, 1] from three lattice numbers.
static float noise(int x, int y, int z)
{
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (uint32_t)z * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xffff) / 32767.5f - 1.0f;
}

// One face of a box, the grid of cells a side corners and cells, pushed along the normal by
// rough; u and v follow the face's two edges over [u0, u1] x [v0, v1].
static void box_face(Mesh *mesh, const float corner[3], const float edge_u[3],
                     const float edge_v[3], const float normal[3], int cells, float rough,
                     const float uv[4])
{
    int32_t first = (int32_t)(mesh->uvs.size() / 2);
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++) {
            float fu = (float)i / cells, fv = (float)j / cells;
            float p[3];
            for (int k = 0; k < 3; k++)
                p[k] = corner[k] + edge_u[k] * fu + edge_v[k] * fv;
            // Edges stay put so neighbouring faces meet.
            bool inside = i > 0 && i < cells && j > 0 && j < cells;
            float push = inside ? rough * noise((int)lroundf(p[0] * 8), (int)lroundf(p[1] * 8),
                                                (int)lroundf(p[2] * 8))
                                : 0.0f;
            for (int k = 0; k < 3; k++)
                p[k] += normal[k] * push;
            vertex(mesh, p, normal, uv[0] + (uv[2] - uv[0]) * fu, uv[1] + (uv[3] - uv[1]) * fv);
        }
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++) {
            int32_t a = first + j * (cells + 1) + i;
            triangle(mesh, a, a + 1, a + cells + 2);
            triangle(mesh, a, a + cells + 2, a + cells + 1);
        }
}

// An axis-aligned box from lo to hi, every face mapped onto the same texture rectangle.
static void box(Mesh *mesh, const float lo[3], const float hi[3], int cells, float rough,
                const float uv[4])
{
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    struct Face {
        float corner[3], edge_u[3], edge_v[3], normal[3];
    } faces[6] = {
        {{lo[0], lo[1], hi[2]}, {dx, 0, 0}, {0, dy, 0}, {0, 0, 1}},
        {{hi[0], lo[1], lo[2]}, {-dx, 0, 0}, {0, dy, 0}, {0, 0, -1}},
        {{hi[0], lo[1], hi[2]}, {0, 0, -dz}, {0, dy, 0}, {1, 0, 0}},
        {{lo[0], lo[1], lo[2]}, {0, 0, dz}, {0, dy, 0}, {-1, 0, 0}},
        {{lo[0], hi[1], hi[2]}, {dx, 0, 0}, {0, 0, -dz}, {0, 1, 0}},
        {{lo[0], lo[1], lo[2]}, {dx, 0, 0}, {0, 0, dz}, {0, -1, 0}},
    };
    // The underside stays flat so the box stands on the ground.
    for (const Face &f : faces)
        box_face(mesh, f.corner, f.edge_u, f.edge_v, f.normal, cells, f.normal[1] < 0 ? 0 : rough,
                 uv);
}

// An open tube of radius r along x from x0 to x1 at height y (z = 0), u along, v around.
static void tube_along_x(Mesh *mesh, float x0, float x1, float y, float r, int sides)
{
    int32_t first = (int32_t)(mesh->uvs.size() / 2);
    for (int end = 0; end < 2; end++)
        for (int s = 0; s <= sides; s++) {
            float a = 2 * PI * s / sides;
            float n[3] = {0, cosf(a), sinf(a)};
            float p[3] = {end ? x1 : x0, y + r * n[1], r * n[2]};
            vertex(mesh, p, n, (float)end, (float)s / sides);
        }
    for (int s = 0; s < sides; s++) {
        int32_t a = first + s, d = first + sides + 1 + s;
        triangle(mesh, a, a + 1, d + 1);
        triangle(mesh, a, d + 1, d);
    }
}

// A tyre lying flat on the ground: a torus about the vertical axis.
static Mesh tyre_mesh(int around, int tube_sides)
{
    const float ring = 1.0f, tube = 0.45f;
    Mesh mesh;
    for (int i = 0; i <= around; i++)
        for (int j = 0; j <= tube_sides; j++) {
            float a = 2 * PI * i / around, b = 2 * PI * j / tube_sides;
            float n[3] = {cosf(b) * cosf(a), sinf(b), cosf(b) * sinf(a)};
            float p[3] = {(ring + tube * cosf(b)) * cosf(a), tube + tube * sinf(b),
                          (ring + tube * cosf(b)) * sinf(a)};
            vertex(&mesh, p, n, 4.0f * i / around, (float)j / tube_sides);
        }
    for (int i = 0; i < around; i++)
        for (int j = 0; j < tube_sides; j++) {
            int32_t a = i * (tube_sides + 1) + j, b = a + tube_sides + 1;
            triangle(&mesh, a, a + 1, b + 1);
            triangle(&mesh, a, b + 1, b);
        }
    return mesh;
}

static KmPart km_part(const Mesh &mesh, float shininess, float r, float g, float b, float fourth)
{
    KmPart part = {};
    part.shininess = shininess;
    part.colour[0] = r;
    part.colour[1] = g;
    part.colour[2] = b;
    part.colour[3] = fourth;
    part.vertex_count = (int32_t)(mesh.uvs.size() / 2);
    part.triangle_count = (int32_t)(mesh.triangles.size() / 3);
    part.positions = mesh.positions.data();
    part.normals = mesh.normals.data();
    part.uvs = mesh.uvs.data();
    part.triangles = mesh.triangles.data();
    return part;
}

static std::string plain_path(const char *folder, const char *game_name)
{
    return std::string(folder) + "/" + (game_name[0] == '@' ? game_name + 1 : game_name);
}

static int write_model(const char *folder, const char *name, const KmPart *parts, int32_t count)
{
    return model_write_km(plain_path(folder, name).c_str(), parts, count, 0);
}

// A texture of TEXTURE_SIZE a side from a colour rule over (x, y), rows from the top; with 4
// channels the rule gives the alpha too.
template <typename Rule>
static int write_texture(const char *folder, const char *name, Rule rule, int channels = 3)
{
    std::vector<uint8_t> pixels((size_t)TEXTURE_SIZE * TEXTURE_SIZE * (size_t)channels);
    for (int y = 0; y < TEXTURE_SIZE; y++)
        for (int x = 0; x < TEXTURE_SIZE; x++)
            rule(x, y, &pixels[((size_t)y * TEXTURE_SIZE + (size_t)x) * (size_t)channels]);
    DataImage image = {pixels.data(), TEXTURE_SIZE, TEXTURE_SIZE, channels, nullptr};
    std::string path = plain_path(folder, name);
    size_t length = path.size();
    DataImageFormat format = length > 4 && path.compare(length - 4, 4, ".ppm") == 0
                                 ? DATA_IMAGE_PPM
                                 : DATA_IMAGE_PNG;
    return data_write_image(path.c_str(), &image, format);
}

static void set_rgb(uint8_t *out, float r, float g, float b)
{
    const float c[3] = {r, g, b};
    for (int k = 0; k < 3; k++)
        out[k] = (uint8_t)lroundf(fminf(fmaxf(c[k], 0.0f), 1.0f) * 255);
}

// Stripes on the left half, steel on the right.
const float STRIPES[4] = {0.0f, 0.0f, 0.5f, 1.0f};
const float STEEL[4] = {0.5f, 0.0f, 1.0f, 1.0f};

static int write_startgate(const char *folder)
{
    // The panel lies on the ground toward the riders from the hinge at the statue's origin: the
    // gate's tilt lifts it into a slope whose striped edge stands in front of the front wheels,
    // and when the gate is down the riders roll over it.
    Mesh panel;
    const float plate_lo[3] = {-1.5f, 0.0f, 0.0f}, plate_hi[3] = {1.5f, 0.06f, GATE_PANEL_LENGTH};
    box(&panel, plate_lo, plate_hi, 1, 0, STRIPES);
    const float lip_lo[3] = {-1.5f, 0.0f, GATE_PANEL_LENGTH - 0.15f};
    const float lip_hi[3] = {1.5f, 0.1f, GATE_PANEL_LENGTH};
    box(&panel, lip_lo, lip_hi, 1, 0, STEEL);
    Mesh hinge;
    tube_along_x(&hinge, -1.5f, 1.5f, 0.05f, 0.05f, 12);
    KmPart parts[2] = {km_part(panel, 16, 0.4f, 0.4f, 0.4f, 1),
                       km_part(hinge, -1, 0.9f, 0.9f, 0.95f, 0.6f)};
    if (!write_model(folder, "@startgate.km", parts, 2))
        return 0;
    return write_texture(folder, "@startgate.ppm", [](int x, int y, uint8_t *out) {
        if (x < TEXTURE_SIZE / 2) {
            bool yellow = ((x + y) / 8) % 2 == 0;
            set_rgb(out, yellow ? 0.95f : 0.08f, yellow ? 0.8f : 0.08f, yellow ? 0.1f : 0.08f);
        } else {
            float grain = 0.04f * noise(x, y, 1);
            set_rgb(out, 0.55f + grain, 0.57f + grain, 0.6f + grain);
        }
    });
}

static int write_tuff_block(const char *folder)
{
    Mesh block;
    const float lo[3] = {-2.0f, 0.0f, -1.0f}, hi[3] = {2.0f, 2.0f, 1.0f};
    const float whole[4] = {0, 0, 1, 1};
    box(&block, lo, hi, 6, 0.04f, whole);
    KmPart part = km_part(block, 4, 0.1f, 0.1f, 0.08f, 1);
    if (!write_model(folder, sample_statue_models[0].model, &part, 1))
        return 0;
    return write_texture(folder, sample_statue_models[0].texture, [](int x, int y, uint8_t *out) {
        // Warm grey stone with darker pores where the noise dips.
        float base = 0.62f + 0.06f * noise(x / 4, y / 4, 2) + 0.04f * noise(x, y, 3);
        float pore = noise(x / 2, y / 2, 4) < -0.8f ? 0.6f : 1.0f;
        set_rgb(out, base * pore * 1.05f, base * pore, base * pore * 0.8f);
    });
}

static int write_banner_frame(const char *folder)
{
    Mesh frame;
    for (float side : {-1.0f, 1.0f}) {
        const float lo[3] = {side * 5.0f - 0.12f, 0.0f, -0.12f};
        const float hi[3] = {side * 5.0f + 0.12f, 8.0f, 0.12f};
        box(&frame, lo, hi, 1, 0, STEEL);
    }
    const float bar_lo[3] = {-4.88f, 7.76f, -0.1f}, bar_hi[3] = {4.88f, 8.0f, 0.1f};
    box(&frame, bar_lo, bar_hi, 1, 0, STEEL);
    const float cloth_lo[3] = {-4.88f, 4.5f, -0.02f}, cloth_hi[3] = {4.88f, 7.6f, 0.02f};
    box(&frame, cloth_lo, cloth_hi, 1, 0, STRIPES);
    KmPart part = km_part(frame, 8, 0.3f, 0.3f, 0.3f, 1);
    if (!write_model(folder, sample_statue_models[1].model, &part, 1))
        return 0;
    return write_texture(folder, sample_statue_models[1].texture, [](int x, int y, uint8_t *out) {
        if (x < TEXTURE_SIZE / 2) {
            // A checkered band between two red stripes.
            bool stripe = y < 8 || y >= TEXTURE_SIZE - 8;
            bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            if (stripe)
                set_rgb(out, 0.8f, 0.1f, 0.1f);
            else
                set_rgb(out, dark ? 0.05f : 0.95f, dark ? 0.05f : 0.95f, dark ? 0.05f : 0.95f);
        } else {
            float grain = 0.04f * noise(x, y, 5);
            set_rgb(out, 0.5f + grain, 0.52f + grain, 0.55f + grain);
        }
    });
}

static int write_tyre(const char *folder)
{
    struct Level {
        const char *name;
        int around, tube_sides;
    } levels[] = {{"@tyre.km", 24, 12}, {"@tyre_lod5.km", 12, 6}, {"@tyre_lod7.km", 6, 4}};
    for (const Level &level : levels) {
        Mesh tyre = tyre_mesh(level.around, level.tube_sides);
        KmPart part = km_part(tyre, 2, 0.05f, 0.05f, 0.05f, 1);
        if (!write_model(folder, level.name, &part, 1))
            return 0;
    }
    return write_texture(folder, sample_statue_models[2].texture, [](int x, int y, uint8_t *out) {
        // Rubber with a chevron tread across the running face (the middle rows).
        float shade = 0.12f + 0.02f * noise(x, y, 6);
        bool face = y > TEXTURE_SIZE / 4 && y < TEXTURE_SIZE * 3 / 4;
        if (face && ((x + abs(y - TEXTURE_SIZE / 2)) / 4) % 2 == 0)
            shade *= 0.5f;
        set_rgb(out, shade, shade, shade * 1.1f);
    });
}

// The barrier's atlas: banner (top left), steel (top right) and the catch net (bottom half),
// whose holes are clear for the alpha test.
const float BANNER[4] = {0.0f, 0.5f, 0.5f, 1.0f};
const float POST[4] = {0.5f, 0.5f, 1.0f, 1.0f};
const float NET[4] = {0.0f, 0.0f, 1.0f, 0.5f};

static int write_barrier(const char *folder)
{
    Mesh barrier;
    const float half = SAMPLE_BARRIER_LENGTH / 2, board_top = 4;
    const float board_lo[3] = {-half, 0.0f, -0.1f}, board_hi[3] = {half, board_top, 0.1f};
    box(&barrier, board_lo, board_hi, 1, 0, BANNER);
    for (float x : {-half + 0.15f, 0.0f, half - 0.15f}) {
        const float lo[3] = {x - 0.15f, board_top, -0.15f};
        const float hi[3] = {x + 0.15f, SAMPLE_BARRIER_HEIGHT, 0.15f};
        box(&barrier, lo, hi, 1, 0, POST);
    }
    const float net_lo[3] = {-half, board_top, -0.02f};
    const float net_hi[3] = {half, SAMPLE_BARRIER_HEIGHT, 0.02f};
    box(&barrier, net_lo, net_hi, 1, 0, NET);
    KmPart part = km_part(barrier, 6, 0.35f, 0.35f, 0.35f, 1);
    const SampleStatueModel &names = sample_statue_models[3];
    if (!write_model(folder, names.model, &part, 1))
        return 0;
    auto rule = [](int x, int y, uint8_t *out) {
        out[3] = 255;
        if (y >= TEXTURE_SIZE / 2) {
            // Cords every 4 texels: a mesh a foot wide and a foot and a half high on the net.
            bool cord = x % 4 == 0 || y % 4 == 0;
            set_rgb(out, 0.2f, 0.22f, 0.2f);
            out[3] = cord ? 255 : 0;
        } else if (x < TEXTURE_SIZE / 2) {
            // Slanted red and white bands, seen from far off.
            bool red = ((x + y) / 8) % 2 == 0;
            set_rgb(out, 0.85f, red ? 0.12f : 0.9f, red ? 0.1f : 0.88f);
        } else {
            float grain = 0.04f * noise(x, y, 7);
            set_rgb(out, 0.45f + grain, 0.46f + grain, 0.5f + grain);
        }
    };
    return write_texture(folder, names.texture, rule, 4);
}

int sample_write_models(const char *folder)
{
    return write_startgate(folder) && write_tuff_block(folder) && write_banner_frame(folder) &&
           write_tyre(folder) && write_barrier(folder);
}
