// Auto pilot lines. What exists so far is the line table's life (made empty with the track's
// timing gates, freed with the track) and the bikes' recordings of their runs. Offering runs to
// the table, scoring and the line files come later, so there is nothing to save, and emptying
// leaves the table as the gates made it.
#include "race/lines.h"

#include "bike/bike_controls.h"
#include "race/timing.h"
#include "services/util/memory.h"

#include <math.h>

#include <stdlib.h>
#include <string.h>

AutopilotLine *line_table; // with best_chains: from the gate load to the track unload
int32_t *best_chains;
int line_table_segments;
int line_id_counter;

void lines_table_create(int segments)
{
    lines_table_free();
    if (segments < 1)
        return;
    size_t slots = (size_t)segments * LINES_PER_SEGMENT;
    line_table = (AutopilotLine *)mem_alloc(slots * sizeof(AutopilotLine));
    for (size_t i = 0; i < slots; i++) {
        AutopilotLine *line = &line_table[i];
        memset(line, 0, sizeof *line);
        line->segment_ticks = line->two_segment_ticks = LINE_TICKS_NONE;
        line->best_segment_ticks = line->best_two_segment_ticks = LINE_TICKS_NONE;
    }
    best_chains = (int32_t *)mem_alloc((size_t)segments * LINE_CHAINS_PER_SEGMENT *
                                       sizeof(int32_t));
    memset(best_chains, 0, (size_t)segments * LINE_CHAINS_PER_SEGMENT * sizeof(int32_t));
    line_table_segments = segments;
    line_id_counter = 0;
}

void lines_table_free(void)
{
    if (line_table)
        for (int i = 0; i < line_table_segments * LINES_PER_SEGMENT; i++)
            free(line_table[i].samples);
    free(line_table);
    free(best_chains);
    line_table = nullptr;
    best_chains = nullptr;
    line_table_segments = 0;
}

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
