// Bitmap fonts. No font is built yet, so text draws nothing, as with a font whose image is
// missing.
#include "services/gfx/font.h"

void font_init_all(void)
{
}

void font_draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                     const char *text)
{
    (void)r;
    (void)g;
    (void)b;
    (void)a;
    (void)x0;
    (void)x1;
    (void)text;
}
