// Auto pilot lines. What exists so far is the bikes' recordings of their runs (the table itself
// lives with the track, in world/line_table). Offering runs to
// the table, scoring and the line files come later, so there is nothing to save, and emptying
// leaves the table as the gates made it.
#include "race/lines.h"

#include "bike/bike_controls.h"
#include "race/timing.h"
#include "services/util/memory.h"

#include <math.h>

#include <stdlib.h>
#include <string.h>

void lines_save(const char *name)
{
    (void)name;
}

void lines_table_empty(void)
{
}

int lines_read(Stream *in, AutopilotLine *line)
{
    (void)in;
    (void)line;
    return 0;
}

void lines_thin(int most)
{
    (void)most;
}

void lines_take_sample(Bike *bike)
{
    dBodyID frame = bike->bodies[BODY_FRAME];
    const dReal *p = dBodyGetPosition(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    LineSample sample;
    sample.x = (float)p[0];
    sample.y = (float)p[1];
    sample.z = (float)p[2];
    sample.speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(bike->front_contact.depth > 0) && !(bike->rear_contact.depth > 0))
        sample.speed = -sample.speed; // in the air
    sample.lean = bike_body_lean(frame);
    int s = timing_segment_index(bike->gates_passed);
    kova_grow_array_append(&bike->line_recording[s & 1], &sample); // a failed growth drops it
}

void lines_empty_recordings(Bike *bike)
{
    bike->line_recording[0].count = bike->line_recording[1].count = 0;
}

void lines_submit(Bike *bike, int gate)
{
    int parity = (timing_segment_index(gate) + 1) & 1;
    bike->line_recording[parity].count = 0;
    bike->recording_canceled &= ~(1 << parity);
}

void lines_score(Bike *bike, int gate)
{
    (void)bike;
    (void)gate;
}

void lines_charge_mishap(Bike *bike)
{
    for (int &id : bike->followed_lines)
        id = 0;
}
