// Stability presets: the one Stability setting rewrites the twelve rider-aid settings.
#pragma once

// Callers pass the setting truncated toward zero; the lower preset level used.
int bike_options_from_stability(int stability);
