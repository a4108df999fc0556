/*
 * Runs the receipt posting under real concurrency, with processes rather than threads. Started
 * with --worker, the same executable opens the database named on its command line and keeps
 * auditing or un-auditing random receipts for a set number of seconds, printing one line per
 * attempt. The test side stores 50 receipts of three lines each. It then either runs several
 * workers side by side or repeatedly kills a single worker with SIGKILL partway through.
 * Afterwards checkTotals requires that the stock rows and the supplier's account equal the sums
 * over exactly the audited bills.
 */
#include "billtest.h"
#include "database.h"
#include "posting.h"
#include "purchasereceiptrules.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

// Several PCs auditing and un-auditing the same receipts at once, as real processes, and
// processes killed in the middle of audits. The same executable is the worker:
//   tst_postingconcurrency --worker TARGET SECONDS
// audits or un-audits random bills until the time is up and prints one line per attempt.

namespace {

// Bills are C000 to C049, and workers draw their ids from the same range, so every attempt names a
// stored bill.
constexpr int billCount = 50;
// The codes differ in letter case on purpose: storeBills writes them lower- or upper-cased by
// bill, and checkTotals compares them upper-cased.
const char *goodsCodes[] = { "G1", "G2", "g3", "G4", "G5" };

// Pads to three digits: 7 gives "C007" and 49 gives "C049".
QString billId(int i)
{
    return QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
}

// argv[2] is the database target and argv[3] the run time in seconds. Too few arguments exits with
// 2, and a failed open prints an error line and exits with 1, so the parent's exit-code check
// catches both.
int runWorker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QString error;
    if (!Db::open(DbTarget::parse(QString::fromLocal8Bit(argv[2])), &error)) {
        fprintf(stdout, "error open %s\n", qPrintable(error));
        return 1;
    }
    const Posting::PostingRule rule = PurchaseReceipt::postingRule();
    QElapsedTimer clock;
    clock.start();
    // The seconds may be fractional: "4.0" gives 4000 ms. Text that does not parse gives 0, and
    // the loop then never runs.
    const qint64 limit = qint64(QByteArray(argv[3]).toDouble() * 1000);
    // Seeding by process id gives each concurrent worker its own sequence of bills and actions.
    QRandomGenerator rng(quint32(QCoreApplication::applicationPid()));
    while (clock.elapsed() < limit) {
        const QString id = billId(int(rng.bounded(billCount)));
        const auto action = rng.bounded(2) ? Posting::Action::Audit : Posting::Action::Unaudit;
        const Posting::Result r = Posting::post(rule, id, action);
        // These three outcomes are the only lines concurrentAudits accepts or rejects.
        // simplified() folds a multi-line error into one line so the parent's split on newlines
        // keeps it whole.
        if (r.ok)
            fprintf(stdout, "ok\n");
        else if (r.claimedElsewhere)
            fprintf(stdout, "claimed\n");
        else
            fprintf(stdout, "error %s\n", qPrintable(r.error.simplified()));
        // Flushing after every attempt keeps each finished report in the pipe even when the
        // process is killed right after it.
        fflush(stdout);
    }
    return 0;
}

void storeBills()
{
    for (const char *goods : goodsCodes)
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values (?, ?)"),
            { QString::fromLatin1(goods), QString::fromLatin1(goods) }));
    for (int i = 0; i < billCount; ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID, GHSBM, GHSMC, ZJE, SF, SH, CKBM) "
                                        "values (?, '001', 'x', ?, 0, 'F', '001')"),
            { billId(i), 0 }));
        Decimal total;
        for (int l = 0; l < 3; ++l) {
            const QString goods = QString::fromLatin1(goodsCodes[(i + l) % 5]);
            const Decimal qty = Decimal::fromUnits(100 + i * 7 + l * 25, 2);
            const Decimal amount = Decimal::fromUnits(250 + i * 13 + l, 2);
            total += amount;
            // Codes differ in letter case between bills: one stock row each all the same.
            QVERIFY(Db::exec(QStringLiteral("insert into RKD_MX (ID, DJXH, SPBM, SCPH, SL, JE) "
                                            "values (?, ?, ?, ?, ?, ?)"),
                { billId(i), l, i % 2 ? goods.toLower() : goods.toUpper(),
                    l == 1 ? QVariant(QString()) : QVariant(QStringLiteral(" ")), qty.toVariant(),
                    amount.toVariant() }));
        }
        QVERIFY(Db::exec(QStringLiteral("update RKD_ZB set ZJE = ? where ID = ?"),
            { total.toVariant(), billId(i) }));
    }
}

// Stock equals the sum of the audited lines, one row per goods, supplier account likewise.
void checkTotals()
{
    // Recomputes the expected figures from the bills themselves: audited lines are summed per
    // upper-cased goods code and rounded to two places, so the case variants of one code share one
    // key.
    QSqlQuery expected = Db::query(QStringLiteral(
        "select upper(m.SPBM), sum(m.SL), sum(m.JE) from RKD_MX m join RKD_ZB z on z.ID = m.ID "
        "where z.SH = 'T' group by upper(m.SPBM)"));
    QHash<QString, QPair<Decimal, Decimal>> want;
    while (expected.next()) {
        want[expected.value(0).toString()]
            = { Money::round(Decimal::fromVariant(expected.value(1)), 2),
                  Money::round(Decimal::fromVariant(expected.value(2)), 2) };
    }
    QSqlQuery rows = Db::query(
        QStringLiteral("select upper(SPBM), KCSL, KCJE, SCPH from KC_KCDTB order by SPBM"));
    QSet<QString> seen;
    while (rows.next()) {
        const QString g = rows.value(0).toString();
        // A second row for one upper-cased code means the case variants were posted as separate
        // stock.
        QVERIFY2(!seen.contains(g), qPrintable(QStringLiteral("two stock rows for ") + g));
        seen.insert(g);
        QCOMPARE(rows.value(3).toString(), QStringLiteral(" "));
        // Goods with no audited line expect 0 and 0. This covers a stock row left behind after all
        // its bills were un-audited.
        const auto w = want.value(g, { Decimal(0), Decimal(0) });
        QCOMPARE(Decimal::fromVariant(rows.value(1)).toString(2), w.first.toString(2));
        QCOMPARE(Decimal::fromVariant(rows.value(2)).toString(2), w.second.toString(2));
    }
    const Decimal audited = Decimal::fromVariant(
        Db::scalar(QStringLiteral("select sum(ZJE) from RKD_ZB where SH = 'T'")));
    const Decimal account = Decimal::fromVariant(
        Db::scalar(QStringLiteral("select LJJE from BM_GHS where BM = '001'")));
    // The supplier's running total must equal the rounded sum of the audited header totals.
    QCOMPARE(account.toString(2), Money::round(audited, 2).toString(2));
}

QProcess *startWorker(const DbTarget &target, double seconds, QObject *parent)
{
    return BillTest::startWorker(target, { QString::number(seconds) }, parent);
}

} // namespace

class tst_PostingConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void concurrentAudits_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("processes");
        // SQLite runs two workers and Postgres four, all on the same 50 bills.
        QTest::newRow("sqlite, two processes") << int(TestEnv::SQLite) << 2;
        QTest::newRow("postgres, four processes") << int(TestEnv::Postgres) << 4;
    }
    // Bills are stored before any worker starts. All workers run for 4 seconds at once, and each
    // gets up to 60 seconds to finish and report.
    void concurrentAudits()
    {
        QFETCH(int, backend);
        QFETCH(int, processes);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        storeBills();
        QObject owner;
        QList<QProcess *> workers;
        for (int i = 0; i < processes; ++i)
            workers << startWorker(env.target(), 4.0, &owner);
        int ok = 0;
        for (QProcess *p : workers) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
            for (const QByteArray &l : lines) {
                if (l.isEmpty())
                    continue;
                // Every refusal is the claim's plain message; nothing failed.
                QVERIFY2(l == "ok" || l == "claimed", l.constData());
                // Counts successes across all workers. A "claimed" line is accepted but does not
                // count.
                ok += l == "ok";
            }
        }
        // At least one success is required, so the totals check is not satisfied merely because no
        // bill was ever audited.
        QVERIFY(ok > 0);
        checkTotals();
    }

    void killedInTheMiddle_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Fifty rounds. Each round starts one worker with a 30-second budget and kills it 0 to 179 ms
    // after its first report, so the kill lands at random points inside postings.
    void killedInTheMiddle()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeBills();
        QObject owner;
        // The fixed seed makes the kill delays the same on every run.
        QRandomGenerator rng(20261214);
        constexpr int kills = 50;
        for (int k = 0; k < kills; ++k) {
            QProcess *p = startWorker(env.target(), 30.0, &owner);
            QVERIFY(p->waitForStarted());
            // Once it has posted, let it post a few more, then kill it wherever it is.
            QVERIFY(BillTest::waitForFirstReport(p));
            QTest::qWait(int(rng.bounded(180)));
            ::kill(pid_t(p->processId()), SIGKILL);
            // Waiting for the killed process before deleting it ensures no worker is still writing
            // when the next one starts.
            QVERIFY(p->waitForFinished(10000));
            delete p;
        }
        // Only SQLite gets a file-level check, since a writer killed mid-transaction leaves its
        // journal behind in the database file's directory.
        if (backend == TestEnv::SQLite) {
            QCOMPARE(Db::scalar(QStringLiteral("pragma integrity_check")).toString(),
                QStringLiteral("ok"));
        }
        // Each bill is posted whole or not at all: the totals hold.
        checkTotals();
        // At least one audit must have survived, so checkTotals compared real sums.
        QVERIFY(
            Db::scalar(QStringLiteral("select count(*) from RKD_ZB where SH = 'T'")).toInt() > 0);
    }
};

int main(int argc, char **argv)
{
    // The worker role is chosen before any QCoreApplication exists, because runWorker builds its
    // own.
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    QCoreApplication app(argc, argv);
    tst_PostingConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_postingconcurrency.moc"
