/*
 * Runs BirthdayList's statements on SQLite and on Postgres against one fixed set of members. Each
 * member has a solar birthday in SR, a lunar month-day in SRBAK, both or neither. members()
 * inserts the same members for every data row. It builds an "on" or "within" statement from the
 * row's first day, day count and warehouse scope, runs it through Db and compares the BM codes it
 * returns, in order. ranges() checks the month-day ranges alone, where a window crosses the solar
 * or the lunar year end.
 */
#include "birthdaylist.h"
#include "database.h"
#include "lunar.h"
#include "testenv.h"

#include <QSqlRecord>
#include <QtTest>

// Members whose solar or lunar birthday comes up, over the year end and per warehouse, on
// both databases.

namespace {

// A date that carries a lunar month-day ("MM-dd") as SRBAK keeps it.
QDate lunarAsDate(const QDate &solar)
{
    // The month is read from the first two characters and the day from the fourth on, so this
    // counts on the "MM-dd" shape; the year 2000 only carries the month-day.
    const QString md = LunarMonthDay(solar);
    return QDate(2000, md.left(2).toInt(), md.mid(3).toInt());
}

struct Member
{
    const char *code;
    const char *warehouse;
    QDate solar;
    QDate lunar;
};

// Dates go in through the dialect's dateValue, so each backend gets its own form. An invalid date
// binds an empty QVariant and leaves the column NULL, as for F, who has neither birthday. The code
// is used as the name too.
bool addMember(const Member &m, QString *error)
{
    const Dialect d = Db::dialect();
    return Db::exec(
        QStringLiteral("insert into BM_KH (BM, MC, CKBM, SR, SRBAK) values (?, ?, ?, ?, ?)"),
        { QString::fromLatin1(m.code), QString::fromLatin1(m.code),
            QString::fromLatin1(m.warehouse), m.solar.isValid() ? d.dateValue(m.solar) : QVariant(),
            m.lunar.isValid() ? d.dateValue(m.lunar) : QVariant() },
        error);
}

// Each record's BM comes in the order returned, so the comparison checks the order as well. A read
// error is appended as one more "error: …" entry, so it shows in the QCOMPARE diff instead of
// passing as a shorter list.
QStringList codes(const BirthdayList::Statement &s)
{
    QSqlQuery q = Db::query(s.sql, s.values);
    QString error;
    QStringList found;
    for (const QSqlRecord &r : Db::records(q, &error))
        found << r.value(QStringLiteral("BM")).toString();
    if (!error.isEmpty())
        found << QStringLiteral("error: ") + error;
    return found;
}

} // namespace

class tst_BirthdayList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void members_data();
    void members();
    void ranges();
};

void tst_BirthdayList::members_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("kind"); // within / on
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("warehouse"); // "" = every warehouse
    QTest::addColumn<QStringList>("expected");

    struct Case
    {
        const char *name;
        const char *kind;
        QDate first;
        int days;
        const char *warehouse;
        QStringList expected;
    };
    // Day counts include the first day. 25 Dec over 10 days runs 25–31 Dec and 1–3 Jan, so it
    // takes G, A, B and D's lunar 1 Jan, but not C on 5 Jan. 31 Dec over 180 days ends on 28 Jun,
    // so M is in and N on 29 Jun is out. A 29 Feb birthday falls on 28 Feb in 2025, so 28 Feb over
    // two days finds L and 1 Mar alone does not.
    const QList<Case> cases = {
        { "one day: today's birthdays only", "within", QDate(2025, 12, 31), 1, "01", { "A" } },
        { "31 Dec to 2 Jan, solar and lunar", "within", QDate(2025, 12, 31), 3, "01",
            { "A", "B", "D" } },
        { "the same days, every warehouse", "within", QDate(2025, 12, 31), 3, "",
            { "A", "B", "D", "E" } },
        { "25 Dec with 10 days runs to 3 Jan", "within", QDate(2025, 12, 25), 10, "01",
            { "A", "B", "D", "G" } },
        { "lunar year end: lunar 12th month into the 1st", "within", QDate(2026, 2, 16), 3, "01",
            { "H", "K" } },
        { "another warehouse's list", "within", QDate(2025, 12, 31), 3, "02", { "E" } },
        { "on a day: solar", "on", QDate(2025, 12, 31), 1, "01", { "A" } },
        { "on a day: lunar", "on", QDate(2026, 1, 1), 1, "01", { "D" } },
        { "a year lists every birthday", "within", QDate(2025, 6, 1), 400, "01",
            { "A", "B", "C", "D", "G", "H", "J", "K", "L", "M", "N" } },
        { "born 29 Feb: from 28 Feb over 2 days in a common year", "within", QDate(2025, 2, 28), 2,
            "01", { "L" } },
        { "born 29 Feb: that day in a leap year", "within", QDate(2028, 2, 29), 1, "01", { "L" } },
        { "born 29 Feb: 1 Mar alone misses it", "within", QDate(2025, 3, 1), 1, "01", {} },
        { "180 days from 31 Dec, to 28 Jun", "within", QDate(2025, 12, 31), 180, "01",
            { "A", "B", "C", "D", "H", "J", "K", "L", "M" } },
    };
    // Every case runs once per backend; the "sqlite: " or "postgres: " prefix keeps the row names
    // apart.
    for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        for (const Case &c : cases) {
            QStringList expected = c.expected;
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(
                backend == TestEnv::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres"),
                QString::fromUtf8(c.name))))
                << backend << QString::fromLatin1(c.kind) << c.first << c.days
                << QString::fromLatin1(c.warehouse) << expected;
        }
    }
}

void tst_BirthdayList::members()
{
    QFETCH(int, backend);
    QFETCH(QString, kind);
    QFETCH(QDate, first);
    QFETCH(int, days);
    QFETCH(QString, warehouse);
    QFETCH(QStringList, expected);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    const QList<Member> members = {
        { "A", "01", QDate(1980, 12, 31), {} },
        { "B", "01", QDate(1990, 1, 2), {} },
        { "C", "01", QDate(1985, 1, 5), {} },
        // Lunar birthday on the lunar day of 1 Jan 2026.
        { "D", "01", {}, lunarAsDate(QDate(2026, 1, 1)) },
        { "E", "02", QDate(1975, 12, 31), {} },
        { "F", "01", {}, {} },
        { "G", "01", QDate(1990, 12, 25), {} },
        // Lunar New Year's second day, and the lunar day of 16 Feb 2026 (the year's last).
        { "H", "01", {}, QDate(2000, 1, 2) },
        { "J", "01", {}, QDate(2000, 12, 20) },
        { "K", "01", {}, lunarAsDate(QDate(2026, 2, 16)) },
        { "L", "01", QDate(2000, 2, 29), {} },
        { "M", "01", QDate(1990, 6, 28), {} },
        { "N", "01", QDate(1990, 6, 29), {} },
    };
    for (const Member &m : members) {
        QString error;
        QVERIFY2(addMember(m, &error), qPrintable(error));
    }
    // The second field marks the list of every warehouse, and it is set exactly when the row's
    // warehouse is empty.
    const BirthdayList::Scope scope { warehouse, warehouse.isEmpty() };
    // The "on" rows do not use days and carry 1.
    const BirthdayList::Statement s = kind == QLatin1String("on")
        ? BirthdayList::on(Db::dialect(), first, scope)
        : BirthdayList::within(Db::dialect(), first, days, scope);
    QCOMPARE(codes(s), expected);
}

void tst_BirthdayList::ranges()
{
    // The solar range of 25 Dec over 10 days splits at the year end.
    const auto solar = BirthdayList::solarRanges(QDate(2025, 12, 25), 10);
    // The two ranges hold 7 and 3 days, 10 in all, as "MMdd" strings.
    QCOMPARE(solar.size(), 2);
    QCOMPARE(solar.at(0).from, QStringLiteral("1225"));
    QCOMPARE(solar.at(0).to, QStringLiteral("1231"));
    QCOMPARE(solar.at(1).from, QStringLiteral("0101"));
    QCOMPARE(solar.at(1).to, QStringLiteral("0103"));
    // A window that stays inside one year is a single range.
    QCOMPARE(BirthdayList::solarRanges(QDate(2025, 3, 1), 1).size(), 1);
    // Lunar New Year's Eve 2026 (16 Feb) to 18 Feb: the lunar range wraps, the solar one not.
    QCOMPARE(BirthdayList::lunarRanges(QDate(2026, 2, 16), 3).size(), 2);
    // 16 Feb 2026 is the lunar year's last day, so 16–18 Feb becomes that day plus lunar 1-1 and
    // 1-2. The second range ends at "0102", where H's birthday falls.
    QCOMPARE(BirthdayList::lunarRanges(QDate(2026, 2, 16), 3).at(1).to, QStringLiteral("0102"));
}

QTEST_MAIN(tst_BirthdayList)
#include "tst_birthdaylist.moc"
