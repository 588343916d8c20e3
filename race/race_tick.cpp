// The race tick: the order of everything that happens to the riders in one tick.
//
// The order is written above race_tick in the header and is the contract: collisions make the
// contact joints the world step then solves; the bike step sets the forces of the next step;
// timing looks at the wheels after they moved. Online only the player's bike is simulated and
// timed here; the other riders are posed from what the server sends, and their velocities are
// kept across the world step so that a collision with them cannot move them.
//
// A time trial runs as a series of one-lap races against a ghost: each time the player completes
// a lap, the lap is timed, the recording of it may become the new fast lap, and the fast lap is
// replayed again from the line while the player is put back to the start of the lap.
#include "race/race_tick.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_roost.h"
#include "bike/bike_state.h"
#include "bike/bike_step.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/engine_sound.h"
#include "bike/shape_contacts.h"
#include "platform/kova.h"
#include "race/autopilot_drive.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/rider_slots.h"
#include "race/snapshot.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/physics_threads.h"
#include "world/roost.h"
#include "world/statues.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <chrono>
#include <math.h>
#include <stdlib.h>

enum {
    WARM_UP_DELAY_TICKS = 127,   // warm-up shows remote riders this far in the past
    EXTRAPOLATE_MAX_TICKS = 64,  // a silent rider is carried on at most this far
    FALSE_START_HOLD_TICKS = 1920, // 15 s
    COPY_BLOCK = 1024,
};

static const double REMOTE_FRESH_SECONDS = 1.0; // newer states still collide
static const double GATE_FALL_SECONDS = 10.0;   // after the drop the gates are left alone
// A bike leaning on a gate holds it up only this long: a rider who opens the throttle before the
// drop loses a moment, and no bike stays pinned behind a gate left standing.
static const double GATE_HOLD_SECONDS = 1.0;
static const float GATE_FALL_RATE = 8.0f;       // raises per second: a full gate falls in 1/8 s
static const float GATE_TILT = 3.0f * 3.14159265358979f / 16.0f; // radians of a full raise
static const float FALSE_START_DISTANCE2 = 9.0f; // ft², 3 ft

static int online(void)
{
    return net_socket != -1;
}

static float frame_speed2(const Bike *bike)
{
    const dReal *v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Faster first.
static int compare_speeds(float a, float b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

int race_compare_speed(const void *pa, const void *pb)
{
    return compare_speeds(frame_speed2(*(Bike *const *)pa), frame_speed2(*(Bike *const *)pb));
}

static void pose_remote_riders(int warm_up)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike || rider_kinds[slot] != SLOT_REMOTE)
            continue;
        if (warm_up) {
            uint8_t state[BIKE_STATE_SIZE];
            snapshot_at_tick(slot, state, current_tick - WARM_UP_DELAY_TICKS);
            bike_state_unpack(bike, state, 5, 1);
        } else if (current_tick > net_last_tick[slot]) {
            int ticks = current_tick - net_last_tick[slot];
            bike_extrapolate(bike, ticks < EXTRAPOLATE_MAX_TICKS ? ticks : EXTRAPOLATE_MAX_TICKS);
        }
    }
}

namespace {
// A simulated bike and its bound: the bodies stand still while a tick's collisions are found,
// so the bound taken first serves the statues and every pair.
struct BoundBike {
    Bike *bike;
    BikeBound bound;
    float speed2; // of the frame, (ft/s)^2
};
} // namespace

// As race_compare_speed, on the speeds taken once.
static int compare_bound_speed(const void *pa, const void *pb)
{
    return compare_speeds(((const BoundBike *)pa)->speed2, ((const BoundBike *)pb)->speed2);
}

namespace {
// Two bikes of the sorted list whose bounds meet, and whether they touch.
struct BikePair {
    int16_t a, b;
    bool touch;
};
struct PairProbes {
    const BoundBike *list;
    BikePair *pairs;
};
} // namespace

static BikePair s_pairs[MAX_RIDERS * (MAX_RIDERS - 1) / 2];

static void probe_pair(void *context, int index)
{
    const PairProbes *probes = (const PairProbes *)context;
    BikePair *pair = &probes->pairs[index];
    const BoundBike &a = probes->list[pair->a], &b = probes->list[pair->b];
    pair->touch = bike_bikes_touch(a.bike, b.bike, &b.bound);
}

static void place_shapes(void *context, int index)
{
    bike_place_shapes(((Bike **)context)[index]);
}

// Only pairs whose bounds meet are tested: the others cannot touch. On threads, the pairs are
// first probed side by side, and only those that touch are collided, in the same order: a pair
// that does not touch changes nothing.
static void collide_pairs(BoundBike *list, int n)
{
    mem_heap_sort(list, (size_t)n, sizeof list[0], compare_bound_speed);
    int count = 0;
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            if (bike_bounds_meet(&list[a].bound, &list[b].bound))
                s_pairs[count++] = {(int16_t)a, (int16_t)b, true};
    // One thread collides every pair as it is; probing first would only repeat the tests.
    if (physics_threads_count() > 1 && count > 0) {
        // The probes side by side must only read the shapes: the bikes of the pairs are placed
        // first, each on one thread.
        bool paired[MAX_RIDERS] = {};
        for (int k = 0; k < count; k++)
            paired[s_pairs[k].a] = paired[s_pairs[k].b] = true;
        Bike *placing[MAX_RIDERS];
        int placed = 0;
        for (int k = 0; k < n; k++)
            if (paired[k])
                placing[placed++] = list[k].bike;
        physics_threads_run(placed, place_shapes, placing);
        PairProbes probes = {list, s_pairs};
        physics_threads_run(count, probe_pair, &probes);
    }
    for (int k = 0; k < count; k++) {
        const BikePair &pair = s_pairs[k];
        if (pair.touch)
            bike_collide_bike_bounded(list[pair.a].bike, list[pair.b].bike, &list[pair.b].bound,
                                      0);
    }
}

namespace {
// One simulated bike's collisions with the ground and the statues, found on any thread: its
// joints wait in its log, the statues it touched in its list, until they are made in slot order.
struct BikeCollisions {
    Bike *bike;
    BikeBound *bound; // narrowed here for the pairs
    ContactLog log;
    int32_t *near = nullptr, *touched = nullptr; // statue indices
    int near_count = 0, touched_count = 0, capacity = 0;
};
} // namespace

static BikeCollisions s_collisions[MAX_RIDERS];

// On one thread the bikes come in slot order and make their joints as they go.
static void collide_with_world(void *context, int index)
{
    BikeCollisions *c = &((BikeCollisions *)context)[index];
    int logged = physics_threads_count() > 1;
    if (logged)
        contact_log_use(&c->log);
    c->touched_count = statue_collide_listed(c->bike, c->near, c->near_count, c->touched);
    if (logged)
        contact_log_use(nullptr);
    bike_bound_tighten(c->bike, c->bound);
}

static void collide_offline(void)
{
    BoundBike list[MAX_RIDERS];
    int n = 0;
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike)
            continue;
        if (rider_kinds[slot] == SLOT_REMOTE) {
            bike_collide_remote(bike);
            continue;
        }
        BikeCollisions *c = &s_collisions[n];
        BoundBike *entry = &list[n++];
        entry->bike = bike;
        entry->speed2 = frame_speed2(bike);
        bike_bound(bike, &entry->bound);
        c->bike = bike;
        c->bound = &entry->bound;
        c->near_count = c->touched_count = 0;
        if (!bike->bodies[BODY_FRAME])
            continue;
        int near = statue_near_bike(bike, &entry->bound, c->near, c->capacity);
        if (near > c->capacity) {
            free(c->near);
            free(c->touched);
            c->capacity = near * 2;
            c->near = (int32_t *)mem_alloc((size_t)c->capacity * sizeof(int32_t));
            c->touched = (int32_t *)mem_alloc((size_t)c->capacity * sizeof(int32_t));
            statue_near_bike(bike, &entry->bound, c->near, c->capacity);
        }
        c->near_count = near;
    }
    // Each bike's ground and statue tests touch only its own bodies and records.
    physics_threads_run(n, collide_with_world, s_collisions);
    for (int k = 0; k < n; k++) {
        BikeCollisions *c = &s_collisions[k];
        contact_log_make(&c->log);
        statues_touched_now(c->touched, c->touched_count);
    }
    collide_pairs(list, n);
}

static void collide_online(int warm_up)
{
    Bike *list[MAX_RIDERS];
    int n = 0;
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike || rider_kinds[slot] != SLOT_REMOTE ||
            (current_tick - net_last_tick[slot]) * PHYSICS_TICK >= REMOTE_FRESH_SECONDS)
            continue;
        list[n++] = bike;
        bike_collide_remote(bike);
    }
    if (net_my_slot < 0 || net_my_slot >= MAX_RIDERS || !rider_bikes[net_my_slot])
        return;
    Bike *player = rider_bikes[net_my_slot];
    statue_collide_bike(player);
    if (warm_up)
        return;
    mem_heap_sort(list, (size_t)n, sizeof list[0], race_compare_speed);
    BikeBound mine, theirs;
    bike_bound(player, &mine);
    for (int i = 0; i < n; i++) {
        bike_bound(list[i], &theirs);
        if (bike_bounds_meet(&mine, &theirs))
            bike_collide_bike(player, list[i], 1);
    }
}

static void emit_roost(void)
{
    int slots[MAX_RIDERS];
    int n = 0;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_bikes[slot])
            slots[n++] = slot;
    for (int k = 0; k < n; k++) {
        int slot = slots[(int)(((unsigned)current_tick + (unsigned)k) % (unsigned)n)];
        bike_roost(rider_bikes[slot], rider_kinds[slot] != SLOT_REMOTE);
    }
}

static void keep_remote_velocities(int restore)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike || rider_kinds[slot] != SLOT_REMOTE)
            continue;
        if (restore)
            bike_restore_velocities(bike);
        else
            bike_save_velocities(bike);
    }
}

// Online, a player who rolls off before the drop is held until 15 s after it.
static void false_start_rule(Bike *bike)
{
    if (false_start_hold > 0) {
        false_start_hold--;
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 1);
        bike_set_back_up(bike, 0);
        bike_set_clutch(bike, 0);
        bike_set_throttle(bike, 0);
        bike_set_dab(bike, 1);
        return;
    }
    if (current_tick > race_start_tick)
        return;
    const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float d2 = 0;
    for (int i = 0; i < 3; i++) {
        float d = (float)p[i] - false_start_origin[i];
        d2 += d * d;
    }
    if (d2 >= FALSE_START_DISTANCE2) {
        false_start_hold = FALSE_START_HOLD_TICKS + (race_start_tick - current_tick);
        msg_print("15 second false start penalty");
    }
}

static void step_riders(void)
{
    int net = online();
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike)
            continue;
        int kind = rider_kinds[slot];
        if (kind == SLOT_AUTOPILOT)
            autopilot_drive(bike);
        if (net && kind == SLOT_REMOTE)
            bike_disable(bike);
        if (net && kind == SLOT_PLAYER)
            false_start_rule(bike);
        bike_step(bike, kind != SLOT_REMOTE);
        if (!net || kind == SLOT_PLAYER)
            timing_step_bike(bike);
    }
}

// Row-major a x b into out.
static void matrix_multiply(float out[9], const float a[9], const float b[9])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

static void lower_starting_gates(void)
{
    if (debug_level && current_tick > race_start_tick && !race_record.gate_drop_logged) {
        kova_log("Starting gates drop at tick %d\n", (int)current_tick);
        race_record.gate_drop_logged = 1;
    }
    double since_drop = (current_tick - race_start_tick) * PHYSICS_TICK;
    if (since_drop > GATE_FALL_SECONDS)
        return;
    for (int g = 0; g < starting_gate_count && g < MAX_STARTING_GATES; g++) {
        int index = starting_gates_statue[g];
        float *raise = &starting_gates_raise[g];
        if (index < 0 || index >= statues.count || !(*raise > 0))
            continue;
        Statue *statue = &((Statue *)statues.items)[index];
        if (current_tick > race_start_tick) {
            if (statue->last_contact == current_tick && since_drop <= GATE_HOLD_SECONDS)
                continue; // held up by a bike leaning on it
            *raise = fmaxf(*raise - GATE_FALL_RATE * (float)PHYSICS_TICK, 0.0f);
        }
        float ground[9];
        terrain_orientation(ground, statue->x, statue->z, statue->yaw);
        float c = cosf(*raise * GATE_TILT), s = sinf(*raise * GATE_TILT);
        const float tilt[9] = {1, 0, 0, 0, c, s, 0, -s, c};
        matrix_multiply(statue->rotation, ground, tilt);
    }
}

static int laps_of_slot(int slot)
{
    return rider_bikes[slot] ? timing_laps_completed(rider_bikes[slot]) : 0;
}

// Ticks from the lap's first index to its last (the first lap line to the second), or 0 when a
// gate time between them is missing.
static int lap_ticks(const Bike *bike)
{
    int from = first_lap_gates - 1, to = first_lap_gates + normal_lap_gates - 1;
    for (int k = from; k <= to; k++)
        if (timing_gate_tick(bike, k) < 0)
            return 0;
    return timing_gate_tick(bike, to) - timing_gate_tick(bike, from);
}

static void note_best_lap(int lap)
{
    if (lap > 0 && (best_lap_ticks == 0 || lap < best_lap_ticks))
        best_lap_ticks = lap;
}

// The last lap's recording over the fast lap, byte for byte.
static void copy_last_lap_over_fast_lap(void)
{
    char *last_name = track_path("lastlap.rkdemo");
    char *fast_name = track_path("fastlap.rkdemo");
    Stream *in = file_open(last_name, "rb");
    Stream *out = in ? file_save_open(fast_name, "wb") : nullptr;
    if (in && out) {
        char block[COPY_BLOCK];
        int ok = 1;
        int32_t got;
        while (ok && (got = file_read(in, block, COPY_BLOCK)) > 0)
            ok = file_write(out, block, (size_t)got) == (size_t)got;
        file_save_close(out, ok);
    }
    if (in)
        file_close(in);
    free(last_name);
    free(fast_name);
}

static int fast_lap_exists(void)
{
    char *name = track_path("fastlap.rkdemo");
    Stream *in = file_open(name, "rb");
    free(name);
    if (!in)
        return 0;
    file_close(in);
    return 1;
}

static void time_trial_lap(void)
{
    Bike *player = rider_bikes[0];
    int g0 = player->gates_passed;
    int g1 = rider_bikes[1] ? rider_bikes[1]->gates_passed : -1;

    if (demo_play_file)
        file_close(demo_play_file);
    demo_play_file = nullptr;
    demo_stop_recording();
    demo_play_name = nullptr;
    demo_play_riders = 0;
    for (int slot = 1; slot < MAX_RIDERS; slot++) {
        engine_sound_free(&engine_sounds[slot]);
        bike_destroy(rider_bikes[slot]);
        rider_bikes[slot] = nullptr;
        rider_kinds[slot] = SLOT_REMOTE;
    }

    int lap = 0;
    if (timing_gate_count > 0) {
        lap = lap_ticks(player);
        note_best_lap(lap);
        last_lap_ticks = lap;
    }
    // The first lap always becomes the fast lap; later ones when the player beat the ghost.
    if (!fast_lap_exists() || (g1 < g0 && lap > 0))
        copy_last_lap_over_fast_lap();

    demo_open_playback();
    demo_start_recording();
    int k = first_lap_gates - 1 > 0 ? first_lap_gates - 1 : 0;
    for (int i = 0; i < demo_play_riders && i < MAX_RIDERS - 1; i++) {
        const DemoRider *d = &demo_riders[i];
        int slot = i + 1;
        Bike *bike = bike_create(d->bike_name ? bike_alias(d->bike_name) : "", slot, d->number,
                                 d->body_texture, d->head_texture, d->bike_texture,
                                 d->wheel_texture);
        if (!bike)
            continue;
        rider_bikes[slot] = bike;
        rider_kinds[slot] = SLOT_REMOTE;
        engine_sound_create(&engine_sounds[slot], bike, d->bike_texture);
        bike_disable(bike);
        timing_truncate(bike, k);
    }
    // The lap line being crossed now starts the next lap.
    timing_truncate(player, k);
    timing_step_bike(player);
    standings_update();
}

static void time_trial_laps(const int laps_before[2])
{
    Bike *ghost = rider_bikes[1];
    if (ghost && laps_of_slot(1) != laps_before[1])
        note_best_lap(lap_ticks(ghost));
    if (rider_bikes[0] && laps_of_slot(0) != laps_before[0])
        time_trial_lap();
}

static int32_t s_failed_steps; // of the whole run: only paces the log

static double s_step_seconds;

double race_last_step_seconds(void)
{
    return s_step_seconds;
}

// The exact step needs memory for every joint at once; when it cannot have it the iterative step,
// far leaner, moves the world this tick, so a flood of contacts is logged instead of freezing.
static void world_step(void)
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int stepped = dWorldStep(physics_world, PHYSICS_TICK);
    s_step_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stepped)
        return;
    if ((s_failed_steps++ & 1023) == 0)
        kova_log("World step failed at tick %d (%d so far); stepping with the quick step\n",
                 (int)current_tick, (int)s_failed_steps);
    if (!dWorldQuickStep(physics_world, PHYSICS_TICK))
        kova_log("Quick world step failed too at tick %d\n", (int)current_tick);
}

void race_tick(void)
{
    if (!physics_world)
        return; // start-up has not made the world: there is no race to run
    int net = online();
    int warm_up = net && net_race_slot == MAX_RIDERS;
    if (net)
        pose_remote_riders(warm_up);
    int laps_before[2] = {0, 0};
    if (time_trial) {
        laps_before[0] = laps_of_slot(0);
        laps_before[1] = laps_of_slot(1);
    }

    if (net)
        collide_online(warm_up);
    else
        collide_offline();
    emit_roost();
    if (net)
        keep_remote_velocities(0);
    world_step();
    dJointGroupEmpty(contact_group);
    if (net)
        keep_remote_velocities(1);

    step_riders();
    roost_update();
    lower_starting_gates();

    current_tick++;
    demo_record_frame();
    if (demo_play_file)
        demo_read_frame();
    if (time_trial)
        time_trial_laps(laps_before);
}
