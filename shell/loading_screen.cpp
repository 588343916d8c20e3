// The loading screen. The splash, the status text and the build tag need the fonts and textures;
// until they exist the screen is only cleared to the background colour.
#include "shell/loading_screen.h"

#include <GL/gl.h>

TextureId title_texture;

void scene_draw_loading_screen(const char *text)
{
    (void)text;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
