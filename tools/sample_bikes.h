// The sample bikes and rider: every bike part model the definitions name, the wheels, the
// rider's skinned body, helmet and back plate, their textures and one extra skin of each kind.
#pragma once

// Writes them below folder; 1 / 0, the reason logged.
int sample_write_bikes(const char *folder);
