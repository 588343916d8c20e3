// Seams for the graphics tests only; the game never includes this.
#pragma once

// Builds the given slot (1..5) from these sources from now on; nulls give it back its own.
void shader_test_sources(int slot, const char *vertex_source, const char *fragment_source);

// Empty the texture cache with its animations, and the model cache, and set their generations
// back to 0, as at process start (GL objects are deleted while a context is current).
void tex_test_forget_all(void);
void model_test_forget_all(void);
