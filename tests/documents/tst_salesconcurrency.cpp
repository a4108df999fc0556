/*
 * Runs one sales-bill audit test with several real processes on a shared database. The test stores
 * 80 bills of 10.00 for one member whose stored value covers 15 of them. It then starts its own
 * executable once per process in worker mode. Each worker audits an interleaved slice of the bills
 * and prints one result line per bill. The parent adds up those lines and checks that the bill
 * headers, the member account and the stock row all agree with the number of successful audits.
 */
#include "billtest.h"
#include "database.h"
#include "posting.h"
#include "salesrules.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

// Several tills selling the same goods and paying from the same member's stored value at once,
// as real processes. The same executable is the worker:
//   tst_salesconcurrency --worker TARGET FIRST STEP
// audits the sales bills FIRST, FIRST + STEP, ... and prints one line per bill.

namespace {

// Bills are S000 to S079. Only 15 can be paid, so at least 65 audits must come back refused
// however the workers interleave.
constexpr int billCount = 80;
constexpr int startingBalance = 150; // enough for 15 bills of 10.00
const Decimal billAmount = Decimal(10);

// Pads to three digits, so 7 gives S007 and 79 gives S079. The parent and every worker derive the
// same id from the same index.
QString billId(int i)
{
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

// argv[1] is --worker, argv[2] the database target, and argv[3] and argv[4] are first and step.
// Missing arguments return 2 and a failed open returns 1. The parent fails the test on any nonzero
// exit code.
int runWorker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    QString error;
    if (!Db::open(DbTarget::parse(QString::fromLocal8Bit(argv[2])), &error)) {
        // The open error is printed to stdout so it reaches the parent, which rejects any line
        // other than ok or refused.
        fprintf(stdout, "error open %s\n", qPrintable(error));
        return 1;
    }
    const Posting::PostingRule rule = Sales::postingRule();
    const int first = QByteArray(argv[3]).toInt();
    const int step = QByteArray(argv[4]).toInt();
    // With first = 1 and step = 4 this audits S001, S005, ..., S077. Workers 0 to step-1 together
    // cover each bill exactly once.
    for (int i = first; i < billCount; i += step) {
        const Posting::Result r = Posting::post(rule, billId(i), Posting::Action::Audit);
        // Only the stored-value refusal counts as refused. Any other error is simplified to a
        // single line so it cannot break the parent's line-by-line parsing.
        if (r.ok)
            fprintf(stdout, "ok\n");
        else if (r.error == Sales::notEnoughStoredValue)
            fprintf(stdout, "refused\n");
        else
            fprintf(stdout, "error %s\n", qPrintable(r.error.simplified()));
        // Flushing after each bill keeps lines already printed from staying in the buffer if the
        // worker stops early.
        fflush(stdout);
    }
    return 0;
}

// Seeds goods G1 with a stock row of 1000 units worth 4000, member M1 holding startingBalance, and
// billCount unaudited bills (SH 'F'). Each bill is one unit of G1 at 10.
void storeBills()
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LSJ, LB) values ('G1', 'x', "
                                    "4, 10, '01')")));
    QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, "
                                    "JCSL) values ('001', 'G1', ' ', 1000, 4000, 4, 0)")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHYE, ZHQK, LJXF, ZJF, DXJF, "
                                    "SYJF, TSJ) values ('M1', 'x', ?, 0, 0, 0, 0, 0, 0)"),
        { startingBalance }));
    for (int i = 0; i < billCount; ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, RQ, KHBM, KHMC, ZSL, ZJE, SS, "
                                        "SS_CZ, SS_SK, SS_DJQ, ZL, SK, QK, HK, JF, SH, CKBM, MS) "
                                        "values (?, ?, 'M1', 'x', 1, ?, 0, ?, 0, 0, 0, 0, 0, 0, "
                                        "10, 'F', '001', 1)"),
            { billId(i), Db::dialect().dateValue(QDate(2026, 12, 14)), billAmount.toVariant(),
                billAmount.toVariant() }));
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_MX (ID, DJXH, SPBM, SCPH, SL, DJ, JE, JJ) "
                                        "values (?, 1, 'G1', ' ', 1, 10, 10, 4)"),
            { billId(i) }));
    }
}

// first and step are the two values runWorker reads as the start and stride of its slice.
QProcess *startWorker(const DbTarget &target, int first, int step, QObject *parent)
{
    return BillTest::startWorker(target, { QString::number(first), QString::number(step) }, parent);
}

} // namespace

class tst_SalesConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void tillsShareGoodsAndStoredValue_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("processes");
        QTest::newRow("sqlite, two processes") << int(TestEnv::SQLite) << 2;
        QTest::newRow("postgres, four processes") << int(TestEnv::Postgres) << 4;
    }
    void tillsShareGoodsAndStoredValue()
    {
        QFETCH(int, backend);
        QFETCH(int, processes);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        storeBills();
        // Every worker QProcess is created with owner as its parent object.
        QObject owner;
        QList<QProcess *> workers;
        // Process i starts at bill i and advances by the process count. With four processes,
        // worker 2 audits S002, S006, ..., S078.
        for (int i = 0; i < processes; ++i)
            workers << startWorker(env.target(), i, processes, &owner);
        int ok = 0;
        int refused = 0;
        for (QProcess *p : workers) {
            // Output is read only after a worker exits. Each worker gets up to two minutes.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            // Splitting leaves an empty piece after the final newline, which the check below
            // skips.
            for (const QByteArray &l : p->readAllStandardOutput().split('\n')) {
                if (l.isEmpty())
                    continue;
                QVERIFY2(l == "ok" || l == "refused", l.constData());
                ok += l == "ok";
                refused += l == "refused";
            }
        }
        // Exactly as many bills as the balance pays for, and not one more.
        QCOMPARE(ok, startingBalance / 10);
        // Every bill produced exactly one line, so no audit was lost or reported twice.
        QCOMPARE(ok + refused, billCount);
        const int audited
            = Db::scalar(QStringLiteral("select count(*) from XSD_ZB where SH = 'T'")).toInt();
        // Headers marked SH = 'T' must match the ok lines, so no refused audit left the bill
        // marked as audited.
        QCOMPARE(audited, ok);
        // Rounding to two places and printing as text makes the comparison independent of how each
        // backend returns numeric columns.
        auto value = [](const char *sql) {
            return Money::round(Decimal::fromVariant(Db::scalar(QString::fromLatin1(sql))), 2)
                .toString(2);
        };
        // 15 audits of 10.00 out of 150 leave exactly 0.00. LJXF and ZJF each rise by 10 per
        // audited bill.
        QCOMPARE(value("select ZHYE from BM_KH where BM = 'M1'"), QStringLiteral("0.00"));
        QCOMPARE(
            value("select LJXF from BM_KH where BM = 'M1'"), Decimal(audited * 10).toString(2));
        QCOMPARE(value("select ZJF from BM_KH where BM = 'M1'"), Decimal(audited * 10).toString(2));
        // Each audited bill removes one unit worth 4. After 15 audits the row holds 985 units
        // worth 3940.
        QCOMPARE(value("select KCSL from KC_KCDTB where SPBM = 'G1'"),
            Decimal(1000 - audited).toString(2));
        QCOMPARE(value("select KCJE from KC_KCDTB where SPBM = 'G1'"),
            Decimal(4000 - 4 * audited).toString(2));
    }
};

int main(int argc, char **argv)
{
    // The worker path is chosen before QTest parses the arguments, so --worker never reaches
    // qExec.
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    QCoreApplication app(argc, argv);
    tst_SalesConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_salesconcurrency.moc"
