/*
 * Checks SolarToLunar and LunarMonthDay over their table, which runs from 1990-01-27 (lunar
 * 1990-01-01) to 2051-02-10. Dates outside it yield 0 and "00-00". The packed value puts the year,
 * month, day and a leap flag in one int, read back through the Lunar accessors. A sweep over every
 * day in range checks that consecutive days follow on.
 */
#include "lunar.h"

#include <QTest>

class tst_Lunar : public QObject
{
    Q_OBJECT

private slots:
    void solarToLunar_data();
    void solarToLunar();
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

    // A year of 0 marks a date outside the table.
    QTest::newRow("base day is new year 1990")
        << QDate(1990, 1, 27) << 1990 << 1 << 1 << false << "01-01";
    QTest::newRow("day before the table") << QDate(1990, 1, 26) << 0 << 0 << 0 << false << "00-00";
    QTest::newRow("lunar new year 2024")
        << QDate(2024, 2, 10) << 2024 << 1 << 1 << false << "01-01";
    QTest::newRow("leap fifth month of 1990")
        << QDate(1990, 7, 1) << 1990 << 5 << 9 << true << "05-09";
    // The same "05-09" text as the leap row shows that the text carries no leap mark.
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
        // Packing is year × 512 + month × 32 + day, plus 1 << 21 for a leap month. For 2024-02-10:
        // 2024 × 512 + 32 + 1 = 1036321.
        QCOMPARE(packed, year * 512 + month * 32 + day + (leap ? 1 << 21 : 0));
        QCOMPARE(Lunar::year(packed), year);
        QCOMPARE(Lunar::month(packed), month);
        QCOMPARE(Lunar::day(packed), day);
        QCOMPARE(Lunar::isLeapMonth(packed), leap);
    }
    QCOMPARE(LunarMonthDay(date), text);
    // A date-time near midnight gives the same text as its date.
    QCOMPARE(LunarMonthDay(QDateTime(date, QTime(23, 59))), text);
}

void tst_Lunar::everyDayInRangeFollowsOn()
{
    // Each day is the next day of the same month, or day 1 of the next (or leap) month.
    int prev = SolarToLunar(QDate(1990, 1, 27));
    // Starts at 1 because the base day opens the first month.
    int months = 1;
    for (QDate d(1990, 1, 28); d <= QDate(2051, 2, 10); d = d.addDays(1)) {
        const int cur = SolarToLunar(d);
        QVERIFY2(cur != 0, qPrintable(d.toString(Qt::ISODate)));
        // When the day is not the previous day plus one, a new month must begin at day 1 right
        // after day 29 or 30, and it is counted.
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
