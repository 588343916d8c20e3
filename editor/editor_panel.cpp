// The editor's tool panel: its widget records and the keys of the hovered widget. The panel is
// laid out and drawn with the rest of the editor's view; a widget not drawn keeps a rect that
// holds no pixel, so it can never be hovered.
#include "editor/editor_panel.h"

#include "editor/editor.h"
#include "editor/editor_gradients.h"
#include "platform/kova.h"
#include "services/gfx/texture.h"
#include "shell/frame_loop.h"
#include "shell/scene.h"
#include "world/billboards.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <stdio.h>

// Keeps one record per panel widget and runs two paths over them. editor_panel_draw moves a pen
// down the panel row by row, and the draw calls lay out the widgets' rectangles as they go.
// editor_widget_key starts from the number in editor_state.hovered_widget and looks it up in small
// tables to change a setting or run an editor action. Both paths share the records and
// editor_state, so a changed value shows at the next draw. A new widget therefore needs a record,
// a place in editor_panel_widgets, a row in the drawing and usually an entry in a key table.
static const WidgetRect HIDDEN = {-1, -1, -1, -1};

// The panel's frame: 64 units down the window height from its top-left corner.
static const float PANEL_UNITS = 64;
// Widths are in panel units, so they grow with the window height: at 768 pixels a unit is 12
// pixels, the panel 252 wide, a widget 240 and a row step 18.
static const float PANEL_WIDTH = 21, PANEL_FADE = 0.25f;
static const float PANEL_PEN_X = 0.5f, WIDGET_WIDTH = 20, ROW = 1.5f;
static const float LABEL_FRACTION = 0.5f;
static const float TILE_PREVIEW = 4;
static const WidgetColour READOUT_TEXT = {0.9f, 0.9f, 0.9f, 1}, READOUT_BOX = {0, 0, 0, 0.25f};
// Readouts are formatted with snprintf, so a longer text is cut off rather than written past the
// buffer.
enum { READOUT_SIZE = 128 };

// A choice stores an index into its name array, so the order of the names must follow the values
// the index is used as. The segment names show this: the index is written straight into a
// gradient's types and later compared with SEGMENT_CURVE.
static const char *const submode_names[] = {"Assign", "Raise Only", "Lower Only"};
static const char *const segment_names[] = {"Line", "Curve"};
static const char *const orientation_names[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char *const no_yes[] = {"No", "Yes"};

// Indexed by tool mode: button i is lit when editor_state.mode is i, and activating it passes i to
// editor_select_tool. Reordering the labels without the modes would make a button select another
// tool.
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
// The slider's range is fixed and doesn't follow the loaded terrain, so its value can name a tile
// the terrain lacks; tile_rows checks it against tile_count before using it.
SettingNumber editor_tile = {"Tile", 0, 1, 0, 255, HIDDEN, 0, 0};
SettingNumber editor_decal_spacing = {"Spacing", 0.75, 0.0625, 0.25, 1000, HIDDEN, 0, 0};
SettingChoice editor_orientation = {"Orientation", orientation_names, 5, ORIENT_FLOW, HIDDEN};
SettingChoice editor_hide_different = {"Hide different", no_yes, 2, 0, HIDDEN};
WidgetButton editor_dummy_button = {"dummy", HIDDEN};

// The tools come first, in mode order, because editor_widget_key takes a number below EDITOR_MODES
// as an index into editor_tool_buttons. The extra last element is a null that ends the list.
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

// Ties a widget number to its slider for editor_widget_key. A slider left out of the table would
// still be drawn, but keys pressed over it would do nothing.
struct PanelSlider {
    int widget;
    SettingNumber *number;
};
static const PanelSlider s_sliders[] = {
    {EDITOR_WIDGET_ZOOM, &editor_zoom},
    {EDITOR_WIDGET_STRENGTH, &editor_strength},
    {EDITOR_WIDGET_FOCUS, &editor_focus},
    {EDITOR_WIDGET_RADIUS, &editor_radius},
    {EDITOR_WIDGET_BILLBOARD_SPACING, &editor_billboard_spacing},
    {EDITOR_WIDGET_BILLBOARD_HEIGHT, &editor_billboard_height},
    {EDITOR_WIDGET_GRANULARITY, &editor_granularity},
    {EDITOR_WIDGET_TILE, &editor_tile},
    {EDITOR_WIDGET_DECAL_SPACING, &editor_decal_spacing},
};

// The same pairing for choices. A number belongs in one table only, since the slider and choice
// loops return at their first match.
struct PanelChoice {
    int widget;
    SettingChoice *choice;
};
static const PanelChoice s_choices[] = {
    {EDITOR_WIDGET_SUBMODE, &editor_submode},
    {EDITOR_WIDGET_SEGMENT_TYPE, &editor_segment_type},
    {EDITOR_WIDGET_ORIENTATION, &editor_orientation},
    {EDITOR_WIDGET_HIDE_DIFFERENT, &editor_hide_different},
};

// The buttons that act when activated, beside the sixteen tools.
struct PanelAction {
    int widget;
    WidgetButton *button;
    // Runs when widget_button_key reports that the key activated the button; other keys leave it
    // alone.
    void (*act)(void);
};

// Puts the selection check in front of editor_gradient_from_terrain, so that the button does
// nothing while no gradient is selected.
static void profile_from_terrain(void)
{
    if (editor_gradient_selected())
        editor_gradient_from_terrain();
}

static const PanelAction s_actions[] = {
    {EDITOR_WIDGET_SAVE, &editor_save_button, editor_save},
    {EDITOR_WIDGET_NEW_GRADIENT, &editor_new_gradient_button, editor_new_gradient},
    {EDITOR_WIDGET_COPY_GRADIENT, &editor_copy_gradient_button, editor_copy_gradient},
    {EDITOR_WIDGET_SET_FROM_TERRAIN, &editor_set_from_terrain_button, profile_from_terrain},
    {EDITOR_WIDGET_FLATTEN, &editor_flatten_button, editor_flatten_gradient},
};

// The Height slider also sets the selected billboard's height above the ground.
static void billboard_height_changed(void)
{
    // The index is checked against the current count because it may be negative for no selection.
    // With no terrain there is no ground to measure from, so the billboard is left wholly
    // unchanged.
    int i = editor_state.selected_billboard;
    if (i < 0 || i >= billboards.count || !editor_state.terrain)
        return;
    Billboard *b = (Billboard *)billboards.items + i;
    b->height_above_ground = (float)editor_billboard_height.value;
    // Both heights are stored and must agree: with the slider at 2.5 over ground at 10,
    // height_above_ground becomes 2.5 and y becomes 12.5.
    b->y = editor_height_at(editor_state.terrain, b->x, b->z) + b->height_above_ground;
}

// The Segment Type choice also sets the type of the selected point's segment.
static void segment_type_changed(void)
{
    // Without a selected gradient, or with a point that has no entry in types, the choice itself
    // still changes but no segment does.
    Gradient *g = editor_gradient_selected();
    int k = editor_state.selected_point;
    if (g && k >= 0 && k < g->types.count)
        ((uint8_t *)g->types.items)[k] = (uint8_t)editor_segment_type.index;
}

// Sends a key to the hovered widget. Numbers outside the list are dropped, tools are handled
// first, then sliders, choices and actions are searched. A widget in none of the tables, such as
// editor_dummy_button, falls through with no effect.
void editor_widget_key(int32_t code)
{
    int w = editor_state.hovered_widget;
    if (w < 0 || w >= EDITOR_WIDGETS)
        return;
    if (w < EDITOR_MODES) {
        if (widget_button_key(&editor_tool_buttons[w], code))
            editor_select_tool(w);
        return;
    }
    for (const PanelSlider &slider : s_sliders)
        if (slider.widget == w) {
            // The slider takes the key before the billboard is updated, since
            // billboard_height_changed reads the new value. It runs after any key sent to the
            // Height slider, even one that leaves the value as it was.
            widget_slider_key(slider.number, code);
            if (w == EDITOR_WIDGET_BILLBOARD_HEIGHT)
                billboard_height_changed();
            return;
        }
    for (const PanelChoice &choice : s_choices)
        if (choice.widget == w) {
            // The same order holds here: the index has to change before segment_type_changed
            // copies it into the gradient.
            widget_choice_key(choice.choice, code);
            if (w == EDITOR_WIDGET_SEGMENT_TYPE)
                segment_type_changed();
            return;
        }
    for (const PanelAction &action : s_actions)
        if (action.widget == w && widget_button_key(action.button, code))
            action.act();
}

// The pen and scale of the panel's frame, with its GL matrix pushed when there is a context.
static void begin_panel_frame(WidgetVec *pen, WidgetVec *scale)
{
    // Pixels per panel unit. The pen works in window pixels with y growing downward while panel
    // units grow upward, hence the negative y scale: at 12 pixels a unit, a step of -1.5 moves the
    // pen 18 pixels down.
    float unit = (float)window_height / PANEL_UNITS;
    *pen = {0, 0};
    *scale = {unit, -unit};
    // Pen and scale are set before this test, so the layout can go on without a context; only the
    // GL part is skipped.
    if (!kova_gl_context_current())
        return;
    glPushMatrix();
    glLoadIdentity();
    // Moves the GL origin to the view's top-left corner. The scale then makes 64 units span twice
    // view_half_height, which keeps the drawn rows in line with the pen's pixels. The matrix stays
    // pushed when the function returns, as the rows drawn next depend on it.
    glTranslatef(-view_half_width, view_half_height, -1);
    float s = view_half_height / (PANEL_UNITS / 2);
    glScalef(s, s, s);
}

// Fills the panel at half opacity, then adds a strip 0.25 units wide on its right edge. The
// strip's alpha goes from 0.5 to 0 between its vertices, so the panel fades out instead of ending
// in a hard line.
static void draw_background(void)
{
    widget_fill_rect(0, 0, 0, 0.5f, 0, 0, PANEL_WIDTH, -PANEL_UNITS);
    if (!kova_gl_context_current())
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex3f(PANEL_WIDTH, -PANEL_UNITS, 0);
    glColor4f(0, 0, 0, 0);
    glVertex3f(PANEL_WIDTH + PANEL_FADE, -PANEL_UNITS, 0);
    glVertex3f(PANEL_WIDTH + PANEL_FADE, 0, 0);
    glColor4f(0, 0, 0, 0.5f);
    glVertex3f(PANEL_WIDTH, 0, 0);
    glEnd();
    glDisable(GL_BLEND);
}

// Pen and scale travel together because the widget calls need both: one says where the row is, the
// other turns panel units into pixels.
struct PanelPen {
    WidgetVec pen, scale;
};

// Takes a positive distance down and negates it, as y points up in panel units. The row helpers
// step before they draw, so the first tool sits at 1.5 units and the sixteenth at 24.
static void next_row(PanelPen *p, float down)
{
    widget_translate(&p->pen, &p->scale, 0, -down);
}

static int hovered(int widget)
{
    return editor_state.hovered_widget == widget;
}

// selected is left to the caller because tools are lit when hovered or current, while the other
// buttons are lit only when hovered.
static void button_row(PanelPen *p, WidgetButton *button, int selected)
{
    next_row(p, ROW);
    widget_draw_button(button, selected, &p->pen, &p->scale, WIDGET_WIDTH, 0);
}

static void slider_row(PanelPen *p, SettingNumber *number, int widget)
{
    next_row(p, ROW);
    widget_draw_slider(number, hovered(widget), &p->pen, &p->scale, WIDGET_WIDTH, 0,
                       LABEL_FRACTION);
}

static void choice_row(PanelPen *p, SettingChoice *choice, int widget)
{
    next_row(p, ROW);
    widget_draw_choice(choice, hovered(widget), &p->pen, &p->scale, WIDGET_WIDTH, 0,
                       LABEL_FRACTION);
}

// A readout gets no record or rectangle, so it takes up a row but can't be hovered.
static void readout_row(PanelPen *p, const char *text)
{
    next_row(p, ROW);
    widget_draw_label_box(text, &READOUT_TEXT, &READOUT_BOX, WIDGET_WIDTH, 0);
}

// Gives "[none]" when nothing is selected, when the index is past the end and when the texture has
// no name, so the caller can draw the result without a null test.
static const char *selected_billboard_texture(void)
{
    int i = editor_state.selected_billboard;
    if (i < 0 || i >= billboards.count)
        return "[none]";
    const char *name = tex_name(((const Billboard *)billboards.items)[i].texture);
    return name ? name : "[none]";
}

static void billboard_rows(PanelPen *p)
{
    slider_row(p, &editor_billboard_spacing, EDITOR_WIDGET_BILLBOARD_SPACING);
    slider_row(p, &editor_billboard_height, EDITOR_WIDGET_BILLBOARD_HEIGHT);
    readout_row(p, selected_billboard_texture());
}

static void placement_rows(PanelPen *p)
{
    button_row(p, &editor_new_gradient_button, hovered(EDITOR_WIDGET_NEW_GRADIENT));
    button_row(p, &editor_copy_gradient_button, hovered(EDITOR_WIDGET_COPY_GRADIENT));
    const Gradient *g = editor_gradient_selected();
    // The length row exists only with a gradient selected; without it the rows below move up by
    // 1.5 units.
    if (!g)
        return;
    char text[READOUT_SIZE];
    snprintf(text, sizeof text, "Length: %.2f", editor_gradient_length(g));
    readout_row(p, text);
}

static void edit_rows(PanelPen *p)
{
    choice_row(p, &editor_segment_type, EDITOR_WIDGET_SEGMENT_TYPE);
    slider_row(p, &editor_granularity, EDITOR_WIDGET_GRANULARITY);
    next_row(p, ROW); // a gap before the buttons that rewrite the profile
    button_row(p, &editor_set_from_terrain_button, hovered(EDITOR_WIDGET_SET_FROM_TERRAIN));
    button_row(p, &editor_flatten_button, hovered(EDITOR_WIDGET_FLATTEN));
    const Gradient *g = editor_gradient_selected();
    int k = editor_state.selected_point;
    // The slope and height need a valid point. The widgets above are drawn before this test, so
    // they stay usable without one.
    if (!g || k < 0 || k >= g->points.count)
        return;
    // A Curve's slope at the point is its own; a Line's is the chord's to the next point.
    int curve = ((const uint8_t *)g->types.items)[k] == SEGMENT_CURVE;
    char text[READOUT_SIZE];
    // For selected point 2 a Curve asks for index 2 and a Line for index 3, the far end of its
    // chord.
    snprintf(text, sizeof text, "Slope: %.3f", editor_profile_slope(curve ? k : k + 1));
    readout_row(p, text);
    snprintf(text, sizeof text, "Height: %.2f", ((const ProfilePoint *)g->points.items)[k].height);
    readout_row(p, text);
}

static void tile_rows(PanelPen *p)
{
    slider_row(p, &editor_tile, EDITOR_WIDGET_TILE);
    // Steps 4.5 units down to make room for a preview scaled by 4. This and the step back at the
    // end happen even when no tile is drawn, so the rows below keep their place and their left
    // edge.
    widget_translate(&p->pen, &p->scale, PANEL_PEN_X, -4.5f);
    const Terrain *t = editor_state.terrain;
    int tile = (int)editor_tile.value;
    if (t && tile >= 0 && tile < t->tile_count && kova_gl_context_current()) {
        // The push keeps the preview's scale from reaching the rows that follow, and binding
        // texture 0 afterwards keeps them from using the tile's image.
        glPushMatrix();
        glScalef(TILE_PREVIEW, TILE_PREVIEW, 1);
        glBindTexture(GL_TEXTURE_2D, t->tile_textures[tile]);
        editor_draw_tile_quad();
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopMatrix();
    }
    widget_translate(&p->pen, &p->scale, -PANEL_PEN_X, 0);
}

static void decal_rows(PanelPen *p)
{
    slider_row(p, &editor_decal_spacing, EDITOR_WIDGET_DECAL_SPACING);
    choice_row(p, &editor_orientation, EDITOR_WIDGET_ORIENTATION);
    choice_row(p, &editor_hide_different, EDITOR_WIDGET_HIDE_DIFFERENT);
}

// The widgets of each tool, cleared while another tool is current.
struct ToolWidgets {
    int mode;
    void (*draw)(PanelPen *p);
    // Must hold each widget that draw lays out. One left out would keep its last rectangle after a
    // change of tool and could still be hovered while invisible. Unused places are null, and a
    // tool with more than four widgets needs a larger array.
    WidgetRect *rects[4];
};

static const ToolWidgets s_tool_widgets[] = {
    {EDITOR_BILLBOARDS,
     billboard_rows,
     {&editor_billboard_spacing.rect, &editor_billboard_height.rect}},
    {EDITOR_GRADIENT_PLACEMENT,
     placement_rows,
     {&editor_new_gradient_button.rect, &editor_copy_gradient_button.rect}},
    {EDITOR_GRADIENT_EDIT,
     edit_rows,
     {&editor_segment_type.rect, &editor_granularity.rect, &editor_set_from_terrain_button.rect,
      &editor_flatten_button.rect}},
    {EDITOR_TILEMAP_EDIT, tile_rows, {&editor_tile.rect}},
    {EDITOR_DECALS,
     decal_rows,
     {&editor_decal_spacing.rect, &editor_orientation.rect, &editor_hide_different.rect}},
};

void editor_panel_draw(void)
{
    PanelPen p;
    begin_panel_frame(&p.pen, &p.scale);
    draw_background();
    widget_translate(&p.pen, &p.scale, PANEL_PEN_X, 0);
    float unit = p.scale.x;
    // Spans the widget column over the full height, gaps between rows included. At 12 pixels a
    // unit it runs from x 6 to 246 and y 0 to 768.
    editor_dummy_button.rect = {(int32_t)(PANEL_PEN_X * unit), 0,
                                (int32_t)((PANEL_PEN_X + WIDGET_WIDTH) * unit),
                                (int32_t)(PANEL_UNITS * unit)};

    for (int i = 0; i < EDITOR_MODES; i++)
        button_row(&p, &editor_tool_buttons[i], hovered(i) || editor_state.mode == i);
    choice_row(&p, &editor_submode, EDITOR_WIDGET_SUBMODE);
    button_row(&p, &editor_save_button, hovered(EDITOR_WIDGET_SAVE));
    slider_row(&p, &editor_zoom, EDITOR_WIDGET_ZOOM);
    slider_row(&p, &editor_strength, EDITOR_WIDGET_STRENGTH);
    slider_row(&p, &editor_focus, EDITOR_WIDGET_FOCUS);
    slider_row(&p, &editor_radius, EDITOR_WIDGET_RADIUS);
    char text[READOUT_SIZE];
    // The radius setting is multiplied by the map scale to give map units. With radius 64, scale
    // 0.5 and focus 0.5 the row reads 32.00 (16.00).
    float outer = (float)editor_radius.value * editor_map_scale();
    snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", outer,
             outer * (float)editor_focus.value);
    readout_row(&p, text);

    // Goes through the whole table even after the current tool is found, since the others must be
    // cleared. A tool with no entry, such as Raise, clears them all and adds no rows.
    for (const ToolWidgets &tool : s_tool_widgets) {
        if (tool.mode == editor_state.mode) {
            tool.draw(&p);
            continue;
        }
        for (WidgetRect *rect : tool.rects)
            if (rect)
                widget_clear_rect(rect);
    }

    float cursor[2];
    editor_cursor_map(cursor);
    // cursor holds x and z, so the readout puts the ground height between them as y. With no
    // terrain the height shows as 0.
    float height = editor_state.terrain ? editor_height_at(editor_state.terrain, cursor[0], cursor[1])
                                        : 0.0f;
    snprintf(text, sizeof text, "%.2f %.2f %.2f", cursor[0], height, cursor[1]);
    // text is one buffer used for several rows, so a readout has to be drawn before the next
    // snprintf overwrites it.
    readout_row(&p, text);
    // A null status is drawn as an empty string, so its row is kept.
    readout_row(&p, editor_state.status ? editor_state.status : "");
    // Must come after the last row, as it closes the widget drawing begun above.
    widget_end();
}
