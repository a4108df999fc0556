/*
 * Checks UpdateMemberAccount on both backends; it posts a sale's spending, debt, stored value used
 * and points to a member row of BM_KH. prepare replaces the member levels with two fixed ones and
 * inserts a member with known totals. Each test then posts and reads the row back through account
 * as decimal strings, comparing them with the expected values. The cases cover adding and
 * reversing, cutting points to whole numbers, exact cents, level changes, refusals below zero,
 * joining an open transaction, and two connections posting to one member.
 */
#include "database.h"
#include "member.h"
#include "otherpc.h"
#include "testenv.h"
#include "txguard.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

namespace {

// Turns a literal into a Decimal. Text that does not parse gives Decimal::invalid() instead of
// dereferencing an empty result.
Decimal dec(const char *text)
{
    const auto d = Decimal::parse(QString::fromUtf8(text));
    return d ? *d : Decimal::invalid();
}

// The posted columns as text, so expected values such as "588.5" or "500" compare as strings.
struct Account
{
    QString ljxf, zjf, dxjf, syjf, zhqk, zhye, jb, zk;
};

// Reads through the given connection, by default the main one, so a row can be seen inside an open
// transaction. If no row has that code, every field stays an empty string.
Account account(const QString &code, QSqlDatabase db = Db::main())
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select LJXF, ZJF, DXJF, SYJF, ZHQK, ZHYE, JB, ZK "
                       "from BM_KH where BM=?"),
        { code });
    Account a;
    if (q.next()) {
        // Money and point columns go through Decimal::fromVariant before toString, giving one text
        // form on both backends, e.g. 500 as "500". JB is read as plain text.
        const auto num = [&](int i) { return Decimal::fromVariant(q.value(i)).toString(); };
        a = { num(0), num(1), num(2), num(3), num(4), num(5), q.value(6).toString(), num(7) };
    }
    return a;
}

// A member with the given totals; levels 0-100 "普通" (1) and 100-open "金卡" (0.9).
void prepare(
    const QString &code, bool autoUpgrade, const char *zjf, const char *dxjf, const char *syjf)
{
    // BM_KHJB is cleared first, so only these two levels exist, whatever the fresh database held.
    QVERIFY(Db::exec(QStringLiteral("delete from BM_KHJB")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KHJB (BM, MC, ZK, QJF, ZJF) values "
                                    "(?,?,?,?,?), (?,?,?,?,?)"),
        { QStringLiteral("01"), QStringLiteral("普通"), 1, 0, 100, QStringLiteral("02"),
            QStringLiteral("金卡"), 0.9, 100, 0 }));
    // The member always starts with LJXF 500, ZHQK 20, ZHYE 300, and level 01's name at discount
    // 1. TSJ carries autoUpgrade as 1 or 0, and the three point totals come from the caller as
    // exact decimals.
    QVERIFY(Db::exec(
        QStringLiteral("insert into BM_KH (BM, MC, JB, ZK, TSJ, LJXF, ZJF, DXJF, SYJF, ZHQK, ZHYE) "
                       "values (?,?,?,?,?,?,?,?,?,?,?)"),
        { code, QStringLiteral("张三"), QStringLiteral("普通"), 1, autoUpgrade ? 1 : 0, 500,
            dec(zjf).toVariant(), dec(dxjf).toVariant(), dec(syjf).toVariant(), 20, 300 }));
}

} // namespace

class tst_Member : public QObject
{
    Q_OBJECT

private slots:
    void posting_data();
    void posting();
    void level_data();
    void level();
    void postingAndReversalCancel_data();
    void postingAndReversalCancel();
    void joinsTheCallersTransaction_data();
    void joinsTheCallersTransaction();
    void takingBelowZeroIsRefused_data();
    void takingBelowZeroIsRefused();
    void unknownMemberFails_data();
    void unknownMemberFails();
    void twoConnectionsPostAtOnce();
};

void tst_Member::posting_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("spend");
    QTest::addColumn<QString>("debt");
    QTest::addColumn<QString>("balanceUsed");
    QTest::addColumn<QString>("points");
    // Expected after the posting; the member starts with LJXF 500, ZJF 40, DXJF 10, SYJF 30,
    // ZHQK 20, ZHYE 300.
    QTest::addColumn<QString>("ljxf");
    QTest::addColumn<QString>("zjf");
    QTest::addColumn<QString>("syjf");
    QTest::addColumn<QString>("zhqk");
    QTest::addColumn<QString>("zhye");

    // Each call adds the same case twice, once per backend, with the backend prefixed to the row
    // name.
    const auto rows = [](const char *name, bool add, const char *spend, const char *debt,
                          const char *used, const char *points, const char *ljxf, const char *zjf,
                          const char *syjf, const char *zhqk, const char *zhye) {
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::newRow(qPrintable(QLatin1String(b == TestEnv::SQLite ? "sqlite: " : "postgres: ")
                + QLatin1String(name)))
                << b << add << QString::fromUtf8(spend) << QString::fromUtf8(debt)
                << QString::fromUtf8(used) << QString::fromUtf8(points) << QString::fromUtf8(ljxf)
                << QString::fromUtf8(zjf) << QString::fromUtf8(syjf) << QString::fromUtf8(zhqk)
                << QString::fromUtf8(zhye);
        }
    };
    // SYJF is recomputed as ZJF minus DXJF. The sale adds 88.5 to LJXF (588.5) and 88 (88.5 cut to
    // a whole number) to ZJF, giving 128 and SYJF 118. It also adds 8.5 to ZHQK (28.5) and takes
    // the 50 used from ZHYE, leaving 250.
    rows(
        "sale audit adds", true, "88.5", "8.5", "50", "88.5", "588.5", "128", "118", "28.5", "250");
    rows("points 12.9 add 12", true, "12.9", "0", "0", "12.9", "512.9", "52", "42", "20", "300");
    rows("reverse of 12.9 subtracts 12", false, "12.9", "0", "0", "12.9", "487.1", "28", "18", "20",
        "300");
    // A reversal subtracts every amount: LJXF 500 - 600 = -100, ZJF 40 - 30 = 10, SYJF 10 - 10 = 0
    // and ZHQK 20 - 30 = -10.
    rows("reverse may take spending and debt negative", false, "600", "30", "0", "30", "-100",
        "10", "0", "-10", "300");
    rows("reverse gives stored value back", false, "50", "0", "50", "0", "450", "40", "30", "20",
        "350");
    // -3.7 is cut to -3, not -4, giving ZJF 37 and SYJF 27.
    rows("negative points cut towards zero", true, "0", "0", "0", "-3.7", "500", "37", "27", "20",
        "300");
    // 500 + 0.1, 20 + 0.2 and 300 - 0.3 must come out exactly as 500.1, 20.2 and 299.7.
    rows("cents stay exact", true, "0.1", "0.2", "0.3", "0", "500.1", "40", "30", "20.2", "299.7");
}

void tst_Member::posting()
{
    QFETCH(int, backend);
    QFETCH(bool, add);
    QFETCH(QString, spend);
    QFETCH(QString, debt);
    QFETCH(QString, balanceUsed);
    QFETCH(QString, points);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // SYJF is hand-edited to a wrong 999 first: every posting recomputes it.
    prepare(QStringLiteral("M01"), false, "40", "10", "999");
    QString error;
    QVERIFY2(
        UpdateMemberAccount(QStringLiteral("M01"), add, *Decimal::parse(spend),
            *Decimal::parse(debt), *Decimal::parse(balanceUsed), *Decimal::parse(points), &error),
        qPrintable(error));
    const Account a = account(QStringLiteral("M01"));
    QTEST(a.ljxf, "ljxf");
    QTEST(a.zjf, "zjf");
    QTEST(a.syjf, "syjf");
    QTEST(a.zhqk, "zhqk");
    QTEST(a.zhye, "zhye");
    // DXJF stays at its prepared 10 in every row.
    QCOMPARE(a.dxjf, QStringLiteral("10"));
    // Without automatic upgrade the level stays.
    QCOMPARE(a.jb, QStringLiteral("普通"));
    QCOMPARE(a.zk, QStringLiteral("1"));
}

void tst_Member::level_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("autoUpgrade");
    QTest::addColumn<QString>("startPoints");
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("openTopLevel");
    QTest::addColumn<QString>("jb");
    QTest::addColumn<QString>("zk");

    const auto rows = [](const char *name, bool autoUpgrade, const char *start, const char *pts,
                          bool openTop, const char *jb, const char *zk) {
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::newRow(qPrintable(QLatin1String(b == TestEnv::SQLite ? "sqlite: " : "postgres: ")
                + QLatin1String(name)))
                << b << autoUpgrade << QString::fromUtf8(start) << QString::fromUtf8(pts) << openTop
                << QString::fromUtf8(jb) << QString::fromUtf8(zk);
        }
    };
    // 40 + 60 = 100 falls in level 02, which starts at 100.
    rows("exactly 100 reaches the open level", true, "40", "60", true, "金卡", "0.9");
    // 59.9 is cut to 59, so 40 + 59 = 99 stays in level 01.
    rows("59.9 points give 99, below the boundary", true, "40", "59.9", true, "普通", "1");
    // The member starts at 120 and is moved to level 02 below; 120 - 30 = 90 drops it back to
    // level 01.
    rows("reverse posting drops back", true, "120", "-30", true, "普通", "1");
    rows("without automatic upgrade nothing moves", false, "40", "60", true, "普通", "1");
    // With level 02 deleted, 40 + 160 = 200 lies beyond level 01's range, so the member's level
    // and discount are kept.
    rows("no level covers: level and discount kept", true, "40", "160", false, "普通", "1");
}

void tst_Member::level()
{
    QFETCH(int, backend);
    QFETCH(bool, autoUpgrade);
    QFETCH(QString, startPoints);
    QFETCH(QString, points);
    QFETCH(bool, openTopLevel);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // The start points go into both ZJF and SYJF with DXJF 0, so earned and remaining points
    // agree.
    prepare(QStringLiteral("M02"), autoUpgrade, startPoints.toUtf8().constData(), "0",
        startPoints.toUtf8().constData());
    // Only the 120 row needs the member to start at level 02, so the reversal has a higher level
    // to drop from.
    if (startPoints == QLatin1String("120"))
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set JB=?, ZK=? where BM=?"),
            { QStringLiteral("金卡"), 0.9, QStringLiteral("M02") }));
    if (!openTopLevel)
        QVERIFY(
            Db::exec(QStringLiteral("delete from BM_KHJB where BM=?"), { QStringLiteral("02") }));

    const Decimal p = *Decimal::parse(points);
    QString error;
    // The sign of points chooses a sale or a reversal, and its magnitude is posted; e.g. -30 posts
    // a reversal of 30. Spending, debt and stored value are all zero.
    QVERIFY2(UpdateMemberAccount(QStringLiteral("M02"), !p.isNegative(), Decimal(0), Decimal(0),
                 Decimal(0), p.abs(), &error),
        qPrintable(error));
    const Account a = account(QStringLiteral("M02"));
    QTEST(a.jb, "jb");
    QTEST(a.zk, "zk");
}

void tst_Member::postingAndReversalCancel_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_Member::postingAndReversalCancel()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    prepare(QStringLiteral("M03"), true, "0", "0", "0");

    // Many small sales, then all un-audited: the account is back where it started, exactly.
    for (int i = 0; i < 30; ++i) {
        QVERIFY(UpdateMemberAccount(
            QStringLiteral("M03"), true, dec("0.1"), dec("0.07"), dec("0.03"), dec("4.99")));
    }
    // Each posting's 4.99 is cut to 4 on its own, so 30 postings add 120 rather than the 149 that
    // cutting their 149.7 sum would give. LJXF 500 + 30 × 0.1 = 503, ZHQK 20 + 30 × 0.07 = 22.1
    // and ZHYE 300 - 30 × 0.03 = 299.1, and 120 points reach level 02.
    Account a = account(QStringLiteral("M03"));
    QCOMPARE(a.ljxf, QStringLiteral("503"));
    QCOMPARE(a.zjf, QStringLiteral("120"));
    QCOMPARE(a.zhqk, QStringLiteral("22.1"));
    QCOMPARE(a.zhye, QStringLiteral("299.1"));
    QCOMPARE(a.jb, QStringLiteral("金卡"));
    // The reversals cut the same 4 points each time, so they cancel the postings exactly and the
    // level drops back to 01.
    for (int i = 0; i < 30; ++i) {
        QVERIFY(UpdateMemberAccount(
            QStringLiteral("M03"), false, dec("0.1"), dec("0.07"), dec("0.03"), dec("4.99")));
    }
    a = account(QStringLiteral("M03"));
    QCOMPARE(a.ljxf, QStringLiteral("500"));
    QCOMPARE(a.zjf, QStringLiteral("0"));
    QCOMPARE(a.syjf, QStringLiteral("0"));
    QCOMPARE(a.zhqk, QStringLiteral("20"));
    QCOMPARE(a.zhye, QStringLiteral("300"));
    QCOMPARE(a.jb, QStringLiteral("普通"));
}

void tst_Member::joinsTheCallersTransaction_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_Member::joinsTheCallersTransaction()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The member starts at 90 points with automatic upgrade on, so the posting of 100 would also
    // move it to level 02.
    prepare(QStringLiteral("M04"), true, "90", "0", "90");

    {
        // An audit that fails after the posting takes the posting back with it.
        TransactionGuard tx;
        QVERIFY(UpdateMemberAccount(
            QStringLiteral("M04"), true, dec("100"), dec("0"), dec("0"), dec("100")));
        // The change shows on the same connection before the rollback, so the posting really ran
        // inside tx.
        QCOMPARE(account(QStringLiteral("M04")).zjf, QStringLiteral("190"));
        tx.rollback();
    }
    // After the rollback the totals and the level are back at their prepared values.
    const Account a = account(QStringLiteral("M04"));
    QCOMPARE(a.ljxf, QStringLiteral("500"));
    QCOMPARE(a.zjf, QStringLiteral("90"));
    QCOMPARE(a.jb, QStringLiteral("普通"));
}

void tst_Member::takingBelowZeroIsRefused_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("balanceUsed");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: posted
    // LJXF, ZJF, DXJF, SYJF, ZHQK, ZHYE afterwards; a refused posting leaves them as they were.
    QTest::addColumn<QStringList>("after");
    // The member has spent 500, owes 20 and has 300 stored value and 30 remaining points (40
    // earned, 10 exchanged); every posting here is of a bill of 10.
    const QStringList unchanged { "500", "40", "10", "30", "20", "300" };
    const auto rows = [](const char *name, bool add, const char *used, const char *points,
                          const char *refusal, const QStringList &after) {
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::newRow(qPrintable(QLatin1String(b == TestEnv::SQLite ? "sqlite: " : "postgres: ")
                + QLatin1String(name)))
                << b << add << QString::fromUtf8(used) << QString::fromUtf8(points)
                << QString::fromUtf8(refusal) << after;
        }
    };
    // 300.01 is one cent over the 300 stored value. Using exactly 300 goes through, leaving ZHYE 0
    // and LJXF 510.
    rows("stored value beyond the balance", true, "300.01", "0", "预存款余额只有 300.00 元",
        unchanged);
    rows("the whole balance", true, "300", "0", "", { "510", "40", "10", "30", "20", "0" });
    // A reversal of 31 points would leave ZJF 9 and remaining points 9 - 10 = -1, so it is
    // refused. 30.9 is cut to 30, giving ZJF 10 and SYJF 0, which is allowed.
    rows(
        "reversal takes points exchanged since", false, "0", "31", "剩余积分只有 30.00", unchanged);
    rows("reversal takes exactly what is left", false, "0", "30.9", "",
        { "490", "10", "10", "0", "20", "300" });
    // -31 on a sale also takes ZJF to 9 and SYJF to -1.
    rows("negative points on a sale", true, "0", "-31", "剩余积分只有 30.00", unchanged);
    // A reversal adds the used stored value back, so -400 would take ZHYE to 300 - 400 = -100.
    rows("a reversal that gives stored value back", false, "-400", "0", "预存款余额只有 300.00 元",
        unchanged);
}

// No posting takes the remaining points or the stored value below 0: the conditional update
// changes nothing and the message gives what the member has. One that may goes through to
// the cent.
void tst_Member::takingBelowZeroIsRefused()
{
    QFETCH(int, backend);
    QFETCH(bool, add);
    QFETCH(QString, balanceUsed);
    QFETCH(QString, points);
    QFETCH(QString, refusal);
    QFETCH(QStringList, after);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    prepare(QStringLiteral("M06"), false, "40", "10", "30");
    QString error;
    const bool posted = UpdateMemberAccount(QStringLiteral("M06"), add, dec("10"), dec("0"),
        *Decimal::parse(balanceUsed), *Decimal::parse(points), &error);
    if (refusal.isEmpty()) {
        QVERIFY2(posted, qPrintable(error));
    } else {
        QVERIFY(!posted);
        QVERIFY2(error.contains(refusal), qPrintable(error));
    }
    const Account a = account(QStringLiteral("M06"));
    // Comparing all six columns, LJXF included, shows that a refused posting wrote none of them,
    // not only the two that are held at zero.
    QCOMPARE((QStringList { a.ljxf, a.zjf, a.dxjf, a.syjf, a.zhqk, a.zhye }), after);
}

void tst_Member::unknownMemberFails_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_Member::unknownMemberFails()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    QString error;
    QVERIFY(!UpdateMemberAccount(
        QStringLiteral("NOPE"), true, dec("10"), dec("0"), dec("0"), dec("10"), &error));
    QVERIFY(error.contains(QStringLiteral("NOPE")));
    // The walk-in customer has a row and takes postings like any member.
    QVERIFY(UpdateMemberAccount(
        QStringLiteral("999"), true, dec("10"), dec("0"), dec("0"), dec("10"), &error));
    // The walk-in customer's LJXF reads 10 after a spend of 10, so it started at 0 in the fresh
    // database.
    QCOMPARE(account(QStringLiteral("999")).ljxf, QStringLiteral("10"));
}

void tst_Member::twoConnectionsPostAtOnce()
{
    if (!TestEnv::postgresAvailable())
        QSKIP("no PostgreSQL test server (BRELNO_TEST_PG)");
    TestEnv env(TestEnv::Postgres);
    QVERIFY2(env.ok(), qPrintable(env.error()));
    prepare(QStringLiteral("M05"), true, "40", "0", "40");

    // One PC audits a sale and has not committed yet ...
    QString error;
    // HeldPc keeps its own connection with the posting uncommitted until held.commit(), so M05's
    // row stays locked while the second posting starts.
    HeldPc held(QStringLiteral("pc2"), env.target());
    QVERIFY2(held.ok(), qPrintable(held.error()));
    QSqlDatabase pc2 = held.db();
    QVERIFY(UpdateMemberAccount(
        pc2, QStringLiteral("M05"), true, dec("30"), dec("0"), dec("0"), dec("30"), &error));

    // ... while another PC audits a sale of the same member.
    bool otherOk = false;
    QString otherError;
    // The second posting runs on its own connection pc3 in a transaction of its own; join() below
    // waits for it to finish.
    OtherPc other(QStringLiteral("pc3"), env.target(), [&](QSqlDatabase pc3) {
        TransactionGuard tx3(pc3);
        otherOk = UpdateMemberAccount(pc3, QStringLiteral("M05"), true, dec("45.5"), dec("5"),
                      dec("0"), dec("45.5"), &otherError)
            && tx3.commit();
    });
    QThread::msleep(300); // let the other PC reach the locked row (no assertion on time)
    // Committing pc2 releases the row, and the other posting must then build on the committed
    // values.
    QVERIFY(held.commit());
    other.join();
    QVERIFY2(other.connectError().isEmpty(), qPrintable(other.connectError()));

    QVERIFY2(otherOk, qPrintable(otherError));
    const Account a = account(QStringLiteral("M05"));
    // Both postings add up: LJXF 500 + 30 + 45.5 = 575.5, ZJF 40 + 30 + 45 = 115 with 45.5 cut to
    // 45, SYJF 115 as DXJF is 0, and ZHQK 20 + 5 = 25. A second posting built on the values read
    // before pc2 committed would lose the 30.
    QCOMPARE(a.ljxf, QStringLiteral("575.5"));
    QCOMPARE(a.zjf, QStringLiteral("115"));
    QCOMPARE(a.syjf, QStringLiteral("115"));
    QCOMPARE(a.zhqk, QStringLiteral("25"));
    // The level is judged on both postings together.
    QCOMPARE(a.jb, QStringLiteral("金卡"));
}

// Runs the tests without a GUI application; the moc include builds the Q_OBJECT code of tst_Member
// from this file.
QTEST_GUILESS_MAIN(tst_Member)
#include "tst_member.moc"
