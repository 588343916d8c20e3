// Race start: the rider slots, the robot roster and the personalities, and the building of one
// race from the gate choices.
//
// A race lives from one race_start to the next: every start destroys the previous race's bikes
// and sounds before anything else, so a failed start leaves no rider behind. The random
// generator is reseeded from the old race clock, and the roster shuffle and the gate drop are
// the first two draws; the robots' start timing draws after them, so a demo or a server that
// knows the clock knows the field.
//
// Placement drops each bike onto the ground sample under its spot and lifts it a quarter foot
// at a time until nothing touches, probing without contact joints so that the first world step
// of the race sees no stale contacts.
#include "race/race_start.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_steering.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/engine_sound.h"
#include "race/autopilot_plan.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/series.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_scan.h"
#include "services/gfx/model.h"
#include "services/gfx/texture.h"
#include "services/settings/settings.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "services/util/rng.h"
#include "world/roost.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The names below are references into this one object, so assigning an empty record in race_start
// clears them all at once. Any value of the new race must therefore be set after that assignment.
RaceRecord race_record; // cleared at race start
int &race_gate_ready_tick = race_record.race_gate_ready_tick;
int &race_start_tick = race_record.race_start_tick;
int &race_duration_ticks = race_record.race_duration_ticks;
int &race_laps = race_record.race_laps;
int &race_halfway_lap = race_record.race_halfway_lap;
int &race_finish_lap = race_record.race_finish_lap;
int &time_trial = race_record.time_trial;
float (&false_start_origin)[3] = race_record.false_start_origin;
int &false_start_hold = race_record.false_start_hold;

// A time trial start clears both; race_place_practice_bike clears the last lap and keeps the best.
int best_lap_ticks, last_lap_ticks;
float free_camera_position[3];

// The names are indexed by skill, 0 to 2. The -1 is the loaded skill before any race: race_start
// then has no lines to save.
LineFileNames line_file_names = {{"lines_novice", "lines_amateur", "lines_expert"}, -1};

// The second column must name a row of personalities, or autopilot_set_personality falls back to
// row 1. The third is searched for "125" and "250" when a gate asks for a two-stroke or
// four-stroke robot, so a new bike name without either is never found that way. A null texture is
// handed to bike_create as it is.
const RosterEntry robot_roster[ROSTER_SIZE] = {
    {"20", "pellun", "bk125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"21", "pellun", "bk125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"22", "pellun", "bk125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"23", "pellun", "bk125",
     "@rider_body-alt1.png", nullptr, "@bk125-alt1.png", "@wheels-alt1.png"},
    {"24", "pellun", "bk125", "@rider_body-alt1.png", nullptr, nullptr, nullptr},
    {"25", "pellun", "dn125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"26", "pellun", "dn125", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"27", "pellun", "dn125",
     "@rider_body-alt1.png", "@rider_head-alt2.png", "@dn125-alt1.png", "@wheels-alt1.png"},
    {"28", "pellun", "dn125", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"29", "pellun", "dn125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"30", "pellun", "av125", "@rider_body-alt3.png", nullptr, nullptr, nullptr},
    {"31", "pellun", "av125",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@av125-alt1.png", "@wheels-alt1.png"},
    {"32", "pellun", "av125", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"33", "pellun", "av125", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"34", "pellun", "av125", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"35", "pellun", "cz125",
     "@rider_body-alt1.png", nullptr, "@cz125-alt1.png", "@wheels-alt1.png"},
    {"36", "pellun", "cz125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"37", "pellun", "cz125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"38", "pellun", "cz125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"39", "pellun", "cz125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"40", "vorka", "av250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"41", "vorka", "av250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"42", "vorka", "av250", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"43", "vorka", "av250", nullptr, nullptr, nullptr, nullptr},
    {"44", "vorka", "av250", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"45", "vorka", "bk250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"46", "vorka", "bk250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"47", "vorka", "bk250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"48", "vorka", "bk250f", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"49", "vorka", "bk250f", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"50", "vorka", "cz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"51", "vorka", "cz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "vorka", "cz250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"53", "vorka", "cz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"54", "vorka", "dn250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"55", "vorka", "dn250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"56", "vorka", "dn250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"57", "vorka", "dn250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"58", "vorka", "dn250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"59", "vorka", "dn250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "pellun", "av250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"61", "pellun", "av250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"62", "pellun", "av250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"63", "pellun", "av250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"64", "pellun", "av250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"65", "pellun", "bk250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"66", "pellun", "bk250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"67", "pellun", "bk250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "pellun", "bk250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"69", "pellun", "bk250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"70", "pellun", "cz250", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"71", "pellun", "cz250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"72", "pellun", "cz250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"73", "pellun", "cz250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"74", "pellun", "cz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"75", "pellun", "dn250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "pellun", "dn250f", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"77", "pellun", "dn250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"78", "pellun", "dn250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"79", "pellun", "dn250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "asdor", "av250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@av250-alt1.png", "@wheels-alt1.png"},
    {"81", "asdor", "av250",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@av250-alt2.png", "@wheels-alt2.png"},
    {"82", "asdor", "av250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@av250-alt1.png", "@wheels-alt1.png"},
    {"83", "asdor", "av250",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@av250-alt2.png", "@wheels-alt2.png"},
    {"84", "asdor", "av250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@av250-alt1.png", "@wheels-alt1.png"},
    {"85", "asdor", "bk250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@bk250f-alt1.png", "@wheels-alt1.png"},
    {"86", "asdor", "bk250f",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@bk250f-alt2.png", "@wheels-alt2.png"},
    {"87", "asdor", "bk250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@bk250f-alt1.png", "@wheels-alt1.png"},
    {"88", "asdor", "bk250f",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@bk250f-alt2.png", "@wheels-alt2.png"},
    {"89", "asdor", "bk250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@bk250f-alt1.png", "@wheels-alt1.png"},
    {"90", "asdor", "dn250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@dn250f-alt1.png", "@wheels-alt1.png"},
    {"91", "asdor", "dn250f",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@dn250f-alt2.png", "@wheels-alt2.png"},
    {"92", "asdor", "dn250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@dn250f-alt1.png", "@wheels-alt1.png"},
    {"93", "asdor", "dn250f",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@dn250f-alt2.png", "@wheels-alt2.png"},
    {"94", "asdor", "dn250f",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@dn250f-alt1.png", "@wheels-alt1.png"},
    {"95", "asdor", "cz250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@cz250-alt1.png", "@wheels-alt1.png"},
    {"96", "asdor", "cz250",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@cz250-alt2.png", "@wheels-alt2.png"},
    {"97", "asdor", "cz250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@cz250-alt1.png", "@wheels-alt1.png"},
    {"98", "asdor", "cz250",
     "@rider_body-alt2.png", "@rider_head-alt2.png", "@cz250-alt2.png", "@wheels-alt2.png"},
    {"99", "asdor", "cz250",
     "@rider_body-alt1.png", "@rider_head-alt1.png", "@cz250-alt1.png", "@wheels-alt1.png"},
};

// Row order matters: row 0 is never matched by name, and row 1 is the fallback for an unknown
// name.
const Personality personalities[PERSONALITIES] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"vorka", 0, 0, 1.0f, 0.2f, 0.4f},
    {"pellun", 2, 1, 10.0f, 0.2f, 0.4f},
    {"asdor", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

// Ticks run at 128 a second, so GATE_READY_TICK is 5 s into the race.
enum {
    TIME_TRIAL_START_TICK = 38400, // 300 s on the clock
    GATE_READY_TICK = 640,
    // Stands for the finish and halfway laps of a race by time, whose lap count is not known at
    // the start; it is far above any lap a race reaches.
    UNDECIDED_LAP = 1000000,
    // Two below the 45 slots of a segment, so after thinning there is room for newly learned
    // lines.
    LINES_KEPT = 43,
    PLACING_STEPS = 4000, // 1000 ft of lifting; only a broken ground gets that far
};

static const float GATE_ROW_SPACING = 10.0f; // ft
// With rows 10 ft apart this puts the first row 0.625 ft back.
static const float GATE_FIRST_ROW = 0.0625f; // rows, behind the gate

// Fills order with a permutation of the roster rows. The partner is drawn from 0 to n-1, never n
// itself, which makes the result one single cycle: no row stays at its own index. The draw uses
// the upper 16 bits of the random number. The seeding also fixes what later draws return, so the
// callers' order of draws matters.
void roster_shuffle(uint32_t seed, int order[ROSTER_SIZE])
{
    for (int i = 0; i < ROSTER_SIZE; i++)
        order[i] = i;
    rng_seed(seed);
    for (int n = ROSTER_SIZE - 1; n >= 1; n--) {
        uint32_t r = rng_next();
        int partner = (int)((r >> 16) % (uint32_t)n);
        int t = order[n];
        order[n] = order[partner];
        order[partner] = t;
    }
}

// Stores the row index, not the name. The search starts at row 1, so "empty" counts as not found,
// and an unknown name is logged and becomes row 1.
void autopilot_set_personality(Bike *bike, const char *name)
{
    for (int i = 1; i < PERSONALITIES; i++)
        if (strcmp(personalities[i].name, name) == 0) {
            bike->personality = i;
            return;
        }
    kova_log("auto pilot personality '%s' not found\n", name);
    bike->personality = 1;
}

static void show_loading(const char *text)
{
    if (loading_screen_hook)
        loading_screen_hook(text);
}

// Returns a slot to its unused state. The sound was created from the bike, so it goes before the
// bike does. race_start calls this for all slots, occupied or not.
static void free_slot(int slot)
{
    engine_sound_free(&engine_sounds[slot]);
    bike_destroy(rider_bikes[slot]);
    rider_bikes[slot] = nullptr;
    rider_kinds[slot] = SLOT_REMOTE;
}

// Ends playback and recording alike. Clearing the pointer makes a second call skip the file, and
// the zero rider count keeps choose_gates and create_bikes from using riders of a demo that is
// closed.
static void close_demos(void)
{
    if (demo_play_file)
        file_close(demo_play_file);
    demo_play_file = nullptr;
    demo_stop_recording();
    demo_play_riders = 0;
}

// The ground sample under (x, z), without interpolation.
static float sample_height_under(float x, float z)
{
    // Without usable heights the ground counts as level at 0, so bikes can still be placed.
    if (!terrain || !terrain->heights || !(terrain->spacing > 0))
        return 0.0f;
    float last = (float)(terrain->samples - 1);
    // Clamped to the first and last sample, so a spot off the field takes the height at its edge.
    // The cast below truncates: with samples 2 ft apart, x = 7.9 gives 3.95 and so sample 3.
    float i = fminf(fmaxf(x / terrain->spacing, 0.0f), last);
    float j = fminf(fmaxf(z / terrain->spacing, 0.0f), last);
    if (i != i || j != j)
        i = j = 0.0f;
    return terrain_sample_height(terrain, (int32_t)i, (int32_t)j);
}

// Each try starts again from a reset bike, so turns and moves do not add up; y is the full height,
// not a step. A bike that is clear on the third try stands 0.5 ft above the sample. If no try is
// clear, it stays at the last height tried, 999.75 ft up.
static void place_bike(Bike *bike, float x, float z, float yaw)
{
    float y = sample_height_under(x, z);
    for (int step = 0; step < PLACING_STEPS; step++) {
        bike_reset(bike);
        bike_rotate(bike, 0.0f, 1.0f, 0.0f, yaw);
        bike_translate(bike, x, y, z);
        y += 0.25f;
        if (!bike_terrain_touching(bike))
            return;
    }
}

// Where gate position k stands: rows of the track's starting gates, else a line across the
// middle of the field.
static void gate_spot(int k, float *x, float *z, float *yaw)
{
    int c = starting_gate_count;
    if (c > 0) {
        // Positions fill the gates first and then further rows behind them. With 20 gates,
        // position 25 is gate 5 in row 1, which is 10 * 1.0625 = 10.625 ft back.
        int g = k % c, r = k / c;
        *yaw = starting_gates_yaw[g];
        // At yaw 0 a bike faces -z, so adding sine and cosine of the yaw moves it backwards from
        // the gate.
        float back = GATE_ROW_SPACING * ((float)r + GATE_FIRST_ROW);
        *x = starting_gates_pos[g][0] + back * sinf(*yaw);
        *z = starting_gates_pos[g][2] + back * cosf(*yaw);
        return;
    }
    // Positions stand 5 ft apart towards +x, with position 0 in the middle.
    float middle = terrain ? terrain->extent / 2 : 0.0f;
    *x = middle + 5.0f * (float)k;
    *z = middle;
    *yaw = 0.0f;
}

// The player's start position in a network race; 40 and above are no position.
static int network_position(void)
{
    // A net_race_slot equal to MAX_RIDERS means that none was given, and the own slot number
    // serves instead. race_start checks the range before anything uses the result.
    return net_race_slot == MAX_RIDERS ? net_my_slot : net_race_slot;
}

// Borrowed pointers only, valid until bike_create has been called with them; nothing here is
// freed. Any of them may be null.
struct Appearance {
    const char *number;
    const char *bike;
    const char *body, *head, *bike_texture, *wheel_texture;
};

// An index outside the list, such as -1 for no choice, gives null rather than a path.
static const char *skin_at(const GrowArray *paths, int index)
{
    if (index < 0 || index >= paths->count)
        return nullptr;
    return ((const char *const *)paths->items)[index];
}

static void player_appearance(Appearance *a)
{
    a->number = settings.number.buffer;
    int bike = settings.bike.index;
    // The choice list may be missing or shorter than the stored index; the bike name is then null
    // and create_bikes passes an empty one.
    a->bike = settings.bike.choices && bike >= 0 && bike < settings.bike.count
                  ? settings.bike.choices[bike]
                  : nullptr;
    a->body = skin_at(&rider_skin_paths, settings.rider_texture.index);
    a->head = skin_at(&helmet_skin_paths, settings.head_texture.index);
    a->bike_texture = skin_at(&bike_skin_paths, settings.bike_texture.index);
    a->wheel_texture = skin_at(&wheel_skin_paths, settings.wheel_texture.index);
}

static void network_appearance(int slot, Appearance *a)
{
    const NetRider *r = &net_riders[slot];
    *a = {r->number, r->bike_name, r->body_texture, r->head_texture, r->bike_texture,
          r->wheel_texture};
}

// row is an index into robot_roster, not a race number: row 0 is number "20".
static void roster_appearance(int row, Appearance *a)
{
    const RosterEntry *e = &robot_roster[row];
    *a = {e->number, e->bike, e->body_texture, e->head_texture, e->bike_texture, e->wheel_texture};
}

// Brings the first later robot that matches to position used, searching from the back.
static void pull_robot(int order[ROSTER_SIZE], int used, const char *bike_part, const char *number)
{
    // Positions before used belong to robots already placed and are not touched. When no later
    // robot matches, the one at used stays, which is also right when it is itself the number
    // wanted.
    for (int i = ROSTER_SIZE - 1; i > used; i--) {
        const RosterEntry *e = &robot_roster[order[i]];
        // Callers give one of the two: a bike part is matched anywhere in the name, a number must
        // be equal.
        if (bike_part ? strstr(e->bike, bike_part) != nullptr : strcmp(e->number, number) == 0) {
            int t = order[i];
            order[i] = order[used];
            order[used] = t;
            return;
        }
    }
}

// The line file of the skill, as far as it reads.
static void read_lines(int skill)
{
    // The table was emptied or freshly loaded before this, so a missing file leaves the race
    // without learned lines and is no error. It must follow ensure_track, since the path is that
    // of the loaded track.
    if (!line_table)
        return;
    char *path = track_path(line_file_names.names[skill]);
    Stream *in = file_open(path, "r");
    free(path);
    if (!in)
        return;
    lines_read_file(in);
    file_close(in);
}

// The folder the race runs on; null refuses the start.
static const char *choose_track(int play_against_demo, int network)
{
    // A demo decides the track before network and menu do; if none can be opened, those choose as
    // usual. The pointer returned is the one from track_ids, not the demo's own string, because
    // ensure_track keeps it in track_dir and compares it at the next start.
    if (play_against_demo && demo_open_playback()) {
        for (int i = 0; i < track_count; i++)
            if (demo_play_track && strcmp(track_ids[i], demo_play_track) == 0)
                return track_ids[i];
        char text[200];
        // The name is cut at 150 characters so that the closing quote and the line end still fit
        // into the buffer.
        snprintf(text, sizeof text, "Can't find track '%.150s'\n",
                 demo_play_track ? demo_play_track : "");
        msg_print(text);
        // The demo's file and rider count must not outlive the refused start.
        close_demos();
        return nullptr;
    }
    if (network)
        return net_track_name;
    int index = track_choice.index;
    return index >= 0 && index < track_count ? track_ids[index] : nullptr;
}

// The track stays when it can, else the folder is loaded afresh. 0 on failure.
static int ensure_track(const char *folder, int network)
{
    if (!folder)
        return 0;
    int same = track_dir && strcmp(track_dir, folder) == 0;
    // Offline, the same folder is kept even if its ground was changed. A network race keeps it
    // only while the ground is unmodified, else it loads the track again.
    if (same && (!network || !terrain->modified)) {
        if (network)
            terrain->locked = 1;
        return 1;
    }
    if (track_dir)
        track_unload();
    // The generations move on before the track loads. race_start calls the purges much later, once
    // the bikes have asked for their textures and models too.
    texture_generation++;
    model_generation++;
    texture_memory_used = 0;
    // Set before the load because track_load takes no folder argument.
    track_dir = folder;
    if (!track_load())
        return 0;
    if (network)
        terrain->locked = 1;
    return 1;
}

// The gates of this race and the slot the camera follows.
static void choose_gates(const int *gate_choices, int gates[MAX_RIDERS])
{
    // No choices means a time trial: one human at gate 0 and the clock already at 300 s. This must
    // run after race_start has set the clock to 0, or the value would be lost.
    if (!gate_choices) {
        last_lap_ticks = best_lap_ticks = 0;
        for (int i = 0; i < MAX_RIDERS; i++)
            gates[i] = GATE_EMPTY;
        gates[0] = GATE_HUMAN;
        current_tick = TIME_TRIAL_START_TICK;
    } else {
        // Worked on as a copy, so the changes below do not reach the caller's array.
        memcpy(gates, gate_choices, MAX_RIDERS * sizeof gates[0]);
    }
    int g = 0;
    while (g < MAX_RIDERS && gates[g] == GATE_EMPTY)
        g++;
    // With demo riders an empty field is fine, since they fill the empty gates in create_bikes.
    // Otherwise a field with nobody in it gets one robot, so that there is a bike to look at.
    if (demo_play_riders > 0) {
        viewed_slot = g == MAX_RIDERS ? 0 : g;
    } else if (g == MAX_RIDERS) {
        gates[0] = GATE_ROBOT;
        viewed_slot = 0;
    } else {
        viewed_slot = g;
    }
    // Only the first human gate stays, and the camera goes to it even when a robot has a lower
    // slot. Robot, human, human becomes robot, human, empty with slot 1 viewed.
    int human = 0;
    for (int i = 0; i < MAX_RIDERS; i++)
        if (gates[i] == GATE_HUMAN) {
            if (human)
                gates[i] = GATE_EMPTY;
            else
                viewed_slot = i;
            human = 1;
        }
}

// Every occupied gate gets its bike, standing on the starting gates.
static void create_bikes(const int gates[MAX_RIDERS], int order[ROSTER_SIZE], int network)
{
    // used counts the robots placed and is the position in order of the next one; demo_next does
    // the same for demo riders.
    int used = 0, demo_next = 0;
    for (int j = 0; j < MAX_RIDERS; j++) {
        int choice = gates[j];
        float x, z, yaw;
        // In a network race only the own bike stands on the gates, at its network position rather
        // than at slot j. The others wait in a row 25 ft apart near the corner: slot 3 is at x =
        // 100.
        if (network && choice != GATE_HUMAN) {
            x = 25.0f + 25.0f * (float)j;
            z = 25.0f;
            yaw = 0.0f;
        } else {
            gate_spot(network ? network_position() : j, &x, &z, &yaw);
        }

        Appearance a = {};
        // Lives for one turn of the loop, long enough for bike_create, which is called in the same
        // turn.
        char number[16];
        int kind = SLOT_REMOTE, robot = 0;
        if (choice == GATE_HUMAN) {
            kind = SLOT_PLAYER;
            if (network)
                network_appearance(j, &a);
            else
                player_appearance(&a);
        } else if (choice == GATE_ROBOT || choice == GATE_ROBOT_2STROKE ||
                   choice == GATE_ROBOT_4STROKE || choice >= GATE_ROSTER_BASE) {
            kind = SLOT_AUTOPILOT;
            robot = 1;
            if (choice == GATE_ROBOT_2STROKE)
                pull_robot(order, used, "125", nullptr);
            else if (choice == GATE_ROBOT_4STROKE)
                pull_robot(order, used, "250", nullptr);
            else if (choice >= GATE_ROSTER_BASE) {
                // The choice carries the race number on top of GATE_ROSTER_BASE, so base + 37 asks
                // for robot "37".
                snprintf(number, sizeof number, "%d", choice - GATE_ROSTER_BASE);
                pull_robot(order, used, nullptr, number);
            }
            roster_appearance(order[used], &a);
            // The number asked for is shown even when pull_robot found no such robot and the next
            // one in order took its place.
            if (choice >= GATE_ROSTER_BASE)
                a.number = number;
        } else if (choice == GATE_NETWORK) {
            network_appearance(j, &a);
        } else if (demo_next < demo_play_riders) {
            // Demo riders take the gates nothing else has claimed, in slot order, until they run
            // out.
            const DemoRider *d = &demo_riders[demo_next++];
            a = {d->number, d->bike_name, d->body_texture, d->head_texture, d->bike_texture,
                 d->wheel_texture};
        } else {
            continue; // an empty gate, or a choice that names nothing
        }

        rider_kinds[j] = SLOT_REMOTE;
        // A rider announced without a bike still gets the definitions' fallback.
        Bike *bike = bike_create(a.bike ? bike_alias(a.bike) : "", j, a.number ? a.number : "", a.body, a.head,
                                 a.bike_texture, a.wheel_texture);
        // The slot stays remote and without a bike. used has not moved, so the next robot gets the
        // roster row that this one would have had.
        if (!bike)
            continue;
        rider_bikes[j] = bike;
        rider_kinds[j] = kind;
        engine_sound_create(&engine_sounds[j], bike, a.bike_texture);
        place_bike(bike, x, z, yaw);
        // Read after place_bike, so it is the frame's position as the player stands at the gate.
        if (kind == SLOT_PLAYER) {
            const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
            for (int i = 0; i < 3; i++)
                false_start_origin[i] = (float)p[i];
        }
        if (kind == SLOT_REMOTE)
            bike_disable(bike);
        else
            bike_enable(bike);
        if (robot) {
            autopilot_set_personality(bike, tester_robots ? "tester"
                                                          : robot_roster[order[used]].personality);
            // Moves on last, because order[used] still names this robot in the personality lookup
            // above.
            used++;
        }
    }
}

// Builds a race and returns 1, or 0 when it is refused. A bad network position is refused before
// anything changes; later refusals come when the old race is already gone. Null gate_choices
// starts a time trial.
int race_start(const int *gate_choices, int play_against_demo, int record_demo, int duration_ticks,
               int laps, int skill)
{
    // Recognised by the address of the array, not its contents: a copy of net_slot_kinds would
    // start a local race.
    int network = gate_choices != nullptr && gate_choices == net_slot_kinds;
    if (network) {
        int position = network_position();
        if (position < 0 || position >= MAX_RIDERS) {
            kova_log("Bad start position %d\n", position);
            return 0;
        }
    }
    if (skill < 0 || skill > 2)
        skill = 0;

    // Comes first, while the old race's bikes and standings still exist.
    series_record_result();
    bike_finished_hook = timing_is_finished;
    show_loading("Resetting...");
    int order[ROSTER_SIZE];
    // Must come before current_tick is set to 0 below, or the field would be the same in each
    // race.
    roster_shuffle((uint32_t)current_tick, order);
    // The low 31 bits over 2^31 give a fraction from 0 up to but not including 1. The gate then
    // drops after 13 to 15 s, tick 1664 to 1919; a fraction of 0.5 gives 1792. The draw is made
    // even when a network race uses its own delay, so later draws do not shift.
    double u = (double)(rng_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
    int gate_drop = (int)(128.0 * (13.0 + 2.0 * u));

    show_loading("Remembering lines...");
    // Saved before ensure_track can replace the track, since the table belongs to the old one, and
    // under the old skill's name. Emptying has to follow saving.
    if (track_dir) {
        if (line_file_names.loaded_skill != -1)
            lines_save(line_file_names.names[line_file_names.loaded_skill]);
        lines_table_empty();
    }
    close_demos();

    show_loading("Cleaning up...");
    kova_log("Deallocating bikes\n");
    for (int i = 0; i < MAX_RIDERS; i++)
        free_slot(i);
    standings_count = 0;
    kova_log("Finished deallocating bikes\n");

    current_tick = 0;
    race_record = {};
    race_duration_ticks = duration_ticks;
    race_laps = laps;
    race_gate_ready_tick = GATE_READY_TICK;
    race_start_tick = network ? net_gate_delay : gate_drop;
    time_trial = gate_choices == nullptr;

    // From here a refused start keeps no skill, so shut-down saves no lines over the file.
    if (!ensure_track(choose_track(play_against_demo, network), network)) {
        // With -1 the next start also skips saving the emptied table.
        line_file_names.loaded_skill = -1;
        return 0;
    }

    int gates[MAX_RIDERS];
    choose_gates(gate_choices, gates);

    // Set even if the skill has no file yet, so what is learned in this race is saved under its
    // name.
    line_file_names.loaded_skill = skill;
    read_lines(skill);
    show_loading("Analyzing lines...");
    // Thinning works on what was just read, and the planning after it sees the lines that are
    // left.
    lines_thin(LINES_KEPT);
    autopilot_plan();

    show_loading("Loading bikes...");
    create_bikes(gates, order, network);

    if (record_demo)
        demo_start_recording();
    roost_reset();
    // The clock starts over while emptied slots keep their last pick, so an old tick could pass
    // for a recent one. A million ticks before the start is long ago for any line.
    for (int i = 0; i < line_table_segments * LINES_PER_SEGMENT; i++)
        line_table[i].last_pick_tick = -1000000;
    char text[64];
    snprintf(text, sizeof text, "%d MB texture memory used\n", (int)(texture_memory_used >> 20));
    msg_print(text);
    tex_purge();
    model_purge();

    // A duration of 0 means a race by laps. Halfway is rounded up: 5 laps give lap 3, 4 laps give
    // lap 2.
    if (race_duration_ticks == 0) {
        race_finish_lap = race_laps;
        race_halfway_lap = (race_laps + 1) / 2;
    } else {
        race_finish_lap = race_halfway_lap = UNDECIDED_LAP;
    }
    for (float &raise : starting_gates_raise)
        raise = 1.0f;
    if (time_trial)
        race_place_practice_bike();
    demo_record_frame();
    demo_read_frame();

    results_final = 0;
    standings_update();
    // A demo or a failed bike can leave the chosen slot empty; the camera then follows the first
    // in the standings.
    if (!rider_bikes[viewed_slot] && standings_count > 0)
        viewed_slot = standings[0].slot;
    dJointGroupEmpty(contact_group);
    Bike *viewed = rider_bikes[viewed_slot];
    if (viewed && rider_kinds[viewed_slot] == SLOT_PLAYER) {
        BikeOptions options;
        bike_options_from_settings(&options);
        bike_apply_options(viewed, &options);
    }
    // Nobody to follow, so the start fails. Unlike a refused track, this leaves the track loaded
    // and the skill set, so its lines are still saved later.
    if (!viewed)
        return 0;
    const dReal *p = dBodyGetPosition(viewed->bodies[BODY_FRAME]);
    free_camera_position[0] = (float)p[0];
    // Coordinate 1 is height, so the camera begins 5 ft above the bike.
    free_camera_position[1] = (float)p[1] + 5.0f;
    free_camera_position[2] = (float)p[2];
    return 1;
}

// Leaves the bike of slot 0 alone on the track and puts it at the next to last gate of the first
// lap, so a timed lap begins soon after. Demos end here, including a recording that race_start has
// just begun. Without a bike or a gate sequence the others are still removed, but nothing is
// placed.
void race_place_practice_bike(void)
{
    close_demos();
    for (int i = 1; i < MAX_RIDERS; i++)
        free_slot(i);
    Bike *bike = rider_bikes[0];
    if (!bike || timing_gate_count <= 0 || !gate_sequence || first_lap_gates + normal_lap_gates <= 0)
        return;
    // With 12 gates in the first lap this is 10, counting from 0; with one or two it is 0.
    int k = first_lap_gates - 2 > 0 ? first_lap_gates - 2 : 0;
    int entry = k;
    // The sequence holds the first lap and then one normal lap that repeats. This case arises when
    // there is no first lap: k is 0 and the entry is the first of the normal lap.
    if (k >= first_lap_gates)
        entry = normal_lap_gates > 0 ? first_lap_gates + (k - first_lap_gates) % normal_lap_gates
                                     : first_lap_gates - 1;
    // An entry can carry GATE_NO_SPLIT on top of the gate index; the remainder is the index alone.
    int gate = gate_sequence[entry] % GATE_NO_SPLIT;
    if (gate < 0 || gate >= timing_gate_count)
        return;
    const TimingGate *g = &timing_gates[gate];
    // The direction is negated because a bike at yaw 0 faces -z: a gate direction of (0, -1) in x
    // and z gives yaw 0.
    place_bike(bike, g->centre[0], g->centre[2], atan2f(-g->direction[0], -g->direction[2]));
    dJointGroupEmpty(contact_group);
    // Timing is given k, the place in the order of gates, not the gate's own index.
    timing_truncate(bike, k);
    last_lap_ticks = 0;
    standings_update();
}
