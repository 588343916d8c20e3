// Race start. Races cannot be set up yet: race_start loads no track and builds no bikes, so it
// fails and the game stays on its title screen. The rider slots and race globals exist already.
#include "race/race_start.h"

Bike *rider_bikes[MAX_RIDERS];
int rider_kinds[MAX_RIDERS];
int viewed_slot;

int current_tick;
int race_start_tick;
int race_finish_lap;
int time_trial;

LineFileNames line_file_names = {{"lines_novice", "lines_amateur", "lines_expert"}, -1};

int race_start(const int *gate_choices, int play_against_demo, int record_demo, int duration_ticks,
               int laps, int skill)
{
    (void)gate_choices;
    (void)play_against_demo;
    (void)record_demo;
    (void)duration_ticks;
    (void)laps;
    (void)skill;
    return 0;
}

void race_place_practice_bike(void)
{
}
