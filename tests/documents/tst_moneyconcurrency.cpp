/*
 * Runs the same receipt-confirmation code in several real processes against one database and
 * checks that the postings stay consistent. main either runs as a worker, which opens the target
 * database and confirms or repeatedly confirms and cancels one receipt, or runs the QTest slots.
 * Each test first seeds one customer K1, sale bills and stored unconfirmed receipts through the
 * anonymous-namespace helpers. It then starts workers with BillTest::startWorker, reads their
 * standard output or kills them, and compares balances as two-decimal strings.
 */
#include "billtest.h"
#include "database.h"
#include "moneyposting.h"
#include "posting.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <csignal>

// Receipts confirmed by several PCs at once, as real processes, and a process killed while it
// confirms. The same executable is the worker:
//   tst_moneyconcurrency --worker TARGET confirm ID START_MS   confirms ID at START_MS
//   tst_moneyconcurrency --worker TARGET cycle ID              confirms and cancels ID forever,
//                                                             saying "posted" after the first

namespace {

int runWorker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Needs at least the mode in argv[3] and the ID in argv[4]; exit code 2 tells the test the
    // arguments were short, and 1 tells it the database did not open.
    if (argc < 5)
        return 2;
    if (!BillTest::openWorkerDatabase(argv))
        return 1;
    const Posting::PostingRule rule = MoneyPosting::settlementRule(MoneyPosting::receipt());
    const QString id = QString::fromLocal8Bit(argv[4]);
    if (qstrcmp(argv[3], "confirm") == 0)
        return BillTest::auditAt(rule, id, argc > 5 ? QByteArray(argv[5]).toLongLong() : 0);
    // Never ends on its own: a cycle worker only stops when the test kills it.
    for (bool confirm = true, first = true;; confirm = !confirm) {
        const Posting::Result r = Posting::post(
            rule, id, confirm ? Posting::Action::Audit : Posting::Action::Unaudit);
        if (first) {
            // The test starts its random wait before the kill from here.
            fprintf(stdout, "posted\n");
            fflush(stdout);
            first = false;
        }
        // A failed step flips confirm back, so with the loop's own flip the same action is
        // retried: a refused Audit is attempted again as Audit, not followed by an Unaudit.
        if (!r.ok)
            confirm = !confirm;
    }
}

QVariant money(const char *text)
{
    return Decimal::parse(QString::fromLatin1(text))->toVariant();
}

QString value(const QString &sql, const QVariantList &values = {})
{
    // Formats to two decimals so every check compares against fixed strings such as "0.00" or
    // "200.00", whatever numeric type the backend returns.
    return Decimal::fromVariant(Db::scalar(sql, values)).toString(2);
}

void addCustomer(const char *debt)
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHQK, ZHYE) values ('K1', '张三', ?, 0)"),
        { money(debt) }));
}

void addSale(const QString &id, const char *open)
{
    QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHBM, ZJE, QK, HK, SH) values (?, "
                                    "'K1', ?, ?, 0, 'T')"),
        { id, money(open), money(open) }));
}

// A stored, unconfirmed receipt of K1 whose lines settle `bills` by `amount` each.
void addReceipt(const QString &id, const QStringList &bills, const char *amount)
{
    QVERIFY(Db::exec(QStringLiteral("insert into SKD_ZB (ID, KHBM, KHMC, SS, CS, SH) values (?, "
                                    "'K1', '张三', 0, 0, 'F')"),
        { id }));
    for (const QString &b : bills) {
        QVERIFY(Db::exec(QStringLiteral("insert into SKD_MX (ID, DJLX, DJ_ID, QK, BCSK) values "
                                        "(?, '销售出库单', ?, ?, ?)"),
            { id, b, money(amount), money(amount) }));
    }
}

} // namespace

class tst_MoneyConcurrency : public QObject
{
    Q_OBJECT

private slots:
    // Two PCs confirm two receipts that settle the same bill: it is settled once, the other
    // receipt is refused with a message and changes nothing.
    void twoReceiptsOneBill_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void twoReceiptsOneBill()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        addCustomer("100");
        addSale(QStringLiteral("B1"), "100");
        addReceipt(QStringLiteral("R1"), { QStringLiteral("B1") }, "100");
        addReceipt(QStringLiteral("R2"), { QStringLiteral("B1") }, "100");
        QObject owner;
        for (int round = 0; round < 5; ++round) {
            // Resets the bill, the customer balance and both receipts each round, so all 5 rounds
            // start from B1 open at 100 with neither receipt confirmed.
            QVERIFY(Db::exec(QStringLiteral("update XSD_ZB set QK = 100, HK = 0")));
            QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZHQK = 100 where BM = 'K1'")));
            QVERIFY(Db::exec(QStringLiteral("update SKD_ZB set SH = 'F'")));
            // Both workers get the same moment, 700 ms ahead, which leaves time for both processes
            // to start before either confirms.
            const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 700);
            QList<QProcess *> pcs;
            for (const char *id : { "R1", "R2" }) {
                pcs << BillTest::startWorker(
                    env.target(), { QStringLiteral("confirm"), QString::fromLatin1(id), start }, &owner);
            }
            int ok = 0;
            QStringList refusals;
            for (QProcess *p : pcs) {
                QVERIFY(p->waitForFinished(60000));
                QCOMPARE(p->exitCode(), 0);
                const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
                // Output starting with "ok" counts as a confirmation; any other output is kept as
                // the refusal text.
                if (out.startsWith(QLatin1String("ok")))
                    ++ok;
                else
                    refusals << out;
                delete p;
            }
            // Both receipts settle the full 100 of B1, so exactly one may succeed and the other
            // must be refused with a message naming B1.
            QCOMPARE(ok, 1);
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.first().contains(QStringLiteral("B1"))
                    && refusals.first().contains(QStringLiteral("超出了欠款")),
                qPrintable(refusals.first()));
            QCOMPARE(value(QStringLiteral("select QK from XSD_ZB where ID = 'B1'")), QStringLiteral("0.00"));
            QCOMPARE(value(QStringLiteral("select HK from XSD_ZB where ID = 'B1'")), QStringLiteral("100.00"));
            QCOMPARE(value(QStringLiteral("select ZHQK from BM_KH where BM = 'K1'")), QStringLiteral("0.00"));
            QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_ZB where SH = 'T'")).toInt(), 1);
        }
    }

    // A PC killed while it confirms and cancels a receipt of 20 lines: every time, either the
    // whole receipt is posted or nothing of it.
    void killedWhileConfirming_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void killedWhileConfirming()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        addCustomer("200");
        QStringList bills;
        for (int i = 0; i < 20; ++i) {
            // Gives fixed-width ids B00 to B19, each sale open at 10, so the 20 bills total the
            // customer's 200.
            bills << QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0'));
            addSale(bills.last(), "10");
        }
        addReceipt(QStringLiteral("R1"), bills, "10");
        QObject owner;
        QRandomGenerator rng(20261214);
        int confirmed = 0;
        for (int k = 0; k < 20; ++k) {
            QProcess *p = BillTest::startWorker(
                env.target(), { QStringLiteral("cycle"), QStringLiteral("R1") }, &owner);
            QVERIFY(p->waitForStarted());
            // The random wait must start only after the first post has finished, so every kill
            // falls during the cycle and never before the first confirmation.
            QVERIFY(BillTest::waitForFirstReport(p));
            // Waits 0 to 199 ms, so across the 20 runs the kill falls at different points of a
            // confirm or cancel.
            QTest::qWait(int(rng.bounded(200)));
            ::kill(pid_t(p->processId()), SIGKILL);
            QVERIFY(p->waitForFinished(10000));
            delete p;
            // SH on the receipt decides which of the two whole states every following check
            // expects.
            const bool posted
                = Db::scalar(QStringLiteral("select SH from SKD_ZB where ID = 'R1'")).toString()
                == QLatin1String("T");
            confirmed += posted;
            QCOMPARE(value(QStringLiteral("select ZHQK from BM_KH where BM = 'K1'")),
                posted ? QStringLiteral("0.00") : QStringLiteral("200.00"));
            QCOMPARE(value(QStringLiteral("select sum(QK) from XSD_ZB")),
                posted ? QStringLiteral("0.00") : QStringLiteral("200.00"));
            QCOMPARE(value(QStringLiteral("select sum(HK) from XSD_ZB")),
                posted ? QStringLiteral("200.00") : QStringLiteral("0.00"));
            // Together with the sums this rules out a partly posted receipt: if every QK is 0 or
            // 10, a total of 200 means all 20 bills are still open, and 0 means all are settled.
            QCOMPARE(Db::scalar(QStringLiteral("select count(*) from XSD_ZB where QK <> 0 and QK <> 10"))
                         .toInt(),
                0);
        }
        if (backend == TestEnv::SQLite) {
            QCOMPARE(Db::scalar(QStringLiteral("pragma integrity_check")).toString(),
                QStringLiteral("ok"));
        }
        Q_UNUSED(confirmed);
    }
};

int main(int argc, char **argv)
{
    // argv[1] "--worker" switches to worker mode before QTest parses the arguments; TARGET, mode,
    // ID and START_MS then follow in argv[2] to argv[5].
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    QCoreApplication app(argc, argv);
    tst_MoneyConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_moneyconcurrency.moc"
