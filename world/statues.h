// Statues and billboards: the track's placed objects, their grid and the collision query.
#pragma once

#include "platform/kova.h"

// The two merge lists of the collision query (4-byte entries), made at start-up and freed at exit.
extern GrowArray statue_scratch[2];
