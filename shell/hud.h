// The HUD over the 3-D view and the text overlay: tachometer and shifter, pitboard, the blue
// bar, the lean indicator, the track map, the race title, the results table, the frame-rate,
// clock, ping and render figures and the message lines.
#pragma once

#include "services/gfx/texture.h"

struct Bike;
struct StandingsEntry;

extern int draw_fps, draw_time, draw_ping, draw_render_stats; // overlay switches
extern TextureId tach_texture, shifter_texture, pitboard_texture;

void hud_draw(int viewed_slot);
// The render figures' maxima start again from 0.
void hud_clear_render_maxima(void);
void hud_draw_overlay(int viewed_slot);

// A quad strip along the arc from a0 to a1 (radians from +y toward +x), inner vertices in the
// inner colour, outer ones in the outer colour (RGBA).
void hud_draw_arc_band(float a0, float a1, float inner_radius, float outer_radius,
                       const float inner_colour[4], const float outer_colour[4]);
void hud_draw_lean_indicator(Bike *bike);

// The helpers the drawing is made of; none needs a GL context.

// "%d minutes + %d laps", "%d minutes" or "%d laps" for the race of race_start.
void hud_race_length_text(char *buffer, int size);

// A time split as the HUD shows it, from the milliseconds truncated; negative times are 0.
struct HudTime {
    int minutes, seconds, tenths, millis;
};
HudTime hud_split_time(double seconds);

// Degrees clockwise from straight up: -135 at 0 rpm, 0 at 8000, 135 at 16000.
float hud_needle_degrees(float rpm);
// The cell of the 3 x 3 shifter picture that shows gear (0 = first).
void hud_shifter_cell(int gear, int *column, int *row);

// The slot's index in the live standings; the count when it is not there.
int hud_standings_position(int slot);
// The lap a standings entry is on: 0 before the first lap line.
int hud_entry_lap(const StandingsEntry *entry);
// Among laps 2 .. laps completed, the one with the smallest time that is not 0, the earlier on
// ties; 0 with fewer than 2 laps completed.
int hud_best_lap(Bike *bike);
// Seconds between entry k and the one ahead of it (the leader: the second), at the last gate
// both have passed: positive for a lead, negative behind, 0 alone or without both ticks.
float hud_gap_seconds(const StandingsEntry *entries, int count, int k);
// " 12 7": the numbers of the riders ahead of entry k who are about to lap it; empty when none.
void hud_blue_bar_text(int k, char *buffer, int size);
