#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The Chinese lunar calendar for the lunar years 1990 to 2050 (1990-01-27 to 2051-02-10), for
// members who keep their birthday by it.

// year x 512 + month x 32 + day, plus 2^21 in a leap month; 0 outside the table.
int SolarToLunar(const QDate &date);
int SolarToLunar(const QDateTime &date);

// "MM-dd" of the lunar date ("00-00" outside the table); a leap month reads as the regular
// month of its number.
QString LunarMonthDay(const QDate &date);
QString LunarMonthDay(const QDateTime &date);

namespace Lunar {
constexpr int leapFlag = 1 << 21;
inline int year(int packed)
{
    return (packed & (leapFlag - 1)) >> 9;
}
inline int month(int packed)
{
    return (packed >> 5) & 0xF;
}
inline int day(int packed)
{
    return packed & 0x1F;
}
inline bool isLeapMonth(int packed)
{
    return (packed & leapFlag) != 0;
}
} // namespace Lunar
