// Steering, balance and the rider aids. Not built yet: nothing steers or balances a bike, so a
// tick adds no torque and leaves the dab level alone.
#include "bike/bike_steering.h"

void bike_rider_steering(Bike *bike)
{
    (void)bike;
}

void bike_arcade_steering(Bike *bike)
{
    (void)bike;
}

void bike_front_wheel_damping(Bike *bike)
{
    (void)bike;
}

void bike_joint_reactions(Bike *bike)
{
    (void)bike;
}

void bike_rider_assists(Bike *bike)
{
    (void)bike;
}
