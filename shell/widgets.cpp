// The widget toolkit. So far only choosing a choice by its name is built; frames draw nothing
// yet and no widget can be hit, since no menu screen is drawn.
#include "shell/widgets.h"

#include <string.h>

int widget_choice_set_by_name(SettingChoice *choice, const char *name)
{
    for (int i = 0; i < choice->count; i++)
        if (choice->choices[i] && strcmp(choice->choices[i], name) == 0) {
            choice->index = i;
            return 1;
        }
    return 0;
}

void widget_begin_text_frame(int lines)
{
    (void)lines;
}

void widget_end(void)
{
}

int widget_hit_test(WidgetRect *const *list)
{
    (void)list;
    return -1;
}
