// Bitmap fonts and text drawing in the current GL frame.
#pragma once

void font_init_all(void); // once at start-up, with the GL context current
void font_draw_text_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                     const char *text);
