// Seams for the shape tests only; the game never includes this.
#pragma once

// Frees every cached shape, as at process start; no bike may still hold a copy of one.
void shape_test_forget_all(void);
