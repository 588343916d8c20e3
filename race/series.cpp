// Points series. No series file is read yet, so the list stays empty and there is never an
// active event whose result could be recorded.
#include "race/series.h"

Series *series_list;
int series_count;
int series_selected;
int series_active = -1;
int series_active_event = -1;
int series_page;

void series_load_all(void)
{
    series_count = 0;
    series_selected = 0;
    series_active = series_active_event = -1;
    series_page = 0;
}

void series_record_result(void)
{
}
