// What the editor's GL tests leave behind for the next one to build again.
#pragma once

#include "editor/editor_panel.h"
#include "services/files/file_test.h"
#include "services/gfx/font.h"

#include <initializer_list>
#include <stdlib.h>

// Every panel rect cleared, the number fonts' pixels (kept for the plates) freed and the file
// layer forgotten.
inline void editor_gl_forget(void)
{
    for (WidgetRect *const *rect = editor_panel_widgets; *rect; rect++)
        **rect = WidgetRect{-1, -1, -1, -1};
    for (Font *font : {&font_numbers, &font_numbers_condensed}) {
        free(font->pixels);
        font->pixels = nullptr;
    }
    file_layer_reset();
}
