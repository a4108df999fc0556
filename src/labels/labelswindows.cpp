#include "labelswindows.h"

void registerLabelWindows()
{
}
