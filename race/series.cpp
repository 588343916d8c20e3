// Points series. No series file is read yet, so the list stays empty and there is never an
// active event whose result could be recorded.
#include "race/series.h"

int series_count;
int series_page;

void series_load_all(void)
{
}

void series_record_result(void)
{
}
