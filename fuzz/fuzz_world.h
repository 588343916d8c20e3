// The fuzz targets' game world: a scratch folder as home and data folder, and the physics world
// as start-up makes it.
#pragma once

#include "bike/bike.h"

#include <stdlib.h>
#include <string>

// Makes the folder (removing it at exit is the caller's) and the world; returns the folder.
inline std::string fuzz_world_set_up(const char *name)
{
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        abort();
    setenv("RK_HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    dInitODE2(0);
    physics_world = dWorldCreate();
    contact_group = dJointGroupCreate(0);
    return pattern;
}
