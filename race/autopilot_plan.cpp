// Auto pilot planning. No line is ever learnt or read yet, so there is nothing to chain and the
// plan stays as the line table made it.
#include "race/autopilot_plan.h"

void autopilot_plan(void)
{
}
