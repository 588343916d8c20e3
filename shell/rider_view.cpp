// The rider-view camera. No scene can be drawn yet, so the view draws nothing.
#include "shell/rider_view.h"

int print_orientation;

void camera_rider_view(dBodyID rider_body)
{
    (void)rider_body;
}
