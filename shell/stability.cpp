// Stability presets. The Advanced Stability settings do not exist yet, so there is nothing to
// rewrite.
#include "shell/stability.h"

int bike_options_from_stability(int stability)
{
    (void)stability;
    return 0;
}
