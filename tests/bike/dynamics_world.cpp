// The headless dynamics world.
#include "tests/bike/dynamics_world.h"

#include "bike/bike_controls.h"
#include "bike/bike_roost.h"
#include "bike/bike_step.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/shape_contacts.h"
#include "race/race_start.h"
#include "race/timing.h"
#include "services/files/file_test.h"
#include "services/util/sim_constants.h"
#include "tools/sample_gates.h"
#include "tools/sample_shapes.h"
#include "tools/sample_track.h"
#include "world/physics_threads.h"
#include "world/terrain.h"
#include "world/roost.h"
#include "world/track_loader.h"

#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int PLACING_STEPS = 400; // 100 ft of lifting: a bike that still touches is given up on

std::string make_scratch_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-dyn-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) {
        fprintf(stderr, "can't make a scratch folder\n");
        abort();
    }
    return pattern;
}

} // namespace

DynamicsWorld::DynamicsWorld() : folder(make_scratch_folder())
{
    std::string data = folder + "/data";
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    setenv("RK_HOME", data.c_str(), 1);
    if (!sample_write_shapes(data.c_str()))
        fprintf(stderr, "the sample shapes were not written: bikes have no part contacts\n");
    // Reset only once both variables are set and the folder exists, so the file layer starts over
    // on the scratch data.
    file_layer_reset();

    dInitODE2(0);
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -GRAVITY, 0);
    physics_threads_attach(physics_world, physics_threads);
    contact_group = dJointGroupCreate(0);
    current_tick = 0;
}

DynamicsWorld::~DynamicsWorld()
{
    // Bikes go first, while the world that holds their bodies and joints still exists.
    for (Bike *b : bikes)
        bike_destroy(b);
    bikes.clear();
    if (track_loaded)
        track_unload();
    else
        terrain_free(&terrain_record);
    dJointGroupDestroy(contact_group);
    physics_threads_detach();
    dWorldDestroy(physics_world);
    dCloseODE();
    contact_group = nullptr;
    physics_world = nullptr;
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which would end the
    // program from inside a destructor.
    std::filesystem::remove_all(folder, ignored);
}

// Builds the terrain record by sampling height on a square grid. A tile spans two sample
// intervals, and one extra sample closes the far edge: levels 7 and spacing 2 give 128 tiles of 4
// ft, 257 samples and an extent of 512 ft a side. The previous ground is freed first, so a test
// may call this again.
void DynamicsWorld::ground(const GroundShape &height, int levels, float spacing)
{
    Terrain *t = &terrain_record;
    terrain_free(t);
    int n = 1 << levels;
    t->levels = levels;
    t->samples = 2 * n + 1;
    t->spacing = spacing;
    t->tile_size = 2 * spacing;
    t->extent = (float)(2 * n) * spacing;
    size_t count = (size_t)t->samples * t->samples;
    t->heights = (float *)malloc(count * sizeof(float));
    t->min_height = INFINITY;
    t->max_height = -INFINITY;
    for (int j = 0; j < t->samples; j++)
        for (int i = 0; i < t->samples; i++) {
            float h = height((float)i * spacing, (float)j * spacing);
            // Rows run along z and columns along x.
            t->heights[(size_t)j * t->samples + i] = h;
            t->min_height = fminf(t->min_height, h);
            t->max_height = fmaxf(t->max_height, h);
        }
    // One byte per tile; the zeros point the whole field at tile 0, the only one filled in below.
    t->tile_map = (uint8_t *)calloc((size_t)n * n, 1);
    t->tile_count = 1;
    t->tile_friction[0][0] = 1;
    t->tile_friction_key[0][0] = 1;
    t->tile_roll[0][0][0] = 5;
    t->tile_roll[0][0][1] = 15;
    t->tile_roll_key[0][0] = 1;
    roost_reset();
}

bool DynamicsWorld::sample_track()
{
    std::string data = folder + "/data";
    if (!sample_write_track(data.c_str()) || !sample_write_gates(data.c_str()))
        return false;
    file_layer_reset();
    track_dir = SAMPLE_TRACK;
    // The flag also tells the destructor whether to unload a track or just free the terrain.
    track_loaded = track_load() == 1;
    return track_loaded;
}

Bike *DynamicsWorld::add_bike(const char *definition, float x, float z, float yaw)
{
    Bike *b = bike_create(definition, (int32_t)bikes.size(), "1", nullptr, nullptr, nullptr,
                          nullptr);
    float y = bike_terrain_height(terrain, x, z);
    for (int k = 0; k < PLACING_STEPS; k++) {
        // Each try starts again from the rest pose, so turns and moves don't add up; the first is
        // at ground height, the next 0.25 ft higher.
        bike_reset(b);
        bike_rotate(b, 0, 1, 0, yaw);
        bike_translate(b, x, y, z);
        y += 0.25f;
        if (!bike_terrain_touching(b))
            break;
    }
    // From here the destructor destroys the bike; a test that destroys it earlier must take it out
    // of bikes first.
    bikes.push_back(b);
    return b;
}

void DynamicsWorld::tick(int ticks)
{
    for (int k = 0; k < ticks; k++) {
        for (Bike *b : bikes)
            bike_terrain_contacts(b);
        // The bounds are taken once for all pairs, since the bodies don't move until dWorldStep.
        std::vector<BikeBound> bounds(bikes.size());
        for (size_t a = 0; a < bikes.size(); a++)
            bike_bound(bikes[a], &bounds[a]);
        // Starting b at a + 1 visits each pair once: three bikes give 0-1, 0-2 and 1-2. Only pairs
        // whose bounds meet get the full collision test.
        for (size_t a = 0; a < bikes.size(); a++)
            for (size_t b = a + 1; b < bikes.size(); b++)
                if (bike_bounds_meet(&bounds[a], &bounds[b]))
                    bike_collide_bike(bikes[a], bikes[b], 0);
        for (Bike *b : bikes)
            bike_roost(b, 1);
        dWorldStep(physics_world, PHYSICS_TICK);
        dJointGroupEmpty(contact_group);
        roost_update();
        for (Bike *b : bikes) {
            bike_step(b, 1);
            timing_step_bike(b);
        }
        current_tick++;
    }
}

float frame_speed(const Bike *b)
{
    const dReal *v = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    // Vertical speed counts too, so a falling bike is not at rest.
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float frame_lean(const Bike *b)
{
    return bike_body_lean(b->bodies[BODY_FRAME]);
}

float ground_clearance(const Bike *b, int body)
{
    const dReal *p = dBodyGetPosition(b->bodies[body]);
    // Measured straight down from the body's centre, not to its lowest point: a wheel standing on
    // flat ground reads about its radius.
    return (float)p[1] - bike_terrain_height(terrain, (float)p[0], (float)p[2]);
}

int joints_between(dBodyID a, dBodyID b, int type)
{
    int count = 0;
    for (int i = 0; i < dBodyGetNumJoints(a); i++) {
        dJointID j = dBodyGetJoint(a, i);
        dBodyID first = dJointGetBody(j, 0), second = dJointGetBody(j, 1);
        // ODE may hold the two bodies in either order, so both are accepted. The world side of a
        // joint reads as null, which is how a null b matches; a must be a real body, as its joint
        // list is walked.
        if (dJointGetType(j) == type &&
            ((first == a && second == b) || (first == b && second == a)))
            count++;
    }
    return count;
}

bool rider_attached(const Bike *b)
{
    dJointID j = b->joints[JOINT_RIDER];
    // The order matters here: rider first, frame second. A joint attached to nothing gives null
    // for both and so fails the test.
    return dJointGetBody(j, 0) == b->bodies[BODY_RIDER] &&
           dJointGetBody(j, 1) == b->bodies[BODY_FRAME];
}
