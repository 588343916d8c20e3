// The shell's own settings: the console line and the windowed size.
#include "shell/settings.h"

static char console_buffer[CONSOLE_LINE_LENGTH + 1];

constinit SettingText console_line = {"> ", CONSOLE_LINE_LENGTH, console_buffer, 0,
                                      1,    {-1, -1, -1, -1}};

int xres = 640;
int yres = 480;
