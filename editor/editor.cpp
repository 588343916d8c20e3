// The track editor. It cannot edit anything yet: it consumes no key, and its tick and view do
// nothing.
#include "editor/editor.h"

int editor_enabled;

int editor_key(int code, int down)
{
    (void)code;
    (void)down;
    return 0;
}

void editor_tick(void)
{
}

void editor_draw(void)
{
}
