// The widget toolkit. Menus are drawn every frame in immediate mode from the settings records;
// each draw stores the widget's hit rect in window pixels, which the frame loop's hover test and
// the key handlers read until the next frame draws it again.
//
// Geometry: a frame is placed on the plane z = -1 of the perspective projection and scaled so
// one menu unit is one line of text. Beside the GL matrix the frame hands out a pen, the same
// origin in menu units from the window's top-left corner with y up, and a scale in pixels per
// unit; pen x scale turns any local box into window pixels without reading GL state back.
// Without a GL context nothing is drawn, but pens, scales and rects come out the same, so the
// menus can be laid out and hit-tested headless.
#include "shell/widgets.h"

#include "platform/kova.h"
#include "services/files/file_scan.h"
#include "services/gfx/font.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/scene.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

const WidgetPaletteEntry widget_palette[WIDGET_KINDS] = {
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}}, // normal
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f}},  // selected
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}}, // list even
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}}, // list odd
    {{0.0f, 0.0f, 0.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 1.0f}}, // label
    {{0.0f, 1.0f, 0.0f, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // start
    {{0.0f, 1.0f, 0.0f, 0.8f}, {0.9f, 0.9f, 0.9f, 1.0f}},  // start selected
    {{0.0f, 1.0f, 0.0f, 0.5f}, {0.9f, 0.9f, 0.9f, 1.0f}},  // detected
    {{1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}},  // not detected
    {{0.2f, 0.2f, 0.2f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}},  // backdrop
};

static const float MENU_ASPECT = 4.0f / 3.0f;
static const int SLIDER_GRAB_PIXELS = 15; // a click this near the bar's left end still takes it
static const int CHAR_CODES = 256;
static const int32_t SPACE = 32, BACKSPACE = 8, DELETE = 127;
enum { VALUE_TEXT_SIZE = 1040 }; // the longest binding text: 1000 + " (Negative)"

static int gl_live(void)
{
    return kova_gl_context_current();
}

static const WidgetColour *box_of(int kind)
{
    return &widget_palette[kind].box;
}

static const WidgetColour *text_of(int kind)
{
    return &widget_palette[kind].text;
}

static void rect_at(WidgetRect *rect, const WidgetVec *pen, const WidgetVec *scale, float width)
{
    rect->x0 = (int32_t)(pen->x * scale->x);
    rect->y0 = (int32_t)((pen->y + 1.0f) * scale->y);
    rect->x1 = (int32_t)((pen->x + width) * scale->x);
    rect->y1 = (int32_t)(pen->y * scale->y);
}

void widget_begin_menu(int lines, float x, float y, WidgetVec *pen_out, WidgetVec *scale_out)
{
    float hw = view_half_width, hh = view_half_height;
    float n = (float)lines;
    float tx, ty, s;
    if (hw <= 0.0f || hh <= 0.0f || lines <= 0) {
        // No projection yet: nothing has a size and no rect can be hit.
        tx = ty = s = 0.0f;
        *pen_out = {0.0f, 0.0f};
        *scale_out = {0.0f, 0.0f};
    } else if (hw > MENU_ASPECT * hh) {
        tx = -hh * MENU_ASPECT;
        ty = hh;
        s = 2.0f * hh / n;
        *pen_out = {x + (hw - MENU_ASPECT * hh) * n / (2.0f * hh), y};
        *scale_out = {(float)window_height / n, -(float)window_height / n};
    } else {
        tx = -hw;
        ty = 0.75f * hw;
        s = 1.5f * hw / n;
        *pen_out = {x, y - (hh - 0.75f * hw) * n / (1.5f * hw)};
        *scale_out = {0.75f * (float)window_width / n, -0.75f * (float)window_width / n};
    }
    if (!gl_live())
        return;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(tx, ty, -1.0f);
    glScalef(s, s, s);
    glTranslatef(x, y, 0.0f);
}

void widget_begin_text_frame(int lines)
{
    if (!gl_live())
        return;
    float s = lines > 0 ? 2.0f * view_half_height / (float)lines : 0.0f;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-view_half_width, view_half_height - s, -1.0f);
    glScalef(s, s, s);
}

void widget_end(void)
{
    if (gl_live())
        glPopMatrix();
}

void widget_translate(WidgetVec *pen, const WidgetVec *scale, float dx, float dy)
{
    (void)scale; // the pen is in units; callers pass the frame's pair together
    pen->x += dx;
    pen->y += dy;
    if (gl_live())
        glTranslatef(dx, dy, 0.0f);
}

void widget_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    if (!gl_live())
        return;
    // Back faces are culled: wind every quad counter-clockwise whatever order the corners came in.
    float left = fminf(x0, x1), right = fmaxf(x0, x1);
    float bottom = fminf(y0, y1), top = fmaxf(y0, y1);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(left, bottom, 0.0f);
    glVertex3f(right, bottom, 0.0f);
    glVertex3f(right, top, 0.0f);
    glVertex3f(left, top, 0.0f);
    glEnd();
    glDisable(GL_BLEND);
}

void widget_fill_rect_colour(const WidgetColour *colour, float x0, float y0, float x1, float y1)
{
    widget_fill_rect(colour->r, colour->g, colour->b, colour->a, x0, y0, x1, y1);
}

void widget_frame_rect(const WidgetColour *colour, float x0, float y0, float x1, float y1)
{
    const float b = WIDGET_BORDER;
    widget_fill_rect_colour(colour, x0 - b, y1, x1 + b, y1 + b);
    widget_fill_rect_colour(colour, x0 - b, y0 - b, x1 + b, y0);
    widget_fill_rect_colour(colour, x0 - b, y0, x0, y1);
    widget_fill_rect_colour(colour, x1, y0, x1 + b, y1);
}

// The border, then the whole box over it, so the border shows at twice the inside's density.
static void bordered_box(const WidgetColour *colour, float x, float w)
{
    const float b = WIDGET_BORDER;
    widget_frame_rect(colour, x, 0.0f, x + w, 1.0f);
    widget_fill_rect_colour(colour, x - b, -b, x + w + b, 1.0f + b);
}

static void text_at(float x, const WidgetColour *colour, const char *text)
{
    if (!gl_live())
        return;
    glPushMatrix();
    glTranslatef(x, 0.0f, 0.0f);
    font_draw_text(colour->r, colour->g, colour->b, colour->a, text);
    glPopMatrix();
}

void widget_draw_label_box(const char *text, const WidgetColour *text_colour,
                           const WidgetColour *box_colour, float width, float align)
{
    float tw = font_text_width(text);
    float w = tw > width ? tw : width;
    bordered_box(box_colour, 0.0f, w);
    text_at((w - tw) * align, text_colour, text);
}

// A label box whose origin is x units right of the current one.
static void label_box_at(float x, const char *text, const WidgetColour *text_colour,
                         const WidgetColour *box_colour, float width, float align)
{
    int live = gl_live();
    if (live) {
        glPushMatrix();
        glTranslatef(x, 0.0f, 0.0f);
    }
    widget_draw_label_box(text, text_colour, box_colour, width, align);
    if (live)
        glPopMatrix();
}

void widget_draw_box(WidgetButton *button, const WidgetVec *pen, const WidgetVec *scale,
                     float width, float align, const WidgetColour *text_colour,
                     const WidgetColour *box_colour)
{
    rect_at(&button->rect, pen, scale, width);
    widget_draw_label_box(button->label, text_colour, box_colour, width, align);
}

void widget_draw_button(WidgetButton *button, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align)
{
    int kind = selected ? WIDGET_SELECTED : WIDGET_NORMAL;
    widget_draw_box(button, pen, scale, width, align, text_of(kind), box_of(kind));
}

void widget_draw_list_item(WidgetButton *button, int selected, const WidgetVec *pen,
                           const WidgetVec *scale, float width, float align, int row)
{
    int kind = selected ? WIDGET_SELECTED : (row & 1) ? WIDGET_LIST_ODD : WIDGET_LIST_EVEN;
    widget_draw_box(button, pen, scale, width, align, text_of(kind), box_of(kind));
}

// The label and value columns that choices, binding rows and text fields share.
static void labelled_value(WidgetRect *rect, const char *label, const char *value, int selected,
                           const WidgetVec *pen, const WidgetVec *scale, float width, float align,
                           float label_fraction)
{
    const float b = WIDGET_BORDER;
    float l = width * label_fraction;
    int kind = selected ? WIDGET_SELECTED : WIDGET_NORMAL;
    rect_at(rect, pen, scale, width);
    widget_draw_label_box(label, text_of(WIDGET_LABEL), box_of(WIDGET_LABEL), l - b, align);
    label_box_at(l + b, value, text_of(kind), box_of(kind), width * (1.0f - label_fraction) - b,
                 align);
}

void widget_draw_choice(SettingChoice *choice, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align, float label_fraction)
{
    const char *value = "";
    if (choice->choices && choice->index >= 0 && choice->index < choice->count &&
        choice->choices[choice->index])
        value = choice->choices[choice->index];
    labelled_value(&choice->rect, choice->label, value, selected, pen, scale, width, align,
                   label_fraction);
}

void widget_binding_text(const SettingBinding *binding, char *out, int size)
{
    if (size <= 0)
        return;
    if (binding == capture_binding)
        snprintf(out, (size_t)size, "<<PRESS A KEY>>");
    else if (binding->key_name)
        snprintf(out, (size_t)size, "%.1023s", binding->key_name);
    else if (binding->axis_name)
        snprintf(out, (size_t)size, "%.1000s %s", binding->axis_name,
                 binding->axis_max < 0.0f ? "(Negative)" : "(Positive)");
    else
        snprintf(out, (size_t)size, "None");
}

void menu_draw_binding_row(SettingBinding *binding, int selected, const WidgetVec *pen,
                           const WidgetVec *scale, float width, float align, float label_fraction)
{
    char value[VALUE_TEXT_SIZE];
    widget_binding_text(binding, value, sizeof value);
    labelled_value(&binding->rect, binding->label, value, selected, pen, scale, width, align,
                   label_fraction);
}

void widget_draw_slider(SettingNumber *number, int selected, const WidgetVec *pen,
                        const WidgetVec *scale, float width, float align, float label_fraction)
{
    const float b = WIDGET_BORDER;
    float l = width * label_fraction;
    char text[64];
    // The value column always fits four integer digits and two decimals.
    snprintf(text, sizeof text, "%.2f", number->max > 1000.0 ? number->max : 1000.0);
    float vw = font_text_width(text);
    snprintf(text, sizeof text, "%.2f", number->value);
    // A slider without a range stays at its minimum rather than dividing by zero.
    double range = number->max - number->min;
    double frac = range > 0.0 ? (number->value - number->min) / range : 0.0;
    frac = frac < 0.0 ? 0.0 : (frac > 1.0 ? 1.0 : frac);

    rect_at(&number->rect, pen, scale, width);
    widget_draw_label_box(number->label, text_of(WIDGET_LABEL), box_of(WIDGET_LABEL),
                          l - vw - 3.0f * b, align);
    label_box_at(l - vw - b, text, text_of(WIDGET_LABEL), box_of(WIDGET_LABEL), vw, 1.0f);

    float bar = l + b;
    number->bar_x0 = (int32_t)((pen->x + bar) * scale->x);
    number->bar_x1 = (int32_t)((pen->x + width) * scale->x);
    int kind = selected ? WIDGET_SELECTED : WIDGET_NORMAL;
    bordered_box(box_of(kind), bar, width - bar);
    widget_fill_rect_colour(text_of(kind), bar, 0.0f, bar + (width - bar) * (float)frac, 1.0f);
}

void widget_draw_text_cursor(const char *text, float r, float g, float b, int position)
{
    size_t len = strlen(text);
    if (position < 0 || (size_t)position > len)
        return;
    char before[VALUE_TEXT_SIZE];
    snprintf(before, sizeof before, "%.*s", position, text);
    char under[2] = {(size_t)position < len ? text[position] : ' ', '\0'};
    float x = font_text_width(before);
    widget_fill_rect(r, g, b, 1.0f, x, 0.0f, x + font_text_width(under), 1.0f);
}

void widget_draw_text_field(SettingText *text, int selected, const WidgetVec *pen,
                            const WidgetVec *scale, float width, float align, float label_fraction)
{
    const float b = WIDGET_BORDER;
    float l = width * label_fraction;
    int kind = selected ? WIDGET_SELECTED : WIDGET_NORMAL;
    rect_at(&text->rect, pen, scale, width);
    widget_draw_label_box(text->label, text_of(WIDGET_LABEL), box_of(WIDGET_LABEL), l - b, align);
    int live = gl_live();
    if (live) {
        glPushMatrix();
        glTranslatef(l + b, 0.0f, 0.0f);
    }
    // The typed text is always left-aligned and never clipped.
    bordered_box(box_of(kind), 0.0f, width * (1.0f - label_fraction) - b);
    if (selected)
        widget_draw_text_cursor(text->buffer, 0.5f, 0.5f, 0.5f, text->cursor);
    text_at(0.0f, text_of(kind), text->buffer);
    if (live)
        glPopMatrix();
}

void widget_clear_rect(WidgetRect *rect)
{
    *rect = {-1, -1, -1, -1};
}

int widget_mouse_in_rect(const WidgetRect *rect)
{
    return rect->x0 < cursor_x && cursor_x < rect->x1 && rect->y0 < cursor_y && cursor_y < rect->y1;
}

int widget_hit_test(WidgetRect *const *list)
{
    if (!list)
        return -1;
    for (int i = 0; list[i]; i++)
        if (widget_mouse_in_rect(list[i]))
            return i;
    return -1;
}

static int activates(int32_t key, const WidgetRect *rect)
{
    return key == menu_keys.enter || key == menu_keys.keypad_enter || key == SPACE ||
           (key == menu_keys.cursor_left && widget_mouse_in_rect(rect));
}

int widget_button_key(const WidgetButton *button, int32_t key)
{
    return activates(key, &button->rect);
}

void widget_choice_key(SettingChoice *choice, int32_t key)
{
    // An empty run-time list has no index to step to.
    if (choice->count <= 0)
        return;
    int index = choice->index;
    if (activates(key, &choice->rect) || key == menu_keys.right)
        index++;
    else if (key == menu_keys.left)
        index--;
    else
        return;
    if (index < 0)
        index = choice->count - 1;
    if (index >= choice->count)
        index = 0;
    choice->index = index;
}

void widget_slider_key(SettingNumber *number, int32_t key)
{
    double wanted;
    int mouse = key == menu_keys.cursor_left || key == MENU_KEY_DRAG;
    if (key == menu_keys.left) {
        wanted = number->value - number->step;
    } else if (key == menu_keys.right) {
        wanted = number->value + number->step;
    } else if (mouse && widget_mouse_in_rect(&number->rect) &&
               number->bar_x0 - SLIDER_GRAB_PIXELS <= cursor_x &&
               cursor_x <= number->bar_x1 + SLIDER_GRAB_PIXELS && number->bar_x1 > number->bar_x0 &&
               number->step > 0.0) {
        double along = (double)(cursor_x - number->bar_x0) /
                       (double)(number->bar_x1 - number->bar_x0);
        wanted = number->min +
                 number->step * floor(along * (number->max - number->min) / number->step + 0.5);
    } else {
        return;
    }
    float value = (float)wanted;
    float lo = (float)number->min, hi = (float)number->max;
    if (value > hi)
        value = hi;
    if (!(value >= lo)) // also a slider without a range: it stays at its minimum
        value = lo;
    number->value = value;
}

void widget_text_key(SettingText *text, int32_t key)
{
    char *buffer = text->buffer;
    int len = (int)strlen(buffer);
    if (key == menu_keys.left) {
        if (text->cursor > 0)
            text->cursor--;
        return;
    }
    if (key == menu_keys.right) {
        if (text->cursor < len)
            text->cursor++;
        return;
    }
    if (key == BACKSPACE) {
        if (text->cursor > 0) {
            text->cursor--;
            memmove(buffer + text->cursor, buffer + text->cursor + 1, (size_t)(len - text->cursor));
        }
        return;
    }
    if (key == DELETE) {
        if (text->cursor < len)
            memmove(buffer + text->cursor, buffer + text->cursor + 1, (size_t)(len - text->cursor));
        return;
    }
    // Printable in the "C" locale: blank, letters, digits and punctuation.
    if (key < SPACE || key >= DELETE || key >= CHAR_CODES)
        return;
    int at = text->cursor;
    if (at >= text->max_length)
        return;
    if (text->insert_mode == 1) {
        // What is pushed past max_length is lost.
        int kept = len + 1 < text->max_length ? len + 1 : text->max_length;
        memmove(buffer + at + 1, buffer + at, (size_t)(kept - at - 1));
        buffer[kept] = '\0';
    } else if (at == len) {
        buffer[at + 1] = '\0';
    }
    buffer[at] = (char)key;
    text->cursor = at + 1;
}

int widget_choice_set_by_name(SettingChoice *choice, const char *name)
{
    if (!choice->choices)
        return 0;
    for (int i = 0; i < choice->count; i++)
        if (choice->choices[i] && strcmp(choice->choices[i], name) == 0) {
            choice->index = i;
            return 1;
        }
    return 0;
}

int widget_number_set_from_text(SettingNumber *number, const char *text)
{
    float parsed;
    // The game's own "%f" reads text the same in every locale; a number too large for a float
    // reads as infinite, and the setting keeps its value rather than become one.
    if (file_scan_text(text, "%f", &parsed) != 1 || !isfinite(parsed))
        return 0;
    double value = parsed;
    if (value < number->min)
        value = number->min;
    if (value > number->max)
        value = number->max;
    number->value = value;
    return 1;
}

int widget_text_set(SettingText *text, const char *source)
{
    snprintf(text->buffer, (size_t)text->max_length + 1, "%.*s", text->max_length, source);
    int len = (int)strlen(text->buffer);
    if (text->cursor > len)
        text->cursor = len;
    return 1;
}
