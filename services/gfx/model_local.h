// What the model module's files share; nothing outside them includes it.
#pragma once

#include "services/gfx/model.h"

// Gives a part a display list compiled from its array drawing when it may keep one: no bones,
// and lit or on the shader path. Nothing without a GL context.
void model_part_compile(ModelPart *part);
