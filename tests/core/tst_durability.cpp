/*
 * Checks how the database layer picks a journal mode from the file system type, that a local test
 * file runs WAL with synchronous FULL, that a writer here waits out a write lock held by a second
 * process, and that a committed row outlives a SIGKILL of the process that wrote it. The second
 * process is this same executable started with --hold-write or --save-then-wait, which main()
 * routes to the child helpers before the test runner is reached. Each child reports its progress
 * as one word on stdout, which waitForLine() polls for, so the parent acts only once the child has
 * reached the state the test needs.
 */
#include "billno.h"
#include "database.h"
#include "testenv.h"
#include "txguard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>

// What a committed write survives and how writers of two processes meet on one SQLite file.
// The test program runs itself as the second process (see main()).
namespace {

// Child: holds the write lock of `file` for `ms` milliseconds, as another PC's save would.
int holdWriteLock(const QString &file, int ms, const QString &code)
{
    QString err;
    // Exit codes tell the parent which step failed: 2 for open, 3 for starting the transaction or
    // inserting, 4 for commit; waitForLine logs the code if the child ends early.
    if (!Db::open(DbTarget::file(file), &err))
        return 2;
    // Once the insert has succeeded inside this open transaction, SQLite holds the write lock, and
    // it keeps it until the commit below.
    TransactionGuard tx;
    if (!tx.isActive()
        || !Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values (?, ?)"), {code, "持锁"}))
        return 3;
    // Printed only after the row is inserted and before commit, so "held" means the lock is taken;
    // fflush is needed because stdout to a pipe is block-buffered.
    std::printf("held\n");
    std::fflush(stdout);
    // Sleeping with the transaction open keeps the lock for ms milliseconds; the commit afterwards
    // releases it and makes the row visible to the parent.
    QThread::msleep(ms);
    return tx.commit() ? 0 : 4;
}

// Child: commits one record, reports success and waits to be killed.
int saveThenWait(const QString &file, const QString &code)
{
    QString err;
    if (!Db::open(DbTarget::file(file), &err))
        return 2;
    TransactionGuard tx;
    if (!Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values (?, ?)"), {code, "已保存"})
        || !tx.commit())
        return 3;
    // Printed only after commit returned true, so the parent's kill always hits a process whose
    // write is already committed.
    std::printf("saved\n");
    std::fflush(stdout);
    // Sleeps far longer than the parent waits, so in the test the process ends by the parent's
    // SIGKILL rather than by returning.
    QThread::sleep(60);
    return 0;
}

// Polls the child's stdout in 200 ms steps for up to 10 s, appending every read so that a marker
// split across two reads is still found; returns false on timeout, or if the child exits first,
// logging its exit code and stderr.
bool waitForLine(QProcess &p, const QByteArray &line)
{
    QElapsedTimer t;
    t.start();
    QByteArray got;
    while (t.elapsed() < 10000) {
        if (p.waitForReadyRead(200))
            got += p.readAllStandardOutput();
        if (got.contains(line))
            return true;
        if (p.state() == QProcess::NotRunning) {
            qWarning("child ended with %d: %s", p.exitCode(), p.readAllStandardError().constData());
            return false;
        }
    }
    return false;
}

} // namespace

class tst_Durability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a file system type name with its magic number and whether it counts as a
    // network share; rows with an empty type show that the magic alone can decide, and the fuseblk
    // and sshfs rows share one magic number, so only their names tell them apart.
    void networkFileSystemDecision_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("magic");
        QTest::addColumn<bool>("network");
        QTest::newRow("ext4") << QByteArray("ext4") << qint64(0xEF53) << false;
        QTest::newRow("xfs") << QByteArray("xfs") << qint64(0x58465342) << false;
        QTest::newRow("btrfs") << QByteArray("btrfs") << qint64(0x9123683E) << false;
        QTest::newRow("tmpfs") << QByteArray("tmpfs") << qint64(0x01021994) << false;
        QTest::newRow("USB stick vfat") << QByteArray("vfat") << qint64(0x4D44) << false;
        QTest::newRow("ntfs-3g (fuseblk)") << QByteArray("fuseblk") << qint64(0x65735546) << false;
        QTest::newRow("overlay") << QByteArray("overlay") << qint64(0x794C7630) << false;
        QTest::newRow("nfs") << QByteArray("nfs") << qint64(0x6969) << true;
        QTest::newRow("nfs4") << QByteArray("nfs4") << qint64(0x6969) << true;
        QTest::newRow("cifs") << QByteArray("cifs") << qint64(0xFF534D42) << true;
        QTest::newRow("smb3") << QByteArray("smb3") << qint64(0xFE534D42) << true;
        QTest::newRow("old smbfs") << QByteArray("smbfs") << qint64(0x517B) << true;
        QTest::newRow("sshfs") << QByteArray("fuse.sshfs") << qint64(0x65735546) << true;
        QTest::newRow("9p share") << QByteArray("9p") << qint64(0x01021997) << true;
        QTest::newRow("ceph") << QByteArray("ceph") << qint64(0x00C36400) << true;
        QTest::newRow("cifs by magic alone") << QByteArray() << qint64(0xFF534D42) << true;
        QTest::newRow("nfs by magic alone") << QByteArray("") << qint64(0x6969) << true;
        QTest::newRow("unknown") << QByteArray() << qint64(0) << false;
    }
    void networkFileSystemDecision()
    {
        QFETCH(QByteArray, type);
        QFETCH(qint64, magic);
        QFETCH(bool, network);
        // Network shares must get the DELETE journal and local files WAL; the decision is tested
        // apart from any real mount.
        QCOMPARE(Db::isNetworkFileSystem(type, magic), network);
        QCOMPARE(Db::journalModeFor(network), network ? QStringLiteral("DELETE") : QStringLiteral("WAL"));
    }

    void localFileRunsWalWithFullSync()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // Precondition for the next two checks: the WAL expectation only holds if the test file
        // lies on a local file system.
        QVERIFY(!Db::mainIsOnNetworkFileSystem());
        QCOMPARE(Db::scalar("PRAGMA journal_mode").toString().toLower(), QStringLiteral("wal"));
        QCOMPARE(Db::scalar("PRAGMA synchronous").toInt(), 2); // FULL
    }

    void writerWaitsForAnotherProcess()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {"--hold-write", env.target().filePath, "700", "H1"});
        QVERIFY(waitForLine(other, "held"));
        // The first number of the day reads GG_XZ, then writes it: it must wait for the other
        // process instead of failing with "database is locked".
        QElapsedTimer t;
        t.start();
        QString error;
        const QString number = NextBillNumber("XSD", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!number.isEmpty());
        // More than 100 ms elapsed shows the call blocked until the child released the lock,
        // rather than finishing before it.
        QVERIFY(t.elapsed() > 100);
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
        // The child's row is there after its commit, so waiting here did not undo the other
        // process's work.
        QCOMPARE(Db::scalar("select count(*) from BM_CK where BM = 'H1'").toInt(), 1);

        // A plain guard that reads first, then writes, waits the same way.
        other.start(QCoreApplication::applicationFilePath(),
                    {"--hold-write", env.target().filePath, "500", "H2"});
        QVERIFY(waitForLine(other, "held"));
        {
            TransactionGuard tx;
            QVERIFY2(tx.isActive(), qPrintable(tx.lastError()));
            // H2 was still uncommitted when "held" was seen, so expecting 2 means the guard's
            // start waited for the child's commit instead of reading ahead of it.
            QCOMPARE(Db::scalar("select count(*) from BM_CK where BM like 'H%'").toInt(), 2);
            QString err;
            QVERIFY2(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"MINE", "我的"}, &err),
                     qPrintable(err));
            QVERIFY(tx.commit());
        }
        QVERIFY(other.waitForFinished(10000));
    }

    void committedWriteSurvivesKill()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const QString file = env.target().filePath;
        // Closes this process's connection so that the reopen below starts a new connection on the
        // file the child wrote.
        Db::close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--save-then-wait", file, "K1"});
        QVERIFY(waitForLine(child, "saved"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        // CrashExit confirms that the child died by the signal and did not return.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QString err;
        QVERIFY2(Db::open(DbTarget::file(file), &err), qPrintable(err));
        QCOMPARE(Db::scalar("select MC from BM_CK where BM = 'K1'").toString(), QStringLiteral("已保存"));
        // integrity_check returning ok shows that the kill left the file consistent.
        QCOMPARE(Db::scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }
};

int main(int argc, char **argv)
{
    // Exactly five arguments (program, flag, file, milliseconds, code); any other count falls
    // through to the test runner.
    if (argc == 5 && qstrcmp(argv[1], "--hold-write") == 0) {
        QCoreApplication app(argc, argv);
        return holdWriteLock(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                             QString::fromLocal8Bit(argv[4]));
    }
    // Four arguments here: program, flag, file and the code to save.
    if (argc == 4 && qstrcmp(argv[1], "--save-then-wait") == 0) {
        QCoreApplication app(argc, argv);
        return saveThenWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    tst_Durability tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_durability.moc"
