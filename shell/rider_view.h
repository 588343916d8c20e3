// The rider-view camera: the first-person eye on the viewed rider's body.
#pragma once

#include <ode/ode.h>

extern int print_orientation; // "--print-orientation": one line of the eye's pose per frame

void camera_rider_view(dBodyID rider_body);
