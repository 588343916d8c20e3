// The race clock's storage; race start sets it and the race tick advances it.
#include "services/util/sim_clock.h"

int current_tick;
