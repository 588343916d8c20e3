// Roost particles. What exists so far is the pool, whose billboards the track loader makes;
// nothing spawns or flies yet.
#include "world/roost.h"

RoostParticle roost_pool[ROOST_PARTICLES]; // billboards set by each track load
