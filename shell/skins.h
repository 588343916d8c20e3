// Skin lists: the skin images of the four appearance choices, as paths and display names.
#pragma once

#include "platform/kova.h"
#include "services/settings/settings.h"

// The lists themselves (rider_skin_paths ...) are the settings' (services/settings).

extern const char rider_skin_prefix[], helmet_skin_prefix[], wheel_skin_prefix[];

enum { BIKE_MODELS = 17 };
extern const char *const bike_model_prefixes[BIKE_MODELS]; // by the "Bike" choice's index

// Fills or refills one pair from the data file list: every ".png" (not a "_norm" or "_spec"
// map) whose last path part begins with prefix, in the list's order.
void menu_list_skins(GrowArray *paths, GrowArray *names, const char *prefix);

// 1 when path ("@" and a data file) is a skin that a list of that prefix would hold.
int skin_is_listed(const char *path, const char *prefix);

// Start-up: the four lists, each choice's items set from its names.
void menu_list_skin_choices(void);
// The Bike Graphics list again for the chosen bike's model, its index back to "default".
void menu_list_bike_skins(void);
