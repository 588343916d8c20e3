// Standings. No race runs yet, so the order stays empty.
#include "race/standings.h"

StandingsEntry standings[MAX_RIDERS];
int standings_count;
int results_final;

void standings_update(void)
{
}
