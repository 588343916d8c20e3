// Auto pilot lines. No track has a line table yet, so there is nothing to save or to empty.
#include "race/lines.h"

void lines_save(const char *name)
{
    (void)name;
}

void lines_table_empty(void)
{
}
