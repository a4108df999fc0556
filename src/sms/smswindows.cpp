/*
 * Registers a factory for each of the four SMS windows under the name of its main-menu item.
 */
#include "smswindows.h"

#include "actions.h"
#include "birthdayreminderwindow.h"
#include "churnreminderwindow.h"
#include "expiryalarmwindow.h"
#include "masssmswindow.h"

void registerSmsWindows()
{
    // Each factory makes a new window every time it is called, never a shared one.
    Actions::registerWindow(QStringLiteral("CD_DXQF"), [] { return new MassSmsWindow; });
    Actions::registerWindow(QStringLiteral("CD_SRTX"), [] { return new BirthdayReminderWindow; });
    Actions::registerWindow(QStringLiteral("CD_KHLS"), [] { return new ChurnReminderWindow; });
    Actions::registerWindow(QStringLiteral("CD_XQBJ"), [] { return new ExpiryAlarmWindow; });
}
