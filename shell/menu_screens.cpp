// The menu screens. Every screen is drawn afresh each frame from
// the settings records and the lists, in the selection order of its items, and each widget
// stores its rect as it is drawn, so what the hover test and the keys see is what was last
// shown. An item that is not shown gets a cleared rect.
//
// Layout: all but the main menu share one frame, a 32-line menu area with the title at the top
// left and the first button two lines below it. Rows are 1.375 apart (a box of 1 with its two
// borders and a gap of one border); the entries of a page list touch, 1.25 apart.
#include "shell/menu_screens.h"

#include "bike/bikedef.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/rider_slots.h"
#include "race/series.h"
#include "services/gfx/font.h"
#include "services/gfx/gl_ext.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/console.h"
#include "shell/loading_screen.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/startup.h"

#include <GL/gl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Draws the open menu screen once a frame. menu_draw picks a function by menu_screen, lays the
// backdrop and calls it; that function opens a frame, walks a pen down the rows, draws its widgets
// and closes the frame. One item number ties the parts together: it is compared with menu_selected
// for the highlight and is also the widget's index in the screen's hit list, so the item enums,
// the tables and the drawing order must agree. The Points Series screen also works out its
// standings here, from the events completed so far.
MenuButtons menu_buttons = {
    {{"New Race", {}},
     {"Playback Race", {}},
     {"Points Series", {}},
     {"Time Trial", {}},
     {"Multiplayer", {}},
     {"Bike Setup", {}},
     {"Graphics/Sound Setup", {}},
     {"Customize Controls", {}},
     {"Quit", {}}},
    {"Back to Main Menu", {}},
    {"Start", {}},
    {"Back to Main Menu", {}},
    {"Start", {}},
    {"Back to Main Menu", {}},
    {"Prev Page", {}},
    {"Next Page", {}},
    {"Cancel", {}},
    {"Prev Page", {}},
    {"Next Page", {}},
    {"Back to Main Menu", {}},
    {"Prev Page", {}},
    {"Next Page", {}},
    {{"Back to Points Series List", {}},
     {"Enter Next Event", {}},
     {"Practice Next Event", {}},
     {"Reset Points", {}}},
    {"Back to Main Menu", {}},
    {"Suspension and Gearing", {}},
    {"Advanced Stability Setup", {}},
    {"Back to Bike Setup Menu", {}},
    {"Back to Bike Setup Menu", {}},
    {"Back to Main Menu", {}},
    {"Back to Main Menu", {}},
    {"Switch To Selected Mode Now", {}},
    {"Back to Main Menu", {}},
    {"Connect", {}},
    {"Request Restart", {}},
};

// Entry i is item SUSPENSION_ITEM_SLIDER_1 + i for the hit list, the drawing and the readout
// alike. menu_draw_suspension also splits the groups by position in this table, so a row added in
// the middle means moving its group_ends too.
SettingNumber Settings::*const
    menu_suspension_sliders[SUSPENSION_ITEMS - SUSPENSION_ITEM_SLIDER_1] = {
        &Settings::fork_compression_adjustment,
        &Settings::fork_rebound_adjustment,
        &Settings::fork_spring_rate_adjustment,
        &Settings::fork_preload_adjustment,
        &Settings::fork_oil_level_adjustment,
        &Settings::shock_compression_adjustment,
        &Settings::shock_rebound_adjustment,
        &Settings::shock_spring_rate_adjustment,
        &Settings::shock_preload_adjustment,
        &Settings::front_sprocket_adjustment,
        &Settings::rear_sprocket_adjustment,
        &Settings::rider_yspring,
        &Settings::rider_ydamping,
        &Settings::rider_zspring,
        &Settings::rider_zdamping,
        &Settings::rider_mass_distribution,
};

// The order here is the order on the screen and of the item numbers. The size comes from the item
// enum, so an item added there without a row here would leave a null member pointer that
// hit_lists_fill then uses.
SettingNumber Settings::*const menu_stability_sliders[STABILITY_ITEMS - STABILITY_ITEM_SLIDER_1] = {
    &Settings::leveling,
    &Settings::roll_damping,
    &Settings::roll_limit_angle,
    &Settings::roll_limit_factor,
    &Settings::steering_damping,
    &Settings::steering_strength,
    &Settings::max_steering_force,
    &Settings::direct_steering,
    &Settings::slow_damping_speed,
    &Settings::slow_damping_factor,
    &Settings::land_damping_falloff,
    &Settings::land_damping_factor,
};

// One row per bindable control, in item order; hit_lists_fill and menu_draw_controls both walk it.
SettingBinding Settings::*const menu_control_rows[CONTROLS_ITEMS - CONTROLS_ITEM_ROW_1] = {
    &Settings::throttle_key, &Settings::front_brake_key,  &Settings::rear_brake_key,
    &Settings::left_key,     &Settings::right_key,        &Settings::clutch_key,
    &Settings::upshift_key,  &Settings::downshift_key,    &Settings::dab_key,
    &Settings::back_up_key,  &Settings::lean_forward_key, &Settings::lean_backward_key,
    &Settings::pause_key,    &Settings::step_key,         &Settings::rewind_key,
    &Settings::skip_key,     &Settings::prev_key,         &Settings::next_key,
    &Settings::console_key,  &Settings::screenshot_key,
};

// The Bike Setup items after its three buttons, in item order.
static SettingChoice *const bike_setup_choices_1[] = {
    &settings.rider_texture, &settings.head_texture, &settings.bike_texture,
    &settings.wheel_texture};
// Five sliders, a count that hit_lists_fill and menu_draw_bike_setup repeat as a plain 5.
static SettingNumber *const bike_setup_sliders[] = {
    &settings.stability, &settings.auto_clutch_rpms, &settings.brake_torque,
    &settings.rear_brake_torque, &settings.max_dab_speed};
// Drawn in two columns: the entries before auto_dab on the left, the rest from auto_dab on the
// right. Moving auto_dab here without its item number would put the highlight on the wrong toggle.
static SettingChoice *const bike_setup_toggles[] = {
    &settings.arcade,        &settings.front_brake,      &settings.rear_brake,
    &settings.stop_wheelies, &settings.auto_shift,       &settings.auto_dab,
    &settings.sticky_dab,    &settings.reverse_steering, &settings.lean_indicator};

// Graphics/Sound Setup from its ground detail on: a slider or a choice per item.
struct GraphicsRow {
    // Exactly one of the two pointers is set in each row. Readers test number first and then use
    // choice without a test, so a row with neither would be a null access.
    SettingNumber *number;
    SettingChoice *choice;
};
// Row i belongs to item GRAPHICS_ITEM_GROUND_DETAIL + i. The two rows with a detection box are
// recognised by item number, so their places must stay in step with the enum.
static const GraphicsRow graphics_rows[GRAPHICS_ITEMS - GRAPHICS_ITEM_GROUND_DETAIL] = {
    {&settings.ground_detail, nullptr},
    {&settings.ground_texture_detail, nullptr},
    {nullptr, &settings.ground_texture_dim},
    {nullptr, &settings.ground_mipmaps},
    {nullptr, &settings.use_fbo},
    {nullptr, &settings.use_shader},
    {&settings.model_detail, nullptr},
    {&settings.model_texture_detail, nullptr},
    {&settings.roost_density, nullptr},
    {nullptr, &settings.lens_flare},
    {nullptr, &settings.hide_rider},
    {nullptr, &settings.rigid_camera},
    {&settings.fov, nullptr},
    {&settings.first_person_height, nullptr},
    {&settings.first_person_angle, nullptr},
    {&settings.volume, nullptr},
};

static const float ROW = 1.0f + 3.0f * WIDGET_BORDER;       // 1.375
static const float ENTRY_ROW = 1.0f + 2.0f * WIDGET_BORDER; // 1.25
static const float BUTTON_WIDTH = 15.0f;                    // MENU_BUTTON_WIDTH
static const float FULL_WIDTH = 41.99667f;
static const float HALF_WIDTH = 20.33333f;
// Both kinds of row end at the same right edge: 0.33 + 41.99667 and 21.99333 + 20.33333 are both
// about 42.327.
static const float RIGHT_HALF = 21.99333f; // from the left edge
static const float LIST_INDENT = 0.33f;
static const int MENU_LINES = 32;
static const int GATE_LINES = 42;
static const float DISCLAIMER_WIDTH = 53.333332f;
static const int DISCLAIMER_LINES = 40;

// The hit lists, filled once before main; they hold only addresses, which never change.
static WidgetRect *main_hits[MAIN_ITEMS + 1];
// One place more than there are items: static storage starts as null, and that last null ends the
// list.
static WidgetRect *new_race_hits[NEW_RACE_ITEMS + 1];
static WidgetRect *time_trial_hits[TIME_TRIAL_ITEMS + 1];
static WidgetRect *playback_hits[PLAYBACK_ITEMS + 1];
static WidgetRect *chooser_hits[CHOOSER_ITEMS + 1];
static WidgetRect *series_list_hits[SERIES_LIST_ITEMS + 1];
static WidgetRect *series_event_hits[SERIES_EVENT_ITEMS + 1];
static WidgetRect *bike_setup_hits[BIKE_SETUP_ITEMS + 1];
static WidgetRect *suspension_hits[SUSPENSION_ITEMS + 1];
static WidgetRect *stability_hits[STABILITY_ITEMS + 1];
static WidgetRect *controls_hits[CONTROLS_ITEMS + 1];
static WidgetRect *graphics_hits[GRAPHICS_ITEMS + 1];
static WidgetRect *multiplayer_hits[MULTIPLAYER_ITEMS + 1];
static WidgetRect *console_hits[2];

// Indexed by screen number. Screens that get no list in hit_lists_fill, such as the quit screen,
// keep a null here, so a reader must test for it.
WidgetRect *const *menu_hit_lists[MENU_SCREENS];

// Back or Cancel, Prev Page, the 20 entries, Next Page: the page lists share one order.
static void page_list_hits(WidgetRect **list, WidgetButton *first, WidgetButton *prev,
                           WidgetButton *entries, WidgetButton *next)
{
    // The places come out as 0, 1, 2 to 21 and 22, with the null at 23, so a list passed in needs
    // room for 24 pointers.
    int n = 0;
    list[n++] = &first->rect;
    list[n++] = &prev->rect;
    for (int k = 0; k < MENU_LIST_ENTRIES; k++)
        list[n++] = &entries[k].rect;
    list[n++] = &next->rect;
    list[n] = nullptr;
}

// Stores the address of each item's rect at its item number. The drawing code later writes through
// the same widgets, so the lists follow what is on the screen without being filled again.
static int hit_lists_fill(void)
{
    MenuButtons *b = &menu_buttons;
    for (int i = 0; i < MAIN_ITEMS; i++)
        main_hits[i] = &b->main[i].rect;

    WidgetRect **n = new_race_hits;
    n[NEW_RACE_ITEM_BACK] = &b->new_race_back.rect;
    n[NEW_RACE_ITEM_START] = &b->new_race_start.rect;
    // The track choice is also in the Time Trial list. It has one rect, which holds the place
    // given by whichever of the two screens was drawn last.
    n[NEW_RACE_ITEM_TRACK] = &track_choice.rect;
    n[NEW_RACE_ITEM_RECORD] = &settings.record.rect;
    n[NEW_RACE_ITEM_SKILL] = &settings.skill.rect;
    n[NEW_RACE_ITEM_MINUTES] = &settings.minutes.rect;
    n[NEW_RACE_ITEM_LAPS] = &settings.laps.rect;
    for (int g = 0; g < MAX_RIDERS; g++)
        n[NEW_RACE_ITEM_GATE_1 + g] = &settings.slot[g].rect;

    WidgetRect **t = time_trial_hits;
    t[TIME_TRIAL_ITEM_BACK] = &b->time_trial_back.rect;
    t[TIME_TRIAL_ITEM_START] = &b->time_trial_start.rect;
    t[TIME_TRIAL_ITEM_TRACK] = &track_choice.rect;
    t[TIME_TRIAL_ITEM_GHOST_FADE] = &settings.ghost_fade_distance.rect;
    t[TIME_TRIAL_ITEM_ABORT] = &settings.time_trial_abort.rect;

    WidgetRect **p = playback_hits;
    p[PLAYBACK_ITEM_BACK] = &b->playback_back.rect;
    p[PLAYBACK_ITEM_MODE] = &settings.playback_mode.rect;
    p[PLAYBACK_ITEM_PREV_PAGE] = &b->playback_prev.rect;
    // Filled by hand because the mode choice sits between Back and Prev Page, which page_list_hits
    // has no place for.
    for (int k = 0; k < MENU_LIST_ENTRIES; k++)
        p[PLAYBACK_ITEM_ENTRY_1 + k] = &demo_entries[k].rect;
    p[PLAYBACK_ITEM_NEXT_PAGE] = &b->playback_next.rect;

    page_list_hits(chooser_hits, &b->chooser_cancel, &b->chooser_prev, chooser_entries,
                   &b->chooser_next);
    page_list_hits(series_list_hits, &b->series_back, &b->series_prev, series_entries,
                   &b->series_next);

    for (int i = 0; i < SERIES_EVENT_ITEMS; i++)
        series_event_hits[i] = &b->series_event[i].rect;

    WidgetRect **k = bike_setup_hits;
    k[BIKE_SETUP_ITEM_BACK] = &b->bike_setup_back.rect;
    k[BIKE_SETUP_ITEM_SUSPENSION] = &b->bike_setup_suspension.rect;
    k[BIKE_SETUP_ITEM_ADVANCED_STABILITY] = &b->bike_setup_stability.rect;
    k[BIKE_SETUP_ITEM_BIKE] = &settings.bike.rect;
    k[BIKE_SETUP_ITEM_NAME] = &settings.name.rect;
    k[BIKE_SETUP_ITEM_NUMBER] = &settings.number.rect;
    // The literal counts here and in the next two loops are the lengths of the three bike setup
    // tables.
    for (int i = 0; i < 4; i++)
        k[BIKE_SETUP_ITEM_RIDER_TEXTURE + i] = &bike_setup_choices_1[i]->rect;
    for (int i = 0; i < 5; i++)
        k[BIKE_SETUP_ITEM_STABILITY + i] = &bike_setup_sliders[i]->rect;
    for (int i = 0; i < 9; i++)
        k[BIKE_SETUP_ITEM_ARCADE + i] = &bike_setup_toggles[i]->rect;

    suspension_hits[SUSPENSION_ITEM_BACK] = &b->suspension_back.rect;
    for (int i = 0; i < SUSPENSION_ITEMS - SUSPENSION_ITEM_SLIDER_1; i++)
        suspension_hits[SUSPENSION_ITEM_SLIDER_1 + i] =
            &(settings.*menu_suspension_sliders[i]).rect;
    stability_hits[STABILITY_ITEM_BACK] = &b->stability_back.rect;
    for (int i = 0; i < STABILITY_ITEMS - STABILITY_ITEM_SLIDER_1; i++)
        stability_hits[STABILITY_ITEM_SLIDER_1 + i] = &(settings.*menu_stability_sliders[i]).rect;
    controls_hits[CONTROLS_ITEM_BACK] = &b->controls_back.rect;
    for (int i = 0; i < CONTROLS_ITEMS - CONTROLS_ITEM_ROW_1; i++)
        controls_hits[CONTROLS_ITEM_ROW_1 + i] = &(settings.*menu_control_rows[i]).rect;

    graphics_hits[GRAPHICS_ITEM_BACK] = &b->graphics_back.rect;
    graphics_hits[GRAPHICS_ITEM_VIDEO_MODE] = &settings.video_mode.rect;
    graphics_hits[GRAPHICS_ITEM_APPLY_MODE] = &b->graphics_apply.rect;
    for (int i = 0; i < GRAPHICS_ITEMS - GRAPHICS_ITEM_GROUND_DETAIL; i++) {
        const GraphicsRow *row = &graphics_rows[i];
        // The rect sits in either kind of setting, so the pointer that is set decides where its
        // address comes from.
        graphics_hits[GRAPHICS_ITEM_GROUND_DETAIL + i] =
            row->number ? &row->number->rect : &row->choice->rect;
    }

    WidgetRect **m = multiplayer_hits;
    m[MULTIPLAYER_ITEM_BACK] = &b->multiplayer_back.rect;
    m[MULTIPLAYER_ITEM_CONNECT] = &b->multiplayer_connect.rect;
    m[MULTIPLAYER_ITEM_RESTART] = &b->multiplayer_restart.rect;
    m[MULTIPLAYER_ITEM_SERVER] = &settings.server_name.rect;
    console_hits[0] = &console_line.rect;

    menu_hit_lists[MENU_BIKE_SETUP] = bike_setup_hits;
    menu_hit_lists[MENU_SUSPENSION] = suspension_hits;
    menu_hit_lists[MENU_STABILITY] = stability_hits;
    menu_hit_lists[MENU_CONTROLS] = controls_hits;
    menu_hit_lists[MENU_GRAPHICS] = graphics_hits;
    menu_hit_lists[MENU_MULTIPLAYER] = multiplayer_hits;
    menu_hit_lists[MENU_CONSOLE] = console_hits;
    menu_hit_lists[MENU_MAIN] = main_hits;
    menu_hit_lists[MENU_NEW_RACE] = new_race_hits;
    menu_hit_lists[MENU_TIME_TRIAL] = time_trial_hits;
    menu_hit_lists[MENU_PLAYBACK] = playback_hits;
    menu_hit_lists[MENU_CHOOSER] = chooser_hits;
    menu_hit_lists[MENU_SERIES_LIST] = series_list_hits;
    menu_hit_lists[MENU_SERIES_EVENT] = series_event_hits;
    // The value has no meaning of its own; returning something lets a static initialiser make the
    // call.
    return 1;
}

// It stands below the tables on purpose: statics of one source file are initialised in order of
// definition, so the tables are ready when the lists are built from them.
static const int s_hit_lists_ready = hit_lists_fill();

static int gl_live(void)
{
    // Without a current context the screens still run and move their pens. Direct GL calls are
    // therefore made after this test, or in functions reached only after it.
    return kova_gl_context_current();
}

// A pen and scale pair with the moves of the screens' rows.
struct Frame {
    WidgetVec pen, scale;
};

// The step is relative to where the pen is, and down is negative. A row that is taken out or added
// therefore shifts everything drawn after it in the same frame.
static void move(Frame *f, float dx, float dy)
{
    widget_translate(&f->pen, &f->scale, dx, dy);
}

// Opens the frame, draws the title and leaves the pen on the first button's row. A null title is
// drawn as an empty one. The caller has to close the frame with widget_end on every way out.
static void begin_standard(Frame *f, const char *title)
{
    widget_begin_menu(MENU_LINES, 0.0f, -1.125f, &f->pen, &f->scale);
    widget_draw_label_box(title ? title : "", &widget_palette[WIDGET_LABEL].text,
                          &widget_palette[WIDGET_LABEL].box, BUTTON_WIDTH, 0.0f);
    move(f, 0.0f, -2.0f);
}

// The item number must be the one the hit list uses for this widget, else the highlight and the
// mouse would disagree.
static void button(Frame *f, WidgetButton *b, int item, float width)
{
    widget_draw_button(b, menu_selected == item, &f->pen, &f->scale, width, 0.0f);
}

static void start_button(Frame *f, WidgetButton *b, int item)
{
    // Start buttons have a palette pair of their own, so the colours are picked here and the box
    // is drawn directly.
    int kind = menu_selected == item ? WIDGET_START_SELECTED : WIDGET_START;
    widget_draw_box(b, &f->pen, &f->scale, BUTTON_WIDTH, 0.0f, &widget_palette[kind].text,
                    &widget_palette[kind].box);
}

static void choice(Frame *f, SettingChoice *c, int item, float width, float label_fraction)
{
    widget_draw_choice(c, menu_selected == item, &f->pen, &f->scale, width, 0.0f, label_fraction);
}

static void slider(Frame *f, SettingNumber *n, int item, float width, float label_fraction)
{
    widget_draw_slider(n, menu_selected == item, &f->pen, &f->scale, width, 0.0f, label_fraction);
}

// Prev Page, the entries and Next Page below the screen's first button, which the pen is on.
// Entries without a label and page buttons not shown are not drawn and cannot be hit.
struct PageList {
    WidgetButton *prev;
    int prev_shown;
    WidgetButton *entries;
    int shaded; // shaded list entries, else plain buttons
    WidgetButton *next;
    int next_shown;
    int first_item; // the item number of Prev Page
};

static void page_list(Frame *f, const PageList *list)
{
    // From the first button to Prev Page, with the indent that the whole list then keeps.
    move(f, LIST_INDENT, -2.0f);
    // Rects outlive the frame. A button that is no longer drawn would still be found at its old
    // place if its rect were not cleared.
    if (list->prev_shown)
        button(f, list->prev, list->first_item, FULL_WIDTH);
    else
        widget_clear_rect(&list->prev->rect);
    // The pen moves on whether or not Prev Page was drawn, so the entries stay at the same height
    // on every page.
    move(f, 0.0f, -ROW);
    for (int k = 0; k < MENU_LIST_ENTRIES; k++) {
        if (k > 0)
            move(f, 0.0f, -ENTRY_ROW);
        WidgetButton *entry = &list->entries[k];
        // Entries are numbered after Prev Page: with Prev Page as item 1, entry 0 is item 2, entry
        // 19 is item 21 and Next Page is 22.
        int item = list->first_item + 1 + k;
        // An empty entry still uses up its row, so Next Page does not climb on a short last page.
        if (!entry->label)
            widget_clear_rect(&entry->rect);
        else if (list->shaded)
            widget_draw_list_item(entry, menu_selected == item, &f->pen, &f->scale, FULL_WIDTH,
                                  0.0f, k);
        else
            button(f, entry, item, FULL_WIDTH);
    }
    move(f, 0.0f, -ROW);
    if (list->next_shown)
        button(f, list->next, list->first_item + 1 + MENU_LIST_ENTRIES, FULL_WIDTH);
    else
        widget_clear_rect(&list->next->rect);
}

void menu_draw_backdrop(void)
{
    if (!gl_live())
        return;
    float hw = view_half_width, hh = view_half_height;
    // The identity matrix takes the camera out of it, and at depth 1 the view's half sizes cover
    // the window exactly. Push and pop give the scene's matrix back.
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    widget_fill_rect_colour(&widget_palette[WIDGET_BACKDROP].box, -hw, -hh, hw, hh);
    loading_screen_draw_build_tag();
    glPopMatrix();
}

float menu_disclaimer_alpha(double clock)
{
    // Full for the first nine seconds, then faded over one: a clock of 5 gives 5, held to 1; 9.25
    // gives 0.75; from 10 on it is 0.
    double a = 10.0 - clock;
    return (float)(a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a));
}

void menu_draw_main(void)
{
    Frame f;
    // There is no title here, so the frame is opened directly, with the first button lower than
    // the standard frame has it.
    widget_begin_menu(MENU_LINES, 0.0f, -4.5f, &f.pen, &f.scale);
    for (int i = 0; i < MAIN_ITEMS; i++) {
        if (i > 0)
            move(&f, 0.0f, -ROW);
        button(&f, &menu_buttons.main[i], i, BUTTON_WIDTH);
    }
    widget_end();

    float alpha = menu_disclaimer_alpha(game_clock);
    // The menu's own frame is already closed, so returning here leaves nothing open.
    if (alpha <= 0.0f || !gl_live())
        return;
    // A second frame with smaller text. The sentence is split by hand over two lines, 37 and 38
    // lines down of the 40.
    widget_begin_text_frame(DISCLAIMER_LINES);
    glTranslatef(0.0f, -37.0f, 0.0f);
    font_draw_text_centred_shadowed(1, 1, 1, alpha, 0.0f, DISCLAIMER_WIDTH,
                                    "Although this software depicts real objects and places, it "
                                    "is not");
    glTranslatef(0.0f, -1.0f, 0.0f);
    font_draw_text_centred_shadowed(1, 1, 1, alpha, 0.0f, DISCLAIMER_WIDTH,
                                    "endorsed by or affiliated with any of the subjects depicted.");
    widget_end();
}

void menu_draw_new_race(void)
{
    Frame f;
    begin_standard(&f, "New Race");
    button(&f, &menu_buttons.new_race_back, NEW_RACE_ITEM_BACK, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    start_button(&f, &menu_buttons.new_race_start, NEW_RACE_ITEM_START);

    // The settings column beside the buttons, from the Back button's row.
    const float column = BUTTON_WIDTH + 0.5f;
    // Chosen to end the column at 42.66667: the borders take 4 * 0.125 = 0.5, so the width is
    // 27.16667, and it starts at 15.5.
    const float width = 42.66667f - BUTTON_WIDTH - 4.0f * WIDGET_BORDER;
    const float fraction = 0.375f;
    // The pen is on Start, one row down, so the step right also goes one row up to be level with
    // Back.
    move(&f, column, ROW);
    choice(&f, &track_choice, NEW_RACE_ITEM_TRACK, width, fraction);
    move(&f, 0.0f, -ROW);
    choice(&f, &settings.record, NEW_RACE_ITEM_RECORD, width, fraction);
    move(&f, 0.0f, -ROW);
    choice(&f, &settings.skill, NEW_RACE_ITEM_SKILL, width, fraction);
    move(&f, 0.0f, -ROW);
    slider(&f, &settings.minutes, NEW_RACE_ITEM_MINUTES, width, fraction);
    move(&f, 0.0f, -ROW);
    slider(&f, &settings.laps, NEW_RACE_ITEM_LAPS, width, fraction);
    widget_end();

    // The gates in a larger frame of their own: two columns of 20.
    const int per_column = MAX_RIDERS / 2;
    const float gate_width = 18.666666f, gate_fraction = 0.33f, second_column = 28.0f;
    Frame g;
    // The top gate lies at 27.5 - 41 = -13.5. Twenty rows of 1.375 take 27.5 lines, so the columns
    // end at -41, one line above the bottom of the 42.
    widget_begin_menu(GATE_LINES, 4.666667f, ROW * (float)per_column - 41.0f, &g.pen, &g.scale);
    for (int i = 0; i < MAX_RIDERS; i++) {
        // After gate 20 the pen is 19 rows down, so it climbs 19 rows, 26.125 lines, while going
        // over to the second column.
        if (i == per_column)
            move(&g, second_column, ROW * (float)(per_column - 1));
        else if (i > 0)
            move(&g, 0.0f, -ROW);
        choice(&g, &settings.slot[i], NEW_RACE_ITEM_GATE_1 + i, gate_width, gate_fraction);
    }
    widget_end();
}

void menu_draw_time_trial(void)
{
    Frame f;
    begin_standard(&f, "Time Trial");
    button(&f, &menu_buttons.time_trial_back, TIME_TRIAL_ITEM_BACK, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    start_button(&f, &menu_buttons.time_trial_start, TIME_TRIAL_ITEM_START);
    const float fraction = 0.4f;
    move(&f, LIST_INDENT, -2.375f);
    choice(&f, &track_choice, TIME_TRIAL_ITEM_TRACK, FULL_WIDTH, fraction);
    move(&f, 0.0f, -ROW);
    slider(&f, &settings.ghost_fade_distance, TIME_TRIAL_ITEM_GHOST_FADE, FULL_WIDTH, fraction);
    move(&f, 0.0f, -ROW);
    choice(&f, &settings.time_trial_abort, TIME_TRIAL_ITEM_ABORT, FULL_WIDTH, fraction);
    widget_end();
}

void menu_draw_playback(void)
{
    Frame f;
    begin_standard(&f, "Playback Race");
    button(&f, &menu_buttons.playback_back, PLAYBACK_ITEM_BACK, BUTTON_WIDTH);
    move(&f, RIGHT_HALF, 0.0f);
    choice(&f, &settings.playback_mode, PLAYBACK_ITEM_MODE, HALF_WIDTH, 0.5f);
    // Back to the first button, because page_list measures its first step from there.
    move(&f, -RIGHT_HALF, 0.0f);
    // Both page buttons are drawn on every page; the key handler clamps the page, so a press at
    // either end does no harm.
    PageList list = {&menu_buttons.playback_prev, 1, demo_entries,           1,
                     &menu_buttons.playback_next, 1, PLAYBACK_ITEM_PREV_PAGE};
    page_list(&f, &list);
    widget_end();
}

void menu_draw_chooser(void)
{
    Frame f;
    // The title and the entries are whatever the opening of the chooser put there; one screen
    // serves every choice.
    begin_standard(&f, chooser_title.label);
    button(&f, &menu_buttons.chooser_cancel, CHOOSER_ITEM_CANCEL, BUTTON_WIDTH);
    // Laid out and numbered like the demo list, but without the mode choice beside Cancel.
    PageList list = {&menu_buttons.chooser_prev, 1, chooser_entries,       1,
                     &menu_buttons.chooser_next, 1, CHOOSER_ITEM_PREV_PAGE};
    page_list(&f, &list);
    widget_end();
}

// Which page buttons the Points Series list shows for that page of count series.
static int menu_series_prev_shown(int page, int count)
{
    // Hidden on the first page and on a page that starts past the end: of 45 series, page 2 starts
    // at 40 and shows it, page 3 starts at 60 and does not.
    return page > 0 && page * MENU_LIST_ENTRIES <= count;
}

static int menu_series_next_shown(int page, int count)
{
    // The last page is (count - 1) / 20. For 40 series that is 1, so page 0 shows the button and
    // page 1 does not. For no series, -1 / 20 is 0 in C, and page 0 hides it.
    return (count - 1) / MENU_LIST_ENTRIES != page;
}

void menu_draw_series_list(void)
{
    Frame f;
    begin_standard(&f, "Points Series");
    button(&f, &menu_buttons.series_back, SERIES_LIST_ITEM_BACK, BUTTON_WIDTH);
    PageList list = {&menu_buttons.series_prev,
                     menu_series_prev_shown(series_page, series_count),
                     series_entries,
                     0,
                     &menu_buttons.series_next,
                     menu_series_next_shown(series_page, series_count),
                     SERIES_LIST_ITEM_PREV_PAGE};
    page_list(&f, &list);
    widget_end();
}

// More points come first, and equal totals go by rider index. Two different riders thus never
// compare as equal, which keeps the table fixed although a heap sort does not preserve the order
// of equals.
int menu_compare_series_rows(const void *a, const void *b)
{
    const SeriesRow *x = (const SeriesRow *)a, *y = (const SeriesRow *)b;
    if (x->total != y->total)
        return x->total > y->total ? -1 : 1;
    return (x->rider > y->rider) - (x->rider < y->rider);
}

// An event whose first place earns round points ends a round; those before it are the round's
// earlier motos. Events after the last such one belong to no round and are not counted.
int menu_series_round_count(const Series *series)
{
    int n = 0;
    for (int e = 0; e < series->event_count; e++)
        n += series->events[e].round_points[0] != 0;
    return n;
}

// With points at events 1, 2 and 4 the rounds are 0 to 1, 2 to 2 and 3 to 4. For r = 2 the scan
// passes events 1 and 2, moving start to 3, and stops at event 4. When there is no round r, it
// returns 0 and leaves first and end as they were.
int menu_series_round(const Series *series, int r, int *first, int *end)
{
    int n = 0, start = 0;
    for (int e = 0; e < series->event_count; e++)
        if (series->events[e].round_points[0] != 0) {
            // Counts the round just closed while comparing its zero-based number with r.
            if (n++ == r) {
                *first = start;
                *end = e;
                return 1;
            }
            start = e + 1;
        }
    return 0;
}

// The points of the rider's overall round position at a round-ending event.
static int round_points_of(const SeriesEvent *end, int rider)
{
    // A position outside the points table earns nothing, so it is never used as an index.
    int p = end->round_positions[rider];
    return p >= 0 && p < MAX_RIDERS ? end->round_points[p] : 0;
}

int menu_series_rows(const Series *series, int block, SeriesRow rows[])
{
    // Counted from round 0, not from the block's own first round: the totals of block 1 are the
    // running totals after 16 rounds.
    int last = (block + 1) * SERIES_ROUNDS_PER_BLOCK;
    // The player is the rider after the last robot, so rows needs robot_count + 1 places.
    int riders = series->robot_count + 1;
    for (int r = 0; r < riders; r++)
        rows[r] = {r, 0};
    int first, end;
    // Stops at the end of the block or when the rounds run out. A round counts only once its last
    // event is completed; the motos of an unfinished one add nothing yet.
    for (int k = 0; k < last && menu_series_round(series, k, &first, &end); k++)
        if (end < series->completed)
            for (int r = 0; r < riders; r++)
                rows[r].total += round_points_of(&series->events[end], r);
    mem_heap_sort(rows, (size_t)riders, sizeof rows[0], menu_compare_series_rows);
    return riders;
}

// Appends to a terminated text, cut at size.
static void appendf(char *out, int size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
static void appendf(char *out, int size, const char *format, ...)
{
    // The present text is measured on each call, so out must already hold a terminated string.
    size_t used = strlen(out);
    // With no room beyond the terminator nothing is added. Otherwise vsnprintf gets just the room
    // that is left, and cuts and terminates the text itself.
    if ((int)used >= size - 1)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(out + used, (size_t)size - used, format, args);
    va_end(args);
}

void menu_series_cell(const Series *series, int first, int end, int rider, char *out, int size)
{
    if (size <= 0)
        return;
    out[0] = '\0';
    int done = series->completed;
    // A finished round shows points and places. Two motos finished first and third for 47 points
    // give "47 (1-3)"; a round of one event won for 25 points gives "25 (1)".
    if (end < done) {
        const SeriesEvent *e = &series->events[end];
        appendf(out, size, "%d (", round_points_of(e, rider));
        // A round of one event shows its overall round position; a longer one lists the finish of
        // each moto instead. Positions are stored from 0 and shown from 1.
        if (first == end)
            appendf(out, size, "%d", e->round_positions[rider] + 1);
        for (int m = first; m <= end && first < end; m++)
            appendf(out, size, m > first ? "-%d" : "%d",
                    series->events[m].finish_positions[rider] + 1);
        appendf(out, size, ")");
    } else if (first < done) {
        // The round's first motos are run, its last is not.
        appendf(out, size, "- (");
        // Each place is followed by a dash for the motos still to come: second in the first of two
        // gives "- (2-)".
        for (int m = first; m < done; m++)
            appendf(out, size, "%d-", series->events[m].finish_positions[rider] + 1);
        appendf(out, size, ")");
    } else {
        appendf(out, size, "-");
    }
}

static void text_move(float dx, float dy)
{
    // Text rows are moved by the GL matrix alone, not by a Frame's pen, so without a context there
    // is nothing to move.
    if (gl_live())
        glTranslatef(dx, dy, 0.0f);
}

// One block of eight rounds: the header, then a row per rider in table order.
static void series_block(const Series *series, int block, int rounds)
{
    // The caller scales the table by 2/3, which makes it 38 wide, the width of the title bar above
    // it. The first two columns take 6 and eight rounds of 6 take 48, within the 57.
    const float table_width = 57.0f;
    char text[64];
    widget_fill_rect(0, 0, 0, 0.5f, 0.0f, 0.0f, table_width, 1.0f);
    font_draw_text_centred_shadowed(1, 1, 1, 1, 0, 3, "No.");
    font_draw_text_centred_shadowed(1, 1, 1, 1, 3, 6, "Total");
    int first_round = block * SERIES_ROUNDS_PER_BLOCK;
    // The last block may have fewer than eight rounds, and with no rounds at all just the first
    // two columns are drawn.
    for (int k = 0; k < SERIES_ROUNDS_PER_BLOCK && first_round + k < rounds; k++) {
        snprintf(text, sizeof text, "Rd %d", first_round + k + 1);
        font_draw_text_centred_shadowed(1, 1, 1, 1, 6.0f + 6.0f * (float)k, 12.0f + 6.0f * (float)k,
                                        text);
    }
    SeriesRow rows[MAX_RIDERS];
    // Sorted afresh for each block, so riders can stand in a different order from one block to the
    // next.
    int count = menu_series_rows(series, block, rows);
    for (int i = 0; i < count; i++) {
        // Moving before each row leaves the matrix on the last row, from where the caller steps to
        // the next block.
        text_move(0.0f, -1.0f);
        if (i & 1)
            widget_fill_rect(1, 1, 1, 0.25f, 0.0f, 0.0f, table_width, 1.0f);
        int rider = rows[i].rider;
        // The index after the robots is the player, whose number comes from the settings and is
        // tinted to stand out.
        if (rider < series->robot_count) {
            snprintf(text, sizeof text, "%d", series->robot_numbers[rider]);
            font_draw_text_centred_shadowed(1, 1, 1, 1, 0, 3, text);
        } else {
            font_draw_text_centred_shadowed(0.75f, 0.75f, 1, 1, 0, 3, settings.number.buffer);
        }
        snprintf(text, sizeof text, "%d", rows[i].total);
        font_draw_text_centred_shadowed(1, 1, 1, 1, 3, 6, text);
        for (int k = 0; k < SERIES_ROUNDS_PER_BLOCK && first_round + k < rounds; k++) {
            int first = 0, end = 0;
            // This finds the round, because the loop stays below the number of rounds counted in
            // the same way.
            menu_series_round(series, first_round + k, &first, &end);
            menu_series_cell(series, first, end, rider, text, sizeof text);
            font_draw_text_centred_shadowed(1, 1, 1, 1, 6.0f + 6.0f * (float)k,
                                            12.0f + 6.0f * (float)k, text);
        }
    }
}

void menu_draw_series_event(void)
{
    // The selection may be out of range or the list absent; the buttons are then still drawn,
    // without a table.
    const Series *series = series_list && series_selected >= 0 && series_selected < series_count
                               ? &series_list[series_selected]
                               : nullptr;
    Frame f;
    begin_standard(&f, series ? series->name : "");
    WidgetButton *b = menu_buttons.series_event;
    for (int i = 0; i < SERIES_EVENT_ITEMS; i++) {
        if (i > 0)
            move(&f, 0.0f, -ROW);
        if (i == SERIES_EVENT_ITEM_ENTER)
            start_button(&f, &b[i], i);
        else
            button(&f, &b[i], i, BUTTON_WIDTH);
    }
    // The frame is open by now, so this early way out has to close it as well.
    if (!series) {
        widget_end();
        return;
    }

    char text[1024];
    // After the last event there is no next one to read. The 900 in both formats leaves room for
    // the fixed words in the 1024 bytes.
    if (series->completed < series->event_count)
        snprintf(text, sizeof text, "Next Event: %.900s", series->events[series->completed].name);
    else
        snprintf(text, sizeof text, "%.900s Final Standings", series->name);
    move(&f, 2.333334f, -2.0f);
    widget_fill_rect(0, 0, 0, 0.5f, 0.0f, 0.0f, 38.0f, 1.0f);
    font_draw_text_centred_shadowed(1, 1, 1, 1, 0.0f, 38.0f, text);

    int rounds = menu_series_round_count(series);
    text_move(0.0f, -1.0f);
    // The scale stays in force for the blocks below, so their steps and widths are in units of 2/3
    // of a line.
    if (gl_live())
        glScalef(2.0f / 3.0f, 2.0f / 3.0f, 1.0f);
    // Tested at the bottom so that one table appears even without rounds. Eight rounds stop after
    // block 0, since 8 >= 8; nine go on to block 1.
    for (int block = 0;; block++) {
        series_block(series, block, rounds);
        if ((block + 1) * SERIES_ROUNDS_PER_BLOCK >= rounds)
            break;
        text_move(0.0f, -1.5f);
    }
    widget_end();
}

static void text_field(Frame *f, SettingText *t, int item, float width, float label_fraction)
{
    widget_draw_text_field(t, menu_selected == item, &f->pen, &f->scale, width, 0.0f,
                           label_fraction);
}

// Rows of the setup screens' groups: the first at the pen, the rest a row apart.
static void choice_rows(Frame *f, SettingChoice *const *choices, int count, int first_item,
                        float width, float label_fraction)
{
    // The pen ends on the last row, not below it, so callers step by GROUP_GAP to reach the next
    // group.
    for (int i = 0; i < count; i++) {
        if (i > 0)
            move(f, 0.0f, -ROW);
        choice(f, choices[i], first_item + i, width, label_fraction);
    }
}

static const float GROUP_GAP = 1.875f; // between the groups of a setup screen

void menu_draw_bike_setup(void)
{
    MenuButtons *b = &menu_buttons;
    Frame f;
    begin_standard(&f, "Bike Setup");
    button(&f, &b->bike_setup_back, BIKE_SETUP_ITEM_BACK, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    button(&f, &b->bike_setup_suspension, BIKE_SETUP_ITEM_SUSPENSION, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    button(&f, &b->bike_setup_stability, BIKE_SETUP_ITEM_ADVANCED_STABILITY, BUTTON_WIDTH);

    // The pen is on the third button, 2.75 below Back; 0.875 up puts the right column's first row
    // 1.875 below Back.
    move(&f, RIGHT_HALF, 0.875f);
    choice(&f, &settings.bike, BIKE_SETUP_ITEM_BIKE, HALF_WIDTH, 0.33f);
    move(&f, 0.0f, -ROW);
    text_field(&f, &settings.name, BIKE_SETUP_ITEM_NAME, HALF_WIDTH, 0.33f);
    move(&f, 0.0f, -ROW);
    text_field(&f, &settings.number, BIKE_SETUP_ITEM_NUMBER, HALF_WIDTH, 0.33f);

    // Undoes the step to the right half and leaves the pen at the list's indent.
    move(&f, LIST_INDENT - RIGHT_HALF, -GROUP_GAP);
    choice_rows(&f, bike_setup_choices_1, 4, BIKE_SETUP_ITEM_RIDER_TEXTURE, FULL_WIDTH, 0.33f);
    move(&f, 0.0f, -GROUP_GAP);
    for (int i = 0; i < 5; i++) {
        if (i > 0)
            move(&f, 0.0f, -ROW);
        slider(&f, bike_setup_sliders[i], BIKE_SETUP_ITEM_STABILITY + i, FULL_WIDTH, 0.5f);
    }
    move(&f, 0.0f, -GROUP_GAP);
    // The number of toggles in the left column, taken from the item numbers so that the split
    // follows the enum.
    const int left = BIKE_SETUP_ITEM_AUTO_DAB - BIKE_SETUP_ITEM_ARCADE;
    choice_rows(&f, bike_setup_toggles, left, BIKE_SETUP_ITEM_ARCADE, HALF_WIDTH, 0.67f);
    // The left column left the pen on its last row, so it goes up by one row less than the column
    // has: with five toggles, 4 * 1.375 = 5.5.
    move(&f, RIGHT_HALF - LIST_INDENT, ROW * (float)(left - 1));
    choice_rows(&f, bike_setup_toggles + left, BIKE_SETUP_ITEMS - BIKE_SETUP_ITEM_AUTO_DAB,
                BIKE_SETUP_ITEM_AUTO_DAB, HALF_WIDTH, 0.67f);
    widget_end();
}

int menu_suspension_readout(const BikeDef *def, int item, double value, char *out, int size)
{
    if (size <= 0)
        return 0;
    // Emptied before the other returns, so a caller with a positive size has a terminated text
    // even when the answer is 0.
    out[0] = '\0';
    if (!def)
        return 0;
    // The spring, preload and oil rows take a percentage as a fraction: 10 becomes 0.10. The
    // sprocket rows add the slider's value as teeth instead, so 13 teeth and a value of -1 read
    // "12.00 teeth".
    float f = (float)(value * 0.01);
    // Looking the item up in the slider table lets the tests below name the setting itself, so
    // reordering the table does not mix up the units. An item that is no slider gives null, which
    // matches none of them.
    SettingNumber Settings::*row = item >= SUSPENSION_ITEM_SLIDER_1 && item < SUSPENSION_ITEMS
                                       ? menu_suspension_sliders[item - SUSPENSION_ITEM_SLIDER_1]
                                       : nullptr;
    if (row == &Settings::fork_spring_rate_adjustment)
        snprintf(out, (size_t)size, "%.3f kg/mm", (double)bikedef_fork_spring_kgmm(def, f));
    else if (row == &Settings::fork_preload_adjustment)
        snprintf(out, (size_t)size, "%.2f mm", (double)bikedef_fork_preload_mm(def, f));
    else if (row == &Settings::fork_oil_level_adjustment)
        snprintf(out, (size_t)size, "%.2f mm", (double)bikedef_fork_oil_level_mm(def, f));
    else if (row == &Settings::shock_spring_rate_adjustment)
        snprintf(out, (size_t)size, "%.2f kg/mm", (double)bikedef_shock_spring_kgmm(def, f));
    else if (row == &Settings::shock_preload_adjustment)
        snprintf(out, (size_t)size, "%.2f mm", (double)bikedef_shock_preload_mm(def, f));
    else if (row == &Settings::front_sprocket_adjustment)
        snprintf(out, (size_t)size, "%.2f teeth", (double)bikedef_front_sprocket(def) + value);
    else if (row == &Settings::rear_sprocket_adjustment)
        snprintf(out, (size_t)size, "%.2f teeth", (double)bikedef_rear_sprocket(def) + value);
    else
        return 0;
    // Reached only when a text was written. The damping, rider spring and mass rows returned 0
    // above and show just their slider.
    return 1;
}

// The chosen bike's name, or null when the list is empty.
static const char *chosen_bike_name(void)
{
    const SettingChoice *c = &settings.bike;
    // An index outside the list gives null as well, so the name can be passed on without another
    // test.
    return c->choices && c->index >= 0 && c->index < c->count ? c->choices[c->index] : nullptr;
}

void menu_draw_suspension(void)
{
    const char *name = chosen_bike_name();
    // Without a definition the sliders are still drawn, and only the readouts are left out.
    const BikeDef *def = name ? bikedef_find(name) : nullptr;
    Frame f;
    begin_standard(&f, "Suspension and Gearing");
    button(&f, &menu_buttons.suspension_back, SUSPENSION_ITEM_BACK, BUTTON_WIDTH);
    // The fork, the shock, the sprockets, the rider's two springs and the mass distribution.
    static const int group_ends[] = {5, 9, 11, 13, 15};
    // One row above the first slider, because the loop steps down before drawing each one, the
    // first included.
    move(&f, LIST_INDENT, -2.875f + ROW);
    int group = 0;
    char text[64];
    for (int i = 0; i < SUSPENSION_ITEMS - SUSPENSION_ITEM_SLIDER_1; i++) {
        move(&f, 0.0f, -ROW);
        // At rows 5, 9, 11, 13 and 15 a further half line sets the next group apart. The test on
        // group keeps the read inside the five ends.
        if (group < 5 && i == group_ends[group]) {
            move(&f, 0.0f, -0.5f);
            group++;
        }
        int item = SUSPENSION_ITEM_SLIDER_1 + i;
        SettingNumber *number = &(settings.*menu_suspension_sliders[i]);
        slider(&f, number, item, FULL_WIDTH, 0.5f);
        // Drawn after its slider, so the text lies over it, centred in the right half of the row.
        if (menu_suspension_readout(def, item, number->value, text, sizeof text))
            font_draw_text_centred(0.5f, 0.5f, 0.5f, 0.8f, FULL_WIDTH * 0.5f, FULL_WIDTH, text);
    }
    widget_end();
}

void menu_draw_stability(void)
{
    Frame f;
    begin_standard(&f, "Advanced Stability Setup");
    button(&f, &menu_buttons.stability_back, STABILITY_ITEM_BACK, BUTTON_WIDTH);
    // The same first step as on the suspension screen, so both lists of sliders start at the same
    // height.
    move(&f, LIST_INDENT, -2.875f);
    for (int i = 0; i < STABILITY_ITEMS - STABILITY_ITEM_SLIDER_1; i++) {
        if (i > 0)
            move(&f, 0.0f, -ROW);
        slider(&f, &(settings.*menu_stability_sliders[i]), STABILITY_ITEM_SLIDER_1 + i, FULL_WIDTH,
               0.5f);
    }
    widget_end();
}

void menu_draw_controls(void)
{
    Frame f;
    begin_standard(&f, "Customize Controls");
    button(&f, &menu_buttons.controls_back, CONTROLS_ITEM_BACK, BUTTON_WIDTH);
    move(&f, LIST_INDENT, -GROUP_GAP);
    for (int i = 0; i < CONTROLS_ITEMS - CONTROLS_ITEM_ROW_1; i++) {
        // Closer than on the other setup screens: with the first of the 20 rows 5 lines down, the
        // last is at 5 + 19 * 1.25 = 28.75 of the 32 lines.
        if (i > 0)
            move(&f, 0.0f, -ENTRY_ROW);
        int item = CONTROLS_ITEM_ROW_1 + i;
        menu_draw_binding_row(&(settings.*menu_control_rows[i]), menu_selected == item, &f.pen,
                              &f.scale, FULL_WIDTH, 0.0f, 0.25f);
    }
    widget_end();
}

// What the driver offered beside its setting: found or not, whatever the setting says.
static void detected_box(int detected)
{
    // Must match the width that menu_draw_graphics gives the choice beside it. The box then ends
    // at 31.67 + 0.375 + 9.95 = 41.997, the right edge of the full rows.
    const float choice_width = 31.67f, gap = 3.0f * WIDGET_BORDER;
    const WidgetPaletteEntry *colours =
        &widget_palette[detected ? WIDGET_DETECTED : WIDGET_NOT_DETECTED];
    int live = gl_live();
    // The label box is placed by the GL matrix. Restoring the matrix afterwards keeps it in step
    // with the caller's pen, which does not know of this step.
    if (live) {
        glPushMatrix();
        glTranslatef(choice_width + gap, 0.0f, 0.0f);
    }
    widget_draw_label_box(detected ? "Detected" : "Not Detected", &colours->text, &colours->box,
                          10.996668f - gap - 0.67f, 0.5f);
    if (live)
        glPopMatrix();
}

void menu_draw_graphics(void)
{
    Frame f;
    begin_standard(&f, "Graphics/Sound Setup");
    button(&f, &menu_buttons.graphics_back, GRAPHICS_ITEM_BACK, BUTTON_WIDTH);
    // Just one button stands on the left, so the right pair is set around it: the mode 0.875 above
    // Back's row and the apply button 0.5 below it.
    move(&f, RIGHT_HALF, 0.875f);
    choice(&f, &settings.video_mode, GRAPHICS_ITEM_VIDEO_MODE, HALF_WIDTH, 0.5f);
    move(&f, 0.0f, -ROW);
    button(&f, &menu_buttons.graphics_apply, GRAPHICS_ITEM_APPLY_MODE, HALF_WIDTH);
    move(&f, LIST_INDENT - RIGHT_HALF, -GROUP_GAP);
    for (int i = 0; i < GRAPHICS_ITEMS - GRAPHICS_ITEM_GROUND_DETAIL; i++) {
        if (i > 0)
            move(&f, 0.0f, -ROW);
        int item = GRAPHICS_ITEM_GROUND_DETAIL + i;
        const GraphicsRow *row = &graphics_rows[i];
        if (row->number) {
            slider(&f, row->number, item, FULL_WIDTH, 0.5f);
        } else if (item == GRAPHICS_ITEM_USE_FBO || item == GRAPHICS_ITEM_USE_SHADER) {
            // Narrower, to leave room for the box. The odd fraction keeps the columns aligned:
            // 0.66303545 * 31.67 is 20.998, the same as half of a full row.
            choice(&f, row->choice, item, 31.67f, 0.66303545f);
            detected_box(item == GRAPHICS_ITEM_USE_FBO ? fbo_detected : shaders_detected);
        } else {
            choice(&f, row->choice, item, FULL_WIDTH, 0.5f);
        }
    }
    // With the indent of 0.33 this is x = 21.3333, the middle of a width of 42.6667, and the texts
    // below are centred around it.
    move(&f, 21.003334f, -1.5f);
    if (gl_live()) {
        font_draw_text_centred_shadowed(1, 0, 0, 1, -12.5f, 12.5f,
                                        "Some settings will not take effect until next restart");
        glTranslatef(0.0f, -1.0f, 0.0f);
        glScalef(0.75f, 0.75f, 1.0f);
        // Gathered on each draw from the driver's strings; one that is null is shown as an empty
        // line.
        const char *lines[] = {"Driver info:", gl_vendor, gl_renderer, gl_version};
        for (int i = 0; i < 4; i++) {
            if (i > 0)
                glTranslatef(0.0f, -1.0f, 0.0f);
            font_draw_text_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f, lines[i] ? lines[i] : "");
        }
    }
    widget_end();
}

void menu_roster_text(const char *source, int max_length, char *out, int size)
{
    if (size <= 0)
        return;
    // Never more than the buffer holds beside its terminator.
    if (max_length > size - 1)
        max_length = size - 1;
    // The precision bounds how far source is read, so a name that fills its field without a
    // terminator is not read past its end. A negative precision would count as none at all, so it
    // becomes 0.
    snprintf(out, (size_t)size, "%.*s", max_length < 0 ? 0 : max_length, source ? source : "");
}

// The riders of the server's race, one line a rider's slot.
static void roster(void)
{
    widget_fill_rect(0, 0, 0, 0.25f, 0.5f, 0.0f, 39.5f, 1.0f);
    font_draw_text_centred_shadowed(1, 1, 1, 1, 0.5f, 4, "Slot");
    font_draw_text_centred_shadowed(1, 1, 1, 1, 4, 8, "Ping");
    font_draw_text_centred_shadowed(1, 1, 1, 1, 8, 12, "No.");
    font_draw_text_centred_shadowed(1, 1, 1, 1, 12, 20, "Bike");
    font_draw_text_centred_shadowed(1, 1, 1, 1, 20, 39.5f, "Name");
    int line = 0;
    char text[RIDER_NAME_LENGTH + 1];
    for (int s = 0; s < MAX_RIDERS; s++) {
        // Empty gates and other kinds are skipped without using up a line.
        if (net_slot_kinds[s] != GATE_NETWORK && net_slot_kinds[s] != GATE_HUMAN)
            continue;
        glTranslatef(0.0f, -1.0f, 0.0f);
        // Counts the lines drawn and not the slots, so the shading alternates even where slots are
        // skipped.
        if (line++ & 1)
            widget_fill_rect(1, 1, 1, 0.25f, 0.5f, 0.0f, 39.5f, 1.0f);
        const NetRider *rider = &net_riders[s];
        snprintf(text, sizeof text, "%d", s);
        font_draw_text_centred_shadowed(1, 1, 1, 1, 0.5f, 4, text);
        // The ping is held in physics ticks; times the tick's length in seconds and 1000 it is
        // shown in whole milliseconds.
        snprintf(text, sizeof text, "%d", (int)(net_pings[s] * PHYSICS_TICK * 1000.0));
        font_draw_text_centred_shadowed(1, 1, 1, 1, 4, 8, text);
        menu_roster_text(rider->number, RIDER_NUMBER_LENGTH, text, sizeof text);
        font_draw_text_centred_shadowed(1, 1, 1, 1, 8, 12, text);
        menu_roster_text(rider->bike_name, RIDER_NAME_LENGTH, text, sizeof text);
        font_draw_text_centred_shadowed(1, 1, 1, 1, 12, 20, text);
        menu_roster_text(rider->name, RIDER_NAME_LENGTH, text, sizeof text);
        // A long name ends at the table's edge.
        for (size_t n = strlen(text); n > 0 && font_text_width(text) > 39.5f - 20.0f; n--)
            text[n - 1] = '\0';
        // The name is drawn from the matrix origin and not centred between two edges, so it needs
        // its own step to column 20, undone before the next row.
        glPushMatrix();
        glTranslatef(20.0f, 0.0f, 0.0f);
        font_draw_text_shadowed(1, 1, 1, 1, text);
        glPopMatrix();
    }
}

void menu_draw_multiplayer(void)
{
    MenuButtons *b = &menu_buttons;
    int online = net_socket != -1;
    // Set before the button is drawn, from the same test of net_socket that the key handler uses,
    // so the label says what a press will do.
    b->multiplayer_connect.label = online ? "Disconnect" : "Connect";
    Frame f;
    begin_standard(&f, "Multiplayer");
    button(&f, &b->multiplayer_back, MULTIPLAYER_ITEM_BACK, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    button(&f, &b->multiplayer_connect, MULTIPLAYER_ITEM_CONNECT, BUTTON_WIDTH);
    move(&f, 0.0f, -ROW);
    button(&f, &b->multiplayer_restart, MULTIPLAYER_ITEM_RESTART, BUTTON_WIDTH);
    // The field is centred: 5.3333 on the left, 32 for the field and 5.3333 on the right make
    // 42.6667.
    move(&f, 5.333333f, -2.875f);
    text_field(&f, &settings.server_name, MULTIPLAYER_ITEM_SERVER, 32.0f, 0.1875f);
    if (online && net_state == NET_RACING && gl_live()) {
        // The roster then moves the GL matrix line by line without the pen, so nothing more may be
        // placed by this frame's pen after it.
        move(&f, 1.333333f - 5.333333f, -(GROUP_GAP + 0.5f));
        roster();
    }
    widget_end();
}

void console_draw(void)
{
    if (gl_live()) {
        float hw = view_half_width, hh = view_half_height;
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -1.0f);
        // Blending lets the scene show through the black sheet, and a texture left bound by it
        // must not colour the sheet.
        glEnable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        widget_fill_rect(0, 0, 0, 0.75f, -hw, -hh, hw, hh);
        glPopMatrix();
    }
    const float line_width = 70.666664f;
    Frame f;
    widget_begin_menu(53, 0.67f, -1.0f, &f.pen, &f.scale);
    int live = gl_live();
    // The pen steps down even without a context, so the input line below gets the same rect either
    // way.
    for (int i = 0; i < CONSOLE_LOG_ROWS; i++) {
        if (i > 0)
            move(&f, 0.0f, -1.0f);
        if (!live)
            continue;
        // While scrolled back, the bottom row shows these marks in place of its log line, as a
        // sign that newer lines lie below.
        if (i == CONSOLE_LOG_ROWS - 1 && console_scroll > 0)
            font_draw_text_centred_shadowed(0.75f, 0.75f, 0.75f, 1, 0.0f, line_width,
                                            "^    ^    ^    ^    ^");
        else
            font_draw_text_shadowed(0.75f, 0.75f, 0.75f, 1, message_log.lines[console_log_line(i)]);
    }
    move(&f, -0.67f, -1.0f - 3.0f * WIDGET_BORDER);
    // The input line is item 0, the one entry of the console's hit list.
    text_field(&f, &console_line, 0, line_width, 0.009481132f);
    widget_end();
}

void menu_draw_quit(void)
{
    Frame f;
    // 16.6667 is the middle of a 25-line area that is 4 wide to 3 high, and the texts reach 12.5
    // to either side of it. There are no widgets here, so the screen needs no hit list.
    widget_begin_menu(25, 16.666666f, -10.0f, &f.pen, &f.scale);
    if (gl_live()) {
        font_draw_text_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Ruttmark");
        glTranslatef(0.0f, -4.0f, 0.0f);
        font_draw_text_centred_shadowed(1, 1, 1, 1, -12.5f, 12.5f,
                                        "Press any key to exit or ESC to keep playing");
    }
    widget_end();
}

void menu_draw(void)
{
    (void)s_hit_lists_ready;
    void (*screen)(void) = nullptr;
    switch (menu_screen) {
    case MENU_MAIN:
        screen = menu_draw_main;
        break;
    case MENU_NEW_RACE:
        screen = menu_draw_new_race;
        break;
    case MENU_CHOOSER:
        screen = menu_draw_chooser;
        break;
    case MENU_PLAYBACK:
        screen = menu_draw_playback;
        break;
    case MENU_SERIES_LIST:
        screen = menu_draw_series_list;
        break;
    case MENU_SERIES_EVENT:
        screen = menu_draw_series_event;
        break;
    case MENU_TIME_TRIAL:
        screen = menu_draw_time_trial;
        break;
    case MENU_BIKE_SETUP:
        screen = menu_draw_bike_setup;
        break;
    case MENU_SUSPENSION:
        screen = menu_draw_suspension;
        break;
    case MENU_STABILITY:
        screen = menu_draw_stability;
        break;
    case MENU_CONTROLS:
        screen = menu_draw_controls;
        break;
    case MENU_GRAPHICS:
        screen = menu_draw_graphics;
        break;
    case MENU_MULTIPLAYER:
        screen = menu_draw_multiplayer;
        break;
    case MENU_QUIT:
        screen = menu_draw_quit;
        break;
    case MENU_CONSOLE:
        if (gl_live())
            glDisable(GL_DEPTH_TEST);
        // The console lays its own half-clear sheet, so it returns before the menus' backdrop
        // would be drawn.
        console_draw();
        return;
    default:
        // The game itself and numbers without a screen draw nothing and leave the GL state
        // untouched.
        return;
    }
    // Menus lie over the whole scene whatever depth it left behind.
    if (gl_live())
        glDisable(GL_DEPTH_TEST);
    // With the depth test off, what is drawn later lies on top, so the backdrop has to come before
    // the screen.
    menu_draw_backdrop();
    screen();
}
