/*
 * Runs the maintenance operations on a real database built by TestEnv: restoring from a backup or
 * a hand-copied file, refusing bad files, compaction, reconnecting, the upgrade script and the two
 * initialisation modes. Each test builds its own TestEnv, seeds rows through Db::exec, and then
 * checks row counts and values with the count helper or Db::scalar. The upgrade test uses
 * makeOldDatabase to strip the fresh schema back. It then uses describeSchema to compare the
 * upgraded result with the schema captured before stripping.
 */
#include "apppaths.h"
#include "backup.h"
#include "database.h"
#include "session.h"
#include "maintenance.h"
#include "schema.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace Maintenance;

namespace {

// Shorthand for count(*) queries: the scalar result of Db::scalar, read as an int.
int count(const QString &sql, const QVariantList &values = {})
{
    return Db::scalar(sql, values).toInt();
}

// Every table's columns with type, nullability and default, sorted: two databases with the same
// description have the same schema whatever order the columns were added in.
QStringList describeSchema()
{
    QStringList out;
    const Dialect d = Db::dialect();
    QStringList tables = d.existingTables(Db::main());
    tables.sort();
    for (const QString &t : tables) {
        QStringList cols;
        QSqlQuery q(Db::main());
        if (d.isServer()) {
            q.prepare("select column_name, data_type, is_nullable, coalesce(column_default, ''), "
                      "coalesce(numeric_scale, -1) from information_schema.columns "
                      "where table_schema = current_schema() and table_name = ?");
            q.addBindValue(t);
            q.exec();
        } else {
            q.exec(QStringLiteral("select name, type, \"notnull\", coalesce(dflt_value, ''), pk "
                                  "from pragma_table_info('%1')")
                       .arg(t));
        }
        while (q.next()) {
            QStringList parts;
            // All five fields are lower-cased and joined with '|'. For example, a SQLite column
            // (BM, VARCHAR(20), 1, '', 0) becomes "bm|varchar(20)|1||0", and a null default reads
            // as the empty field.
            for (int i = 0; i < 5; ++i)
                parts << q.value(i).toString().toLower();
            cols << parts.join('|');
        }
        cols.sort();
        out << t + ": " + cols.join(", ");
    }
    return out;
}

// makeOldDatabase deletes these GG_DJ rows, and the upgrade test then expects the script to bring
// the GG_DJ row count back to its earlier value.
const QStringList upgradePrintKeys = { "TXMBQ", "bb_jxchz", "CZD", "BB_LSZ", "TXM" };

// Turns the fresh database into one of the version before the upgrade's changes.
void makeOldDatabase()
{
    // Tables the upgrade creates are dropped whole. Each entry of upgradeColumns is "TABLE.COLUMN"
    // and is split on the dot into p[0] and p[1].
    for (const QString &t : upgradeTables())
        QVERIFY2(Db::exec("DROP TABLE " + t), qPrintable(t));
    for (const QString &tc : upgradeColumns()) {
        const QStringList p = tc.split('.');
        // An older database had no index on the column (PostgreSQL drops it with the column;
        // SQLite refuses to drop an indexed one).
        if (!Db::dialect().isServer()) {
            // Matches index SQL with the column name directly inside parentheses, e.g. "%(KHBM)%"
            // for a column KHBM. All names are collected before any DROP INDEX runs, so nothing is
            // dropped while the select is still being read.
            QSqlQuery q = Db::query("select name from sqlite_master where type = 'index' and "
                                    "tbl_name = ? collate nocase and sql like ?",
                { p[0], QString("%(" + p[1] + ")%") });
            QStringList indexes;
            while (q.next())
                indexes << q.value(0).toString();
            for (const QString &index : indexes)
                QVERIFY(Db::exec("DROP INDEX " + index));
        }
        // DROP COLUMN is used on both backends; on failure the database's message follows the
        // TABLE.COLUMN in the test output.
        QString err;
        QVERIFY2(
            Db::exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(p[0], p[1]), {}, &err),
            qPrintable(tc + ": " + err));
    }
    for (const QString &k : upgradePrintKeys)
        QVERIFY(Db::exec("delete from GG_DJ where DM = ?", { k }));
}

// Inserts one row per table carrying only the given ID, so every other column of those tables must
// take a default or null. A failing table is named in the message.
void insertIds(const QStringList &tables, const QString &id)
{
    for (const QString &t : tables)
        QVERIFY2(Db::exec(QStringLiteral("insert into %1 (ID) values (?)").arg(t), { id }),
            qPrintable(t));
}

// Business-document tables that both initialisation modes are expected to empty; each gets a "B1"
// row before the run and must count zero after it.
const QStringList billTables = { "RKD_ZB", "RKD_MX", "SKD_ZB", "SKD_MX", "FKD_ZB", "FKD_MX",
    "THD_ZB", "THD_MX", "XSD_ZB", "XSD_MX", "XTD_ZB", "XTD_MX", "ZCD_ZB", "SRD_ZB", "PDD_ZB",
    "PDD_MX", "CZD_ZB", "DJF_MX", "DJF_ZB" };

} // namespace

// Restore, compaction, the upgrade script and the initialisation lists, on the database itself.
class tst_Maintenance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupThenRestoreGivesBackTheData()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(
            Db::exec("insert into BM_SP (BM, MC, LSJ) values (?, ?, ?)", { "A1", "苹果", 3.5 }));
        const QString backup = env.home() + "/backup/20260101.bak";
        QDir().mkpath(env.home() + "/backup");
        QString err;
        // The copy is taken while A1 exists. The delete and the B2 insert below happen only in the
        // live database, so after the restore A1 must be back and B2 gone.
        QVERIFY2(Backup::copyCurrentDatabase(backup, &err), qPrintable(err));

        QVERIFY(Db::exec("delete from BM_SP where BM = ?", { "A1" }));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "B2", "香蕉" }));

        QVERIFY2(restoreDatabase(backup, &err), qPrintable(err));
        QVERIFY(Db::isOpen());
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = ?", { "A1" }).toString(), "苹果");
        QCOMPARE(count("select count(*) from BM_SP where BM = ?", { "B2" }), 0);
        // The connection in use is the restored file, and it takes writes.
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "C3", "梨" }));
        // Two rows, the restored A1 and the new C3, which also shows the backup held no other
        // BM_SP rows.
        QCOMPARE(count("select count(*) from BM_SP"), 2);
        // Neither working file named after the database with .restore or .before-restore may be
        // left behind after a successful restore.
        QVERIFY(!QFile::exists(AppPaths::databaseFile() + ".restore"));
        QVERIFY(!QFile::exists(AppPaths::databaseFile() + ".before-restore"));
        // The backup itself is untouched by the restore and the use after it.
        QVERIFY(checkDatabaseFile(backup, &err));
    }

    void restoreTakesAPlainCopyOfTheDatabaseFile()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "A1", "苹果" }));
        // A file copied by hand while the program was closed: still in WAL mode.
        const DbTarget target = Db::currentTarget();
        // currentTarget is saved before closing, so Db::open can reopen the same database once the
        // file has been copied.
        Db::close();
        const QString copy = env.home() + "/copied.bak";
        QVERIFY(QFile::copy(AppPaths::databaseFile(), copy));
        QString err;
        QVERIFY2(Db::open(target, &err), qPrintable(err));
        QVERIFY(Db::exec("delete from BM_SP"));

        // The restore must bring A1 back from the copy, although the live database had it deleted.
        QVERIFY2(restoreDatabase(copy, &err), qPrintable(err));
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = ?", { "A1" }).toString(), "苹果");
        // The chosen file is left exactly as it was, without side files.
        QVERIFY(!QFile::exists(copy + "-wal"));
        QVERIFY(!QFile::exists(copy + "-shm"));
    }

    void restoreRefusesABadFile_data()
    {
        // There are four rejected inputs: text that is not a database, an empty file, a file that
        // begins with the SQLite header but stops a few bytes later, and a real SQLite file
        // holding only its own table T. The last row's content is empty because that file is built
        // by the test through a second connection.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("foreignDatabase");
        QTest::newRow("not a database")
            << QByteArray("这不是账套 garbage garbage garbage") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("truncated database") << QByteArray("SQLite format 3\0\x10\0", 19) << false;
        QTest::newRow("database of another program") << QByteArray() << true;
    }
    void restoreRefusesABadFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, foreignDatabase);
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "A1", "苹果" }));
        const QString bad = env.home() + "/bad.bak";
        if (foreignDatabase) {
            // A separate named connection creates the foreign file, so the main connection stays
            // on the test database.
            QVERIFY(Db::openNamed("foreign", DbTarget::file(bad), nullptr, true));
            QVERIFY(Db::exec(
                QSqlDatabase::database("foreign", false), "create table T (A int)", {}, nullptr));
            // The named connection is closed and removed before the restore, so it no longer holds
            // the file. database() is called with open set to false so it does not reopen the file
            // just to close it.
            QSqlDatabase::database("foreign", false).close();
            QSqlDatabase::removeDatabase("foreign");
        } else {
            // f is closed when it leaves this block, which flushes the content before
            // restoreDatabase reads the file.
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QString err;
        // Every refusal must come with a message, and the live database must still hold A1 and
        // accept a write.
        QVERIFY(!restoreDatabase(bad, &err));
        QVERIFY(!err.isEmpty());
        QVERIFY(Db::isOpen());
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = ?", { "A1" }).toString(), "苹果");
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "B2", "香蕉" }));
    }

    void restoreOfAMissingFileOrTheFileInUseIsRefused()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QString err;
        // Both a path that does not exist and the path of the database in use are refused.
        QVERIFY(!restoreDatabase(env.home() + "/none.bak", &err));
        QVERIFY(!restoreDatabase(AppPaths::databaseFile(), &err));
        QVERIFY(Db::isOpen());
        // Nothing inserts into BM_YG here, so a positive count shows the fresh database's employee
        // rows are still in place after both refusals.
        QVERIFY(count("select count(*) from BM_YG") > 0);
    }

    void networkEditionRefusesRestoreAndCompaction()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QString err;
        QVERIFY(!restoreDatabase(env.home() + "/x.bak", &err));
        // On PostgreSQL both operations are refused with a message containing the quoted phrase,
        // and neither refusal closes the connection. reconnect is then checked on the server
        // backend.
        QVERIFY(err.contains("网络版"));
        QVERIFY(!compactDatabase(&err));
        QVERIFY(err.contains("网络版"));
        QVERIFY(Db::isOpen());
        QVERIFY2(reconnect(&err), qPrintable(err));
        QVERIFY(count("select count(*) from BM_YG") > 0);
    }

    void compactionKeepsTheData()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // 200 rows with a 200-character BZ fill pages that the delete then frees. BM like '1%'
        // matches 1, 10-19 and 100-199, so 111 rows go and 89 of the inserted rows stay. left is
        // counted rather than fixed, so any rows the fresh database already had are included.
        for (int i = 0; i < 200; ++i)
            QVERIFY(Db::exec("insert into BM_SP (BM, MC, BZ) values (?, ?, ?)",
                { QString::number(i), "商品", QString(200, 'x') }));
        QVERIFY(Db::exec("delete from BM_SP where BM like '1%'"));
        const int left = count("select count(*) from BM_SP");
        QString err;
        QVERIFY2(compactDatabase(&err), qPrintable(err));
        QCOMPARE(count("select count(*) from BM_SP"), left);
        // A write after compaction shows the connection is usable again.
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "new", "新" }));
    }

    void reconnectOpensTheSameDatabase()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values (?, ?)", { "A1", "苹果" }));
        QString err;
        // The row was inserted through the old connection, so reading it through the new one shows
        // reconnect reached the same database.
        QVERIFY2(reconnect(&err), qPrintable(err));
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = ?", { "A1" }).toString(), "苹果");
    }

    void upgradeBringsAnOldDatabaseToTheCurrentSchema_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void upgradeBringsAnOldDatabaseToTheCurrentSchema()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // The schema and the GG_DJ row count are taken from the fresh database before it is made
        // old; they are the targets the upgrade must reach.
        const QStringList current = describeSchema();
        const int printFormats = count("select count(*) from GG_DJ");

        makeOldDatabase();
        // A QVERIFY inside makeOldDatabase only returns from that helper. The test therefore
        // checks for a recorded failure here before going on with a half-stripped database.
        if (QTest::currentTestFailed())
            return;
        // Makes sure the stripping really changed the schema; otherwise the equality after the
        // upgrade would prove nothing.
        QVERIFY(describeSchema() != current);
        // Rows of the old version whose new columns the upgrade fills.
        QVERIFY(Db::exec("insert into RKD_MX (ID, DJ) values (?, ?)", { "R1", 5 }));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC) values (?, ?)", { "K1", "张三" }));

        // The script is built for the current dialect and run on the main connection, and each
        // line's outcome is kept in the RunReport's steps.
        const QStringList script = upgradeScript(Db::dialect());
        RunReport first = runUpgrade(script, Db::main());
        QVERIFY2(first.ok(), qPrintable(first.failureText()));
        QCOMPARE(describeSchema(), current);
        // A look-up column the script added gets its index too.
        QVERIFY(Db::dialect().indexedColumns(Db::main(), "CZD_ZB").contains("khbm"));
        // Matching the count taken before stripping means the script put back the deleted GG_DJ
        // rows and added no others.
        QCOMPARE(count("select count(*) from GG_DJ"), printFormats);
        QCOMPARE(Db::scalar("select DZ from GG_DJ where DM = ?", { "BB_LSZ" }).toString(),
            "流水账打印格式1.frf");
        QCOMPARE(Db::scalar("select MC from GG_DJ where DM = ?", { "TXM" }).toString(),
            "条形码打印格式");
        // New columns are filled on rows that existed before the upgrade. R1 gets ZK 1 and a ZQDJ
        // equal to the DJ of 5 it was inserted with, and K1 gets JSRJF 0.
        QCOMPARE(Db::scalar("select ZK from RKD_MX where ID = ?", { "R1" }).toDouble(), 1.0);
        QCOMPARE(Db::scalar("select ZQDJ from RKD_MX where ID = ?", { "R1" }).toDouble(), 5.0);
        QCOMPARE(Db::scalar("select JSRJF from BM_KH where BM = ?", { "K1" }).toDouble(), 0.0);

        // A second run changes nothing and skips every table and column.
        QVERIFY(Db::exec("update RKD_MX set ZK = 0.8 where ID = ?", { "R1" }));
        RunReport second = runUpgrade(script, Db::main());
        QVERIFY2(second.ok(), qPrintable(second.failureText()));
        // Only statements starting with CREATE TABLE or ALTER TABLE are checked for
        // AlreadyPresent. The other steps just have to leave the schema, the print formats and ZK
        // as the checks below expect.
        for (const StepResult &s : second.steps) {
            const QString sql = s.statement.toUpper();
            if (sql.startsWith("CREATE TABLE") || sql.startsWith("ALTER TABLE"))
                QVERIFY2(s.outcome == StepResult::AlreadyPresent, qPrintable(s.statement));
        }
        QCOMPARE(describeSchema(), current);
        QCOMPARE(count("select count(*) from GG_DJ"), printFormats);
        QCOMPARE(Db::scalar("select ZK from RKD_MX where ID = ?", { "R1" }).toDouble(), 0.8);
    }

    void upgradeScriptAddsEveryColumnOnItsOwnLine()
    {
        // Checked for both dialects without opening any database, since upgradeScript takes only
        // the Dialect.
        for (const Dialect &d : { Dialect(Dialect::SQLite), Dialect(Dialect::Postgres) }) {
            const QStringList script = upgradeScript(d);
            // The script carries comment lines starting with //, which runUpgrade records as
            // Comment steps.
            QVERIFY(script.contains("//充值单加仓库名"));
            for (const QString &line : script) {
                // No ALTER TABLE line may contain ", ", so each ALTER step in a RunReport concerns
                // exactly one column.
                if (line.startsWith("ALTER TABLE"))
                    QVERIFY2(!line.contains(", "), qPrintable(line));
            }
            for (const QString &tc : upgradeColumns()) {
                const QStringList p = tc.split('.');
                // The trailing space in the pattern keeps a column such as ZK from also matching a
                // longer name like ZKX. Exactly one match means each column is added once.
                QVERIFY2(
                    script.filter(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 ").arg(p[0], p[1]))
                            .size()
                        == 1,
                    qPrintable(tc));
            }
        }
    }

    void upgradeReportsAFailingLineAndGoesOn()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // The four lines give the four outcomes: a // comment, an empty line, a statement on a
        // missing table and a valid update.
        const RunReport r
            = runUpgrade({ "// a note", "", "ALTER TABLE NO_SUCH ADD COLUMN X INTEGER",
                             "UPDATE BM_KH SET JSRJF = 0 WHERE JSRJF IS NULL" },
                Db::main());
        QCOMPARE(r.steps.size(), 4);
        QCOMPARE(r.steps[0].outcome, StepResult::Comment);
        QVERIFY(!r.steps[0].ok()); // a comment row stays unticked, without counting as a failure
        QCOMPARE(r.steps[1].outcome, StepResult::Nothing);
        // The update after the failed line still runs, so one failing line does not stop the
        // upgrade.
        QCOMPARE(r.steps[2].outcome, StepResult::Failed);
        QCOMPARE(r.steps[3].outcome, StepResult::Ran);
        // ok() is false because of the single failure, and failureText names the failing
        // statement's table.
        QVERIFY(!r.ok());
        QCOMPARE(r.failures().size(), 1);
        QVERIFY(r.failureText().contains("NO_SUCH"));
    }

    void initialisationClearsExactlyItsTables_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("mode");
        // Two backends times two modes give four rows, named e.g. "sqlite business documents".
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s business documents", bn) << b << int(InitMode::BusinessDocuments);
            QTest::addRow("%s all data", bn) << b << int(InitMode::AllData);
        }
    }
    void initialisationClearsExactlyItsTables()
    {
        QFETCH(int, backend);
        QFETCH(int, mode);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // Seeds one row in each table of interest: the bill tables to be emptied, the tables to be
        // left alone, stock, goods and categories, and a supplier and a member with non-zero
        // totals.
        insertIds(billTables, "B1");
        insertIds({ "DBD_ZB", "JCD_ZB", "JF_XG" }, "B1");
        QVERIFY(Db::exec("insert into DBD_MX (ID, SPBM, DJXH) values ('B1', 'S1', 1)"));
        QVERIFY(Db::exec("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL) values ('001','S1','',3)"));
        QVERIFY(
            Db::exec("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values ('000','XSD','20260101',3)"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        QVERIFY(Db::exec("insert into BM_SPLB (BM, MC) values ('L1', '水果')"));
        QVERIFY(Db::exec("insert into BM_GHS (BM, MC, ZHQK) values ('G1', '供货商', 50)"));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC, ZHYE, ZHQK, ZJF, SYJF, DXJF, LJXF) "
                         "values ('K1', '会员', 10, 20, 30, 40, 50, 60)"));
        // These counts are read before the run rather than fixed, because the fresh database
        // already holds employees, warehouses and member levels.
        const int employees = count("select count(*) from BM_YG");
        const int warehouses = count("select count(*) from BM_CK");
        const int levels = count("select count(*) from BM_KHJB");

        const InitMode m = InitMode(mode);
        // Running twice checks that initialisation on already-empty tables still succeeds, and
        // that each run reports one step per statement of the mode.
        for (int run = 0; run < 2; ++run) {
            const RunReport r = runInitialisation(m, Db::main());
            QVERIFY2(r.ok(), qPrintable(r.failureText()));
            QCOMPARE(r.steps.size(), initialisationStatements(m).size());
        }

        for (const QString &t : billTables)
            QVERIFY2(count("select count(*) from " + t) == 0, qPrintable(t));
        QCOMPARE(count("select count(*) from KC_KCDTB"), 0);
        // These tables keep their one seeded row in both modes.
        for (const QString &t : { "DBD_ZB", "DBD_MX", "JCD_ZB", "JF_XG", "GG_XZ" })
            QVERIFY2(count(QStringLiteral("select count(*) from %1").arg(t)) == 1, qPrintable(t));
        QCOMPARE(count("select count(*) from BM_YG"), employees);
        QCOMPARE(count("select count(*) from BM_CK"), warehouses);
        QCOMPARE(count("select count(*) from BM_KHJB"), levels);

        // BusinessDocuments keeps goods and categories, zeroes the six totals of member K1 and
        // leaves the supplier's ZHQK of 50. AllData empties goods and categories and ends with
        // exactly one customer, code 999, and one supplier, code 001, whose names are checked.
        if (m == InitMode::BusinessDocuments) {
            QCOMPARE(count("select count(*) from BM_SP"), 1);
            QCOMPARE(count("select count(*) from BM_SPLB"), 1);
            QCOMPARE(count("select count(*) from BM_KH where BM = 'K1' and ZHYE = 0 and ZHQK = 0 "
                           "and ZJF = 0 and SYJF = 0 and DXJF = 0 and LJXF = 0"),
                1);
            QCOMPARE(Db::scalar("select ZHQK from BM_GHS where BM = 'G1'").toDouble(), 50.0);
        } else {
            QCOMPARE(count("select count(*) from BM_SP"), 0);
            QCOMPARE(count("select count(*) from BM_SPLB"), 0);
            QCOMPARE(count("select count(*) from BM_KH"), 1);
            QCOMPARE(Db::scalar("select MC from BM_KH where BM = '999'").toString(), "普通客户");
            QCOMPARE(count("select count(*) from BM_GHS"), 1);
            QCOMPARE(Db::scalar("select MC from BM_GHS where BM = '001'").toString(), "通用供货商");
        }
    }

    void initialisationThatFailsChangesNothing()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // There are rows in RKD_ZB and XSD_ZB and no SRD_ZB table at all, so the delete on SRD_ZB
        // is the one step that fails.
        insertIds({ "RKD_ZB", "XSD_ZB" }, "B1");
        QVERIFY(Db::exec("drop table SRD_ZB"));
        const RunReport r = runInitialisation(InitMode::BusinessDocuments, Db::main());
        QVERIFY(!r.ok());
        // Because the run is not committed, the deletes on RKD_ZB and XSD_ZB are undone with it
        // and both tables still count 1. The failing statement is reported in lower case.
        QVERIFY(!r.committed);
        QCOMPARE(r.failures().size(), 1);
        QCOMPARE(r.failures().first().statement, "delete from srd_zb");
        QVERIFY(r.failureText().contains("srd_zb"));
        QCOMPARE(count("select count(*) from RKD_ZB"), 1);
        QCOMPARE(count("select count(*) from XSD_ZB"), 1);
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// tst_Maintenance is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Maintenance)
#include "tst_maintenance.moc"
