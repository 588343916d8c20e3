// Seams for the graphics tests only; the game never includes this.
#pragma once

// Builds the given slot (1..5) from these sources from now on; nulls give it back its own.
void shader_test_sources(int slot, const char *vertex_source, const char *fragment_source);
