// Placing objects with the editor: timing gates, billboards, statues, decals and tiles.
#pragma once

// Keys of the object tools, acting at the cursor.
void editor_delete_billboard(void);
void editor_delete_statue(void);
void editor_duplicate_statue(void);
// copy 0: a decal at the cursor; 1: the next one from the selected decal toward the cursor.
void editor_place_decal(int copy);
// radius 0 means the pick radius.
void editor_delete_decals(float radius);
