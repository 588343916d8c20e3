// The widget toolkit: the settings records, which are at once a stored setting and its menu
// widget's state, the 2-D frames the menus draw in, and the hit tests.
#pragma once

#include <stdint.h>

struct InputAxis;

// In window pixels, y down; (-1, -1, -1, -1) for a widget that is not drawn.
struct WidgetRect {
    int32_t x0, y0, x1, y1;
};

struct WidgetButton {
    const char *label;
    WidgetRect rect;
};

struct SettingChoice {
    const char *label;
    const char *const *choices; // null while a run-time list is empty
    int count;
    int index;
    WidgetRect rect;
};

struct SettingNumber {
    const char *label;
    double value;
    double step;
    double min, max;
    WidgetRect rect;
    int32_t bar_x0, bar_x1;
};

// A key or an analog axis, or neither; never both.
struct SettingBinding {
    const char *label;
    const char *key_name; // platform key name, null when none
    int32_t key_code;     // looked up from key_name at start-up
    const char *axis_name;
    InputAxis *axis;
    float axis_min, axis_max; // readings that map to 0 and 1
    WidgetRect rect;
};

// Selects the first choice named exactly name; 0 and unchanged when none is.
int widget_choice_set_by_name(SettingChoice *choice, const char *name);

// A 2-D frame whose window height holds `lines` lines of text, origin one line below the top left.
void widget_begin_text_frame(int lines);
void widget_end(void);

// The index of the first rect of a null-terminated list that holds the cursor, else -1.
int widget_hit_test(WidgetRect *const *list);
