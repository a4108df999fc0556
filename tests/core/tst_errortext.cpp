#include "database.h"
#include "errortext.h"
#include "testenv.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Errors from the database and from files reach the user as a plain-words cause in Chinese,
// with the driver's own text on the second line.
class tst_ErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void duplicateKeyNamesTableAndCode_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void duplicateKeyNamesTableAndCode()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values (?, ?)", {"T1", "一号"}));
        QSqlQuery q = Db::query("insert into BM_CK (BM, MC) values (?, ?)", {"T1", "二号"});
        QVERIFY(q.lastError().isValid());

        const QString named = ErrorText::database(q.lastError(), "BM_CK", "T1");
        QVERIFY2(ErrorText::firstLine(named).contains("BM_CK"), qPrintable(named));
        QVERIFY2(ErrorText::firstLine(named).contains("“T1”"), qPrintable(named));
        QVERIFY2(named.contains("不能重复"), qPrintable(named));
        QVERIFY2(named.section('\n', 1).contains(q.lastError().databaseText().left(10)),
                 qPrintable(named));
        // Without a context the table still comes from the driver's message.
        const QString bare = ErrorText::database(q.lastError());
        QVERIFY2(ErrorText::firstLine(bare).contains("BM_CK"), qPrintable(bare));
        // From text alone (a guard's lastError()).
        QVERIFY(ErrorText::firstLine(ErrorText::database(q.lastError().text())).contains("不能重复"));
    }

    void fileThatIsNoDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("junk.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QString error;
        QVERIFY(Db::openNamed("junk", DbTarget::file(path), &error));
        QSqlQuery q(QSqlDatabase::database("junk", false));
        QVERIFY(!q.exec("select count(*) from sqlite_master"));
        const QString text = ErrorText::database(q.lastError());
        QVERIFY2(ErrorText::firstLine(text).contains("不是本系统的数据库"), qPrintable(text));
        q = QSqlQuery();
        QSqlDatabase::database("junk", false).close();
        QSqlDatabase::removeDatabase("junk");
    }

    void fileErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing folder") << "missingFolder" << "不存在";
        QTest::newRow("unwritable folder") << "readOnlyFolder" << "不能写入";
        QTest::newRow("missing file") << "missingFile" << "不存在";
        QTest::newRow("folder instead of file") << "folder" << "是一个文件夹";
    }
    void fileErrors()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path;
        QIODevice::OpenMode mode = QIODevice::WriteOnly;
        if (situation == "missingFolder") {
            path = dir.filePath("nowhere/out.xlsx");
        } else if (situation == "readOnlyFolder") {
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QDir().mkpath(dir.filePath("ro"));
            QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            path = dir.filePath("ro/out.xlsx");
        } else if (situation == "missingFile") {
            path = dir.filePath("in.dat");
            mode = QIODevice::ReadOnly;
        } else {
            path = dir.path();
        }
        QFile f(path);
        QVERIFY(!f.open(mode));
        const QString text = ErrorText::file(f);
        QVERIFY2(ErrorText::firstLine(text).contains(expected), qPrintable(text));
        QVERIFY2(text.contains('\n'), qPrintable(text)); // the system's words follow
        QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(tst_ErrorText)
#include "tst_errortext.moc"
