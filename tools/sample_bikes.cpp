// The sample bikes and rider, built from tubes, boxes, tori and a sphere, with procedural
// textures.
//
// Each rigid part stands in its physics body's frame (the body's rest position is its origin;
// x to the rider's right, y up, the bike faces -z), so the parts meet as the bike stands at rest.
// The rider body is skinned: built in the T-pose of the rider's rest joints, each limb bound
// wholly to the joint it hangs from (torso and plate to the pelvis, upper arms to the
// shoulders, forearms to the elbows, thighs to the hips, shins to the knees), nine weights a
// vertex. Every texture is one atlas whose rows the parts pick their colour from: paint, dark
// plastic and rubber, metal, and a light accent.
//
// Each model but the first-person body and the plates also comes in two coarser levels
// ("_lod5.5", "_lod6.5"), drawn from 2^5.5 = 45 and 2^6.5 = 90 ft: the same shapes with fewer
// sides, and no spokes, which are thinner than a pixel there.
#include "tools/sample_bikes.h"

#include "bike/bikedef.h"
#include "platform/kova.h"
#include "services/gfx/model.h"
#include "tools/data_image.h"

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

const float PI = 3.14159265358979f;
const int SIZE = 64;
enum { BONES = 9 };

// Texture rows the parts pick: v in the ".km" sense (counted up from the bottom).
const float PAINT = 0.875f, DARK = 0.625f, METAL = 0.375f, ACCENT = 0.125f;

namespace {
// How finely one level of detail is built.
struct Detail {
    const char *suffix; // inserted before ".km"
    int tube_sides;
    int wheel_around, wheel_sides, spoke_sides; // spoke_sides 0: no spokes
    int helmet_rings, helmet_around;
};
struct Mesh {
    std::vector<float> positions, normals, uvs, weights;
    std::vector<int32_t> triangles;
    int bone = -1; // the joint new vertices bind to; -1 unskinned
};

struct V3 {
    float x, y, z;
};
} // namespace

static const Detail details[] = {
    {"", 10, 24, 8, 4, 10, 16},
    {"_lod5.5", 6, 16, 5, 0, 6, 10},
    {"_lod6.5", 4, 10, 4, 0, 4, 6},
};

static V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
static V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
static V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
static V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static V3 unit(V3 a)
{
    float l = sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? a * (1 / l) : V3{0, 1, 0};
}

static int32_t vertex(Mesh *m, V3 p, V3 n, float u, float v)
{
    m->positions.insert(m->positions.end(), {p.x, p.y, p.z});
    m->normals.insert(m->normals.end(), {n.x, n.y, n.z});
    m->uvs.insert(m->uvs.end(), {u, v});
    if (m->bone >= 0)
        for (int b = 0; b < BONES; b++)
            m->weights.push_back(b == m->bone ? 1.0f : 0.0f);
    return (int32_t)(m->uvs.size() / 2 - 1);
}

static void quad(Mesh *m, int32_t a, int32_t b, int32_t c, int32_t d)
{
    m->triangles.insert(m->triangles.end(), {a, b, c, a, c, d});
}

// A closed tube of radius r from a to b, coloured from texture row v.
static void tube(Mesh *m, V3 a, V3 b, float r, float v, int sides)
{
    V3 axis = unit(b - a);
    V3 side = unit(cross(axis, fabsf(axis.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0}));
    V3 up = cross(side, axis);
    int32_t first = (int32_t)(m->uvs.size() / 2);
    for (int end = 0; end < 2; end++)
        for (int s = 0; s < sides; s++) {
            float t = 2 * PI * s / sides;
            V3 n = side * cosf(t) + up * sinf(t);
            vertex(m, (end ? b : a) + n * r, n, (float)s / sides, v);
        }
    for (int s = 0; s < sides; s++) {
        int s1 = (s + 1) % sides;
        quad(m, first + s, first + s1, first + sides + s1, first + sides + s);
    }
    for (int end = 0; end < 2; end++) {
        V3 n = axis * (end ? 1.0f : -1.0f);
        int32_t centre = vertex(m, end ? b : a, n, 0.5f, v);
        int32_t ring = (int32_t)(m->uvs.size() / 2);
        for (int s = 0; s < sides; s++) {
            float t = 2 * PI * s / sides;
            vertex(m, (end ? b : a) + (side * cosf(t) + up * sinf(t)) * r, n, 0.5f, v);
        }
        for (int s = 0; s < sides; s++) {
            int32_t p = ring + s, q = ring + (s + 1) % sides;
            if (end)
                m->triangles.insert(m->triangles.end(), {centre, p, q});
            else
                m->triangles.insert(m->triangles.end(), {centre, q, p});
        }
    }
}

// An axis-aligned box from lo to hi.
static void box(Mesh *m, V3 lo, V3 hi, float v)
{
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static const V3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                  {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; f++) {
        int32_t idx[4];
        for (int c = 0; c < 4; c++) {
            int corner = faces[f][c];
            V3 p = {corner & 4 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 1 ? hi.z : lo.z};
            idx[c] = vertex(m, p, normals[f], c == 1 || c == 2 ? 1.0f : 0.0f, v);
        }
        quad(m, idx[0], idx[1], idx[2], idx[3]);
    }
}

// A tyre about the x axis with a hub and spokes.
static void wheel(Mesh *m, float ring, float tyre, const Detail &detail)
{
    const int around = detail.wheel_around, sides = detail.wheel_sides;
    int32_t first = (int32_t)(m->uvs.size() / 2);
    for (int i = 0; i < around; i++)
        for (int j = 0; j < sides; j++) {
            float a = 2 * PI * i / around, b = 2 * PI * j / sides;
            V3 dir = {0, cosf(a), sinf(a)};
            V3 n = dir * cosf(b) + V3{sinf(b), 0, 0};
            vertex(m, dir * ring + n * (tyre * 0.8f), n, (float)(i % 2), DARK);
        }
    for (int i = 0; i < around; i++)
        for (int j = 0; j < sides; j++) {
            int i1 = (i + 1) % around, j1 = (j + 1) % sides;
            quad(m, first + i * sides + j, first + i * sides + j1, first + i1 * sides + j1,
                 first + i1 * sides + j);
        }
    tube(m, {-0.2f, 0, 0}, {0.2f, 0, 0}, 0.12f, METAL, detail.tube_sides);
    for (int s = 0; s < 8 && detail.spoke_sides; s++) {
        float a = 2 * PI * s / 8;
        V3 rim = {s % 2 ? 0.1f : -0.1f, cosf(a) * (ring - tyre * 0.7f), sinf(a) * (ring - tyre * 0.7f)};
        tube(m, {0, 0, 0}, rim, 0.02f, METAL, detail.spoke_sides);
    }
}

static bool write(const std::string &path, const Mesh &m)
{
    KmPart part = {24, {0.6f, 0.6f, 0.6f, 1}, (int32_t)(m.uvs.size() / 2),
                   (int32_t)(m.triangles.size() / 3), m.positions.data(), m.normals.data(),
                   m.uvs.data(), m.weights.empty() ? nullptr : m.weights.data(),
                   m.triangles.data()};
    return model_write_km(path.c_str(), &part, 1, m.weights.empty() ? 0 : BONES) == 1;
}

// Local point of a body from a world rest point.
static V3 local(V3 world, const float body[3])
{
    return {world.x - body[0], world.y - body[1], world.z - body[2]};
}

static bool write_bike_parts(const std::string &folder, const std::string &base, const BikeDef *d,
                             const Detail &detail)
{
    const int n = detail.tube_sides;
    const float *fp = d->frame_position, *up = d->fork_upper_position,
                *lp = d->fork_lower_position, *sp = d->swingarm_position;
    V3 head = local({0, 3.4f, 2.3f}, fp), seat_front = local({0, 3.3f, 3.5f}, fp);
    V3 pivot = local({0, d->swingarm_pivot[1], d->swingarm_pivot[2]}, fp);
    Mesh frame;
    box(&frame, local({-0.35f, 3.0f, 2.4f}, fp), local({0.35f, 3.55f, 3.5f}, fp), PAINT); // tank
    box(&frame, local({-0.3f, 3.3f, 3.4f}, fp), local({0.3f, 3.5f, 5.6f}, fp), DARK);     // seat
    box(&frame, local({-0.28f, 1.3f, 2.8f}, fp), local({0.28f, 2.3f, 3.9f}, fp), METAL);  // engine
    tube(&frame, head, seat_front, 0.09f, PAINT, n);
    tube(&frame, head, local({0, 1.3f, 2.9f}, fp), 0.09f, PAINT, n);
    tube(&frame, local({0, 1.3f, 2.9f}, fp), pivot, 0.08f, PAINT, n);
    tube(&frame, seat_front, pivot, 0.08f, PAINT, n);
    tube(&frame, local({0.3f, 1.6f, 3.0f}, fp), local({0.4f, 2.0f, 5.8f}, fp), 0.09f, METAL, n); // pipe
    Mesh side;
    for (float x : {-0.42f, 0.38f})
        box(&side, local({x, 2.6f, 4.4f}, fp), local({x + 0.04f, 3.25f, 5.3f}, fp), ACCENT);
    Mesh upper;
    tube(&upper, {-d->grips[1][0], d->grips[1][1], d->grips[1][2]},
         {d->grips[1][0], d->grips[1][1], d->grips[1][2]}, 0.06f, METAL, n);
    for (float x : {-0.42f, 0.42f})
        tube(&upper, local({x, 3.9f, 2.6f}, up), local({x, 2.4f, 1.95f}, up), 0.1f, METAL, n);
    box(&upper, local({-0.5f, 3.6f, 2.35f}, up), local({0.5f, 3.75f, 2.75f}, up), METAL);
    Mesh front_plate;
    box(&front_plate, local({-0.45f, 3.5f, 2.0f}, up), local({0.45f, 4.2f, 2.08f}, up), ACCENT);
    Mesh lower;
    V3 axle = local({0, d->front_wheel.position[1], d->front_wheel.position[2]}, lp);
    for (float x : {-0.42f, 0.42f})
        tube(&lower, axle + V3{x, 0, 0}, local({x, 2.5f, 1.9f}, lp), 0.13f, DARK, n);
    box(&lower, local({-0.35f, 2.1f, 0.9f}, lp), local({0.35f, 2.2f, 1.7f}, lp), PAINT); // fender
    Mesh arm;
    V3 rear = local({0, d->rear_wheel.position[1], d->rear_wheel.position[2]}, sp);
    V3 arm_pivot = local({0, d->swingarm_pivot[1], d->swingarm_pivot[2]}, sp);
    for (float x : {-0.32f, 0.32f})
        tube(&arm, arm_pivot + V3{x, 0, 0}, rear + V3{x, 0, 0}, 0.09f, METAL, n);
    tube(&arm, arm_pivot + V3{-0.32f, 0, 0}, arm_pivot + V3{0.32f, 0, 0}, 0.09f, METAL, n);
    const char *prefix = folder.c_str();
    std::string b = std::string(prefix) + "/" + base;
    // The plates are boxes already: they have no coarser levels.
    std::string k = std::string(detail.suffix) + ".km";
    bool plates = detail.suffix[0] != '\0' ||
                  (write(b + "_side_plates.km", side) && write(b + "_front_plate.km", front_plate));
    return plates && write(b + "_frame" + k, frame) && write(b + "_fork_upper" + k, upper) &&
           write(b + "_fork_lower" + k, lower) && write(b + "_swingarm" + k, arm);
}

// The rider's limbs in the rest T-pose, each bound to its joint. Seen from the rider's own eye
// only the gloves and the forearms' outer halves show: the rest of the arms passes so near the
// eye that it would fill the edges of the view.
static Mesh rider_body(const float (*rest)[3], const BikeDef *d, bool first_person,
                       const Detail &detail)
{
    const int n = detail.tube_sides;
    Mesh m;
    if (!first_person) {
        m.bone = 8;
        box(&m, {-0.5f, rest[8][1] - 0.1f, -0.35f}, {0.5f, rest[2][1] + 0.15f, 0.35f}, PAINT);
    }
    for (int side = 0; side < 2; side++) {
        float s = side ? 1.0f : -1.0f;
        V3 shoulder = {rest[2 + side][0], rest[2 + side][1], rest[2 + side][2]};
        V3 elbow = {rest[side][0], rest[side][1], rest[side][2]};
        V3 hand = elbow + V3{s * d->forearm, 0, 0};
        if (!first_person) {
            m.bone = 2 + side;
            tube(&m, shoulder, elbow, 0.2f, PAINT, n);
        }
        m.bone = side;
        V3 forearm_start = first_person ? elbow + (hand - elbow) * 0.5f : elbow;
        tube(&m, forearm_start, hand, 0.16f, PAINT, n);
        box(&m, hand - V3{0.08f, 0.12f, 0.12f}, hand + V3{0.08f, 0.12f, 0.12f}, DARK); // glove
        if (first_person)
            continue;
        V3 hip = {rest[6 + side][0], rest[6 + side][1], rest[6 + side][2]};
        V3 knee = {rest[4 + side][0], rest[4 + side][1], rest[4 + side][2]};
        V3 foot = knee - V3{0, d->shin, 0};
        m.bone = 6 + side;
        tube(&m, hip, knee, 0.24f, ACCENT, n);
        m.bone = 4 + side;
        tube(&m, knee, foot, 0.2f, DARK, n); // boot
        box(&m, foot + V3{-0.12f, -0.05f, -0.45f}, foot + V3{0.12f, 0.2f, 0.15f}, DARK);
    }
    return m;
}

static Mesh helmet(const Detail &detail)
{
    Mesh m;
    const int rings = detail.helmet_rings, around = detail.helmet_around;
    const float r = 0.5f;
    int32_t first = 0;
    for (int i = 0; i <= rings; i++)
        for (int j = 0; j < around; j++) {
            float a = PI * i / rings, b = 2 * PI * j / around;
            V3 n = {sinf(a) * cosf(b), cosf(a), sinf(a) * sinf(b)};
            // The visor faces -z.
            vertex(&m, n * r, n, 0.5f, n.z < -0.3f && n.y > -0.2f && n.y < 0.4f ? DARK : PAINT);
        }
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < around; j++) {
            int j1 = (j + 1) % around;
            quad(&m, first + i * around + j, first + (i + 1) * around + j,
                 first + (i + 1) * around + j1, first + i * around + j1);
        }
    box(&m, {-0.3f, -0.35f, -0.75f}, {0.3f, -0.05f, -0.4f}, ACCENT); // chin guard
    box(&m, {-0.35f, 0.3f, -0.8f}, {0.35f, 0.36f, -0.3f}, PAINT);    // peak
    return m;
}

// An atlas of four rows (paint, dark, metal, accent from the top), with a faint grain.
static bool write_texture(const std::string &path, const uint8_t paint[3], const uint8_t accent[3])
{
    static const uint8_t dark[3] = {30, 30, 34}, metal[3] = {170, 172, 178};
    std::vector<uint8_t> pixels(SIZE * SIZE * 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            int row = y * 4 / SIZE;
            const uint8_t *c = row == 0 ? paint : row == 1 ? dark : row == 2 ? metal : accent;
            int grain = ((x * 7 + y * 13) % 5) - 2;
            for (int k = 0; k < 3; k++) {
                int v = c[k] + grain * 2;
                pixels[(y * SIZE + x) * 3 + k] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    DataImage image = {pixels.data(), SIZE, SIZE, 3, nullptr};
    return data_write_image(path.c_str(), &image, DATA_IMAGE_PNG) == 1;
}

static std::string file_part(const char *at_name)
{
    return at_name[0] == '@' ? at_name + 1 : at_name;
}

int sample_write_bikes(const char *folder)
{
    std::string dir = folder;
    std::vector<std::string> done;
    static const uint8_t palette[4][3] = {
        {200, 40, 30}, {40, 160, 60}, {240, 200, 30}, {40, 80, 200}};
    static const uint8_t white[3] = {235, 235, 235};
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDef *d = bike_definitions[i];
        std::string frame = file_part(d->frame_model);
        std::string base = frame.substr(0, frame.size() - strlen("_frame.km"));
        bool seen = false;
        for (const std::string &s : done)
            seen |= s == base;
        const uint8_t *paint = palette[i % 4];
        const uint8_t *other = palette[(i + 1) % 4];
        std::string texture = file_part(d->bike_texture);
        std::string stem = texture.substr(0, texture.size() - 4);
        if (!seen)
            done.push_back(base);
        bool parts = true;
        for (const Detail &detail : details)
            parts = parts && (seen || write_bike_parts(dir, base, d, detail));
        if (!parts ||
            !write_texture(dir + "/" + texture, paint, white) ||
            !write_texture(dir + "/" + stem + "-sample.png", other, white)) {
            kova_log("sample bikes: can't write the models of %s", base.c_str());
            return 0;
        }
    }
    const BikeDef *d = bike_definitions[0];
    bool ok = true;
    for (const Detail &detail : details) {
        Mesh front, rear;
        wheel(&front, d->front_wheel.ring_radius, d->front_wheel.tube_radius, detail);
        wheel(&rear, d->rear_wheel.ring_radius, d->rear_wheel.tube_radius, detail);
        auto level = [&](const char *model) {
            std::string name = dir + "/" + file_part(model);
            return name.substr(0, name.size() - 3) + detail.suffix + ".km";
        };
        ok = ok && write(level(d->front_wheel_model), front) &&
             write(level(d->rear_wheel_model), rear) &&
             write(level(d->body_model), rider_body(d->rider_points, d, false, detail)) &&
             write(level(d->head_model), helmet(detail));
    }
    Mesh plate;
    plate.bone = 8;
    box(&plate, {-0.35f, 0.0f, 0.36f}, {0.35f, 0.6f, 0.4f}, ACCENT);
    static const uint8_t blue[3] = {30, 60, 170}, black[3] = {25, 25, 25},
                         orange[3] = {230, 110, 20}, red[3] = {190, 20, 20};
    ok = ok &&
         write(dir + "/" + file_part(d->body_fp_model),
               rider_body(d->rider_points, d, true, details[0])) &&
              write(dir + "/" + file_part(d->rider_plate_model), plate) &&
              write_texture(dir + "/" + file_part(d->wheels_texture), black, white) &&
              write_texture(dir + "/wheels-gold.png", black, orange) &&
              write_texture(dir + "/" + file_part(d->body_texture), blue, white) &&
              write_texture(dir + "/rider_body-orange.png", orange, black) &&
              write_texture(dir + "/" + file_part(d->head_texture), white, blue) &&
              write_texture(dir + "/rider_head-red.png", red, white);
    if (!ok)
        kova_log("sample bikes: can't write the wheels and rider");
    return ok ? 1 : 0;
}
