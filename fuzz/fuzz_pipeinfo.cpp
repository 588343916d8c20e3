// Any ".pipeinfo" text leaves every tap reading inside the ring with a finite gain.
#include "bike/engine_sound.h"
#include "fuzz/fuzz_stream.h"
#include "services/files/file_layer.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stream *stream = fuzz_stream(data, size);
    if (!stream)
        return 0;
    PipeInfo pipe;
    pipe_load(&pipe, nullptr, size & 1);
    pipe_read(&pipe, stream);
    file_close(stream);
    for (int j = 0; j < PIPE_TAPS; j++)
        if (pipe.tap_position[j] < 1 || pipe.tap_position[j] > ENGINE_SOUND_RING ||
            !isfinite(pipe.tap_gain[j]))
            abort();
    return 0;
}
