// The bike tests' physics world and ODE's counted allocations.
#include "tests/bike/bike_world.h"

#include "services/util/sim_constants.h"

#include <math.h>
#include <stdlib.h>

static int64_t s_ode_bytes; // for the whole test process

static void *counted_alloc(dsizeint size)
{
    s_ode_bytes += (int64_t)size;
    return malloc(size);
}

static void *counted_realloc(void *p, dsizeint old_size, dsizeint new_size)
{
    // ODE passes the old size, so only the difference is counted: growing a block from 100 to 160
    // bytes adds 60.
    s_ode_bytes += (int64_t)new_size - (int64_t)old_size;
    return realloc(p, new_size);
}

static void counted_free(void *p, dsizeint size)
{
    s_ode_bytes -= (int64_t)size;
    free(p);
}

int64_t ode_bytes_in_use(void)
{
    return s_ode_bytes;
}

void BikeWorld::SetUp()
{
    // The handlers go in before dInitODE2, so that blocks taken during start-up are counted too;
    // freeing an uncounted block would pull the total too low.
    dSetAllocHandler(counted_alloc);
    dSetReallocHandler(counted_realloc);
    dSetFreeHandler(counted_free);
    dInitODE2(0);
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -GRAVITY, 0);
    contact_group = dJointGroupCreate(0);
}

void BikeWorld::TearDown()
{
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    dCloseODE();
    contact_group = nullptr;
    physics_world = nullptr;
}

void BikeWorld::step(int ticks)
{
    for (int i = 0; i < ticks; i++) {
        dWorldStep(physics_world, PHYSICS_TICK);
        // Contact joints last one step; left in the group they would still constrain the bodies in
        // the next.
        dJointGroupEmpty(contact_group);
    }
}

bool rotation_is(dBodyID body, const dMatrix3 expected, double tolerance)
{
    const dReal *r = dBodyGetRotation(body);
    // Each row's fourth element is padding and is skipped: row 1, column 2 is element 6.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            if (fabs(r[row * 4 + col] - expected[row * 4 + col]) > tolerance)
                return false;
    return true;
}
