// Any ".shp" text either loads as a shape whose spheres and reach agree, or gives nothing.
#include "fuzz/fuzz_stream.h"
#include "services/files/file_layer.h"
#include "world/shape.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stream *stream = fuzz_stream(data, size);
    if (!stream)
        return 0;
    Shape *shape = shape_read(stream, "fuzz.shp");
    file_close(stream);
    if (!shape)
        return 0;
    if (shape->count < 0 || shape->count > SHAPE_MAX_SPHERES ||
        (void *)shape->spheres != (void *)(shape + 1))
        abort();
    for (int32_t i = 0; i < shape->count; i++) {
        const ShapeSphere &s = shape->spheres[i];
        float reach = sqrtf(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] +
                            s.centre[2] * s.centre[2]) + s.radius;
        if (reach > shape->bounding_radius)
            abort();
    }
    free(shape);
    return 0;
}
