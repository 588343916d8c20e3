// Skin lists: the skin images of the four appearance choices, as paths and display names.
#pragma once

#include "platform/kova.h"

// Pairs of growable arrays of pooled texts; entry i of both belongs together.
extern GrowArray rider_skin_paths, rider_skin_names;
extern GrowArray helmet_skin_paths, helmet_skin_names;
extern GrowArray bike_skin_paths, bike_skin_names;
extern GrowArray wheel_skin_paths, wheel_skin_names;

enum { BIKE_MODELS = 17 };
extern const char *const bike_model_prefixes[BIKE_MODELS]; // by the "Bike" choice's index

void menu_list_skins(GrowArray *paths, GrowArray *names, const char *prefix);
