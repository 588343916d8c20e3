// The HUD and the text overlay. Both are drawn in 2-D on the plane z = -1 of the scene's
// projection, sized by view_half_height so they scale with the window's height; the HUD follows
// the viewed slot. Every figure is computed from the race state each frame: only the render
// maxima and the frame-time extremes carry over from one frame to the next.
//
// The gap between two riders is taken at the last gate both have passed, so a rider a lap down
// is compared where both were, not where each is. The blue bar names the riders ahead who have
// come up to the viewed rider from behind: the gate the one ahead passed last is mapped back by
// whole laps to one the viewed rider has reached, and the two ticks there show how close it is.
#include "shell/hud.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/series.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/gfx/font.h"
#include "services/gfx/model.h"
#include "services/gfx/shader.h"
#include "services/util/math_util.h"
#include "services/util/message.h"
#include "services/util/sim_constants.h"
#include "shell/frame_loop.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/widgets.h"
#include "world/billboards.h"
#include "world/lighting.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <math.h>
#include <ode/ode.h>
#include <stdio.h>
#include <string.h>

// These four switches choose lines of hud_draw_overlay. draw_ping starts on, but its line still
// needs an open socket and a valid own slot.
int draw_fps = 0;
int draw_time = 0;
int draw_ping = 1;
int draw_render_stats = 0;
TextureId tach_texture, shifter_texture, pitboard_texture;

enum { RENDER_STATS = 6, TEXT_SIZE = 1024, OVERLAY_LINES = 50 };

// Largest values seen since start or the last "renderstats": ground polygons, model polygons,
// billboards, decals, texture changes, shader changes; and the model vertices, kept but not shown.
static int32_t s_render_max[RENDER_STATS];
static int32_t s_vertex_max;

// The dial's full side, twice this, comes to the same 0.4668 of the half height as the map's side.
static const float TACH_SIZE = 0.233402513f;     // the dial's half side, of the half height
static const float PITBOARD_SIZE = 0.622717904f; // of the half height
static const float MAP_SIZE = 0.466805025f;      // of the half height
static const float LEAN_SCALE = 0.9336100509462797f;
static const float LEAN_WARNING = 0.6283185307179586f; // 36 degrees
// About 31 steps for half a turn.
static const float ARC_STEPS_PER_RADIAN = 9.867606471697512f;
static const double TITLE_SECONDS = 3.0;
static const double BLUE_BAR_BEHIND = 15.0; // s the viewed rider may be past the gate
static const double BLUE_BAR_CLOSE = 3.0;   // s the rider ahead must be within

// The public drawing functions test this first and return without a context, so the functions that
// only compute figures or text need no GL at all.
static int gl_live(void)
{
    return kova_gl_context_current();
}

// Null both for a slot out of range and for an empty one, so callers test the result instead of
// the slot number.
static Bike *slot_bike(int slot)
{
    return slot >= 0 && slot < MAX_RIDERS ? rider_bikes[slot] : nullptr;
}

// k counts gates from 0, so the last gate a rider passed is gates_passed - 1. A missing bike gives
// -1, which callers treat like a gate with no usable tick.
static int gate_tick(int slot, int k)
{
    Bike *bike = slot_bike(slot);
    return bike ? timing_gate_tick(bike, k) : -1;
}

// Cuts to whole milliseconds and does not round; the tenths are cut from the millis in the same
// way. 83.4565 s gives 83456 ms, so 1 minute, 23 seconds, 456 millis and 4 tenths. Zero and
// negative times give all zeros.
HudTime hud_split_time(double seconds)
{
    long ms = seconds > 0.0 ? (long)(seconds * 1000.0) : 0;
    HudTime t;
    t.minutes = (int)(ms / 60000);
    t.seconds = (int)(ms / 1000 % 60);
    t.millis = (int)(ms % 1000);
    t.tenths = t.millis / 100;
    return t;
}

// A race with no duration takes the laps form even when race_laps is 0, so the buffer gets a text
// whenever size is positive. Minutes are rounded to the nearest.
void hud_race_length_text(char *buffer, int size)
{
    if (size <= 0)
        return;
    int minutes = (int)lround(race_duration_ticks * PHYSICS_TICK / 60.0);
    if (race_duration_ticks > 0 && race_laps > 0)
        snprintf(buffer, (size_t)size, "%d minutes + %d laps", minutes, race_laps);
    else if (race_duration_ticks > 0)
        snprintf(buffer, (size_t)size, "%d minutes", minutes);
    else
        snprintf(buffer, (size_t)size, "%d laps", race_laps);
}

// Degrees clockwise from straight up: 0 rpm gives -135, 8000 gives 0 and 16000 gives 135. There is
// no clamp, so higher revs turn the needle further on.
float hud_needle_degrees(float rpm)
{
    return (rpm * 0.75f / 16000.0f - 0.375f) * 360.0f;
}

// The shifter texture is a grid of 3 by 3 cells, numbered along the rows from the top left. Gear 4
// gives column 1, row 1. Negative gears use cell 0, and gear 9 wraps round to cell 0 again.
void hud_shifter_cell(int gear, int *column, int *row)
{
    int g = gear < 0 ? 0 : gear;
    *column = g % 3;
    *row = g / 3 % 3;
}

// A slot not in the standings gives standings_count, one past the last entry. hud_gap_seconds and
// hud_blue_bar_text reject that index, so it may be passed on to them, but it must not index
// standings directly.
int hud_standings_position(int slot)
{
    for (int i = 0; i < standings_count; i++)
        if (standings[i].slot == slot)
            return i;
    return standings_count;
}

int hud_entry_lap(const StandingsEntry *entry)
{
    return timing_laps_of(entry->gates_passed);
}

// Laps count from 1, and lap 1 is left out, so a rider needs two completed laps before there is a
// best one. Returns the lap's number, or 0 for none. Laps without a positive time are skipped, and
// of two equal times the earlier lap stays.
int hud_best_lap(Bike *bike)
{
    int laps = timing_laps_completed(bike);
    if (laps < 2)
        return 0;
    int best = 0;
    float best_time = 0.0f;
    for (int lap = 2; lap <= laps; lap++) {
        float t = timing_lap_time(bike, lap);
        if (t > 0.0f && (best == 0 || t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    return best;
}

// The gap to the rider one place ahead, or for the leader to the one in second place. It is the
// other's tick minus this rider's, so it is negative for a rider who trails and positive for a
// leader. 0 also stands for no gap known.
float hud_gap_seconds(const StandingsEntry *entries, int count, int k)
{
    if (count < 2 || k < 0 || k >= count)
        return 0.0f;
    const StandingsEntry *me = &entries[k];
    const StandingsEntry *other = &entries[k > 0 ? k - 1 : 1];
    int ticks;
    // With equal gate counts the entries' own ticks are compared, not the bikes' gate ticks. In
    // the final standings the two can differ, as penalty_lines shows.
    if (other->gates_passed == me->gates_passed) {
        ticks = other->tick - me->tick;
    } else {
        // The smaller count decides the last gate both have passed: with 12 and 10 gates passed it
        // is index 9, the tenth gate.
        int gate = (other->gates_passed < me->gates_passed ? other->gates_passed
                                                           : me->gates_passed) - 1;
        int theirs = gate_tick(other->slot, gate), mine = gate_tick(me->slot, gate);
        if (theirs <= 0 || mine <= 0)
            return 0.0f;
        ticks = theirs - mine;
    }
    return (float)(ticks * PHYSICS_TICK);
}

// The buffer must already hold a terminated string. Text that does not fit is cut, and a full
// buffer is left as it is.
static void append(char *buffer, int size, const char *text)
{
    size_t used = strlen(buffer);
    if ((int)used < size - 1)
        snprintf(buffer + used, (size_t)size - used, "%s", text);
}

// k is a place in the standings, not a slot. The text is a run of bike numbers, each with a space
// before it, and stays empty when nobody qualifies.
void hud_blue_bar_text(int k, char *buffer, int size)
{
    if (size <= 0)
        return;
    // Emptied before the other checks, because draw_blue_bar tests the first character and append
    // measures the string already there.
    buffer[0] = '\0';
    int n = normal_lap_gates;
    if (standings_count < 2 || k < 0 || k >= standings_count || n <= 0)
        return;
    const StandingsEntry *v = &standings[k];
    if (v->gates_passed < first_lap_gates)
        return;
    // Only places in front of k are looked at, so a rider the viewed one is about to lap is not
    // named.
    for (int i = 0; i < k; i++) {
        const StandingsEntry *a = &standings[i];
        int ahead = a->gates_passed - v->gates_passed;
        if (ahead <= 0)
            continue;
        // Whole laps back from the gate it passed last, to one the viewed rider has reached.
        int g = a->gates_passed - 1 - n * ((ahead - 1) / n + 1);
        // With 10 gates a lap, 25 gates passed by the rider ahead and 13 by the viewed one, ahead
        // is 12, which takes two laps off: g = 24 - 20 = 4. If the rider ahead was at g before the
        // viewed rider, it has not come up from behind and is skipped.
        int t = gate_tick(v->slot, g);
        if (t < 0 || a->tick < t)
            continue;
        // A rider a few gates ahead on the same lap is mapped to a gate the viewed rider passed
        // nearly a lap ago. Its tick then lies about a lap after t, which fails the 3 second
        // limit, so ordinary rivals ahead stay off the bar.
        if ((v->tick - t) * PHYSICS_TICK > BLUE_BAR_BEHIND ||
            (a->tick - t) * PHYSICS_TICK >= BLUE_BAR_CLOSE)
            continue;
        Bike *bike = slot_bike(a->slot);
        char number[16];
        // At most 7 characters of the number are taken, so with the space and the terminator it
        // fits the 16 bytes.
        snprintf(number, sizeof number, " %.7s", bike ? bike_number(bike) : "");
        append(buffer, size, number);
    }
}

// Angles are in radians clockwise from straight up, since x follows the sine and y the cosine. The
// caller sets up the matrix and the blending that the colours' alpha needs.
void hud_draw_arc_band(float a0, float a1, float inner_radius, float outer_radius,
                       const float inner_colour[4], const float outer_colour[4])
{
    if (!gl_live())
        return;
    // This counts points along the arc, not quads. The 2 added gives at least both ends, so the
    // division by steps - 1 is never by zero. An arc of 45 degrees gives 7 + 2 = 9 points and 8
    // quads.
    int steps = (int)floorf(fabsf(a1 - a0) * ARC_STEPS_PER_RADIAN) + 2;
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < steps; i++) {
        float a = a0 + (a1 - a0) * (float)i / (float)(steps - 1);
        float s = sinf(a), c = cosf(a);
        glColor4fv(inner_colour);
        glVertex3f(inner_radius * s, inner_radius * c, 0.0f);
        glColor4fv(outer_colour);
        glVertex3f(outer_radius * s, outer_radius * c, 0.0f);
    }
    glEnd();
}

// Shows the bike's lean against the ground under it, not against the vertical: a bike square to a
// side slope shows none.
void hud_draw_lean_indicator(Bike *bike)
{
    if (!gl_live() || !terrain || terrain->extent <= 0.0f)
        return;
    dBodyID frame = bike_frame_body(bike);
    const dReal *p = dBodyGetPosition(frame);
    float n[3];
    terrain_normal(terrain, (float)p[0], (float)p[2], n);
    dVector3 local;
    // In the frame's own axes the ground normal has no sideways part when the bike stands square
    // to the ground, so the angle between its x and y parts is the lean.
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], local);
    float a = atan2f((float)local[0], (float)local[1]);
    float red = fabsf(a) > LEAN_WARNING ? 1.0f : 0.0f;
    // The band fades from clear at its inner edge to a quarter opaque at its outer one.
    const float inner[4] = {red, 0.0f, 0.0f, 0.0f};
    const float outer[4] = {red, 0.0f, 0.0f, 0.25f};
    float s = LEAN_SCALE * view_half_height;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glScalef(s, s, s);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The band grows upward from the horizontal, on the left for a positive angle and on the right
    // for a negative one. Its length equals the lean, so at 0 it has none.
    if (a >= 0.0f)
        hud_draw_arc_band(a - PI / 2, -PI / 2, 0.5f, 1.0f, inner, outer);
    else
        hud_draw_arc_band(PI / 2, a + PI / 2, 0.5f, 1.0f, inner, outer);
    glDisable(GL_BLEND);
    glPopMatrix();
}

// A textured quad from (x0, y0) to (x1, y1) showing the texture from (s0, t0) at the top left
// to (s1, t1) at the bottom right.
static void textured_quad(TextureId texture, float x0, float y0, float x1, float y1, float s0,
                          float t0, float s1, float t1)
{
    // Blending and texturing are left on at the end; call untextured before drawing in plain
    // colours.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Counted by hand for the "Texture Changes" figure of the render stats.
    frame_texture_change_count++;
    // The texture is multiplied by the current colour, so white shows it unchanged.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y0, -1.0f);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y0, -1.0f);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y1, -1.0f);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y1, -1.0f);
    glEnd();
}

// Without this, shapes drawn after a textured quad would be tinted by whatever texel the last
// texture coordinate picks.
static void untextured(void)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// The dial sits in the bottom right corner. Depth testing is off in hud_draw, so the order of
// drawing decides what covers what: dial, needle, then the gear cell over the middle.
static void draw_tachometer(Bike *bike)
{
    float hw = view_half_width, hh = view_half_height;
    float s = TACH_SIZE * hh;
    float cx = hw - s, cy = -hh + s;
    textured_quad(tach_texture, hw - 2 * s, -hh, hw, -hh + 2 * s, 0, 0, 1, 1);

    untextured();
    glPushMatrix();
    glTranslatef(cx, cy, -1.0f);
    // Negated because glRotatef turns anticlockwise for positive angles while the needle's angle
    // runs clockwise.
    glRotatef(-hud_needle_degrees(bike_engine_rpm(bike)), 0, 0, 1);
    glColor3f(0.75f, 0.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.75f * s, 0.0f);
    glVertex3f(-0.1f * s, 0.25f * s, 0.0f);
    glVertex3f(0.1f * s, 0.25f * s, 0.0f);
    glEnd();
    glPopMatrix();

    int column, row;
    hud_shifter_cell(bike_gear(bike), &column, &row);
    float half = s / 3;
    textured_quad(shifter_texture, cx - half, cy - half, cx + half, cy + half, column / 3.0f,
                  row / 3.0f, (column + 1) / 3.0f, (row + 1) / 3.0f);
}

// Moves the text origin one line down (and dx across) in the current text scale.
static void next_line(float dx)
{
    // The moves add up in the current matrix, so callers bracket their lines with a push and a
    // pop.
    glTranslatef(dx, -1.0f, 0.0f);
}

static void draw_pitboard(Bike *bike, int k)
{
    float hw = view_half_width, hh = view_half_height;
    float p = PITBOARD_SIZE * hh;
    // Only the strip of the texture from 0.1875 to 0.875 is drawn, at the height it would have on
    // a full square of side p: 1 - 0.875 = 0.125 and 1 - 0.1875 = 0.8125. Changing one pair
    // without the other stretches the board.
    textured_quad(pitboard_texture, -hw, -hh + 0.125f * p, -hw + p, -hh + 0.8125f * p, 0, 0.1875f,
                  1, 0.875f);

    char text[TEXT_SIZE];
    glPushMatrix();
    glTranslatef(-hw + 0.37109375f * p, -hh + 0.6796875f * p, -1.0f);
    float scale = 0.0703125f * p;
    glScalef(scale, scale, scale);
    font_draw_text(0, 0, 0, 1, bike_number(bike));
    glTranslatef(0.0f, -2.0f, 0.0f);
    // Scales everything below the number, line steps included; the two-line move before it is
    // still in the smaller size.
    glScalef(1.25f, 1.25f, 1.25f);

    if (time_trial)
        snprintf(text, sizeof text, "P%d", k + 1);
    else
        snprintf(text, sizeof text, "L%d P%d", timing_laps_completed(bike) + 1, k + 1);
    font_draw_text(0, 0, 0, 1, text);
    next_line(0.0f);
    // The sign is printed for gains too, so a trailing rider reads a minus and the leader a plus.
    snprintf(text, sizeof text, "%+.1f ", hud_gap_seconds(standings, standings_count, k));
    font_draw_text(0, 0, 0, 1, text);
    // The lap times are longer lines, so they start two units further left.
    next_line(-2.0f);

    double last = 0.0, best = 0.0;
    if (time_trial) {
        last = last_lap_ticks * PHYSICS_TICK;
        best = best_lap_ticks * PHYSICS_TICK;
    } else {
        // The first lap is not shown as a last lap, just as hud_best_lap leaves it out.
        if (timing_laps_completed(bike) > 1)
            last = timing_lap_time(bike, -1);
        int d = hud_best_lap(bike);
        best = d > 0 ? timing_lap_time(bike, d) : 0.0;
    }
    // 0 means no time. The step down happens only when this line is drawn, so the best time moves
    // up into its place otherwise.
    if (last > 0.0) {
        HudTime t = hud_split_time(last);
        snprintf(text, sizeof text, "Last - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        font_draw_text(0, 0, 0, 1, text);
        next_line(0.0f);
    }
    if (best > 0.0) {
        HudTime t = hud_split_time(best);
        snprintf(text, sizeof text, "Best - %d:%02d.%d", t.minutes, t.seconds, t.tenths);
        font_draw_text(0, 0, 0, 1, text);
    }
    glPopMatrix();
}

static void draw_blue_bar(int k)
{
    char text[TEXT_SIZE];
    hud_blue_bar_text(k, text, sizeof text);
    if (!text[0])
        return;
    float hw = view_half_width, hh = view_half_height;
    // The window is 2 * hh high, so the bar is one thirtieth of it. The pitboard starts just
    // above, at about 0.078 of hh against the bar's 0.067.
    float line = hh / 15.0f;
    glPushMatrix();
    glTranslatef(-hw, -hh, -1.0f);
    glScalef(line, line, line);
    // The window's width in the scaled units, so the bar spans it and the text is centred on it.
    float across = 2.0f * hw / line;
    widget_fill_rect(0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f, across, 1.0f);
    font_draw_text_centred(1, 1, 1, 1, 0.0f, across, text);
    glPopMatrix();
}

// Must be called between glBegin(GL_QUADS) and glEnd. v is negated because it grows down the map
// while GL's y grows up.
static void map_square(float u, float v, float half, float r, float g, float b)
{
    glColor3f(r, g, b);
    glVertex3f(u - half, -v - half, 0.0f);
    glVertex3f(u + half, -v - half, 0.0f);
    glVertex3f(u + half, -v + half, 0.0f);
    glVertex3f(u - half, -v + half, 0.0f);
}

// Gives fractions of the terrain's side, not clamped. The caller must have checked that terrain
// exists and its extent is positive.
static void map_position(Bike *bike, float *u, float *v)
{
    const dReal *p = dBodyGetPosition(bike_frame_body(bike));
    *u = (float)p[0] / terrain->extent;
    *v = (float)p[2] / terrain->extent;
}

// The viewed rider's arrow: black under red, tip along the bike's heading on the ground.
static void map_arrow(Bike *bike)
{
    // Indexed by layer, triangle, corner and then x and y, in map units with y downward, so the
    // tip has the negative y. The larger first layer shows as a black rim round the red one.
    static const float shapes[2][2][3][2] = {
        {{{0, -0.03515625f}, {-0.03515625f, 0.03515625f}, {0.03515625f, 0.03515625f}},
         {{0, -0.03515625f}, {-0.0234375f, 0.05859375f}, {0.0234375f, 0.05859375f}}},
        {{{0, -0.0234375f}, {-0.0234375f, 0.0234375f}, {0.0234375f, 0.0234375f}},
         {{0, -0.0234375f}, {-0.01171875f, 0.046875f}, {0.01171875f, 0.046875f}}},
    };
    const dReal *r = dBodyGetRotation(bike_frame_body(bike));
    // Minus the third rotation column, on the ground; map y runs along world z.
    float fx = (float)-r[2], fz = (float)-r[10];
    // A bike pointing straight up or down has no heading on the ground; it gets no arrow and the
    // division below is avoided.
    float len = sqrtf(fx * fx + fz * fz);
    if (len <= 0.0f)
        return;
    float s = fx / len, c = -fz / len; // turns the map's up (0, -1) onto (fx, fz)
    float u, v;
    map_position(bike, &u, &v);
    glBegin(GL_TRIANGLES);
    for (int layer = 0; layer < 2; layer++) {
        glColor3f(layer ? 1.0f : 0.0f, 0.0f, 0.0f);
        for (int tri = 0; tri < 2; tri++)
            for (int i = 0; i < 3; i++) {
                float x = shapes[layer][tri][i][0], y = shapes[layer][tri][i][1];
                float mx = c * x - s * y, my = s * x + c * y;
                glVertex3f(u + mx, -(v + my), 0.0f);
            }
    }
    glEnd();
}

static void draw_track_map(int viewed)
{
    if (!track_map_texture || !terrain || terrain->extent <= 0.0f)
        return;
    float hw = view_half_width, hh = view_half_height;
    float m = MAP_SIZE * hh;
    textured_quad(track_map_texture, hw - m, hh - m, hw, hh, 0, 0, 1, 1);
    untextured();

    // Map units from its top-left corner, the second one down the map.
    glPushMatrix();
    glTranslatef(hw - m, hh, -1.0f);
    glScalef(m, m, m);
    glBegin(GL_QUADS);
    // Black squares twice the size go down first for all bikes and become the rims of the coloured
    // ones. A bike not in the standings stays plain black.
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (Bike *bike = rider_bikes[slot]) {
            float u, v;
            map_position(bike, &u, &v);
            map_square(u, v, 1.0f / 64, 0, 0, 0);
        }
    // Goes from last place to first so that the leader's green square lies on top where riders
    // bunch up.
    for (int i = standings_count - 1; i >= 0; i--) {
        Bike *bike = slot_bike(standings[i].slot);
        if (!bike)
            continue;
        float u, v, grey = 0.25f;
        map_position(bike, &u, &v);
        if (i == 0)
            map_square(u, v, 1.0f / 128, 0, 1, 0);
        else if (timing_is_finished(bike))
            map_square(u, v, 1.0f / 128, grey, grey, grey);
        else
            map_square(u, v, 1.0f / 128, 1, 1, 1);
    }
    glEnd();
    // Drawn after glEnd because map_arrow opens a glBegin of its own.
    if (Bike *bike = slot_bike(viewed))
        map_arrow(bike);
    glPopMatrix();
}

// The name of the points-series event under way; null outside a series.
static const char *active_series_event(void)
{
    // Both indices are checked against their lists before use, so a negative or outdated one
    // counts as no event.
    if (!series_list || series_active < 0 || series_active >= series_count)
        return nullptr;
    const Series *series = &series_list[series_active];
    if (series_active_event < 0 || series_active_event >= series->event_count)
        return nullptr;
    return series->events[series_active_event].name;
}

static void draw_race_title(void)
{
    double t = current_tick * PHYSICS_TICK;
    // Past this test at least one of the two names exists, so the branch without an event can rely
    // on track_long_name.
    if (t >= TITLE_SECONDS || (!track_long_name && !active_series_event()))
        return;
    // Fully opaque for the first two seconds, then fading over the last one: at 2.4 s alpha is
    // 0.6.
    float alpha = (float)(TITLE_SECONDS - t);
    alpha = alpha > 1.0f ? 1.0f : alpha;
    char length[128];
    hud_race_length_text(length, sizeof length);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glScalef(0.1f, 0.1f, 0.1f);
    if (const char *event = active_series_event()) {
        font_draw_text_centred_shadowed(1, 1, 1, alpha, -10.0f, 10.0f, event);
    } else {
        font_draw_text_centred_shadowed(1, 1, 1, alpha, -10.0f, 10.0f, track_long_name);
        next_line(0.0f);
        font_draw_text_centred_shadowed(1, 1, 1, alpha, -10.0f, 10.0f, length);
    }
    glPopMatrix();
}

// The map and the title are drawn even when the viewed slot has no bike. All GL state changed here
// is put back at the end, so each push must keep its pop.
void hud_draw(int viewed)
{
    if (!gl_live())
        return;
    // The colour buffer group holds the blend function and the texture group the bindings and
    // environment mode, both of which textured_quad changes.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    if (Bike *bike = slot_bike(viewed)) {
        draw_tachometer(bike);
        int k = hud_standings_position(viewed);
        draw_pitboard(bike, k);
        draw_blue_bar(k);
        // The lean band has no texture coordinates, so texturing must be off whatever the text
        // before it left set.
        untextured();
        if (settings.lean_indicator.index == 1)
            hud_draw_lean_indicator(bike);
    }
    draw_track_map(viewed);
    draw_race_title();
    glPopMatrix();
    glPopAttrib();
}

// The results table's rows: the final standings once they exist, else the live ones.
static const StandingsEntry *results_rows(int *count)
{
    *count = results_final ? final_standings_count : standings_count;
    // Rows and count are picked by the same flag and must be used together, as the two lists can
    // differ in length.
    return results_final ? final_standings : standings;
}

// The slot must have a bike; draw_results skips rows without one. k is the place in the rows,
// while drawn counts the rows shown and picks the striped ones.
static void results_row(const StandingsEntry *rows, int count, int k, int drawn, int viewed)
{
    Bike *bike = slot_bike(rows[k].slot);
    char text[TEXT_SIZE];
    float grey = rows[k].slot == viewed ? 1.0f : 0.75f;
    if (drawn & 1)
        widget_fill_rect(1, 1, 1, 0.25f, 0.0f, 0.0f, 17.0f, 1.0f);
    snprintf(text, sizeof text, "%3.7s", bike_number(bike));
    font_draw_text_right_shadowed(grey, grey, grey, 1, 2.0f, text);
    snprintf(text, sizeof text, "L%d", hud_entry_lap(&rows[k]));
    font_draw_text_right_shadowed(grey, grey, grey, 1, 4.25f, text);
    float gap = hud_gap_seconds(rows, count, k);
    // A trailing rider's negative gap is shown without its sign, and the leader's positive one as
    // 0.
    snprintf(text, sizeof text, "%7.3f", gap < 0.0f ? -gap : 0.0f);
    font_draw_text_right_shadowed(grey, grey, grey, 1, 9.0f, text);
    int best = hud_best_lap(bike);
    // With no best lap the row shows 0:00.000 and (0).
    HudTime t = hud_split_time(best > 0 ? timing_lap_time(bike, best) : 0.0);
    snprintf(text, sizeof text, "%d:%02d.%03d", t.minutes, t.seconds, t.millis);
    font_draw_text_right_shadowed(grey, grey, grey, 1, 14.5f, text);
    snprintf(text, sizeof text, "(%d)", best);
    font_draw_text_right_shadowed(grey, grey, grey, 1, 17.0f, text);
}

// The penalties of the final results, at half size: one red line per rider who cut the track.
static void penalty_lines(void)
{
    char text[TEXT_SIZE];
    for (int i = 0; i < final_standings_count; i++) {
        const StandingsEntry *e = &final_standings[i];
        Bike *bike = slot_bike(e->slot);
        if (!bike)
            continue;
        int passed = bike->gates_passed;
        int own_tick = passed > 0 ? timing_gate_tick(bike, passed - 1) : 0;
        // A penalty shows as a final tick later than the one at the bike's own last gate; riders
        // without that difference get no line.
        if (own_tick >= e->tick)
            continue;
        // Gates taken off in the final standings are turned into whole laps: 50 passed against 40
        // in the entry, at 10 a lap, is one lap.
        int laps = normal_lap_gates > 0 ? (passed - e->gates_passed) / normal_lap_gates : 0;
        int n = snprintf(text, sizeof text, "%3.7s penalized ", bike_number(bike));
        // snprintf returns the length it wanted, not what it wrote, so n is checked before it is
        // used as an offset.
        if (laps > 0 && n >= 0 && n < (int)sizeof text)
            n += snprintf(text + n, sizeof text - (size_t)n, "%d %s ", laps,
                          laps == 1 ? "lap" : "laps");
        if (n >= 0 && n < (int)sizeof text)
            snprintf(text + n, sizeof text - (size_t)n, "%.2f seconds for cutting track",
                     (e->tick - own_tick) * PHYSICS_TICK);
        font_draw_text_shadowed(1, 0, 0, 1, text);
        next_line(0.0f);
    }
}

// The results table once the leader has finished; 1 when it was drawn.
static int draw_results(int viewed)
{
    if (standings_count <= 0)
        return 0;
    // The live standings decide whether the table appears, even when its rows then come from the
    // final ones.
    Bike *leader = slot_bike(standings[0].slot);
    if (!leader || !timing_is_finished(leader))
        return 0;
    int count;
    const StandingsEntry *rows = results_rows(&count);
    glPushMatrix();
    widget_fill_rect(0, 0, 0, 0.25f, 0.0f, 1.0f, 17.0f, -0.5f);
    font_draw_text_centred_shadowed(1, 1, 1, 1, 0.0f, 17.0f,
                                    results_final ? "Final Results" : "Unofficial Results");
    // The headings are laid out at half size, so their 0 to 34 covers the table's width of 17. The
    // pop undoes their line step, and the half line after it makes room for them again.
    glPushMatrix();
    glScalef(0.5f, 0.5f, 0.5f);
    next_line(0.0f);
    static const struct {
        const char *text;
        float x0, x1;
    } headings[] = {{"No.", 0, 4}, {"Lap", 4, 8.5f}, {"Gap", 8.5f, 19}, {"Best Time", 19, 29},
                    {"BLap", 29, 34}};
    for (const auto &h : headings)
        font_draw_text_centred_shadowed(1, 1, 1, 1, h.x0, h.x1, h.text);
    glPopMatrix();
    glTranslatef(0.0f, -0.5f, 0.0f);

    // Counted apart from k so the stripes keep alternating when unfinished riders are skipped.
    int drawn = 0;
    for (int k = 0; k < count; k++) {
        Bike *bike = slot_bike(rows[k].slot);
        if (!bike || !timing_is_finished(bike))
            continue;
        next_line(0.0f);
        results_row(rows, count, k, drawn++, viewed);
    }
    if (results_final && count > 0) {
        next_line(0.0f);
        char text[TEXT_SIZE];
        HudTime t = hud_split_time((rows[0].tick - race_start_tick) * PHYSICS_TICK);
        snprintf(text, sizeof text, "Total Race Time: %d:%02d.%03d", t.minutes, t.seconds,
                 t.millis);
        font_draw_text_shadowed(0.75f, 0.75f, 0.75f, 1, text);
        glTranslatef(0.0f, -2.0f, 0.0f);
        glScalef(0.5f, 0.5f, 0.5f);
        penalty_lines();
    }
    glPopMatrix();
    return 1;
}

static void overlay_line(const char *text)
{
    font_draw_text_white_shadowed(text);
    next_line(0.0f);
}

static void render_stats_lines(void)
{
    static const char *const labels[RENDER_STATS] = {
        "Ground polygons", "Model polygons",  "Billboards",
        "Decals",          "Texture Changes", "Shader Changes",
    };
    // The order must match labels and s_render_max, which share the index.
    const int32_t now[RENDER_STATS] = {
        terrain ? terrain->ground_polygons : 0, frame_triangle_count, frame_billboard_count,
        terrain ? terrain->decals_drawn : 0,    frame_texture_change_count,
        shader_change_count,
    };
    // The maxima grow only in frames that draw these lines, since nothing else updates them.
    if (frame_vertex_count > s_vertex_max)
        s_vertex_max = frame_vertex_count;
    char text[TEXT_SIZE];
    for (int i = 0; i < RENDER_STATS; i++) {
        if (now[i] > s_render_max[i])
            s_render_max[i] = now[i];
        snprintf(text, sizeof text, "%s - %d max=%d", labels[i], now[i], s_render_max[i]);
        overlay_line(text);
    }
}

void hud_clear_render_maxima(void)
{
    for (int32_t &m : s_render_max)
        m = 0;
    s_vertex_max = 0;
}

// Cuts toward zero and keeps the sign, so a server tick behind the local one gives a negative
// offset.
static int ticks_to_ms(int ticks)
{
    return (int)(ticks * PHYSICS_TICK * 1000.0);
}

void hud_draw_overlay(int viewed)
{
    // The extremes belong to the frames since the last overlay, drawn or not.
    double longest = frame_time_max;
    // Reset before the context test, so frames without GL do not pile up in the next figure. A
    // maximum of 0 also means no frame time yet.
    frame_time_min = 1.0;
    frame_time_max = 0.0;
    if (!gl_live())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    widget_begin_text_frame(OVERLAY_LINES);
    glTranslatef(0.25f, -0.25f, 0.0f);
    // The other lines start to the right of the 17 wide table when it is drawn; otherwise the
    // small inset made for it is undone.
    if (draw_results(viewed))
        glTranslatef(17.5f, 0.0f, 0.0f);
    else
        glTranslatef(-0.25f, 0.25f, 0.0f);

    char text[TEXT_SIZE];
    // No figure before a frame time exists: the first frame has none.
    if (draw_fps && longest > 0.0) {
        // Taken from the longest frame, so it is the worst rate and not the average: 0.03 s gives
        // 33.
        snprintf(text, sizeof text, "FPS - %d", (int)(1.0 / longest));
        overlay_line(text);
    }
    if (draw_time) {
        // Negative before the start, where the time is held at 0.
        int ticks = current_tick - race_start_tick;
        HudTime t = hud_split_time((ticks > 0 ? ticks : 0) * PHYSICS_TICK);
        snprintf(text, sizeof text, "Time - %d:%02d.%d ", t.minutes, t.seconds, t.tenths);
        overlay_line(text);
    }
    if (draw_ping && net_socket != -1 && net_my_slot >= 0 && net_my_slot < MAX_RIDERS) {
        snprintf(text, sizeof text, "Ping - %dms (%dms offset)", ticks_to_ms(net_pings[net_my_slot]),
                 ticks_to_ms(net_server_tick - current_tick));
        overlay_line(text);
    }
    if (draw_render_stats)
        render_stats_lines();
    // Runs from the oldest shown message to the newest, which is just before next. The index can
    // go below zero and % keeps the sign, hence the second wrap: in a ring of 8 with next 1 and i
    // 3, -3 becomes 5.
    for (int i = message_log.shown - 1; i >= 0; i--) {
        int line = ((message_log.next - 1 - i) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) %
                   MESSAGE_LOG_LINES;
        overlay_line(message_log.lines[line]);
    }
    widget_end();
    glPopAttrib();
}
