// Placing objects with the editor: timing gates, billboards, statues, decals and tiles.
#pragma once

struct Terrain;

// Keys of the object tools, acting at the cursor.
void editor_delete_billboard(void);
void editor_delete_statue(void);
void editor_duplicate_statue(void);
// copy 0: a decal at the cursor; 1: the next one from the selected decal toward the cursor.
void editor_place_decal(int copy);
// radius 0 means the pick radius.
void editor_delete_decals(float radius);

// A left press on the map and each tick it is held, by tool.
void editor_gate_press(void);
void editor_gate_drag(void);
void editor_billboard_press(void);
void editor_billboard_paint(void);
void editor_statue_press(void);
void editor_statue_drag(void);
void editor_decal_click(void);
void editor_decal_drag(void);
void editor_tile_tick(void);

// Sets the named corners (bits 8 (-x, -z), 4 (+x, -z), 2 (-x, +z), 1 (+x, +z)) of tile (tx, tz)
// to material, when a tile description has the corners that gives; else the tile stays.
void editor_paint_tile(Terrain *terrain, int tx, int tz, int material, int corners);
