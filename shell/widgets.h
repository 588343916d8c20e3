// The widget toolkit: the settings records, which are at once a stored setting and its menu
// widget's state, the 2-D frames the menus draw in, the drawing of each kind with the palette,
// the hit tests, the keys of each kind and the setters the config file and the console use.
#pragma once

#include "services/settings/setting_types.h"

#include <stdint.h>

struct WidgetButton {
    const char *label;
    WidgetRect rect;
};

struct WidgetColour {
    float r, g, b, a;
};

enum WidgetKind {
    WIDGET_NORMAL,
    WIDGET_SELECTED,
    WIDGET_LIST_EVEN,
    WIDGET_LIST_ODD,
    WIDGET_LABEL, // labels of the rows, and titles
    WIDGET_START, // the green Start-type buttons
    WIDGET_START_SELECTED,
    WIDGET_DETECTED,
    WIDGET_NOT_DETECTED,
    WIDGET_BACKDROP, // the shade behind every menu screen; its text colour is unused
    WIDGET_KINDS,
};

struct WidgetPaletteEntry {
    WidgetColour box, text;
};

extern const WidgetPaletteEntry widget_palette[WIDGET_KINDS];

// Menu units; the border of every box and the unit of the screens' spacing.
inline constexpr float WIDGET_BORDER = 0.125f;

enum { MENU_KEY_DRAG = 16 }; // the pseudo key of a drag with the menu mouse button held

// A pen position in menu units from the window's top-left corner, y up; a scale in window
// pixels per unit, negative in y.
struct WidgetVec {
    float x, y;
};

// Frames push the modelview matrix; each begin is paired with widget_end. Without a GL context
// they draw nothing but still give the pen and scale, so the rects stay right.
// The 4:3 menu area `lines` units high, as large as the window allows and centred, the pen
// starting at (x, y) from its top-left corner.
void widget_begin_menu(int lines, float x, float y, WidgetVec *pen_out, WidgetVec *scale_out);
// The window height holds `lines` lines of text; origin one line below the top left.
void widget_begin_text_frame(int lines);
void widget_end(void);
void widget_translate(WidgetVec *pen, const WidgetVec *scale, float dx, float dy);

// Drawing in the current frame in menu units; a widget takes y 0..1 and x 0..width; align 0 is
// left, 0.5 centred, 1 right. Each widget stores its rect, with or without a GL context.
void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void widget_fill_rect_colour(const WidgetColour *colour, float x0, float y0, float x1, float y1);
// Four WIDGET_BORDER-wide quads around the rectangle.
void widget_frame_rect(const WidgetColour *colour, float x0, float y0, float x1, float y1);
// A bordered box, widened to its text when the text is wider.
void widget_draw_label_box(const char *text, const WidgetColour *text_colour,
                           const WidgetColour *box_colour, float width, float align);
void widget_draw_button(WidgetButton *button, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align);
void widget_draw_box(WidgetButton *button, const WidgetVec *pen, const WidgetVec *scale,
                     float width, float align, const WidgetColour *text_colour,
                     const WidgetColour *box_colour);
// Unselected entries are shaded by the parity of row.
void widget_draw_list_item(WidgetButton *button, int selected, const WidgetVec *pen,
                           const WidgetVec *scale, float width, float align, int row);
// The label takes width x label_fraction, the value the rest.
void widget_draw_choice(SettingChoice *choice, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align, float label_fraction);
void widget_draw_slider(SettingNumber *number, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align, float label_fraction);
void widget_draw_text_field(SettingText *text, int selected, const WidgetVec *pen,
                            const WidgetVec *scale, float width, float align, float label_fraction);
// The block over the character at position (a space's width at the end); none beyond the end.
void widget_draw_text_cursor(const char *text, float r, float g, float b, int position);
void menu_draw_binding_row(SettingBinding *binding, int selected, const WidgetVec *pen,
                           const WidgetVec *scale, float width, float align, float label_fraction);
// The value column of a binding row: the capture prompt, the key, the axis or "None".
void widget_binding_text(const SettingBinding *binding, char *out, int size);
void widget_clear_rect(WidgetRect *rect);

// Hit tests against cursor_x, cursor_y: only strictly inside counts.
int widget_mouse_in_rect(const WidgetRect *rect);
// The index of the first rect of a null-terminated list that holds the cursor, else -1.
int widget_hit_test(WidgetRect *const *list);

// Keys are event codes; the menu keys are those of menu_keys.
// 1 on enter, keypad enter, space, or the menu mouse button inside the rect.
int widget_button_key(const WidgetButton *button, int32_t key);
void widget_choice_key(SettingChoice *choice, int32_t key);
void widget_slider_key(SettingNumber *number, int32_t key);
void widget_text_key(SettingText *text, int32_t key);

// Setters of the config file and the console; a text that does not fit leaves the record as it
// was and gives 0.
int widget_choice_set_by_name(SettingChoice *choice, const char *name);
int widget_number_set_from_text(SettingNumber *number, const char *text);
int widget_text_set(SettingText *text, const char *source); // cut to max_length; always 1
