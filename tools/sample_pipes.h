// The sample exhaust pipes: the two engine types' default ".pipeinfo" files and one skin's own.
#pragma once

// "default250f.pipeinfo", "default125.pipeinfo" and "av125.pipeinfo" in folder, the last found
// by both av125 skins ("av125-sample.png" by cutting its name at the dash); 1 / 0, logged.
int sample_write_pipes(const char *folder);
