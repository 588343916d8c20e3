// Gradients of the loaded track. Editing them, their profiles and the "edinfo" file are not
// built yet: a track starts with no gradients and Flatten has nothing to work on.
#include "editor/editor_gradients.h"

#include "services/util/memory.h"

#include <stdlib.h>

GrowArray editor_gradients; // from track load to unload

void editor_gradients_create(void)
{
    mem_grow_array_create(&editor_gradients, (int32_t)sizeof(Gradient));
}

void editor_gradients_free(void)
{
    Gradient *gradients = (Gradient *)editor_gradients.items;
    for (int32_t i = 0; i < editor_gradients.count; i++) {
        free(gradients[i].points.items);
        free(gradients[i].types.items);
    }
    free(editor_gradients.items);
    editor_gradients.items = nullptr;
    editor_gradients.count = 0;
    editor_gradients.capacity = 0;
}

void editor_flatten_gradient(void)
{
}

void editor_read_edinfo(void)
{
}
