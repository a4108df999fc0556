/*
 * Drives the maintenance items of the main window's menu by clicking them by item code, then
 * checks the messages, files, database state and launches that result. Each test calls start(),
 * which opens a main window on the chosen backend and installs a fresh RecordingLauncher so
 * nothing is really opened or started. The slot cleanup() removes that launcher and closes the
 * window after every test. File names and Yes/No answers are queued on the scripted prompt before
 * the click that asks for them. The shown messages are then read back through it.
 */
#include "actions.h"
#include "apppaths.h"
#include "backup.h"
#include "clock.h"
#include "maintenance.h"
#include "maintenance_actions.h"
#include "mdichild.h"
#include "prompt.h"
#include "mainwindowfixture.h"
#include "testenv.h"
#include "mainwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {
// Records what would have been opened or started.
class RecordingLauncher : public DesktopLauncher
{
public:
    // Each open or start is appended in call order; programs and arguments grow together, so equal
    // indexes belong to the same start.
    QList<QUrl> urls;
    QStringList programs;
    QList<QStringList> arguments;
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        // Reports success so the caller continues as if the desktop had handled the request.
        return true;
    }
    bool startDetached(const QString &program, const QStringList &args, const QString &) override
    {
        programs << program;
        arguments << args;
        return true;
    }
};
// Remembers where the file dialogs would start and what they would propose.
class DialogRecorder : public ScriptedPrompt
{
public:
    QStringList started;
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override
    {
        // Joins caption, start folder and filter with '|' into one string for exact comparison,
        // then leaves the returned file name to the scripted behaviour.
        started << caption + "|" + dir + "|" + filter;
        return ScriptedPrompt::openFile(caption, dir, filter);
    }
    QString saveFile(
        const QString &caption, const QString &proposed, const QString &filter) override
    {
        started << caption + "|" + proposed + "|" + filter;
        return ScriptedPrompt::saveFile(caption, proposed, filter);
    }
};

// A child window whose own close question says no, and counts how often it was asked.
class KeepsItself : public QWidget
{
public:
    int asked = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++asked;
        // Refusing the close keeps the window alive, and the counter shows whether the close
        // question reached it.
        event->ignore();
    }
};
} // namespace

// The maintenance items of the main menu, clicked as a user would.
class tst_MaintenanceActions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;
    // Points at the launcher installed by start(), so tests can read what would have been opened
    // or started.
    RecordingLauncher *m_launcher = nullptr;

    void start(TestEnv::Backend backend = TestEnv::SQLite)
    {
        QVERIFY2(startMainWindow(m_env, m_form, backend), qPrintable(m_env->error()));
        // A new launcher per test keeps earlier recordings out of later checks.
        m_launcher = new RecordingLauncher;
        DesktopLauncher::install(m_launcher);
    }

    bool click(const char *item)
    {
        return Actions::clickItem(QString::fromLatin1(item), m_form.get());
    }

    ScriptedPrompt &prompt() { return m_env->prompt(); }

private Q_SLOTS:
    void cleanup()
    {
        DesktopLauncher::install(nullptr);
        stopMainWindow(m_env, m_form);
    }

    void backupAppendsBakToTheChosenName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // The chosen name always gets ".bak" appended, even when it already ends in ".bak":
        // "x.bak" is written as "x.bak.bak".
        QTest::newRow("proposed date name") << "20260314"
                                            << "20260314.bak";
        QTest::newRow("typed with .bak") << "x.bak"
                                         << "x.bak.bak";
    }
    void backupAppendsBakToTheChosenName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        start();
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        const QString dir = m_env->home() + "/mine";
        QDir().mkpath(dir);
        // The queued path is what the save dialog returns for this click.
        prompt().files << dir + "/" + typed;
        QVERIFY(click("CD_ZTBF"));
        QCOMPARE(prompt().lastText(), QString("备份成功！"));
        QVERIFY(QFile::exists(dir + "/" + written));
        QString err;
        // Beyond existing, the written backup must pass the database check.
        QVERIFY2(Maintenance::checkDatabaseFile(dir + "/" + written, &err), qPrintable(err));
    }

    void backupCancelledWritesNothing()
    {
        start();
        QVERIFY(click("CD_ZTBF"));
        // With no file queued the dialog comes back empty: no message is shown and the backup
        // folder stays without files.
        QVERIFY(prompt().messages.isEmpty());
        QVERIFY(QDir(AppPaths::backupDir()).entryList(QDir::Files).isEmpty());
    }

    void restoreGivesBackTheBackupAndTheConnectionWorks()
    {
        start();
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        const QString backup = m_env->home() + "/b.bak";
        QString err;
        // Back up the good row first, then spoil it, so only a real restore can bring back the old
        // name.
        QVERIFY2(Backup::copyCurrentDatabase(backup, &err), qPrintable(err));
        QVERIFY(Db::exec("update BM_SP set MC = '坏了'"));

        prompt().files << backup;
        QVERIFY(click("CD_ZTHF"));
        QCOMPARE(prompt().lastText(), QString("成功恢复数据！"));
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = 'S1'").toString(), QString("苹果"));
        // A write after the restore shows the reopened connection accepts changes.
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S2', '梨')"));
    }

    void restoreOfADamagedFileIsRefused()
    {
        start();
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        QFile bad(m_env->home() + "/bad.bak");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not a database, so the restore must fail and leave the current
        // data as it was.
        bad.write(QByteArray(4096, 'x'));
        bad.close();
        prompt().files << bad.fileName();
        QVERIFY(click("CD_ZTHF"));
        QVERIFY(prompt().lastText().startsWith("恢复失败，请重试!"));
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = 'S1'").toString(), QString("苹果"));
    }

    void networkEditionSaysWhatItCannotDo()
    {
        // Skips when no Postgres backend is available to the test environment.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        start(TestEnv::Postgres);
        prompt().files << m_env->home() + "/x";
        QVERIFY(click("CD_ZTBF"));
        QVERIFY(prompt().lastText().startsWith("本机为网络版，无需在本机备份。"));
        QVERIFY(!QFile::exists(m_env->home() + "/x.bak"));
        QVERIFY(click("CD_ZTHF"));
        QVERIFY(prompt().lastText().contains("不能在本机恢复"));
        // The one queued name is still there, so neither item opened a file dialog.
        QCOMPARE(prompt().files.size(), 1); // no file was asked for
    }

    void compactionAsksFirst()
    {
        start();
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        // Answering No ends the action after its confirmation, so exactly one message is recorded.
        prompt().answers << Prompt::Answer::No;
        QVERIFY(click("CD_YSXF"));
        QCOMPARE(prompt().messages.size(), 1);
        QCOMPARE(prompt().lastText(), QString("您确信要压缩、修复帐套吗？"));
        prompt().answers << Prompt::Answer::Yes;
        QVERIFY(click("CD_YSXF"));
        QCOMPARE(prompt().lastText(), QString("帐套压缩修复成功！"));
        QCOMPARE(Db::scalar("select MC from BM_SP where BM = 'S1'").toString(), QString("苹果"));
    }

    void reconnectClosesTheOpenWindows()
    {
        start();
        QVERIFY(click("CD_DRDC"));
        QVERIFY(Actions::openWindow("CD_DRDC"));
        QVERIFY(click("CD_DWCL"));
        // Windows closed by the reconnect are only destroyed once deferred deletes run, so this
        // must come before checking which windows remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Actions::openWindow("CD_DRDC"));
        QVERIFY(Db::isOpen());
        // A row count above zero shows the reconnected database is usable again.
        QVERIFY(Db::scalar("select count(*) from BM_YG").toInt() > 0);
    }

    void reconnectAsksEachWindowAndKeepsTheNavigator()
    {
        start();
        Actions::showNavigator();
        QWidget *navigator = nullptr;
        // The navigator is found by its hint rather than its title.
        for (QMdiSubWindow *sub : MdiChild::area()->subWindowList()) {
            if (MdiChild::hint(sub->widget()) == MdiChild::navigatorHint)
                navigator = sub->widget();
        }
        QVERIFY(navigator);
        // QPointer becomes null if its window is deleted, so the later checks tell which windows
        // survived the reconnect.
        QPointer<QWidget> keptNavigator = navigator;
        auto *keeps = new KeepsItself;
        keeps->setWindowTitle("未保存的单据");
        MdiChild::attach(keeps);
        QPointer<KeepsItself> kept = keeps;
        QVERIFY(click("CD_DRDC"));

        QVERIFY(click("CD_DWCL"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Actions::openWindow("CD_DRDC"));
        QVERIFY(kept); // its own question said no
        QCOMPARE(kept->asked, 1);
        QVERIFY(keptNavigator); // never asked
        QVERIFY(prompt().messages.isEmpty());
    }

    void dialogsStartWhereTheyShould()
    {
        start();
        // After this, messages go to the recorder and not to prompt(), so the final message check
        // reads the recorder.
        auto *recorder = new DialogRecorder; // replaces the scripted prompt of the environment
        Prompt::install(recorder);
        // A fixed clock makes the proposed backup name 20260314 inside the backup folder.
        Clock::setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
        QVERIFY(click("CD_ZTBF"));
        QVERIFY(click("CD_ZTHF"));
        // Reset before the comparisons, since a failing QCOMPARE returns early and would leave the
        // fixed time for later tests.
        Clock::reset();
        QCOMPARE(recorder->started.size(), 2);
        QCOMPARE(recorder->started.at(0),
            "账套备份|" + AppPaths::backupDir() + "/20260314|保存为 (*.bak);;所有文件 (*)");
        QCOMPARE(recorder->started.at(1),
            "账套恢复|" + AppPaths::backupDir() + "|打开 (*.bak);;所有文件 (*)");
        QVERIFY(recorder->messages.isEmpty()); // both cancelled: nothing said, nothing written
        QVERIFY(QDir(AppPaths::backupDir()).entryList(QDir::Files).isEmpty());
    }

    void reconnectToAWrongServerKeepsTheWindows()
    {
        start();
        QVERIFY(click("CD_DRDC"));
        m_env->setIni("dbdz", "sfdz", "S");
        m_env->setIni("kc", "fwqm", "127.0.0.1:1");
        QVERIFY(click("CD_DWCL"));
        QCOMPARE(prompt().lastText(), QString("无法连结远程数据库！"));
        QCOMPARE(prompt().messages.last().caption, QString("注意"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failed reconnect leaves the open windows in place and the database closed.
        QVERIFY(Actions::openWindow("CD_DRDC"));
        QVERIFY(!Db::isOpen());
    }

    void startersUseTheProgramFolder()
    {
        start();
        // Without the program file the user is told which program is missing and nothing is
        // started.
        QVERIFY(click("CD_POS"));
        QVERIFY(prompt().lastText().contains("PRWK_POS"));
        QVERIFY(m_launcher->programs.isEmpty());

        // An empty file in the home folder is enough for the launcher to be given its path.
        QFile pos(m_env->home() + "/prwk_pos.sh");
        QVERIFY(pos.open(QIODevice::WriteOnly));
        pos.close();
        QVERIFY(click("CD_POS"));
        QCOMPARE(m_launcher->programs.last(), pos.fileName());

        QVERIFY(click("CD_PB"));
        QCOMPARE(m_launcher->programs.last(), QString("xdg-screensaver"));
        QCOMPARE(m_launcher->arguments.last(), QStringList { "activate" });

        QVERIFY(click("CD_AZML"));
        QCOMPARE(m_launcher->urls.last(), QUrl::fromLocalFile(AppPaths::home()));

        // Cleared so that the message check below only sees what this click produced.
        prompt().messages.clear();
        QVERIFY(click("CD_SC"));
        QVERIFY(prompt().lastText().contains("操作手册.doc"));
        QFile manual(AppPaths::file("操作手册.doc"));
        QVERIFY(manual.open(QIODevice::WriteOnly));
        manual.close();
        QVERIFY(click("CD_SC"));
        QCOMPARE(m_launcher->urls.last(), QUrl::fromLocalFile(manual.fileName()));
    }

    void updaterStartsAfterTheCloseQuestion()
    {
        start();
        QFile up(m_env->home() + "/UPDate");
        QVERIFY(up.open(QIODevice::WriteOnly));
        up.close();
        // No at the first question means the updater is never started.
        prompt().answers << Prompt::Answer::No;
        QVERIFY(click("CD_RJSJ"));
        QVERIFY(m_launcher->programs.isEmpty());

        // Yes, then Cancel at the main window's close question: the updater still starts.
        prompt().answers << Prompt::Answer::Yes << Prompt::Answer::Cancel;
        QVERIFY(click("CD_RJSJ"));
        QCOMPARE(m_launcher->programs, QStringList { up.fileName() });
        // The main window's close question, which asks about backing up on exit, was shown before
        // the updater started.
        QVERIFY(prompt().saw("退出时备份数据吗"));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT test class is defined
// in this .cpp file.
QTEST_MAIN(tst_MaintenanceActions)
#include "tst_maintenance_actions.moc"
