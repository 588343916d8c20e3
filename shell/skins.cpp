// Skin lists. No skin is listed yet: the lists stay empty and the choices offer nothing.
#include "shell/skins.h"

GrowArray rider_skin_paths, rider_skin_names;
GrowArray helmet_skin_paths, helmet_skin_names;
GrowArray bike_skin_paths, bike_skin_names;
GrowArray wheel_skin_paths, wheel_skin_names;

// The three model years of a bike share their model and so their skins.
const char *const bike_model_prefixes[BIKE_MODELS] = {
    "av250-", "bk250f-", "cz250-", "dn250f-", "av250-", "bk250f-", "cz250-", "dn250f-", "av250-",
    "bk250f-", "cz250-", "dn250f-", "dn250f_se-", "av125-", "bk125-", "cz125-", "dn125-",
};

void menu_list_skins(GrowArray *paths, GrowArray *names, const char *prefix)
{
    (void)paths;
    (void)names;
    (void)prefix;
}
