#pragma once

#include <QDate>
#include <QDateTime>

// "Today" and "now" for the whole program; tests set a fixed time.
namespace Clock {
QDateTime now();
QDate today();
void setNow(const QDateTime &fixed);   // tests only
void reset();                          // back to the system clock
} // namespace Clock
