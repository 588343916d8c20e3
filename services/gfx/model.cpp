// Models. The ".km" reader does not exist yet: every name gives no model, which every user
// already handles as a missing file.
#include "services/gfx/model.h"

Model *model_get(const char *name)
{
    (void)name;
    return nullptr;
}
