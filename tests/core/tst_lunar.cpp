#include "lunar.h"

#include <QTest>

class tst_Lunar : public QObject
{
    Q_OBJECT

private slots:
    void solarToLunar_data();
    void solarToLunar();
    void newYearOfEachYear_data();
    void newYearOfEachYear();
    void everyDayInRangeFollowsOn();
};

void tst_Lunar::solarToLunar_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<QString>("text");

    QTest::newRow("base day is new year 1990")
        << QDate(1990, 1, 27) << 1990 << 1 << 1 << false << "01-01";
    QTest::newRow("day before the table") << QDate(1990, 1, 26) << 0 << 0 << 0 << false << "00-00";
    QTest::newRow("lunar new year 2024")
        << QDate(2024, 2, 10) << 2024 << 1 << 1 << false << "01-01";
    QTest::newRow("leap fifth month of 1990")
        << QDate(1990, 7, 1) << 1990 << 5 << 9 << true << "05-09";
    QTest::newRow("regular fifth month of 1990, same text")
        << QDate(1990, 6, 1) << 1990 << 5 << 9 << false << "05-09";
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
}

void tst_Lunar::solarToLunar()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, leap);
    QFETCH(QString, text);

    const int packed = SolarToLunar(date);
    if (year == 0) {
        QCOMPARE(packed, 0);
    } else {
        QCOMPARE(packed, year * 512 + month * 32 + day + (leap ? 1 << 21 : 0));
        QCOMPARE(Lunar::year(packed), year);
        QCOMPARE(Lunar::month(packed), month);
        QCOMPARE(Lunar::day(packed), day);
        QCOMPARE(Lunar::isLeapMonth(packed), leap);
    }
    QCOMPARE(LunarMonthDay(date), text);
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
    for (const char *day : days) {
        QTest::newRow(day) << year << QDate::fromString(QLatin1String(day), Qt::ISODate);
        ++year;
    }
}

void tst_Lunar::newYearOfEachYear()
{
    QFETCH(int, year);
    QFETCH(QDate, date);
    QCOMPARE(SolarToLunar(date), year * 512 + 1 * 32 + 1);
    // The day before is the last day of the year before (outside the table for 1990).
    const int eve = SolarToLunar(date.addDays(-1));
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
    int months = 1;
    for (QDate d(1990, 1, 28); d <= QDate(2051, 2, 10); d = d.addDays(1)) {
        const int cur = SolarToLunar(d);
        QVERIFY2(cur != 0, qPrintable(d.toString(Qt::ISODate)));
        if (Lunar::day(cur) == Lunar::day(prev) + 1) {
            QCOMPARE(Lunar::month(cur), Lunar::month(prev));
        } else {
            QCOMPARE(Lunar::day(cur), 1);
            QVERIFY(Lunar::day(prev) == 29 || Lunar::day(prev) == 30);
            ++months;
        }
        prev = cur;
    }
    // 61 lunar years hold 754 or so months; a wrong leap rule would shift this count.
    QVERIFY(months > 750 && months < 760);
}

QTEST_GUILESS_MAIN(tst_Lunar)
#include "tst_lunar.moc"
