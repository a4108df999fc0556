/*
 * Checks SolarToLunar and its packed result over the range the lunar table covers, 1990-01-27 to
 * 2051-02-10. Fixed dates check edge cases, lunar new year days come from a list of printed
 * calendar dates, every day in the range is walked to check that days follow on, and month starts
 * are compared with new moons computed here from a series in k. The packed value holds year*512 +
 * month*32 + day, with bit 21 set for a leap month, and 0 outside the range.
 */
#include "lunar.h"

#include <QSet>
#include <QTest>

#include <cmath>

namespace {

// Moment of the k-th new moon after 2000-01-06 as a Julian day (dynamical time), by the
// mean-phase series with the main periodic terms (accurate to well under a minute).
double newMoonJde(int k)
{
    // T grows with k and feeds only the small squared and higher terms; the main drift is the
    // linear term in k.
    const double T = k / 1236.85;
    const double rad = M_PI / 180.0;
    // Mean moment of the k-th new moon as a Julian day, before any periodic correction.
    const double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T * T
        - 0.000000150 * T * T * T + 0.00000000073 * T * T * T * T;
    // E scales the terms that depend on M, once for E and twice for E*E.
    const double E = 1 - 0.002516 * T - 0.0000074 * T * T;
    const double M = rad * (2.5534 + 29.10535670 * k - 0.0000014 * T * T - 0.00000011 * T * T * T);
    const double Mp = rad * (201.5643 + 385.81693528 * k + 0.0107582 * T * T
        + 0.00001238 * T * T * T - 0.000000058 * T * T * T * T);
    const double F = rad * (160.7108 + 390.67050284 * k - 0.0016118 * T * T
        - 0.00000227 * T * T * T + 0.000000011 * T * T * T * T);
    const double Om = rad * (124.7746 - 1.56375588 * k + 0.0020672 * T * T + 0.00000215 * T * T * T);
    // Sum of the main periodic corrections in days, each a fixed amplitude times the sine of a
    // combination of the angles above.
    const double c = -0.40720 * std::sin(Mp) + 0.17241 * E * std::sin(M) + 0.01608 * std::sin(2 * Mp)
        + 0.01039 * std::sin(2 * F) + 0.00739 * E * std::sin(Mp - M) - 0.00514 * E * std::sin(Mp + M)
        + 0.00208 * E * E * std::sin(2 * M) - 0.00111 * std::sin(Mp - 2 * F)
        - 0.00057 * std::sin(Mp + 2 * F) + 0.00056 * E * std::sin(2 * Mp + M)
        - 0.00042 * std::sin(3 * Mp) + 0.00042 * E * std::sin(M + 2 * F)
        + 0.00038 * E * std::sin(M - 2 * F) - 0.00024 * E * std::sin(2 * Mp - M)
        - 0.00017 * std::sin(Om) - 0.00007 * std::sin(Mp + 2 * M) + 0.00004 * std::sin(2 * Mp - 2 * F)
        + 0.00004 * std::sin(3 * M) + 0.00003 * std::sin(Mp + M - 2 * F)
        + 0.00003 * std::sin(2 * Mp + 2 * F) - 0.00003 * std::sin(Mp + M + 2 * F)
        + 0.00003 * std::sin(Mp - M + 2 * F) - 0.00002 * std::sin(Mp - M - 2 * F)
        - 0.00002 * std::sin(3 * Mp + M) + 0.00002 * std::sin(4 * Mp);
    // Each row holds an amplitude in millionths of a day and an angle in degrees that grows with
    // k; the third column is unused.
    const double a[][3] = {
        { 325, 299.77 + 0.107408 * k - 0.009173 * T * T, 0 }, { 165, 251.88 + 0.016321 * k, 0 },
        { 164, 251.83 + 26.651886 * k, 0 }, { 126, 349.42 + 36.412478 * k, 0 },
        { 110, 84.66 + 18.206239 * k, 0 }, { 62, 141.74 + 53.303771 * k, 0 },
        { 60, 207.14 + 2.453732 * k, 0 }, { 56, 154.84 + 7.306860 * k, 0 },
        { 47, 34.52 + 27.261239 * k, 0 }, { 42, 207.19 + 0.121824 * k, 0 },
        { 40, 291.34 + 1.844379 * k, 0 }, { 37, 161.72 + 24.198154 * k, 0 },
        { 35, 239.56 + 25.513099 * k, 0 }, { 23, 331.55 + 3.592518 * k, 0 },
    };
    double extra = 0;
    // Adds each row's amplitude times 1e-6 times the sine of its angle in radians.
    for (const auto &t : a)
        extra += t[0] * 1e-6 * std::sin(rad * t[1]);
    return jde + c + extra;
}

// The Beijing calendar day of the k-th new moon (dynamical time less about 69 s, plus 8 h).
QDate newMoonDayInBeijing(int k)
{
    // Removes the 69-second offset and adds the 8-hour offset, both as fractions of a day.
    const double jd = newMoonJde(k) - 69.0 / 86400.0 + 8.0 / 24.0;
    // A Julian day starts at noon, so adding 0.5 before floor gives the integer day number that
    // QDate::fromJulianDay expects.
    return QDate::fromJulianDay(qint64(std::floor(jd + 0.5)));
}

} // namespace

// Holds the test slots only; the data slots feed the like-named tests row by row.
class tst_Lunar : public QObject
{
    Q_OBJECT

private slots:
    void solarToLunar_data();
    void solarToLunar();
    void newYearOfEachYear_data();
    void newYearOfEachYear();
    void everyDayInRangeFollowsOn();
    void monthsStartOnTheNewMoon();
};

void tst_Lunar::solarToLunar_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<QString>("text");

    // The first day of the table packs as 1990*512 + 32 + 1; the day before, outside the table,
    // gives 0 and the text "00-00".
    QTest::newRow("base day is new year 1990")
        << QDate(1990, 1, 27) << 1990 << 1 << 1 << false << "01-01";
    QTest::newRow("day before the table") << QDate(1990, 1, 26) << 0 << 0 << 0 << false << "00-00";
    QTest::newRow("lunar new year 2024")
        << QDate(2024, 2, 10) << 2024 << 1 << 1 << false << "01-01";
    // Same month number and day as the regular fifth month: only the leap bit tells them apart,
    // and the text "05-09" is the same.
    QTest::newRow("leap fifth month of 1990")
        << QDate(1990, 7, 1) << 1990 << 5 << 9 << true << "05-09";
    QTest::newRow("regular fifth month of 1990, same text")
        << QDate(1990, 6, 1) << 1990 << 5 << 9 << false << "05-09";
    // The last day in range still falls in lunar year 2050; the next day is outside the table.
    QTest::newRow("last day in range")
        << QDate(2051, 2, 10) << 2050 << 12 << 29 << false << "12-29";
    QTest::newRow("first day after the table")
        << QDate(2051, 2, 11) << 0 << 0 << 0 << false << "00-00";
    // 2017 has a 30-day leap sixth month; its regular sixth month has 29 days.
    QTest::newRow("2017 regular sixth month ends on 29")
        << QDate(2017, 7, 22) << 2017 << 6 << 29 << false << "06-29";
    QTest::newRow("2017 leap sixth month starts")
        << QDate(2017, 7, 23) << 2017 << 6 << 1 << true << "06-01";
    QTest::newRow("2017 leap sixth month day 30")
        << QDate(2017, 8, 21) << 2017 << 6 << 30 << true << "06-30";
    QTest::newRow("mid-autumn 2023") << QDate(2023, 9, 29) << 2023 << 8 << 15 << false << "08-15";
    QTest::newRow("lunar new year 2000") << QDate(2000, 2, 5) << 2000 << 1 << 1 << false << "01-01";
    // Days where widely copied tables are a day off against the new moons.
    QTest::newRow("2022 sixth month has 30 days")
        << QDate(2022, 7, 28) << 2022 << 6 << 30 << false << "06-30";
    QTest::newRow("2022 seventh month starts")
        << QDate(2022, 7, 29) << 2022 << 7 << 1 << false << "07-01";
    QTest::newRow("2022 seventh month day 29")
        << QDate(2022, 8, 26) << 2022 << 7 << 29 << false << "07-29";
    QTest::newRow("2032 first month day 30")
        << QDate(2032, 3, 11) << 2032 << 1 << 30 << false << "01-30";
    QTest::newRow("2032 second month starts")
        << QDate(2032, 3, 12) << 2032 << 2 << 1 << false << "02-01";
    QTest::newRow("2032 fourth month starts")
        << QDate(2032, 5, 9) << 2032 << 4 << 1 << false << "04-01";
    QTest::newRow("2032 sixth month starts")
        << QDate(2032, 7, 7) << 2032 << 6 << 1 << false << "06-01";
    QTest::newRow("2032 sixth month day 2")
        << QDate(2032, 7, 8) << 2032 << 6 << 2 << false << "06-02";
    QTest::newRow("2050 third month day 29")
        << QDate(2050, 4, 20) << 2050 << 3 << 29 << false << "03-29";
    QTest::newRow("2050 leap third month starts")
        << QDate(2050, 4, 21) << 2050 << 3 << 1 << true << "03-01";
    QTest::newRow("2050 leap third month has 30 days")
        << QDate(2050, 5, 20) << 2050 << 3 << 30 << true << "03-30";
    QTest::newRow("2050 fourth month starts")
        << QDate(2050, 5, 21) << 2050 << 4 << 1 << false << "04-01";
    QTest::newRow("2050 eleventh month starts")
        << QDate(2050, 12, 14) << 2050 << 11 << 1 << false << "11-01";
    QTest::newRow("2050 twelfth month starts")
        << QDate(2051, 1, 13) << 2050 << 12 << 1 << false << "12-01";
}

void tst_Lunar::solarToLunar()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, leap);
    QFETCH(QString, text);

    // Example: 2024-02-10 packs as 2024*512 + 1*32 + 1 = 1036321; day needs 5 bits and month 4, so
    // year starts at bit 9, and 2050*512 stays below 1<<21, the leap bit.
    const int packed = SolarToLunar(date);
    // A year of 0 in the data marks a date outside the table, where the whole packed value must be
    // 0.
    if (year == 0) {
        QCOMPARE(packed, 0);
    } else {
        // Checks the packing itself as well as the Lunar accessors that unpack it.
        QCOMPARE(packed, year * 512 + month * 32 + day + (leap ? 1 << 21 : 0));
        QCOMPARE(Lunar::year(packed), year);
        QCOMPARE(Lunar::month(packed), month);
        QCOMPARE(Lunar::day(packed), day);
        QCOMPARE(Lunar::isLeapMonth(packed), leap);
    }
    // Gives "MM-DD" with no leap mark, and "00-00" outside the table.
    QCOMPARE(LunarMonthDay(date), text);
    // A time late in the day gives the same text as the date alone.
    QCOMPARE(LunarMonthDay(QDateTime(date, QTime(23, 59))), text);
}

void tst_Lunar::newYearOfEachYear_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");
    // The first day of each lunar year as calendars print it: a wrong year entry moves them.
    // clang-format off
    const char *const days[] = {
        "1990-01-27", "1991-02-15", "1992-02-04", "1993-01-23", "1994-02-10", "1995-01-31",
        "1996-02-19", "1997-02-07", "1998-01-28", "1999-02-16", "2000-02-05", "2001-01-24",
        "2002-02-12", "2003-02-01", "2004-01-22", "2005-02-09", "2006-01-29", "2007-02-18",
        "2008-02-07", "2009-01-26", "2010-02-14", "2011-02-03", "2012-01-23", "2013-02-10",
        "2014-01-31", "2015-02-19", "2016-02-08", "2017-01-28", "2018-02-16", "2019-02-05",
        "2020-01-25", "2021-02-12", "2022-02-01", "2023-01-22", "2024-02-10", "2025-01-29",
        "2026-02-17", "2027-02-06", "2028-01-26", "2029-02-13", "2030-02-03", "2031-01-23",
        "2032-02-11", "2033-01-31", "2034-02-19", "2035-02-08", "2036-01-28", "2037-02-15",
        "2038-02-04", "2039-01-24", "2040-02-12", "2041-02-01", "2042-01-22", "2043-02-10",
        "2044-01-30", "2045-02-17", "2046-02-06", "2047-01-26", "2048-02-14", "2049-02-02",
        "2050-01-23",
    };
    // clang-format on
    int year = 1990;
    // Each list entry is the new year day of the next year, starting from 1990.
    for (const char *day : days) {
        QTest::newRow(day) << year << QDate::fromString(QLatin1String(day), Qt::ISODate);
        ++year;
    }
}

void tst_Lunar::newYearOfEachYear()
{
    QFETCH(int, year);
    QFETCH(QDate, date);
    // The new year day packs as month 1, day 1, with no leap bit.
    QCOMPARE(SolarToLunar(date), year * 512 + 1 * 32 + 1);
    // The day before is the last day of the year before (outside the table for 1990).
    const int eve = SolarToLunar(date.addDays(-1));
    // The day before 1990's new year lies outside the table, so it packs as 0.
    if (year == 1990) {
        QCOMPARE(eve, 0);
    } else {
        QCOMPARE(Lunar::year(eve), year - 1);
        QCOMPARE(Lunar::month(eve), 12);
        QVERIFY(!Lunar::isLeapMonth(eve));
    }
}

void tst_Lunar::everyDayInRangeFollowsOn()
{
    // Each day is the next day of the same month, or day 1 of the next (or leap) month.
    int prev = SolarToLunar(QDate(1990, 1, 27));
    // The starting day is already day 1 of the first month, so the count starts at 1.
    int months = 1;
    for (QDate d(1990, 1, 28); d <= QDate(2051, 2, 10); d = d.addDays(1)) {
        const int cur = SolarToLunar(d);
        QVERIFY2(cur != 0, qPrintable(d.toString(Qt::ISODate)));
        // A day one more than the previous must stay in the same month.
        if (Lunar::day(cur) == Lunar::day(prev) + 1) {
            QCOMPARE(Lunar::month(cur), Lunar::month(prev));
        } else {
            // Any other step must start a new month at day 1, right after a day 29 or 30.
            QCOMPARE(Lunar::day(cur), 1);
            QVERIFY(Lunar::day(prev) == 29 || Lunar::day(prev) == 30);
            ++months;
        }
        prev = cur;
    }
    // 61 lunar years hold 754 or so months; a wrong leap rule would shift this count.
    QVERIFY(months > 750 && months < 760);
}

void tst_Lunar::monthsStartOnTheNewMoon()
{
    // Every first day of a month in the range against an independent computation of the new
    // moons: the set of new-moon days (Beijing) and the set of month starts must be equal.
    QSet<QDate> newMoons;
    // k runs from about ten years before 2000 to about 52 years after, which covers the whole
    // table range; dates outside it are dropped.
    for (int k = -125; k < 650; ++k) {
        const QDate d = newMoonDayInBeijing(k);
        if (d >= QDate(1990, 1, 27) && d <= QDate(2051, 2, 10))
            newMoons.insert(d);
    }
    QSet<QDate> starts;
    for (QDate d(1990, 1, 27); d <= QDate(2051, 2, 10); d = d.addDays(1)) {
        if (Lunar::day(SolarToLunar(d)) == 1)
            starts.insert(d);
    }
    // Guards against an empty or too small set making the comparisons below pass vacuously.
    QVERIFY(newMoons.size() > 750);
    // Each month start must fall on a computed new moon day.
    for (const QDate &d : std::as_const(starts))
        QVERIFY2(newMoons.contains(d), qPrintable(d.toString(Qt::ISODate) + " starts a month without a new moon"));
    // And each computed new moon day in range must start a month, so both sets are equal.
    for (const QDate &d : std::as_const(newMoons))
        QVERIFY2(starts.contains(d), qPrintable(d.toString(Qt::ISODate) + " has a new moon but starts no month"));
}

// Runs the tests under a core application without a GUI; the moc include is needed for the
// Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(tst_Lunar)
#include "tst_lunar.moc"
