// The sample track's scenery: statues, billboards, flaggers, lighting, the sky and the map.
#pragma once

// Writes "statues", "billboards", "flaggers", "lighting" and "map.png" into folder +
// "/rabbithill", whose terrain must be written already, and the sky, flare, tree, banner and
// flagger pictures they name; 1 / 0, the reason logged.
int sample_write_scenery(const char *folder);
