// The drivetrain: automatic shifting, the engine from its torque tables, the clutch as a slipping
// torsional spring to the rear axle, and both brakes.
#pragma once

struct Bike;

// One tick of shifting, engine, clutch and brakes. Called by the bike step after steering,
// crashed or not; the torques act in the next world step.
void bike_engine_step(Bike *bike);

// The crankshaft speed in rpm, for the tachometer.
float bike_engine_rpm(const Bike *bike);

// The engine's own torque (lb·ft) this tick at the current speed and throttle, with the no-wheelie
// cut; for the engine sound.
float bike_engine_torque(const Bike *bike);
