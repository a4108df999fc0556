#include "basicdatawindows.h"

void registerBasicDataWindows()
{
}
