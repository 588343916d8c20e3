// Placing objects with the editor. Not built yet: the object keys change nothing.
#include "editor/editor_objects.h"

void editor_delete_billboard(void)
{
}

void editor_delete_statue(void)
{
}

void editor_duplicate_statue(void)
{
}

void editor_place_decal(int copy)
{
    (void)copy;
}

void editor_delete_decals(float radius)
{
    (void)radius;
}
