/*
 * Tests where AppPaths places the data files under a home folder and how moveOldDataFiles moves
 * files left directly in that home into its data folder. Each test resets the temporary home and
 * points AppPaths at it, so no files carry over from one test to the next.
 */
#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the program keeps its data files, and the move of files left at the old place.
class tst_AppPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // A missing file reads as empty, so the comparison fails instead of the test crashing.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString at(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }

private Q_SLOTS:
    // Empties the temporary home, which stays valid for the whole run, and recreates it before
    // each test.
    void init()
    {
        QVERIFY(m_home.isValid());
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        AppPaths::setHome(m_home.path());
    }

    void dataFilesLiveInTheDataFolder()
    {
        QCOMPARE(AppPaths::databaseFile(), at(QStringLiteral("data/data.db")));
        QCOMPARE(AppPaths::barcodeLibraryFile(), at(QStringLiteral("data/SP.db")));
        QCOMPARE(QFileInfo(AppPaths::databaseFile()).absolutePath(), AppPaths::dataDir());
    }

    // Each database moves together with its -wal, -shm or -journal companions, contents unchanged,
    // and nothing is left at the old place.
    void oldFilesMoveWithTheirJournals()
    {
        writeAll(at(QStringLiteral("data.db")), "main");
        writeAll(at(QStringLiteral("data.db-wal")), "wal");
        writeAll(at(QStringLiteral("data.db-shm")), "shm");
        writeAll(at(QStringLiteral("SP.db")), "library");
        writeAll(at(QStringLiteral("SP.db-journal")), "journal");
        QString error;
        QVERIFY2(AppPaths::moveOldDataFiles(&error), qPrintable(error));
        QCOMPARE(readAll(at(QStringLiteral("data/data.db"))), QByteArray("main"));
        QCOMPARE(readAll(at(QStringLiteral("data/data.db-wal"))), QByteArray("wal"));
        QCOMPARE(readAll(at(QStringLiteral("data/data.db-shm"))), QByteArray("shm"));
        QCOMPARE(readAll(at(QStringLiteral("data/SP.db"))), QByteArray("library"));
        QCOMPARE(readAll(at(QStringLiteral("data/SP.db-journal"))), QByteArray("journal"));
        for (const char *old : { "data.db", "data.db-wal", "data.db-shm", "SP.db", "SP.db-journal" })
            QVERIFY2(!QFile::exists(at(QString::fromLatin1(old))), old);
        // Once only: a second start finds nothing to move.
        QVERIFY(AppPaths::moveOldDataFiles(&error));
        QCOMPARE(readAll(at(QStringLiteral("data/data.db"))), QByteArray("main"));
    }

    // When data/data.db already exists it wins: the old data.db stays where it was, and its -wal
    // is not moved beside the database already in place.
    void aDatabaseAlreadyInPlaceIsKept()
    {
        QDir().mkpath(at(QStringLiteral("data")));
        writeAll(at(QStringLiteral("data/data.db")), "new");
        writeAll(at(QStringLiteral("data.db")), "old");
        writeAll(at(QStringLiteral("data.db-wal")), "old wal");
        // The error pointer is optional.
        QVERIFY(AppPaths::moveOldDataFiles());
        QCOMPARE(readAll(at(QStringLiteral("data/data.db"))), QByteArray("new"));
        QVERIFY(!QFile::exists(at(QStringLiteral("data/data.db-wal"))));
        QCOMPARE(readAll(at(QStringLiteral("data.db"))), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(tst_AppPaths)
#include "tst_apppaths.moc"
