// The race tick: everything that happens to the riders in one tick, in its fixed order.
#pragma once

void race_tick(void);
