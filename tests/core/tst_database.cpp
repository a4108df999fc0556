/*
 * Exercises Db against SQLite files and, where configured, a PostgreSQL server. It covers guards
 * nested inside one another, statements kept prepared while rows, columns and the open database
 * change, codes matched regardless of letter case, and the refusals of database creation. Most
 * tests open a TestEnv per backend row and work through Db's main connection. The PostgreSQL-only
 * ones start a private server or a throwaway role to set rights, access rules or locales. Target
 * parsing and password hashing are checked without any database.
 */
#include "database.h"
#include "errortext.h"
#include "password.h"
#include "privateserver.h"
#include "testenv.h"
#include "testrole.h"
#include "txguard.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The connection layer on both databases: transactions, case-insensitive codes, creation.
class tst_Database : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transactionsRollBackWhole_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void transactionsRollBackWhole()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));

        // Only the two test codes are counted, so seed rows in BM_CK do not disturb the expected 0
        // and 2.
        const auto count = [] {
            return Db::scalar("select count(*) from BM_CK where BM in ('T1','T2')").toInt();
        };
        {
            TransactionGuard tx;
            QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"T1", "一号"}));
            {
                TransactionGuard inner;
                QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"T2", "二号"}));
                // inner leaves without committing: the whole save must not land
            }
            // The outer commit reports failure once an inner guard has ended uncommitted. The
            // count of 0 below shows T1 went too.
            QVERIFY(!tx.commit());
        }
        QCOMPARE(count(), 0);
        {
            TransactionGuard tx;
            QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"T1", "一号"}));
            {
                TransactionGuard inner;
                QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"T2", "二号"}));
                QVERIFY(inner.commit());
            }
            // With the inner guard committed, the outer commit succeeds and both rows land.
            QVERIFY(tx.commit());
        }
        QCOMPARE(count(), 2);
        {
            // The guard goes out of scope without commit, which undoes its delete, so T1 is still
            // counted.
            TransactionGuard tx;
            QVERIFY(Db::exec("delete from BM_CK where BM = ?", {"T1"}));
            // destroyed without commit
        }
        QCOMPARE(count(), 2);
    }

    // A select kept prepared gives the rows of the values it is run with, follows the rows the
    // same connection writes, and is made again on a database opened later; a statement that
    // cannot be prepared says why and spoils nothing after it.
    void preparedSelectFollowsValuesAndConnections_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void preparedSelectFollowsValuesAndConnections()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        const QString sql = QStringLiteral("select BM, MC from BM_CK where BM = ?");
        // Returns MC of the single matching row, or else the error text, so a failed lookup shows
        // the database's message in the QCOMPARE output.
        auto nameOf = [&sql](const QString &code) {
            QString error;
            const QList<QSqlRecord> rows = Db::preparedRecords(sql, { code }, &error);
            return rows.size() == 1 ? rows.first().value(1).toString() : error;
        };
        {
            TestEnv env{ TestEnv::Backend(backend) };
            QVERIFY2(env.ok(), qPrintable(env.error()));
            QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "T1", "一号" }));
            QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "T2", "二号" }));
            QCOMPARE(nameOf("T1"), QStringLiteral("一号"));
            QCOMPARE(nameOf("T2"), QStringLiteral("二号"));
            // A code with no row gives an empty list, not an error.
            QVERIFY(Db::preparedRecords(sql, { "T3" }).isEmpty());
            {
                TransactionGuard tx;
                QVERIFY(Db::exec("update BM_CK set MC = ? where BM = ?", { "一号店", "T1" }));
                // The kept statement sees the same connection's uncommitted update.
                QCOMPARE(nameOf("T1"), QStringLiteral("一号店"));
                // Not committed: the change goes.
            }
            QCOMPARE(nameOf("T1"), QStringLiteral("一号"));

            QString error;
            // A statement naming a missing column returns no rows and fills error.
            QVERIFY(Db::preparedRecords("select NOPE from BM_CK where BM = ?", { "T1" }, &error)
                        .isEmpty());
            QVERIFY(!error.isEmpty());
            // The bad statement leaves the good one usable.
            QCOMPARE(nameOf("T2"), QStringLiteral("二号"));
        }
        // Another database on the same connection name: its own rows.
        TestEnv env{ TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "T1", "新一号" }));
        QCOMPARE(nameOf("T1"), QStringLiteral("新一号"));
        // T2 existed only in the first database. Finding nothing shows the statement was not
        // reused from it.
        QVERIFY(Db::preparedRecords(sql, { "T2" }).isEmpty());
    }

    // Kept statements that write tell how many rows they changed; selects, of every column or
    // of named ones, follow a column added to their table meanwhile; a statement that fails
    // says why and leaves the next run sound.
    void keptStatementsFollowChangedTables_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void keptStatementsFollowChangedTables()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QSqlDatabase db = Db::main();
        const QString insert = QStringLiteral("insert into BM_CK (BM, MC) values (?, ?)");
        QString error;
        // rows starts at -1, so a call that never sets it fails the comparison.
        int rows = -1;
        QVERIFY2(Db::preparedExec(db, insert, { "K1", "一号" }, &error, &rows), qPrintable(error));
        QCOMPARE(rows, 1);
        QVERIFY(Db::preparedExec(db, insert, { "K2", "二号" }, &error, &rows));
        const QString rename = QStringLiteral("update BM_CK set MC = ? where BM like ?");
        // 'K%' matches K1 and K2, so rows is 2. 'none' matches nothing and gives 0 rather than a
        // failure.
        QVERIFY(Db::preparedExec(db, rename, { "店", "K%" }, &error, &rows));
        QCOMPARE(rows, 2);
        QVERIFY(Db::preparedExec(db, rename, { "店", "none" }, &error, &rows));
        QCOMPARE(rows, 0);

        const QString all = QStringLiteral("select * from TKEPT where BM = ?");
        const QString named = QStringLiteral("select A, BM from TKEPT where BM = ?");
        // TKEPT is created after the statements' text is fixed and before their first run.
        QVERIFY(Db::exec(QStringLiteral("create table TKEPT (BM varchar(10), A integer)")));
        QVERIFY(Db::exec(QStringLiteral("insert into TKEPT (BM, A) values ('x', 1)")));
        QList<QSqlRecord> found = Db::preparedRecords(db, all, { "x" }, &error);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().count(), 2);
        QCOMPARE(Db::preparedRecords(db, named, { "x" }).value(0).value(0).toInt(), 1);
        // An update with returning * goes through preparedRecords, the same path as a select.
        const QString returned = QStringLiteral("update TKEPT set A = A + 0 where BM = ? returning *");
        QCOMPARE(Db::preparedRecords(db, returned, { "x" }, &error).value(0).count(), 2);
        // Adding B changes what * expands to. The kept select * and returning * must now give
        // three columns, while the named select keeps two.
        QVERIFY(Db::exec(QStringLiteral("alter table TKEPT add B integer")));
        QVERIFY(Db::exec(QStringLiteral("update TKEPT set A = 2, B = 7")));
        error.clear();
        found = Db::preparedRecords(db, all, { "x" }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().count(), 3);
        QCOMPARE(found.first().value(QStringLiteral("B")).toInt(), 7);
        found = Db::preparedRecords(db, returned, { "x" }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().count(), 3);
        QCOMPARE(found.first().value(QStringLiteral("B")).toInt(), 7);
        found = Db::preparedRecords(db, named, { "x" }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().count(), 2);
        // Column 0 is A, which the update set to 2.
        QCOMPARE(found.first().value(0).toInt(), 2);

        // A key taken: refused with the database's words, then the statement works again.
        QVERIFY(!Db::preparedExec(db, insert, { "K1", "重号" }, &error));
        // A duplicate key is refused with a message.
        QVERIFY(!error.isEmpty());
        // The same insert statement succeeds right after that failure.
        QVERIFY2(Db::preparedExec(db, insert, { "K3", "三号" }, &error, &rows), qPrintable(error));
        QCOMPARE(rows, 1);
        // A statement that cannot be prepared.
        error.clear();
        // Preparing against a missing table fails, and the message is returned.
        QVERIFY(!Db::preparedExec(db, QStringLiteral("update NOPE set A = ?"), { 1 }, &error));
        QVERIFY(!error.isEmpty());
    }

    // A connection through another driver (the label scale's ODBC database) commits and
    // rolls back through that driver: what the guard commits is seen by another connection.
    void guardUsesTheDriversTransactionOnOdbc()
    {
        // Skipped when the QODBC plugin is missing. A missing SQLite ODBC driver shows up instead
        // as the failed open below.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QSKIP("Qt's ODBC driver is not installed (libqt6sql6-odbc)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scale.db"));
        const QString name = QStringLiteral("tst_database_odbc");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            // The connection string names the SQLite3 ODBC driver and the file, so a plain SQLite
            // connection can read the same file afterwards.
            db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + path);
            if (!db.open())
                QSKIP("the SQLite ODBC driver is not installed (libsqliteodbc)");
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table t (a integer)")));
            {
                // The guard is given the ODBC connection explicitly instead of the main one.
                TransactionGuard tx(db);
                QVERIFY2(tx.isActive(), qPrintable(tx.lastError()));
                QVERIFY(q.exec(QStringLiteral("insert into t values (1)")));
                QVERIFY2(tx.commit(), qPrintable(tx.lastError()));
            }
            {
                TransactionGuard tx(db);
                QVERIFY(tx.isActive());
                // Row 2 is inserted under a guard left without commit.
                QVERIFY(q.exec(QStringLiteral("insert into t values (2)")));
                // left without commit
            }
            // The query is finished and the database closed inside the scope. removeDatabase warns
            // while a QSqlDatabase or query for the name is still alive, hence the nested scopes.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        {
            // The same file reopened through QSQLITE under the reused name; a separate connection
            // sees only committed data.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(QStringLiteral("select a from t order by a"), other);
            // Exactly one row, 1: the committed insert is there and the abandoned one is not.
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase(name);
    }

    void codesCompareWithoutCase_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void codesCompareWithoutCase()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"ab1", "x"}));
        // Looking up AB1 finds the row stored as ab1.
        QCOMPARE(Db::scalar("select MC from BM_CK where BM = ?", {"AB1"}).toString(), "x");
        // the code is a key: the same code in other case is a duplicate
        QVERIFY(!Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"AB1", "y"}));
        // LIKE with X matches MC x, so pattern matching ignores case as well.
        QCOMPARE(Db::scalar("select count(*) from BM_CK where MC like ?", {"X"}).toInt(), 1);
    }

    void seedAdministratorHasHashedPassword_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void seedAdministratorHasHashedPassword()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // The seed administrator is found by its login name and has code 000.
        QSqlQuery q = Db::query("select BM, MM from BM_YG where DLMC = ?", {"sa"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), "000");
        const QString stored = q.value(1).toString();
        // The stored MM is a hash, not the password itself. The expected password verifies and one
        // a digit off does not.
        QVERIFY(Password::isHash(stored));
        QVERIFY(Password::verify("638", stored));
        QVERIFY(!Password::verify("639", stored));
    }

    void createRefusesDatabaseWithTables()
    {
        QTemporaryDir dir;
        const DbTarget t = DbTarget::file(dir.filePath("shop.db"));
        QString error;
        // The fresh file has no tables, so creation succeeds. The second call finds the tables it
        // made and refuses.
        QVERIFY2(Db::createDatabase(t, &error), qPrintable(error));
        QVERIFY(!Db::createDatabase(t, &error));
        QVERIFY(!error.isEmpty());
    }

    // `brelno --create-database` on a database that is there but that the role may not connect
    // to names the missing CONNECT right, whether or not the role may make databases.
    void createNamesAMissingConnectRight_data()
    {
        QTest::addColumn<QString>("roleOptions");
        QTest::newRow("a role that may make databases") << QStringLiteral("LOGIN CREATEDB");
        QTest::newRow("a plain role") << QStringLiteral("LOGIN");
    }
    void createNamesAMissingConnectRight()
    {
        QFETCH(QString, roleOptions);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        const DbTarget server = DbTarget::parse(qEnvironmentVariable("BRELNO_TEST_PG"));
        TestRole role(server, roleOptions);
        QVERIFY2(role.ok(), qPrintable(role.error()));
        // The database name is taken from the role's name, so each role gets a database of its
        // own.
        const QString name = role.name() + QStringLiteral("_db");
        QVERIFY(Db::exec(role.admin(), QStringLiteral("CREATE DATABASE ") + name, {}, nullptr));
        // Revoking CONNECT from PUBLIC leaves the new role with no right to connect.
        QVERIFY(Db::exec(role.admin(),
            QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(name), {}, nullptr));
        QString error;
        const bool made = Db::createDatabase(TestRole::as(server, role.name(), name), &error);
        // Dropped before the checks: a failing QVERIFY returns at once, and the database would
        // otherwise stay on the server.
        Db::exec(role.admin(), QStringLiteral("DROP DATABASE IF EXISTS ") + name, {}, nullptr);
        QVERIFY(!made);
        // Only the first line is compared, so text after it may vary.
        QCOMPARE(ErrorText::firstLine(error),
            QStringLiteral("这个数据库用户没有连接这个数据库的权限（CONNECT）。"
                           "请让管理员给它这个权限。"));
    }

    // A connection the server's access rules refuse is told for the database asked for, not
    // for the server's own database through which a missing one would be made.
    void createNamesTheDatabaseTheAccessRulesRefuse()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        // A server of the test's own, so its access rules can be rewritten.
        PrivateServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        TestRole role(server.target(), QStringLiteral("LOGIN CREATEDB"));
        QVERIFY2(role.ok(), qPrintable(role.error()));
        // Only the administrator may connect from this PC.
        QVERIFY(server.setAccessRules(QStringLiteral("host all brelno 127.0.0.1/32 scram-sha-256\n"
                                                     "host all all 127.0.0.1/32 reject\n")));
        QString error;
        QVERIFY(!Db::createDatabase(
            TestRole::as(server.target(), role.name(), QStringLiteral("shop")), &error));
        // The first line must name the rule file that refused, pg_hba.conf.
        QVERIFY2(
            ErrorText::firstLine(error).contains(QStringLiteral("pg_hba.conf")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("database \"shop\"")), qPrintable(error));
        // It must not name postgres, the database through which a missing one would be created.
        QVERIFY2(!error.contains(QStringLiteral("database \"postgres\"")), qPrintable(error));
    }

    // A server database made by the program folds letters as the program does in memory and on
    // SQLite, whatever the server's default locale: a code differing only in case is the same
    // code, and the caseless form of a filter finds é for É, ａ for Ａ, σ for a final Σ and i
    // for İ.
    void serverDatabaseFoldsAsTheProgram_data()
    {
        QTest::addColumn<QString>("serverDefault"); // initdb's options
        QTest::newRow("a server made with the C locale") << QStringLiteral("--locale=C");
        QTest::newRow("a server that defaults to ICU")
            << QStringLiteral("--locale-provider=icu --icu-locale=und");
    }
    void serverDatabaseFoldsAsTheProgram()
    {
        QFETCH(QString, serverDefault);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        PrivateServer server(serverDefault);
        // Skipped only when the ICU row fails over the locale provider. Any other failure to start
        // fails at the next check.
        if (!server.ok() && serverDefault.contains(QStringLiteral("icu"))
            && server.error().contains(QStringLiteral("locale-provider")))
            QSKIP("this server has no ICU provider");
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const DbTarget shop = server.target(QStringLiteral("shop"));
        QString error;
        QVERIFY2(Db::createDatabase(shop, &error), qPrintable(error));
        QVERIFY2(Db::open(shop, &error), qPrintable(error));
        // Codes and names with accented, full-width, Greek and dotted capital letters.
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "ÉCOLE", "Ｂ２商行" }));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "Ω1", "ΟΔΟΣ" }));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "T1", "İzmir商行" }));
        // école finds ÉCOLE, and inserting École below is refused as a duplicate code.
        QCOMPARE(Db::scalar("select MC from BM_CK where BM = ?", { "école" }).toString(),
            QStringLiteral("Ｂ２商行"));
        QVERIFY(!Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "École", "y" }));
        // The dialect's caseless form of the column is compared with the caseless form of the
        // typed text, which caselessText computes in the program.
        const QString matches = QStringLiteral("select count(*) from BM_CK where %1 like ?")
                                    .arg(Db::dialect().caselessText(QStringLiteral("MC")));
        // Each typed text matches one row: ｂ２ the full-width name, οδοσ the name ending in a final
        // Σ, İZMİR the dotted-İ name.
        for (const QString typed :
            { QStringLiteral("ｂ２"), QStringLiteral("οδοσ"), QStringLiteral("İZMİR") }) {
            const QString pattern = QStringLiteral("%") + caselessText(typed) + QStringLiteral("%");
            QCOMPARE(Db::scalar(matches, { pattern }).toInt(), 1);
        }
        // Closes the main connection before the private server goes out of scope.
        Db::close();
    }

    // A database an administrator made with another character type is refused, with what it
    // needs.
    void createRefusesADatabaseThatFoldsOtherwise()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        // A C-locale server, so a database made there without options gets LC_CTYPE C.
        PrivateServer server(QStringLiteral("--locale=C"));
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const QString admin = QStringLiteral("own-server-admin");
        QString error;
        QVERIFY2(Db::openNamed(admin, server.target(), &error), qPrintable(error));
        // The administrator creates shop itself, with the server's default character type.
        QVERIFY(Db::exec(QSqlDatabase::database(admin, false), "CREATE DATABASE shop", {}, &error));
        QSqlDatabase::database(admin, false).close();
        // Removed so the same connection name can be added again below.
        QSqlDatabase::removeDatabase(admin);
        QVERIFY(!Db::createDatabase(server.target(QStringLiteral("shop")), &error));
        // The first line names the database and its LC_CTYPE. The rest must show the LOCALE
        // setting it needs.
        QVERIFY2(ErrorText::firstLine(error).startsWith(
                     QStringLiteral("数据库 shop 的字符类型（LC_CTYPE C）")),
            qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("LOCALE 'C.UTF-8'")), qPrintable(error));
        // Nothing was made in it.
        QVERIFY2(
            Db::openNamed(admin, server.target(QStringLiteral("shop")), &error), qPrintable(error));
        // No tables exist: the refusal came before any table was made.
        QVERIFY(Dialect::of(QSqlDatabase::database(admin, false))
                    .existingTables(QSqlDatabase::database(admin, false))
                    .isEmpty());
        QSqlDatabase::database(admin, false).close();
        QSqlDatabase::removeDatabase(admin);
    }

    void openNeverCreatesANamedFile()
    {
        QTemporaryDir dir;
        QString error;
        // The file lies in a directory that does not exist.
        const QString path = dir.filePath("elsewhere/missing.db");
        QVERIFY(!Db::open(DbTarget::file(path), &error));
        // No file appears at that path, and the message names it.
        QVERIFY(!QFile::exists(path));
        QVERIFY(error.contains(path));
    }

    void parsesTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        // For a file only the path is compared; the other columns are ignored.
        QTest::newRow("file") << "/tmp/a.db" << int(DbTarget::File) << "" << 5432 << "";
        QTest::newRow("url with port")
            << "postgresql://u:p@10.1.1.2:6000/shop" << int(DbTarget::Server) << "10.1.1.2" << 6000
            << "shop";
        // Without a port in the URL, the port is 5432.
        QTest::newRow("url without port")
            << "postgresql://u@db.local/mydb" << int(DbTarget::Server) << "db.local" << 5432 << "mydb";
    }
    void parsesTargets()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        const DbTarget t = DbTarget::parse(text);
        QCOMPARE(int(t.kind), kind);
        if (kind == DbTarget::Server) {
            QCOMPARE(t.host, host);
            QCOMPARE(t.port, port);
            QCOMPARE(t.database, database);
            // describe() must not show the password from the URL.
            QVERIFY(!t.describe().contains(":p@"));
        } else {
            QCOMPARE(t.filePath, text);
        }
    }

    void plainPasswordOfOlderDatabaseIsAcceptedOnce()
    {
        bool rehash = false;
        // A stored value that is not a hash is compared as plain text, and rehash is set so the
        // caller can store a hash instead.
        QVERIFY(Password::verify("abc", "abc", &rehash));
        QVERIFY(rehash);
        // The comparison is case-sensitive.
        QVERIFY(!Password::verify("ABC", "abc", &rehash));
        const QString h = Password::hash("abc");
        QVERIFY(Password::verify("abc", h, &rehash));
        QVERIFY(!rehash);
        // Two hashes of one password differ, yet each still verifies.
        QVERIFY(h != Password::hash("abc"));   // salted
    }
};

// Builds a main without a GUI. The .moc include supplies the meta-object code for the Q_OBJECT
// class defined in this .cpp.
QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
