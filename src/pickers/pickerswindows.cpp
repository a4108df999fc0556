/*
 * Provides the picker-window registration entry point that its header declares.
 */
#include "pickerswindows.h"

void registerPickerWindows()
{
}
