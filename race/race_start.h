// Rider slots, the gate choices and race start: one race lives from one race_start to the next.
#pragma once

#include "race/rider_slots.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"

#include <stdint.h>

struct Bike;

enum GateChoice {
    GATE_EMPTY = 0,
    GATE_HUMAN = 1,
    GATE_ROBOT = 2,
    GATE_ROBOT_2STROKE = 3,
    GATE_ROBOT_4STROKE = 4,
    GATE_NETWORK = 5,
    GATE_ROSTER_BASE = 1000, // + the robot's number
};

// One race, from one race_start to the next: cleared as the start sets it up. Ticks.
struct RaceRecord {
    int race_gate_ready_tick; // robots hold on the gate and rev until then
    int race_start_tick;      // gate drop
    int race_duration_ticks;  // 0: a race of laps only
    int race_laps;
    int race_halfway_lap;
    int race_finish_lap;
    int time_trial;              // the race was started without gate choices (time trial, practice)
    float false_start_origin[3]; // the player's frame right after placement
    int false_start_hold;        // ticks the player is still held after a false start
    int gate_drop_logged;        // the first tick after the drop was logged
};
extern RaceRecord race_record;
// The fields by their own names, for the modules that read them.
extern int &race_gate_ready_tick;
extern int &race_start_tick;
extern int &race_duration_ticks;
extern int &race_laps;
extern int &race_halfway_lap;
extern int &race_finish_lap;
extern int &time_trial;
extern float (&false_start_origin)[3];
extern int &false_start_hold;

// The time trial's laps: kept from one time trial's start to the next.
extern int best_lap_ticks, last_lap_ticks;
// Where the free camera starts: above the viewed bike after each start.
extern float free_camera_position[3];

enum { ROSTER_SIZE = 80, PERSONALITIES = 5 };

// One robot: texts; a null texture keeps the definition's own.
struct RosterEntry {
    const char *number;
    const char *personality;
    const char *bike;
    const char *body_texture;
    const char *head_texture;
    const char *bike_texture;
    const char *wheel_texture;
};
extern const RosterEntry robot_roster[ROSTER_SIZE];

// Strategies are the planner's; row 0 means "not a robot" and is never given.
struct Personality {
    const char *name;
    int strategy_close;   // behind, or leading by at most lead_threshold
    int strategy_leading; // leading by more
    float lead_threshold; // s
    float reaction_min, reaction_max; // s, start reaction
};
extern const Personality personalities[PERSONALITIES];

// The roster's order for a race started at tick seed: row of the k-th robot at order[k].
void roster_shuffle(uint32_t seed, int order[ROSTER_SIZE]);
// Rows 1-4 by exact name; an unknown name is logged and gets row 1.
void autopilot_set_personality(Bike *bike, const char *name);

// The line files by skill, and the skill whose lines are loaded (-1: none).
struct LineFileNames {
    const char *names[3];
    int loaded_skill;
};
extern LineFileNames line_file_names;

// gate_choices: 40 GateChoice, or null for a time trial. 0 when no track could be loaded.
int race_start(const int *gate_choices, int play_against_demo, int record_demo, int duration_ticks,
               int laps, int skill);

// Time trial and practice: the player's bike alone, back at the start of its lap.
void race_place_practice_bike(void);
