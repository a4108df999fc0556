/*
 * Checks the schema a fresh database gets on each TestEnv backend: the tables and columns in
 * schema_expected.txt, stock-row uniqueness, seed rows, and indexes for the look-ups in lookups().
 * It runs the built program with --create-database and checks its exit codes and the first line of
 * its error output. It also makes a database look older by dropping indexes or columns and
 * lowering GG_VERSION, then reopens it through Db::open. After that, the missing parts must be
 * back and the version must equal schema::currentVersion.
 */
#include "database.h"
#include "schema.h"
#include "testenv.h"
#include "testrole.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The schema that a fresh database gets holds every table and column that the program names.
// The expected list (schema_expected.txt) is kept apart from the schema code on purpose.
class tst_Schema : public QObject
{
    Q_OBJECT

private:
    // Reads lines of the form TABLE: col col, skipping blank lines and lines starting with #,
    // trimming names and dropping empty pieces left by repeated spaces. If the file cannot be
    // opened the list is empty, and the size check in everyNamedColumnExists then fails.
    static QList<QPair<QString, QStringList>> expected()
    {
        QList<QPair<QString, QStringList>> out;
        QFile f(QStringLiteral(BRELNO_TEST_SOURCE_DIR "/core/schema_expected.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const int colon = line.indexOf(QLatin1Char(':'));
            out.append({line.left(colon).trimmed(),
                        line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
        }
        return out;
    }

private Q_SLOTS:
    void everyNamedColumnExists_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void everyNamedColumnExists()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const auto list = expected();
        // Keeps an unreadable or nearly empty list from passing with almost nothing checked.
        QVERIFY(list.size() > 40);
        const Dialect d = Db::dialect();
        const QStringList tables = d.existingTables(Db::main());
        QStringList missing;
        // Gathers every missing table or column before failing, so one run names them all; a
        // missing table's columns are not looked at.
        for (const auto &[table, columns] : list) {
            // Names from the file are lower-cased before they are looked up in what existingTables
            // and existingColumns return.
            if (!tables.contains(table.toLower())) {
                missing << table;
                continue;
            }
            const QStringList have = d.existingColumns(Db::main(), table);
            for (const QString &c : columns) {
                if (!have.contains(c.toLower()))
                    missing << table + QLatin1Char('.') + c;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    }

    void stockRowIsUniquePerWarehouseGoodsBatch_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void stockRowIsUniquePerWarehouseGoodsBatch()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const QString ins = QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH) values (?, ?, ?)");
        // A blank batch is written as a single space.
        QVERIFY(Db::exec(ins, {"001", "G1", " "}));
        QVERIFY(Db::exec(ins, {"001", "G1", "B2"}));   // another batch
        QVERIFY(Db::exec(ins, {"002", "G1", " "}));    // another warehouse
        // Refused because the only difference from the first row is the goods code's case, so the
        // uniqueness check ignores case.
        QVERIFY(!Db::exec(ins, {"001", "g1", " "}));   // same row, code in other case
        // account columns start at zero, so relative updates never meet Null
        QVERIFY(Db::exec("update KC_KCDTB set KCSL = KCSL + ? where CKBM = ? and SPBM = ? and SCPH = ?",
                         {5, "001", "G1", "B2"}));
        // The row is picked by SCPH alone, which only the B2 row has.
        QCOMPARE(Db::scalar("select KCSL from KC_KCDTB where SCPH = ?", {"B2"}).toDouble(), 5.0);
    }

    void seedRowsAreThere_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void seedRowsAreThere()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QCOMPARE(Db::scalar("select count(*) from BM_KH where BM = ?", {"999"}).toInt(), 1);
        QCOMPARE(Db::scalar("select count(*) from BM_GHS where BM = ?", {"001"}).toInt(), 1);
        QCOMPARE(Db::scalar("select count(*) from BM_GSXX").toInt(), 1);
        QVERIFY(Db::scalar("select count(*) from BM_CK").toInt() >= 1);
        QCOMPARE(Db::scalar("select count(*) from GG_XTB where MC = ?", {"BM_YG"}).toInt(), 0);
        QVERIFY(Db::scalar("select count(*) from GG_DJ").toInt() > 20);
        // member levels cover every points total from zero up
        for (int points : {0, 1, 5000, 99999999}) {
            QVERIFY2(Db::scalar("select count(*) from BM_KHJB where ? >= QJF and (? < ZJF or ZJF = 0)",
                                {points, points})
                             .toInt()
                         >= 1,
                     qPrintable(QString::number(points)));
        }
    }

    void commandLineCreatesDatabase_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void commandLineCreatesDatabase()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        const QString exe = QStringLiteral(BRELNO_EXECUTABLE);
        if (!QFile::exists(exe))
            QSKIP("program not built");
        QTemporaryDir dir;
        // For SQLite the target is a file inside the same temporary directory that --home points
        // at.
        QString target = dir.filePath("new.db");
        QString dbName;
        if (backend == TestEnv::Postgres) {
            DbTarget t = DbTarget::parse(qEnvironmentVariable("BRELNO_TEST_PG"));
            // The process id in the database name keeps test runs going at the same time from
            // sharing one database.
            dbName = QStringLiteral("brelno_cli_%1").arg(QCoreApplication::applicationPid());
            target = QStringLiteral("postgresql://%1:%2@%3:%4/%5")
                         .arg(t.user, t.password, t.host)
                         .arg(t.port)
                         .arg(dbName);
        }
        QProcess p;
        p.start(exe, {"--home", dir.path(), "--create-database", target});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // a second run refuses: the database already has tables
        QProcess again;
        again.start(exe, {"--home", dir.path(), "--create-database", target});
        QVERIFY(again.waitForFinished(60000));
        QVERIFY(again.exitCode() != 0);

        if (backend == TestEnv::Postgres) {
            DbTarget admin = DbTarget::parse(qEnvironmentVariable("BRELNO_TEST_PG"));
            QString err;
            QVERIFY(Db::openNamed("cli-admin", admin, &err));
            // Connects under the name cli-admin to the server from BRELNO_TEST_PG and drops the
            // created database, without checking the drop. It then closes and removes that
            // connection so the name can be used again.
            Db::exec(QSqlDatabase::database("cli-admin", false), "DROP DATABASE " + dbName, {}, &err);
            QSqlDatabase::database("cli-admin", false).close();
            QSqlDatabase::removeDatabase("cli-admin");
        }
    }

    // A role without the rights the README asks for is told in words which one it lacks.
    void commandLineNamesTheMissingRight_data()
    {
        QTest::addColumn<bool>("databaseExists");
        QTest::addColumn<QString>("said");
        QTest::newRow("no database, no right to create one")
            << false
            << QStringLiteral("这个数据库用户没有建立数据库的权限（CREATEDB）。请让管理员给它这个权限，"
                              "或者先建立一个归它所有的空数据库。");
        QTest::newRow("another role's database, no right to create citext")
            << true
            << QStringLiteral("这个数据库用户不能在数据库中建立 citext 扩展（要由数据库的所有者建立）。"
                              "请让管理员建立一个归它所有的数据库，或者先在数据库中建立 citext 扩展。");
    }
    void commandLineNamesTheMissingRight()
    {
        QFETCH(bool, databaseExists);
        QFETCH(QString, said);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        const QString exe = QStringLiteral(BRELNO_EXECUTABLE);
        if (!QFile::exists(exe))
            QSKIP("program not built");
        const DbTarget server = DbTarget::parse(qEnvironmentVariable("BRELNO_TEST_PG"));
        // The role is given only LOGIN, so it has neither CREATEDB nor its own database.
        TestRole role(server, QStringLiteral("LOGIN"));
        QVERIFY2(role.ok(), qPrintable(role.error()));
        const QString dbName = role.name() + QStringLiteral("_db");
        // The admin connection creates the database, so it belongs to a role other than the test
        // role.
        if (databaseExists)
            QVERIFY(Db::exec(role.admin(), QStringLiteral("CREATE DATABASE ") + dbName, {}, nullptr));
        QTemporaryDir dir;
        QProcess p;
        p.start(exe, { "--home", dir.path(), "--create-database",
                         targetText(TestRole::as(server, role.name(), dbName)) });
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Dropped before the checks below, since a failing QVERIFY returns at once and would leave
        // the database behind.
        Db::exec(role.admin(), QStringLiteral("DROP DATABASE IF EXISTS ") + dbName, {}, nullptr);
        QVERIFY(p.exitCode() != 0);
        // Only the first line of standard error is compared, and it must start with the program's
        // prefix.
        QCOMPARE(err.section(QLatin1Char('\n'), 0, 0), QStringLiteral("brelno: ") + said);
    }

    // The look-ups that lists, reports and the till run, each served by an index.
    static QList<QPair<QString, QString>> lookups()
    {
        return {
            {"XSD_ZB", "rq"}, {"XSD_ZB", "khbm"}, {"XTD_ZB", "rq"}, {"XTD_ZB", "khbm"},
            {"RKD_ZB", "rq"}, {"RKD_ZB", "ghsbm"}, {"THD_ZB", "ghsbm"}, {"SKD_ZB", "khbm"},
            {"FKD_ZB", "ghsbm"}, {"PDD_ZB", "rq"}, {"DBD_ZB", "rq"}, {"CZD_ZB", "khbm"},
            {"XSD_MX", "spbm"}, {"XTD_MX", "spbm"}, {"RKD_MX", "spbm"}, {"THD_MX", "spbm"},
            {"PDD_MX", "spbm"}, {"DBD_MX", "spbm"}, {"XSD_MX", "id"}, {"BM_SP", "txm"},
            {"BM_SP", "jp"}, {"BM_KH", "kh"}, {"BM_KH", "dh"}, {"BM_KH", "jp"},
            {"KC_KCDTB", "spbm"},
        };
    }
    static QStringList unindexed()
    {
        QStringList missing;
        const Dialect d = Db::dialect();
        for (const auto &[table, column] : lookups()) {
            bool found = false;
            for (const QString &cols : d.indexedColumns(Db::main(), table))
                found = found || cols == column || cols.startsWith(column + QLatin1Char(','));
            if (!found)
                missing << table + QLatin1Char('.') + column;
        }
        return missing;
    }

    void lookupsHaveIndexes_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void lookupsHaveIndexes()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const QStringList missing = unindexed();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        // A fresh database is already at the current version, so opening it has nothing to
        // upgrade.
        QCOMPARE(Db::schemaVersion(Db::main()), schema::currentVersion);
    }

    void olderDatabaseGetsIndexesWhenOpened_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void olderDatabaseGetsIndexesWhenOpened()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // Back to version 1: the look-up indexes were not there yet.
        for (const schema::Table &t : schema::tables()) {
            // The DROP below names an index IX_<table>_<n>, with n counted from 1 through the
            // table's index list in schema order.
            for (int n = 1; n <= t.indexes.size(); ++n) {
                const QString first = t.indexes.at(n - 1).first().toLower();
                for (const auto &[table, column] : lookups()) {
                    // Only indexes led by a look-up column are dropped; XSD_MX.id and KC_KCDTB
                    // keep theirs, which is why the count below is two short of lookups().
                    if (table == t.name && column == first && column != "id" && table != "KC_KCDTB")
                        QVERIFY(Db::exec(QStringLiteral("DROP INDEX IX_%1_%2").arg(t.name).arg(n)));
                }
            }
        }
        // With the version set to 1, the next Db::open must add back the dropped indexes.
        QVERIFY(Db::exec("UPDATE GG_VERSION SET VERSION = 1"));
        QCOMPARE(unindexed().size(), lookups().size() - 2); // all but XSD_MX.id and KC_KCDTB.spbm

        const DbTarget target = Db::currentTarget();
        Db::close();
        QString err;
        // Reopening runs the upgrade: every look-up must be indexed again and the version brought
        // to current.
        QVERIFY2(Db::open(target, &err), qPrintable(err));
        const QStringList missing = unindexed();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        QCOMPARE(Db::schemaVersion(Db::main()), schema::currentVersion);
        // Opening again changes nothing.
        Db::close();
        QVERIFY2(Db::open(target, &err), qPrintable(err));
        QCOMPARE(Db::schemaVersion(Db::main()), schema::currentVersion);
    }

    void olderDatabaseGetsBillSaveCounts_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void olderDatabaseGetsBillSaveCounts()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // A version 3 database: its bill headers have no save count yet, and hold bills.
        QStringList headers;
        for (const schema::Table &t : schema::tables()) {
            // The bill headers are the tables whose schema declares the save count column.
            if (schema::tableColumn(&t, schema::saveCountColumn()))
                headers << t.name;
        }
        QVERIFY(headers.contains("XSD_ZB") && headers.contains("SKD_ZB") && headers.contains("JF_XG"));
        // Drops BBH from each header, recreating the layout of a version 3 database.
        for (const QString &t : headers)
            QVERIFY(Db::exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN BBH").arg(t)));
        // A bill already in the table makes the upgrade give the new column a value on existing
        // rows.
        QVERIFY(Db::exec("INSERT INTO XSD_ZB (ID, SH) VALUES ('B1', 'F')"));
        QVERIFY(Db::exec("UPDATE GG_VERSION SET VERSION = 3"));

        const DbTarget target = Db::currentTarget();
        Db::close();
        QString err;
        QVERIFY2(Db::open(target, &err), qPrintable(err));
        QCOMPARE(Db::schemaVersion(Db::main()), schema::currentVersion);
        for (const QString &t : headers)
            QVERIFY2(Db::dialect().existingColumns(Db::main(), t).contains("bbh"), qPrintable(t));
        // The existing bill reads 0 from the added column, not null.
        QCOMPARE(Db::scalar("SELECT BBH FROM XSD_ZB WHERE ID = 'B1'").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
