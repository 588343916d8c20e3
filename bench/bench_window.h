// The benchmarks' GL window: opened and waited on until its first frame begins.
#pragma once

#include "platform/kova.h"

#include <stdio.h>

// The first frame of a new window of width x height, with *window set; null (and a line on
// standard error) when no GL window can be had.
inline WindowFrame *bench_open_window(const char *title, int width, int height,
                                      PlatformWindow **window)
{
    *window = kova_gl_window_open(title, width, height, 32, 8, 24, 0, 0);
    WindowFrame *frame = nullptr;
    for (int tries = 0; *window && tries < 500 && !frame; tries++)
        if (!(frame = kova_gl_begin_frame(*window)))
            kova_sleep(0, 10000);
    if (!frame)
        fprintf(stderr, "no GL window: %s\n", kova_last_error());
    return frame;
}
