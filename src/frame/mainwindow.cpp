#include "mainwindow.h"

#include "actions.h"
#include "appidentity.h"
#include "apppaths.h"
#include "apptitle.h"
#include "backup.h"
#include "exitbackups.h"
#include "clock.h"
#include "database.h"
#include "session.h"
#include "inifile.h"
#include "login.h"
#include "prompt.h"
#include "startupprobe.h"
#include "loginwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

MainWindow *form1 = nullptr;

MainWindow::MainWindow(QWidget *parent, Menus menus)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("form1"));
    form1 = this;
    applyAppIdentity();

    // The header panel that holds Label1 is never shown; the navigation window copies its text.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel1"));
    m_label1 = new QLabel(header);
    m_label1->setObjectName(QStringLiteral("Label1"));
    header->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &MainWindow::updateClock);
    m_timer1->start();
    // Started by a successful login; opens the navigation page once.
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(100);
    m_timer2->setSingleShot(true);

    // The window's contents, the menus, the quick buttons and the hidden BitBtn4/BitBtn8;
    // Timer2 clicks BitBtn8.
    if (menus == Menus::Now)
        buildContents();
}

void MainWindow::buildContents()
{
    if (m_mdi)
        return;
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pc = new QTabBar(central);
    m_pc->setObjectName(QStringLiteral("Pc"));
    m_pc->addTab(QStringLiteral("主窗口"));
    layout->addWidget(m_pc);

    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("Image2"));
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);

    m_operatorPanel = new QLabel(this);
    m_operatorPanel->setObjectName(QStringLiteral("StatusBar1_Operator"));
    m_clockPanel = new QLabel(this);
    m_clockPanel->setObjectName(QStringLiteral("StatusBar1_Clock"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_operatorPanel, 1);
    statusBar()->addPermanentWidget(m_clockPanel);

    Actions::installMainMenu(this);
}

QMdiArea *MainWindow::mdiArea()
{
    buildContents();
    return m_mdi;
}

QTabBar *MainWindow::Pc()
{
    buildContents();
    return m_pc;
}

MainWindow::~MainWindow()
{
    // The login value must not outlive the tab bar it names.
    if (currentSession && currentSession->TabBar == m_pc)
        currentSession->TabBar = nullptr;
    if (form1 == this)
        form1 = nullptr;
}

bool MainWindow::initialise()
{
    IniFile &ini = currentSession->ini();
    AppInfo::setTitle(AppInfo::titleForSelection(
        ini.readString(QStringLiteral("dl"), QStringLiteral("RJMC"), QStringLiteral("2"))));
    setWindowTitle(AppInfo::title());
    m_label1->setText(AppInfo::title());
    applyAppIdentity();
    QString moveError;
    if (!AppPaths::moveOldDataFiles(&moveError))
        ShowMsg(moveError);
    StartupProbe::mark("title and old data files");

    {
        LoginWindow dl(this);
        StartupProbe::mark("login window built");
        // Contents and menus not made yet are made first thing once the login window shows.
        QTimer::singleShot(0, this, [this] { buildContents(); });
        if (dl.exec() != QDialog::Accepted)
            return false;
    }
    buildContents();
    m_timer2->start();

    setWindowTitle(AppInfo::title() + QStringLiteral("  ") + AppInfo::version());
    m_operatorPanel->setText(QStringLiteral("操作员：") + currentSession->CurrentUserName);
    loadCompany();
    Login::applyPriceSettings(ini, *currentSession);
    currentSession->TabBar = m_pc;
    updateClock();
    // Filling the screen also where no window manager maximises.
    if (QScreen *s = screen())
        resize(s->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
    updateChildArea();
    return true;
}

void MainWindow::loadCompany()
{
    QString logo;
    QString company;
    {
        QSqlQuery query_gsxx = Db::query(QStringLiteral("select * from BM_GSXX"));
        if (query_gsxx.next()) {
            logo = query_gsxx.value(QStringLiteral("log")).toString();
            company = query_gsxx.value(QStringLiteral("gsmc")).toString();
        }
    }
    // A missing picture only leaves the background plain; the name is shown regardless.
    QPixmap picture;
    if (!logo.trimmed().isEmpty())
        picture.load(AppPaths::file(logo));
    setBackgroundPicture(picture);
    if (!company.isEmpty())
        showCompanyName(company);
    QSqlQuery SQL_CK = Db::query(QStringLiteral("select DM from BM_CK where BM = ?"),
                                 {currentSession->DefaultWarehouse});
    if (SQL_CK.next()) {
        const QString shop = SQL_CK.value(0).toString();
        if (!shop.isEmpty())
            showCompanyName(shop);
    }
}

void MainWindow::showCompanyName(const QString &name)
{
    m_label1->setText(name);
    Q_EMIT companyNameShown(name);
}

void MainWindow::updateChildArea()
{
    if (!m_mdi)
        return;
    ChildAreaWidth = m_mdi->width() - 6;
    ChildAreaHeight = m_mdi->height() - 30;
}

void MainWindow::setBackgroundPicture(const QPixmap &picture)
{
    m_background = picture;
    buildContents();
    if (m_background.isNull())
        m_mdi->setBackground(m_mdi->palette().brush(QPalette::Window));
    else
        m_mdi->setBackground(m_background.scaled(m_mdi->size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!m_background.isNull())
        setBackgroundPicture(m_background);
    updateChildArea();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        showStartupReminders();
}

void MainWindow::showStartupReminders()
{
    // The menu rights are applied by the show watcher of the menu before this runs, so the
    // reminder opens only when the user may open it.
    if (currentSession->ini().readString(QStringLiteral("dl"), QStringLiteral("srtx"), QStringLiteral("T"))
        == QLatin1String("T"))
        Actions::clickItem(QStringLiteral("CD_SRTX"), this);
}

void MainWindow::updateClock()
{
    if (!m_clockPanel)
        return;
    const QDateTime now = Clock::now();
    m_clockPanel->setText(QLocale().toString(now, QLocale::ShortFormat)
                          + QLatin1Char(' ') + Backup::weekdayName(now.date()));
}

bool MainWindow::FormCloseQuery()
{
    const Prompt::Answer answer
        = Ask(QStringLiteral("退出时备份数据吗（是-备份；否-不备份；取消-不退出）？"),
              QStringLiteral("提示"), Prompt::YesNoCancel, Prompt::Answer::Yes);
    bool leaving = answer == Prompt::Answer::Yes || answer == Prompt::Answer::No;
    // The open windows go first, each with its own question, so that a bill saved now is in
    // the backup; one that stays open keeps the program open, as Cancel does.
    if (leaving && !closeChildWindows())
        leaving = false;
    const QDate today = Clock::today();
    // The weekday copy is made on every close, also a refused one; in the network edition
    // "是" only tells that the server keeps the backups, and the program closes.
    if (!ExitBackups::run(leaving && answer == Prompt::Answer::Yes, today))
        return true;
    return leaving;
}

bool MainWindow::closeChildWindows()
{
    bool all = true;
    for (QMdiSubWindow *sub : mdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->close())
            all = false;
    }
    return all;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The backups keep the window painted; a second close meanwhile waits for the first.
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    const bool leave = FormCloseQuery();
    m_closing = false;
    if (leave)
        event->accept();
    else
        event->ignore();
}
