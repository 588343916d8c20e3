// Bike skins: the four groups of texture and models (bike, wheels, rider body, head) with their
// fallback to the definition's own skin, and their normal and specular maps.
#pragma once

struct Bike;

// Any skin may be null.
void bike_load_skins(Bike *bike, const char *rider_body_skin, const char *head_skin,
                     const char *bike_skin, const char *wheels_skin);
void bike_load_skin_maps(Bike *bike, const char *rider_body_skin, const char *head_skin,
                         const char *bike_skin, const char *wheels_skin);
