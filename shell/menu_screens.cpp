// The menu screens. None is drawn yet, so no screen has a hit list.
#include "shell/menu_screens.h"

WidgetRect *const *menu_hit_lists[MENU_SCREENS];

void menu_draw(void)
{
}
