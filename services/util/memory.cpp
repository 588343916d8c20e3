// Allocate-or-stop, an in-place heap sort, and the string pool.
#include "services/util/memory.h"

#include "platform/kova.h"

#include <stdlib.h>
#include <string.h>

// Holds the allocator that ends the program rather than return null, and what is built on it. The
// array maker and the string pool take their memory through mem_alloc, so neither checks for null.
// The sort stands apart: it works inside the caller's array and allocates nothing.
PlatformWindow *main_window;
AudioDevice *audio_device;

static GrowArray s_string_pool; // of const char *, made on first use, kept for the run

void mem_stop(void)
{
    // Either handle may still be null if memory runs out early in start-up.
    if (audio_device)
        kova_audio_close(audio_device);
    audio_device = nullptr;
    if (main_window)
        kova_gl_window_close(main_window);
    main_window = nullptr;
    kova_message_box("Error", "Out of virtual memory");
    exit(1);
}

void *mem_alloc(size_t size)
{
    // malloc(0) may return null, which would pass for running out of memory.
    void *p = malloc(size ? size : 1);
    if (!p)
        mem_stop();
    return p;
}

void mem_grow_array_create(GrowArray *array, int32_t element_size)
{
    array->items = mem_alloc((size_t)16 * (size_t)element_size);
    array->capacity = 16;
    array->count = 0;
    array->element_size = element_size;
}

// A chunk at a time: the sorts move records of dozens of bytes.
static void swap_bytes(char *a, char *b, size_t size)
{
    char t[64];
    while (size > 0) {
        size_t n = size < sizeof t ? size : sizeof t;
        memcpy(t, a, n);
        memcpy(a, b, n);
        memcpy(b, t, n);
        a += n;
        b += n;
        size -= n;
    }
}

static void sift_down(char *base, size_t parent, size_t heap_size, size_t size,
                      int (*compare)(const void *, const void *))
{
    for (;;) {
        size_t child = 2 * parent + 1;
        if (child >= heap_size)
            return;
        // Picks the larger child, so that after a swap the new parent is not smaller than the
        // other one.
        if (child + 1 < heap_size && compare(base + (child + 1) * size, base + child * size) > 0)
            child++;
        if (compare(base + child * size, base + parent * size) <= 0)
            return;
        swap_bytes(base + child * size, base + parent * size, size);
        parent = child;
    }
}

void mem_heap_sort(void *base, size_t count, size_t element_size,
                   int (*compare)(const void *, const void *))
{
    char *bytes = (char *)base;
    if (count < 2)
        return;
    // Builds the heap from the last node with a child back to the root; with 5 elements it starts
    // at parent 1, whose children are 3 and 4.
    for (size_t parent = count / 2; parent-- > 0;)
        sift_down(bytes, parent, count, element_size, compare);
    // The root is the largest, so moving it behind the shrinking heap leaves ascending order.
    for (size_t heap = count; heap >= 2; heap--) {
        swap_bytes(bytes, bytes + (heap - 1) * element_size, element_size);
        sift_down(bytes, 0, heap - 1, element_size, compare);
    }
}

const char *mem_intern_string(const char *text)
{
    if (!s_string_pool.items)
        mem_grow_array_create(&s_string_pool, (int32_t)sizeof(const char *));
    const char **pooled = (const char **)s_string_pool.items;
    for (int32_t i = 0; i < s_string_pool.count; i++)
        if (strcmp(pooled[i], text) == 0)
            return pooled[i];

    size_t len = strlen(text) + 1;
    char *copy = (char *)mem_alloc(len);
    memcpy(copy, text, len);
    // The elements are pointers, so the address of copy is passed.
    kova_grow_array_append(&s_string_pool, &copy);
    return copy;
}
