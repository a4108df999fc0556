/*
 * Exercises the program's start: SingleInstance lock files in a private temporary runtime folder,
 * and MainWindow, whose initialise() shows the LoginWindow modally and returns false when the
 * login is cancelled or fails a third time. The login window runs its own event loop, so tests
 * answer it with answerLogin, a zero-delay timer queued before initialise() that fills in the
 * fields and clicks once that loop turns. After a login, the tests read the window's labels,
 * timers and tab bar, the session's price settings and the actions fired at show time. init resets
 * the login failure count and the title, since both outlive a single test.
 */
#include "actions.h"
#include "apppaths.h"
#include "apptitle.h"
#include "clock.h"
#include "database.h"
#include "session.h"
#include "login.h"
#include "mdichild.h"
#include "password.h"
#include "singleinstance.h"
#include "loginwindow.h"
#include "testenv.h"
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Start-up: one copy per user, the main window's creation with its modal login, the label,
// the price display and the clock.
class tst_Startup : public QObject
{
    Q_OBJECT

private:
    // Answers the login window that the main window's creation shows modally.
    static void answerLogin(MainWindow &form, const QString &password, bool cancel = false,
                            const QString &name = QStringLiteral("sa"))
    {
        // A zero-delay single shot runs only when an event loop turns, which here is the login
        // window's modal loop inside initialise(). It must therefore be queued before initialise()
        // is called, and form must outlive it because it is captured by reference. A failing
        // QVERIFY returns only from the lambda.
        QTimer::singleShot(0, &form, [&form, password, cancel, name] {
            LoginWindow *dl = form.findChild<LoginWindow *>();
            QVERIFY(dl && dl->isVisible());
            if (cancel) {
                // BitBtn3 cancels the login, which makes initialise() return false.
                dl->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
                return;
            }
            // Edit1 takes the login name and Edit2 the password; BitBtn2 submits them.
            dl->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(name);
            dl->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(password);
            dl->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        });
    }

    // A user of warehouse 001 with the menu rights QX1..QX4 and no other rights.
    static bool addUser(const QString &code, const QString &name, const QString &login,
                        const QString &password, const QStringList &qx)
    {
        // MM stores the result of Password::hash, not the password itself. qx.value() gives an
        // empty string for any missing index, so a shorter list leaves the remaining rights empty.
        return Db::exec(QStringLiteral("INSERT INTO BM_YG (BM, MC, DLMC, MM, MRCK, QX1, QX2, QX3, QX4, QXQT) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {code, name, login, Password::hash(password), QStringLiteral("001"), qx.value(0),
                         qx.value(1), qx.value(2), qx.value(3), QStringLiteral("QX-")});
    }

    // Serves as HOME for the whole run. The folder and everything written into it are removed when
    // the test object is destroyed.
    QTemporaryDir m_userHome;

private Q_SLOTS:
    void initTestCase()
    {
        // A first start writes a desktop launcher: keep it away from the real desktop.
        qputenv("HOME", m_userHome.path().toUtf8());
        // Config files under XDG_CONFIG_HOME go into the same temporary folder.
        qputenv("XDG_CONFIG_HOME", m_userHome.filePath(QStringLiteral(".config")).toUtf8());
    }

    void init()
    {
        // Wrong-password counts carry over between logins, so each test starts from zero. The
        // title is cleared because a test can change it through the settings.
        Login::resetFailureCount();
        AppInfo::setTitle(QString());
    }

    void secondCopyIsRefused()
    {
        TestEnv env;
        QTemporaryDir runtime;
        // Both objects share one runtime folder, so they compete for the same lock file.
        SingleInstance first(runtime.path());
        QVERIFY(first.claim());
        QVERIFY(env.prompt().messages.isEmpty());
        SingleInstance second(runtime.path());
        // The second claim fails while first is still alive, and the refusal message is recorded
        // during claim() itself.
        QVERIFY(!second.claim());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("程序已运行！"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示"));
        QVERIFY(first.isLocked());
        QVERIFY(second.lockFilePath().endsWith(QStringLiteral("Brelno超市管理系统.lock")));
    }

    void lockIsFreeAfterTheFirstEnds()
    {
        TestEnv env;
        QTemporaryDir runtime;
        {
            // Leaving this block destroys first, which must release the lock for next.
            SingleInstance first(runtime.path());
            QVERIFY(first.claim());
        }
        SingleInstance next(runtime.path());
        QVERIFY(next.claim());
    }

    void lockLeftByAnEndedRunDoesNotBlock()
    {
        // A run that ended without tidying up (killed, crashed) leaves its file behind.
        TestEnv env;
        QTemporaryDir runtime;
        {
            SingleInstance first(runtime.path());
            QVERIFY(first.claim());
        }
        // The file outlives the first copy. Overwriting it shows that a claim does not depend on
        // what the file holds.
        QFile left(SingleInstance(runtime.path()).lockFilePath());
        QVERIFY(left.exists());
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write("4242\nbrelno\n");
        left.close();
        SingleInstance next(runtime.path());
        QVERIFY(next.claim());
        // No message is shown, since the claim succeeded.
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void lockOfAnotherProcessGoesWithIt()
    {
        // Another process holds the lock (flock(1) of util-linux, as a second copy would);
        // killed, it lets the lock go with no stale file to judge.
        TestEnv env;
        QTemporaryDir runtime;
        // The path comes from a throwaway SingleInstance, so the holder locks the very file that
        // claim() uses.
        const QString path = SingleInstance(runtime.path()).lockFilePath();
        QProcess holder;
        // --nonblock makes flock fail at once instead of waiting. --close keeps the lock in the
        // flock process and out of the shell it starts, so killing holder releases the lock while
        // cat lives on.
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("--nonblock"), QStringLiteral("--close"), path,
                      QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
        if (!holder.waitForStarted())
            QSKIP("no flock command");
        // Waiting for held ensures the lock is taken before the second claim.
        QVERIFY(holder.waitForReadyRead());
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
        {
            SingleInstance second(runtime.path());
            QVERIFY(!second.claim());
            QCOMPARE(env.prompt().lastText(), QStringLiteral("程序已运行！"));
        }
        holder.kill();
        QVERIFY(holder.waitForFinished());
        holder.closeWriteChannel();   // ends the cat left behind
        SingleInstance next(runtime.path());
        QVERIFY(next.claim());
    }

    void menusWhileLoginWaits()
    {
        // The program's own start shows the login window before it makes the menus; they are
        // there while the window waits, before any answer.
        TestEnv env;
        // With Menus::WhileLoginWaits, the constructor leaves out the menu bar, Label_Quick and
        // the MDI area; Label1 is there from the start.
        MainWindow form(nullptr, MainWindow::Menus::WhileLoginWaits);
        QVERIFY(!form.findChild<QMenuBar *>(QStringLiteral("MainMenu1")));
        QVERIFY(!form.findChild<QLabel *>(QStringLiteral("Label_Quick")));
        QVERIFY(!form.findChild<QMdiArea *>());
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("Label1")));
        bool menusWhileWaiting = false;
        QTimer::singleShot(0, &form, [&form, &menusWhileWaiting] {
            // Queued behind the menus, which were queued as the window showed.
            QTimer::singleShot(0, &form, [&form, &menusWhileWaiting] {
                LoginWindow *dl = form.findChild<LoginWindow *>();
                QVERIFY(dl && dl->isVisible());
                // The menu bar, the tab bar named Pc and the area named Image2 must all exist
                // while dl still shows.
                menusWhileWaiting = form.findChild<QMenuBar *>(QStringLiteral("MainMenu1")) != nullptr
                    && form.findChild<QTabBar *>(QStringLiteral("Pc"))
                    && form.findChild<QMdiArea *>(QStringLiteral("Image2"));
                dl->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("sa"));
                dl->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("638"));
                dl->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
            });
        });
        QVERIFY(form.initialise());
        QVERIFY(menusWhileWaiting);
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("Label_Quick")));
        // Finding CD_DHZK shows that the menu contents were made, not just the bar.
        QVERIFY(Actions::menuAction(QStringLiteral("CD_DHZK"), &form));
        // Made once, whoever asked first.
        QCOMPARE(form.findChildren<QMenuBar *>(QStringLiteral("MainMenu1")).size(), 1);
    }

    void menusBeforeAFastLoginAnswer()
    {
        // An answer that comes before the menus were made still finds them after the login.
        TestEnv env;
        MainWindow form(nullptr, MainWindow::Menus::WhileLoginWaits);
        // Queued before initialise(), this answer can run ahead of the menus' own queued call; the
        // menus must still be made, and only once.
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        QCOMPARE(form.findChildren<QMenuBar *>(QStringLiteral("MainMenu1")).size(), 1);
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("Label_Quick")));
    }

    void contentsMadeWhenAskedForEarly()
    {
        // Whoever needs the child area or the tab bar before the login window shows gets them.
        TestEnv env;
        MainWindow form(nullptr, MainWindow::Menus::WhileLoginWaits);
        // Asking for mdiArea() and Pc() before initialise() builds the contents, menu bar
        // included, ahead of time.
        QMdiArea *area = form.mdiArea();
        QVERIFY(area);
        QCOMPARE(form.Pc()->tabText(0), QStringLiteral("主窗口"));
        QVERIFY(form.findChild<QMenuBar *>(QStringLiteral("MainMenu1")));
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        // initialise() reuses the area built early instead of making a second one.
        QCOMPARE(form.mdiArea(), area);
        QCOMPARE(form.findChildren<QMdiArea *>().size(), 1);
        QCOMPARE(currentSession->TabBar, form.Pc());
    }

    void cancelledLoginEndsTheStart()
    {
        TestEnv env;
        MainWindow form;
        answerLogin(form, QString(), true);
        QVERIFY(!form.initialise());
        // After a cancel, no LoginWindow remains among form's children.
        QVERIFY(form.findChild<LoginWindow *>() == nullptr);
    }

    void thirdWrongPasswordEndsTheStart()
    {
        TestEnv env;
        // Two failed logins go straight through Login::login, each using the saved settings with a
        // wrong password. They count toward the same limit as logins through the window.
        Login::login([] {
            LoginForm f = Login::readSettings(currentSession->ini());
            f.password = QStringLiteral("x");
            return f;
        }());
        Login::login([] {
            LoginForm f = Login::readSettings(currentSession->ini());
            f.password = QStringLiteral("y");
            return f;
        }());
        MainWindow form;
        // The third wrong password, entered in the window, reaches the limit.
        answerLogin(form, QStringLiteral("z"));
        QVERIFY(!form.initialise());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("错误次数过多，系统将自动退出！"));
    }

    void mainWindowAfterLogin()
    {
        TestEnv env;
        // The pinned time makes the clock label's weekday suffix known in advance.
        Clock::setNow(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
        currentSession->resetLoginValues();
        MainWindow form;
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        // Here title and version are joined by two spaces.
        QCOMPARE(form.windowTitle(), QString(AppInfo::title() + QStringLiteral("  ") + AppInfo::version()));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("StatusBar1_Operator"))->text(),
                 QStringLiteral("操作员：系统管理员"));
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("StatusBar1_Clock"))->text().endsWith(QStringLiteral(" 星期日")));
        QCOMPARE(currentSession->TabBar, form.Pc());
        // Both timers run once the login has succeeded.
        QVERIFY(form.findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(form.findChild<QTimer *>(QStringLiteral("Timer2"))->isActive());
        QVERIFY(form.windowState() & Qt::WindowMaximized);
        // The login window is gone once the creation goes on.
        QVERIFY(form.findChild<LoginWindow *>() == nullptr);
        // The desktop knows the program by its title and its own icon, inner windows too.
        QCOMPARE(QCoreApplication::applicationName(), AppInfo::title());
        QCOMPARE(QGuiApplication::applicationDisplayName(), AppInfo::title());
        // No display name of its own, which the desktop would add to every window's and box's
        // caption (" — " and the title): the display name is the application name's.
        QCoreApplication::setApplicationName(QStringLiteral("brelno-test"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("brelno-test"));
        // Restoring the title leaves the application name as later tests expect it.
        QCoreApplication::setApplicationName(AppInfo::title());
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, 32).isNull());
        // A new inner window takes the application icon itself, as the matching cacheKey shows.
        QMdiSubWindow *inner = form.mdiArea()->addSubWindow(new QWidget);
        QCOMPARE(inner->windowIcon().cacheKey(), icon.cacheKey());
    }

    void mainWindowParts()
    {
        TestEnv env;
        // No login here: every part checked comes from the constructor alone.
        MainWindow form;
        QCOMPARE(form.objectName(), QStringLiteral("form1"));
        // Constructing the window also sets form1 to point at it.
        QCOMPARE(form1, &form);
        QCOMPARE(form.Pc()->count(), 1);
        QCOMPARE(form.Pc()->tabText(0), QStringLiteral("主窗口"));
        QCOMPARE(form.mdiArea()->objectName(), QStringLiteral("Image2"));
        // Label1 sits on a header panel that is never shown.
        QWidget *header = form.Label1()->parentWidget();
        QVERIFY(header && header->isHidden());
        QVERIFY(form.findChild<QStatusBar *>(QStringLiteral("StatusBar1")));
        auto *quick = form.findChild<QLabel *>(QStringLiteral("Label_Quick"));
        QVERIFY(quick);
        QCOMPARE(quick->text(), QStringLiteral("常用功能："));
        auto *timer1 = form.findChild<QTimer *>(QStringLiteral("Timer1"));
        auto *timer2 = form.findChild<QTimer *>(QStringLiteral("Timer2"));
        // Timer1 ticks every second from construction; Timer2, at 100 ms, waits for a login to
        // start it.
        QCOMPARE(timer1->interval(), 1000);
        QVERIFY(timer1->isActive());
        QCOMPARE(timer2->interval(), 100);
        QVERIFY(!timer2->isActive());   // until a login
    }

    void navigationPageAfterLogin_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::newRow("administrator") << false;
        QTest::newRow("a user without the system menu") << true;
    }

    void navigationPageAfterLogin()
    {
        // The navigation page opens shortly after the login, whatever the user's rights.
        QFETCH(bool, limited);
        TestEnv env;
        // Sets a company name to look for on the navigation page.
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET gsmc = ?"), {QStringLiteral("好又多超市")}));
        QString name = QStringLiteral("sa");
        QString password = QStringLiteral("638");
        if (limited) {
            name = QStringLiteral("ls");
            password = QStringLiteral("2");
            const QString none = QStringLiteral("null");
            // With all four menu rights set to null, the limited user finds CD_DHZK disabled.
            QVERIFY(addUser(QStringLiteral("102"), QStringLiteral("李四"), name, password,
                            {none, none, none, none}));
        }
        MainWindow form;
        answerLogin(form, password, false, name);
        QVERIFY(form.initialise());
        form.show();
        QCOMPARE(Actions::menuAction(QStringLiteral("CD_DHZK"), &form)->isEnabled(), !limited);
        // QTRY_VERIFY keeps processing events until the page exists; by then Timer2 has stopped
        // again.
        QTRY_VERIFY(form.findChild<QWidget *>(QStringLiteral("FORM_Navigator")));
        QWidget *nav = form.findChild<QWidget *>(QStringLiteral("FORM_Navigator"));
        QVERIFY(!form.findChild<QTimer *>(QStringLiteral("Timer2"))->isActive());
        QCOMPARE(nav->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("好又多超市"));
        // Unlike the main window's title, the page joins title and version with a single space.
        QCOMPARE(nav->windowTitle(), QString(AppInfo::title() + QLatin1Char(' ') + AppInfo::version()));
        QCOMPARE(form.Pc()->count(), 1);   // no tab of its own
    }

    void tabBarGoesWithItsWindow()
    {
        // A main window made after another one gives the tabs of new windows to its own bar.
        TestEnv env;
        {
            // While first lives, the session's TabBar is its bar; destroying it at the end of the
            // block clears TabBar.
            MainWindow first;
            answerLogin(first, QStringLiteral("638"));
            QVERIFY(first.initialise());
            QCOMPARE(currentSession->TabBar, first.Pc());
        }
        QVERIFY(currentSession->TabBar == nullptr);
        // Without a login of its own, second receives the new window's tab, which attach adds
        // after 主窗口.
        MainWindow second;
        auto *w = new QWidget;
        w->setWindowTitle(QStringLiteral("销售出库单"));
        MdiChild::attach(w);
        QCOMPARE(second.Pc()->count(), 2);
        QCOMPARE(second.Pc()->tabText(1), QStringLiteral("销售出库单"));
    }

    void labelShowsCompanyOrShop_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("label");
        QTest::newRow("company name") << QStringLiteral("好又多超市") << QString() << QStringLiteral("好又多超市");
        QTest::newRow("the warehouse's shop name wins") << QStringLiteral("好又多超市") << QStringLiteral("东门店")
                                                       << QStringLiteral("东门店");
    }

    void labelShowsCompanyOrShop()
    {
        QFETCH(QString, company);
        QFETCH(QString, shop);
        TestEnv env;
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET gsmc = ?"), {company}));
        // The company name comes from BM_GSXX and the shop name from DM of warehouse 001. A
        // non-empty shop name takes the label, as with 东门店; an empty one leaves the company name.
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_CK SET DM = ? WHERE BM = ?"), {shop, QStringLiteral("001")}));
        MainWindow form;
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        QTEST(form.Label1()->text(), "label");
    }

    void labelWithoutCompanyRecordKeepsTheTitle()
    {
        TestEnv env;
        // RJMC 1 selects a title other than the default. With the BM_GSXX rows deleted, Label1
        // falls back to that title.
        env.setIni(QStringLiteral("dl"), QStringLiteral("RJMC"), QStringLiteral("1"));
        QVERIFY(Db::exec(QStringLiteral("DELETE FROM BM_GSXX")));
        MainWindow form;
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        QCOMPARE(AppInfo::title(), AppInfo::titleForSelection(QStringLiteral("1")));
        QVERIFY(AppInfo::title() != AppInfo::defaultTitle());
        QCOMPARE(form.Label1()->text(), AppInfo::title());
    }

    void backgroundPictureFromCompanyRecord()
    {
        TestEnv env;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QDir(env.home()).mkpath(QStringLiteral("pic"));
        QVERIFY(image.save(env.home() + QStringLiteral("/pic/bg.png")));
        // The picture path is stored with a backslash and relative to home, yet it still resolves
        // to the PNG written above.
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET log = ?"), {QStringLiteral("pic\\bg.png")}));
        MainWindow form;
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        QVERIFY(form.mdiArea()->background().style() == Qt::TexturePattern);
    }

    void priceDisplayFromSettings_data()
    {
        QTest::addColumn<QString>("txsw");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        // TXSW 3 and 1 give format strings with that many zeros after the point; 0 and 5 give no
        // format string but still set the decimals.
        QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("#0.000") << 3;
        QTest::newRow("0") << QStringLiteral("0") << QString() << 0;
        QTest::newRow("5") << QStringLiteral("5") << QString() << 5;
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("#0.0") << 1;
    }

    void priceDisplayFromSettings()
    {
        QFETCH(QString, txsw);
        TestEnv env;
        env.setIni(QStringLiteral("xsd"), QStringLiteral("TXSW"), txsw);
        // Cleared first, so the format checked below is the one the login wrote.
        currentSession->PriceFormat.clear();
        MainWindow form;
        answerLogin(form, QStringLiteral("638"));
        QVERIFY(form.initialise());
        QTEST(currentSession->PriceFormat, "format");
        QTEST(currentSession->PriceDecimals, "decimals");
    }

    void birthdayReminderAtShow_data()
    {
        QTest::addColumn<QString>("srtx");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("opens");
        // opens is true only when srtx is T and the user may use the basic-data menu.
        QTest::newRow("srtx T opens it") << QStringLiteral("T") << false << true;
        QTest::newRow("srtx F does not") << QStringLiteral("F") << false << false;
        QTest::newRow("srtx T but the item is not allowed") << QStringLiteral("T") << true << false;
    }

    void birthdayReminderAtShow()
    {
        QFETCH(QString, srtx);
        QFETCH(bool, limited);
        QFETCH(bool, opens);
        TestEnv env;
        env.setIni(QStringLiteral("dl"), QStringLiteral("srtx"), srtx);
        QString name = QStringLiteral("sa");
        QString password = QStringLiteral("638");
        if (limited) {
            // Nothing of the basic-data menu, where the reminder lives, is allowed.
            name = QStringLiteral("zs");
            password = QStringLiteral("1");
            QVERIFY(addUser(QStringLiteral("101"), QStringLiteral("张三"), name, password,
                            {QString(), QStringLiteral("null"), QString(), QString()}));
        }
        int opened = 0;
        // CD_SRTX is replaced by a counter, so its firing can be counted without the real reminder
        // window.
        Actions::registerAction(QStringLiteral("CD_SRTX"), [&opened] { ++opened; });
        {
            MainWindow form;
            answerLogin(form, password, false, name);
            QVERIFY(form.initialise());
            form.show();
            QCOMPARE(opened > 0, opens);
        }
        // Unregistering drops the lambda that holds opened by reference, which dies with this
        // function. The form is destroyed first, at the end of the block above.
        Actions::registerAction(QStringLiteral("CD_SRTX"), nullptr);
    }
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
