/*
 * Checks what closing the main window does: it asks one Yes/No/Cancel question through the test
 * environment's prompt, may close open MDI windows first, and copies the database into .bak files
 * named by the clock's date and weekday. Each test fixes the clock with Clock::setNow, sets the bf
 * column of BM_GSXX to a folder, queues prompt answers and calls close. It then lists the .bak
 * files under the environment's home with backups and compares them and the prompt's messages.
 * AskingWindow is an MDI child whose close can be refused and that counts how often it is asked.
 */
#include "actions.h"
#include "apppaths.h"
#include "backup.h"
#include "clock.h"
#include "database.h"
#include "session.h"
#include "mdichild.h"
#include "testenv.h"
#include "mainwindow.h"
#include "progresswindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPointer>
#include <QTabBar>
#include <QTest>

namespace {
// A window that has something to save: its close asks, and it may stay open.
class AskingWindow : public QWidget
{
public:
    // The counter belongs to the test and must stay valid as long as the window can get a close
    // event.
    AskingWindow(bool refuses, int *asked)
        : refuse(refuses)
        , m_asked(asked)
    {
        setObjectName(QStringLiteral("xsd"));
        setWindowTitle(QStringLiteral("销售出库单"));
    }
    // Public so a test can clear it before the last close of a window that refused.
    bool refuse;

protected:
    // Every close event is counted, accepted or not; ignoring it keeps the window open.
    void closeEvent(QCloseEvent *event) override
    {
        ++*m_asked;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }

private:
    int *m_asked;
};
} // namespace

// The close question of the main window and the backups it leaves behind.
class tst_Shutdown : public QObject
{
    Q_OBJECT

private:
    static const QString question()
    {
        return QStringLiteral("退出时备份数据吗（是-备份；否-不备份；取消-不退出）？");
    }

    // Every .bak file under `dir`, relative to it.
    static QStringList backups(const QString &dir)
    {
        QStringList found;
        const QDir d(dir);
        for (const QFileInfo &fi : d.entryInfoList({QStringLiteral("*.bak")}, QDir::Files))
            found << fi.fileName();
        // Recurses into subfolders and prefixes the folder name, so a copy inside bf reads as
        // "bf/…"; sorting makes the lists compare exactly.
        for (const QFileInfo &fi : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &f : backups(fi.filePath()))
                found << fi.fileName() + QLatin1Char('/') + f;
        }
        found.sort();
        return found;
    }

private Q_SLOTS:
    void closeQuestion_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("bfValid");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("files");      // relative to the program folder
        QTest::addColumn<QString>("message");        // a message besides the question, or empty

        // Answers are stored as ints in the data table and turned back into Prompt::Answer in
        // closeQuestion.
        const int yes = int(Prompt::Answer::Yes);
        const int no = int(Prompt::Answer::No);
        const int cancel = int(Prompt::Answer::Cancel);
        const QString wrongPath = QStringLiteral("备份路径错，自动备份到软件安装目录下面\"backup\"");
        const QString network = QStringLiteral("本机为网络版，无需在本机备份。请在服务器端动行自动备份工具！\n"
                                               "如有特殊原因需要紧急备份，可运行“系统维护-导入导出”，此操作因数据量庞大需耐心等候！");
        const QString day = QStringLiteral("星期一.bak");
        const QString date = QStringLiteral("20261214.bak");

        // For the local edition every answer leaves the weekday copy and only Yes adds the dated
        // one, e.g. 2026-12-14 gives "20261214.bak"; with an unusable bf the copies go to backup/
        // and only Yes shows the wrong-path notice.
        QTest::newRow("local yes, bf folder") << int(TestEnv::SQLite) << yes << true << true
            << QStringList{QStringLiteral("bf/") + date, QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local no, bf folder") << int(TestEnv::SQLite) << no << true << true
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local cancel, bf folder") << int(TestEnv::SQLite) << cancel << true << false
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local yes, bf wrong") << int(TestEnv::SQLite) << yes << false << true
            << QStringList{QStringLiteral("backup/") + date, QStringLiteral("backup/") + day} << wrongPath;
        QTest::newRow("local no, bf wrong") << int(TestEnv::SQLite) << no << false << true
            << QStringList{QStringLiteral("backup/") + day} << QString();
        QTest::newRow("local cancel, bf wrong") << int(TestEnv::SQLite) << cancel << false << false
            << QStringList{QStringLiteral("backup/") + day} << QString();
        // The network edition copies nothing on Yes; No and Cancel keep a weekday copy of the
        // local file when there is one.
        QTest::newRow("network yes, bf folder") << int(TestEnv::Postgres) << yes << true << true
            << QStringList{} << network;
        QTest::newRow("network no, bf folder") << int(TestEnv::Postgres) << no << true << true
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("network cancel, bf folder") << int(TestEnv::Postgres) << cancel << true << false
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("network yes, bf wrong") << int(TestEnv::Postgres) << yes << false << true
            << QStringList{} << network;
        QTest::newRow("network no, bf wrong") << int(TestEnv::Postgres) << no << false << true
            << QStringList{QStringLiteral("backup/") + day} << QString();
        QTest::newRow("network cancel, bf wrong") << int(TestEnv::Postgres) << cancel << false << false
            << QStringList{QStringLiteral("backup/") + day} << QString();
    }

    void closeQuestion()
    {
        QFETCH(int, backend);
        QFETCH(int, answer);
        QFETCH(bool, bfValid);
        QFETCH(bool, closes);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Backend(backend));
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // A fixed clock makes the file names predictable.
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));   // a Monday
        if (backend == TestEnv::Postgres) {
            // A local file left from the shop's local days.
            QString err;
            // Gives the network edition a local file, so the weekday copy has something to copy.
            QVERIFY2(Db::createDatabase(DbTarget::file(AppPaths::databaseFile()), &err), qPrintable(err));
        }
        // The bf folder exists in every row; only the path written to bf decides whether it is
        // used.
        QDir(env.home()).mkpath(QStringLiteral("bf"));
        const QString bf = bfValid ? env.home() + QStringLiteral("/bf/")
                                   : env.home() + QStringLiteral("/no-such-folder/");
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {bf}));

        MainWindow form;
        form.show();
        // The queued answer goes to the first prompt, the close question.
        env.prompt().answers << Prompt::Answer(answer);
        // QWidget::close returns whether the window actually closed.
        QCOMPARE(form.close(), closes);
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(env.prompt().messages.first().text, question());
        QCOMPARE(env.prompt().messages.first().caption, QStringLiteral("提示"));
        QVERIFY(env.prompt().messages.first().question);
        QCOMPARE(env.prompt().messages.first().buttons, Prompt::YesNoCancel);
        QCOMPARE(backups(env.home()), files);
        // Rows without a message expect the question alone; others exactly one more message with
        // the same caption.
        if (message.isEmpty()) {
            QCOMPARE(env.prompt().messages.size(), 1);
        } else {
            QCOMPARE(env.prompt().messages.size(), 2);
            QCOMPARE(env.prompt().messages.at(1).text, message);
            QCOMPARE(env.prompt().messages.at(1).caption, QStringLiteral("提示"));
        }
    }

    void openWindowsCloseFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("windowRefuses");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("windowAsked");
        QTest::addColumn<QStringList>("files");
        const QString day = QStringLiteral("backup/星期一.bak");
        const QString date = QStringLiteral("backup/20261214.bak");
        QTest::newRow("yes: the window closes, then both backups")
            << int(Prompt::Answer::Yes) << false << true << 1 << QStringList{date, day};
        QTest::newRow("no: the window closes, then the weekday backup")
            << int(Prompt::Answer::No) << false << true << 1 << QStringList{day};
        QTest::newRow("yes, but the window stays: the program stays, as on cancel")
            << int(Prompt::Answer::Yes) << true << false << 1 << QStringList{day};
        QTest::newRow("cancel: the window is not asked")
            << int(Prompt::Answer::Cancel) << false << false << 0 << QStringList{day};
    }

    void openWindowsCloseFirst()
    {
        // An open window (a bill with its own save question) is closed before the program ends;
        // what it saves then is in the backups.
        QFETCH(int, answer);
        QFETCH(bool, windowRefuses);
        QFETCH(bool, closes);
        QFETCH(int, windowAsked);
        QFETCH(QStringList, files);
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));   // a Monday
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {QStringLiteral("/no-such-folder/")}));
        MainWindow form;
        form.show();
        int asked = 0;
        // QPointer becomes null if the window is deleted during the close, so the checks below
        // never touch a deleted object.
        QPointer<QWidget> bill = new AskingWindow(windowRefuses, &asked);
        MdiChild::attach(bill);
        MdiChild::bringForward(bill);
        QCOMPARE(form.Pc()->count(), 2);

        env.prompt().answers << Prompt::Answer(answer);
        QCOMPARE(form.close(), closes);
        // On Cancel the window is never asked; otherwise it is asked once, and if it refuses the
        // program stays open with only the weekday copy made.
        QCOMPARE(asked, windowAsked);
        QCOMPARE(backups(env.home()), files);
        QCOMPARE(!bill.isNull() && !MdiChild::isClosed(bill), !closes);
        QCOMPARE(form.Pc()->count(), closes ? 1 : 2);
        // A window still open is allowed to close so it does not outlive the test.
        if (bill && !MdiChild::isClosed(bill)) {
            static_cast<AskingWindow *>(bill.data())->refuse = false;
            bill->close();
        }
        // Runs pending deleteLater deletions before the function returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void quitMenuItemAsksTheQuestion()
    {
        TestEnv env;
        MainWindow form;
        form.show();
        env.prompt().answers << Prompt::Answer::Cancel;
        // The CD_TC menu item asks the same question: Cancel keeps the window, and a second click
        // answered No closes it.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_TC"), &form));
        QCOMPARE(env.prompt().messages.first().text, question());
        QVERIFY(form.isVisible());
        env.prompt().answers << Prompt::Answer::No;
        QVERIFY(Actions::clickItem(QStringLiteral("CD_TC"), &form));
        QVERIFY(!form.isVisible());
    }

    void bfWithoutSeparatorNamesFilesBesideIt()
    {
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(18, 0)));   // a Wednesday
        QDir(env.home()).mkpath(QStringLiteral("bf"));
        // A bf path without a trailing separator has the names appended as is, so 2026-12-16 gives
        // bf20261216.bak and bf星期三.bak beside the folder, not inside it.
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {QString(env.home() + QStringLiteral("/bf"))}));
        MainWindow form;
        env.prompt().answers << Prompt::Answer::Yes;
        QVERIFY(form.close());
        QCOMPARE(backups(env.home()),
                 (QStringList{QStringLiteral("bf20261216.bak"), QStringLiteral("bf星期三.bak")}));
    }

    void backupsUseTheChosenFile()
    {
        // Logged in on a file named by Tdbdz: that file is what gets copied.
        TestEnv env;
        // Opening the second file makes it the current database, and the weekday copy made on No
        // must hold its gsmc value.
        const QString other = env.home() + QStringLiteral("/shop2.db");
        QString err;
        QVERIFY2(Db::createDatabase(DbTarget::file(other), &err), qPrintable(err));
        QVERIFY(Db::open(DbTarget::file(other), &err));
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET gsmc = ?"), {QStringLiteral("二号店")}));
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
        MainWindow form;
        env.prompt().answers << Prompt::Answer::No;
        QVERIFY(form.close());
        const QString copy = AppPaths::backupDir() + QStringLiteral("/星期一.bak");
        QVERIFY(Db::open(DbTarget::file(copy), &err));
        QCOMPARE(Db::scalar(QStringLiteral("select gsmc from BM_GSXX")).toString(), QStringLiteral("二号店"));
    }

    void failedCopiesAreReported()
    {
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
        // Folders where the backup files should go make both copies fail.
        QDir(env.home()).mkpath(QStringLiteral("bf/20261214.bak"));
        QDir(env.home()).mkpath(QStringLiteral("bf/星期一.bak/x"));
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {QString(env.home() + QStringLiteral("/bf/"))}));
        MainWindow form;
        env.prompt().answers << Prompt::Answer::Yes;
        QVERIFY(form.close());   // the close goes on
        // Each failure says its cause in words on the line below.
        QStringList texts;
        for (const auto &m : env.prompt().messages)
            texts << m.text;
        texts.removeFirst(); // the close question
        QVERIFY2(texts.size() == 2, qPrintable(texts.join(u'|')));
        // Both failures are reported while the close still goes on, each as a heading, a newline,
        // then its cause.
        QVERIFY(texts.at(0).startsWith(QStringLiteral("备份失败！\n")));
        QVERIFY(texts.at(1).startsWith(QStringLiteral("备份失败，请重试！\n")));
        // section from index 1 takes everything after the first newline, which must not be empty.
        QVERIFY(texts.at(1).section(u'\n', 1).size() > 0);
    }

    // The copies run while the progress window shows; it is gone when the program closes.
    void backupsShowTheProgressWindow()
    {
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
        MainWindow form;
        form.show();
        ProgressWindow *progress = progressWindow();
        // Counts Show events and returns false, so the progress window still gets each event.
        struct ShowCounter : QObject
        {
            int shown = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                shown += e->type() == QEvent::Show ? 1 : 0;
                return false;
            }
        } counter;
        progress->installEventFilter(&counter);
        env.prompt().answers << Prompt::Answer::Yes;
        QVERIFY(form.close());
        // Shown exactly once for both copies, and hidden again once they are done.
        QCOMPARE(counter.shown, 1);
        QVERIFY(!progress->isVisible());
        QCOMPARE(backups(env.home()).size(), 2);
        QStringList texts;
        for (const auto &m : env.prompt().messages)
            texts << m.text;
        QVERIFY2(texts.size() == 2, qPrintable(texts.join(u'|'))); // the question, the folder notice
    }
};

QTEST_MAIN(tst_Shutdown)
#include "tst_shutdown.moc"
