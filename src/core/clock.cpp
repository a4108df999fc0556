/*
 * Current time for the program: the time given to setNow while it is valid, otherwise the system
 * clock.
 */
#include "clock.h"

namespace {
QDateTime g_fixed;
}

QDateTime Clock::now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setNow(const QDateTime &fixed)
{
    g_fixed = fixed;
}

void Clock::reset()
{
    g_fixed = QDateTime();
}
