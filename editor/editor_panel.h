// The editor's tool panel: the widget records down the left edge of the window and the keys and
// clicks on the hovered one. The records keep their values for the run, not in the config file.
#pragma once

#include "shell/widgets.h"

#include <stdint.h>

// The panel's widgets in the order of the hit list; the index is editor_state.hovered_widget.
enum EditorWidget {
    EDITOR_WIDGET_TOOL_FIRST = 0, // sixteen tool buttons, in EditorMode order
    EDITOR_WIDGET_SUBMODE = 16,
    EDITOR_WIDGET_SAVE,
    EDITOR_WIDGET_ZOOM,
    EDITOR_WIDGET_STRENGTH,
    EDITOR_WIDGET_FOCUS,
    EDITOR_WIDGET_RADIUS,
    EDITOR_WIDGET_BILLBOARD_SPACING,
    EDITOR_WIDGET_BILLBOARD_HEIGHT,
    EDITOR_WIDGET_NEW_GRADIENT,
    EDITOR_WIDGET_COPY_GRADIENT,
    EDITOR_WIDGET_SEGMENT_TYPE,
    EDITOR_WIDGET_GRANULARITY,
    EDITOR_WIDGET_SET_FROM_TERRAIN,
    EDITOR_WIDGET_FLATTEN,
    EDITOR_WIDGET_TILE,
    EDITOR_WIDGET_DECAL_SPACING,
    EDITOR_WIDGET_ORIENTATION,
    EDITOR_WIDGET_HIDE_DIFFERENT,
    EDITOR_WIDGET_DUMMY, // the panel's background: a press there never reaches the map
    EDITOR_WIDGETS,
};

enum EditorSubMode { SUBMODE_ASSIGN, SUBMODE_RAISE_ONLY, SUBMODE_LOWER_ONLY };
enum DecalOrientation { ORIENT_COPY, ORIENT_RANDOM, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL };

extern WidgetButton editor_tool_buttons[16];
extern SettingChoice editor_submode;
extern WidgetButton editor_save_button;
extern SettingNumber editor_zoom;     // the view's zoom: the window height shows extent / 2^Zoom
extern SettingNumber editor_strength; // the brushes' strength, the snap grid, the paint rate
extern SettingNumber editor_focus;
extern SettingNumber editor_radius; // window pixels
extern SettingNumber editor_billboard_spacing;
extern SettingNumber editor_billboard_height;
extern WidgetButton editor_new_gradient_button;
extern WidgetButton editor_copy_gradient_button;
extern SettingChoice editor_segment_type;
extern SettingNumber editor_granularity;
extern WidgetButton editor_set_from_terrain_button;
extern WidgetButton editor_flatten_button;
extern SettingNumber editor_tile; // its maximum follows the track's base tiles
extern SettingNumber editor_decal_spacing;
extern SettingChoice editor_orientation;
extern SettingChoice editor_hide_different;
extern WidgetButton editor_dummy_button;

// Null-terminated, for widget_hit_test.
extern WidgetRect *const editor_panel_widgets[EDITOR_WIDGETS + 1];

// A key or mouse code (or MENU_KEY_DRAG) for the widget at editor_state.hovered_widget.
void editor_widget_key(int32_t code);

// Lays out and draws the panel down the left edge of the window: every rect of a shown widget
// is stored and every hidden one cleared, with or without a GL context.
void editor_panel_draw(void);
