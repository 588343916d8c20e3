// Animated textures: ".seq" files, and replacing a texture's image as the race clock runs.
//
// A ".seq" file is text up to its frames:
//
//     ANIM1
//     <sequence length n> <frame count m> <ticks per frame> <loop 0/1>
//     <n frame indexes, 0..m-1>
//     then m frames, each either "K7" and a whole K7 image, or "PNG <file name>" on one line
//
// All frames share one size and channel count. The texture shows sequence[k] during the k-th
// stretch of ticks per frame after its start; without the loop flag it stays on the last entry.
// Frame indexes and ticks per frame are checked before use, and the sequence and frames grow as
// they are read, so a damaged header cannot ask for more memory than the file holds.
#include "services/gfx/image.h"
#include "services/gfx/texture_local.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <GL/gl.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

static AnimatedTexture *anim_at(int32_t i)
{
    return ((AnimatedTexture **)texture_anims.items)[i];
}

static void frames_free(GrowArray *frames)
{
    AnimationFrame *frame = (AnimationFrame *)frames->items;
    for (int32_t i = 0; i < frames->count; i++)
        free(frame[i].pixels);
    free(frames->items);
    *frames = {};
}

void tex_anim_free(AnimatedTexture *anim)
{
    for (int32_t i = 0; i < anim->frame_count; i++)
        free(anim->frames[i].pixels);
    free(anim->frames);
    free(anim->sequence);
    free(anim);
}

// The rest of a "PNG" line without the white space around it.
static int read_name_line(Stream *stream, char *name, int size)
{
    if (!file_gets(stream, name, size))
        return 0;
    char *start = name;
    while (*start && isspace((unsigned char)*start))
        start++;
    size_t length = strlen(start);
    while (length > 0 && isspace((unsigned char)start[length - 1]))
        length--;
    memmove(name, start, length);
    name[length] = 0;
    return 1;
}

static int read_frame(Stream *stream, int index, AnimationFrame *frame)
{
    char token[16] = "";
    *frame = {};
    if (file_scanf(stream, "%15s", token) == 1 && strcmp(token, "PNG") == 0) {
        char name[1024];
        if (!read_name_line(stream, name, sizeof name)) {
            msg_printf("EOF while reading .seq");
            return 0;
        }
        frame->pixels = image_png_read(name, &frame->width, &frame->height, &frame->channels);
        if (!frame->pixels)
            msg_printf("Can't read %.900s", name);
        return frame->pixels != nullptr;
    }
    if (strcmp(token, "K7") == 0) {
        frame->channels = 4;
        frame->pixels = image_read_predictive(token, stream, 4, &frame->width, &frame->height);
    }
    if (!frame->pixels)
        msg_printf("Error reading .seq frame %d", index);
    return frame->pixels != nullptr;
}

static int read_frames(Stream *stream, int32_t count, GrowArray *frames)
{
    mem_grow_array_create(frames, sizeof(AnimationFrame));
    for (int32_t i = 0; i < count; i++) {
        AnimationFrame frame;
        if (!read_frame(stream, i, &frame))
            return 0;
        if (!kova_grow_array_append(frames, &frame)) {
            free(frame.pixels);
            return 0;
        }
        const AnimationFrame *first = (const AnimationFrame *)frames->items;
        if (frame.width != first->width || frame.height != first->height) {
            msg_printf("Width/height mismatch reading .seq");
            return 0;
        }
        if (frame.channels != first->channels) {
            msg_printf("Depth mismatch reading .seq");
            return 0;
        }
    }
    return 1;
}

static int read_sequence(Stream *stream, int32_t length, int32_t frame_count, GrowArray *sequence)
{
    mem_grow_array_create(sequence, sizeof(int32_t));
    for (int32_t i = 0; i < length; i++) {
        int32_t index;
        if (file_scanf(stream, "%d", &index) != 1) {
            msg_printf("Error reading .seq sequence");
            return 0;
        }
        if (index < 0 || index >= frame_count) {
            msg_printf("Bad frame %d in .seq sequence", index);
            return 0;
        }
        if (!kova_grow_array_append(sequence, &index))
            return 0;
    }
    return 1;
}

TextureId tex_anim_load(Stream *stream, int repeat_s, int repeat_t)
{
    int32_t header[4];
    for (int32_t &number : header)
        if (file_scanf(stream, "%d", &number) != 1) {
            msg_printf("Error reading .seq header");
            return 0;
        }
    int32_t length = header[0], frame_count = header[1], ticks_per_frame = header[2];
    if (length <= 0 || frame_count <= 0) {
        msg_printf("Error reading .seq header");
        return 0;
    }
    if (ticks_per_frame <= 0) {
        msg_printf("Bad ticks per frame %d in .seq", ticks_per_frame);
        return 0;
    }
    GrowArray sequence = {}, frames = {};
    if (!read_sequence(stream, length, frame_count, &sequence) ||
        !read_frames(stream, frame_count, &frames)) {
        free(sequence.items);
        frames_free(&frames);
        return 0;
    }

    const AnimationFrame *frame = (const AnimationFrame *)frames.items;
    int32_t first = ((const int32_t *)sequence.items)[0];
    TextureId id = tex_upload_chain(frame[first].pixels, frame[first].width, frame[first].height,
                                    frame[first].channels, repeat_s, repeat_t);
    AnimatedTexture *anim = (AnimatedTexture *)mem_alloc(sizeof *anim);
    *anim = {};
    anim->id = id;
    anim->length = length;
    anim->frame_on_show = first;
    anim->ticks_per_frame = ticks_per_frame;
    anim->loop = header[3];
    anim->frame_count = frame_count;
    anim->frames = (AnimationFrame *)frames.items;
    anim->sequence = (int32_t *)sequence.items;
    // Without a place in the list it stays a still texture.
    if (!id || !kova_grow_array_append(&texture_anims, &anim))
        tex_anim_free(anim);
    return id;
}

// Replaces every level of the bound texture, down to 1 x 1 as it was uploaded.
static void replace_levels(const AnimationFrame *frame)
{
    GLenum format = frame->channels == 4 ? GL_RGBA : GL_RGB;
    const uint8_t *pixels = frame->pixels;
    int32_t width = frame->width, height = frame->height;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint level = 0;; level++) {
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, format, GL_UNSIGNED_BYTE,
                        pixels);
        pixels += tex_level_bytes(width, height, frame->channels);
        if (width == 1 && height == 1)
            break;
        tex_next_level(&width, &height);
    }
}

void tex_animate(int32_t tick)
{
    for (int32_t i = 0; i < texture_anims.count; i++) {
        AnimatedTexture *anim = anim_at(i);
        if (anim->stopped)
            continue;
        int64_t since = (int64_t)tick - anim->start_tick;
        int64_t k = (since > 0 ? since : 0) / anim->ticks_per_frame;
        k = anim->loop ? k % anim->length : (k < anim->length - 1 ? k : anim->length - 1);
        int32_t frame = anim->sequence[k];
        if (frame == anim->frame_on_show)
            continue;
        glBindTexture(GL_TEXTURE_2D, anim->id);
        replace_levels(&anim->frames[frame]);
        glBindTexture(GL_TEXTURE_2D, 0);
        anim->frame_on_show = frame;
    }
}

static AnimatedTexture *anim_find(TextureId id)
{
    for (int32_t i = 0; i < texture_anims.count; i++)
        if (anim_at(i)->id == id)
            return anim_at(i);
    return nullptr;
}

void tex_anim_start(TextureId id, int32_t tick)
{
    AnimatedTexture *anim = anim_find(id);
    if (anim) {
        anim->stopped = 0;
        anim->start_tick = tick;
    }
}

AnimatedTexture *tex_anim_stop(TextureId id)
{
    AnimatedTexture *anim = anim_find(id);
    if (anim)
        anim->stopped = 1;
    return anim;
}
