/*
 * Checks how ErrorText turns database and file errors into a Chinese cause on the first line, with
 * the raw driver or system text after the first newline. Real faults are provoked where possible:
 * a second connection's BEGIN IMMEDIATE for a locked file, a max_page_count cap for a full one, a
 * duplicate key on each backend from TestEnv, a junk file opened as a database, and files opened
 * where they cannot be. Canned driver strings cover failed reconnects and failed reads.
 * isInWords() separates text that already carries a cause, which database() must pass on
 * unchanged, from bare driver text, which gets a cause in front.
 */
#include "database.h"
#include "errortext.h"
#include "qttranslation.h"
#include "testenv.h"
#include "txguard.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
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
    // Runs once before every test; the translation must be in place before any driver text is
    // produced, or that text would lack the Chinese suffix that the pattern check below expects.
    void initTestCase()
    {
        // The texts read as in the running program: Qt appends its Chinese to the driver's.
        QVERIFY2(installQtChineseTranslation(), "Qt's Chinese translation is not installed");
    }

    // SQLite's English with Qt's Chinese after it ("database is locked 无法获取行") is the
    // driver's text, not a sentence: it gets its cause in words in front, wherever it passes.
    void driverTextWithQtsChineseGetsItsCause_data()
    {
        // fault picks how the error is provoked, and cause is the exact first line that database()
        // must produce for it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("another program holds the write lock")
            << "locked" << QStringLiteral("数据库正被另一个程序或另一台电脑使用，请稍后再试。");
        QTest::newRow("the file may grow no more")
            << "full" << QStringLiteral("磁盘已满，数据没有保存。请清理磁盘后再试。");
    }
    void driverTextWithQtsChineseGetsItsCause()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QString driverText;
        QString guardText;
        const QString other = QStringLiteral("other-program");
        if (fault == QLatin1String("locked")) {
            QString err;
            // A second named connection to the same file takes the write lock with BEGIN IMMEDIATE
            // and keeps it until it is closed below.
            QVERIFY2(Db::openNamed(other, env.target(), &err), qPrintable(err));
            QVERIFY(QSqlQuery(QSqlDatabase::database(other, false)).exec("BEGIN IMMEDIATE"));
            // Shortens the main connection's wait to 50 ms so that the failing BEGIN IMMEDIATE
            // returns quickly instead of waiting longer for the lock.
            QVERIFY(Db::exec("PRAGMA busy_timeout = 50"));
            QSqlQuery q(Db::main());
            QVERIFY(!q.exec("BEGIN IMMEDIATE"));
            driverText = q.lastError().text();
            // A guard started while the lock is held must not become active; its lastError() text
            // is checked against the same cause at the end.
            TransactionGuard tx;
            QVERIFY(!tx.isActive());
            guardText = tx.lastError();
        } else {
            // Capping max_page_count at the current page count leaves the file no room to grow, so
            // the insert of a 100000-character value is expected to fail.
            const int pages = Db::scalar("PRAGMA page_count").toInt();
            QVERIFY(Db::exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
            QSqlQuery q = Db::query("insert into BM_CK (BM, MC) values (?, ?)",
                { "T1", QString(100000, QLatin1Char('x')) });
            QVERIFY(!q.isActive());
            driverText = q.lastError().text();
        }
        // Only the locked case creates the other connection; closing and removing it releases its
        // lock before the checks.
        if (QSqlDatabase::contains(other)) {
            QSqlDatabase::database(other, false).close();
            QSqlDatabase::removeDatabase(other);
        }

        // What the running program gets: the driver's words, Qt's Chinese after them.
        QVERIFY2(
            driverText.contains(QRegularExpression("^[a-z ]+ \\p{Han}")), qPrintable(driverText));
        // Lower-case English followed by Han characters is bare driver text, so isInWords must
        // reject it and database() must add a cause, keeping the raw text as everything after the
        // first newline.
        QVERIFY(!ErrorText::isInWords(driverText));
        const QString shown = ErrorText::database(driverText);
        QCOMPARE(ErrorText::firstLine(shown), cause);
        QCOMPARE(shown.section(QLatin1Char('\n'), 1), driverText);
        if (!guardText.isEmpty())
            QCOMPARE(ErrorText::firstLine(guardText), cause);
    }

    // The connection went away and connecting again failed too: a cause other than a server
    // out of reach (which the plain words say) is named, with the step left undone.
    void lostConnectionNamesWhyConnectingAgainFailed_data()
    {
        QTest::addColumn<QString>("reconnectError");
        // An empty named column means the result must equal the text of connectionLost() called
        // with no argument.
        QTest::addColumn<QString>("named"); // empty: the plain words
        const QString at
            = QStringLiteral("connection to server at \"127.0.0.1\", port 5432 failed: ");
        // The too-many-clients and reserved-slots messages map to one cause, while a refused
        // connection and an empty error both give the plain words.
        QTest::newRow("every slot taken") << at + "FATAL:  sorry, too many clients already"
                                          << "数据库服务器的连接数已满";
        QTest::newRow("only the administrator's slots left") << at
                + "FATAL:  remaining connection slots are reserved for non-replication "
                  "superuser connections"
                                                             << "数据库服务器的连接数已满";
        QTest::newRow("password changed meanwhile")
            << at + "FATAL:  password authentication failed for user \"shop\""
            << "数据库服务器的用户名或密码不对";
        QTest::newRow("server down") << at + "Connection refused" << QString();
        QTest::newRow("no attempt yet") << QString() << QString();
    }
    void lostConnectionNamesWhyConnectingAgainFailed()
    {
        QFETCH(QString, reconnectError);
        QFETCH(QString, named);
        const QString said = ErrorText::connectionLost(reconnectError);
        if (named.isEmpty()) {
            QCOMPARE(said, ErrorText::connectionLost());
            return;
        }
        // A named cause follows a fixed lead-in sentence, and the text must also say that the step
        // was not completed.
        QVERIFY2(said.startsWith(
                     QStringLiteral("与数据库服务器的连接断开了，重新连接也没有成功：") + named),
            qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("这一步没有完成")), qPrintable(said));
        QVERIFY(ErrorText::isInWords(said));
    }

    // A connection of the program's own besides the main one that could not be made: what was
    // not done, then why, the driver's words under it.
    void refusedConnectionSaysWhatWasNotDone()
    {
        const QSqlError full(QStringLiteral("Unable to connect"),
            QStringLiteral("connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  "
                           "sorry, too many clients already"),
            QSqlError::ConnectionError);
        const QString said
            = ErrorText::connectionRefused(QStringLiteral("没能为读取列表连上数据库服务器"), full);
        QVERIFY2(said.startsWith(
                     QStringLiteral("没能为读取列表连上数据库服务器：数据库服务器的连接数已满")),
            qPrintable(said));
        // QSqlError::text() joins the database and driver texts, and that whole string must be all
        // that follows the first newline.
        QCOMPARE(said.section(QLatin1Char('\n'), 1), full.text());
        QVERIFY(ErrorText::isInWords(said));
        // database() on text that already has its cause returns it unchanged, so passing the error
        // on again adds no second cause.
        QCOMPARE(ErrorText::database(said), said);
    }

    // Sentences the program wrote pass on as they are, whatever their first character.
    void sentencesOfTheProgramPassAsTheyAre_data()
    {
        QTest::addColumn<QString>("sentence");
        // The rows start with different kinds of character (a Chinese sentence, a full-width
        // quote, a cause with a driver line below it), and each must count as already worded.
        QTest::newRow("lost connection") << ErrorText::connectionLost();
        QTest::newRow("starts with a quoted code")
            << QStringLiteral("“A01”已被删除或修改，请重新打开后再修改");
        QTest::newRow("cause with the driver's line")
            << QStringLiteral("数据表 BM_CK 中已有编码为“T1”的记录，编码不能重复，请换一个编码。\n"
                              "UNIQUE constraint failed: BM_CK.BM 无法获取行");
    }
    void sentencesOfTheProgramPassAsTheyAre()
    {
        QFETCH(QString, sentence);
        QVERIFY(ErrorText::isInWords(sentence));
        QCOMPARE(ErrorText::database(sentence), sentence);
    }

    // A read that failed saved nothing: its cause never says that nothing was saved, and a
    // read the user stopped says so in words.
    void readFailureSaysNothingOfSaving_data()
    {
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QString>("cause");
        // The rows cover a local SQLite interrupt, a server-side cancel, a disk error, full
        // temporary space and an unrecognised message, which gets a general read cause.
        QTest::newRow("stopped locally")
            << QStringLiteral("interrupted 无法获取行") << QStringLiteral("读取已取消。");
        QTest::newRow("stopped on the server")
            << QStringLiteral("ERROR:  canceling statement due to user request")
            << QStringLiteral("读取已取消。");
        QTest::newRow("disk") << QStringLiteral("disk I/O error 无法获取行")
                              << QStringLiteral("读写磁盘出错。请检查磁盘或网络共享。");
        QTest::newRow("temporary space") << QStringLiteral("database or disk is full")
                                         << QStringLiteral("磁盘已满。请清理磁盘后再试。");
        QTest::newRow("not known") << QStringLiteral("some fault of the engine 无法获取行")
                                   << QStringLiteral("读取数据库时出错。");
    }
    void readFailureSaysNothingOfSaving()
    {
        QFETCH(QString, driverText);
        QFETCH(QString, cause);
        const QString shown = ErrorText::reading(driverText);
        QCOMPARE(ErrorText::firstLine(shown), cause);
        QCOMPARE(shown.section(QLatin1Char('\n'), 1), driverText);
        // The word for saving must never appear, since a failed read changed nothing.
        QVERIFY2(!shown.contains(QStringLiteral("保存")), qPrintable(shown));
    }

    void duplicateKeyNamesTableAndCode_data()
    {
        // One row for each backend that TestEnv lists.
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
        // The second insert of code T1 must fail on the unique key; its error is then turned into
        // text in three ways.
        QVERIFY(q.lastError().isValid());

        const QString named = ErrorText::database(q.lastError(), "BM_CK", "T1");
        QVERIFY2(ErrorText::firstLine(named).contains("BM_CK"), qPrintable(named));
        QVERIFY2(ErrorText::firstLine(named).contains("“T1”"), qPrintable(named));
        QVERIFY2(named.contains("不能重复"), qPrintable(named));
        // Only the first ten characters of the driver's text are compared, which is enough to show
        // that the raw message is kept below the cause.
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
        // 4096 bytes of 'x' carry no SQLite header; the test expects opening to succeed and the
        // first query to fail.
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
        // The query is reset before the close so that no live query still uses the connection when
        // it is removed.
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
            // Root ignores the permission bits, so the refused open this case needs would not
            // happen.
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QDir().mkpath(dir.filePath("ro"));
            // Owner read and execute only: the folder can be listed, but no file can be created
            // inside it.
            QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            path = dir.filePath("ro/out.xlsx");
        } else if (situation == "missingFile") {
            path = dir.filePath("in.dat");
            mode = QIODevice::ReadOnly;
        } else {
            // The temporary folder itself, opened as a file for writing, must be refused.
            path = dir.path();
        }
        QFile f(path);
        QVERIFY(!f.open(mode));
        const QString text = ErrorText::file(f);
        QVERIFY2(ErrorText::firstLine(text).contains(expected), qPrintable(text));
        QVERIFY2(text.contains('\n'), qPrintable(text)); // the system's words follow
        // Gives write permission back so QTemporaryDir can delete the ro folder; for the other
        // rows that folder does not exist and the call changes nothing.
        QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(tst_ErrorText)
#include "tst_errortext.moc"
