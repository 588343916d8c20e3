// Any bytes as a ".km" model: either nothing, or parts whose triangles name only their own
// vertices and whose arrays lie inside each part's block.
#include "fuzz/fuzz_stream.h"
#include "services/files/file_layer.h"
#include "services/gfx/model.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void check_part(const ModelPart *part)
{
    if (part->vertex_count < 0 || part->triangle_count < 0 || part->bones < 0)
        abort();
    if ((const void *)part->positions != (const void *)(part + 1) ||
        part->name != (const char *)(part->triangles + (size_t)part->triangle_count * 3))
        abort();
    for (int32_t i = 0; i < part->triangle_count * 3; i++)
        if (part->triangles[i] < 0 || part->triangles[i] >= part->vertex_count)
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stream *stream = fuzz_stream(data, size);
    if (!stream)
        return 0;
    Model *model = model_read_stream(stream, "fuzz.km");
    file_close(stream);
    int any_environment = 0;
    for (const ModelPart *part = model; part; part = part->next_part) {
        check_part(part);
        any_environment |= part->shininess == -1.0f;
    }
    if (model && model_has_env_parts(model) != any_environment)
        abort();
    model_free(model);
    return 0;
}
