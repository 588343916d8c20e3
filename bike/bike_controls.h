// The bike's controls and setup: clamping setters, getters and the setup options.
#pragma once

#include <ode/ode.h>

struct Bike;

dBodyID bike_rider_body(Bike *bike);
