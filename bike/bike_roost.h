// Roost from the wheels: the dirt and splashes a bike's wheels throw, once per tick before the
// world step.
#pragma once

struct Bike;

// simulated_here is 0 for a bike posed from received or recorded states.
void bike_roost(Bike *bike, int simulated_here);
