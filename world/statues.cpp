// Statues and billboards. Only the collision query's scratch lists exist so far; start-up makes
// and frees them.
#include "world/statues.h"

GrowArray statue_scratch[2];
