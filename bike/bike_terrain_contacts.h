// The bike against the ground: each wheel's torus and each part's spheres meet the height field.
#pragma once

struct Bike;

// Everything of a simulated bike against the ground, once per tick before the world step.
// Nonzero when anything touches. For now it makes no contact and gives 0.
int bike_terrain_contacts(Bike *bike);
