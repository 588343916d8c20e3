// Ends a test's race: every rider's bike destroyed and the track unloaded, so the next test
// starts from nothing.
#pragma once

#include "bike/bike.h"
#include "race/race_start.h"
#include "world/track_loader.h"

inline void race_test_cleanup()
{
    for (Bike *&b : rider_bikes) {
        bike_destroy(b);
        b = nullptr;
    }
    if (track_dir)
        track_unload();
    track_dir = nullptr;
}
