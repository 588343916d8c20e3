// Screenshots, the video mode list, and the raw video frames on standard output.
//
// Screenshots are numbered on from the highest "screenshot<n>" among the game files that the run
// found at its start (earlier PNG and PPM shots alike); the run then counts on by itself. A raw
// video frame is a binary PPM ("P6") of the window, top row first, written back to back with the
// next so that an outside encoder reads one image after another.
#include "shell/screen_capture.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/gfx/image.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/frame_loop.h"
#include "shell/settings.h"

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *const fixed_mode_names[] = {"Default Fullscreen", "Windowed"};
enum { FIXED_MODES = 2 };

int32_t (*video_mode_sizes)[2];
int screenshot_next; // 0 until the first screenshot of the run

static char *s_mode_block; // sizes, names and texts of the list; replaced by a new list

void menu_list_video_modes(void)
{
    menu_list_video_modes_from(kova_display_modes());
}

void menu_list_video_modes_from(const DisplayMode *modes)
{
    int depth = modes && modes[0].width ? modes[0].bits_per_pixel : 0;
    int listed = 0;
    for (const DisplayMode *m = modes; m && m->width; m++)
        if (m->bits_per_pixel == depth)
            listed++;
    int n = FIXED_MODES + listed;

    // Sizes, name pointers and name texts in one block, kept for the run.
    const size_t name_chars = 24;
    size_t sizes_bytes = (size_t)n * sizeof(int32_t[2]);
    size_t names_bytes = (size_t)n * sizeof(const char *);
    char *block = (char *)mem_alloc(sizes_bytes + names_bytes + (size_t)listed * name_chars);
    free(s_mode_block);
    s_mode_block = block;
    int32_t (*sizes)[2] = (int32_t (*)[2])block;
    const char **names = (const char **)(block + sizes_bytes);
    char *texts = block + sizes_bytes + names_bytes;
    for (int i = 0; i < FIXED_MODES; i++) {
        sizes[i][0] = sizes[i][1] = 0;
        names[i] = fixed_mode_names[i];
    }
    int k = FIXED_MODES;
    for (const DisplayMode *m = modes; m && m->width; m++) {
        if (m->bits_per_pixel != depth)
            continue;
        char *text = texts + (size_t)(k - FIXED_MODES) * name_chars;
        snprintf(text, name_chars, "%dx%d", m->width, m->height);
        sizes[k][0] = m->width;
        sizes[k][1] = m->height;
        names[k++] = text;
    }
    settings.video_mode.choices = names;
    settings.video_mode.count = n;
    video_mode_sizes = sizes;
}

int screenshot_number_from_files(const char *const *names)
{
    int highest = 0;
    for (const char *const *name = names; name && *name; name++) {
        unsigned number;
        if (sscanf(*name, "screenshot%u.ppm", &number) == 1 && number < 100000000u &&
            (int)number > highest)
            highest = (int)number;
    }
    return highest;
}

// The window's pixels, bottom row first, or null.
static uint8_t *read_window_pixels(int width, int height)
{
    if (width <= 0 || height <= 0 || !kova_gl_context_current())
        return nullptr;
    uint8_t *rgb = (uint8_t *)malloc((size_t)width * (size_t)height * 3);
    if (!rgb)
        return nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb;
}

void screenshot_save(void)
{
    int number;
    if (screenshot_next <= 0) {
        number = screenshot_number_from_files(file_list()) + 1;
        screenshot_next = number + 1;
    } else {
        number = screenshot_next++;
    }
    char name[64], text[96];
    snprintf(name, sizeof name, "@screenshot%03d.png", number);
    uint8_t *rgb = read_window_pixels(window_width, window_height);
    // A shot that never reached its file says so instead of "Saved".
    int saved = rgb && image_png_write_rgb(name, rgb, window_width, window_height);
    free(rgb);
    if (saved)
        snprintf(text, sizeof text, "Saved \"%s\"", name + 1);
    else
        snprintf(text, sizeof text, "Can't save \"%s\"", name + 1);
    msg_print(text);
}

void video_write_frame(void)
{
    int width = window_width, height = window_height;
    uint8_t *rgb = read_window_pixels(width, height);
    if (!rgb)
        return;
    // A closed or full standard output fails the writes; the game goes on.
    fprintf(stdout, "P6\n%d %d\n255\n", width, height);
    size_t row = (size_t)width * 3;
    for (int y = height - 1; y >= 0; y--)
        if (fwrite(rgb + (size_t)y * row, 1, row, stdout) != row)
            break;
    fflush(stdout);
    free(rgb);
}
