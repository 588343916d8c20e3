// The game window and its OpenGL context. Only closing exists so far: nothing opens a window yet.
#include "platform/kova.h"

void kova_gl_window_close(PlatformWindow *window)
{
    (void)window;
}
