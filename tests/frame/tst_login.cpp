#include "apppaths.h"
#include "apptitle.h"
#include "database.h"
#include "session.h"
#include "inifile.h"
#include "launcher.h"
#include "login.h"
#include "loginwindow.h"
#include "testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The login window driven as a user would: typing into its boxes and clicking its buttons.
class tst_Login : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_userHome;

    template<typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("missing %s", name);
        return c;
    }

    static void typeLogin(LoginWindow &dl, const QString &name, const QString &password)
    {
        child<QLineEdit>(dl, "Edit1")->setText(name);
        child<QLineEdit>(dl, "Edit2")->setText(password);
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn2"), Qt::LeftButton);
    }

    QString desktop() const { return m_userHome.filePath(QStringLiteral("Desktop")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The launcher goes to this user's desktop, never the real one.
        qputenv("HOME", m_userHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_userHome.filePath(QStringLiteral(".config")).toUtf8());
        qunsetenv("XDG_DESKTOP_DIR");
        QDir().mkpath(desktop());
    }

    void init()
    {
        Login::resetFailureCount();
        QDir(desktop()).removeRecursively();
        QDir().mkpath(desktop());
    }

    void windowShowsTheSettings()
    {
        TestEnv env;
        env.setIni(QStringLiteral("dl"), QStringLiteral("user"), QStringLiteral("zs"));
        env.setIni(QStringLiteral("dl"), QStringLiteral("srtx"), QStringLiteral("F"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("fwqm"), QStringLiteral("server1"));
        LoginWindow dl;
        QCOMPARE(dl.objectName(), QStringLiteral("dl"));
        QCOMPARE(dl.windowTitle(), QString(AppInfo::title() + QLatin1Char(' ') + AppInfo::version()));
        QCOMPARE(child<QLineEdit>(dl, "Edit1")->text(), QStringLiteral("zs"));
        QCOMPARE(child<QLineEdit>(dl, "Edit2")->text(), QStringLiteral("638"));
        QCOMPARE(child<QLineEdit>(dl, "Edit2")->echoMode(), QLineEdit::Password);
        QVERIFY(child<QCheckBox>(dl, "CheckBox1")->isChecked());
        QVERIFY(!child<QCheckBox>(dl, "CheckBox2")->isChecked());
        QCOMPARE(child<QLineEdit>(dl, "Edit3")->text(), QStringLiteral("server1"));
        QCOMPARE(child<QLineEdit>(dl, "Edit7")->text(), QStringLiteral("mydb"));
        dl.show();
        QVERIFY(!child<QWidget>(dl, "Panel2")->isVisible());
        QVERIFY(!child<QPushButton>(dl, "BitBtn4")->isVisible());
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn1"), Qt::LeftButton);
        QVERIFY(child<QWidget>(dl, "Panel2")->isVisible());
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("visible login button") << "BitBtn2" << "登 录";
        QTest::newRow("hidden login button") << "BitBtn4" << "登 录";
        QTest::newRow("quit") << "BitBtn3" << "退 出";
        QTest::newRow("network settings") << "BitBtn1" << "网络设置";
        QTest::newRow("remember password") << "CheckBox1" << "记住密码";
        QTest::newRow("birthday reminder") << "CheckBox2" << "自动打开生日提醒";
        QTest::newRow("network edition") << "CheckBox3" << "网络版";
        QTest::newRow("initial password hint") << "Label3" << "初始密码：登录名称 sa，登录密码 638";
    }

    void captions()
    {
        QFETCH(QString, name);
        TestEnv env;
        LoginWindow dl;
        QObject *o = dl.findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        QTEST(o->property("text").toString(), "text");
    }

    void fieldLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("masked");
        QTest::newRow("login name") << "登录名称：" << "Edit1" << false;
        QTest::newRow("login password") << "登录密码：" << "Edit2" << true;
        QTest::newRow("server") << "服务器名：" << "Edit3" << false;
        QTest::newRow("SQL user") << "SQL用户名：" << "Edit4" << false;
        QTest::newRow("SQL password") << "SQL密码：" << "Edit5" << true;
        QTest::newRow("database") << "数据库名：" << "Edit6" << false;
    }

    void fieldLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, field);
        QFETCH(bool, masked);
        TestEnv env;
        LoginWindow dl;
        QLabel *found = nullptr;
        for (QLabel *l : dl.findChildren<QLabel *>()) {
            if (l->text() == label)
                found = l;
        }
        QVERIFY2(found, qPrintable(label));
        QVERIFY(found->buddy());
        QCOMPARE(found->buddy()->objectName(), field);
        QCOMPARE(child<QLineEdit>(dl, qPrintable(field))->echoMode() == QLineEdit::Password, masked);
        // The IP box is kept but never shown.
        dl.show();
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn1"), Qt::LeftButton);
        QVERIFY(found->isVisible());
        QVERIFY(!child<QLineEdit>(dl, "Edit7")->isVisible());
    }

    // The login box takes what the password-change boxes take: twelve characters; a longer
    // text is refused with a message and counts as no attempt.
    void passwordLengthMatchesThePasswordChange()
    {
        TestEnv env;
        LoginWindow dl;
        dl.show();
        auto *edit2 = child<QLineEdit>(dl, "Edit2");
        edit2->clear();
        QTest::keyClicks(edit2, QStringLiteral("1234567890123"));
        QCOMPARE(edit2->text(), QStringLiteral("123456789012"));
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("6381234567890"));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("密码最多12个字符！"));
        QVERIFY(dl.isVisible());
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QVERIFY(!dl.isVisible());
    }

    void unknownUserKeepsTheDialogOpen()
    {
        TestEnv env;
        LoginWindow dl;
        dl.show();
        typeLogin(dl, QStringLiteral("nobody"), QStringLiteral("638"));
        QVERIFY(dl.isVisible());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("\"nobody\"不存在,请重新填写!"));
        typeLogin(dl, QString(), QStringLiteral("638"));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("请先填写“登录名称”!"));
        QVERIFY(dl.isVisible());
    }

    void twoWrongPasswordsThenTheRightOne()
    {
        TestEnv env;
        currentSession->resetLoginValues();
        LoginWindow dl;
        dl.show();
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("1"));
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("2"));
        QVERIFY(dl.isVisible());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("“登录密码”有误,请重新填写!"));
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QVERIFY(!dl.isVisible());
        QCOMPARE(dl.result(), int(QDialog::Accepted));
        QCOMPARE(currentSession->CurrentUserCode, QStringLiteral("000"));
        QVERIFY(currentSession->SqlServerMode.isEmpty());
    }

    void thirdWrongPasswordEnds()
    {
        TestEnv env;
        LoginWindow dl;
        dl.show();
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("1"));
        // A correction of the name in between does not reset the count.
        typeLogin(dl, QStringLiteral("nobody"), QStringLiteral("1"));
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("2"));
        QVERIFY(dl.isVisible());
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("3"));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("错误次数过多，系统将自动退出！"));
        QVERIFY(!dl.isVisible());
        QCOMPARE(dl.result(), int(QDialog::Rejected));
    }

    void rememberPasswordBox_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("bcmm on") << true;
        QTest::newRow("bcmm off") << false;
    }

    void rememberPasswordBox()
    {
        QFETCH(bool, remember);
        TestEnv env;
        {
            LoginWindow dl;
            dl.show();
            child<QCheckBox>(dl, "CheckBox1")->setChecked(remember);
            typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
            QCOMPARE(dl.result(), int(QDialog::Accepted));
        }
        IniFile ini(AppPaths::iniFile());
        QCOMPARE(ini.readString(QStringLiteral("dl"), QStringLiteral("bcmm")),
                 remember ? QStringLiteral("T") : QStringLiteral("F"));
        QCOMPARE(ini.valueExists(QStringLiteral("dl"), QStringLiteral("mm")), remember);
        // The next window starts with the password box filled or empty.
        currentSession->ini().reload();
        LoginWindow next;
        QCOMPARE(child<QLineEdit>(next, "Edit2")->text(), remember ? QStringLiteral("638") : QString());
        QCOMPARE(child<QCheckBox>(next, "CheckBox1")->isChecked(), remember);
    }

    void enterMovesOnEscapeQuits()
    {
        TestEnv env;
        LoginWindow dl;
        dl.show();
        QApplication::setActiveWindow(&dl);
        QLineEdit *edit2 = child<QLineEdit>(dl, "Edit2");
        edit2->setFocus();
        QTest::keyClick(edit2, Qt::Key_Return);
        QVERIFY(dl.isVisible());
        QVERIFY(!edit2->hasFocus());
        QVERIFY(env.prompt().messages.isEmpty());
        QTest::keyClick(&dl, Qt::Key_Escape);
        QVERIFY(!dl.isVisible());
        QCOMPARE(dl.result(), int(QDialog::Rejected));
    }

    void enterOnTheLoginButtonLogsIn()
    {
        // Keyboard only: Enter through the boxes, then Enter on "登 录".
        TestEnv env;
        LoginWindow dl;
        dl.show();
        QApplication::setActiveWindow(&dl);
        QLineEdit *edit2 = child<QLineEdit>(dl, "Edit2");
        edit2->setFocus();
        edit2->setText(QStringLiteral("638"));
        QPushButton *login = child<QPushButton>(dl, "BitBtn2");
        for (int i = 0; i < 4 && !login->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(login->hasFocus());
        QVERIFY(dl.isVisible());
        QTest::keyClick(login, Qt::Key_Return);
        QCOMPARE(dl.result(), int(QDialog::Accepted));
        QVERIFY(!dl.isVisible());
    }

    void firstStartWritesTheLauncherOnce()
    {
        TestEnv env;
        const QString file = Launcher::desktopFilePath(AppInfo::title());
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(desktop()).absoluteFilePath());
        {
            LoginWindow dl;
            dl.show();
            QVERIFY(QFileInfo::exists(file));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            QVERIFY(text.contains(QString(QStringLiteral("Name=") + AppInfo::title())));
            QVERIFY(text.contains(QString(QStringLiteral("--home \"") + env.home() + QLatin1Char('"'))));
            QVERIFY(QFileInfo(file).isExecutable());
            typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
            QCOMPARE(dl.result(), int(QDialog::Accepted));
        }
        QCOMPARE(IniFile(AppPaths::iniFile()).readInteger(QStringLiteral("dl"), QStringLiteral("cs")), 1);
        QFile::remove(file);
        LoginWindow again;
        again.show();
        QVERIFY(!QFileInfo::exists(file));
    }

    void desktopFolderFollowsUserDirs()
    {
        // A localised desktop folder named in user-dirs.dirs is where the launcher goes.
        const QString config = m_userHome.filePath(QStringLiteral(".config"));
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
        dirs.close();
        QDir().mkpath(m_userHome.filePath(QStringLiteral("桌面")));
        TestEnv env;
        LoginWindow dl;
        dl.show();
        const QString file = m_userHome.filePath(QStringLiteral("桌面/")) + AppInfo::title() + QStringLiteral(".desktop");
        QFile::remove(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    void desktopEntryQuotesItsArguments()
    {
        const QString text = Launcher::desktopEntry(QStringLiteral("店"), QStringLiteral("/opt/my app/brelno"),
                                                    QStringLiteral("/home/u/100% \"shop\""));
        QVERIFY2(text.contains(QStringLiteral("Exec=\"/opt/my app/brelno\" --home \"/home/u/100%% \\\\\"shop\\\\\"\"")),
                 qPrintable(text));
        // The executable's own folder needs no --home.
        QVERIFY(!Launcher::desktopEntry(QStringLiteral("店"), QStringLiteral("/opt/b/brelno"), QStringLiteral("/opt/b"))
                     .contains(QStringLiteral("--home")));
    }

    void networkBoxWritesAtOnce()
    {
        TestEnv env;
        LoginWindow dl;
        dl.show();
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn1"), Qt::LeftButton);
        QCheckBox *box = child<QCheckBox>(dl, "CheckBox3");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("S"));
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn3"), Qt::LeftButton);
        QCOMPARE(dl.result(), int(QDialog::Rejected));
        // Still chosen after the cancel.
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("S"));
        LoginWindow next;
        QVERIFY(child<QCheckBox>(next, "CheckBox3")->isChecked());
        child<QCheckBox>(next, "CheckBox3")->click();
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("F"));
    }

    void networkEditionLogin()
    {
        TestEnv env(TestEnv::Postgres);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const DbTarget t = env.target();
        Db::close();
        currentSession->resetLoginValues();
        LoginWindow dl;
        dl.show();
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn1"), Qt::LeftButton);
        child<QCheckBox>(dl, "CheckBox3")->click();
        child<QLineEdit>(dl, "Edit3")->setText(t.host + QLatin1Char(':') + QString::number(t.port));
        child<QLineEdit>(dl, "Edit4")->setText(t.user);
        child<QLineEdit>(dl, "Edit5")->setText(t.password);
        child<QLineEdit>(dl, "Edit6")->setText(t.database);
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QCOMPARE(dl.result(), int(QDialog::Accepted));
        QCOMPARE(currentSession->SqlServerMode, QStringLiteral("TSQL"));
        QCOMPARE(currentSession->CurrentUserName, QStringLiteral("系统管理员"));
        IniFile ini(AppPaths::iniFile());
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("SQL")), t.user);
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("db")), t.database);
    }

    void unreachableServerKeepsTheDialogOpen()
    {
        TestEnv env;
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("fwqm"), QStringLiteral("127.0.0.1:1"));
        LoginWindow dl;
        dl.show();
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QVERIFY(dl.isVisible());
        // The cause is the message's second line.
        QCOMPARE(env.prompt().lastText(),
            QStringLiteral("无法连结远程数据库！\n"
                           "连不上数据库服务器，请检查网络、服务器地址和服务器是否已开启。"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("注意"));
    }
};

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
