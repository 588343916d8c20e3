// The menu screens: drawing the open screen and the hit list of each screen's items.
#pragma once

#include "shell/menu.h"
#include "shell/widgets.h"

// Per screen, its items' rects in selection order, null-terminated; null for a screen without.
extern WidgetRect *const *menu_hit_lists[MENU_SCREENS];

void menu_draw(void);
