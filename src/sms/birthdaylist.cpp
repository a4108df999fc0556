/*
 * Builds the member queries for birthday lists. A date span becomes month-day ranges twice, once
 * on the solar calendar and once on the lunar one. Each range becomes a test on the month-day text
 * that the dialect gives for SR or SRBAK. The tests are joined with "or", the warehouse scope is
 * added after them, and the rows come in code order.
 */
#include "birthdaylist.h"

#include "lunar.h"

namespace BirthdayList {

namespace {

// Compares "MMdd" texts, which sort like the dates they stand for. From "1225" to "0105" gives the
// ranges 1225–1231 and 0101–0105.
QList<Range> split(const QString &from, const QString &to, bool wholeYear)
{
    if (wholeYear)
        return { { QStringLiteral("0101"), QStringLiteral("1231") } };
    if (to < from)
        return { { from, QStringLiteral("1231") }, { QStringLiteral("0101"), to } };
    return { { from, to } };
}

QString solarMonthDay(const QDate &d)
{
    return d.toString(QStringLiteral("MMdd"));
}

QString lunarMonthDay(const QDate &d)
{
    // The lunar month and day of `d` with its dashes taken out, to be compared with the month-day
    // text of SRBAK.
    return LunarMonthDay(d).remove(QLatin1Char('-'));
}

int clampedDays(int days)
{
    return qMax(1, days);
}

// A year of days covers every month-day whatever the calendar.
bool coversYear(int days)
{
    return days >= 366;
}

void addRanges(Statement &s, const Dialect &dialect, const QString &column,
    const QList<Range> &ranges, QStringList *tests)
{
    const QString md = dialect.monthDay(column);
    for (const Range &r : ranges) {
        *tests << QStringLiteral("(%1 >= ? and %1 <= ?)").arg(md);
        // Values go in the order their placeholders appear, because the tests are joined in the
        // order they are added. So the solar ranges' values come before the lunar ones'.
        s.values << r.from << r.to;
    }
}

} // namespace

QList<Range> solarRanges(const QDate &first, int days)
{
    days = clampedDays(days);
    const QDate last = first.addDays(days - 1);
    // In a year without 29 February its members have their birthday on the 28th.
    const bool leapDayMissing
        = last.month() == 2 && last.day() == 28 && !QDate::isLeapYear(last.year());
    // 2023-02-20 for 9 days ends on 2023-02-28, so its range becomes 0220–0229.
    return split(solarMonthDay(first),
        leapDayMissing ? QStringLiteral("0229") : solarMonthDay(last), coversYear(days));
}

QList<Range> lunarRanges(const QDate &first, int days)
{
    days = clampedDays(days);
    return split(lunarMonthDay(first), lunarMonthDay(first.addDays(days - 1)), coversYear(days));
}

Statement within(const Dialect &dialect, const QDate &first, int days, const Scope &scope,
    const QString &columns)
{
    Statement s;
    QStringList tests;
    addRanges(s, dialect, QStringLiteral("SR"), solarRanges(first, days), &tests);
    addRanges(s, dialect, QStringLiteral("SRBAK"), lunarRanges(first, days), &tests);
    s.sql = QStringLiteral("select %1 from BM_KH where (%2)")
                .arg(columns, tests.join(QLatin1String(" or ")));
    // The scope's condition and values come after the birthday tests, so its placeholders follow
    // theirs.
    MemberRules::addScope(s, scope);
    s.sql += QStringLiteral(" order by BM");
    return s;
}

Statement on(const Dialect &dialect, const QDate &day, const Scope &scope, const QString &columns)
{
    Statement s;
    QStringList tests;
    addRanges(s, dialect, QStringLiteral("SR"), solarRanges(day, 1), &tests);
    // The lunar side is a plain equality; the 28-February widening applies only to the solar date.
    tests << QStringLiteral("%1 = ?").arg(dialect.monthDay(QStringLiteral("SRBAK")));
    s.values << lunarMonthDay(day);
    s.sql = QStringLiteral("select %1 from BM_KH where (%2)")
                .arg(columns, tests.join(QLatin1String(" or ")));
    MemberRules::addScope(s, scope);
    s.sql += QStringLiteral(" order by BM");
    return s;
}

} // namespace BirthdayList
