// The editor's view: the track straight from above in an orthographic projection, the statues,
// the current tool's overlay and the tool panel.
//
// Map coordinates are drawn as they are: the model-view turns the world so that y points at the
// viewer, map x runs to the right and map z down the window, and scales extent / 2^Zoom feet to
// the window height around the view centre. Every overlay lies in the plane y = 0 and is drawn
// with the depth test passing always, over the ground. Markers are sized by the marker scale
// s = max(extent / 2^Zoom x 0.01, 1) ft, so they keep their size on screen once zoomed in.
#include "editor/editor.h"

#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "services/gfx/font.h"
#include "services/gfx/model.h"
#include "services/gfx/shader.h"
#include "services/util/render_params.h"
#include "shell/frame_loop.h"
#include "shell/scene.h"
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
#include <stdio.h>

// Draws one frame of the editor: editor_draw sets the projection and reads the cursor's map point
// once, and draw_map paints ground, then statues, then the overlay that draw_overlay picks for the
// current tool. The panel comes last, over everything. The pieces share GL state instead of
// setting it themselves: the overlay code expects the map's model-view, blending on, texturing and
// lighting off, and a depth test that always passes, so a later shape covers an earlier one.
// Selection and view come from editor_state and the panel's values; apart from the terrain's eye
// and view direction, little is written back.
static const float PI = 3.14159265358979f;
static const int CIRCLE_SEGMENTS = 64;
static const int BLOCK_TEXTURES_ONLY = 6; // ground texture detail: the rings are left out
// Ground texture updates per frame while the decal tool is active; the other tools run one.
static const int DECAL_TEXTURE_UPDATES = 4;
static const float STATUE_EYE[3] = {0, 1000, 0};
static const float ALPHA_REF = 0.75f;
static const float DECAL_MARKER_REACH = 100; // ft around the cursor
static const float GATE_NUMBER_SIZE = 25;
static const float CHART_HEIGHT = 100, CHART_STEP = 10, CHART_FINE_STEP = 2.5f;
static const float CURVE_STEP = 0.25f; // ft between the drawn samples of a Curve segment

struct Colour {
    float r, g, b, a;
};
static const Colour WHITE = {1, 1, 1, 1}, BLACK = {0, 0, 0, 1}, GREY = {0.5f, 0.5f, 0.5f, 1};

// Sets the current GL colour, which stays in force for every vertex until the next call. The alpha
// factor shows only while blending is on, as it is during the overlay.
static void colour(const Colour &c, float alpha = 1)
{
    glColor4f(c.r, c.g, c.b, c.a * alpha);
}

// Returns 1% of the map height shown, but at least 1 ft. With an extent of 2048 ft, zoom 0 gives
// 20.48 ft; zoom 5 shows 64 ft, so the result is held at 1 and markers grow on screen from there.
// It reads the terrain unchecked, so one must be loaded.
static float marker_scale(void)
{
    const Terrain *t = editor_state.terrain;
    float shown = t->extent / exp2f((float)editor_zoom.value);
    return shown * 0.01f > 1 ? shown * 0.01f : 1;
}

void editor_draw_ring(float x, float z, float radius, float width)
{
    // The width straddles the radius: radius 0.5 and width 0.25 fill 0.375 to 0.625.
    float inner = radius - width / 2, outer = radius + width / 2;
    glBegin(GL_QUAD_STRIP);
    // The count runs to CIRCLE_SEGMENTS inclusive because a quad strip does not close itself; the
    // last pair of vertices repeats the first.
    for (int k = 0; k <= CIRCLE_SEGMENTS; k++) {
        float a = (float)k * 2 * PI / (float)CIRCLE_SEGMENTS;
        glVertex3f(x + sinf(a) * inner, 0, z + cosf(a) * inner);
        glVertex3f(x + sinf(a) * outer, 0, z + cosf(a) * outer);
    }
    glEnd();
}

static void draw_circle(float x, float z, float radius)
{
    glBegin(GL_LINE_LOOP);
    // Unlike the ring, the line loop joins its last vertex to the first, so the end point is not
    // repeated.
    for (int k = 0; k < CIRCLE_SEGMENTS; k++) {
        float a = (float)k * 2 * PI / (float)CIRCLE_SEGMENTS;
        glVertex3f(x + sinf(a) * radius, 0, z + cosf(a) * radius);
    }
    glEnd();
}

static void draw_line(float x0, float z0, float x1, float z1)
{
    glBegin(GL_LINES);
    glVertex3f(x0, 0, z0);
    glVertex3f(x1, 0, z1);
    glEnd();
}

// A marked point: a wide ring in the first colour under a narrow one in the second.
static void draw_handle(float x, float z, float s, const Colour &under, const Colour &over,
                        float alpha = 1)
{
    // Both rings have the same middle radius, so the wider one shows as a rim of s / 16 on each
    // side of the narrower. The order matters, since the second must cover the first.
    colour(under, alpha);
    editor_draw_ring(x, z, 0.5f * s, 0.375f * s);
    colour(over, alpha);
    editor_draw_ring(x, z, 0.5f * s, 0.25f * s);
}

// A stroke of the arrowhead, at 45 degrees: its ends are moved sideways by width x sqrt(2) / 2.
static void draw_stroke(float x0, float z0, float x1, float z1, float width)
{
    // Shifting each end by d along x makes the stroke 2d wide sideways, which on a 45-degree line
    // is exactly the width measured across it.
    float d = width * 0.70710678f;
    glBegin(GL_QUADS);
    glVertex3f(x0 - d, 0, z0);
    glVertex3f(x0 + d, 0, z0);
    glVertex3f(x1 + d, 0, z1);
    glVertex3f(x1 - d, 0, z1);
    glEnd();
}

void editor_draw_arrow(float radius, float length, float width)
{
    editor_draw_ring(0, 0, radius, width);
    editor_draw_ring(0, -length, radius, width);
    // The shaft runs from the edge of the first ring to the near edge of the second, measured at
    // the rings' middle radius.
    float w = width / 2;
    glBegin(GL_QUADS);
    glVertex3f(-w, 0, -radius);
    glVertex3f(w, 0, -radius);
    glVertex3f(w, 0, radius - length);
    glVertex3f(-w, 0, radius - length);
    glEnd();
    // The head's tip touches the far ring. Both barbs run 0.25 x length back and as far sideways,
    // which gives the 45 degrees draw_stroke relies on. For radius 0.5 and length 4 the tip is at
    // z = -3.5 and the barbs end at z = -2.5, x = -1 and 1.
    float tip = radius - length, back = radius - 0.75f * length;
    draw_stroke(0, tip, -0.25f * length, back, width);
    draw_stroke(0, tip, 0.25f * length, back, width);
}

// The statue marker of an object at (x, z) heading along yaw, selected or not.
static void draw_object_marker(float x, float z, float yaw, float s, int selected)
{
    // The arrow is built along -z in marker units, then scaled, turned and moved. At yaw 0 it
    // points up the window, and a positive yaw turns it to the left, toward (-sin yaw, -cos yaw).
    // The far ring ends up 4 x s feet from the object.
    glPushMatrix();
    glTranslatef(x, 0, z);
    glRotatef(yaw * 180 / PI, 0, 1, 0);
    glScalef(s, s, s);
    colour(selected ? BLACK : GREY);
    editor_draw_arrow(0.5f, 4, 0.375f);
    colour(selected ? WHITE : BLACK);
    editor_draw_arrow(0.5f, 4, 0.25f);
    glPopMatrix();
}

// The index is not checked here; callers keep it within editor_gradients.count.
static const Gradient *gradient_at(int i)
{
    return &((const Gradient *)editor_gradients.items)[i];
}

static const ProfilePoint *points_of(const Gradient *g)
{
    return (const ProfilePoint *)g->points.items;
}

void editor_draw_gradient(int index)
{
    const Gradient *g = gradient_at(index);
    float s = marker_scale();
    int selected = index == editor_state.selected_gradient;
    // Only the selected gradient in placement mode is drawn at full strength; otherwise the
    // gradients are faint, so that the ground or the profile chart stays readable.
    float alpha = selected && editor_state.mode == EDITOR_GRADIENT_PLACEMENT ? 1 : 0.25f;
    colour(WHITE, alpha);
    draw_line(g->x0, g->z0, g->x1, g->z1);
    draw_line(g->x0 - 2 * s, g->z0, g->x0 + 2 * s, g->z0);
    draw_line(g->x0, g->z0 - 2 * s, g->x0, g->z0 + 2 * s);
    draw_handle(g->x0, g->z0, s, BLACK, WHITE, alpha);
    draw_handle(g->x1, g->z1, s, BLACK, WHITE, alpha);
    if (!selected)
        return;
    // The reach of the selected point, or of the radial gradient.
    float radius = editor_gradient_length(g);
    // In edit mode the circle marks the selected point's distance from the start instead of the
    // full length. A selection beyond this gradient's points draws no circle.
    if (editor_state.mode == EDITOR_GRADIENT_EDIT && editor_state.selected_point >= 0) {
        int k = editor_state.selected_point;
        if (k >= g->points.count)
            return;
        radius = points_of(g)[k].distance;
    }
    colour(WHITE, 0.25f);
    draw_circle(g->x0, g->z0, radius);
}

static void draw_all_gradients(void)
{
    for (int i = 0; i < editor_gradients.count; i++)
        editor_draw_gradient(i);
}

// The selected gradient's profile from its start: distance along +x, height along -z.
static void draw_profile_chart(void)
{
    // With no gradient selected or no points there is nothing to chart, and the reads of the first
    // and last point below need at least one.
    const Gradient *g = editor_gradient_selected();
    if (!g || g->points.count <= 0)
        return;
    const ProfilePoint *p = points_of(g);
    int count = g->points.count;
    float first = p[0].distance, last = p[count - 1].distance;
    glPushMatrix();
    // The chart uses map feet on both axes, so a point at distance 30 and height 20 lies 30 ft
    // right of the gradient's start and 20 ft up the window. Heights outside 0 to CHART_HEIGHT are
    // drawn outside the background, not clipped.
    glTranslatef(g->x0, 0, g->z0);
    colour(WHITE, 0.25f);
    glBegin(GL_QUADS);
    glVertex3f(first, 0, -CHART_HEIGHT);
    glVertex3f(last, 0, -CHART_HEIGHT);
    glVertex3f(last, 0, 0);
    glVertex3f(first, 0, 0);
    glEnd();
    const struct {
        float step, alpha;
    } grids[] = {{CHART_STEP, 0.25f}, {CHART_FINE_STEP, 0.0625f}};
    for (const auto &grid : grids) {
        colour(BLACK, grid.alpha);
        // Adding one half rounds the quotient to the nearest count, so that a slightly low float
        // division cannot lose the top line. The steps give 10 and 40 rows, plus the base line.
        int rows = (int)(CHART_HEIGHT / grid.step + 0.5f);
        for (int r = 0; r <= rows; r++)
            draw_line(first, -(float)r * grid.step, last, -(float)r * grid.step);
        // Vertical lines are counted from the first point's distance, not from multiples of the
        // step.
        for (float d = first; d <= last; d += grid.step)
            draw_line(d, 0, d, -CHART_HEIGHT);
    }
    colour(BLACK);
    const uint8_t *types = (const uint8_t *)g->types.items;
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < count; k++) {
        glVertex3f(p[k].distance, 0, -p[k].height);
        // Entry k of the types describes the segment from point k to point k + 1. The last point
        // has no such segment, so the bound is tested before types[k] is read.
        if (k + 1 >= count || types[k] != SEGMENT_CURVE)
            continue;
        float span = p[k + 1].distance - p[k].distance;
        // A Curve gets extra vertices strictly between its end points: a span of 1 ft adds samples
        // at 0.25, 0.5 and 0.75. Other segments stay one straight line, as does a Curve no longer
        // than CURVE_STEP.
        for (float d = CURVE_STEP; d < span; d += CURVE_STEP)
            glVertex3f(p[k].distance + d, 0, -editor_profile_curve(k, d / span));
    }
    glEnd();
    float s = marker_scale();
    for (int k = 0; k < count; k++) {
        int selected = k == editor_state.selected_point;
        draw_handle(p[k].distance, -p[k].height, s, selected ? BLACK : GREY,
                    selected ? WHITE : BLACK);
    }
    glPopMatrix();
}

static void draw_gates(void)
{
    float s = marker_scale();
    for (int i = 0; i < timing_gate_count; i++) {
        const TimingGate &g = timing_gates[i];
        int selected = i == editor_state.selected_gate;
        float x = g.centre[0], z = g.centre[2];
        // The angle is measured from +z toward +x, to match the sin for x and cos for z below. A
        // zero direction gives 0, so the half disc then faces +z.
        float heading = atan2f(g.direction[0], g.direction[2]);
        float end = heading + PI / 2;
        colour(selected ? WHITE : BLACK);
        glBegin(GL_LINE_LOOP);
        // Traces the half circle on the side the gate faces, in 32 steps from 90 degrees before
        // the heading to 90 after. The margin of 1e-4 keeps rounding from adding a near copy of
        // the end, which is set exactly after the loop. The centre vertex then closes the half
        // disc.
        for (int k = 0; heading - PI / 2 + (float)k * 2 * PI / CIRCLE_SEGMENTS < end - 1e-4f; k++) {
            float a = heading - PI / 2 + (float)k * 2 * PI / CIRCLE_SEGMENTS;
            glVertex3f(x + sinf(a) * g.radius, 0, z + cosf(a) * g.radius);
        }
        glVertex3f(x + sinf(end) * g.radius, 0, z + cosf(end) * g.radius);
        glVertex3f(x, 0, z);
        glEnd();
        float length = hypotf(g.direction[0], g.direction[2]);
        // The direction is normalised in the map plane only, so its height component does not
        // shift the outer ring. With no horizontal direction both rings fall on the centre.
        float ux = length > 0 ? g.direction[0] / length : 0;
        float uz = length > 0 ? g.direction[2] / length : 0;
        for (int pass = 0; pass < 2; pass++) {
            colour(pass == 0 ? (selected ? BLACK : GREY) : (selected ? WHITE : BLACK));
            float width = pass == 0 ? 0.375f * s : 0.25f * s;
            editor_draw_ring(x, z, 0.5f * s, width);
            editor_draw_ring(x + ux * g.radius, z + uz * g.radius, 0.5f * s, width);
        }
    }
    // The numbers get a loop of their own so that no gate's outline is drawn over another gate's
    // number.
    for (int i = 0; i < timing_gate_count; i++) {
        const TimingGate &g = timing_gates[i];
        char number[16];
        snprintf(number, sizeof number, "%d", i);
        glPushMatrix();
        glTranslatef(g.centre[0], g.centre[1], g.centre[2]);
        // Lays the text flat on the map: its up direction becomes -z, which is up the window.
        glRotatef(-90, 1, 0, 0);
        glScalef(GATE_NUMBER_SIZE, GATE_NUMBER_SIZE, GATE_NUMBER_SIZE);
        font_draw_text(1, 1, 1, 1, number);
        glPopMatrix();
        // Lines and rings are drawn in plain colours, so texturing must be off again after the
        // text.
        glDisable(GL_TEXTURE_2D);
    }
}

static void draw_billboard_marker(const Billboard *b, const Colour &first, const Colour &second)
{
    float s = marker_scale();
    colour(first);
    // The circle's radius is half the billboard's width: height 20 and aspect 1.5 give 15 ft.
    draw_circle(b->x, b->z, b->height * b->aspect / 2);
    colour(second);
    editor_draw_ring(b->x, b->z, 0.5f * s, 0.375f * s);
    colour(first);
    editor_draw_ring(b->x, b->z, 0.5f * s, 0.25f * s);
}

static void draw_billboards(void)
{
    const Billboard *all = (const Billboard *)billboards.items;
    // Billboards before first_track_billboard are skipped; a negative value starts at 0.
    for (int i = first_track_billboard < 0 ? 0 : first_track_billboard; i < billboards.count; i++)
        draw_billboard_marker(&all[i], BLACK, GREY);
    // The selected pattern is drawn again in its own colours after the others, to lie on top. It
    // is not held to first_track_billboard, so a pattern before that index gets its marker too.
    int k = editor_state.selected_billboard;
    if (k >= 0 && k < billboards.count)
        draw_billboard_marker(&all[k], WHITE, BLACK);
}

static void draw_statue_markers(void)
{
    float s = marker_scale();
    const Statue *all = (const Statue *)statues.items;
    for (int i = 0; i < statues.count; i++)
        draw_object_marker(all[i].x, all[i].z, all[i].yaw, s, i == editor_state.selected_statue);
}

static void draw_decal_markers(const float p[2])
{
    Terrain *t = editor_state.terrain;
    if (!t->decals.items)
        return;
    const GrowArray *near = terrain_decals_in_rect(t, p[0] - DECAL_MARKER_REACH,
                                                   p[1] - DECAL_MARKER_REACH,
                                                   p[0] + DECAL_MARKER_REACH,
                                                   p[1] + DECAL_MARKER_REACH);
    if (!near)
        return;
    const Decal *decals = (const Decal *)t->decals.items;
    int selected = editor_state.selected_decal;
    // The texture compared against when different decals are hidden; without a valid selection it
    // is 0.
    TextureId shown = selected >= 0 && selected < t->decals.count ? decals[selected].texture : 0;
    float s = marker_scale();
    const int32_t *indices = (const int32_t *)near->items;
    for (int32_t n = 0; n < near->count; n++) {
        int32_t k = indices[n];
        if (k < 0 || k >= t->decals.count)
            continue;
        const Decal &d = decals[k];
        // The query covers a square, so its corners are cut to a circle here: a decal 90 ft away
        // along both axes is about 127 ft off and gets no marker.
        if (hypotf(d.x - p[0], d.z - p[1]) > DECAL_MARKER_REACH)
            continue;
        if (editor_hide_different.index == 1 && d.texture != shown)
            continue;
        draw_object_marker(d.x, d.z, d.angle, s, k == selected);
    }
}

static void draw_snap_cell(const float p[2])
{
    float c = editor_state.terrain->spacing;
    // Doubles the spacing until the cell is at least Strength wide: spacing 8 and strength 20 give
    // 32. The test for c > 0 ends the loop when the spacing is 0, which doubling would never
    // change.
    while (c < (float)editor_strength.value && c > 0)
        c *= 2;
    // Rounding down puts the cursor inside the cell on both sides of zero: with c = 32, 70 falls
    // in 64 to 96 and -5 in -32 to 0.
    float x = floorf(p[0] / c) * c, z = floorf(p[1] / c) * c;
    colour(WHITE);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x, 0, z);
    glVertex3f(x + c, 0, z);
    glVertex3f(x + c, 0, z + c);
    glVertex3f(x, 0, z + c);
    glEnd();
}

static void draw_brush_circles(const float p[2])
{
    // The same radii as in editor_brush_apply: the radius is in window pixels, turned into feet by
    // the map scale, and the focus is the share of it with full weight. A change there must be
    // matched here, or the circles no longer show what the brush touches.
    float outer = (float)editor_radius.value * editor_map_scale();
    colour(WHITE);
    if (editor_focus.value > 0)
        draw_circle(p[0], p[1], outer * (float)editor_focus.value);
    draw_circle(p[0], p[1], outer);
}

static void draw_overlay(const float p[2])
{
    switch (editor_state.mode) {
    case EDITOR_TIMING_GATE:
        draw_gates();
        break;
    case EDITOR_GRADIENT_PLACEMENT:
        draw_all_gradients();
        break;
    case EDITOR_GRADIENT_EDIT:
        draw_all_gradients();
        draw_profile_chart();
        break;
    case EDITOR_BILLBOARDS:
        draw_billboards();
        break;
    case EDITOR_STATUES:
        draw_statue_markers();
        break;
    case EDITOR_DECALS:
        draw_decal_markers(p);
        break;
    case EDITOR_SNAP:
        draw_snap_cell(p);
        break;
    case EDITOR_GRADIENT_LINEAR_PAINT:
    case EDITOR_GRADIENT_LINEAR_ADD:
    case EDITOR_GRADIENT_RADIAL_PAINT:
    case EDITOR_GRADIENT_RADIAL_ADD:
        draw_all_gradients();
        draw_brush_circles(p);
        break;
    // The remaining tools, the tilemap tool included, show the brush circles.
    default:
        draw_brush_circles(p);
        break;
    }
}

void editor_draw_statues(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor4f(0, 0, 0, 1);
    const Statue *all = (const Statue *)statues.items;
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = all[i];
        if (!s.model)
            continue;
        const float *r = s.rotation;
        // The rotation is stored by rows and OpenGL reads a matrix by columns, so the elements are
        // transposed while being copied.
        const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                               r[2], r[5], r[8], 0, 0,    0,    0,    1};
        glPushMatrix();
        glTranslatef(s.x, s.y, s.z);
        glMultMatrixf(m);
        for (const ModelPart *part = s.model; part; part = part->next_part)
            model_draw_wireframe(part);
        glPopMatrix();
    }
}

// Statues show unshaded: the light gives its ambient only.
static void set_statue_light(void)
{
    // The fourth component 0 makes this a direction, not a place. OpenGL transforms it by the
    // model-view current at the call, so this must run after the map's frame is set.
    const GLfloat sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2],
                            0};
    const GLfloat full[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, full);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
}

// The ground, the statues and the overlay, in the map's frame.
static void draw_map(Terrain *t, const float p[2])
{
    for (int c = 0; c < 3; c++)
        t->view_dir[c] = 0;
    // The terrain's eye is set to the cursor's map point at height 0, not to the view centre,
    // before the textures are updated and the ground is drawn.
    t->eye[0] = p[0];
    t->eye[1] = 0;
    t->eye[2] = p[1];
    int decals = editor_state.mode == EDITOR_DECALS;
    for (int n = 0; n < (decals ? DECAL_TEXTURE_UPDATES : 1); n++)
        terrain_update_ground_textures(t);

    glViewport(0, 0, window_width, window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-view_half_width, view_half_width, -view_half_height, view_half_height, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    // Window units per foot: the full window height, 2 x view_half_height, divided by the extent /
    // 2^Zoom feet it shows. Each zoom step doubles it.
    float scale = exp2f((float)editor_zoom.value) * 2 * view_half_height / t->extent;
    glScalef(scale, scale, scale);
    glTranslatef(-editor_state.view_center[0], 0, -editor_state.view_center[1]);
    glEnable(GL_DEPTH_TEST);
    // The test passes always but stays enabled, because OpenGL writes no depth while it is off.
    // The ground's depth is needed for the statues below.
    glDepthFunc(GL_ALWAYS);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Block textures only keep the view cheap at any zoom; decal edits need the rings.
    int detail = ground_texture_detail;
    if (!decals)
        ground_texture_detail = BLOCK_TEXTURES_ONLY;
    terrain_draw(t);
    // The detail is a global setting, so it is put back as soon as the ground is drawn.
    ground_texture_detail = detail;
    // The drawing below depends on fixed-function colour, light and texture state, which a bound
    // fragment program would override.
    if (gl_has_fragment_shader)
        shader_use(SHADER_FIXED);

    set_statue_light();
    // Statues are tested against the ground's depth and each other. The wireframes go first, and
    // equal depth passes, so a surface can cover lines at the same depth.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, ALPHA_REF);
    editor_draw_statues();
    statue_draw_all(STATUE_EYE);
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_ALWAYS);

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_overlay(p);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void editor_draw(void)
{
    Terrain *t = editor_state.terrain;
    view_set_projection(window_width, window_height); // the half extents the map spans
    // The extent must be positive because draw_map divides by it. With no usable track but a
    // current context, the window is just cleared to black under the panel.
    if (t && t->extent > 0 && kova_gl_context_current()) {
        float p[2];
        editor_cursor_map(p);
        // The culling state is read first and restored after, so drawing the map leaves it as it
        // was.
        GLboolean cull = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE); // overlays are wound either way
        draw_map(t, p);
        if (cull)
            glEnable(GL_CULL_FACE);
    } else if (kova_gl_context_current()) {
        glViewport(0, 0, window_width, window_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The panel, like every 2-D frame, lies in the perspective projection.
    view_set_projection(window_width, window_height);
    if (kova_gl_context_current()) {
        // The ground and statues have left depth values behind, which could hide parts of the
        // panel.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
    }
    editor_panel_draw();
}

void editor_draw_tile_quad(void)
{
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, 0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 1, 0);
    glEnd();
    // Sets GL_MODULATE whatever the mode was before, so that later textured drawing is tinted by
    // the current colour again. Texturing is left off and the colour white.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}
