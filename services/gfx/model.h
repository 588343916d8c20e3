// Models: ".km" meshes with their detail levels, cached by name.
#pragma once

struct Model; // a loaded model; its parts arrive with the model reader

// The cached model of this name, loaded on first use; null when it is absent or broken.
Model *model_get(const char *name);
