// The line table's life: every slot empty when the timing gates load, freed with the track.
#include "world/line_table.h"

#include "services/util/memory.h"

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
    best_chains =
        (int32_t *)mem_alloc((size_t)segments * LINE_CHAINS_PER_SEGMENT * sizeof(int32_t));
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
