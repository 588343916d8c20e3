// Rider slots, the gate choices and race start: one race lives from one race_start to the next.
#pragma once

#include "services/util/sim_constants.h"

#include <stdint.h>

struct Bike;

enum RiderKind {
    SLOT_PLAYER = 0,    // the local player's controls drive the bike
    SLOT_REMOTE = 1,    // driven by received or recorded states; also an empty slot
    SLOT_AUTOPILOT = 2,
};

enum GateChoice {
    GATE_EMPTY = 0,
    GATE_HUMAN = 1,
    GATE_ROBOT = 2,
    GATE_ROBOT_2STROKE = 3,
    GATE_ROBOT_4STROKE = 4,
    GATE_NETWORK = 5,
    GATE_ROSTER_BASE = 1000, // + the robot's number
};

extern Bike *rider_bikes[MAX_RIDERS];
extern int rider_kinds[MAX_RIDERS];
extern int viewed_slot; // the slot that camera, HUD and sound follow

extern int current_tick;    // race clock in ticks
extern int race_start_tick; // gate drop
extern int race_finish_lap;
extern int time_trial; // the race was started without gate choices (time trial, practice)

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
