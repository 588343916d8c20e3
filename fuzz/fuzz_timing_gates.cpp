// The "timing_gates" reader over any bytes: the gates either all stay, within their limits and
// with every sequence entry naming a checkpoint, or none do; what stays is written and read back
// to the same sequence and gates.
#include "race/lines.h"
#include "services/util/memory.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

// Each run puts its input into a scratch file, loads it with gates_load and has check_loaded test
// the globals that the load leaves. If there are gates and all_finite holds, the gates are written
// to a second file and loaded from it, and the counts and the sequence are compared. All results
// pass through globals, so a run ends with gates_free and clear_statues to give the next one a
// clean start.
static std::string s_folder; // made at the first run, removed at exit

// The two files go first because rmdir only removes an empty folder. A new scratch file needs its
// own line here.
static void remove_folder(void)
{
    remove((s_folder + "/timing_gates").c_str());
    remove((s_folder + "/written").c_str());
    rmdir(s_folder.c_str());
}

static std::string scratch_file(const char *name)
{
    if (s_folder.empty()) {
        // mkdtemp writes the real name over the X characters, so this must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/fuzz-gates-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        s_folder = pattern;
        atexit(remove_folder);
    }
    return s_folder + "/" + name;
}

static void check_loaded(void)
{
    if (starting_gate_count < 0 || starting_gate_count > MAX_STARTING_GATES)
        abort();
    for (int i = 0; i < starting_gate_count; i++) {
        // The limit is slightly above pi, which leaves room for float rounding. A yaw that isn't
        // finite is let through here and later keeps the round trip from running.
        float yaw = starting_gates_yaw[i];
        if (isfinite(yaw) && !(yaw >= -3.1416f && yaw <= 3.1416f))
            abort();
    }
    // With no gates, every pointer and lap count must be unset too; a partly filled set counts as
    // a failure.
    if (timing_gate_count == 0) {
        if (timing_gates || gate_sequence || line_table || first_lap_gates || normal_lap_gates ||
            first_lap_splits || normal_lap_splits)
            abort();
        return;
    }
    if (timing_gate_count < 0 || timing_gate_count > TIMING_GATES_MAX || !timing_gates ||
        !gate_sequence || first_lap_gates < 1 || first_lap_gates > LAP_GATES_MAX ||
        normal_lap_gates < 1 || normal_lap_gates > LAP_GATES_MAX || first_lap_splits < 1 ||
        first_lap_splits > first_lap_gates || normal_lap_splits < 1 ||
        normal_lap_splits > normal_lap_gates || !line_table || !best_chains ||
        line_table_segments != first_lap_splits + normal_lap_splits)
        abort();
    for (int i = 0; i < first_lap_gates + normal_lap_gates; i++) {
        // An entry is a gate index, with GATE_NO_SPLIT added for some entries: gate 3 appears as 3
        // or as GATE_NO_SPLIT + 3, and the remainder gives 3 for both. Negative values are ruled
        // out before the remainder is taken.
        int32_t e = gate_sequence[i];
        if (e < 0 || e >= 2 * GATE_NO_SPLIT || e % GATE_NO_SPLIT >= timing_gate_count)
            abort();
    }
}

static bool all_finite(void)
{
    for (int i = 0; i < timing_gate_count; i++) {
        const TimingGate &g = timing_gates[i];
        for (float v : {g.centre[0], g.centre[1], g.centre[2], g.direction[0], g.direction[1],
                        g.direction[2], g.radius})
            if (!isfinite(v))
                return false;
    }
    for (int i = 0; i < starting_gate_count; i++)
        for (float v : {starting_gates_pos[i][0], starting_gates_pos[i][1],
                        starting_gates_pos[i][2], starting_gates_yaw[i]})
            if (!isfinite(v))
                return false;
    return true;
}

// Frees the shape each statue owns but keeps the items array, which the next load fills again from
// index 0.
static void clear_statues(void)
{
    for (int i = 0; i < statues.count; i++)
        free(((Statue *)statues.items)[i].shape);
    statues.count = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    if (!statues.items)
        mem_grow_array_create(&statues, (int32_t)sizeof(Statue));
    std::string path = scratch_file("timing_gates");
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    // Closing flushes the buffered bytes, so the load below sees the whole input.
    fclose(out);

    gates_load(path.c_str());
    check_loaded();
    if (timing_gate_count > 0 && all_finite()) {
        // A copy is needed because the second load sets the same globals.
        std::vector<int32_t> sequence(gate_sequence,
                                      gate_sequence + first_lap_gates + normal_lap_gates);
        int gates = timing_gate_count, first = first_lap_gates, starts = starting_gate_count;
        std::string written = scratch_file("written");
        if (!gates_write(written.c_str()))
            abort();
        clear_statues();
        gates_load(written.c_str());
        if (timing_gate_count != gates || first_lap_gates != first ||
            starting_gate_count != starts ||
            sequence != std::vector<int32_t>(gate_sequence, gate_sequence + sequence.size()))
            abort();
    }
    gates_free();
    clear_statues();
    return 0;
}
