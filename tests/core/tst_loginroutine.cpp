/*
 * Drives the login routine through its static entry points without any window, one scenario per
 * slot, against the environment each slot builds with TestEnv. Each slot writes the Default.ini
 * keys it needs through env.setIni, builds a LoginForm, calls Login::login and checks the Result,
 * the prompt text captured in env.prompt(), the fields left on currentSession and the keys written
 * back to the ini file. The failure count lives for the whole run, so init clears it before every
 * slot. Slots that need a database server skip when no Postgres backend is available.
 */
#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "inifile.h"
#include "login.h"
#include "password.h"
#include "secrettext.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

// The login without its window: connection choice, user check, the three-strike rule, the
// login values and the keys it leaves in Default.ini.
class tst_LoginRoutine : public QObject
{
    Q_OBJECT

private:
    // Starts from whatever readSettings finds in the session's ini, so every other box keeps its
    // stored value, and then forces the administrator's name and a password; the default password
    // is the one freshSettingsFillTheBoxes expects from fresh settings.
    static LoginForm adminForm(const QString &password = QStringLiteral("638"))
    {
        LoginForm f = Login::readSettings(currentSession->ini());
        f.name = QStringLiteral("sa");
        f.password = password;
        return f;
    }

    // The administrator's login through the network edition to the test server's database.
    static LoginForm serverForm(TestEnv &env)
    {
        const DbTarget t = env.target();
        // Closes the current database before the ini is changed, so the login that follows has to
        // open the server connection itself.
        Db::close();
        // With sfdz set to "S", readSettings reports the network edition, as
        // forgottenPasswordLeavesTheBoxEmpty shows.
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        LoginForm f = adminForm();
        f.networkEdition = true;
        // Written as "host:port", which Login::serverTarget splits back into host and port (see
        // serverTargetFromBoxes).
        f.server = t.host + QLatin1Char(':') + QString::number(t.port);
        f.sqlUser = t.user;
        f.sqlPassword = t.password;
        f.database = t.database;
        return f;
    }

private Q_SLOTS:
    // QtTest calls init before every slot; without it, failures left by one slot would count
    // towards the three-strike limit in the next.
    void init() { Login::resetFailureCount(); }

    void freshSettingsFillTheBoxes()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const LoginForm f = Login::readSettings(currentSession->ini());
        QCOMPARE(f.name, QStringLiteral("sa"));
        QCOMPARE(f.password, QStringLiteral("638"));
        QVERIFY(f.rememberPassword);
        QVERIFY(f.birthdayReminder);
        QVERIFY(!f.networkEdition);
        QCOMPARE(f.sqlUser, QStringLiteral("sa"));
        QCOMPARE(f.database, QStringLiteral("mydb"));
        // The ip box is filled from the same stored value as the database box in fresh settings.
        QCOMPARE(f.ip, QStringLiteral("mydb"));
    }

    void forgottenPasswordLeavesTheBoxEmpty()
    {
        TestEnv env;
        // With bcmm at "F", the stored mm value is ignored even though it is present, so the
        // password box comes back empty.
        env.setIni(QStringLiteral("dl"), QStringLiteral("bcmm"), QStringLiteral("F"));
        env.setIni(QStringLiteral("dl"), QStringLiteral("mm"), QStringLiteral("secret"));
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        const LoginForm f = Login::readSettings(currentSession->ini());
        QVERIFY(f.password.isEmpty());
        QVERIFY(!f.rememberPassword);
        QVERIFY(f.networkEdition);
    }

    void emptyNameAndUnknownUserStay()
    {
        TestEnv env;
        LoginForm f = adminForm();
        // An empty name is rejected before any user lookup.
        f.name.clear();
        QCOMPARE(Login::login(f), Login::Result::Stay);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("请先填写“登录名称”!"));

        f.name = QStringLiteral("nobody");
        QCOMPARE(Login::login(f), Login::Result::Stay);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("\"nobody\"不存在,请重新填写!"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示"));
        // Neither the empty name nor the unknown user counts as a failed attempt; only a wrong
        // password adds to the count.
        QCOMPARE(Login::failureCount(), 0);
    }

    void twoWrongThenRightLogsIn()
    {
        TestEnv env;
        // Clears login values a previous slot may have left on the session, so the fields checked
        // below come from this login alone.
        currentSession->resetLoginValues();
        QCOMPARE(Login::login(adminForm(QStringLiteral("x"))), Login::Result::Stay);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("“登录密码”有误,请重新填写!"));
        // The password compares exactly.
        QCOMPARE(Login::login(adminForm(QStringLiteral("638 "))), Login::Result::Stay);
        // Two failures so far; a correct password still logs in at this point and does not reset
        // the count.
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        QCOMPARE(currentSession->CurrentUserCode, QStringLiteral("000"));
        QCOMPARE(currentSession->CurrentUserName, QStringLiteral("系统管理员"));
        QCOMPARE(currentSession->DefaultWarehouse, QStringLiteral("001"));
        QVERIFY(currentSession->UserRights.startsWith(QStringLiteral("QX-")));
        // The failures are counted for the run: one more wrong password now ends it.
        QCOMPARE(Login::failureCount(), 2);
        // Third wrong password in the run: the result is Quit rather than Stay.
        QCOMPARE(Login::login(adminForm(QStringLiteral("y"))), Login::Result::Quit);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("错误次数过多，系统将自动退出！"));
    }

    void loginNameComparesWithoutCase()
    {
        TestEnv env;
        LoginForm f = adminForm();
        // The upper-case form finds the lower-case user "sa" and the same user code.
        f.name = QStringLiteral("SA");
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        QCOMPARE(currentSession->CurrentUserCode, QStringLiteral("000"));
    }

    void plainPasswordIsRehashedOnce()
    {
        TestEnv env;
        // Stores the password in clear text in the MM column of the administrator's row to mimic a
        // stored clear password.
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_YG SET MM = ? WHERE BM = ?"),
                         {QStringLiteral("old-pw"), QStringLiteral("000")}));
        // The clear text still matches, and the login replaces it with a hash in the same row.
        QCOMPARE(Login::login(adminForm(QStringLiteral("old-pw"))), Login::Result::LoggedIn);
        const QString stored = Db::scalar(QStringLiteral("select MM from BM_YG where BM = ?"),
                                          {QStringLiteral("000")}).toString();
        QVERIFY(Password::isHash(stored));
        QVERIFY(Password::verify(QStringLiteral("old-pw"), stored));
        // The second login has to succeed against the hash the first one wrote.
        QCOMPARE(Login::login(adminForm(QStringLiteral("old-pw"))), Login::Result::LoggedIn);
    }

    void loginValuesFromSettings_data()
    {
        // Each entry is "key=value" for the xsd section; an empty list leaves every key at its
        // default.
        QTest::addColumn<QStringList>("xsd");   // key=value pairs
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("portNumber");
        QTest::addColumn<QString>("perWarehouse");
        QTest::addColumn<QString>("shortNumbers");
        // Expected columns are cost method, display model, display port, port number,
        // members-per-warehouse and short bill numbers.
        QTest::newRow("fresh settings give the defaults")
            << QStringList{} << QStringLiteral("加权平均") << QStringLiteral("F")
            << QStringLiteral("F") << 0 << QStringLiteral("T") << QStringLiteral("F");
        QTest::newRow("COM2 gives port number 2")
            << QStringList{QStringLiteral("GXDK=COM2"), QStringLiteral("GXXH=LED"),
                           QStringLiteral("HSFS=移动平均"), QStringLiteral("CKKH=F"),
                           QStringLiteral("DDH=T")}
            << QStringLiteral("移动平均") << QStringLiteral("LED") << QStringLiteral("COM2") << 2
            << QStringLiteral("F") << QStringLiteral("T");
        QTest::newRow("COM1 gives port number 1")
            << QStringList{QStringLiteral("GXDK=COM1")} << QStringLiteral("加权平均")
            << QStringLiteral("F") << QStringLiteral("COM1") << 1 << QStringLiteral("T")
            << QStringLiteral("F");
        // Only COM1 and COM2 map to a number; any other port name gives 0.
        QTest::newRow("COM3 leaves the number at 0")
            << QStringList{QStringLiteral("GXDK=COM3")} << QStringLiteral("加权平均")
            << QStringLiteral("F") << QStringLiteral("COM3") << 0 << QStringLiteral("T")
            << QStringLiteral("F");
    }

    void loginValuesFromSettings()
    {
        QFETCH(QStringList, xsd);
        TestEnv env;
        // Splits each pair at the first '=': section 0 is the key, section 1 onwards the value.
        for (const QString &kv : xsd)
            env.setIni(QStringLiteral("xsd"), kv.section(QLatin1Char('='), 0, 0),
                       kv.section(QLatin1Char('='), 1));
        currentSession->resetLoginValues();
        // Seeded with 7 so the COM3 row proves the login writes 0 instead of leaving an old number
        // in place.
        currentSession->DisplayPortNumber = 7;
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        QTEST(currentSession->CostMethod, "cost");
        QTEST(currentSession->DisplayModel, "model");
        QTEST(currentSession->DisplayPort, "port");
        QTEST(currentSession->DisplayPortNumber, "portNumber");
        QTEST(currentSession->MembersPerWarehouse, "perWarehouse");
        QTEST(currentSession->ShortBillNumbers, "shortNumbers");
        // A local-file login leaves the server mode empty; networkEdition shows it set to "TSQL"
        // for a server.
        QVERIFY(currentSession->SqlServerMode.isEmpty());
    }

    void rememberedPassword_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("记住密码 ticked keeps the password") << true;
        QTest::newRow("记住密码 cleared drops the password") << false;
    }

    void rememberedPassword()
    {
        QFETCH(bool, remember);
        TestEnv env;
        // A password stored before the login, so the unticked case shows an existing mm value
        // being removed, not just never written.
        env.setIni(QStringLiteral("dl"), QStringLiteral("mm"), QStringLiteral("earlier"));
        LoginForm f = adminForm();
        f.rememberPassword = remember;
        // Cleared so that srtx is written as "F" below.
        f.birthdayReminder = false;
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        IniFile ini(AppPaths::iniFile());
        QCOMPARE(ini.readString(QStringLiteral("dl"), QStringLiteral("user")), QStringLiteral("sa"));
        QCOMPARE(ini.readString(QStringLiteral("dl"), QStringLiteral("bcmm")),
                 remember ? QStringLiteral("T") : QStringLiteral("F"));
        // The mm key is written only when the password is remembered; otherwise it is removed
        // altogether.
        QCOMPARE(ini.valueExists(QStringLiteral("dl"), QStringLiteral("mm")), remember);
        if (remember)
            QCOMPARE(SecretText::unscramble(ini.readString(QStringLiteral("dl"), QStringLiteral("mm"))),
                QStringLiteral("638"));
        QCOMPARE(ini.readString(QStringLiteral("dl"), QStringLiteral("srtx")), QStringLiteral("F"));
        // After the first login cs reads 1 and after the second 2, so each successful login adds
        // one to it.
        QCOMPARE(ini.readInteger(QStringLiteral("dl"), QStringLiteral("cs")), 1);
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        QCOMPARE(IniFile(AppPaths::iniFile()).readInteger(QStringLiteral("dl"), QStringLiteral("cs")), 2);
    }

    void missingChosenFileIsAnError()
    {
        TestEnv env;
        // A path under the test home whose folder is never created.
        const QString missing = env.home() + QStringLiteral("/elsewhere/shop.db");
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("T"));
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("Tdbdz"), missing);
        QCOMPARE(Login::login(adminForm()), Login::Result::Stay);
        QVERIFY(env.prompt().lastText().startsWith(QStringLiteral("数据库文件不存在")));
        // A missing chosen file is reported and never created, unlike the default file in
        // defaultFileIsMadeWhenMissing.
        QVERIFY(!QFileInfo::exists(missing));
        // The failed attempt leaves no database open.
        QVERIFY(!Db::isOpen());
    }

    void chosenFileIsUsed()
    {
        TestEnv env;
        // Another shop's database, reached through Tdbdz with Windows separators.
        const QString other = env.home() + QStringLiteral("/shop2/data.db");
        QString err;
        // Creates a real database at the other path so the login has something to open.
        QVERIFY2(Db::createDatabase(DbTarget::file(other), &err), qPrintable(err));
        QString stored = other;
        // Stored with backslashes; the login still has to reach the same file, which the
        // comparison below checks.
        stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // The key is written as SFDZ in upper case and is still honoured by the login.
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("SFDZ"), QStringLiteral("T"));
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("Tdbdz"), stored);
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        // canonicalFilePath resolves both paths to one form, so separator and link differences do
        // not matter; both files exist here, so neither side is empty.
        QCOMPARE(QFileInfo(Db::currentTarget().filePath).canonicalFilePath(),
                 QFileInfo(other).canonicalFilePath());
    }

    void fileOnNetworkShareRunsWithoutWalAndSaysSoOnce()
    {
        TestEnv env;
        const QString other = env.home() + QStringLiteral("/share/data.db");
        QString err;
        QVERIFY2(Db::createDatabase(DbTarget::file(other), &err), qPrintable(err));
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("SFDZ"), QStringLiteral("T"));
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("Tdbdz"), other);
        // Makes Db report the main file as being on a cifs file system.
        Db::setFileSystemTypeForTests("cifs");
        // SQLite reports the journal mode currently in effect on the open connection.
        const auto journal = [] { return Db::scalar(QStringLiteral("PRAGMA journal_mode")).toString(); };
        // Message count before the login, so only messages from this slot are counted.
        const int before = env.prompt().messages.size();
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        QVERIFY(Db::mainIsOnNetworkFileSystem());
        // On a network file system the database runs in delete journal mode instead of WAL.
        QCOMPARE(journal().toLower(), QStringLiteral("delete"));
        // Exactly one message, and it mentions the network edition.
        QCOMPARE(env.prompt().messages.size(), before + 1);
        QVERIFY(env.prompt().lastText().contains(QStringLiteral("网络版")));
        // Said once per run.
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        // A second login on the same share adds no message.
        QCOMPARE(env.prompt().messages.size(), before + 1);

        // The same file on a local disk goes back to WAL and says nothing.
        Db::setFileSystemTypeForTests({});
        // An empty type clears the override, so the same file is treated as local again.
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        QVERIFY(!Db::mainIsOnNetworkFileSystem());
        QCOMPARE(journal().toLower(), QStringLiteral("wal"));
        QCOMPARE(env.prompt().messages.size(), before + 1);
    }

    void defaultFileIsMadeWhenMissing()
    {
        TestEnv env;
        // Closed first so the file and its side files are not held open while they are deleted.
        Db::close();
        // Removes the -wal and -shm side files along with the main file, so nothing of the old
        // database is left.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(AppPaths::databaseFile() + suffix);
        QVERIFY(!QFileInfo::exists(AppPaths::databaseFile()));
        QCOMPARE(Login::login(adminForm()), Login::Result::LoggedIn);
        QVERIFY(QFileInfo::exists(AppPaths::databaseFile()));
    }

    void unreachableServer()
    {
        TestEnv env;
        env.setIni(QStringLiteral("dbdz"), QStringLiteral("sfdz"), QStringLiteral("S"));
        // The last server name that connected; it must survive the failed attempt.
        env.setIni(QStringLiteral("kc"), QStringLiteral("fwqm"), QStringLiteral("db.shop"));
        LoginForm f = adminForm();
        f.networkEdition = true;
        // Port 1 on the local host, where the connection attempt fails.
        f.server = QStringLiteral("127.0.0.1:1");
        f.sqlUser = QStringLiteral("nobody");
        f.sqlPassword = QStringLiteral("pw");
        f.database = QStringLiteral("shop");
        QCOMPARE(Login::login(f), Login::Result::Stay);
        QCOMPARE(env.prompt().lastText(),
            QStringLiteral("无法连结远程数据库！\n"
                           "连不上数据库服务器，请检查网络、服务器地址和服务器是否已开启。"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("注意"));
        // Boxes that did not connect are not kept: the file still names what last worked.
        IniFile ini(AppPaths::iniFile());
        // The failed boxes are not saved: fwqm keeps its old value and no db or mm key is written
        // for the server.
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("fwqm")), QStringLiteral("db.shop"));
        QVERIFY(!ini.valueExists(QStringLiteral("kc"), QStringLiteral("db")));
        QVERIFY(!ini.valueExists(QStringLiteral("kc"), QStringLiteral("mm")));
    }

    // The cause of a failed server login is the message's second line.
    void serverRefusesTheLogin_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("cause");
        QTest::newRow("wrong password") << QStringLiteral("password")
                                        << QStringLiteral("数据库服务器的用户名或密码不对。");
        QTest::newRow("no such database") << QStringLiteral("database")
                                          << QStringLiteral("数据库服务器上没有这个数据库。");
    }

    void serverRefusesTheLogin()
    {
        QFETCH(QString, what);
        QFETCH(QString, cause);
        // Skips the slot when no Postgres backend is available; otherwise env.ok() must hold.
        TestEnv env(TestEnv::Postgres);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const DbTarget t = env.target();
        LoginForm f = serverForm(env);
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        // The first login succeeds and stores the working values; closing afterwards lets the
        // wrong login start from no connection.
        Db::close();

        LoginForm wrong = f;
        if (what == QLatin1String("password"))
            wrong.sqlPassword = QStringLiteral("not-the-password");
        else
            wrong.database = QStringLiteral("no_such_shop");
        // The second line of the message names the cause, taken from the data row.
        QCOMPARE(Login::login(wrong), Login::Result::Stay);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("无法连结远程数据库！\n") + cause);
        // The settings still hold the ones that connected, the password scrambled.
        IniFile ini(AppPaths::iniFile());
        QCOMPARE(ini.readString(QStringLiteral("kc"), QStringLiteral("db")), t.database);
        QVERIFY(SecretText::isScrambled(ini.readString(QStringLiteral("kc"), QStringLiteral("mm"))));
        // readSettings unscrambles the stored server password back to the one that connected.
        QCOMPARE(Login::readSettings(ini).sqlPassword, t.password);
    }

    // Passwords in Default.ini are scrambled; clear ones an older file holds are rewritten.
    void passwordsAreKeptScrambled()
    {
        TestEnv env;
        // Clear values, as an older file would hold them.
        env.setIni(QStringLiteral("dl"), QStringLiteral("mm"), QStringLiteral("638"));
        env.setIni(QStringLiteral("kc"), QStringLiteral("mm"), QStringLiteral("dbsecret"));
        // Reloads the session's ini so it sees the values written straight to the file.
        currentSession->ini().reload();
        const LoginForm read = Login::readSettings(currentSession->ini());
        QCOMPARE(read.password, QStringLiteral("638"));
        QCOMPARE(read.sqlPassword, QStringLiteral("dbsecret"));
        // Reads the file as raw text, so neither clear value may appear anywhere, under any key.
        QFile file(AppPaths::iniFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY2(!text.contains(QStringLiteral("dbsecret")) && !text.contains(QStringLiteral("638")),
            qPrintable(text));

        LoginForm f = adminForm();
        f.rememberPassword = true;
        // A remembered-password login writes the login password scrambled and leaves the server
        // password scrambled too.
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        IniFile ini(AppPaths::iniFile());
        const QString stored = ini.readString(QStringLiteral("dl"), QStringLiteral("mm"));
        QVERIFY(SecretText::isScrambled(stored));
        QCOMPARE(SecretText::unscramble(stored), QStringLiteral("638"));
        QVERIFY(SecretText::isScrambled(ini.readString(QStringLiteral("kc"), QStringLiteral("mm"))));
        QCOMPARE(Login::readSettings(ini).password, QStringLiteral("638"));
    }

    void serverTargetFromBoxes_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Without a port the target gets 5432; with "host:port" the part after the colon is used.
        QTest::newRow("host alone") << QStringLiteral("db.shop") << QStringLiteral("db.shop") << 5432;
        QTest::newRow("host and port") << QStringLiteral("10.0.0.5:6543") << QStringLiteral("10.0.0.5") << 6543;
        // Blanks around the server box are trimmed before the host is taken.
        QTest::newRow("blanks trimmed") << QStringLiteral(" server ") << QStringLiteral("server") << 5432;
    }

    void serverTargetFromBoxes()
    {
        QFETCH(QString, server);
        LoginForm f;
        f.server = server;
        f.sqlUser = QStringLiteral("u");
        f.database = QStringLiteral("d");
        const DbTarget t = Login::serverTarget(f);
        QCOMPARE(t.kind, DbTarget::Server);
        QTEST(t.host, "host");
        QTEST(t.port, "port");
        QCOMPARE(t.user, QStringLiteral("u"));
        QCOMPARE(t.database, QStringLiteral("d"));
    }

    void networkEdition()
    {
        TestEnv env(TestEnv::Postgres);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const DbTarget t = env.target();
        LoginForm f = serverForm(env);
        currentSession->resetLoginValues();
        QCOMPARE(Login::login(f), Login::Result::LoggedIn);
        // Server mode, user code and dialect all show the session is running against the server.
        QCOMPARE(currentSession->SqlServerMode, QStringLiteral("TSQL"));
        QCOMPARE(currentSession->CurrentUserCode, QStringLiteral("000"));
        QVERIFY(Db::dialect().isServer());
        QCOMPARE(IniFile(AppPaths::iniFile()).readString(QStringLiteral("kc"), QStringLiteral("db")),
                 t.database);
        // No local file is made for the network edition.
        QVERIFY(!QFileInfo::exists(AppPaths::databaseFile()));
    }

    void priceSettings_data()
    {
        QTest::addColumn<QString>("txsw");   // "-" for a missing key
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        // Example: TXSW 3 gives the format "#0.000" with 3 decimals; 1 to 3 each build a format
        // with that many zeros after the point.
        QTest::newRow("missing key: two decimals") << QStringLiteral("-") << QStringLiteral("#0.00") << 2;
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("#0.0") << 1;
        QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("#0.00") << 2;
        QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("#0.000") << 3;
        // 0 and 5 give that many decimals with an empty format; a value that is not a number gives
        // 2 decimals with an empty format, while a missing key gives 2 with "#0.00".
        QTest::newRow("0: no format") << QStringLiteral("0") << QString() << 0;
        QTest::newRow("5: format left empty") << QStringLiteral("5") << QString() << 5;
        QTest::newRow("not a number") << QStringLiteral("x") << QString() << 2;
    }

    void priceSettings()
    {
        QFETCH(QString, txsw);
        TestEnv env;
        if (txsw != QLatin1String("-"))
            env.setIni(QStringLiteral("xsd"), QStringLiteral("TXSW"), txsw);
        // Cleared first, so a format left by an earlier row cannot pass the rows that expect it
        // empty.
        currentSession->PriceFormat.clear();
        // Applies only the price keys from the ini to the session, without a full login.
        Login::applyPriceSettings(currentSession->ini(), *currentSession);
        QTEST(currentSession->PriceFormat, "format");
        QTEST(currentSession->PriceDecimals, "decimals");
    }

    void barcodeLibrary()
    {
        TestEnv env;
        // With no barcode library file, opening fails and the session flag stays empty.
        QVERIFY(!Login::openBarcodeLibrary());
        QVERIFY(currentSession->BarcodeLibraryOpen.isEmpty());
        {
            // A separate connection builds the library file with an SP table; the inner scope ends
            // this QSqlDatabase handle before removeDatabase, as Qt requires.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-sp"));
            db.setDatabaseName(AppPaths::barcodeLibraryFile());
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("create table SP (TM varchar(20), MC varchar(50))"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make-sp"));
        // Now the file exists: the flag becomes "T" and a connection under Db::barcodeName is
        // open.
        QVERIFY(Login::openBarcodeLibrary());
        QCOMPARE(currentSession->BarcodeLibraryOpen, QStringLiteral("T"));
        QVERIFY(QSqlDatabase::database(QLatin1String(Db::barcodeName), false).isOpen());
        // After the file is deleted, opening fails again, the flag is cleared and the named
        // connection is gone.
        QFile::remove(AppPaths::barcodeLibraryFile());
        QVERIFY(!Login::openBarcodeLibrary());
        QVERIFY(currentSession->BarcodeLibraryOpen.isEmpty());
        QVERIFY(!QSqlDatabase::contains(QLatin1String(Db::barcodeName)));
    }
};

// Runs the tests under a core application without a GUI; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_LoginRoutine)
#include "tst_loginroutine.moc"
