// Lit model parts gathered into one draw call between texture binds.
#pragma once

#include "services/gfx/model.h"

// As model_draw and model_draw_skinned, but without a transform of their own: the parts are
// placed in world coordinates by rotation (row-major) and position, skinned parts as posed,
// and drawn with the current transform at the next flush. The caller binds the textures and
// the shader before it adds, and flushes before it changes either or the transform. A rigid
// model with reflective parts is drawn at once by GL's transform, as its reflective pass is.
void model_batch_draw(Model *model, const float camera[3], const float position[3],
                      const float rotation[9]);
void model_batch_draw_skinned(Model *model, const float camera[3], const float position[3],
                              const float *bone_rotations, const float *bone_pivots,
                              const float *bone_offsets, int bone_count);

// Draws what is gathered as one call and empties the batch.
void model_batch_flush(void);
