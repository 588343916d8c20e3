// The editor's tool panel: its widget records and the keys of the hovered widget. The panel is
// laid out and drawn with the rest of the editor's view; a widget not drawn keeps a rect that
// holds no pixel, so it can never be hovered.
#include "editor/editor_panel.h"

#include "editor/editor.h"

static const WidgetRect HIDDEN = {-1, -1, -1, -1};

static const char *const submode_names[] = {"Assign", "Raise Only", "Lower Only"};
static const char *const segment_names[] = {"Line", "Curve"};
static const char *const orientation_names[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char *const no_yes[] = {"No", "Yes"};

WidgetButton editor_tool_buttons[16] = {
    {"Raise", HIDDEN},
    {"Lower", HIDDEN},
    {"Smooth", HIDDEN},
    {"Smudge", HIDDEN},
    {"Snap", HIDDEN},
    {"Gradient Linear Paint", HIDDEN},
    {"Gradient Linear Add", HIDDEN},
    {"Gradient Radial Paint", HIDDEN},
    {"Gradient Radial Add", HIDDEN},
    {"Gradient Placement", HIDDEN},
    {"Gradient Edit", HIDDEN},
    {"Timing Gate", HIDDEN},
    {"Billboards", HIDDEN},
    {"Statues", HIDDEN},
    {"Tilemap Edit", HIDDEN},
    {"Decals", HIDDEN},
};
SettingChoice editor_submode = {"SubMode", submode_names, 3, SUBMODE_ASSIGN, HIDDEN};
WidgetButton editor_save_button = {"Save", HIDDEN};
SettingNumber editor_zoom = {"Zoom", 1, 0.125, -3, 8, HIDDEN, 0, 0};
SettingNumber editor_strength = {"Strength", 8, 0.25, 0, 16, HIDDEN, 0, 0};
SettingNumber editor_focus = {"Focus", 0.5, 0.03125, 0, 1, HIDDEN, 0, 0};
SettingNumber editor_radius = {"Radius", 64, 1, 1, 128, HIDDEN, 0, 0};
SettingNumber editor_billboard_spacing = {"Spacing", 1, 0.25, 0.25, 1000, HIDDEN, 0, 0};
SettingNumber editor_billboard_height = {"Height", 0, 0.25, -50, 50, HIDDEN, 0, 0};
WidgetButton editor_new_gradient_button = {"New Gradient", HIDDEN};
WidgetButton editor_copy_gradient_button = {"Copy Gradient", HIDDEN};
SettingChoice editor_segment_type = {"Segment Type", segment_names, 2, 0, HIDDEN};
SettingNumber editor_granularity = {"Granularity", 0, 0.0625, 0, 1, HIDDEN, 0, 0};
WidgetButton editor_set_from_terrain_button = {"Set From Terrain", HIDDEN};
WidgetButton editor_flatten_button = {"Flatten", HIDDEN};
SettingNumber editor_tile = {"Tile", 0, 1, 0, 255, HIDDEN, 0, 0};
SettingNumber editor_decal_spacing = {"Spacing", 0.75, 0.0625, 0.25, 1000, HIDDEN, 0, 0};
SettingChoice editor_orientation = {"Orientation", orientation_names, 5, ORIENT_FLOW, HIDDEN};
SettingChoice editor_hide_different = {"Hide different", no_yes, 2, 0, HIDDEN};
WidgetButton editor_dummy_button = {"dummy", HIDDEN};

WidgetRect *const editor_panel_widgets[EDITOR_WIDGETS + 1] = {
    &editor_tool_buttons[0].rect,
    &editor_tool_buttons[1].rect,
    &editor_tool_buttons[2].rect,
    &editor_tool_buttons[3].rect,
    &editor_tool_buttons[4].rect,
    &editor_tool_buttons[5].rect,
    &editor_tool_buttons[6].rect,
    &editor_tool_buttons[7].rect,
    &editor_tool_buttons[8].rect,
    &editor_tool_buttons[9].rect,
    &editor_tool_buttons[10].rect,
    &editor_tool_buttons[11].rect,
    &editor_tool_buttons[12].rect,
    &editor_tool_buttons[13].rect,
    &editor_tool_buttons[14].rect,
    &editor_tool_buttons[15].rect,
    &editor_submode.rect,
    &editor_save_button.rect,
    &editor_zoom.rect,
    &editor_strength.rect,
    &editor_focus.rect,
    &editor_radius.rect,
    &editor_billboard_spacing.rect,
    &editor_billboard_height.rect,
    &editor_new_gradient_button.rect,
    &editor_copy_gradient_button.rect,
    &editor_segment_type.rect,
    &editor_granularity.rect,
    &editor_set_from_terrain_button.rect,
    &editor_flatten_button.rect,
    &editor_tile.rect,
    &editor_decal_spacing.rect,
    &editor_orientation.rect,
    &editor_hide_different.rect,
    &editor_dummy_button.rect,
    nullptr,
};

void editor_widget_key(int32_t code)
{
    (void)code;
}
