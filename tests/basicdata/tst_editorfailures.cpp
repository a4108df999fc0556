#include "apppaths.h"
#include "categorytree.h"
#include "database.h"
#include "editortest.h"
#include "errortext.h"
#include "goodseditorwindow.h"
#include "mainwindowfixture.h"
#include "privateserver.h"
#include "programwindows.h"
#include "qttranslation.h"
#include "readonlyfile.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace EditorTest;

namespace {

// Another program holding the write lock on the file (BEGIN IMMEDIATE, as the sqlite3 shell
// does) until it lets go.
class OtherProgramWriting
{
public:
    explicit OtherProgramWriting(const DbTarget &target)
    {
        QString err;
        m_ok = Db::openNamed(m_name, target, &err)
            && QSqlQuery(QSqlDatabase::database(m_name, false))
                   .exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~OtherProgramWriting() { letGo(); }
    bool ok() const { return m_ok; }
    void letGo()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    const QString m_name = QStringLiteral("other-program");
    bool m_ok = false;
};

} // namespace

// A list editor whose save or list fails for a reason other than a duplicate code says that
// reason, in the program's words, with Qt's Chinese translation loaded as the program loads it,
// and keeps what was typed.
class tst_EditorFailures : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<PrivateServer> server;

    // The program on a server of the test's own, which the test may stop.
    bool startOnOwnServer()
    {
        server = std::make_unique<PrivateServer>();
        if (!server->ok()) {
            qWarning("%s", qPrintable(server->error()));
            return false;
        }
        const QByteArray shared = qgetenv("BRELNO_TEST_PG");
        qputenv("BRELNO_TEST_PG", server->url().toUtf8());
        const bool started = startMainWindow(env, form, TestEnv::Postgres);
        qputenv("BRELNO_TEST_PG", shared);
        return started;
    }

    // Fills the category table until the file may grow no more: the next category needs a page
    // the file cannot have, as on a full disk.
    static bool fillTheDisk()
    {
        const int pages = Db::scalar(QStringLiteral("PRAGMA page_count")).toInt();
        if (pages <= 0 || !Db::exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)))
            return false;
        for (int i = 0; i < 100000; ++i) {
            if (!Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC) values (?, ?)"),
                    { QStringLiteral("F%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("x") }))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ProgramWindows::install();
        QVERIFY2(installQtChineseTranslation(), "Qt's Chinese translation is not installed");
    }
    void cleanup()
    {
        form.reset();
        env.reset();
        server.reset();
    }

    void failedSaveNamesItsCause_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause"); // the message's first line
        const QString locked = QStringLiteral("数据库正被另一个程序或另一台电脑使用，请稍后再试。");
        // %1: the database file.
        const QString readOnly
            = QStringLiteral("数据库文件“%1”不能写入（只读或没有权限），数据没有保存。");
        const QString full = QStringLiteral("磁盘已满，数据没有保存。请清理磁盘后再试。");
        const QString lost = ErrorText::firstLine(ErrorText::connectionLost());
        QTest::newRow("categories, another program writing") << "CD_SPLB"
                                                             << "locked" << locked;
        QTest::newRow("goods, another program writing") << "CD_SP"
                                                        << "locked" << locked;
        QTest::newRow("suppliers, another program writing") << "CD_GHS"
                                                            << "locked" << locked;
        QTest::newRow("categories, read-only file") << "CD_SPLB"
                                                    << "readOnly" << readOnly;
        QTest::newRow("suppliers, read-only file") << "CD_GHS"
                                                   << "readOnly" << readOnly;
        QTest::newRow("categories, disk full") << "CD_SPLB"
                                               << "full" << full;
        QTest::newRow("categories, server stopped") << "CD_SPLB"
                                                    << "stopped" << lost;
        QTest::newRow("suppliers, server stopped") << "CD_GHS"
                                                   << "stopped" << lost;
    }

    void failedSaveNamesItsCause()
    {
        QFETCH(QString, item);
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        if (fault == QLatin1String("stopped")) {
            BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
            QVERIFY(startOnOwnServer());
        } else {
            QVERIFY(startMainWindow(env, form));
        }
        const bool goods = item == QLatin1String("CD_SP");
        if (goods)
            QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('1', '食品')")));
        std::unique_ptr<ReadOnlyFile> readOnlyFile;
        if (fault == QLatin1String("readOnly")) {
            cause = cause.arg(QDir::toNativeSeparators(AppPaths::databaseFile()));
            readOnlyFile = std::make_unique<ReadOnlyFile>(AppPaths::databaseFile());
            if (!readOnlyFile->ok())
                QSKIP("no way to make a file read-only for this user here");
            // As the next start of the program finds it.
            QString err;
            QVERIFY2(Db::open(env->target(), &err), qPrintable(err));
        } else if (fault == QLatin1String("full")) {
            QVERIFY(fillTheDisk());
        }

        EditorWindow *w = open(item, form.get());
        QVERIFY(w);
        if (goods)
            QVERIFY(static_cast<GoodsEditorWindow *>(w)->categoryTree()->selectCode(
                QStringLiteral("1")));
        click(w, "nbInsert");
        const int row = w->model()->rowCount() - 1;
        if (!goods)
            QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("ZZZZZZZZ")));
        QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("没有存进去的新名称")));

        std::unique_ptr<OtherProgramWriting> other;
        if (fault == QLatin1String("locked")) {
            other = std::make_unique<OtherProgramWriting>(env->target());
            QVERIFY(other->ok());
            // The program waits for the other one a while; the test need not wait as long.
            QVERIFY(Db::exec(QStringLiteral("PRAGMA busy_timeout = 100")));
        } else if (fault == QLatin1String("stopped")) {
            server->stop();
        }
        env->prompt().messages.clear();
        click(w, "SpeedButton1");

        QCOMPARE(env->prompt().messages.size(), 1);
        const QString shown = env->prompt().lastText();
        QVERIFY2(!shown.contains(EditorMessages::duplicateCode()), qPrintable(shown));
        QCOMPARE(ErrorText::firstLine(shown), cause);
        // The driver's words, for whoever looks into it, on the line under the cause.
        QVERIFY2(shown.section(QLatin1Char('\n'), 1).trimmed().size() > 0, qPrintable(shown));
        QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
        // Nothing typed is lost.
        QVERIFY(w->model()->isRowDirty(row));
        QCOMPARE(w->model()->value(row, QStringLiteral("MC")).toString(),
            QStringLiteral("没有存进去的新名称"));
        if (fault == QLatin1String("stopped"))
            return;

        // With the cause gone the same edits save.
        if (other)
            other->letGo();
        if (readOnlyFile) {
            readOnlyFile.reset();
            QString err;
            QVERIFY2(Db::open(env->target(), &err), qPrintable(err));
        }
        if (fault == QLatin1String("full"))
            QVERIFY(Db::exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        click(w, "SpeedButton1");
        QCOMPARE(env->prompt().lastText(), EditorWindow::savedMessage());
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from %1 where MC = ?")
                                .arg(w->model()->table().table),
                     { QStringLiteral("没有存进去的新名称") })
                     .toInt(),
            1);
    }

    void fileWritableAgainSaves_data()
    {
        QTest::addColumn<bool>("restart"); // the program is started again once the file is writable
        QTest::addColumn<bool>("sideFileBlocks"); // SQLite's shared-memory file stays read-only
        QTest::newRow("same window") << false << false;
        QTest::newRow("after a restart") << true << false;
        QTest::newRow("same window, side file still read-only") << false << true;
        QTest::newRow("after a restart, side file still read-only") << true << true;
    }
    // The program ran on a read-only database file, and SQLite made its side files read-only
    // then. Once the file is writable again the next save works, in the window whose save
    // failed and after a restart; a side file that still stops writes is named.
    void fileWritableAgainSaves()
    {
        QFETCH(bool, restart);
        QFETCH(bool, sideFileBlocks);
        QVERIFY(startMainWindow(env, form));
        const QString file = AppPaths::databaseFile();
        auto readOnly = std::make_unique<ReadOnlyFile>(file);
        if (!readOnly->ok())
            QSKIP("no way to make a file read-only for this user here");
        // The program started on the read-only file.
        QString err;
        QVERIFY2(Db::open(env->target(), &err), qPrintable(err));
        EditorWindow *w = open(QStringLiteral("CD_SPLB"), form.get());
        QVERIFY(w);
        click(w, "nbInsert");
        const int row = w->model()->rowCount() - 1;
        QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("Z1")));
        QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("只读时录入的名称")));
        click(w, "SpeedButton1");
        QCOMPARE(ErrorText::firstLine(env->prompt().lastText()),
            QStringLiteral("数据库文件“%1”不能写入（只读或没有权限），数据没有保存。")
                .arg(QDir::toNativeSeparators(file)));
        readOnly.reset();

        const QString sharedMemory = file + QStringLiteral("-shm");
        QVERIFY(QFileInfo::exists(sharedMemory));
        std::unique_ptr<ReadOnlyFile> blocking;
        if (sideFileBlocks) {
            blocking = std::make_unique<ReadOnlyFile>(sharedMemory);
            // The program makes a read-only side file of its own user writable again.
            if (!blocking->isImmutable())
                QSKIP("no side file here that its owner could not make writable");
        }
        if (restart)
            QVERIFY2(Db::open(env->target(), &err), qPrintable(err));
        env->prompt().messages.clear();
        click(w, "SpeedButton1");
        if (sideFileBlocks) {
            QCOMPARE(ErrorText::firstLine(env->prompt().lastText()),
                QStringLiteral("数据库文件旁边的“%1”不能写入（只读或没有权限），数据没有保存。"
                               "它是数据库的一部分，要和数据库文件一样可以写入。")
                    .arg(QDir::toNativeSeparators(sharedMemory)));
            blocking.reset();
            click(w, "SpeedButton1");
        }
        QCOMPARE(env->prompt().lastText(), EditorWindow::savedMessage());
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_SPLB where BM = 'Z1'")).toString(),
            QStringLiteral("只读时录入的名称"));
        // No side file is left read-only for its owner: SQLite would open it read-only again at
        // the next start, whoever runs the program.
        for (const char *suffix : { "-wal", "-shm" }) {
            const QFileInfo side(file + QLatin1String(suffix));
            if (side.exists())
                QVERIFY2(side.permissions().testFlag(QFileDevice::WriteOwner),
                    qPrintable(side.filePath()));
        }
    }

    // The server stopped while the program ran: opening the member list says so once, with the
    // cause, instead of an empty complaint followed by the failed count.
    void memberListOnAStoppedServerSaysWhyOnce()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY(startOnOwnServer());
        server->stop();
        env->prompt().messages.clear();
        EditorWindow *w = open(QStringLiteral("CD_KH"), form.get());
        QVERIFY(w);
        QCOMPARE(env->prompt().messages.size(), 1);
        const QString shown = env->prompt().lastText();
        QCOMPARE(ErrorText::firstLine(shown), ErrorText::firstLine(ErrorText::connectionLost()));
        QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示"));
    }
};

QTEST_MAIN(tst_EditorFailures)
#include "tst_editorfailures.moc"
