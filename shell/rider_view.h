// The rider-view camera: the first-person eye on the viewed rider's body.
#pragma once

#include <ode/ode.h>

extern int print_orientation; // "--print-orientation": one line of the eye's pose per frame

// The eye between the low and high points of the "1st Person Height" setting, in the body's own
// frame. The eye's world position and the camera matrix (as camera_orientation, before the
// "1st Person Angle" tilt).
void rider_view_eye(dBodyID body, float eye[3], float orientation[9]);
// The orientation turned down by angle radians about its right axis.
void rider_view_tilt(float orientation[9], float angle);

// Draws the world from body's eye; the bike of shown_slot is drawn as the viewed rider. Sets
// camera_velocity to the body's velocity for the engine sounds.
void camera_rider_view(dBodyID body, int shown_slot);
