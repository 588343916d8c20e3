// The bike state record. Records cannot be read yet: a bike posed from them keeps its pose, and
// only the velocities are kept across the physics work.
#include "bike/bike_state.h"

#include "bike/bike.h"

void bike_state_unpack(Bike *bike, const uint8_t *record, int version, int ticks)
{
    (void)bike;
    (void)record;
    (void)version;
    (void)ticks;
}

void bike_extrapolate(Bike *bike, int ticks)
{
    (void)bike;
    (void)ticks;
}

void bike_save_velocities(Bike *bike)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *v = dBodyGetLinearVel(bike->bodies[i]);
        const dReal *w = dBodyGetAngularVel(bike->bodies[i]);
        for (int k = 0; k < 3; k++) {
            bike->saved_linear_velocity[i][k] = (float)v[k];
            bike->saved_angular_velocity[i][k] = (float)w[k];
        }
    }
}

void bike_restore_velocities(Bike *bike)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        const float *v = bike->saved_linear_velocity[i], *w = bike->saved_angular_velocity[i];
        dBodySetLinearVel(bike->bodies[i], v[0], v[1], v[2]);
        dBodySetAngularVel(bike->bodies[i], w[0], w[1], w[2]);
    }
}
