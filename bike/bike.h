// The bike instance: one motorcycle with its rider as bodies and joints in the physics world.
#pragma once

#include <ode/ode.h>

struct Bike;

// Made by start-up for the whole run; the contact group holds one tick's contact joints.
extern dWorldID physics_world;
extern dJointGroupID contact_group;

void bike_destroy(Bike *bike);
