#include "reportswindows.h"

void registerReportWindows()
{
}
