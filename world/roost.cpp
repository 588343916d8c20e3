// Roost particles.
//
// The pool never allocates: a particle moves between the free and the live list, and a full
// pool refuses new dirt until some lands. Each particle owns one billboard from the track load;
// a free particle's billboard has no texture, which keeps it from being drawn. With erosion on,
// a particle takes its dirt out of the ground where it is thrown and lays it down where it
// lands, so the ground's total stays the same.
#include "world/roost.h"

#include "services/util/render_params.h"
#include "services/util/sim_constants.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/terrain_tiles.h"
#include "world/track_loader.h"

RoostParticle roost_pool[ROOST_PARTICLES]; // billboards set by each track load
RoostParticle *roost_live, *roost_free;    // reset at every race start

static const float DIG_MAX = 0.25f, DIG_BYTES = 1020;

// The particle's billboard, or null when the index is not one of the track's billboards.
static Billboard *billboard_of(const RoostParticle *p)
{
    if (p->billboard < 0 || p->billboard >= billboards.count)
        return nullptr;
    return (Billboard *)billboards.items + p->billboard;
}

static void deform(float x, float z, float amount)
{
    if (roost_erode != 0 && terrain)
        terrain_deform(terrain, x, z, amount * roost_erode);
}

static uint8_t fade(uint8_t value, int8_t step)
{
    int32_t v = (int32_t)value + step;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void roost_reset(void)
{
    roost_live = nullptr;
    for (int32_t k = 0; k < ROOST_PARTICLES; k++) {
        RoostParticle *p = &roost_pool[k];
        p->next = k + 1 < ROOST_PARTICLES ? &roost_pool[k + 1] : nullptr;
        if (Billboard *b = billboard_of(p))
            b->texture = 0;
    }
    roost_free = &roost_pool[0];
}

int roost_spawn(const float position[3], const float velocity[3], float dig_size,
                const RoostType *roost_type)
{
    RoostParticle *p = roost_free;
    if (!p)
        return 0;
    roost_free = p->next;
    for (int k = 0; k < 3; k++) {
        p->position[k] = position[k];
        p->velocity[k] = velocity[k];
    }
    float dig = dig_size > 0 ? (dig_size < DIG_MAX ? dig_size : DIG_MAX) : 0;
    int32_t bytes = (int32_t)(dig * DIG_BYTES);
    p->size_byte = (uint8_t)(bytes > 255 ? 255 : bytes);
    p->roost_type = roost_type;
    deform(position[0], position[2], -(float)p->size_byte / DIG_BYTES);
    if (Billboard *b = billboard_of(p)) {
        b->x = position[0];
        b->y = position[1];
        b->z = position[2];
        b->height = roost_type->size;
        b->texture = roost_type->texture;
        b->r = roost_type->r;
        b->g = roost_type->g;
        b->b = roost_type->b;
        b->a = roost_type->a;
    }
    p->next = roost_live;
    roost_live = p;
    return 1;
}

void roost_update(void)
{
    const float dt = PHYSICS_TICK;
    RoostParticle **link = &roost_live;
    while (RoostParticle *p = *link) {
        const RoostType *type = p->roost_type;
        for (int k = 0; k < 3; k++) {
            p->position[k] += p->velocity[k] * dt;
            p->velocity[k] -= p->velocity[k] * (dt * type->drag);
        }
        p->velocity[1] -= GRAVITY * dt;
        Billboard *b = billboard_of(p);
        if (b) {
            b->x = p->position[0];
            b->y = p->position[1];
            b->z = p->position[2];
            b->height += type->grow * dt;
            b->r = fade(b->r, type->fade_r);
            b->g = fade(b->g, type->fade_g);
            b->b = fade(b->b, type->fade_b);
            b->a = fade(b->a, type->fade_a);
        }
        // Rising dirt is never tested against the ground.
        if (p->velocity[1] >= 0 || !terrain ||
            terrain_height(terrain, p->position[0], p->position[2]) <= p->position[1]) {
            link = &p->next;
            continue;
        }
        if (b)
            b->texture = 0;
        deform(p->position[0], p->position[2], (float)p->size_byte / DIG_BYTES);
        *link = p->next;
        p->next = roost_free;
        roost_free = p;
    }
}
