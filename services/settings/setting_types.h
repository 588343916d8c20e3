// The settings records: each is at once a stored setting and its menu widget's state, with the
// rect its last drawing took for the mouse.
#pragma once

#include <stdint.h>

struct InputAxis;

// In window pixels, y down; (-1, -1, -1, -1) for a widget that is not drawn.
struct WidgetRect {
    int32_t x0, y0, x1, y1;
};

// "No"/"Yes" choices serve as toggles.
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
    double step; // of the left and right keys, and the grid of the mouse
    double min, max;
    WidgetRect rect;        // the whole row
    int32_t bar_x0, bar_x1; // window x of the bar's ends, from its last drawing
};

struct SettingText {
    const char *label;
    int max_length;
    char *buffer;    // max_length + 1 bytes, always terminated
    int cursor;      // 0 .. strlen(buffer)
    int insert_mode; // 1: typed characters are inserted; else they overwrite
    WidgetRect rect;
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
