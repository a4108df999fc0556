/*
 * Tests the daily bill-number counter. NextBillNumber builds a number from the clock's day, the
 * session user code and that user's GG_XZ row for the kind. SaveBillNumber raises that row only
 * when it stores a number of the current day. Each test pins the clock with Clock::setNow, so for
 * the default user 000 the expected strings read 20260314, then 000, then a five-digit sequence.
 * The helpers read and seed GG_XZ directly to show what each proposal or save left behind. Cases
 * cover the short form, wrap-around, midnight, transactions, two connections at once and numbers
 * already stored in bill tables.
 */
#include "billno.h"
#include "clock.h"
#include "database.h"
#include "otherpc.h"
#include "schema.h"
#include "session.h"
#include "testenv.h"
#include "txguard.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

namespace {

// The fixed day all expected numbers are built from: it appears as 20260314 at the front of each
// number and in RQ.
const QDate day1(2026, 3, 14);
// Most tests pin the clock here, so the day part never depends on the real date.
const QDateTime noon1(day1, QTime(12, 0));

// "RQ=DJSL" for each counter row of the user and kind, in day order.
QStringList counters(const QString &user, const QString &kind, QSqlDatabase db = Db::main())
{
    QStringList out;
    // Reading through the main connection lets a check inside a TransactionGuard see the guard's
    // uncommitted counter, which sharesTheCallersTransaction relies on.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select RQ, DJSL from GG_XZ where YGBM=? and DJLX=? "
                       "order by RQ"),
        { user, kind });
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return out;
}

// Leaves exactly one counter row for user and kind: rows of every day are deleted first, then the
// given day is stored as yyyyMMdd with DJSL set to value. A failing QVERIFY here returns only from
// this helper; the failure is still recorded for the running test.
void setCounter(const QString &user, const QString &kind, const QDate &day, int value)
{
    QVERIFY(Db::exec(QStringLiteral("delete from GG_XZ where YGBM=? and DJLX=?"), { user, kind }));
    QVERIFY(Db::exec(QStringLiteral("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values (?,?,?,?)"),
        { user, kind, day.toString(QStringLiteral("yyyyMMdd")), value }));
}

} // namespace

// Each slot with a _data twin runs once per row the twin adds. The expected values assume each
// fresh TestEnv starts without counter rows, since first proposals give 00001.
class tst_BillNo : public QObject
{
    Q_OBJECT

private slots:
    void firstBillOfTheDay_data();
    void firstBillOfTheDay();
    void repeatProposalUntilSaved_data();
    void repeatProposalUntilSaved();
    void newDayReplacesYesterday_data();
    void newDayReplacesYesterday();
    void numberFormat_data();
    void numberFormat();
    void shortFormOnlyLocally_data();
    void shortFormOnlyLocally();
    void saveOnAnotherDayChangesNothing_data();
    void saveOnAnotherDayChangesNothing();
    void counterNeverMovesBack_data();
    void counterNeverMovesBack();
    void nullCounterMovesToTheSavedNumber_data();
    void nullCounterMovesToTheSavedNumber();
    void sharesTheCallersTransaction_data();
    void sharesTheCallersTransaction();
    void refusesBadInput_data();
    void refusesBadInput();
    // This is the only slot without rows: it needs PostgreSQL and skips itself otherwise.
    void twoConnectionsStartTheDayAtOnce();
    void storedNumbersAreNeverProposed_data();
    void storedNumbersAreNeverProposed();
    void storedShortNumbersAreNeverProposed();
};

// Adds one row per backend, so the test below runs against each database TestEnv can open.
void tst_BillNo::firstBillOfTheDay_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::firstBillOfTheDay()
{
    QFETCH(int, backend);
    // A row whose backend cannot be used in this run is skipped before any database is touched.
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);

    QString error;
    // Trace: 20260314 from the clock, 000 from the session user, then 00001 because the day's
    // counter starts at 0. The lengths give 8+3+5 = 16.
    const QString first = NextBillNumber(QStringLiteral("XSD"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(first, QStringLiteral("2026031400000001"));
    QCOMPARE(first.size(), 16);
    // Proposing already writes today's row, but only at 0: the counter counts saved numbers, not
    // offered ones.
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("XSD")), { QStringLiteral("20260314=0") });

    // Saving the proposed number sets DJSL to its sequence, 1, so the next proposal is 00002.
    QVERIFY2(SaveBillNumber(QStringLiteral("XSD"), first, &error), qPrintable(error));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("XSD")), { QStringLiteral("20260314=1") });
    QCOMPARE(NextBillNumber(QStringLiteral("XSD")), QStringLiteral("2026031400000002"));

    // Kinds count apart.
    QCOMPARE(NextBillNumber(QStringLiteral("RKD")), QStringLiteral("2026031400000001"));
}

void tst_BillNo::repeatProposalUntilSaved_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::repeatProposalUntilSaved()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);

    // With the counter at 41, both proposals before any save give 41+1 = 42 and leave DJSL at 41.
    // Two windows that have not saved therefore see the same number.
    setCounter(QStringLiteral("000"), QStringLiteral("PDD"), day1, 41);
    const QString a = NextBillNumber(QStringLiteral("PDD"));
    const QString b = NextBillNumber(QStringLiteral("PDD"));
    QCOMPARE(a, QStringLiteral("2026031400000042"));
    QCOMPARE(b, a);
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("PDD")), { QStringLiteral("20260314=41") });
    // Only the save moves the counter, to 42, which makes the next proposal 00043.
    QVERIFY(SaveBillNumber(QStringLiteral("PDD"), a));
    QCOMPARE(NextBillNumber(QStringLiteral("PDD")), QStringLiteral("2026031400000043"));
}

void tst_BillNo::newDayReplacesYesterday_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::newDayReplacesYesterday()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // Yesterday's counter for user 000 stands at 17.
    setCounter(QStringLiteral("000"), QStringLiteral("SKD"), day1, 17);
    // Another user's counter of the same kind is not touched.
    QVERIFY(Db::exec(QStringLiteral("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values (?,?,?,?)"),
        { QStringLiteral("007"), QStringLiteral("SKD"), QStringLiteral("20260314"), 5 }));

    // One second past midnight, the proposal drops yesterday's row for this user and kind and
    // writes 20260315 at 0. The sequence restarts at 00001, not 00018.
    Clock::setNow(QDateTime(day1.addDays(1), QTime(0, 0, 1)));
    QCOMPARE(NextBillNumber(QStringLiteral("SKD")), QStringLiteral("2026031500000001"));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("SKD")), { QStringLiteral("20260315=0") });
    // User 007's row of day1 survives because the replacement is keyed on the user as well as the
    // kind.
    QCOMPARE(
        counters(QStringLiteral("007"), QStringLiteral("SKD")), { QStringLiteral("20260314=5") });
}

// These rows run on the default TestEnv only, since the short form applies there.
void tst_BillNo::numberFormat_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("shortForm");
    QTest::addColumn<int>("saved"); // counter before the proposal (0: none)
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("stored"); // counter after saving that number
    QTest::addColumn<QString>("next"); // the proposal after that save

    // Long form: the date, the user code as given, then five digits of counter+1. Seed 7 gives
    // 20260314 001 00008.
    QTest::newRow("long form") << "001" << false << 7 << "2026031400100008" << 8
                               << "2026031400100009";
    // The short form is the long form with characters 9 to 12 dropped: 2026031400100008 loses 0010
    // and becomes 202603140008.
    QTest::newRow("short form after 0007")
        << "001" << true << 7 << "202603140008" << 8 << "202603140009";
    // After the wrap the day starts again at 00001.
    QTest::newRow("long form wraps after 99999")
        << "001" << false << 99999 << "2026031400100000" << 0 << "2026031400100001";
    // In the short form, seed 9999 also comes back to 0000 and a stored counter of 0.
    QTest::newRow("short form wraps after 9999")
        << "001" << true << 9999 << "202603140000" << 0 << "202603140001";
    QTest::newRow("short form keeps four digits")
        << "001" << true << 1233 << "202603141234" << 1234 << "202603141235";
    // The long form's length follows the user code: five characters make it 8+5+5 = 18 long.
    QTest::newRow("five-character user, long")
        << "A1234" << false << 2 << "20260314A123400003" << 3 << "20260314A123400004";
    // Characters 9 to 12 go whatever they are: here four of the five user characters.
    QTest::newRow("five-character user, short")
        << "A1234" << true << 2 << "20260314400003" << 3 << "20260314400004";
    // A one-character user gives 8+1+5 = 14 characters.
    QTest::newRow("one-character user, long")
        << "9" << false << 0 << "20260314900001" << 1 << "20260314900002";
    // With a one-character user the short form shows two digits of the sequence; they are
    // what the counter keeps.
    QTest::newRow("one-character user, short")
        << "9" << true << 0 << "2026031401" << 1 << "2026031402";
    // Seed 41 gives 42. The two remaining digits show it, and the save stores it as the counter.
    QTest::newRow("one-character user, short, later")
        << "9" << true << 41 << "2026031442" << 42 << "2026031443";
}

void tst_BillNo::numberFormat()
{
    QFETCH(QString, user);
    QFETCH(bool, shortForm);
    QFETCH(int, saved);
    QFETCH(QString, number);
    QFETCH(int, stored);
    QFETCH(QString, next);

    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    // The session's user and its short-form flag, given as T or F text, are set before the first
    // proposal, so both shape the number.
    currentSession->CurrentUserCode = user;
    currentSession->ShortBillNumbers = shortForm ? QStringLiteral("T") : QStringLiteral("F");
    // Seed 0 means no row at all: the first proposal must create it.
    if (saved != 0)
        setCounter(user, QStringLiteral("XTD"), day1, saved);

    QString error;
    QCOMPARE(NextBillNumber(QStringLiteral("XTD"), &error), number);
    QVERIFY2(SaveBillNumber(QStringLiteral("XTD"), number, &error), qPrintable(error));
    // After the save the day's counter equals the stored column, including 0 after a wrap.
    QCOMPARE(counters(user, QStringLiteral("XTD")),
        { QStringLiteral("20260314=") + QString::number(stored) });
    QCOMPARE(NextBillNumber(QStringLiteral("XTD"), &error), next);
}

void tst_BillNo::shortFormOnlyLocally_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::shortFormOnlyLocally()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    // The flag is set on both backends, so the expectation below depends on the row's backend.
    currentSession->ShortBillNumbers = QStringLiteral("T");

    // The network edition always gives the long form.
    const QString expected = backend == TestEnv::Postgres ? QStringLiteral("2026031400000001")
                                                          : QStringLiteral("202603140001");
    QCOMPARE(NextBillNumber(QStringLiteral("CZD")), expected);
    // Whichever form was proposed, saving it leaves the counter at 1, so the sequence is read back
    // out of both forms.
    QVERIFY(SaveBillNumber(QStringLiteral("CZD"), expected));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("CZD")), { QStringLiteral("20260314=1") });
}

void tst_BillNo::saveOnAnotherDayChangesNothing_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::saveOnAnotherDayChangesNothing()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // Proposed before midnight, first saved after it.
    Clock::setNow(QDateTime(day1, QTime(23, 59)));
    // The proposal at 23:59 writes 20260314=0.
    const QString number = NextBillNumber(QStringLiteral("FKD"));
    Clock::setNow(QDateTime(day1.addDays(1), QTime(0, 1)));
    QString error;
    // The save runs on the 15th for a number of the 14th. It succeeds, yet the 14th's row keeps 0:
    // a save counts only a number of the clock's current day.
    QVERIFY2(SaveBillNumber(QStringLiteral("FKD"), number, &error), qPrintable(error));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("FKD")), { QStringLiteral("20260314=0") });

    // Nor when today's counter exists already: yesterday's sequence is no count of today's.
    setCounter(QStringLiteral("000"), QStringLiteral("FKD"), day1, 41);
    Clock::setNow(QDateTime(day1, QTime(23, 59)));
    const QString late = NextBillNumber(QStringLiteral("FKD"));
    QCOMPARE(late, QStringLiteral("2026031400000042"));
    Clock::setNow(QDateTime(day1.addDays(1), QTime(0, 1)));
    // The proposal after midnight replaces the 14th's row with 20260315=0 before the late number
    // is saved.
    QCOMPARE(NextBillNumber(QStringLiteral("FKD")), QStringLiteral("2026031500000001"));
    // Saving ...00042 of the 14th must not raise the 15th's counter. Had it done so, the next
    // proposal would be 00043, not 00001.
    QVERIFY2(SaveBillNumber(QStringLiteral("FKD"), late, &error), qPrintable(error));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("FKD")), { QStringLiteral("20260315=0") });
    QCOMPARE(NextBillNumber(QStringLiteral("FKD")), QStringLiteral("2026031500000001"));
}

void tst_BillNo::counterNeverMovesBack_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::counterNeverMovesBack()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);

    // Two windows got 00004 and 00005; the later one saves first.
    setCounter(QStringLiteral("000"), QStringLiteral("DBD"), day1, 3);
    QVERIFY(SaveBillNumber(QStringLiteral("DBD"), QStringLiteral("2026031400000005")));
    // Saving 00004 after 00005 keeps DJSL at 5 rather than dropping it to 4. The next proposal,
    // 00006, therefore cannot repeat 00005.
    QVERIFY(SaveBillNumber(QStringLiteral("DBD"), QStringLiteral("2026031400000004")));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("DBD")), { QStringLiteral("20260314=5") });
    QCOMPARE(NextBillNumber(QStringLiteral("DBD")), QStringLiteral("2026031400000006"));
}

void tst_BillNo::nullCounterMovesToTheSavedNumber_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::nullCounterMovesToTheSavedNumber()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);

    // An older database's counter table lets DJSL be Null.
    QVERIFY(Db::exec(QStringLiteral("drop table GG_XZ")));
    QVERIFY(Db::exec(QStringLiteral("create table GG_XZ (YGBM varchar(50) not null, "
                                    "DJLX varchar(10) not null, RQ varchar(10) not null, "
                                    "DJSL integer, unique (YGBM, DJLX, RQ))")));
    // A null int QVariant binds as SQL Null, so today's row exists but holds no count.
    QVERIFY(Db::exec(QStringLiteral("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values (?,?,?,?)"),
        { QStringLiteral("000"), QStringLiteral("XSD"), QStringLiteral("20260314"),
            QVariant(QMetaType::fromType<int>()) }));
    // The Null row is read as no sequence yet: the proposal is 00001 and the save writes 1 into
    // it.
    const QString first = NextBillNumber(QStringLiteral("XSD"));
    QCOMPARE(first, QStringLiteral("2026031400000001"));
    QVERIFY(SaveBillNumber(QStringLiteral("XSD"), first));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("XSD")), { QStringLiteral("20260314=1") });
    QCOMPARE(NextBillNumber(QStringLiteral("XSD")), QStringLiteral("2026031400000002"));
}

void tst_BillNo::sharesTheCallersTransaction_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::sharesTheCallersTransaction()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    setCounter(QStringLiteral("000"), QStringLiteral("RKD"), day1, 2);

    // Proposed outside any transaction: 00003 from the counter of 2.
    const QString number = NextBillNumber(QStringLiteral("RKD"));
    {
        // A bill save that fails after storing the counter takes the counter back with it.
        TransactionGuard tx;
        QVERIFY(tx.isActive());
        QVERIFY(SaveBillNumber(QStringLiteral("RKD"), number));
        QCOMPARE(counters(QStringLiteral("000"), QStringLiteral("RKD")),
            { QStringLiteral("20260314=3") });
        // Rolling back undoes the counter update too, since SaveBillNumber wrote through the
        // caller's open transaction.
        tx.rollback();
    }
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("RKD")), { QStringLiteral("20260314=2") });
    // With the counter back at 2, the same number 00003 is offered again rather than being
    // skipped.
    QCOMPARE(NextBillNumber(QStringLiteral("RKD")), number);

    {
        TransactionGuard tx;
        QVERIFY(SaveBillNumber(QStringLiteral("RKD"), number));
        // Committed this time, so the counter stays at 3.
        QVERIFY(tx.commit());
    }
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("RKD")), { QStringLiteral("20260314=3") });

    // The first proposal of a day inside a rolled-back save leaves no row behind either.
    {
        TransactionGuard tx;
        QCOMPARE(NextBillNumber(QStringLiteral("SRD")), QStringLiteral("2026031400000001"));
        tx.rollback();
    }
    // The row created by SRD's first proposal inside the guard went with the rollback.
    QVERIFY(counters(QStringLiteral("000"), QStringLiteral("SRD")).isEmpty());
}

void tst_BillNo::refusesBadInput_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::refusesBadInput()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);

    QString error;
    // An unknown kind gives an empty number and a message.
    QCOMPARE(NextBillNumber(QStringLiteral("XXX"), &error), QString());
    QVERIFY(!error.isEmpty());

    // This creates ZCD's row of today at 0, so the checks below can show that refused saves left
    // it there.
    NextBillNumber(QStringLiteral("ZCD"));
    error.clear();
    // The digits of the number are bound, never spliced: text there is refused.
    QVERIFY(!SaveBillNumber(QStringLiteral("ZCD"), QStringLiteral("20260314000001;drop"), &error));
    QVERIFY(!error.isEmpty());
    // Two digits are refused as well. Neither refusal moves the counter, as the next check shows.
    QVERIFY(!SaveBillNumber(QStringLiteral("ZCD"), QStringLiteral("12"), &error));
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("ZCD")), { QStringLiteral("20260314=0") });

    // A user code with a quote is only a value.
    currentSession->CurrentUserCode = QStringLiteral("O'B");
    // The quote lands in the number as given, and in YGBM as a counter row of its own, starting at
    // sequence 00001.
    QCOMPARE(NextBillNumber(QStringLiteral("ZCD"), &error), QStringLiteral("20260314O'B00001"));
    QCOMPARE(
        counters(QStringLiteral("O'B"), QStringLiteral("ZCD")), { QStringLiteral("20260314=0") });
}

void tst_BillNo::twoConnectionsStartTheDayAtOnce()
{
    if (!TestEnv::postgresAvailable())
        QSKIP("no PostgreSQL test server (BRELNO_TEST_PG)");
    TestEnv env(TestEnv::Postgres);
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    // Yesterday's counter of 9 means both PCs must replace the row with today's. That is where two
    // inserts could meet on GG_XZ's unique key.
    setCounter(QStringLiteral("000"), QStringLiteral("JFXG"), day1.addDays(-1), 9);

    // One PC of the user starts the day inside its bill save and has not committed yet ...
    QString error;
    // pc2 uses its own connection with an open transaction. Its proposal writes today's row there
    // without committing.
    HeldPc held(QStringLiteral("pc2"), env.target());
    QVERIFY2(held.ok(), qPrintable(held.error()));
    QSqlDatabase pc2 = held.db();
    QCOMPARE(
        NextBillNumber(pc2, QStringLiteral("JFXG"), &error), QStringLiteral("2026031400000001"));

    // ... when another PC of the same user asks for a number too. It waits for the first
    // and must then neither fail on the unique key nor lose the row.
    QString otherNumber;
    QString otherError;
    // The lambda runs NextBillNumber for pc3 away from this thread and waits on the row pc2 holds.
    OtherPc other(QStringLiteral("pc3"), env.target(), [&](QSqlDatabase pc3) {
        otherNumber = NextBillNumber(pc3, QStringLiteral("JFXG"), &otherError);
    });
    QThread::msleep(300); // let the other PC reach the locked row (no assertion on time)
    // Committing pc2 releases the row. pc3 then reads the committed 20260314=0 and also proposes
    // 00001, since nothing has been saved.
    QVERIFY(held.commit());
    // join waits for pc3's call to end before otherNumber and otherError, which the lambda writes,
    // are read.
    other.join();
    QVERIFY2(other.connectError().isEmpty(), qPrintable(other.connectError()));

    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    QCOMPARE(otherNumber, QStringLiteral("2026031400000001"));
    // Exactly one row: pc3 neither added a second row for today nor removed pc2's.
    QCOMPARE(
        counters(QStringLiteral("000"), QStringLiteral("JFXG")), { QStringLiteral("20260314=0") });
}

void tst_BillNo::storedNumbersAreNeverProposed_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BillNo::storedNumbersAreNeverProposed()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    // Today's prefix for user 000: the date plus the user code, to which each five-digit sequence
    // is appended.
    const QString today = QStringLiteral("20260314000");
    // Every kind's header table is checked, so a kind listed without its table fails here with the
    // kind named.
    for (const QString &kind : BillNumbers::kinds()) {
        const QString table = BillNumbers::headerTable(kind);
        QVERIFY2(schema::findTable(table), qPrintable(kind));
        // Bills of today under this user's numbers (from another database, or made before the
        // clock was set back), while the counter is another day's.
        setCounter(QStringLiteral("000"), kind, day1.addDays(1), 40);
        // Sequences 1, 2, 3 and 7 are stored, leaving gaps. The proposal must go past the highest,
        // not into a gap.
        for (const char *sequence : { "00001", "00002", "00003", "00007" })
            QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID) values (?)").arg(table),
                { QString(today + QLatin1String(sequence)) }));
        // Another user's bill and a longer number of another kind of text do not count.
        QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID) values (?)").arg(table),
            { QStringLiteral("2026031400100009") }));
        QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID) values (?)").arg(table),
            { QStringLiteral("2026031400000009X") }));
        QString error;
        // Trace: this user's highest stored sequence today is 00007. 00009 belongs to user 001 and
        // the 17-character number is ignored, so 7+1 gives 00008.
        QCOMPARE(NextBillNumber(kind, &error), today + QStringLiteral("00008"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Proposed again until saved; the counter of today starts as before.
        QCOMPARE(NextBillNumber(kind), today + QStringLiteral("00008"));
        // Although 00008 was proposed, today's counter is written at 0; only saves raise it.
        QCOMPARE(counters(QStringLiteral("000"), kind), { QStringLiteral("20260314=0") });
        // A save that finds its number taken moves past the highest stored one.
        QCOMPARE(NextFreeBillNumber(Db::main(), kind, today + QStringLiteral("00002"), &error),
            today + QStringLiteral("00008"));
        // Given 00002, which is already stored, the result is the highest stored plus one, 00008.
        // Given 00011, above everything stored, it is that number plus one, 00012.
        QCOMPARE(NextFreeBillNumber(Db::main(), kind, today + QStringLiteral("00011"), &error),
            today + QStringLiteral("00012"));
    }
    // The last sequence of the day is taken: nothing is proposed, and the message says why.
    QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID) values (?)"),
        { QString(today + QStringLiteral("99999")) }));
    QString error;
    // With 99999 stored, no further sequence fits the day: nothing is returned, and the error must
    // carry the text checked below.
    QCOMPARE(NextBillNumber(QStringLiteral("XSD"), &error), QString());
    QVERIFY2(error.contains(QStringLiteral("已用完")), qPrintable(error));
}

void tst_BillNo::storedShortNumbersAreNeverProposed()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(noon1);
    // The short form on the default TestEnv.
    currentSession->ShortBillNumbers = QStringLiteral("T");
    // In the short form every user's numbers look alike: another user's counts too.
    QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID) values ('202603140005')")));
    // The stored number has only the date and four digits, so 0005+1 gives 0006.
    QCOMPARE(NextBillNumber(QStringLiteral("RKD")), QStringLiteral("202603140006"));
    // Asked to move past 0001, the free number is again 0006, beyond the stored 0005.
    QCOMPARE(NextFreeBillNumber(Db::main(), QStringLiteral("RKD"), QStringLiteral("202603140001")),
        QStringLiteral("202603140006"));
}

// Builds a main with only a QCoreApplication. The .moc include below supplies the meta-object code
// for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(tst_BillNo)
#include "tst_billno.moc"
