// Render and run parameters: set at start-up from the graphics settings and the command line,
// then read directly by the modules they tune.
#pragma once

#include <stdint.h>

extern float ground_detail;         // level-of-detail error threshold of the ground
extern int ground_texture_detail;   // detail levels dropped from the ground textures, 0..10
extern int ground_texture_size;     // texels a side of a ground texture block, 32..1024
extern float lod_scale;             // distance scale of the models' detail levels
extern float lod_bias;              // bias of the models' detail levels
extern int texture_detail;          // detail levels dropped from the model textures, 0..10
extern int roost_frequency;         // roost particle density, 0..1000
extern float roost_erode;           // how much roost reshapes the ground, 0..1
extern int flat_shading;            // flat shading and no sky box
extern int no_vertex_arrays;        // draw without GL vertex arrays
extern int tester_robots;           // every robot gets the "tester" personality
extern int learn_lines;             // 0 keeps the auto pilot from saving its lines
extern float max_detail_distance[2]; // set by its option only; nothing reads it
