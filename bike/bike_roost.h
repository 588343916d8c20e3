// Roost from the wheels: the dirt and splashes a bike's wheels throw, once per tick before the
// world step.
#pragma once

struct Bike;
struct WheelContact;

// simulated_here is 0 for a bike posed from received or recorded states. roost_frequency sets
// how many particles each wheel may throw.
void bike_roost(Bike *bike, int simulated_here);

// One wheel's roost by the roost descriptions of the tile under its contact, at most limit
// particles per description; spread (radians) caps the patch of tyre the dirt leaves from. A
// wheel not simulated here has its ground contact found first.
void bike_roost_wheel(WheelContact *wheel, int simulated_here, int limit, float spread);
