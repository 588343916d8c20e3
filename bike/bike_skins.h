// Bike skins: the four groups of texture and models (bike, wheels, rider body, head) with their
// fallback to the definition's own skin, and their normal and specular maps.
#pragma once

#include "services/gfx/texture.h"

struct Bike;
struct Model;

// Any skin may be null; a skin that is not an "@" name of a known game file counts as none.
void bike_load_skins(Bike *bike, const char *rider_body_skin, const char *head_skin,
                     const char *bike_skin, const char *wheels_skin);
// With the same skins, right after bike_load_skins of the same bike.
void bike_load_skin_maps(Bike *bike, const char *rider_body_skin, const char *head_skin,
                         const char *bike_skin, const char *wheels_skin);

// The model, in the skin's variant when the skin names one; null (with warn, a warning posted)
// when it does not load.
Model *bike_load_model(const char *name, const char *skin, int warn);
// Returned texts are new allocations the caller frees; null when there is no such name.
// name with the skin's "-variant" before suffix, which replaces name's extension.
char *bike_variant_model_name(const char *name, const char *skin, const char *suffix);
// name without tail then suffix, when name ends with tail.
char *bike_path_with_suffix(const char *name, const char *tail, const char *suffix);
TextureId bike_load_normal_map(const char *skin, const char *second);
TextureId bike_load_specular_map(const char *skin, const char *second);
