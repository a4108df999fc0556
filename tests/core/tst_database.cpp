#include "database.h"
#include "password.h"
#include "testenv.h"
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
            QVERIFY(tx.commit());
        }
        QCOMPARE(count(), 2);
        {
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
            QVERIFY(Db::preparedRecords(sql, { "T3" }).isEmpty());
            {
                TransactionGuard tx;
                QVERIFY(Db::exec("update BM_CK set MC = ? where BM = ?", { "一号店", "T1" }));
                QCOMPARE(nameOf("T1"), QStringLiteral("一号店"));
                // Not committed: the change goes.
            }
            QCOMPARE(nameOf("T1"), QStringLiteral("一号"));

            QString error;
            QVERIFY(Db::preparedRecords("select NOPE from BM_CK where BM = ?", { "T1" }, &error)
                        .isEmpty());
            QVERIFY(!error.isEmpty());
            QCOMPARE(nameOf("T2"), QStringLiteral("二号"));
        }
        // Another database on the same connection name: its own rows.
        TestEnv env{ TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", { "T1", "新一号" }));
        QCOMPARE(nameOf("T1"), QStringLiteral("新一号"));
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
        int rows = -1;
        QVERIFY2(Db::preparedExec(db, insert, { "K1", "一号" }, &error, &rows), qPrintable(error));
        QCOMPARE(rows, 1);
        QVERIFY(Db::preparedExec(db, insert, { "K2", "二号" }, &error, &rows));
        const QString rename = QStringLiteral("update BM_CK set MC = ? where BM like ?");
        QVERIFY(Db::preparedExec(db, rename, { "店", "K%" }, &error, &rows));
        QCOMPARE(rows, 2);
        QVERIFY(Db::preparedExec(db, rename, { "店", "none" }, &error, &rows));
        QCOMPARE(rows, 0);

        const QString all = QStringLiteral("select * from TKEPT where BM = ?");
        const QString named = QStringLiteral("select A, BM from TKEPT where BM = ?");
        QVERIFY(Db::exec(QStringLiteral("create table TKEPT (BM varchar(10), A integer)")));
        QVERIFY(Db::exec(QStringLiteral("insert into TKEPT (BM, A) values ('x', 1)")));
        QList<QSqlRecord> found = Db::preparedRecords(db, all, { "x" }, &error);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().count(), 2);
        QCOMPARE(Db::preparedRecords(db, named, { "x" }).value(0).value(0).toInt(), 1);
        const QString returned = QStringLiteral("update TKEPT set A = A + 0 where BM = ? returning *");
        QCOMPARE(Db::preparedRecords(db, returned, { "x" }, &error).value(0).count(), 2);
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
        QCOMPARE(found.first().value(0).toInt(), 2);

        // A key taken: refused with the database's words, then the statement works again.
        QVERIFY(!Db::preparedExec(db, insert, { "K1", "重号" }, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(Db::preparedExec(db, insert, { "K3", "三号" }, &error, &rows), qPrintable(error));
        QCOMPARE(rows, 1);
        // A statement that cannot be prepared.
        error.clear();
        QVERIFY(!Db::preparedExec(db, QStringLiteral("update NOPE set A = ?"), { 1 }, &error));
        QVERIFY(!error.isEmpty());
    }

    // A connection through another driver (the label scale's ODBC database) commits and
    // rolls back through that driver: what the guard commits is seen by another connection.
    void guardUsesTheDriversTransactionOnOdbc()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QSKIP("Qt's ODBC driver is not installed (libqt6sql6-odbc)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scale.db"));
        const QString name = QStringLiteral("tst_database_odbc");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + path);
            if (!db.open())
                QSKIP("the SQLite ODBC driver is not installed (libsqliteodbc)");
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table t (a integer)")));
            {
                TransactionGuard tx(db);
                QVERIFY2(tx.isActive(), qPrintable(tx.lastError()));
                QVERIFY(q.exec(QStringLiteral("insert into t values (1)")));
                QVERIFY2(tx.commit(), qPrintable(tx.lastError()));
            }
            {
                TransactionGuard tx(db);
                QVERIFY(tx.isActive());
                QVERIFY(q.exec(QStringLiteral("insert into t values (2)")));
                // left without commit
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(QStringLiteral("select a from t order by a"), other);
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
        QCOMPARE(Db::scalar("select MC from BM_CK where BM = ?", {"AB1"}).toString(), "x");
        // the code is a key: the same code in other case is a duplicate
        QVERIFY(!Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"AB1", "y"}));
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
        QSqlQuery q = Db::query("select BM, MM from BM_YG where DLMC = ?", {"sa"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), "000");
        const QString stored = q.value(1).toString();
        QVERIFY(Password::isHash(stored));
        QVERIFY(Password::verify("638", stored));
        QVERIFY(!Password::verify("639", stored));
    }

    void createRefusesDatabaseWithTables()
    {
        QTemporaryDir dir;
        const DbTarget t = DbTarget::file(dir.filePath("shop.db"));
        QString error;
        QVERIFY2(Db::createDatabase(t, &error), qPrintable(error));
        QVERIFY(!Db::createDatabase(t, &error));
        QVERIFY(!error.isEmpty());
    }

    void openNeverCreatesANamedFile()
    {
        QTemporaryDir dir;
        QString error;
        const QString path = dir.filePath("elsewhere/missing.db");
        QVERIFY(!Db::open(DbTarget::file(path), &error));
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
        QTest::newRow("file") << "/tmp/a.db" << int(DbTarget::File) << "" << 5432 << "";
        QTest::newRow("url with port")
            << "postgresql://u:p@10.1.1.2:6000/shop" << int(DbTarget::Server) << "10.1.1.2" << 6000
            << "shop";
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
            QVERIFY(!t.describe().contains(":p@"));
        } else {
            QCOMPARE(t.filePath, text);
        }
    }

    void plainPasswordOfOlderDatabaseIsAcceptedOnce()
    {
        bool rehash = false;
        QVERIFY(Password::verify("abc", "abc", &rehash));
        QVERIFY(rehash);
        QVERIFY(!Password::verify("ABC", "abc", &rehash));
        const QString h = Password::hash("abc");
        QVERIFY(Password::verify("abc", h, &rehash));
        QVERIFY(!rehash);
        QVERIFY(h != Password::hash("abc"));   // salted
    }
};

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
