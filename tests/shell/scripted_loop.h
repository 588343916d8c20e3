// A scripted outside world for the frame loop: a clock that only the test and sleeping move, and
// a queue of stamped input events handed out as the platform's queue would.
#pragma once

#include "shell/frame_loop.h"

#include <deque>
#include <functional>

struct ScriptedEvent {
    double stamp;
    int32_t code, down;
};

struct LoopScript {
    double time = 0;
    std::deque<ScriptedEvent> events; // in stamp order
    std::function<void(const FrameLoop *)> each_tick; // once a tick's events are handled
};

extern LoopScript loop_script; // reset by each test
extern const FrameLoopIo scripted_loop_io;
