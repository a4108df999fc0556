/*
 * Each test runs once per backend row, skips a backend the environment lacks, and keeps a TestEnv
 * alive for its connection; statements are queued on a ServerBatch with add(), sent together by
 * run(), and read back through rowsAffected(), records(), failedIndex() and error(), each keyed by
 * the index add() returned. Plain QSqlQuery on the same connection supplies the expected values.
 * Each test creates T_BATCH afresh, and the helper below counts its rows to show which writes
 * survived.
 */
#include "database.h"
#include "dialect.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Statements sent together: the answers are those Qt's driver gives for the same rows, a failure
// stops the batch where it happened, and a transaction begins and ends inside batches.

namespace {

// Row count of T_BATCH read through Db::scalar on the main connection, so it also shows that Qt's
// own statements still work after a batch.
int count()
{
    return Db::scalar(QStringLiteral("select count(*) from T_BATCH")).toInt();
}

} // namespace

class tst_ServerBatch : public QObject
{
    Q_OBJECT

private slots:
    void pipelinedOnTheServerOnly_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void pipelinedOnTheServerOnly()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        // Only the Postgres rows are expected to report a pipelined batch.
        QCOMPARE(ServerBatch(Db::main()).isPipelined(), backend == TestEnv::Postgres);
    }

    void answersAsQtReadsThem_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void answersAsQtReadsThem()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        // The server and the local database get different column types for the same data, so the
        // check below covers each driver's own type mapping.
        const bool server = backend == TestEnv::Postgres;
        QVERIFY(Db::exec(QStringLiteral("create table T_BATCH (A %1, B integer, C %2, D date, "
                                        "E %3, F %4, G smallint)")
                             .arg(server ? QStringLiteral("citext") : QStringLiteral("text"),
                                 server ? QStringLiteral("numeric(18,3)") : QStringLiteral("real"),
                                 server ? QStringLiteral("timestamp")
                                        : QStringLiteral("datetime"),
                                 server ? QStringLiteral("bytea") : QStringLiteral("blob"))));
        const QDateTime stamp(QDate(2026, 12, 14), QTime(23, 59, 58, 125), Qt::UTC);
        ServerBatch batch(Db::main());
        const QString insert = QStringLiteral(
            "insert into T_BATCH (A, B, C, D, E, F, G) values (?, ?, ?, ?, ?, ?, ?)");
        // The first row mixes quotes, a question mark inside a value and a backslash, bytes
        // including zero and 0xff, and dialect-converted date and time values.
        batch.add(insert,
            { QStringLiteral("它's \"?\" \\ 1"), 7, 12.345, Db::dialect().dateValue(QDate(2027, 2, 28)),
                Db::dialect().dateTimeValue(stamp), QByteArray("\0\x01\xff'", 4), 1 });
        // Typed Nulls of every column, so the comparison below also covers the type a Null comes
        // back with.
        batch.add(insert,
            { QVariant(QMetaType(QMetaType::QString)), QVariant(QMetaType(QMetaType::Int)),
                QVariant(QMetaType(QMetaType::Double)), QVariant(QMetaType(QMetaType::QDate)),
                QVariant(QMetaType(QMetaType::QDateTime)),
                QVariant(QMetaType(QMetaType::QByteArray)), QVariant(QMetaType(QMetaType::Int)) });
        // A mark inside quotes is text, not a value.
        const int marks = batch.add(
            QStringLiteral("select '?' as Q, count(*) as N from T_BATCH where B = ?"), { 7 });
        QVERIFY2(batch.run(), qPrintable(batch.error().text()));
        // Index 0 is the first insert, which wrote one row.
        QCOMPARE(batch.rowsAffected(0), 1);
        QCOMPARE(batch.records(marks).size(), 1);
        // Looking up "q" finds the column named Q because QSqlRecord matches names
        // case-insensitively.
        QCOMPARE(batch.records(marks).first().value(QStringLiteral("q")).toString(),
            QStringLiteral("?"));
        // Only the first row has B = 7 (the second has a Null B), so the count is 1.
        QCOMPARE(batch.records(marks).first().value(QStringLiteral("N")).toInt(), 1);

        // Drops the queued statements and their answers; the two rows stay in the table.
        batch.clear();
        const QString select = QStringLiteral("select A, B, C, D, E, F, G from T_BATCH order by B");
        const int read = batch.add(select, {});
        // The limit of 5 exceeds the two rows, so both statements must give the same two rows.
        const int bound = batch.add(select + QStringLiteral(" limit ?"), { 5 });
        QVERIFY2(batch.run(), qPrintable(batch.error().text()));
        QSqlQuery q(Db::main());
        QVERIFY(q.exec(select));
        for (const int i : { read, bound }) {
            const QList<QSqlRecord> rows = batch.records(i);
            QCOMPARE(rows.size(), 2);
            // Rewinds the Qt query before each batch result so both are compared from the first
            // row.
            q.seek(-1);
            for (const QSqlRecord &row : rows) {
                QVERIFY(q.next());
                const QSqlRecord qt = q.record();
                QCOMPARE(row.count(), qt.count());
                for (int c = 0; c < qt.count(); ++c) {
                    const QString what = QStringLiteral("%1 of row %2").arg(qt.fieldName(c)).arg(
                        q.at());
                    // Names are compared case-insensitively because backends may fold a column
                    // name's case differently.
                    QVERIFY2(row.fieldName(c).compare(qt.fieldName(c), Qt::CaseInsensitive) == 0,
                        qPrintable(what));
                    // Null-ness, type id and value are checked separately so a failure message
                    // names which of them differs.
                    QVERIFY2(row.value(c).isNull() == qt.value(c).isNull(), qPrintable(what));
                    QVERIFY2(row.value(c).typeId() == qt.value(c).typeId(), qPrintable(what));
                    QVERIFY2(row.value(c) == qt.value(c), qPrintable(what));
                }
            }
        }
    }

    void failureStopsTheBatch_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void failureStopsTheBatch()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        QVERIFY(Db::exec(QStringLiteral("create table T_BATCH (B integer not null)")));
        ServerBatch batch(Db::main());
        const QString insert = QStringLiteral("insert into T_BATCH (B) values (?)");
        // The server takes a plain begin; the local database gets begin immediate.
        batch.add(Db::dialect().isServer() ? QStringLiteral("begin")
                                           : QStringLiteral("begin immediate"));
        batch.add(insert, { 1 });
        // Null into the not-null column fails: begin is index 0, the first insert 1, this one 2.
        batch.add(insert, { QVariant(QMetaType(QMetaType::Int)) });
        batch.add(insert, { 3 });
        QVERIFY(!batch.run());
        QCOMPARE(batch.failedIndex(), 2);
        QVERIFY(!batch.error().text().isEmpty());
        // Nothing after the failure ran; the transaction is rolled back whole.
        QVERIFY(Db::main().rollback());
        // Zero rows means the first insert went with the rollback and the third never ran.
        QCOMPARE(count(), 0);

        // The connection takes Qt's statements and batches again.
        batch.clear();
        batch.add(Db::dialect().isServer() ? QStringLiteral("begin")
                                           : QStringLiteral("begin immediate"));
        batch.add(insert, { 1 });
        batch.add(insert, { 2 });
        // The commit travels in the same batch as its begin, so two rows remain.
        batch.add(QStringLiteral("commit"));
        QVERIFY2(batch.run(), qPrintable(batch.error().text()));
        QCOMPARE(count(), 2);
    }

    // A forward-only statement of Qt's (as every kept statement is) leaves the client library
    // reading rows one by one for the next statement sent; a batch after it still gets every
    // row of its first statement (one it keeps prepared, or one without values), and sees its
    // failure.
    void rowsAfterAForwardOnlyStatement_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void rowsAfterAForwardOnlyStatement()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        QVERIFY(Db::exec(QStringLiteral("create table T_BATCH (B integer not null)")));
        for (int b : { 1, 2, 3 })
            QVERIFY(Db::exec(QStringLiteral("insert into T_BATCH (B) values (?)"), { b }));
        const QString select = QStringLiteral("select B from T_BATCH where B > ? order by B");
        // Runs a prepared statement of Qt's first, then a one-statement batch; a failed update is
        // only warned about so the batch is still tried, and the batch is returned already run.
        const auto afterQt = [](const QString &sql, const QVariantList &values) {
            QString error;
            if (!Db::preparedExec(Db::main(),
                    QStringLiteral("update T_BATCH set B = B where B < ?"), { 10 }, &error))
                qWarning("%s", qPrintable(error));
            ServerBatch batch(Db::main());
            batch.add(sql, values);
            batch.run();
            return batch;
        };
        // The same statement with a value is run twice, once after the other.
        for (int time = 1; time <= 2; ++time) {
            // B > 0 matches all three rows, so the first is 1 and the last is 3.
            const ServerBatch batch = afterQt(select, { 0 });
            QVERIFY2(batch.failedIndex() < 0, qPrintable(batch.error().text()));
            QCOMPARE(batch.records(0).size(), 3);
            QCOMPARE(batch.records(0).last().value(0).toInt(), 3);
            QCOMPARE(batch.records(0).first().value(0).toInt(), 1);
        }
        // A statement without values.
        const ServerBatch unnamed = afterQt(QStringLiteral("select B from T_BATCH order by B"), {});
        QVERIFY2(unnamed.failedIndex() < 0, qPrintable(unnamed.error().text()));
        QCOMPARE(unnamed.records(0).size(), 3);
        if (backend == TestEnv::Postgres) {
            // A failure after the first rows (the local database divides by zero into Null).
            const ServerBatch failing
                = afterQt(QStringLiteral("select 6 / (B - 2) from T_BATCH order by B"), {});
            QCOMPARE(failing.failedIndex(), 0);
            QVERIFY(!failing.error().text().isEmpty());
        }
        // The connection takes Qt's statements again.
        QCOMPARE(count(), 3);
    }

    // A transaction that failed in one batch is not reported committed by the next one.
    void commitOfAFailedTransactionFails()
    {
        // Runs only against the Postgres backend.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY(env.ok());
        QVERIFY(Db::exec(QStringLiteral("create table T_BATCH (B integer not null)")));
        ServerBatch batch(Db::main());
        batch.add(QStringLiteral("begin"));
        batch.add(QStringLiteral("insert into T_BATCH (B) values (?)"), { 1 });
        // Fails at index 2 inside the open transaction, which is left open but failed.
        batch.add(QStringLiteral("insert into T_BATCH (B) values (null)"));
        QVERIFY(!batch.run());
        batch.clear();
        batch.add(QStringLiteral("commit"));
        // The commit is the only statement of its batch, so its failure is at index 0; count()
        // then shows the first insert was not kept.
        QVERIFY(!batch.run());
        QCOMPARE(batch.failedIndex(), 0);
        QCOMPARE(count(), 0);
    }
};

// Builds a QCoreApplication without a GUI and runs every slot of the test.
QTEST_GUILESS_MAIN(tst_ServerBatch)
#include "tst_serverbatch.moc"
