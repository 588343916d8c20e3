// The drivetrain: shifting, engine, clutch and brakes, once per tick of a simulated bike.
#pragma once

struct Bike;

// One tick of shifting, engine, clutch and brakes; called by bike_step after the steering.
void bike_engine_step(Bike *bike);
