/*
 * Reads the login settings from the ini file, opens the main database they choose and checks a
 * user against BM_YG. login() drives it in order: connect(), look the user up by login name,
 * verify the password (rehashing an older one), fill the session, then save the settings. It
 * dereferences currentSession, so a session must exist first. Wrong passwords add up in g_failures
 * for the whole run, and reaching maxFailures asks the caller to quit. Passwords in the file are
 * kept scrambled through SecretText.
 */
#include "login.h"

#include "errortext.h"
#include "apppaths.h"
#include "session.h"
#include "inifile.h"
#include "password.h"
#include "prompt.h"
#include "secrettext.h"
#include "settings_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Wrong passwords of this run; only resetFailureCount() sets it back to 0.
int g_failures = 0;

// Section names of the settings file, shared by every reader and writer below.
const QString secDl = QStringLiteral("dl");
const QString secDbdz = QStringLiteral("dbdz");
const QString secKc = QStringLiteral("kc");
const QString secXsd = QStringLiteral("xsd");

// The settings file keeps switches as "T" or "F" text.
QString flag(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

// The five server keys go out in one update, and the SQL password is scrambled; a failed save only
// warns.
void writeServerKeys(IniFile &ini, const LoginForm &form)
{
    ini.beginUpdate();
    ini.writeString(secKc, QStringLiteral("fwqm"), form.server);
    ini.writeString(secKc, QStringLiteral("SQL"), form.sqlUser);
    ini.writeString(secKc, QStringLiteral("mm"), SecretText::scramble(form.sqlPassword));
    ini.writeString(secKc, QStringLiteral("db"), form.database);
    ini.writeString(secKc, QStringLiteral("IP"), form.ip);
    if (!ini.endUpdate())
        qWarning("brelno: settings not saved: %s", qPrintable(ini.lastError()));
}

// A Tdbdz written for the old program may be relative; it then lives in the program folder.
QString localFileFromSetting(const QString &value)
{
    // An empty value stays empty, so connect() then fails on the isFile check; "data.db" becomes
    // AppPaths::file("data.db").
    const QString p = AppPaths::normalized(value.trimmed());
    if (p.isEmpty() || QDir::isAbsolutePath(p))
        return p;
    return AppPaths::file(p);
}

// A password kept in the settings file: scrambled, never in the clear. A clear value that an
// older file holds is read as it is and written back scrambled.
QString readSecret(IniFile &ini, const QString &section, const QString &defaultValue)
{
    const QString key = QStringLiteral("mm");
    // A missing key returns the default rather than unscrambling empty text.
    if (!ini.valueExists(section, key))
        return defaultValue;
    bool wasClear = false;
    const QString plain = SecretText::unscramble(ini.readString(section, key), &wasClear);
    // Only a clear, non-empty value is written back; a failed write only warns, and the plain
    // value is still returned.
    if (wasClear && !plain.isEmpty() && !ini.writeString(section, key, SecretText::scramble(plain)))
        qWarning("brelno: settings not saved: %s", qPrintable(ini.lastError()));
    return plain;
}
} // namespace

LoginForm Login::readSettings(IniFile &ini)
{
    LoginForm f;
    // Missing keys take their defaults: login name "sa", remember password on.
    f.name = ini.readString(secDl, QStringLiteral("user"), QStringLiteral("sa"));
    f.rememberPassword = ini.readString(secDl, QStringLiteral("bcmm"), QStringLiteral("T")) == QLatin1String("T");
    // Read even when not remembered, so that a clear one left in the file gets scrambled.
    const QString remembered = readSecret(ini, secDl, QStringLiteral("638"));
    // Without remembering, the form's password stays empty.
    if (f.rememberPassword)
        f.password = remembered;
    f.birthdayReminder = ini.readString(secDl, QStringLiteral("srtx"), QStringLiteral("T")) == QLatin1String("T");
    // Only "S" means the network edition; any other value, the default included, is the file
    // edition.
    f.networkEdition = ini.readString(secDbdz, QStringLiteral("sfdz"), QStringLiteral("A")) == QLatin1String("S");
    f.server = ini.readString(secKc, QStringLiteral("fwqm"), QStringLiteral("127.0.0.1"));
    f.sqlUser = ini.readString(secKc, QStringLiteral("SQL"), QStringLiteral("sa"));
    f.sqlPassword = readSecret(ini, secKc, QStringLiteral("638"));
    f.database = ini.readString(secKc, QStringLiteral("db"), QStringLiteral("mydb"));
    f.ip = ini.readString(secKc, QStringLiteral("IP"), QStringLiteral("mydb"));
    return f;
}

void Login::setNetworkEdition(IniFile &ini, bool network)
{
    ini.writeString(secDbdz, QStringLiteral("SFDZ"), network ? QStringLiteral("S") : QStringLiteral("F"));
}

DbTarget Login::serverTarget(const LoginForm &form)
{
    DbTarget t;
    t.kind = DbTarget::Server;
    QString host = form.server.trimmed();
    // The last colon splits off a port: "host:1433" gives host "host" and port 1433. colon > 0
    // ignores a leading colon, and a tail that is not a positive number leaves the whole text as
    // host and t.port untouched.
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok && port > 0) {
            t.port = port;
            host = host.left(colon);
        }
    }
    t.host = host;
    t.user = form.sqlUser.trimmed();
    t.password = form.sqlPassword;
    t.database = form.database.trimmed();
    return t;
}

bool Login::openBarcodeLibrary()
{
    // Any earlier connection of that name is closed and removed first, so a reopen starts fresh.
    const QString name = QLatin1String(Db::barcodeName);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // The session flag is cleared first, so it reads "T" only when this open worked.
    if (currentSession)
        currentSession->BarcodeLibraryOpen.clear();
    const QString file = AppPaths::barcodeLibraryFile();
    // A missing file is no error message, just false.
    if (!QFileInfo::exists(file))
        return false;
    QString err;
    if (!Db::openNamed(name, DbTarget::file(file), &err)) {
        qWarning("brelno: barcode library not opened: %s", qPrintable(err));
        return false;
    }
    if (currentSession)
        currentSession->BarcodeLibraryOpen = QStringLiteral("T");
    return true;
}

bool Login::connect(IniFile &ini, const LoginForm &form, QString *error, bool *serverFailed)
{
    if (serverFailed)
        *serverFailed = false;
    // "S" opens the server and "T" the file named by Tdbdz; any other value opens the default
    // database file, with true passed as Db::open's third argument, unlike the named-file case.
    const QString sfdz = ini.readString(secDbdz, QStringLiteral("sfdz"), QStringLiteral("F"));
    if (sfdz == QLatin1String("S")) {
        if (!Db::open(serverTarget(form), error)) {
            // Lets login() tell a server failure apart from other failures.
            if (serverFailed)
                *serverFailed = true;
            return false;
        }
        return true;
    }
    if (sfdz == QLatin1String("T")) {
        // A file chosen by name must be there; making an empty one would hide the mistake.
        const QString file = localFileFromSetting(ini.readString(secDbdz, QStringLiteral("Tdbdz"), QStringLiteral("T")));
        if (!QFileInfo(file).isFile()) {
            if (error)
                *error = QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(file));
            // Closes the main connection so that no earlier one is left in use after a failed
            // choice.
            Db::close();
            return false;
        }
        return Db::open(DbTarget::file(file), error);
    }
    return Db::open(DbTarget::file(AppPaths::databaseFile()), error, true);
}

Login::Result Login::login(const LoginForm &form)
{
    IniFile &ini = currentSession->ini();

    // 1. Connect. The server boxes are kept only once the whole login worked (below), so the
    // settings always name a server, user and database that let this program in.
    QString error;
    bool serverFailed = false;
    const bool connected = connect(ini, form, &error, &serverFailed);
    // Failures other than the server's show their error text unchanged.
    if (!connected && !serverFailed) {
        ShowMsg(error);
        return Result::Stay;
    }
    if (!connected) {
        // The cause (wrong password, no such database, a user the server refuses, server not
        // reachable) on the second line.
        qWarning("brelno: %s", qPrintable(error));
        // Only the first line of the driver's text is shown; the whole of it goes to the log.
        const QString cause = ErrorText::firstLine(error);
        ShowMsg(QStringLiteral("无法连结远程数据库！")
                + (cause.isEmpty() ? QString() : QLatin1Char('\n') + cause),
            QStringLiteral("注意"));
        return Result::Stay;
    }

    // 3., 4. The user by login name.
    if (form.name.isEmpty()) {
        ShowMsg(QStringLiteral("请先填写“登录名称”!"));
        return Result::Stay;
    }
    // The login name is bound as a value, never pasted into the statement.
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC, MM, MRCK, QXQT from BM_YG where DLMC = ?"),
                            {form.name});
    if (!q.isActive()) {
        ShowMsg(ErrorText::database(q.lastError(), QStringLiteral("BM_YG")));
        return Result::Stay;
    }
    // No row means no such login name; with several rows only the first is used.
    if (!q.next()) {
        ShowMsg(QLatin1Char('"') + form.name + QLatin1Char('"') + QStringLiteral("不存在,请重新填写!"));
        return Result::Stay;
    }
    const QString code = q.value(0).toString();
    const QString userName = q.value(1).toString();
    const QString stored = q.value(2).toString();
    const QString warehouse = q.value(3).toString();
    const QString rights = q.value(4).toString();
    // Frees the result before the UPDATE below runs on the same connection.
    q.finish();

    // 5. The password; the failures add up over the whole run.
    bool needsRehash = false;
    // verify() also reports a stored value in the older clear form through needsRehash.
    if (!Password::verify(form.password, stored, &needsRehash)) {
        ++g_failures;
        // The failure that reaches maxFailures ends the run instead of asking again.
        if (g_failures >= maxFailures) {
            ShowMsg(QStringLiteral("错误次数过多，系统将自动退出！"));
            return Result::Quit;
        }
        ShowMsg(QStringLiteral("“登录密码”有误,请重新填写!"));
        return Result::Stay;
    }
    if (needsRehash) {
        // An older database kept the password in clear; from now on it holds a hash.
        QString err;
        // A failed rehash only warns; the login still goes on.
        if (!Db::exec(QStringLiteral("UPDATE BM_YG SET MM = ? WHERE BM = ?"),
                      {Password::hash(form.password), code}, &err))
            qWarning("brelno: password not rehashed: %s", qPrintable(err));
    }

    // 6. The login values.
    Session &dm = *currentSession;
    dm.CurrentUserCode = code;
    dm.CurrentUserName = userName;
    dm.DefaultWarehouse = warehouse;
    dm.UserRights = rights;
    // Missing keys take their defaults ("加权平均", "F", "F").
    dm.CostMethod = ini.readString(secXsd, QStringLiteral("HSFS"), QStringLiteral("加权平均"));
    dm.DisplayModel = ini.readString(secXsd, QStringLiteral("GXXH"), QStringLiteral("F"));
    dm.DisplayPort = ini.readString(secXsd, QStringLiteral("GXDK"), QStringLiteral("F"));
    dm.MembersPerWarehouse
        = flag(SettingsRules::xsdSwitch(ini, QStringLiteral("CKKH")));
    dm.ShortBillNumbers = flag(SettingsRules::xsdSwitch(ini, QStringLiteral("DDH")));
    dm.DisplayPortNumber = 0;
    // Only COM1 or COM2, trimmed and in any case, set port 1 or 2; any other value leaves 0.
    const QString port = dm.DisplayPort.trimmed().toUpper();
    if (port == QLatin1String("COM1") || port == QLatin1String("COM2"))
        dm.DisplayPortNumber = port.right(1).toInt();
    // 8. The dialect follows the connection actually made, which the box's sfdz chose.
    dm.SqlServerMode = Db::dialect().isServer() ? QStringLiteral("TSQL") : QString();

    // 2., 7., 10. Remember the login.
    writeServerKeys(ini, form);
    ini.beginUpdate();
    ini.writeString(secDl, QStringLiteral("user"), form.name);
    // Without remembering, the key is deleted, so no earlier password stays in the file.
    if (form.rememberPassword)
        ini.writeString(secDl, QStringLiteral("mm"), SecretText::scramble(form.password));
    else
        ini.deleteKey(secDl, QStringLiteral("mm"));
    ini.writeString(secDl, QStringLiteral("bcmm"), flag(form.rememberPassword));
    // Counts the successful logins: read with 0 as default, then written back plus one.
    ini.writeInteger(secDl, QStringLiteral("cs"), ini.readInteger(secDl, QStringLiteral("cs"), 0) + 1);
    ini.writeString(secDl, QStringLiteral("srtx"), flag(form.birthdayReminder));
    if (!ini.endUpdate())
        qWarning("brelno: settings not saved: %s", qPrintable(ini.lastError()));

    // A file on a shared folder runs without WAL (see Db::isOnNetworkFileSystem); say once
    // per run how several PCs share data safely.
    static bool networkShareTold = false;
    // The static flag limits the message to once per run, however often login() succeeds.
    if (Db::mainIsOnNetworkFileSystem() && !networkShareTold) {
        networkShareTold = true;
        ShowMsg(QStringLiteral("数据库文件“%1”在网络共享文件夹上。\n"
                               "多台电脑同时使用共享文件夹里的数据库文件可能损坏数据，"
                               "多台电脑共用数据请使用网络版（数据库服务器）。")
                    .arg(QDir::toNativeSeparators(Db::currentTarget().filePath)));
    }
    return Result::LoggedIn;
}

int Login::failureCount()
{
    return g_failures;
}

void Login::resetFailureCount()
{
    g_failures = 0;
}

void Login::applyPriceSettings(IniFile &ini, Session &dm)
{
    // TXSW "2", "3", "1" or "0" picks two, three, one or no decimal places; any other value leaves
    // the earlier PriceFormat unchanged.
    const QString txsw = ini.readString(secXsd, QStringLiteral("TXSW"), QStringLiteral("2"));
    if (txsw == QLatin1String("2"))
        dm.PriceFormat = QStringLiteral("#0.00");
    else if (txsw == QLatin1String("3"))
        dm.PriceFormat = QStringLiteral("#0.000");
    else if (txsw == QLatin1String("1"))
        dm.PriceFormat = QStringLiteral("#0.0");
    else if (txsw == QLatin1String("0"))
        dm.PriceFormat.clear();
    // The same key read as a number: "3" gives 3, and a missing key gives 2.
    dm.PriceDecimals = ini.readInteger(secXsd, QStringLiteral("TXSW"), 2);
}
