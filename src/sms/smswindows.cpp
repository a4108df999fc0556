#include "smswindows.h"

#include "actions.h"
#include "masssmswindow.h"

void registerSmsWindows()
{
    Actions::registerWindow(QStringLiteral("CD_DXQF"), [] { return new MassSmsWindow; });
}
