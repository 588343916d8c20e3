// The scripted clock and event queue of the frame loop tests.
#include "tests/shell/scripted_loop.h"

LoopScript loop_script;

static int next_by(int32_t *code, int32_t *down, double deadline)
{
    if (loop_script.events.empty() || loop_script.events.front().stamp > deadline)
        return 0;
    *code = loop_script.events.front().code;
    *down = loop_script.events.front().down;
    loop_script.events.pop_front();
    return 1;
}

const FrameLoopIo scripted_loop_io = {
    [] { return loop_script.time; },
    [](double seconds) { loop_script.time += seconds; },
    [](int32_t *code, int32_t *down, int32_t s, int32_t us) {
        return next_by(code, down, s + us * 1e-6);
    },
    // Everything that has happened by now.
    [](int32_t *code, int32_t *down) { return next_by(code, down, loop_script.time); },
    [](const FrameLoop *loop) {
        if (loop_script.each_tick)
            loop_script.each_tick(loop);
    },
};
