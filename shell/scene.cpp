// Scene drawing and the projection.
//
// One frame of the world, in a fixed order that the depth buffer relies on: the sky box with no
// depth test at all, the ground with GL_ALWAYS (its own front-to-back fans decide what shows,
// and it writes the depth the rest is tested against), then the opaque riders and the statues
// with alpha testing, the billboards sorted far to near with blending and no depth writes, the
// riders that fade, and last the lens flares, which read back the finished frame.
//
// Riders fade in two cases: a ghost or playback rider close to the local player (so it never
// hides the bike it races against), and an online rider whose states stopped arriving.
#include "shell/scene.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_draw.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/gfx/shader.h"
#include "services/gfx/texture.h"
#include "services/gfx/view_frustum.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/frame_loop.h"
#include "shell/lens_flares.h"
#include "shell/settings.h"
#include "world/billboards.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <math.h>

float view_half_width, view_half_height;
// Rewritten by every scene.
float camera_position[3];
float camera_orientation[9];
float camera_velocity[3];
float rider_fade[MAX_RIDERS];

static const double NEAR_PLANE = 0.25;
static const double FAR_PLANE = 5000.0;
static const float ALPHA_TEST_REF = 0.75f;

void view_set_projection(int width, int height)
{
    // The angle spans the width of a 4:3 area; a wider window sees more at the sides.
    float a = (float)(settings.fov.value * M_PI / 360.0);
    if (height > 0 && (float)width / (float)height > 4.0f / 3.0f) {
        view_half_height = tanf(a) * 0.75f;
        view_half_width = view_half_height * (float)width / (float)height;
    } else {
        view_half_width = tanf(a);
        view_half_height = width > 0 ? view_half_width * (float)height / (float)width : 0.0f;
    }
    if (!kova_gl_context_current())
        return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double x = view_half_width * NEAR_PLANE, y = view_half_height * NEAR_PLANE;
    glFrustum(-x, x, -y, y, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

static float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

static Billboard *billboard_or_null(int32_t index)
{
    if (index < 0 || index >= billboards.count || !billboards.items)
        return nullptr;
    return (Billboard *)billboards.items + index;
}

// A flagger's billboard takes texture; a change restarts the animation on the new one.
static void show_flagger_texture(Billboard *b, TextureId texture)
{
    if (b->texture == texture)
        return;
    tex_anim_stop(b->texture);
    tex_anim_start(texture, current_tick);
    b->texture = texture;
}

static void animate_start_flagger(void)
{
    Billboard *b = billboard_or_null(start_flagger.billboard);
    if (!b)
        return;
    const StartFlagger &f = start_flagger;
    float now = (float)(current_tick * PHYSICS_TICK);
    float g = floorf((float)(race_gate_ready_tick * PHYSICS_TICK));
    float walk = f.walk_duration;
    float t = walk > 0 ? clamp01((now - g - 1) / walk) : (now - g - 1 >= 0 ? 1.0f : 0.0f);
    float x = f.point_a[0] + (f.point_b[0] - f.point_a[0]) * t;
    float z = f.point_a[2] + (f.point_b[2] - f.point_a[2]) * t;
    float above = f.point_a[1] + (f.point_b[1] - f.point_a[1]) * t;
    b->x = x;
    b->z = z;
    b->y = (terrain->heights ? terrain_height(terrain, x, z) : 0) + above;
    int k = now < g + 0.1f ? 0 : now < g + 0.4f ? 1 : now < g + 1 ? 2 : now < g + 1 + walk ? 3 : 4;
    show_flagger_texture(b, f.textures[k]);
}

// The leader's lap: 0 before the first lap's last gate, then counted by the normal lap.
static int leader_lap(void)
{
    if (standings_count <= 0)
        return 0;
    int passed = standings[0].gates_passed;
    if (passed < first_lap_gates - 1)
        return 0;
    if (normal_lap_gates <= 0)
        return 1;
    return (passed + 1 - first_lap_gates) / normal_lap_gates + 1;
}

static void animate_lap_flagger(void)
{
    Billboard *b = billboard_or_null(lap_flagger.billboard);
    if (!b)
        return;
    int lap = leader_lap();
    int k = lap >= race_finish_lap       ? 3
            : lap == race_finish_lap - 1 ? 2
            : lap == race_halfway_lap    ? 1
                                         : 0;
    show_flagger_texture(b, lap_flagger.textures[k]);
}

// The checkpoint a rider who passed n gates must pass next, or -1.
static int next_checkpoint(int n)
{
    if (n >= first_lap_gates && normal_lap_gates > 0)
        n = first_lap_gates + (n - first_lap_gates) % normal_lap_gates;
    if (n < 0 || n >= first_lap_gates + normal_lap_gates || !gate_sequence)
        return -1;
    int gate = gate_sequence[n];
    if (gate >= GATE_NO_SPLIT)
        gate -= GATE_NO_SPLIT;
    return gate >= 0 && gate < timing_gate_count ? gate : -1;
}

static void animate_section_flaggers(void)
{
    for (int i = 0; i < timing_gate_count; i++)
        timing_gates[i].caution = 0;
    for (int i = 0; i < standings_count; i++) {
        int slot = standings[i].slot;
        if (slot < 0 || slot >= MAX_RIDERS || !rider_bikes[slot] ||
            !bike_has_mishap(rider_bikes[slot]))
            continue;
        int gate = next_checkpoint(standings[i].gates_passed);
        if (gate >= 0)
            timing_gates[gate].caution = 1;
    }
    const SectionFlagger *all = (const SectionFlagger *)section_flaggers.items;
    for (int i = 0; all && i < section_flaggers.count; i++) {
        Billboard *b = billboard_or_null(all[i].billboard);
        if (!b)
            continue;
        int caution = 0;
        for (int k = 0; k < SECTION_FLAGGER_GATES; k++) {
            int g = all[i].gates[k];
            if (g >= 0 && g < timing_gate_count && timing_gates[g].caution)
                caution = 1;
        }
        b->texture = caution ? all[i].alternate_texture : all[i].normal_texture;
    }
}

void scene_animate_flaggers(void)
{
    if (first_lap_gates + normal_lap_gates <= 0)
        return;
    animate_start_flagger();
    animate_lap_flagger();
    animate_section_flaggers();
}

int scene_player_slot(void)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_kinds[slot] == SLOT_PLAYER && rider_bikes[slot])
            return slot;
    return -1;
}

float scene_rider_fade(int slot, int player_slot)
{
    if (rider_kinds[slot] != SLOT_REMOTE || !rider_bikes[slot])
        return 1;
    if (net_socket == -1) {
        // A fade distance of 0 would divide by zero: no fade at all then.
        float f = (float)settings.ghost_fade_distance.value;
        if (player_slot < 0 || !rider_bikes[player_slot] || !(f > 0))
            return 1;
        const dReal *a = dBodyGetPosition(bike_frame_body(rider_bikes[slot]));
        const dReal *b = dBodyGetPosition(bike_frame_body(rider_bikes[player_slot]));
        float d = (float)sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                              (a[2] - b[2]) * (a[2] - b[2]));
        return clamp01((d - f / 2) / (f - f / 2));
    }
    if (slot != net_my_slot && (current_tick - net_last_tick[slot]) * PHYSICS_TICK >= 1.0)
        return 0;
    return 1;
}

// The five faces as unit-cube corners, in the order the texture corners go round.
static const float SKY_FACES[SKY_TEXTURES][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},     // east
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     // south
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}, // west
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},     // up
};
// Half a texel in from the edges of a 64-texel face, so the faces meet without seams.
static const float SKY_UV[4][2] = {
    {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128},
    {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};

// Around the eye: the modelview holds the camera's turn only.
static void draw_sky_box(void)
{
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    const float s = (float)SKY_BOX_SCALE;
    for (int face = 0; face < SKY_TEXTURES; face++) {
        glBindTexture(GL_TEXTURE_2D, sky_textures[face]);
        frame_texture_change_count++;
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2fv(SKY_UV[k]);
            glVertex3f(SKY_FACES[face][k][0] * s, SKY_FACES[face][k][1] * s,
                       SKY_FACES[face][k][2] * s);
        }
        glEnd();
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

static void set_sun_light(void)
{
    const Lighting &l = lighting;
    const GLfloat global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    const GLfloat sun[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
    const GLfloat ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const GLfloat colour[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
}

// A rider wholly outside the view is left out; the one seen from its own eye never is.
static int rider_in_view(int slot, int shown_slot)
{
    if (slot == shown_slot)
        return 1;
    float centre[3], radius;
    bike_draw_bounds(rider_bikes[slot], centre, &radius);
    return view_sphere_visible(centre, radius);
}

static void draw_opaque_riders(const float eye[3], int shown_slot)
{
    int player = scene_player_slot();
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        rider_fade[slot] = rider_bikes[slot] ? scene_rider_fade(slot, player) : 1;
        if (!rider_bikes[slot] || rider_fade[slot] < 1 || !rider_in_view(slot, shown_slot))
            continue;
        int view = 0;
        if (slot == shown_slot)
            view = settings.hide_rider.index == 1 ? 1 : 2;
        bike_draw(rider_bikes[slot], view, eye);
    }
}

static void draw_faded_riders(const float eye[3], int shown_slot)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        if (!rider_bikes[slot] || rider_fade[slot] >= 1 || !rider_in_view(slot, shown_slot))
            continue;
        int view = 0;
        if (slot == shown_slot)
            view = settings.hide_rider.index == 1 ? 1 : 2;
        bike_draw_alpha = rider_fade[slot];
        bike_draw(rider_bikes[slot], view, eye);
        bike_draw_alpha = 1;
    }
}

// The auto pilot's lines of the first lap's segments, fading out with distance from the eye.
static void draw_autopilot_lines(const float eye[3])
{
    if (!line_table)
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    int segments = first_lap_splits < line_table_segments ? first_lap_splits : line_table_segments;
    for (int s = 0; s < segments; s++)
        for (int k = 0; k < LINES_PER_SEGMENT; k++) {
            const AutopilotLine &line = line_table[s * LINES_PER_SEGMENT + k];
            if (line.count <= 0 || !line.samples)
                continue;
            glBegin(GL_LINE_STRIP);
            for (int i = 0; i < line.count; i++) {
                const LineSample &p = line.samples[i];
                float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
                float a = 1 - 0.001f * (dx * dx + dy * dy + dz * dz);
                glColor4f(1, 1, 1, a < 0.0625f ? 0.0625f : (a > 1 ? 1 : a));
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// The window's size, or the viewport's where no frame loop set one.
void scene_window_size(int *width, int *height)
{
    *width = window_width;
    *height = window_height;
    if (*width > 0 && *height > 0)
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    *width = viewport[2];
    *height = viewport[3];
}

void scene_draw_world(const float eye[3], const float orientation[9], int shown_slot)
{
    frame_triangle_count = 0;
    frame_vertex_count = 0;
    frame_billboard_count = 0;
    frame_texture_change_count = 0;
    shader_change_count = 0;
    scene_animate_flaggers();
    tex_animate(current_tick);

    for (int i = 0; i < 3; i++) {
        camera_position[i] = eye[i];
        terrain->eye[i] = eye[i];
        terrain->view_dir[i] = -orientation[i * 3 + 2];
    }
    for (int i = 0; i < 9; i++)
        camera_orientation[i] = orientation[i];
    if (!kova_gl_context_current())
        return;
    terrain_update_ground_textures(terrain);

    int width, height;
    scene_window_size(&width, &height);
    view_set_projection(width, height);
    view_frustum_set(eye, orientation, view_half_width, view_half_height, (float)NEAR_PLANE,
                     (float)FAR_PLANE);
    const float *o = orientation;
    const GLfloat turn[16] = {o[0], o[1], o[2], 0, o[3], o[4], o[5], 0,
                              o[6], o[7], o[8], 0, 0,    0,    0,    1};
    glMultMatrixf(turn);
    if (gl_has_fragment_shader)
        shader_set_env_matrix(orientation);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    if (flat_shading) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_sky_box();
    }
    int fog = fog_density > 0;
    if (fog)
        glEnable(GL_FOG);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glEnable(GL_CULL_FACE);
    terrain_draw(terrain);
    // A software rasteriser starts on the sky and the ground, the most pixels of the frame,
    // while the riders' vertices are worked out; the picture is the same.
    glFlush();

    set_sun_light();
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, ALPHA_TEST_REF);
    draw_opaque_riders(eye, shown_slot);
    statue_draw_all(eye);
    glDisable(GL_ALPHA_TEST);
    if (billboards.count > 0)
        billboards_draw(eye, orientation);
    draw_faded_riders(eye, shown_slot);
    if (gl_has_fragment_shader)
        shader_use(SHADER_FIXED);
    if (debug_level == 2)
        draw_autopilot_lines(eye);

    if (fog)
        glDisable(GL_FOG);
    view_frustum_clear();
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    scene_draw_lens_flares(eye, orientation);
}
