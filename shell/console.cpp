// The console. No command or chat line is taken yet: keys only edit the command line.
#include "shell/console.h"

#include "shell/settings.h"
#include "shell/widgets.h"

void console_key(int32_t code)
{
    widget_text_key(&console_line, code);
}
