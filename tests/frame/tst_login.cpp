#include "apppaths.h"
#include "apptitle.h"
#include "database.h"
#include "inifile.h"
#include "launcher.h"
#include "login.h"
#include "loginwindow.h"
#include "privateserver.h"
#include "qttranslation.h"
#include "session.h"
#include "testenv.h"
#include "testrole.h"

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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// A database server whose access rules (pg_hba.conf) refuse every connection: it answers the
// start of each session with the error PostgreSQL sends then. It runs in a thread of its own,
// as the login waits for the connection on the window's thread.
class HbaRefusingServer
{
public:
    // Binds to port 0 on loopback so the system picks a free port, which getsockname() then
    // reports; if any step fails, port() stays 0 and no thread is started.
    HbaRefusingServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down before closing it makes the accept() blocked in serve() fail, so
    // the loop returns and join() can finish.
    ~HbaRefusingServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }

private:
    // Loops because read() may return fewer bytes than asked; end of stream or an error gives
    // false.
    static bool readFully(int fd, char *to, size_t n)
    {
        while (n > 0) {
            const ssize_t got = ::read(fd, to, n);
            if (got <= 0)
                return false;
            to += got;
            n -= size_t(got);
        }
        return true;
    }
    // Serves one client at a time. Each message starts with a four-byte big-endian length that
    // counts itself, so a length of 8 leaves a four-byte code in rest.
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // An SSL or GSS request is declined with "N"; the start-up message gets the refusal.
            for (;;) {
                // A client that closes, or sends a length below 8, ends the inner loop and its
                // connection.
                quint32 length = 0;
                if (!readFully(fd, reinterpret_cast<char *>(&length), 4))
                    break;
                length = ntohl(length);
                QByteArray rest(int(length) - 4, '\0');
                if (length < 8 || !readFully(fd, rest.data(), size_t(rest.size())))
                    break;
                // The first four bytes after the length are the request code checked below, or the
                // protocol version when the message is the start-up message.
                const quint32 code = ntohl(*reinterpret_cast<const quint32 *>(rest.constData()));
                if (code == 80877103u || code == 80877104u) {
                    (void)!::write(fd, "N", 1);
                    continue;
                }
                // An error response: each field is a one-byte type and a null-terminated text, and
                // one more null ends the list. The fields give the severity, SQLSTATE 28000 and
                // the message naming pg_hba.conf that the login window has to turn into its own
                // text.
                QByteArray fields;
                fields += 'S' + QByteArray("FATAL") + '\0';
                fields += 'V' + QByteArray("FATAL") + '\0';
                fields += 'C' + QByteArray("28000") + '\0';
                fields += 'M'
                    + QByteArray("pg_hba.conf rejects connection for host \"127.0.0.1\", user "
                                 "\"shop\", database \"shop\", no encryption")
                    + '\0';
                fields += '\0';
                QByteArray reply("E");
                // The length covers the fields and its own four bytes but not the leading 'E'.
                const quint32 size = htonl(quint32(fields.size() + 4));
                reply += QByteArray(reinterpret_cast<const char *>(&size), 4) + fields;
                (void)!::write(fd, reply.constData(), size_t(reply.size()));
                // After the refusal the connection is closed and the outer loop waits for the next
                // client.
                break;
            }
            ::close(fd);
        }
    }

    // The listening socket, the port it was given (0 until the bind succeeds) and the thread that
    // runs serve().
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

// The login window driven as a user would: typing into its boxes and clicking its buttons.
class tst_Login : public QObject
{
    Q_OBJECT

private:
    // The temporary home for the whole run; the environment variables set in initTestCase() point
    // into it.
    QTemporaryDir m_userHome;

    // A missing child ends the run at once with its name instead of crashing later on a null
    // pointer.
    template<typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("missing %s", name);
        return c;
    }

    // Fills both boxes and clicks the visible login button, which is one login attempt.
    static void typeLogin(LoginWindow &dl, const QString &name, const QString &password)
    {
        child<QLineEdit>(dl, "Edit1")->setText(name);
        child<QLineEdit>(dl, "Edit2")->setText(password);
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn2"), Qt::LeftButton);
    }

    // Opens the network panel and types the server's boxes.
    static void typeServer(LoginWindow &dl, const DbTarget &server)
    {
        // The network settings button opens the panel first, so the server boxes can be filled;
        // the server goes in as host:port.
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn1"), Qt::LeftButton);
        child<QLineEdit>(dl, "Edit3")
            ->setText(server.host + QLatin1Char(':') + QString::number(server.port));
        child<QLineEdit>(dl, "Edit4")->setText(server.user);
        child<QLineEdit>(dl, "Edit5")->setText(server.password);
        child<QLineEdit>(dl, "Edit6")->setText(server.database);
    }

    QString desktop() const { return m_userHome.filePath(QStringLiteral("Desktop")); }

private Q_SLOTS:
    // Set before any TestEnv or LoginWindow exists; XDG_DESKTOP_DIR is removed so a value from the
    // outer environment cannot send the launcher elsewhere.
    void initTestCase()
    {
        // The launcher goes to this user's desktop, never the real one.
        qputenv("HOME", m_userHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_userHome.filePath(QStringLiteral(".config")).toUtf8());
        qunsetenv("XDG_DESKTOP_DIR");
        QDir().mkpath(desktop());
    }

    // The failure count is reset through a static call, so it is kept across windows, and without
    // the reset one test's wrong passwords would count in the next. The desktop is emptied so each
    // test starts without a launcher file.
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
        // The title is the application's title and version joined by a space.
        QCOMPARE(dl.windowTitle(), QString(AppInfo::title() + QLatin1Char(' ') + AppInfo::version()));
        QCOMPARE(child<QLineEdit>(dl, "Edit1")->text(), QStringLiteral("zs"));
        QCOMPARE(child<QLineEdit>(dl, "Edit2")->text(), QStringLiteral("638"));
        QCOMPARE(child<QLineEdit>(dl, "Edit2")->echoMode(), QLineEdit::Password);
        QVERIFY(child<QCheckBox>(dl, "CheckBox1")->isChecked());
        QVERIFY(!child<QCheckBox>(dl, "CheckBox2")->isChecked());
        QCOMPARE(child<QLineEdit>(dl, "Edit3")->text(), QStringLiteral("server1"));
        QCOMPARE(child<QLineEdit>(dl, "Edit7")->text(), QStringLiteral("mydb"));
        dl.show();
        // Panel2 is hidden until the network settings button is clicked, and the second login
        // button BitBtn4 stays hidden.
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
        // The "text" property is read through QObject so that buttons, check boxes and labels
        // share one table.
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
        // The label is found by its text; if two labels had the same text, the last one would be
        // used.
        for (QLabel *l : dl.findChildren<QLabel *>()) {
            if (l->text() == label)
                found = l;
        }
        QVERIFY2(found, qPrintable(label));
        QVERIFY(found->buddy());
        QCOMPARE(found->buddy()->objectName(), field);
        // The masked flag of the row must match whether the buddy box shows its text as a
        // password.
        QCOMPARE(child<QLineEdit>(dl, qPrintable(field))->echoMode() == QLineEdit::Password, masked);
        // The IP box is kept but never shown.
        dl.show();
        // The label must stay visible once the network panel is shown.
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
        // Typing 13 characters leaves 12 in the box.
        QCOMPARE(edit2->text(), QStringLiteral("123456789012"));
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("6381234567890"));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("密码最多12个字符！"));
        QVERIFY(dl.isVisible());
        // The refused long password did not count as an attempt, so the right password now closes
        // the dialog.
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
        // Cleared so that the user code and server mode checked below come only from this login.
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
        // The sa login becomes user code 000, and a local login leaves SqlServerMode empty.
        QCOMPARE(currentSession->CurrentUserCode, QStringLiteral("000"));
        QVERIFY(currentSession->SqlServerMode.isEmpty());
    }

    // Wrong passwords 1 and 2 leave the dialog open; the unknown name between them neither adds to
    // the count nor resets it, so the third wrong password, 3, closes the dialog as rejected.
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
        // The password key mm is in the file only when remembering is on, and bcmm holds T or F.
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
        // The window is made active so that focus and key events reach its boxes.
        QApplication::setActiveWindow(&dl);
        QLineEdit *edit2 = child<QLineEdit>(dl, "Edit2");
        edit2->setFocus();
        QTest::keyClick(edit2, Qt::Key_Return);
        QVERIFY(dl.isVisible());
        // Enter in a box moves focus onward instead of logging in, and no message is shown.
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
        // At most four presses of Enter to walk from the password box to the login button,
        // stopping once the button has focus.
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
        // The launcher path must lie in the temporary home's Desktop folder, never in the real
        // desktop.
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(desktop()).absoluteFilePath());
        {
            LoginWindow dl;
            dl.show();
            QVERIFY(QFileInfo::exists(file));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            QVERIFY(text.contains(QString(QStringLiteral("Name=") + AppInfo::title())));
            // The launcher starts the program with --home set to the environment's home, quoted.
            QVERIFY(text.contains(QString(QStringLiteral("--home \"") + env.home() + QLatin1Char('"'))));
            QVERIFY(QFileInfo(file).isExecutable());
            typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
            QCOMPARE(dl.result(), int(QDialog::Accepted));
        }
        // One successful start is counted in dl/cs.
        QCOMPARE(IniFile(AppPaths::iniFile()).readInteger(QStringLiteral("dl"), QStringLiteral("cs")), 1);
        QFile::remove(file);
        LoginWindow again;
        again.show();
        // After that first start, a new window does not write the launcher again, even though the
        // file was removed.
        QVERIFY(!QFileInfo::exists(file));
    }

    void desktopFolderFollowsUserDirs()
    {
        // A localised desktop folder named in user-dirs.dirs is where the launcher goes.
        const QString config = m_userHome.filePath(QStringLiteral(".config"));
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Names a localised desktop folder under the temporary home; TestEnv and the window are
        // created after this file exists.
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
        dirs.close();
        QDir().mkpath(m_userHome.filePath(QStringLiteral("桌面")));
        TestEnv env;
        LoginWindow dl;
        dl.show();
        const QString file = m_userHome.filePath(QStringLiteral("桌面/")) + AppInfo::title() + QStringLiteral(".desktop");
        // The file is removed before the check, so a failing check cannot leave it behind for
        // later tests.
        QFile::remove(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    void desktopEntryQuotesItsArguments()
    {
        const QString text = Launcher::desktopEntry(QStringLiteral("店"), QStringLiteral("/opt/my app/brelno"),
                                                    QStringLiteral("/home/u/100% \"shop\""));
        // Each path is quoted, % is doubled, and each double quote inside the home path is written
        // as two backslashes and a quote.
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
        // Clicks near the left edge, on the box itself, so the click toggles it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        // The network choice is written to dbdz/sfdz when the box is clicked ("S" on), without
        // waiting for a login.
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("S"));
        QTest::mouseClick(child<QPushButton>(dl, "BitBtn3"), Qt::LeftButton);
        QCOMPARE(dl.result(), int(QDialog::Rejected));
        // Still chosen after the cancel.
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("S"));
        LoginWindow next;
        QVERIFY(child<QCheckBox>(next, "CheckBox3")->isChecked());
        // Turning the box off writes "F" at once as well.
        child<QCheckBox>(next, "CheckBox3")->click();
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("dbdz"), QStringLiteral("sfdz")),
                 QStringLiteral("F"));
    }

    void networkEditionLogin()
    {
        TestEnv env(TestEnv::Postgres);
        // The environment is built before the skip check, since the check runs after it.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const DbTarget t = env.target();
        // The environment's connection is closed so the login has to open its own from the typed
        // settings.
        Db::close();
        currentSession->resetLoginValues();
        LoginWindow dl;
        dl.show();
        typeServer(dl, t);
        child<QCheckBox>(dl, "CheckBox3")->click();
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QCOMPARE(dl.result(), int(QDialog::Accepted));
        QCOMPARE(currentSession->SqlServerMode, QStringLiteral("TSQL"));
        QCOMPARE(currentSession->CurrentUserName, QStringLiteral("系统管理员"));
        IniFile ini(AppPaths::iniFile());
        // A successful network login stores the typed SQL user and database name.
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("SQL")), t.user);
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("db")), t.database);
    }

    void unreachableServerKeepsTheDialogOpen()
    {
        TestEnv env;
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        // Nothing is expected to listen on port 1 of loopback, so the connection fails outright.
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

    // A server that is up but refuses this login: each cause has its own message, the dialog
    // stays open, and the settings keep what last worked.
    void refusedLoginKeepsTheSettings_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the server's access rules refuse the PC")
            << QStringLiteral("hba")
            << QStringLiteral("无法连结远程数据库！\n数据库服务器不允许这台电脑用这个用户名连接"
                              "（服务器的访问设置 pg_hba.conf 拒绝了它）。"
                              "请让管理员在服务器上允许这台电脑和这个用户连接。");
        QTest::newRow("a role that may not log in")
            << QStringLiteral("NOLOGIN")
            << QStringLiteral("无法连结远程数据库！\n数据库服务器上的这个用户没有登录的权限"
                              "（NOLOGIN）。请让管理员给它登录权限，或者换一个能登录的用户。");
        QTest::newRow("a role without rights on the tables")
            << QStringLiteral("LOGIN")
            << QStringLiteral("这个数据库用户没有使用数据表 BM_YG 的权限。"
                              "请让管理员在数据库服务器上给它读写本系统数据表的权限。");
    }

    void refusedLoginKeepsTheSettings()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        // Only the hba row runs without a PostgreSQL backend; it uses SQLite and the local
        // refusing server, while the other rows create a role of the given kind on the real
        // server.
        const bool onServer = refusal != QLatin1String("hba");
        if (onServer)
            BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env(onServer ? TestEnv::Postgres : TestEnv::SQLite);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const DbTarget t = env.target();
        HbaRefusingServer hba;
        std::unique_ptr<TestRole> role;
        // By default the login goes to HbaRefusingServer on its port; the server rows replace this
        // with the restricted role on the real database.
        DbTarget server = DbTarget::parse(QStringLiteral("postgresql://shop:%1@127.0.0.1:%2/shop")
                                              .arg(TestRole::password())
                                              .arg(hba.port()));
        if (onServer) {
            role = std::make_unique<TestRole>(t, refusal);
            QVERIFY2(role->ok(), qPrintable(role->error()));
            server = TestRole::as(t, role->name(), t.database);
        }
        // What the last login that worked left.
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("fwqm"), QStringLiteral("db.shop"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("SQL"), QStringLiteral("owner"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("db"), QStringLiteral("mydb"));
        currentSession->ini().reload();
        Db::close();

        LoginWindow dl;
        dl.show();
        typeServer(dl, server);
        // Counted before the login so the check below sees exactly one new message.
        const auto shownBefore = env.prompt().messages.size();
        typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
        QVERIFY(dl.isVisible());
        QCOMPARE(env.prompt().messages.size(), shownBefore + 1);
        const QString text = env.prompt().lastText();
        // The text must be the expected message, or that message followed by further lines.
        QVERIFY2(text == shown || text.startsWith(shown + QLatin1Char('\n')), qPrintable(text));

        // The refused login must not overwrite the last working server, user or database.
        IniFile ini(AppPaths::iniFile());
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("fwqm")), QStringLiteral("db.shop"));
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("SQL")), QStringLiteral("owner"));
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("db")), QStringLiteral("mydb"));
        Db::close();
    }

    // A server whose connection slots are all taken says so, whether the login may use the
    // slots kept for the administrator or not, instead of sending the user to check the network.
    void fullServerIsNamed_data()
    {
        QTest::addColumn<bool>("administrator");
        QTest::newRow("every slot taken, the administrator logs in") << true;
        QTest::newRow("only the administrator's slot left, a shop's role logs in") << false;
    }
    void fullServerIsNamed()
    {
        QFETCH(bool, administrator);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(installQtChineseTranslation(), "Qt's Chinese translation is not installed");
        // Four slots, one of them kept for the administrator.
        PrivateServer server(
            {}, QStringLiteral("-c max_connections=4 -c superuser_reserved_connections=1"));
        QVERIFY2(server.ok(), qPrintable(server.error()));
        DbTarget login = server.target();
        std::unique_ptr<TestRole> role;
        if (!administrator) {
            role = std::make_unique<TestRole>(server.target(), QStringLiteral("LOGIN"));
            QVERIFY2(role->ok(), qPrintable(role->error()));
            login = TestRole::as(server.target(), role->name(), QStringLiteral("postgres"));
        }
        // Other PCs hold the slots (the role's maker holds one of them).
        QStringList others;
        // Administrator row: no role, so connections 0 to 3 take all four slots. Role row: the
        // role's maker already holds one, so connections 1 and 2 bring the count to three, leaving
        // only the reserved slot, which the role may not use.
        for (int held = role ? 1 : 0; held < (administrator ? 4 : 3); ++held) {
            others << QStringLiteral("other-pc-%1").arg(held);
            QString err;
            QVERIFY2(Db::openNamed(others.last(), server.target(), &err), qPrintable(err));
        }
        TestEnv env;
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        currentSession->ini().reload();
        Db::close();
        {
            LoginWindow dl;
            dl.show();
            typeServer(dl, login);
            typeLogin(dl, QStringLiteral("sa"), QStringLiteral("638"));
            QVERIFY(dl.isVisible());
        }
        // The other connections are closed and removed before any further check, so a failure
        // cannot leave them open for later tests.
        for (const QString &name : std::as_const(others)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        const QString shown = env.prompt().lastText();
        // Only the first two lines are compared; more may follow them.
        QCOMPARE(shown.section(QLatin1Char('\n'), 0, 1),
            QStringLiteral("无法连结远程数据库！\n数据库服务器的连接数已满，请稍后再试，"
                           "或者让管理员加大服务器的 max_connections。"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("注意"));
    }
};

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
