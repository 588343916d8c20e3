// Riders for the HUD tests without physics: bikes that hold only a number, gate ticks and the
// finished flag, in rider slots, with the live standings in an order the test gives.
#pragma once

#include <stdint.h>
#include <vector>

struct Bike;

// Lap lines at every third expanded gate index (2, 5, 8, ...) of a three-gate track; the
// sequence is a static table that stays pointed at.
void timed_track(void);
// Forgets that track, so that no track unload frees its static table.
void timed_track_clear(void);

struct TimedRiders {
    std::vector<Bike *> bikes;
    ~TimedRiders();
    // A rider in slot with these gate ticks (-1 for a missed gate), all passed.
    Bike *add(int slot, const char *number, const std::vector<int32_t> &ticks);
    // The live standings in this order, as standings_update would leave them.
    void order(const std::vector<int> &slots);
    // Frees the bikes and empties their slots and the standings.
    void clear();
};
