// The race tick. No race can run yet, so a tick has nothing to advance.
#include "race/race_tick.h"

void race_tick(void)
{
}
