#include "lunar.h"

namespace {

const QDate baseDay(1990, 1, 27); // first day of the lunar year 1990
constexpr int firstYear = 1990;
constexpr int tableDays = 22295;

// One entry per lunar year from 1990: bits 0-11 the months 1-12 (1 = 30 days, 0 = 29),
// bits 12-15 the leap month L (0 none; 1-12 a 29-day leap month after month L; 13 and more a
// 30-day leap month after month L-8, whose regular month is then one day shorter).
// Each month starts on the day (Beijing time) of its new moon; 2022, 2032 and 2050 differ from
// some widely copied tables, which are a day off there.
// clang-format off
constexpr quint16 years[] = {
    0x5F52, 0x0E92, 0x0D26, 0x352E, 0x0A57, 0x8AD6, 0x035A, 0x06D5, 0x5B69, 0x0749, 0x0693,
    0x4A9B, 0x052B, 0x0A5B, 0x2AAE, 0x056A, 0x7DD5, 0x0BA4, 0x0B49, 0x5D53, 0x0A95, 0x052D,
    0x455D, 0x0AB5, 0x9BAA, 0x05D2, 0x0DA5, 0xEEAA, 0x0D4A, 0x0C95, 0x4A9E, 0x0556, 0x0AB5,
    0x2ADA, 0x06D2, 0x6765, 0x0725, 0x064B, 0x5657, 0x0CAB, 0x055A, 0x356E, 0x0B69, 0xBF52,
    0x0B52, 0x0B25, 0xED2B, 0x0A4B, 0x04AB, 0x52BB, 0x05AD, 0x0B6A, 0x2DAA, 0x0D92, 0x7EA5,
    0x0D25, 0x0A55, 0xDA5D, 0x04B6, 0x05B5, 0xB6D6,
};
// clang-format on

// 2050 has a 30-day leap third month, which needs code 11 (3 + 8); elsewhere 11 is a 29-day
// leap eleventh month (2033).
constexpr int longLeapYearWithSmallCode = 2050;

} // namespace

int SolarToLunar(const QDate &date)
{
    if (!date.isValid())
        return 0;
    qint64 d = baseDay.daysTo(date);
    if (d < 0 || d > tableDays)
        return 0;
    int y = firstYear;
    for (const quint16 e : years) {
        const int code = e >> 12;
        const bool longLeap = code >= 13 || (y == longLeapYearWithSmallCode && code > 8);
        const int leapMonth = longLeap ? code - 8 : code;
        for (int m = 1; m <= 12; ++m) {
            int length = 29 + ((e >> (m - 1)) & 1);
            if (m == leapMonth && longLeap)
                --length;
            if (d < length)
                return y * 512 + m * 32 + int(d) + 1;
            d -= length;
            if (m == leapMonth) {
                const int leapLength = longLeap ? 30 : 29;
                if (d < leapLength)
                    return (y * 512 + m * 32 + int(d) + 1) | Lunar::leapFlag;
                d -= leapLength;
            }
        }
        ++y;
    }
    return 0;
}

int SolarToLunar(const QDateTime &date)
{
    return SolarToLunar(date.date());
}

QString LunarMonthDay(const QDate &date)
{
    const int packed = SolarToLunar(date);
    return QStringLiteral("%1-%2")
        .arg(Lunar::month(packed), 2, 10, QLatin1Char('0'))
        .arg(Lunar::day(packed), 2, 10, QLatin1Char('0'));
}

QString LunarMonthDay(const QDateTime &date)
{
    return LunarMonthDay(date.date());
}
