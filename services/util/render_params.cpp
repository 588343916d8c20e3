// The render and run parameters with their values before start-up sets them.
#include "services/util/render_params.h"

float ground_detail;
int ground_texture_detail;
int ground_texture_size;
float lod_scale;
float lod_bias;
int texture_detail;
int roost_frequency;
float roost_erode = 0.0f;
int flat_shading = 0;
int no_vertex_arrays = 0;
int tester_robots = 0;
int learn_lines = 1;
float max_detail_distance[2] = {70.0f, 75.0f};
