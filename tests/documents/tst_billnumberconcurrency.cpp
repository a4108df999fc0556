/*
 * Runs several copies of this executable as tills that share one database and one user code, and
 * checks that bill numbers drawn at the same moment never mix two bills. main sends "--worker"
 * runs to runWorker, which alternates sales bills and purchase receipts until its time is up and
 * reports each save on stdout. The test starts the workers, waits for each one, and parses their
 * output into a table keyed by kind and then by number. It then compares that table with the
 * header and line tables. Every stored bill must match what exactly one till reported.
 */
#include "billmodel.h"
#include "billno.h"
#include "billtest.h"
#include "clock.h"
#include "database.h"
#include "purchasereceiptrules.h"
#include "salesrules.h"
#include "session.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Several tills logged in as the same user, saving new sales bills and purchase receipts as
// fast as they can, as real processes. The same executable is the worker:
//   tst_billnumberconcurrency --worker TARGET SECONDS TILL
// prints "saved KIND ID MARK LINES" per saved bill, "error TEXT" per failed save. Every line
// of a bill carries MARK and its line number in BZ, so a bill that got another till's lines
// shows.

namespace {

// Long enough for the tills to collide thousands of times; BRELNO_TILL_SECONDS runs longer.
double runSeconds()
{
    const double s = qEnvironmentVariable("BRELNO_TILL_SECONDS").toDouble();
    return s > 0 ? s : 3.0;
}

// The parent test inserts goods G1 before it starts any worker, so this row exists when each
// worker reads it once at startup.
QSqlRecord goodsRow()
{
    QSqlQuery q = Db::query(
        QStringLiteral("select BM,MC,TXM,XH,DW,SCCJ,JJ,LSJ,TDZ,TJF from BM_SP where BM = 'G1'"),
        {});
    q.next();
    return q.record();
}

// Expects argv[2] as the target, argv[3] as seconds and argv[4] as the till. With fewer than five
// arguments it exits with 2 before touching the database. A failed open prints an error line and
// exits with 1, which the parent's exit-code check catches.
int runWorker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    QString error;
    if (!Db::open(DbTarget::parse(QString::fromLocal8Bit(argv[2])), &error)) {
        fprintf(stdout, "error open %s\n", qPrintable(error.simplified()));
        return 1;
    }
    // Every worker logs in with the same user code, so all tills draw numbers as one user.
    Session session;
    session.CurrentUserCode = QStringLiteral("000");
    session.CurrentUserName = QStringLiteral("系统管理员");
    const double seconds = QByteArray(argv[3]).toDouble();
    const QString till = QString::fromLatin1(argv[4]);
    const QSqlRecord goods = goodsRow();
    BillModel sales(
        Sales::descriptor(std::make_shared<Sales::LineContext>(), QStringLiteral("QX-,10,14")));
    BillModel receipt(PurchaseReceipt::descriptor());
    QElapsedTimer clock;
    clock.start();
    // n counts attempts, including ones where no number was drawn, so marks within a till stay
    // unique but can skip values.
    for (int n = 0; clock.elapsed() < seconds * 1000; ++n) {
        // Even attempts build a sales bill and odd ones a purchase receipt, each reusing its own
        // model.
        BillModel &bill = n % 2 == 0 ? sales : receipt;
        const bool isSale = &bill == &sales;
        // An empty number is reported as an error line and nothing is saved for that attempt.
        const QString number = NextBillNumber(bill.descriptor().kind, &error);
        if (number.isEmpty()) {
            fprintf(stdout, "error %s\n", qPrintable(error.simplified()));
            continue;
        }
        bill.resetLineCounter();
        bill.startNew(number);
        bill.setHeader(QStringLiteral("CKBM"), QStringLiteral("001"));
        bill.setHeader(isSale ? QStringLiteral("KHBM") : QStringLiteral("GHSBM"),
            isSale ? QStringLiteral("999") : QStringLiteral("001"));
        const QString mark = till + QLatin1Char('-') + QString::number(n);
        // Gives 1 to 3 lines that vary with both n and the till. Till "2" at n = 3 gets 1 + (21 +
        // 2) % 3 = 3 lines.
        const int lines = 1 + (n * 7 + till.toInt()) % 3;
        for (int l = 0; l < lines; ++l) {
            const int row = bill.appendLine();
            bill.fillLine(row, goods);
            bill.setLineValue(
                row, QStringLiteral("BZ"), QString(mark + QLatin1Char('/') + QString::number(l)));
        }
        if (bill.save(&error))
            fprintf(stdout, "saved %s %s %s %d\n", qPrintable(bill.descriptor().kind),
                qPrintable(bill.id()), qPrintable(mark), lines);
        else
            fprintf(stdout, "error %s\n", qPrintable(error.simplified()));
        // Flushing after each bill sends every result line to the pipe as soon as it is written.
        fflush(stdout);
    }
    return 0;
}

// Records what one till claimed it saved under a number: its mark and line count, from which the
// expected BZ values are rebuilt.
struct Saved
{
    QString mark;
    int lines = 0;
};

} // namespace

class tst_BillNumberConcurrency : public QObject
{
    Q_OBJECT

private slots:
    // SQLite runs three processes against one file; Postgres runs four.
    void tillsOfOneUserSaveNewBills_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("processes");
        QTest::newRow("sqlite, three processes on one file") << int(TestEnv::SQLite) << 3;
        QTest::newRow("postgres, four processes") << int(TestEnv::Postgres) << 4;
    }
    void tillsOfOneUserSaveNewBills()
    {
        QFETCH(int, backend);
        QFETCH(int, processes);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // Must happen before the workers start, because each worker reads G1 when it starts.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LSJ, LB) values ('G1', "
                                        "'x', 4, 10, '01')")));

        // Parent of the worker QProcess objects, so they are destroyed when this test function
        // returns.
        QObject owner;
        QList<QProcess *> workers;
        for (int i = 0; i < processes; ++i)
            workers << BillTest::startWorker(
                env.target(), { QString::number(runSeconds()), QString::number(i + 1) }, &owner);
        // kind -> number -> what the till saved under it
        QHash<QString, QHash<QString, Saved>> saved;
        QStringList errors;
        int savedCount = 0;
        for (QProcess *p : workers) {
            // Workers are awaited one after another, each allowed the run time plus a two-minute
            // margin.
            QVERIFY(p->waitForFinished(int(runSeconds() * 1000) + 120000));
            QCOMPARE(p->exitCode(), 0);
            for (const QByteArray &l : p->readAllStandardOutput().split('\n')) {
                if (l.isEmpty())
                    continue;
                const QStringList f = QString::fromUtf8(l).split(QLatin1Char(' '));
                // Any line that is not a five-field "saved" report, including every "error" line,
                // counts as a failure.
                if (f.first() != QLatin1String("saved") || f.size() != 5) {
                    errors << QString::fromUtf8(l);
                    continue;
                }
                // The same kind and number reported by two saves fails at once.
                QVERIFY2(!saved[f.at(1)].contains(f.at(2)),
                    qPrintable(QStringLiteral("two tills told they saved %1").arg(f.at(2))));
                saved[f.at(1)][f.at(2)] = Saved { f.at(3), f.at(4).toInt() };
                ++savedCount;
            }
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.mid(0, 5).join(QLatin1Char('\n'))));
        // Requires at least ten saves per process, so a run that barely saved anything does not
        // pass.
        QVERIFY2(savedCount >= processes * 10, qPrintable(QString::number(savedCount)));
        qInfo("%d bills saved by %d tills", savedCount, processes);

        for (const auto &[kind, header, lines] : { std::tuple { "XSD", "XSD_ZB", "XSD_MX" },
                 std::tuple { "RKD", "RKD_ZB", "RKD_MX" } }) {
            const QHash<QString, Saved> &ofKind = saved[QString::fromLatin1(kind)];
            // Every stored bill is one that a till saved, and nothing else.
            QCOMPARE(
                Db::scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(header)))
                    .toInt(),
                int(ofKind.size()));
            QHash<QString, QStringList> stored;
            // Ordering by BZ puts each bill's lines in line order. A bill has at most three lines,
            // so the suffixes /0 to /2 sort the same as text and as numbers.
            QSqlQuery q = Db::query(
                QStringLiteral("select ID, BZ from %1 order by ID, BZ").arg(QLatin1String(lines)),
                {});
            while (q.next())
                stored[q.value(0).toString()] << q.value(1).toString();
            // Every reported bill must have lines, and no stored lines may belong to an unreported
            // number.
            QCOMPARE(stored.size(), ofKind.size());
            for (auto it = ofKind.cbegin(); it != ofKind.cend(); ++it) {
                QStringList expected;
                for (int l = 0; l < it->lines; ++l)
                    expected << it->mark + QLatin1Char('/') + QString::number(l);
                // A line taken from another till's bill, or a missing line, shows up here as a
                // mismatch in the mark or the count.
                QCOMPARE(stored.value(it.key()), expected);
            }
        }
    }
};

int main(int argc, char **argv)
{
    // Worker runs skip QTest entirely, so qExec never sees the worker arguments.
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    QCoreApplication app(argc, argv);
    tst_BillNumberConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_billnumberconcurrency.moc"
