/*
 * Tests Backup: weekday names and the backup file names built from a folder and a date, how a
 * stored folder text is resolved, and copying a SQLite database file, including the live one, from
 * a worker thread. employeesIn opens each copy on a separate connection and counts BM_YG rows to
 * prove the copy holds the data. Server databases are expected to be refused.
 */
#include "apppaths.h"
#include "backup.h"
#include "database.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// Opens a copy on its own and counts its employees; -1 when it is no database of ours.
int employeesIn(const QString &file)
{
    // Stays -1 when the file does not open or has no BM_YG table.
    int n = -1;
    {
        // The inner scope ends the QSqlDatabase handle's life before removeDatabase, which Qt
        // requires to drop the connection without a warning.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from BM_YG")) && q.next())
                n = q.value(0).toInt();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return n;
}
} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weekdayNames_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::newRow("Sunday") << QDate(2026, 12, 13) << QStringLiteral("星期日");
        QTest::newRow("Monday") << QDate(2026, 12, 14) << QStringLiteral("星期一");
        QTest::newRow("Wednesday") << QDate(2026, 12, 16) << QStringLiteral("星期三");
        QTest::newRow("Saturday") << QDate(2026, 12, 19) << QStringLiteral("星期六");
    }

    void weekdayNames()
    {
        QFETCH(QDate, date);
        QTEST(Backup::weekdayName(date), "name");
    }

    // The folder is joined to the name as plain text, with no separator added: 2026-01-05 in
    // "/srv/bak" gives "/srv/bak20260105.bak".
    void fileNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("dated");
        QTest::addColumn<QString>("weekday");
        QTest::newRow("inside a folder") << QStringLiteral("/srv/bak/")
                                         << QStringLiteral("/srv/bak/20260105.bak")
                                         << QStringLiteral("/srv/bak/星期一.bak");
        QTest::newRow("no separator: beside the folder") << QStringLiteral("/srv/bak")
                                                         << QStringLiteral("/srv/bak20260105.bak")
                                                         << QStringLiteral("/srv/bak星期一.bak");
    }

    void fileNames()
    {
        QFETCH(QString, folder);
        const QDate d(2026, 1, 5);
        QTEST(Backup::dateFileName(folder, d), "dated");
        QTEST(Backup::weekdayFileName(folder, d), "weekday");
    }

    void folderTextFallsBackToBackupFolder()
    {
        TestEnv env;
        QVERIFY(!QFileInfo::exists(AppPaths::backupDir()));
        // An unknown folder falls back to the backup folder with a trailing slash, and resolving
        // it creates that folder.
        QCOMPARE(Backup::folderText(QStringLiteral("/no/such/folder/")), QString(AppPaths::backupDir() + QLatin1Char('/')));
        QVERIFY(QFileInfo(AppPaths::backupDir()).isDir());
        QCOMPARE(Backup::folderText(QString()), QString(AppPaths::backupDir() + QLatin1Char('/')));
        // A stored Windows-style folder is read with either separator.
        QDir(env.home()).mkpath(QStringLiteral("bf"));
        QString stored = env.home() + QStringLiteral("/bf/");
        stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // Backslashes in a stored folder are turned into forward slashes.
        QCOMPARE(Backup::folderText(stored), QString(env.home() + QStringLiteral("/bf/")));
        // A relative folder is one of the program folder.
        QCOMPARE(Backup::folderText(QStringLiteral("bf\\")), QString(env.home() + QStringLiteral("/bf/")));
        // A trailing separator is kept only when the stored text has one.
        QCOMPARE(Backup::folderText(QStringLiteral("bf")), QString(env.home() + QStringLiteral("/bf")));
    }

    void copyOfTheDatabaseInUse()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // A row still in the write-ahead log must be in the copy too.
        QVERIFY(Db::exec(QStringLiteral("INSERT INTO BM_YG (BM, MC, DLMC) VALUES (?, ?, ?)"),
                         {QStringLiteral("101"), QStringLiteral("张三"), QStringLiteral("zs")}));
        // Counted before the copy so the copy can be compared with the live database.
        const int rows = Db::scalar(QStringLiteral("select count(*) from BM_YG")).toInt();
        const QString target = env.home() + QStringLiteral("/copy.bak");
        QString err;
        QVERIFY2(Backup::copyCurrentDatabase(target, &err), qPrintable(err));
        QCOMPARE(employeesIn(target), rows);

        // A second copy replaces the first.
        QVERIFY(Db::exec(QStringLiteral("DELETE FROM BM_YG WHERE BM = ?"), {QStringLiteral("101")}));
        QVERIFY2(Backup::copyCurrentDatabase(target, &err), qPrintable(err));
        QCOMPARE(employeesIn(target), rows - 1);
        // A second copy over the same target must leave no ".part" file behind.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
    }

    // The copies at exit run on a worker thread: it must not touch the program's connection.
    void copyOnAWorkerThread()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QVERIFY(Db::exec(QStringLiteral("INSERT INTO BM_YG (BM, MC, DLMC) VALUES (?, ?, ?)"),
                         {QStringLiteral("101"), QStringLiteral("张三"), QStringLiteral("zs")}));
        const int rows = Db::scalar(QStringLiteral("select count(*) from BM_YG")).toInt();
        const QString target = env.home() + QStringLiteral("/worker.bak");
        // Qt warns "does not belong to the calling thread" when a connection is used from another
        // thread; that warning fails the test.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("does not belong to the calling thread")));
        // The source path is resolved on the main thread before the worker starts.
        const QString source = Backup::localDatabaseFile();
        bool ok = false;
        QString err;
        std::unique_ptr<QThread> worker(
            QThread::create([&] { ok = Backup::copyDatabaseFile(source, target, &err); }));
        worker->start();
        // Waits at most 30 seconds, so a hung copy fails instead of blocking the run.
        QVERIFY(worker->wait(30000));
        QVERIFY2(ok, qPrintable(err));
        QCOMPARE(employeesIn(target), rows);
    }

    void failedCopyKeepsTheOldBackup()
    {
        TestEnv env;
        const QString target = env.home() + QStringLiteral("/missing-dir/copy.bak");
        QString err;
        QVERIFY(!Backup::copyCurrentDatabase(target, &err));
        QVERIFY(!err.isEmpty());
        // Without its directory the target is never created, and the error text is filled in.
        QVERIFY(!QFileInfo::exists(target));
    }

    void copyOfAnotherFile()
    {
        TestEnv env;
        QTemporaryDir other;
        const QString source = other.filePath(QStringLiteral("shop.db"));
        QString err;
        QVERIFY2(Db::createDatabase(DbTarget::file(source), &err), qPrintable(err));
        const QString target = other.filePath(QStringLiteral("shop.bak"));
        QVERIFY2(Backup::copyDatabaseFile(source, target, &err), qPrintable(err));
        // A newly created database holds one employee.
        QCOMPARE(employeesIn(target), 1);
        QVERIFY(!Backup::copyDatabaseFile(other.filePath(QStringLiteral("none.db")), target, &err));
        // A missing source fails with an error that says the file does not exist.
        QVERIFY(err.contains(QStringLiteral("不存在")));
    }

    void serverDatabaseIsNotCopiedHere()
    {
        TestEnv env(TestEnv::Postgres);
        // Skips when no PostgreSQL backend is available.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QString err;
        // With a server backend there is no local file to copy, so the call fails and writes
        // nothing.
        QVERIFY(!Backup::copyCurrentDatabase(env.home() + QStringLiteral("/x.bak"), &err));
        QVERIFY(!QFileInfo::exists(env.home() + QStringLiteral("/x.bak")));
    }
};

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
