/*
 * Implements the maintenance menu commands and registers them, together with three maintenance
 * windows, under their menu codes. Each file command refuses to run in the network edition and
 * asks for a file or a confirmation through Prompt. It then does the work inside runAndReport
 * under a wait cursor and reports the outcome. Programs, folders and the manual reach the desktop
 * only through DesktopLauncher::instance, a process-wide object that install can replace.
 * reconnect reopens the database and closes the open windows that hold rows of the old connection.
 */
#include "maintenance_actions.h"

#include "actions.h"
#include "apppaths.h"
#include "backup.h"
#include "clock.h"
#include "database.h"
#include "errorwords.h"
#include "session.h"
#include "inifile.h"
#include "login.h"
#include "maintenance.h"
#include "prompt.h"
#include "mdichild.h"
#include "datainitialisationwindow.h"
#include "mainwindow.h"
#include "tableexchangewindow.h"
#include "databaseupgradewindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QUrl>

#include <functional>
#include <memory>

bool DesktopLauncher::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopLauncher::startDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

namespace {
std::unique_ptr<DesktopLauncher> &currentLauncher()
{
    // The function-local static is created on first use and lives until exit; install swaps what
    // it holds.
    static std::unique_ptr<DesktopLauncher> l = std::make_unique<DesktopLauncher>();
    return l;
}
} // namespace

DesktopLauncher &DesktopLauncher::instance()
{
    return *currentLauncher();
}

void DesktopLauncher::install(DesktopLauncher *launcher)
{
    // reset deletes the previous launcher, and nullptr puts a fresh DesktopLauncher back, so
    // instance always has an object to return.
    if (launcher)
        currentLauncher().reset(launcher);
    else
        currentLauncher() = std::make_unique<DesktopLauncher>();
}

namespace MaintenanceActions {

namespace {

bool isNetworkEdition()
{
    // Either the session or the open database's dialect can mark the server edition; the session
    // is tested for null first.
    return (currentSession && currentSession->isServer()) || (Db::isOpen() && Db::dialect().isServer());
}

QString networkRestoreMessage()
{
    return QStringLiteral("本机为网络版，账套在服务器上，不能在本机恢复或压缩修复。"
                          "请在服务器端用数据库的备份工具恢复和维护！");
}

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Runs one of the file commands under the hourglass, then says how it went: `done` on
// success, else `failed` followed by the reason (warning icon).
void runAndReport(const std::function<bool(QString *)> &work, const QString &done,
    const QString &failed, const QString &failedCaption)
{
    QString error;
    bool ok = false;
    {
        // The wait cursor is a scoped object, so it is restored before any message box appears,
        // and also when work throws.
        WaitCursor wait;
        ok = work(&error);
    }
    if (ok) {
        ShowMsg(done);
        return;
    }
    ShowMsg(failed + errorInWords(error), failedCaption, Prompt::Icon::Warning);
}

// Starts a program of the program folder, or says clearly that it is not there.
void startProgram(const QString &baseName, const QString &description)
{
    const QString path = findProgram(baseName);
    if (path.isEmpty()) {
        ShowMsg(QStringLiteral("没有找到%1“%2”，请把它放到安装目录 %3 中。")
                    .arg(description, baseName, QDir::toNativeSeparators(AppPaths::home())));
        return;
    }
    // The program starts with no arguments and with the program folder as its working directory.
    if (!DesktopLauncher::instance().startDetached(path, {}, AppPaths::home()))
        ShowMsg(QStringLiteral("不能启动%1：%2").arg(description, QDir::toNativeSeparators(path)));
}

} // namespace

QString findProgram(const QString &baseName)
{
    const QDir home(AppPaths::home());
    const QStringList endings
        = { QString(), QStringLiteral(".sh"), QStringLiteral(".AppImage"), QStringLiteral(".exe") };
    // The endings are tried in order, and every entry is checked within each, so a bare name wins
    // over .sh and so on. With UPDate.sh and update both present, UPDate finds update.
    const QStringList entries = home.entryList(QDir::Files);
    for (const QString &ending : endings) {
        for (const QString &entry : entries) {
            if (entry.compare(baseName + ending, Qt::CaseInsensitive) == 0)
                return home.filePath(entry);
        }
    }
    return {};
}

void backupDatabase()
{
    if (isNetworkEdition()) {
        ShowMsg(Backup::networkMessage());
        return;
    }
    // The backup folder is made if needed, so the save dialog can open inside it.
    QDir().mkpath(AppPaths::backupDir());
    const QString proposed = AppPaths::backupDir() + QLatin1Char('/')
        + Clock::today().toString(QStringLiteral("yyyyMMdd"));
    const QString chosen = Prompt::instance().saveFile(
        QStringLiteral("账套备份"), proposed, QStringLiteral("保存为 (*.bak);;所有文件 (*)"));
    // A cancelled dialog gives an empty name; a name of only spaces is treated the same way.
    if (chosen.trimmed().isEmpty())
        return;
    // ".bak" is always added, as the backups made on closing are named.
    const QString target = chosen + QStringLiteral(".bak");
    // target is captured by reference, which holds because runAndReport calls the lambda before it
    // returns.
    runAndReport([&target](QString *error) { return Backup::copyCurrentDatabase(target, error); },
        QStringLiteral("备份成功！"), QStringLiteral("备份失败，请重试！\n"),
        QStringLiteral("提示"));
}

void restoreDatabase()
{
    if (isNetworkEdition()) {
        ShowMsg(networkRestoreMessage());
        return;
    }
    const QString chosen = Prompt::instance().openFile(QStringLiteral("账套恢复"),
        AppPaths::backupDir(), QStringLiteral("打开 (*.bak);;所有文件 (*)"));
    if (chosen.trimmed().isEmpty())
        return;
    runAndReport([&chosen](QString *error) { return Maintenance::restoreDatabase(chosen, error); },
        QStringLiteral("成功恢复数据！"), QStringLiteral("恢复失败，请重试!\n"),
        QStringLiteral("提示"));
}

void compactDatabase()
{
    // The question comes before the network check and defaults to No.
    if (Ask(QStringLiteral("您确信要压缩、修复帐套吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        != Prompt::Answer::Yes)
        return;
    if (isNetworkEdition()) {
        ShowMsg(networkRestoreMessage());
        return;
    }
    // Maintenance::compactDatabase already takes the error pointer, so it is passed directly as
    // the work.
    runAndReport(&Maintenance::compactDatabase, QStringLiteral("帐套压缩修复成功！"),
        QStringLiteral("帐套压缩修复失败，原因："), QStringLiteral("提示："));
}

void reconnect()
{
    // The network edition connects to the server the settings file names now (it may have been
    // corrected since the login); a local file is opened again as the login opened it.
    const bool server = currentSession
        && currentSession->ini().readString(
               QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("F"))
            == QLatin1String("S");
    DbTarget target = Db::currentTarget();
    if (server)
        target = Login::serverTarget(Login::readSettings(currentSession->ini()));
    QString error;
    bool ok = false;
    {
        WaitCursor wait;
        ok = Maintenance::reconnect(&error, &target);
    }
    if (!ok) {
        // The server message leaves out the error text, while the local one appends it.
        if (server)
            ShowMsg(QStringLiteral("无法连结远程数据库！"), QStringLiteral("注意"),
                Prompt::Icon::Warning);
        else
            ShowMsg(QStringLiteral("无法连结数据库！") + QLatin1Char('\n')
                    + errorInWords(error),
                QStringLiteral("注意"), Prompt::Icon::Warning);
        return;
    }
    // Windows opened before hold rows of the old connection: each is asked to close, with its
    // own questions; the navigation window stays.
    if (QMdiArea *area = MdiChild::area()) {
        // The list is taken once, before any window closes.
        const QList<QMdiSubWindow *> subs = area->subWindowList(QMdiArea::CreationOrder);
        for (QMdiSubWindow *sub : subs) {
            QWidget *w = sub->widget();
            // A sub-window without a widget is skipped, and the navigation window is recognised by
            // its hint and kept.
            if (w && MdiChild::hint(w) != MdiChild::navigatorHint)
                w->close();
        }
    }
}

void startScreenSaver()
{
    // A program name without a path is looked up on PATH, and an empty working directory keeps the
    // current one.
    if (!DesktopLauncher::instance().startDetached(
            QStringLiteral("xdg-screensaver"), { QStringLiteral("activate") }, QString()))
        ShowMsg(QStringLiteral("不能启动屏幕保护程序（xdg-screensaver）。"));
}

void startUpdater()
{
    if (Ask(QStringLiteral("升级前需要先退出软件，是否现在退出？"), QStringLiteral("提示"),
            Prompt::YesNo, Prompt::Answer::Yes)
        != Prompt::Answer::Yes)
        return;
    // form1 is null when no main window exists; then only the updater is started.
    if (form1)
        form1->close();
    // Started even when the close was cancelled: the updater waits for the program itself.
    startProgram(QStringLiteral("UPDate"), QStringLiteral("升级程序"));
}

void openProgramFolder()
{
    if (!DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(AppPaths::home())))
        ShowMsg(
            QStringLiteral("不能打开安装目录：%1").arg(QDir::toNativeSeparators(AppPaths::home())));
}

void openManual()
{
    const QString manual = AppPaths::file(QStringLiteral("操作手册.doc"));
    // Existence is checked first, so a missing manual gets the install-folder hint rather than an
    // open failure.
    if (!QFileInfo::exists(manual)) {
        ShowMsg(QStringLiteral("没有找到操作手册“操作手册.doc”，请把它放到安装目录 %1 中。")
                    .arg(QDir::toNativeSeparators(AppPaths::home())));
        return;
    }
    if (!DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(manual)))
        ShowMsg(QStringLiteral("不能打开操作手册：%1").arg(QDir::toNativeSeparators(manual)));
}

void startFrontEnd()
{
    startProgram(QStringLiteral("PRWK_POS"), QStringLiteral("前台销售程序"));
}

void registerMaintenanceCommands()
{
    Actions::registerAction(QStringLiteral("CD_ZTBF"), &backupDatabase);
    Actions::registerAction(QStringLiteral("CD_ZTHF"), &restoreDatabase);
    Actions::registerAction(QStringLiteral("CD_YSXF"), &compactDatabase);
    Actions::registerAction(QStringLiteral("CD_DWCL"), &reconnect);
    Actions::registerAction(QStringLiteral("CD_PB"), &startScreenSaver);
    Actions::registerAction(QStringLiteral("CD_RJSJ"), &startUpdater);
    Actions::registerAction(QStringLiteral("CD_AZML"), &openProgramFolder);
    Actions::registerAction(QStringLiteral("CD_SC"), &openManual);
    Actions::registerAction(QStringLiteral("CD_POS"), &startFrontEnd);
    // The upgrade and initialisation windows attach themselves as stay-on-top windows.
    Actions::registerWindow(QStringLiteral("CD_ZTSJ"), [] { return new DatabaseUpgradeWindow; });
    Actions::registerWindow(QStringLiteral("CD_CSH"), [] { return new DataInitialisationWindow; });
    Actions::registerWindow(QStringLiteral("CD_DRDC"), [] {
        auto *w = new TableExchangeWindow;
        MdiChild::attach(w, MdiChild::Mode::Tabbed, QStringLiteral("LT"));
        return w;
    });
}

} // namespace MaintenanceActions
