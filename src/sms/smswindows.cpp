#include "smswindows.h"

void registerSmsWindows()
{
}
