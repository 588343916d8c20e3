// Race tick speed beside the bare physics it cannot go below: 1, 10 and 40 robots on the sample
// track through race_tick, headless, standing on the gate until the drop and then racing away
// from it on their lines, each tick timed on its own. Two floors for each field and phase: the
// world step inside each tick, timed by the race itself (the same bodies, joints, motors and
// contacts: what is left when every collision test, bike step and timing costs nothing), with
// the ratio of the tick to it; and a bare step of as many resting bikes given as many soft
// contacts a tick, without the motors the bike step drives (suspension, brakes, engine,
// steering), which add constraint rows. With "--no-culling" every contact test runs, as before
// the culling.
#include "bike/bike_terrain_contacts.h"
#include "race/race_tick.h"
#include "race/standings.h"
#include "services/util/sim_constants.h"
#include "tests/race/race_harness.h"
#include "world/physics_threads.h"

#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int GATE_TICKS_MAX = 4096;
const int RACING_TICKS = 768; // from the drop: the pack at its densest
const int FLOOR_TICKS = 512;

struct Phase {
    std::vector<double> ms;   // each tick
    std::vector<double> step; // its world step
    double joints = 0, rows = 0; // contact joints and their rows a tick
    uint64_t state_hash = 0; // of every body at the phase's end
};

// FNV-1a over the bytes of every rider's bodies: position, quaternion, both velocities.
uint64_t field_hash()
{
    std::vector<dReal> state = field_state();
    uint64_t h = 14695981039346656037ull;
    const unsigned char *bytes = (const unsigned char *)state.data();
    for (size_t i = 0; i < state.size() * sizeof(dReal); i++)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The value below which fraction of v lies.
double quantile(std::vector<double> v, double fraction)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(fraction * (double)v.size()))];
}

// Ticks race_tick until until() or max_ticks, timing each one.
template <typename Until> Phase timed_ticks(RaceHarness &race, Until until, int max_ticks)
{
    Phase phase;
    int32_t joints, rows;
    contact_counts(&joints, &rows);
    for (int t = 0; t < max_ticks && !until(); t++) {
        Clock::time_point start = Clock::now();
        race.tick();
        phase.ms.push_back(seconds_since(start) * 1000);
        phase.step.push_back(race_last_step_seconds() * 1000);
        contact_counts(&joints, &rows);
        phase.joints += joints;
        phase.rows += rows;
    }
    if (!phase.ms.empty()) {
        phase.joints /= (double)phase.ms.size();
        phase.rows /= (double)phase.ms.size();
    }
    phase.state_hash = field_hash();
    return phase;
}

// The bare step: riders bikes of seven bodies and six joints, far apart over flat ground,
// given each tick joints soft contacts of which the ones past rows' single rows have friction,
// spread over the bikes: with friction at the wheels against the ground, without between rider
// and frame, as the seat springs are.
std::vector<double> floor_ticks(int riders, double joints, double rows)
{
    DynamicsWorld world;
    world.ground([](float, float) { return 0.0f; }, 8, 4);
    // Weightless, the bikes stay where the contacts hold them: the solver meets the same rows
    // every tick.
    dWorldSetGravity(physics_world, 0, 0, 0);
    for (int i = 0; i < riders; i++)
        world.add_bike("av250(2009)", 40 + (float)(i % 8) * 40, 40 + (float)(i / 8) * 40);
    int total = (int)(joints + 0.5), with_friction = (int)((rows - joints) / 2 + 0.5);
    std::vector<double> ms;
    for (int t = 0; t < FLOOR_TICKS; t++) {
        for (int c = 0; c < total; c++) {
            Bike *b = world.bikes[(size_t)(c % riders)];
            bool friction = c < with_friction;
            dBodyID body = b->bodies[friction ? BODY_FRONT_WHEEL + c / riders % 2 : BODY_RIDER];
            const dReal *p = dBodyGetPosition(body);
            dContact contact;
            memset(&contact, 0, sizeof contact);
            contact_soft(&contact, 25000, 2500);
            contact.surface.mode |= dContactApprox1;
            contact.surface.mu = friction ? 1 : 0;
            contact.geom.pos[0] = p[0];
            contact.geom.pos[1] = p[1] - 1;
            contact.geom.pos[2] = p[2];
            contact.geom.normal[1] = 1;
            contact.geom.depth = 0.01;
            contact_add(&contact, body, friction ? nullptr : b->bodies[BODY_FRAME]);
        }
        Clock::time_point start = Clock::now();
        dWorldStep(physics_world, PHYSICS_TICK);
        ms.push_back(seconds_since(start) * 1000);
        dJointGroupEmpty(contact_group);
    }
    int32_t j, r;
    contact_counts(&j, &r);
    return ms;
}

void print_quantiles(const std::vector<double> &v)
{
    printf("%6.3f / %6.3f / %6.3f / %6.3f ms", quantile(v, 0), quantile(v, 0.5),
           quantile(v, 0.99), quantile(v, 1));
}

void report(int riders, const char *what, const Phase &phase)
{
    std::vector<double> floor = floor_ticks(riders, phase.joints, phase.rows);
    double mid = quantile(phase.ms, 0.5), step_mid = quantile(phase.step, 0.5);
    double floor_mid = quantile(floor, 0.5);
    printf("%2d riders %-7s: state hash %016llx\n", riders, what,
           (unsigned long long)phase.state_hash);
    // The slowest ticks of a shared machine are mostly other work; the 99th percentile is the
    // race's own worst.
    printf("%2d riders %-7s: race tick  ", riders, what);
    print_quantiles(phase.ms);
    printf(" (min / median / 99%% / max of %4zu)\n", phase.ms.size());
    printf("%2d riders %-7s: its step   ", riders, what);
    print_quantiles(phase.step);
    printf("  tick %4.2f x its step\n", step_mid > 0 ? mid / step_mid : 0);
    printf("%2d riders %-7s: bare step  ", riders, what);
    print_quantiles(floor);
    printf("  (%3d bodies, %5.1f contacts, %5.1f rows)  tick %4.2f x\n", riders * BIKE_BODIES,
           phase.joints, phase.rows, floor_mid > 0 ? mid / floor_mid : 0);
    if (physics_threads > 1) {
        int threads = physics_threads;
        physics_threads = 1;
        std::vector<double> one = floor_ticks(riders, phase.joints, phase.rows);
        physics_threads = threads;
        double one_mid = quantile(one, 0.5);
        printf("%2d riders %-7s: bare step on one thread ", riders, what);
        print_quantiles(one);
        printf("  tick %4.2f x\n", one_mid > 0 ? mid / one_mid : 0);
    }
}

// One field through the gate and the first seconds of racing; false when it could not start.
bool field(int riders)
{
    Phase gate, racing;
    {
        RaceHarness race;
        std::vector<std::pair<int, int>> gates;
        for (int slot = 0; slot < riders; slot++)
            gates.push_back({slot, GATE_ROBOT});
        if (!race.sample_lines() || !race.start(gates, 0, 3, 2)) {
            printf("the sample track or its lines did not load\n");
            return false;
        }
        // The first ticks drop the field onto the pad; the standing field is timed after.
        race.run([] { return false; }, 128);
        gate = timed_ticks(race, [] { return current_tick >= race_start_tick; }, GATE_TICKS_MAX);
        racing = timed_ticks(race, [] { return false; }, RACING_TICKS);
        printf("%2d riders: leader on gate %d after %d ticks of racing\n", riders,
               standings_count > 0 ? standings[0].gates_passed : 0, RACING_TICKS);
    }
    report(riders, "on gate", gate);
    report(riders, "racing", racing);
    return !gate.ms.empty() && !racing.ms.empty();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        // "--no-culling" tests every contact as the game did before the culling, for comparison.
        if (strcmp(argv[i], "--no-culling") == 0) {
            contact_culling = 0;
        } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            physics_threads = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: %s [--no-culling] [--threads N]\n", argv[0]);
            return 2;
        }
    }
    if (physics_threads < 1 || physics_threads > 64) {
        fprintf(stderr, "--threads takes 1 to 64\n");
        return 2;
    }
    printf("world step on %d thread%s\n", physics_threads, physics_threads > 1 ? "s" : "");
    static const int fields[] = {1, 10, 40};
    bool ok = true;
    for (int riders : fields)
        ok = field(riders) && ok;
    return ok ? 0 : 1;
}
