/*
 * Tests the MemberRules functions behind the member list without opening its window. The pure
 * functions are driven from data tables: the next-code proposal, which asks a callback whether a
 * code is taken, and the warehouse scope built from a right flag and a choice. The database
 * functions (level counts, the recent-members statement, the highest code) run against a fresh
 * TestEnv database, one row per backend where the test is data-driven, after rows are added to
 * BM_KH. The fresh database already holds member 999, which these tests expect to be left out of
 * counts and the highest code.
 */
#include "clock.h"
#include "database.h"
#include "memberrules.h"
#include "session.h"
#include "testenv.h"

#include <QSet>
#include <QSqlQuery>
#include <QTest>

using namespace MemberRules;

// The member list's rules without the window: proposed codes, scope, counts, recent members.
class tst_MemberRules : public QObject
{
    Q_OBJECT

private:
    // Inserts one BM_KH row named from its code, with the join date converted by the current
    // backend's dialect. The default QDate gives a member such as B9 below, which no day window
    // lists but the not-a-number rows do.
    static void addMember(const QString &code, const QString &warehouse, const QString &level,
        const QDate &joined = {})
    {
        const Dialect d = Db::dialect();
        QString err;
        QVERIFY2(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM, JB, RQ) "
                                         "values (?, ?, ?, ?, ?)"),
                     { code, QString(QStringLiteral("会员") + code), warehouse, level,
                         d.dateValue(joined) },
                     &err),
            qPrintable(err));
    }
    // Runs a built statement with its bound values and collects the BM column in returned order;
    // callers sort, so the order does not matter.
    static QStringList codesOf(const Statement &s)
    {
        QStringList codes;
        QSqlQuery q = Db::query(s.sql, s.values);
        while (q.next())
            codes << q.value(QStringLiteral("BM")).toString();
        return codes;
    }

private Q_SLOTS:
    void proposeNextCode_data();
    void proposeNextCode();
    void scope_data();
    void scope();
    void countsPerLevel_data();
    void countsPerLevel();
    void recentMembers_data();
    void recentMembers();
    void highestCodeLeavesOutTheWalkInCustomer();
};

// Traces: "0041" keeps four digits and gives "0042"; "099" carries to "100"; "999" grows to "1000"
// rather than wrapping; with 0042 and 0043 taken, 0044 is proposed; "a09" moves past a taken "A10"
// to "a11", keeping the letter as typed; a code with no digits gives the first free number of its
// width, "002" once "001" is taken.
void tst_MemberRules::proposeNextCode_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("counts on keeping the width") << "0041" << QStringList() << "0042";
    QTest::newRow("099 gives 100") << "099" << QStringList() << "100";
    QTest::newRow("a full width grows instead of wrapping to 000")
        << "999" << QStringList() << "1000";
    QTest::newRow("a taken proposal moves on")
        << "0041" << QStringList { "0042", "0043" } << "0044";
    QTest::newRow("taken codes compare without case") << "a09" << QStringList { "A10" } << "a11";
    QTest::newRow("letters then digits count in the digits")
        << "VIP0041" << QStringList() << "VIP0042";
    QTest::newRow("no digits: first free number of the width")
        << "ABC" << QStringList { "001" } << "002";
    QTest::newRow("no last code: nothing") << "" << QStringList() << "";
}

// The last code is put in the taken set as well, and every check lower-cases, so the callback
// treats codes as equal regardless of case.
void tst_MemberRules::proposeNextCode()
{
    QFETCH(QString, last);
    QFETCH(QStringList, used);
    QFETCH(QString, proposed);
    QSet<QString> taken;
    for (const QString &u : used)
        taken << u.toLower();
    taken << last.toLower();
    QCOMPARE(MemberRules::proposeNextCode(
                 last, [&](const QString &code) { return taken.contains(code.toLower()); }),
        proposed);
}

// With the right the choice is honoured, and the all-warehouses choice gives an empty warehouse
// with all set, which refuses inserts. Without it the choice is ignored and the default warehouse
// is used.
void tst_MemberRules::scope_data()
{
    QTest::addColumn<bool>("mayChoose");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("insertAllowed");

    QTest::newRow("right 16, one warehouse") << true << "002"
                                             << "002" << false << true;
    QTest::newRow("right 16, 全部") << true << "全部"
                                    << "" << true << false;
    QTest::newRow("no right 16, other warehouse chosen") << false << "002"
                                                         << "001" << false << true;
    QTest::newRow("no right 16, 全部 chosen") << false << "全部"
                                              << "001" << false << true;
}

void tst_MemberRules::scope()
{
    QFETCH(bool, mayChoose);
    QFETCH(QString, choice);
    QFETCH(QString, warehouse);
    QFETCH(bool, all);
    QFETCH(bool, insertAllowed);
    // "001" is the default warehouse, used whenever the choice is not honoured.
    const Scope s = scopeFor(mayChoose, choice, QStringLiteral("001"));
    QCOMPARE(s.warehouse, warehouse);
    QCOMPARE(s.all, all);
    QCOMPARE(canInsert(s), insertAllowed);
}

// One row per backend, through the shared TestEnv helpers.
void tst_MemberRules::countsPerLevel_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_MemberRules::countsPerLevel()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Warehouse 001 gets two 金卡 members and one with no level, and warehouse 002 gets one 银卡
    // member. Member 999 is then moved into 001 as 金卡, so a count of 3 shows it is left out.
    addMember(QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("金卡"));
    addMember(QStringLiteral("002"), QStringLiteral("001"), QStringLiteral("金卡"));
    addMember(QStringLiteral("003"), QStringLiteral("001"), QString());
    addMember(QStringLiteral("004"), QStringLiteral("002"), QStringLiteral("银卡"));
    QVERIFY(
        Db::exec(QStringLiteral("update BM_KH set CKBM = '001', JB = '金卡' where BM = '999'")));

    QString error;
    const auto one = countMembers(Db::main(), Scope { QStringLiteral("001"), false }, &error);
    QVERIFY2(one, qPrintable(error));
    QCOMPARE(one->total, 3); // the walk-in customer is not counted
    // The member with no level comes first, then the levels with members.
    QCOMPARE(countItems(*one), (QStringList { "有1个", "有2个金卡" }));

    const auto all = countMembers(Db::main(), Scope { {}, true }, &error);
    QVERIFY2(all, qPrintable(error));
    QCOMPARE(all->total, 4);
    QCOMPARE(countItems(*all), (QStringList { "有1个", "有2个金卡", "有1个银卡" }));

    // A warehouse with no members still gives a result, with a total of zero and no levels, rather
    // than a failure.
    const auto none = countMembers(Db::main(), Scope { QStringLiteral("009"), false }, &error);
    QVERIFY(none);
    QCOMPARE(none->total, 0);
    QVERIFY(none->levels.isEmpty());
}

// The backends are listed by hand because each row also carries days, the right and the expected
// codes. Days are text: "2.7" is cut to 2, a count too large for any integer still lists everyone
// with a join date, including A3 from three years back, and text that is not a number lists every
// member except 999, including B9, which has no date.
void tst_MemberRules::recentMembers_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("mayChoose");
    QTest::addColumn<QStringList>("listed");

    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s 0 days lists nobody", db) << backend << "0" << true << QStringList();
        QTest::addRow("%s 1 day: today's members of every warehouse and 999", db)
            << backend << "1" << true << QStringList { "A1", "B1", "999" };
        QTest::addRow("%s 2 days reach yesterday", db)
            << backend << "2" << true << QStringList { "A1", "A2", "B1", "999" };
        QTest::addRow("%s whole part of 2.7", db)
            << backend << "2.7" << true << QStringList { "A1", "A2", "B1", "999" };
        QTest::addRow("%s huge count lists everyone who joined", db)
            << backend << "99999999999999999999" << true
            << QStringList { "A1", "A2", "A3", "B1", "999" };
        QTest::addRow("%s not a number: every member but 999", db)
            << backend << "abc" << true << QStringList { "A1", "A2", "A3", "B1", "B9" };
        QTest::addRow("%s without 16 only the default warehouse", db)
            << backend << "1" << false << QStringList { "A1" };
        QTest::addRow("%s without 16, not a number", db)
            << backend << "x" << false << QStringList { "A1", "A2", "A3" };
    }
}

void tst_MemberRules::recentMembers()
{
    QFETCH(int, backend);
    QFETCH(QString, days);
    QFETCH(bool, mayChoose);
    QFETCH(QStringList, listed);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The clock is fixed at 10:00 on one day, so today and yesterday are the same on every run.
    const QDate today(2026, 12, 14);
    Clock::setNow(QDateTime(today, QTime(10, 0)));
    addMember(QStringLiteral("A1"), QStringLiteral("001"), {}, today);
    addMember(QStringLiteral("A2"), QStringLiteral("001"), {}, today.addDays(-1));
    addMember(QStringLiteral("A3"), QStringLiteral("001"), {}, today.addYears(-3));
    addMember(QStringLiteral("B1"), QStringLiteral("002"), {}, today);
    addMember(QStringLiteral("B9"), QStringLiteral("002"), {}, {});
    // 999 joins today, so the one-day rows show it is listed when the right is held.
    QVERIFY(Db::exec(QStringLiteral("update BM_KH set RQ = ? where BM = '999'"),
        { Db::dialect().dateValue(today) }));

    QStringList got = codesOf(recentMembersStatement(
        Db::dialect(), days, Clock::today(), mayChoose, QStringLiteral("001")));
    // The results are sorted without case and the expected list plainly. The codes are upper-case
    // letters and digits, so both orders agree.
    std::sort(got.begin(), got.end(),
        [](const QString &a, const QString &b) { return a.toUpper() < b.toUpper(); });
    std::sort(listed.begin(), listed.end());
    QCOMPARE(got, listed);
    Clock::reset();
}

// An empty database gives an empty highest code even though 999 exists. Then "0041" beats "0001",
// and codeInUse reports only a stored code.
void tst_MemberRules::highestCodeLeavesOutTheWalkInCustomer()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QCOMPARE(highestCode(Db::main()), QString());
    addMember(QStringLiteral("0041"), QStringLiteral("001"), {});
    addMember(QStringLiteral("0001"), QStringLiteral("001"), {});
    QCOMPARE(highestCode(Db::main()), QStringLiteral("0041"));
    QVERIFY(codeInUse(Db::main(), QStringLiteral("0041")));
    QVERIFY(!codeInUse(Db::main(), QStringLiteral("0042")));
}

QTEST_MAIN(tst_MemberRules)
#include "tst_memberrules.moc"
